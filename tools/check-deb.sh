#!/usr/bin/env bash
# Checks the Debian package on a clean Debian 12 system (root only):
#   tools/check-deb.sh PACKAGE.deb [PARENT_DIR]
# A fresh Debian 12 tree (debootstrap, minbase, bookworm, from
# $DEBIAN_MIRROR or deb.debian.org) is made in a new folder below PARENT_DIR
# (default /var/tmp) and removed again when the script ends, on every path.
# The package is installed there with apt-get, which pulls its dependencies;
# its control fields are checked; then the installed program is run: its
# version, a search on stored reports without probe (nothing goes to the
# network), the desktop entry's validation, its manual page, and the window
# under Xvfb, where clicks on the documentation icon and on the "Search"
# caption must hand existing PDF files to the desktop (a recording PDF viewer
# in a temporary XDG setup).
# Then the frame listener: its file capability (getcap, given by the
# package's postinst), and one run as the user nobody in a private network
# namespace of this script with a veth pair (nothing reaches a real network):
# with the package's capability alone it must listen, and once listening
# hold no capability.  lintian (installed on the host when missing) must
# report no error for the package.  The tree's mounts live in a mount
# namespace of the script's own.
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: tools/check-deb.sh PACKAGE.deb [PARENT_DIR]" >&2
  exit 2
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "check-deb: needs root (debootstrap, chroot)" >&2
  exit 2
fi
if [ -z "${DZ_CHECK_DEB_INSIDE:-}" ]; then
  exec env DZ_CHECK_DEB_INSIDE=1 unshare --mount --propagation private "$0" "$@"
fi

deb=$(realpath "$1")
parent=$(realpath "${2:-/var/tmp}")
src=$(cd "$(dirname "$0")/.." && pwd)
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
command -v debootstrap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap

root=$(mktemp -d "$parent/dz-check-deb.XXXXXX")
chmod 755 "$root"  # the root folder of a system: everyone may pass
cleanup() {
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  umount -R "$root" 2>/dev/null || true
  rm -rf --one-file-system "$root"
}
trap cleanup EXIT

debootstrap --variant=minbase bookworm "$root" "$mirror"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount --bind "$root" "$root"
mount -t proc proc "$root/proc"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }

work=/tmp/dz-check
rm -rf "$root$work"
mkdir -p "$root$work"
cp "$deb" "$root$work/"
cp -r "$src/tests/data/reports/newer_preferred" "$root$work/reports"

echo "== install"
in_root apt-get update -qq
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --reinstall "$work/$(basename "$deb")"

echo "== control fields"
field() { dpkg-deb -f "$deb" "$1"; }
echo "Recommends: $(field Recommends)"
echo "Suggests: $(field Suggests)"
echo "Homepage: $(field Homepage)"
[ -n "$(field Homepage)" ]
if field Recommends | grep -q qt6-qpa-plugins; then echo "qt6-qpa-plugins is recommended" >&2; exit 1; fi
field Suggests | grep -q qt6-wayland
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
  man-db xvfb xdotool xdg-utils file desktop-file-utils

echo "== dezovirad --version"
in_root dezovirad --version

echo "== dezovirad --search --reports DIR --no-probe --json"
status=0
in_root dezovirad --search --reports "$work/reports" --no-probe --json >"$root$work/search.json" || status=$?
echo "exit status $status (0: the reports show Kestrova devices)"
grep -E '"(computer_ip|router_ip|subnet_mask)"' "$root$work/search.json"
echo "known devices in the ARP table: $(grep -c '"known": true' "$root$work/search.json")"
[ "$status" -eq 0 ]

echo "== getcap /usr/libexec/dezovirad/dz-arplisten"
listener=/usr/libexec/dezovirad/dz-arplisten
caps=$(in_root getcap "$listener")
echo "$caps"
case "$caps" in
  "$listener cap_net_raw=ep") ;;
  *) echo "the listener does not have cap_net_raw=ep"; exit 1 ;;
esac

echo "== the listener as nobody, in a private network namespace"
# The namespace holds only a veth pair made here; the listener runs as the
# user nobody inside the chroot and listens for one second.
unshare --net sh -c '
  set -e
  ip link add dzchk0 type veth peer name dzchk1
  ip link set dzchk0 up
  ip link set dzchk1 up
  exec chroot "$1" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin setpriv --reuid=65534 --regid=65534 --clear-groups -- \
    "$2" --seconds 2 --interface dzchk0
