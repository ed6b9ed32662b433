#!/bin/sh
# Saves the window pictures of docs/screenshots/, taken in the demo LAN after
# one search: the advanced view with host names right after the search, then
# the basic view; each under a light palette (basic.png, advanced.png) and
# under a dark one (basic-dark.png, advanced-dark.png).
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
#
# The light palette is Qt's own (Fusion).  The dark one is Breeze Dark, as a
# KDE Plasma desktop hands it to every Qt program: Qt's KDE theme reads the
# colour scheme from the desktop's kdeglobals file.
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
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Breeze Dark's colours, in the groups Qt's KDE theme reads.
mkdir -p "$work/xdg"
scheme() {  # GROUP BACKGROUND FOREGROUND
    printf '[Colors:%s]\nBackgroundNormal=%s\nBackgroundAlternate=%s\nForegroundNormal=%s\nForegroundInactive=161,169,177\nForegroundLink=29,153,243\nForegroundVisited=155,89,182\n\n' \
        "$1" "$2" "$2" "$3"
}
{
    printf '[General]\nColorScheme=BreezeDark\n\n[KDE]\nwidgetStyle=Fusion\n\n'
    scheme Window 42,46,50 252,252,252
    scheme View 27,30,32 252,252,252
    scheme Button 49,54,59 252,252,252
    scheme Selection 61,174,233 252,252,252
    scheme Tooltip 49,54,59 252,252,252
} >"$work/xdg/kdeglobals"

# One run of the demo with the window in screenshot mode, under xvfb-run;
# VARIABLE=VALUE arguments choose the palette.
shoot() {  # FOLDER [VARIABLE=VALUE ...]
    folder=$1
    shift
    # In a sanitizer build the leak checker would fail the run on a buffer
    # that the X platform's D-Bus library keeps until exit.
    env "$@" ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}" QT_QPA_PLATFORM=xcb DZ_SCREENSHOT="$folder" \
        DZ_SCREENSHOT_SEARCH=1 timeout 120 xvfb-run -a -s "-screen 0 1024x768x24" "$demo"
    for picture in basic advanced; do
        [ -s "$folder/$picture.png" ] || { echo "screenshots: $folder/$picture.png was not written" >&2; exit 1; }
    done
}

shoot "$work/light" -u XDG_CURRENT_DESKTOP -u KDE_SESSION_VERSION -u KDE_FULL_SESSION
shoot "$work/dark" XDG_CURRENT_DESKTOP=KDE KDE_SESSION_VERSION=5 KDE_FULL_SESSION=true XDG_CONFIG_DIRS="$work/xdg"

for picture in basic advanced; do
    cp "$work/light/$picture.png" "$out/$picture.png"
    cp "$work/dark/$picture.png" "$out/$picture-dark.png"
done
echo "screenshots: $out/basic.png $out/advanced.png $out/basic-dark.png $out/advanced-dark.png"
