#!/usr/bin/env bash
# Soak test: runs the real program (offscreen) for MINUTES minutes against soak-sender, which sends 200 TUIO
# frames a second on UDP port 3333: cursors that come and go at random, object frames, late, restarted and
# unnumbered frame numbers and 1 % malformed datagrams. Samples the program's resident memory every 10 s,
# prints a table and a verdict, and exits 0 only on PASS:
#     tools/soak.sh MINUTES
# PASS: the program ran to the end, left on SIGTERM with exit code 0, and its memory from the first sample
# after warm-up to the last grew by at most SOAK_MAX_GROWTH_MB (default 16).
# Environment: BUILD_DIR (default build), SOAK_MAX_GROWTH_MB, SOAK_SEED (default 1), SOAK_FPS (default 200;
# 0 floods as fast as the sender can), SOAK_CURSORS (most cursors down at once, default 10), and
# SOAK_PRIVATE_NETWORK=1 to run program and sender in a network namespace of their own (needs root, or
# user namespaces), where port 3333 is free whatever else runs on the machine.
set -euo pipefail

if [ "${SOAK_PRIVATE_NETWORK:-0}" = 1 ] && [ -z "${SOAK_IN_NAMESPACE:-}" ]; then
    exec unshare --net env SOAK_IN_NAMESPACE=1 bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ $# -ne 1 ] || ! [[ $1 =~ ^[0-9]+$ ]] || [ "$1" -lt 1 ]; then
    echo "usage: tools/soak.sh MINUTES" >&2
    exit 2
fi
minutes=$1
build=${BUILD_DIR:-$root/build}
maxGrowthMb=${SOAK_MAX_GROWTH_MB:-16}
seed=${SOAK_SEED:-1}
name=soak
port=3333
fps=${SOAK_FPS:-200}
cursors=${SOAK_CURSORS:-10}
sampleSeconds=10
warmupSeconds=60
startupSeconds=20

[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target scrivana soak-sender -j"$(nproc)" >/dev/null

# In a ThreadSanitizer build, what Qt does inside itself is left out (see tests/CMakeLists.txt); a report of ours
# still makes the program exit with code 66, which fails the soak.
export TSAN_OPTIONS=${TSAN_OPTIONS:-ignore_noninstrumented_modules=1}
# shellcheck source=tools/listening_program.sh
. "$root/tools/listening_program.sh"
startListeningProgram "$build/bin/scrivana"

"$build/bin/soak-sender" --port "$port" --fps "$fps" --cursors "$cursors" --seconds $((minutes * 60)) --seed "$seed" \
    >"$logs/sender.out" 2>&1 &
senderPid=$!

cpuTicks() { awk '{ print $14 + $15 }' "/proc/$programPid/stat"; }
ticksPerSecond=$(getconf CLK_TCK)

echo "soak: $minutes min at $fps frames/s (0: flood), up to $cursors cursors, UDP port $port, seed $seed; logs in $logs"
printf "%8s %10s %10s %8s %12s\n" "time s" "RSS MB" "growth MB" "CPU %" "stderr lines"
crashed=0
baseline=
last=
elapsed=0
previousTicks=$(cpuTicks)
while kill -0 "$senderPid" 2>/dev/null; do
    sleep "$sampleSeconds"
    elapsed=$((elapsed + sampleSeconds))
    if ! kill -0 "$programPid" 2>/dev/null; then
        crashed=1
        break
    fi
    last=$(rssMb)
    ticks=$(cpuTicks)
    cpu=$(( (ticks - previousTicks) * 100 / (ticksPerSecond * sampleSeconds) ))
    previousTicks=$ticks
    # Memory before the end of warm-up (image, fonts, first cursors) is the program settling, not growth.
    if [ -z "$baseline" ] && { [ "$elapsed" -ge "$warmupSeconds" ] || [ $((minutes * 60)) -le "$warmupSeconds" ]; }; then
        baseline=$last
    fi
    growth=$(awk -v a="$last" -v b="${baseline:-$last}" 'BEGIN { printf "%.1f", a - b }')
    printf "%8d %10s %10s %8d %12d\n" "$elapsed" "$last" "$growth" "$cpu" "$(wc -l <"$logs/program.err")"
done
wait "$senderPid" || true
senderPid=
cat "$logs/sender.out"

exitCode=
if [ "$crashed" -eq 0 ]; then
    kill -TERM "$programPid"
    set +e
    wait "$programPid"
    exitCode=$?
    set -e
else
    set +e
    wait "$programPid"
    exitCode="ended before the sender, exit code $?"
    set -e
fi
programPid=

growth=$(awk -v a="${last:-0}" -v b="${baseline:-${last:-0}}" 'BEGIN { printf "%.1f", a - b }')
echo "program exit: $exitCode; memory growth after warm-up: $growth MB (limit $maxGrowthMb MB)"
if [ "$exitCode" = "0" ] && awk -v g="$growth" -v m="$maxGrowthMb" 'BEGIN { exit !(g <= m) }'; then
    echo "VERDICT: PASS"
    exit 0
fi
echo "VERDICT: FAIL (stderr of the program: $logs/program.err)"
exit 1