' check "$root" "$listener" >"$root$work/listen.out" 2>"$root$work/listen.err" &
listen_pid=$!
# unshare, sh, chroot, env and setpriv each execute the next in place: the
# listener keeps this background job's process id.
sleep 1
grep -E '^(Name|Uid|CapPrm|CapEff|NoNewPrivs)' "/proc/$listen_pid/status"
grep -q '^Name:[[:space:]]*dz-arplisten$' "/proc/$listen_pid/status" ||
  { echo "the listener is not running"; exit 1; }
grep -q '^CapEff:[[:space:]]*0000000000000000$' "/proc/$listen_pid/status" ||
  { echo "the listening listener still holds capabilities"; exit 1; }
wait "$listen_pid" || { echo "the listener failed:"; cat "$root$work/listen.err"; exit 1; }
cat "$root$work/listen.out"
[ "$(cat "$root$work/listen.out")" = "$(printf 'ready\nend')" ]

echo "== lintian"
command -v lintian >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends lintian
lintian_out=$(lintian --fail-on none "$deb" 2>&1) || true
printf '%s\n' "$lintian_out"
if printf '%s\n' "$lintian_out" | grep -q '^E: '; then
  echo "lintian reports errors"
  exit 1
fi
echo "lintian: no error"

echo "== desktop-file-validate"
in_root desktop-file-validate /usr/share/applications/dezovirad.desktop
echo "desktop entry accepted"

echo "== man dezovirad"
in_root env MANPAGER=cat MANWIDTH=80 man dezovirad | head -n 12

echo "== documents through the desktop, under Xvfb"
cat >"$root$work/record-open" <<'SH'
#!/bin/sh
for f in "$@"; do
  if [ -f "$f" ] && [ "$(head -c 5 "$f")" = "%PDF-" ]; then echo "PDF $f"; else echo "MISSING $f"; fi
done >>/tmp/dz-check/opened.txt
SH
chmod +x "$root$work/record-open"
mkdir -p "$root$work/data/applications" "$root$work/config" "$root$work/runtime"
chmod 700 "$root$work/runtime"
cat >"$root$work/data/applications/dz-record.desktop" <<EOF2
[Desktop Entry]
Type=Application
Name=Recording PDF viewer
Exec=$work/record-open %f
MimeType=application/pdf;
EOF2
printf '[Default Applications]\napplication/pdf=dz-record.desktop\n' >"$root$work/config/mimeapps.list"
: >"$root$work/opened.txt"

chroot "$root" Xvfb :71 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
sleep 2
xenv=(env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=$work LANG=C.UTF-8 DISPLAY=:71
      XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime)
chroot "$root" "${xenv[@]}" dezovirad >"$root$work/gui.log" 2>&1 &
gui_pid=$!
wid=""
for _ in $(seq 1 50); do
  wid=$(chroot "$root" "${xenv[@]}" xdotool search --name "Kestrova Device Dezovirad" 2>/dev/null | head -n 1) || true
  [ -n "$wid" ] && break
  sleep 0.2
done
[ -n "$wid" ] || { echo "the window did not appear"; cat "$root$work/gui.log"; exit 1; }
# Image3 (8280, 4560; 660 x 660 twips) and Label2 (9360, 5280; 615 x 255),
# 15 twips to a pixel: their centres in the window.
chroot "$root" "${xenv[@]}" xdotool mousemove --window "$wid" 574 326 click 1
sleep 1
chroot "$root" "${xenv[@]}" xdotool mousemove --window "$wid" 644 360 click 1
for _ in $(seq 1 50); do
  [ "$(wc -l <"$root$work/opened.txt")" -ge 2 ] && break
  sleep 0.2
done
kill "$gui_pid" 2>/dev/null || true
wait "$gui_pid" 2>/dev/null || true
cat "$root$work/opened.txt"
[ "$(grep -c '^PDF ' "$root$work/opened.txt")" -eq 2 ]

echo "== remove"
in_root env DEBIAN_FRONTEND=noninteractive apt-get remove -y -q dezovirad
if in_root sh -c 'command -v dezovirad'; then echo "dezovirad is still installed" >&2; exit 1; fi
echo "== all checks passed"
