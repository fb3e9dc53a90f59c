#!/bin/sh
# Builds the fuzz targets with clang and runs each for a while (default 60 s), starting from
# the committed corpus. Usage: sdk/net/fuzz/run-fuzzers.sh [seconds] [build folder]
set -eu
seconds=${1:-60}
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=${2:-$root/build-fuzz}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DORVADEX_FUZZ=ON -DORVADEX_SANITIZE=ON -DORVADEX_BUILD_TESTS=OFF >/dev/null
ninja -C "$build" fuzz_replies fuzz_requests fuzz_handshake
corpus=$root/tests/device/sdk/corpus
for target in replies requests handshake; do
    work=$(mktemp -d)
    cp "$corpus/$target"/* "$work"/
    echo "fuzzing $target for $seconds s"
    "$build/bin/fuzz_$target" -max_total_time="$seconds" -max_len=65536 -timeout=10 "$work"
    rm -rf "$work"
done
