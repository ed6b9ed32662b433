#!/bin/sh
# Saves the window pictures docs/screenshots/basic.png (the window at start)
# and docs/screenshots/advanced.png (after one click on the view switch).
#
#   tools/screenshots.sh BUILD_DIR [OUT_DIR]
#
# Builds nothing: BUILD_DIR must hold the built program (target dezovirad).
# The program runs under a virtual X server (xvfb-run; Debian packages xvfb
# and xauth) with a private, empty settings folder, so the pictures show a
# first start.  DZ_SCREENSHOT=DIR makes the program save its window into DIR
# and end by itself; no search is run.
set -eu

build=${1:?usage: tools/screenshots.sh BUILD_DIR [OUT_DIR]}
out=${2:-$(dirname "$0")/../docs/screenshots}
program=$build/dezovirad
if [ ! -x "$program" ]; then
    echo "screenshots: no program at $program; build the target dezovirad first" >&2
    exit 1
fi
command -v xvfb-run >/dev/null || { echo "screenshots: xvfb-run is missing (apt-get install xvfb xauth)" >&2; exit 1; }

mkdir -p "$out"
out=$(cd "$out" && pwd)
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT INT TERM
mkdir -m 0700 "$home/runtime"
rm -f "$out/basic.png" "$out/advanced.png"

HOME=$home XDG_CONFIG_HOME=$home/.config XDG_RUNTIME_DIR=$home/runtime QT_QPA_PLATFORM=xcb \
    DZ_SCREENSHOT=$out timeout 60 xvfb-run -a -s "-screen 0 1024x768x24" "$program"

for picture in basic advanced; do
    [ -s "$out/$picture.png" ] || { echo "screenshots: $out/$picture.png was not written" >&2; exit 1; }
done
echo "screenshots: $out/basic.png $out/advanced.png"
