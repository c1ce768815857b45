# Sourced by run.sh and test.sh: installs the Debian packages the build needs, when any is missing.
# Idempotent; on a machine that has them all it costs one dpkg-query.

scrivana_packages=(
    cmake g++ make
    qt6-base-dev          # Qt 6 Core, Gui, Widgets, Test
    liboscpack-dev        # OSC parsing and UDP sockets of the TUIO client
    liblo-dev             # an independent OSC encoder for the tests, and the benchmark's peer
    libbenchmark-dev      # Google Benchmark for bench/
    desktop-file-utils    # checks the installed .desktop file
    help2man              # the manual pages, made from each program's --help
    libeigen3-dev         # least squares for the touch calibration
    libpcap-dev           # reads packet captures in tuio-inspect
    qt6-charts-dev        # the figures of the tracker report
    qt6-websockets-dev    # trackers that serve OSC over WebSocket
)

scrivana_missing_packages() {
    local pkg missing=()
    for pkg in "${scrivana_packages[@]}"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
    done
    echo "${missing[@]}"
}

scrivana_install_deps() {
    command -v dpkg-query >/dev/null 2>&1 || return 0 # not Debian: the build says what is missing
    local missing
    missing=$(scrivana_missing_packages)
    [ -z "$missing" ] && return 0

    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
            sudo=(sudo)
        else
            echo "scrivana: missing Debian packages ($missing); run as root or: sudo apt-get install $missing" >&2
            return 1
        fi
    fi
    echo "scrivana: installing Debian packages: $missing"
    export DEBIAN_FRONTEND=noninteractive
    # shellcheck disable=SC2086
    if ! "${sudo[@]}" apt-get install -y -q $missing >/dev/null; then
        # A fresh machine may not have package lists yet.
        "${sudo[@]}" apt-get update -q >/dev/null &&
            "${sudo[@]}" apt-get install -y -q $missing >/dev/null || {
            echo "scrivana: apt-get could not install: $missing" >&2
            return 1
        }
    fi
}

# Configures once, then builds incrementally into build/.
scrivana_build() {
    local root=$1
    if [ ! -f "$root/build/CMakeCache.txt" ]; then
        cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null || return 1
    fi
    cmake --build "$root/build" -j"$(nproc)" -- --no-print-directory >/dev/null || {
        # Show the errors: rerun serially so the failing command is the last thing printed.
        cmake --build "$root/build" -j1
        return 1
    }
}
