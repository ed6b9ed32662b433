#!/bin/sh
# Saves the window pictures docs/screenshots/basic.png and advanced.png, taken
# in the demo LAN after one search: the advanced view with host names right
# after the search, then the basic view.
#
#   sudo tools/screenshots.sh BUILD_DIR [OUT_DIR]
#
# Builds nothing: BUILD_DIR must hold the target dz-demo (it brings the
# program).  Root, because the demo LAN is made of network namespaces; the
# program runs only inside the LAN's host namespace.  The window shows on a
# virtual X server (xvfb-run; Debian packages xvfb and xauth, installed here
# when missing).  DZ_SCREENSHOT=DIR makes the program save its window into
# DIR and end by itself; DZ_SCREENSHOT_SEARCH=1 runs the search first.  The
# demo gives the program empty settings, so the pictures show a first start.
set -eu

build=${1:?usage: tools/screenshots.sh BUILD_DIR [OUT_DIR]}
out=${2:-$(dirname "$0")/../docs/screenshots}
demo=$build/dz-demo
if [ "$(id -u)" -ne 0 ]; then
    echo "screenshots: needs root for the demo LAN: sudo $0 $*" >&2
    exit 1
fi
if [ ! -x "$demo" ]; then
    echo "screenshots: no demo at $demo; build the target dz-demo first" >&2
    exit 1
fi
if ! command -v xvfb-run >/dev/null || ! command -v xauth >/dev/null; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends xvfb xauth
fi

mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -f "$out/basic.png" "$out/advanced.png"

# In a sanitizer build the leak checker would fail the run on a buffer that
# the X platform's D-Bus library keeps until exit.
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} QT_QPA_PLATFORM=xcb DZ_SCREENSHOT=$out DZ_SCREENSHOT_SEARCH=1 \
    timeout 120 xvfb-run -a -s "-screen 0 1024x768x24" "$demo"

for picture in basic advanced; do
    [ -s "$out/$picture.png" ] || { echo "screenshots: $out/$picture.png was not written" >&2; exit 1; }
done
echo "screenshots: $out/basic.png $out/advanced.png"
