#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and with the
# address and undefined-behaviour sanitizers, and runs every test.
# As root the tests run inside a private network namespace: the simulated
# LAN works from there, and nothing reaches this machine's own network.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh

# The preset debug-asan-werror (CMakePresets.json): build-test, Debug,
# -DDZ_WERROR=ON -DDZ_SANITIZE=ON, ccache, -j2; its tests on the offscreen
# platform with the output of those that fail.
preset=debug-asan-werror
cmake --preset "$preset"
cmake --build --preset "$preset"

export QT_QPA_PLATFORM=offscreen
if [ "$(id -u)" -eq 0 ]; then
  exec unshare --net sh -c "ip link set lo up && ctest --preset '$preset'"
else
  exec ctest --preset "$preset"
fi
