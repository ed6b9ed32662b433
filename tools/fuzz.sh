#!/bin/sh
# Builds the fuzz targets with clang's libFuzzer and runs each for a given
# time.  Usage: tools/fuzz.sh [SECONDS] [TARGET ...]   (default 60 s, all)
# Targets: ipv4 ipconfig capture listener.  New inputs that grow coverage land in
# build-fuzz/corpus/TARGET; a failing input is written to build-fuzz/ as
# crash-* / timeout-* / oom-*: fix the fault, then commit the input to
# tests/fuzz/once_failed/TARGET so that the normal test run replays it.
set -eu
seconds=${1:-60}
[ $# -gt 0 ] && shift
targets=${*:-ipv4 ipconfig capture listener}
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"

if ! command -v clang++ >/dev/null 2>&1 ||
    ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
    apt-get install -y --no-install-recommends clang libclang-rt-14-dev
fi

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDZ_FUZZ=ON \
    -DDZ_SANITIZE=ON -DDZ_WERROR=OFF >/dev/null
for t in $targets; do
    cmake --build "$build" -j2 --target "fuzz_$t"
done

status=0
for t in $targets; do
    mkdir -p "$build/corpus/$t" "$root/tests/fuzz/once_failed/$t"
    echo "== fuzz_$t for $seconds s"
    # The committed inputs seed the run; new ones go to the build folder.
    (cd "$build" && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1 \
        "./tests/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -max_len=200000 \
        -print_final_stats=1 "corpus/$t" "$root/tests/fuzz/corpus/$t" "$root/tests/fuzz/once_failed/$t") ||
        status=1
done
exit $status
