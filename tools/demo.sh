#!/bin/sh
# The demo for newcomers: installs and builds what is needed, then runs the
# program in a simulated LAN (network namespaces, 198.18.0.0/24) and removes
# the LAN afterwards, also on Ctrl-C or when the window is closed.  Root only.
set -eu

usage() {
    cat <<'TEXT'
Usage: sudo tools/demo.sh [--no-build] [BUILD_DIR] [-- ARGS...]

Runs dezovirad in a small simulated LAN made of network namespaces
(addresses 198.18.0.0/24) and removes the LAN when the program ends.

With a display ($DISPLAY or $WAYLAND_DISPLAY) the window opens; without
one the console search runs: dezovirad --search --advanced --host-names.

  --no-build   use what BUILD_DIR holds; install and build nothing
  BUILD_DIR    the build folder (default: build); the missing Debian
               packages are installed (tools/install-deps.sh) and the
               program and the demo are built there, as the user who
               called sudo
  -- ARGS      replace the program's arguments, e.g. -- --search --json
  -h, --help   show this text

Needs root for the network namespaces; the program never sees this
computer's own network.
TEXT
}

cd "$(dirname "$0")/.."

case "${1:-}" in -h | --help) usage; exit 0 ;; esac
build_it=1
if [ "${1:-}" = --no-build ]; then build_it=0; shift; fi
build=build
case "${1:-}" in
    -- | "") ;;
    -*) usage >&2; exit 2 ;;
    *) build=$1; shift ;;
esac
if [ $# -gt 0 ] && [ "$1" != -- ]; then usage >&2; exit 2; fi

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
    tools/install-deps.sh
    # The program only, as the README's first command builds it; the demo's
    # own pieces are built on request.
    [ -f "$build/CMakeCache.txt" ] || as_user cmake -S . -B "$build" -DDZ_TESTS=OFF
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
