#!/usr/bin/env bash
# Installs what is missing, builds, and starts Scrivana. Extra arguments go to the program.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$root/tools/setup-deps.sh"

scrivana_install_deps
scrivana_build "$root"

# Help and version end before any window: no line about the display for them.
opens_window=1
for arg in "$@"; do
    case "$arg" in -h | --help | -v | --version) opens_window=0 ;; esac
done
if [ "$opens_window" = 1 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "scrivana: no display found, running with QT_QPA_PLATFORM=offscreen (nothing will be visible)"
    export QT_QPA_PLATFORM=offscreen
fi
exec "$root/build/bin/scrivana" "$@"
