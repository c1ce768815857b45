#!/usr/bin/env bash
# Held-finger soak: runs the real program (offscreen) while soak-sender holds two fingers down and moving for
# FRAMES frames (default 300,000) on UDP port 3333, and reports the program's resident memory before and after.
# Touches that never end must not make the program grow:
#     tools/held_fingers.sh [FRAMES]
# PASS: the program kept running and grew by at most HELD_MAX_GROWTH_MB (default 4) from the end of the warm-up
# (the first 20 s of frames, or the first half of a shorter run: the first strokes, paint buffers and label
# images, as in the soak) to after the last frame.
# Environment: BUILD_DIR (default build), PROGRAM (default $BUILD_DIR/bin/scrivana, e.g. an older build to
# compare with), HELD_FPS (default 2000, so that 300,000 frames take 150 s), HELD_MAX_GROWTH_MB, and
# HELD_PRIVATE_NETWORK=1 to run in a network namespace of its own (needs root, or user namespaces), where
# port 3333 is free whatever else runs on the machine and the UDP counters are the program's alone.
set -euo pipefail

if [ "${HELD_PRIVATE_NETWORK:-0}" = 1 ] && [ -z "${HELD_IN_NAMESPACE:-}" ]; then
    exec unshare --net env HELD_IN_NAMESPACE=1 bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
frames=${1:-300000}
if ! [[ $frames =~ ^[0-9]+$ ]] || [ "$frames" -lt 1 ]; then
    echo "usage: tools/held_fingers.sh [FRAMES]" >&2
    exit 2
fi
build=${BUILD_DIR:-$root/build}
program=${PROGRAM:-$build/bin/scrivana}
fps=${HELD_FPS:-2000}
maxGrowthMb=${HELD_MAX_GROWTH_MB:-4}
name=held
port=3333
settleSeconds=3
startupSeconds=20
sampleSeconds=10
warmupSeconds=20

[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
if [ -z "${PROGRAM:-}" ]; then
    cmake --build "$build" --target scrivana soak-sender -j2 >/dev/null
else
    cmake --build "$build" --target soak-sender -j2 >/dev/null
fi

# shellcheck source=tools/listening_program.sh
. "$root/tools/listening_program.sh"
startListeningProgram "$program" ", or set HELD_PRIVATE_NETWORK=1"

# Datagrams the kernel dropped because the receiver's buffer was full: frames the program never saw.
udpDrops() { awk '/^Udp:/ { if (!header) { for (i = 1; i <= NF; ++i) if ($i == "RcvbufErrors") col = i; header = 1 } else print $col }' /proc/net/snmp; }

# Memory before the end of warm-up is the program settling, not growth; a short run warms up for half its time.
runSeconds=$(( (frames + fps - 1) / fps ))
[ "$warmupSeconds" -le $((runSeconds / 2)) ] || warmupSeconds=$(( runSeconds / 2 > 0 ? runSeconds / 2 : 1 ))

sleep "$settleSeconds"
before=$(rssMb)
warmedUp=
dropsBefore=$(udpDrops)
echo "held: $program, two fingers held for $frames frames at $fps frames/s; logs in $logs"
printf "%8s %10s\n" "time s" "RSS MB"
printf "%8d %10s\n" 0 "$before"
"$build/bin/soak-sender" --port "$port" --fps "$fps" --held "$frames" >"$logs/sender.out" 2>&1 &
senderPid=$!
elapsed=0
while kill -0 "$senderPid" 2>/dev/null; do
    sleep 1
    elapsed=$((elapsed + 1))
    kill -0 "$programPid" 2>/dev/null || break
    if [ "$elapsed" -eq "$warmupSeconds" ]; then
        warmedUp=$(rssMb)
        printf "%8d %10s  (end of warm-up)\n" "$elapsed" "$warmedUp"
    elif [ $((elapsed % sampleSeconds)) -eq 0 ]; then
        printf "%8d %10s\n" "$elapsed" "$(rssMb)"
    fi
done
wait "$senderPid" || true
senderPid=
cat "$logs/sender.out"
if ! kill -0 "$programPid" 2>/dev/null; then
    echo "VERDICT: FAIL (the program ended; stderr: $logs/program.err)"
    exit 1
fi
sleep "$settleSeconds"
after=$(rssMb)
drops=$(( $(udpDrops) - dropsBefore ))
kill -TERM "$programPid"
wait "$programPid" || true
programPid=

# A sender that ended before the warm-up did (it could not keep the rate) leaves nothing to measure from but the start.
warmedUp=${warmedUp:-$before}
growth=$(awk -v a="$after" -v b="$warmedUp" 'BEGIN { printf "%.1f", a - b }')
echo "RSS before: $before MB, after warm-up ($warmupSeconds s): $warmedUp MB, after: $after MB," \
    "growth after warm-up: $growth MB (limit $maxGrowthMb MB); datagrams dropped by the kernel: $drops"
if awk -v g="$growth" -v m="$maxGrowthMb" 'BEGIN { exit !(g <= m) }'; then
    echo "VERDICT: PASS"
    exit 0
fi
echo "VERDICT: FAIL"
exit 1
