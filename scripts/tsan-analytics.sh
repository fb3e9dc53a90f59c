#!/bin/sh
# Runs the analytics overlay's render-thread test (painting beside the mouse editing) and the
# perimeter page over the emulator's live stream under ThreadSanitizer, in the build folder of
# tsan-localrecord.sh (build-tsan).
set -e
cd "$(dirname "$0")/.."
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVADEX_TSAN=ON \
    -DORVADEX_BUILD_TESTS=ON -DORVADEX_SHARED_TESTS=ON
cmake --build build-tsan -j "${JOBS:-2}" --target tst_ruleoverlay tst_perimeterpage
cd build-tsan
QT_QPA_PLATFORM=offscreen ORVADEX_SILENT_AUDIO=1 TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    ctest -R 'tst_(ruleoverlay|perimeterpage)$' --output-on-failure
