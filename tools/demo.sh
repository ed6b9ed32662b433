#!/bin/sh
# The demo for newcomers: builds what is needed, then runs the program in a
# simulated LAN (network namespaces, 198.18.0.0/24) and removes the LAN
# afterwards, also on Ctrl-C or when the window is closed.  Root only.
#
#   sudo tools/demo.sh [--no-build] [BUILD_DIR]     (BUILD_DIR: build)
#
# With a display the window opens; otherwise the console search runs
# (dezovirad --search --advanced --host-names).  Under sudo the build runs as
# the calling user, and the window uses that user's X authority file.
set -eu
cd "$(dirname "$0")/.."

build_it=1
if [ "${1:-}" = --no-build ]; then build_it=0; shift; fi
build=${1:-build}

if [ "$(id -u)" -ne 0 ]; then
    echo "demo: needs root to create network namespaces: sudo $0" >&2
    exit 2
fi

as_user() {
    if [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
        sudo -u "$SUDO_USER" -- "$@"
    else
        "$@"
    fi
}

if [ "$build_it" = 1 ]; then
    [ -f "$build/CMakeCache.txt" ] || as_user cmake -S . -B "$build"
    as_user cmake --build "$build" -j2 --target dz-demo
fi
[ -x "$build/dz-demo" ] || { echo "demo: no $build/dz-demo; build the target dz-demo first" >&2; exit 2; }

if [ -n "${DISPLAY:-}" ] && [ -z "${XAUTHORITY:-}" ] && [ -n "${SUDO_USER:-}" ]; then
    home=$(getent passwd "$SUDO_USER" | cut -d: -f6)
    [ -f "$home/.Xauthority" ] && export XAUTHORITY="$home/.Xauthority"
fi
exec "$build/dz-demo"
