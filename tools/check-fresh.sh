#!/usr/bin/env bash
# A newcomer's first hour, on a new machine: checks that the README's
# commands work on a fresh Debian 12 tree.  Root only; run by hand, not by
# CI (it needs the Debian mirror and takes about an hour on 2 cores).
#
#   tools/check-fresh.sh [PARENT_DIR]
#
# Makes a Debian 12 tree with debootstrap (minbase, bookworm, from
# $DEBIAN_MIRROR or deb.debian.org) in a new folder below PARENT_DIR (default
# /var/tmp): nothing but the minimal base, no /etc/hosts, no sudo.  Copies
# the project's committed state into it (git archive HEAD) and runs there,
# as root, the commands as the README gives them (read from the README):
#
#   1. the first set-up command: installs what is missing, builds the
#      program and starts it.  The tree has no display, so the program says
#      so and ends with status 6; then it is started once more on Qt's
#      offscreen platform in screenshot mode, where the window saves its two
#      views and ends by itself;
#   2. the test command (tools/test.sh, with CI=true);
#   3. the package command; the package is installed with apt-get, run, and
#      removed again;
#   4. the demo command (as root, without sudo): the console search in the
#      demo LAN, with its device rows and host names.
#
# Each step runs even when an earlier one failed (as long as the first
# one worked); it reports how long each step took and whether it passed,
# ends with status 1 when one failed, and removes the tree at the end, on
# every path.  The logs stay in a folder below PARENT_DIR, named at the end.
# Everything runs in a mount namespace of the script's own.  Nothing but
# apt's downloads uses this machine's network: the tests run inside a
# network namespace of their own (tools/test.sh as root) and the demo's
# program inside the demo LAN's namespaces, in the tree as everywhere.
set -euo pipefail

