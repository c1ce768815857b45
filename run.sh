#!/usr/bin/env bash
# Installs what is missing, builds, and starts Scrivana. Extra arguments go to the program.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$root/tools/setup-deps.sh"

scrivana_install_deps
scrivana_build "$root"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "scrivana: no display found, running with QT_QPA_PLATFORM=offscreen (nothing will be visible)"
    export QT_QPA_PLATFORM=offscreen
fi
exec "$root/build/bin/scrivana" "$@"
