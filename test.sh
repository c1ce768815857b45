#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through ctest. Extra arguments go to ctest.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$root/tools/setup-deps.sh"

scrivana_install_deps
scrivana_build "$root"

export QT_QPA_PLATFORM=offscreen
cd "$root/build"
ctest --output-on-failure -j"$(nproc)" "$@"
