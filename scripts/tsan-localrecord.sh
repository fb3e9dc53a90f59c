#!/bin/sh
# Runs the recording engine's lock-order stress test, devices and files deleted while it records
# and the record tree fed from a recording thread under ThreadSanitizer in a build folder of
# its own (build-tsan). The whole console library is built once with -fsanitize=thread.
set -e
cd "$(dirname "$0")/.."
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVADEX_TSAN=ON \
    -DORVADEX_BUILD_TESTS=ON -DORVADEX_SHARED_TESTS=ON
cmake --build build-tsan -j "${JOBS:-2}" --target tst_recordlockorder tst_recordengine tst_localrecordtree tst_recorddeletes
cd build-tsan
QT_QPA_PLATFORM=offscreen TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    ctest -R 'tst_record(lockorder|engine|deletes)|tst_localrecordtree' --output-on-failure
