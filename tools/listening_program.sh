# shellcheck shell=bash disable=SC2154  # name, port and startupSeconds come from the sourcing script
# Sourced by soak.sh and held_fingers.sh, which run the real program offscreen against soak-sender on UDP
# port $port and read its resident memory. They set name (their message prefix), port and startupSeconds;
# this sets logs, programPid and senderPid, and ends both processes when the script exits.

stopProgramAndSender() {
    [ -z "$senderPid" ] || kill "$senderPid" 2>/dev/null || true
    [ -z "$programPid" ] || kill "$programPid" 2>/dev/null || true
}

# startListeningProgram PROGRAM [HINT]: exits the script unless the port is free and PROGRAM, started, says it
# listens on it within startupSeconds. HINT ends the message about a port in use.
startListeningProgram() {
    local program=$1 hint=${2:-}
    if ss -lun 2>/dev/null | grep -q ":$port "; then
        echo "$name: UDP port $port is in use; stop whatever listens there first$hint" >&2
        exit 1
    fi
    logs=$(mktemp -d "${TMPDIR:-/tmp}/scrivana-$name.XXXXXX")
    programPid=
    senderPid=
    trap stopProgramAndSender EXIT
    QT_QPA_PLATFORM=offscreen "$program" >"$logs/program.out" 2>"$logs/program.err" &
    programPid=$!
    local listening="listening to TUIO messages on UDP port $port"
    for _ in $(seq $((startupSeconds * 10))); do
        grep -q "$listening" "$logs/program.out" && break
        kill -0 "$programPid" 2>/dev/null || break
        sleep 0.1
    done
    if ! grep -q "$listening" "$logs/program.out"; then
        echo "$name: the program did not start listening on port $port:" >&2
        cat "$logs/program.err" >&2
        exit 1
    fi
}

rssMb() { awk '/^VmRSS:/ { printf "%.1f", $2 / 1024 }' "/proc/$programPid/status"; }
