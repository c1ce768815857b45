#!/usr/bin/env bash
# Remakes docs/screenshot.png: Scrivana in a virtual X server, fed by tuio-play and the mouse, captured while
# a five-finger spread is on the canvas. Usage: tools/screenshot.sh [OUTPUT.png]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
output=${1:-$root/docs/screenshot.png}
source "$root/tools/setup-deps.sh"
scrivana_packages+=(xvfb xauth x11-apps xdotool imagemagick)
scrivana_install_deps
scrivana_build "$root"

display=:97
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "${app:-}" "$xvfb" 2>/dev/null || true' EXIT
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

log=$(mktemp)
"$root/build/bin/scrivana" >"$log" 2>&1 &
app=$!
for _ in $(seq 100); do grep -q "listening to TUIO" "$log" && break; sleep 0.1; done
grep -q "listening to TUIO" "$log" || { echo "screenshot: Scrivana did not start listening on UDP 3333" >&2; exit 1; }
window=$(xdotool search --sync --name '^Scrivana \(')

# A mouse stroke in the left button's colour, then a few finished touch trails.
xdotool mousemove --window "$window" 60 380 mousedown 1
for x in $(seq 60 12 260); do xdotool mousemove --window "$window" "$x" $((380 - (x - 60) / 4)); sleep 0.01; done
xdotool mouseup 1
"$root/build/bin/tuio-play" drag rotate-cw swipe3-down

# Capture in the middle of the spread: fingers down and labelled, the readout naming the gesture.
"$root/build/bin/tuio-play" hand-spread &
player=$!
sleep 0.72
mkdir -p "$(dirname "$output")"
xwd -silent -id "$window" | /usr/bin/convert xwd:- "png:$output"
wait "$player"
echo "screenshot: wrote $output"
