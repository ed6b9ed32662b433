#!/usr/bin/env bash
# Installs the Debian 12 packages that building, the tests, the demo and the
# Debian package need, when they are missing.  As root, or through sudo.
set -euo pipefail

packages=(
  # building the program
  cmake make g++ pkg-config
  # the compiler cache of the presets (CMakePresets.json)
  ccache
  qt6-base-dev libgl-dev qt6-svg-dev libglib2.0-dev
  # the tests and the demo LAN
  desktop-file-utils
  libgtest-dev
  iproute2 util-linux nftables strace libcap2-bin
  ieee-data
  # the Debian package: cpack's dependency list (dpkg-shlibdeps, file)
  dpkg-dev file
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "install-deps: these packages are missing: ${missing[*]}" >&2
    echo "install-deps: run this script as root (there is no sudo here)" >&2
    exit 1
  fi
  sudo="sudo"
fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
