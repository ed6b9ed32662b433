#!/usr/bin/env bash
# The search benchmark.  Installs what it needs (Debian packages), builds the
# program and the benchmark programs in Release, runs dz-bench, and writes
# bench/RESULTS.md and bench/stages.svg.  Root only: the searches, arp-scan and
# nmap run only inside the scenario LANs' network namespaces (198.18.0.0/24).
#
#   bench/run.sh [BUILD_DIR]        (default: build-bench in the source tree)
#
# Environment: DZ_BENCH_RUNS (console runs per search, 5), DZ_BENCH_WINDOW_RUNS
# (window runs, 3), DZ_BENCH_ARGS (more dz-bench options, e.g.
# "--variant quick=--quick" or "--lan small").
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${1:-$root/build-bench}
if [ "$(id -u)" -ne 0 ]; then
  echo "bench/run.sh: run as root (it builds network namespaces)" >&2
  exit 1
fi

"$root/tools/install-deps.sh"
missing=()
for p in arp-scan nmap; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

launcher=()
command -v ccache > /dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DDZ_TESTS=OFF -DDZ_BENCH=ON -DDZ_SANITIZE=OFF \
  "${launcher[@]}" > /dev/null
cmake --build "$build" -j2 --target dz-bench

header=$(mktemp)
trap 'rm -f "$header"' EXIT
cpu=$(lscpu | sed -n 's/^Model name: *//p' | head -1)
mem=$(awk '/^MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo)
os=$(. /etc/os-release && echo "$PRETTY_NAME")
qt=$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null || echo "?")
commit=$(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo "?")
cat > "$header" <<HEADER
# Search benchmark

Measured $(date -u '+%Y-%m-%d %H:%M UTC') by \`bench/run.sh\` on commit $commit (Release build).

| machine | |
|---|---|
| CPU | $cpu, $(nproc) cores |
| memory | $mem |
| system | $os, kernel $(uname -r), Qt $qt |
| load average at the start | $(cut -d' ' -f1-3 /proc/loadavg) |
| arp-scan, nmap | $(dpkg-query -W -f='${Version}' arp-scan), $(dpkg-query -W -f='${Version}' nmap) |

How it is measured (\`bench/\`: \`runner.cpp\`, \`figures.cpp\`):

- Each LAN is a scenario LAN (\`lan/\`, files in \`bench/scenarios/\`).  Before every run the host's neighbour
  cache is emptied, so every search sweeps a cold cache.
- A console search is \`dezovirad --search --json --stage-times [options]\` started with \`ip netns exec\` in the LAN's
  host namespace.  Its time runs from the fork to the end of the waited child; its peak memory is the child's
  \`ru_maxrss\`.  Each progress line on standard error is timestamped as it arrives; the program copy's reporter is a
  marker (\`dz-bench-mark\`) that notes when each capture starts and then execs the real reporter (one exec more per
  capture).
- Stages: start-up (fork → the ipconfig reporter starts), then the search's own stages as the program times them
  (\`stage_times\` in its JSON: ipconfig — capture and read —, arp — sweep, status pauses, capture and read —, probe,
  and networks or listen where the search has them), end (the rest, → exit).  A connection attempt runs from
  "Connecting to … port …" (before its pause) to "Trying to connect to … Port …" (after it ended).
- Deliberate pauses, as the program's libraries set them: the two status windows (3 s + 1 s), the pause after each
  capture read (200 ms), the pause before each connection attempt (200 ms), and the attempt's bound (5 s) for each
  attempt on a port the scenario makes silent.  Overhead = search time − deliberate pauses.
- The window (\`dz-bench-window\`) is the real main window on the offscreen platform, in the LAN's host namespace; a
  5 ms timer records the longest interval between two of its ticks from the click to the end of the search.
- arp-scan and nmap run in the same host namespace, with the cache emptied before each; nmap with \`-n\` (no reverse
  lookups, like a search without host names); \`nmap -p\` runs on the addresses whose hardware address has one of the
  maker's prefixes.
- The machine is shared: other builds may run at the same time (see the load averages).  Under load the timestamps of
  the progress lines may come late by the time the driver waits for a core.
HEADER

# shellcheck disable=SC2086
"$build/dz-bench" --out "$here/RESULTS.md" --svg "$here/stages.svg" --header "$header" \
  --runs "${DZ_BENCH_RUNS:-5}" --window-runs "${DZ_BENCH_WINDOW_RUNS:-3}" ${DZ_BENCH_ARGS:-}
cat "$here/findings.md" >> "$here/RESULTS.md"
echo "bench/run.sh: wrote $here/RESULTS.md and $here/stages.svg"
