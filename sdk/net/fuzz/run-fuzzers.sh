#!/bin/sh
# Builds the fuzz targets with clang (every library instrumented) and runs each for a while
# (default 60 s), starting from its committed corpus, then prints one table of what every target
# reached: executions, libFuzzer's cov and ft, the edges and the lines of the parser file it aims
# at that its final corpus reaches, and the faults found. Every target runs even when an earlier
# one finds a fault; the script then fails at the end. Each target's log, grown corpus and
# crashing inputs stay in <build folder>/fuzz-out/<target>.
# Usage: sdk/net/fuzz/run-fuzzers.sh [seconds] [build folder] [target ...]
# ORVADEX_FUZZ_JOBS: build jobs (3); ORVADEX_FUZZ_PARALLEL: targets fuzzed at once (1);
# ORVADEX_FUZZ_LINES=0 leaves the line coverage out.
set -eu
seconds=${1:-60}
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=${2:-$root/build-fuzz}
[ $# -ge 2 ] && shift 2 || shift $#
# target:corpus folder:parser file
all="replies:tests/device/sdk/corpus/replies:sdk/protocol/replies.cpp
requests:tests/device/sdk/corpus/requests:tools/emulator/emulator.cpp
handshake:tests/device/sdk/corpus/handshake:sdk/protocol/login.cpp
jsonreplies:tests/device/sdk/corpus/jsonreplies:sdk/json/jsonwire.cpp
mediaframes:tests/tools/corpus/mediaframes:sdk/media/mediaframe.cpp
recordfile:tests/tools/corpus/recordfile:sdk/media/recordfile.cpp
mediareplies:tests/tools/corpus/mediareplies:sdk/protocol/mediareplies.cpp
layoutfile:tests/tools/corpus/layoutfile:src/mainwindow/mainwindow_savedwindows.cpp
languagefile:tests/tools/corpus/languagefile:src/common/uitexttable.cpp
deviceinfoanswer:tests/devicemanagement/corpus/deviceinfoanswer:src/devicemanagement/deviceinfoanswer.cpp
devicelistfile:tests/devicemanagement/corpus/devicelistfile:src/devicemanagement/devicelistfile.cpp
devicelogreply:tests/log/corpus/devicelogreply:src/log/zkdevicelogreply.cpp
ipclogreply:tests/remoteconfig/system/corpus/ipclogreply:src/remoteconfig/system/ipclogreply.cpp"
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

# Sanitizer reports name file and line; the debug output of the parsers would only bury them.
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_stack_use_after_return=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export QT_LOGGING_RULES="*.debug=false"
export QT_QPA_PLATFORM=offscreen
command -v llvm-symbolizer-14 >/dev/null 2>&1 && export ASAN_SYMBOLIZER_PATH="$(command -v llvm-symbolizer-14)"

# Fuzzes one target; leaves its result line in fuzz-out/<target>/result:
# target runs cov ft parser-edges parser-lines crashes
fuzz_one() {
    t=$1
    line=$(echo "$all" | grep "^$t:")
    corpus=$root/$(echo "$line" | cut -d: -f2)
    parser=$(echo "$line" | cut -d: -f3)
    out=$build/fuzz-out/$t
    rm -rf "$out"
    mkdir -p "$out/corpus"
    cp "$corpus"/* "$out/corpus/"
    # A dictionary beside the target (fuzz_<target>.dict) gives the words of its format.
    dict=$(find "$root/src" "$root/sdk" "$root/tools" -name "fuzz_$t.dict" | head -n 1)
    echo "fuzzing $t for $seconds s"
    status=0
    "$build/bin/fuzz_$t" -max_total_time="$seconds" -max_len=65536 -timeout=10 -print_final_stats=1 \
        -print_coverage=1 ${dict:+-dict="$dict"} -artifact_prefix="$out/" "$out/corpus" >"$out/log" 2>&1 \
        || status=$?
    runs=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$out/log" | tail -n 1)
    [ -n "$runs" ] || runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/log" | tail -n 1)
    stats=$(grep -E '^#[0-9]+.*cov: ' "$out/log" | tail -n 1)
    cov=$(echo "$stats" | sed -n 's/.* cov: \([0-9]*\).*/\1/p')
    ft=$(echo "$stats" | sed -n 's/.* ft: \([0-9]*\).*/\1/p')
    # Edges of the parser file's functions reached by the final corpus (from -print_coverage).
    edges=$(awk -v f="/$parser:" '
        /^(UN)?COVERED_FUNC: / && index($0, f) {
            for (i = 1; i <= NF; ++i) if ($i == "edges:") { split($(i + 1), e, "/"); hit += e[1]; total += e[2] }
        }
        END { if (total) printf "%d/%d (%d%%)", hit, total, 100 * hit / total; else print "-" }' "$out/log")
    # Line coverage of the parser file, from a copy of the target built with clang's source-based
    # coverage for that file alone, replaying the final corpus.
    lines=-
    if [ "${ORVADEX_FUZZ_LINES:-1}" = 1 ]; then
        lines=$(python3 -B "$root/sdk/net/fuzz/linecoverage.py" "$build" "$t" "$parser" "$out/corpus" "$out/lines" \
            2>>"$out/lines.log" || echo -)
    fi
    crashes=$(find "$out" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' \
        -o -name 'leak-*' \) | wc -l)
    if [ "$status" -ne 0 ] && [ "$crashes" -eq 0 ]; then
        crashes="exit $status"
    fi
    echo "$t ${runs:--} ${cov:--} ${ft:--} $(echo "$edges" | tr ' ' '_') $(echo "$lines" | tr ' ' '_') $crashes" \
        >"$out/result"
    if [ "$status" -ne 0 ]; then
        grep -v -E '^(COVERED_FUNC|UNCOVERED_FUNC|  UNCOVERED_PC):' "$out/log" | tail -n 60
        echo "$t: fault found, input and log in $out"
    fi
}

parallel=${ORVADEX_FUZZ_PARALLEL:-1}
running=0
for t in $wanted; do
    fuzz_one "$t" &
    running=$((running + 1))
    if [ "$running" -ge "$parallel" ]; then
        wait
        running=0
    fi
done
wait

failed=""
echo
printf '%-17s %12s %7s %8s %-20s %-20s %s\n' target runs cov ft "parser edges" "parser lines" crashes
for t in $wanted; do
    if [ -f "$build/fuzz-out/$t/result" ]; then
        set -- $(cat "$build/fuzz-out/$t/result")
        printf '%-17s %12s %7s %8s %-20s %-20s %s\n' "$1" "$2" "$3" "$4" "$(echo "$5" | tr '_' ' ')" \
            "$(echo "$6" | tr '_' ' ')" "$7${8:+ $8}"
        [ "$7" = 0 ] || failed="$failed $t"
    else
        printf '%-17s did not run\n' "$t"
        failed="$failed $t"
    fi
done
if [ -n "$failed" ]; then
    echo "fuzz targets that found a fault:$failed" >&2
    exit 1
fi
