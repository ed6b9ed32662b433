#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and with the
# address and undefined-behaviour sanitizers, and runs every test.
# As root the tests run inside a private network namespace: the simulated
# LAN works from there, and nothing reaches this machine's own network.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh

build=build-test
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DDZ_WERROR=ON -DDZ_SANITIZE=ON
cmake --build "$build" -j2

export QT_QPA_PLATFORM=offscreen
if [ "$(id -u)" -eq 0 ]; then
  exec unshare --net sh -c "ip link set lo up && ctest --test-dir '$build' --output-on-failure -j2"
else
  exec ctest --test-dir "$build" --output-on-failure -j2
fi
