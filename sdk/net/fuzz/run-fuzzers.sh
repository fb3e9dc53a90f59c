#!/bin/sh
# Builds the fuzz targets with clang (every library instrumented) and runs each for a while
# (default 60 s), starting from its committed corpus; prints each target's final coverage.
# Every target runs even when an earlier one finds a fault; the script then fails at the end.
# Usage: sdk/net/fuzz/run-fuzzers.sh [seconds] [build folder] [target ...]
set -eu
seconds=${1:-60}
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=${2:-$root/build-fuzz}
[ $# -ge 2 ] && shift 2 || shift $#
# target:corpus folder
all="replies:tests/device/sdk/corpus/replies
requests:tests/device/sdk/corpus/requests
handshake:tests/device/sdk/corpus/handshake
jsonreplies:tests/device/sdk/corpus/jsonreplies
mediaframes:tests/tools/corpus/mediaframes
recordfile:tests/tools/corpus/recordfile
mediareplies:tests/tools/corpus/mediareplies
layoutfile:tests/tools/corpus/layoutfile
languagefile:tests/tools/corpus/languagefile
deviceinfoanswer:tests/devicemanagement/corpus/deviceinfoanswer
devicelistfile:tests/devicemanagement/corpus/devicelistfile
devicelogreply:tests/log/corpus/devicelogreply
ipclogreply:tests/remoteconfig/system/corpus/ipclogreply"
wanted=${*:-$(echo "$all" | cut -d: -f1)}
for t in $wanted; do
    echo "$all" | grep -q "^$t:" || { echo "unknown fuzz target: $t" >&2; exit 2; }
done
# clang and libFuzzer's runtime come from Debian's packages; installed here when missing, as the
# fuzz build is the only one that needs them.
need=""
command -v clang-14 >/dev/null 2>&1 || need="$need clang-14"
dpkg -s libclang-rt-14-dev >/dev/null 2>&1 || need="$need libclang-rt-14-dev"
if [ -n "$need" ]; then
    echo "installing$need"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get install -y --no-install-recommends $need
fi
cc=$(command -v clang-14)
cxx=$(command -v clang++-14)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
    -DORVADEX_FUZZ=ON -DORVADEX_SANITIZE=ON -DORVADEX_BUILD_TESTS=OFF >/dev/null
targets=""
for t in $wanted; do targets="$targets fuzz_$t"; done
ninja -C "$build" -j "${ORVADEX_FUZZ_JOBS:-3}" $targets
failed=""
for t in $wanted; do
    corpus=$root/$(echo "$all" | grep "^$t:" | cut -d: -f2)
    work=$(mktemp -d)
    cp "$corpus"/* "$work"/
    echo "fuzzing $t for $seconds s"
    if "$build/bin/fuzz_$t" -max_total_time="$seconds" -max_len=65536 -timeout=10 "$work" 2>"$work.log"; then
        echo "$t: $(grep -E '^#[0-9]+' "$work.log" | tail -n 1)"
    else
        tail -n 40 "$work.log"
        failed="$failed $t"
    fi
    rm -rf "$work" "$work.log"
done
if [ -n "$failed" ]; then
    echo "fuzz targets that found a fault:$failed" >&2
    exit 1
fi
