#!/bin/sh
# The demo for newcomers: builds what is needed, then runs the program in a
# simulated LAN (network namespaces, 198.18.0.0/24) and removes the LAN
# afterwards, also on Ctrl-C or when the window is closed.  Root only.
#
#   sudo tools/demo.sh [--no-build] [BUILD_DIR] [-- ARGS...]   (BUILD_DIR: build)
#
# With a display the window opens; otherwise the console search runs
# (dezovirad --search --advanced --host-names).  ARGS after -- replace the
# program's arguments, e.g. `-- --search --json`.  Under sudo the build runs as
# the calling user, and the window uses that user's X authority file.
set -eu
cd "$(dirname "$0")/.."

build_it=1
if [ "${1:-}" = --no-build ]; then build_it=0; shift; fi
build=build
if [ $# -gt 0 ] && [ "$1" != -- ]; then build=$1; shift; fi
if [ $# -gt 0 ] && [ "$1" != -- ]; then echo "usage: $0 [--no-build] [BUILD_DIR] [-- ARGS...]" >&2; exit 2; fi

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
    for file in "$home/.Xauthority" "/run/user/$(id -u "$SUDO_USER")/gdm/Xauthority"; do
        if [ -f "$file" ]; then export XAUTHORITY="$file"; break; fi
    done
fi
exec "$build/dz-demo" "$@"