if [ $# -gt 1 ] || [ "${1:-}" = -h ] || [ "${1:-}" = --help ]; then
  sed -n '2,30p' "$0" | sed 's/^# \{0,1\}//'
  [ $# -gt 1 ] && exit 2
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "check-fresh: needs root (debootstrap, chroot, namespaces)" >&2
  exit 2
fi
if [ -z "${DZ_CHECK_FRESH_INSIDE:-}" ]; then
  exec env DZ_CHECK_FRESH_INSIDE=1 unshare --mount --propagation private "$0" "$@"
fi

src=$(cd "$(dirname "$0")/.." && pwd)
parent=$(realpath "${1:-/var/tmp}")
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
command -v debootstrap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap

root=$(mktemp -d "$parent/dz-fresh.XXXXXX")
chmod 755 "$root"  # the root folder of a system: everyone may pass
logs=$(mktemp -d "$parent/dz-fresh-logs.XXXXXX")
cleanup() {
  umount -R "$root" 2>/dev/null || true
  rm -rf --one-file-system "$root"
  echo "check-fresh: logs in $logs"
}
trap cleanup EXIT

# The README's code block that follows `heading`: its `n`th command (a line
# of its own).
readme_command() {
  awk -v heading="$1" -v n="$2" '
    index($0, heading) == 1 { found = 1; next }
    found && /^```sh$/ { inside = 1; next }
    inside && /^```$/ { inside = 0; next }
    inside && NF { if (++count == n) { print; exit } }
  ' "$src/README.md"
}
first=$(readme_command "## Set up on a fresh Debian 12 machine" 1)
tests=$(readme_command "## Set up on a fresh Debian 12 machine" 2)
package=$(readme_command "## Installing the Debian package" 1)
install=$(readme_command "## Installing the Debian package" 2)
demo=$(readme_command "## Try it: the demo LAN" 1)
demo=${demo#sudo }
for c in first tests package install demo; do
  [ -n "${!c}" ] || { echo "check-fresh: no $c command found in the README" >&2; exit 1; }
  printf 'README %-8s %s\n' "$c:" "${!c}"
done

timings=()
failed=0
step() {  # step NAME SECONDS [failed]
  local result=passed
  if [ -n "${3:-}" ]; then result=FAILED; failed=1; fi
  timings+=("$(printf '%-40s %5d s  %s' "$1" "$2" "$result")")
  echo "== $1: $2 s, $result"
}

SECONDS=0
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$logs/debootstrap.log" 2>&1
step "debootstrap (minbase)" "$SECONDS"
[ ! -e "$root/etc/hosts" ] || { echo "check-fresh: the tree has /etc/hosts" >&2; exit 1; }
[ ! -e "$root/usr/bin/sudo" ] || { echo "check-fresh: the tree has sudo" >&2; exit 1; }
cp /etc/resolv.conf "$root/etc/resolv.conf"

# The tree's own root is a mount point, as on a machine (ip netns needs it).
mount --bind "$root" "$root"
mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys"
mount -t tmpfs -o mode=0755 tmpfs "$root/run"
mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts"
# The tunnel device of a booted machine (the tests make VPN tunnels); the
# bootstrap's static /dev has none.
mkdir -p "$root/dev/net"
touch "$root/dev/net/tun"
mount --bind /dev/net/tun "$root/dev/net/tun"

project=/root/dezovirad
mkdir -p "$root$project"
git -C "$src" archive HEAD | tar -x -C "$root$project"

# A login shell of root in the project's folder, with nothing of ours in
# its environment.
in_root() {
  chroot "$root" env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    TERM=dumb "$@" bash -c "cd $project && $run"
}

echo "== 1. the first set-up command, without a display"
SECONDS=0
status=0
run=$first in_root >"$logs/1-first.log" 2>&1 || status=$?
step "1. install, build, start the program" "$SECONDS"
tail -n 3 "$logs/1-first.log"
[ "$status" -eq 6 ] || { echo "check-fresh: exit status $status, not 6 (no display)" >&2; exit 1; }
grep -q "^dezovirad: no display was found, so the window cannot open; dezovirad --search runs" "$logs/1-first.log"
SECONDS=0
run="timeout 120 ./build/dezovirad" in_root QT_QPA_PLATFORM=offscreen DZ_SCREENSHOT=/tmp/window \
  >"$logs/1-window.log" 2>&1
[ -s "$root/tmp/window/basic.png" ] && [ -s "$root/tmp/window/advanced.png" ]
step "   the window, offscreen" "$SECONDS"

echo "== 2. the test command"
SECONDS=0
bad=
run=$tests in_root CI=true >"$logs/2-tests.log" 2>&1 || bad=1
step "2. install, build, run every test" "$SECONDS" $bad
grep -E "tests passed|tests failed" "$logs/2-tests.log" || true
[ -z "$bad" ] || sed -n '/The following tests FAILED/,$p' "$logs/2-tests.log"

echo "== 3. the package command"
SECONDS=0
bad=
run=$package in_root >"$logs/3-package.log" 2>&1 || bad=1
step "3. build the package" "$SECONDS" $bad
if [ -z "$bad" ]; then
  ls "$root$project"/dezovirad_*.deb
  SECONDS=0
  run="DEBIAN_FRONTEND=noninteractive $install -y && dezovirad --version && dezovirad --search --reports tests/data/reports/newer_preferred --no-probe >/dev/null && apt-get remove -y dezovirad" \
    in_root >"$logs/3-install.log" 2>&1 || bad=1
  step "   install, run, remove the package" "$SECONDS" $bad
  [ -z "$bad" ] || tail -n 20 "$logs/3-install.log"
else
  tail -n 20 "$logs/3-package.log"
fi

echo "== 4. the demo command"
SECONDS=0
bad=
run=$demo in_root >"$logs/4-demo.log" 2>&1 || bad=1
grep -q "Total Kestrova devices found: 6" "$logs/4-demo.log" || bad=1
grep -q "router.lan" "$logs/4-demo.log" || bad=1
step "4. the demo (console search)" "$SECONDS" $bad
grep -A 3 "^Address list:" "$logs/4-demo.log" || tail -n 20 "$logs/4-demo.log"

echo "== timings"
printf '%s\n' "${timings[@]}" | tee "$logs/timings.txt"
if [ "$failed" -ne 0 ]; then
  echo "== a step failed"
  exit 1
fi
echo "== all steps passed"
