#!/usr/bin/env bash
# Measures an advanced-view read of 250 addresses without names, with names
# on a resolver that never answers, and one lookup on that resolver alone.
# Root only: everything runs in a private network and mount namespace, where
# the resolver is a UDP socket on 127.0.0.53 that reads every query and never
# answers; the hosts file names one address.  Usage: tools/bench-host-names.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
if [ "${DZ_BENCH_INSIDE:-}" != 1 ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  DZ_BENCH_INSIDE=1 DZ_BENCH_WORK="$work" unshare --net --mount "$0" "$build"
  exit
fi

work=$DZ_BENCH_WORK
mkdir -p "$work/reports"
: > "$work/reports/ipconfig.txt"
{
  printf '\r\nInterface: 198.18.0.10 --- 0x2\r\n  Internet Address      Physical Address      Type\r\n'
  for h in $(seq 1 250); do printf '  198.18.0.%-14s02-00-00-00-00-%02x     dynamic\r\n' "$h" "$h"; done
} > "$work/reports/arp.txt"
printf 'nameserver 127.0.0.53\n' > "$work/resolv.conf"
printf '127.0.0.1 localhost\n198.18.0.7 seven.lan\n' > "$work/hosts"
mount --bind "$work/resolv.conf" /etc/resolv.conf
mount --bind "$work/hosts" /etc/hosts
ip link set lo up
python3 -c '
import socket, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.53", 53))
s.settimeout(1)
end = time.time() + 300
while time.time() < end:
    try:
        s.recv(4096)
    except socket.timeout:
        pass
' &
sink=$!
trap 'kill $sink 2>/dev/null || true' EXIT
sleep 0.5

seconds() { local s e; s=$(date +%s%N); "$@" > /dev/null 2>&1 || true; e=$(date +%s%N); echo "scale=2; ($e - $s) / 1000000000" | bc; }
search=("$build/dezovirad" --search --reports "$work/reports" --no-probe --json)
echo "one lookup on the silent resolver: $(seconds getent hosts 198.18.0.99) s"
echo "read without names:                $(seconds "${search[@]}" --advanced) s"
echo "read with names:                   $(seconds "${search[@]}" --host-names) s"
