#!/bin/sh
# Runs the tests whose code shares data between threads under ThreadSanitizer, in a build folder of
# its own (build-tsan): the recording engine's lock-order stress test, devices and files deleted
# while it records, the record tree fed from a recording thread, refused writes and repaired files,
# the device-log worker, the network SDK's sessions, device status, the log writer with its tables
# and the database gate it shares with readers, log entries of deleted devices, the splash screen's
# work, the damaged start-up, the e-map preview of a device that logs out and the account switch
# over open pages. The whole console library is built once with -fsanitize=thread.
#
# Qt and glibc are not built with the sanitizer, so the locks inside them (event queues, tzset) are
# invisible to it: ignore_noninstrumented_modules keeps their own memory traffic out of the reports,
# while every access the console's code makes is still checked. tsan.supp lists the few reports
# whose ordering happens inside Qt all the same; QProcess forks a threaded test, which the
# sanitizer refuses unless die_after_fork is off.
set -e
cd "$(dirname "$0")/.."
tests="tst_recordlockorder tst_recordengine tst_localrecordtree tst_recorddeletes tst_recordemulator
       tst_recordwritefailure tst_recordfilerepair tst_logpage tst_logwriter tst_logtables
       tst_logdeviceremoval tst_zkdatabase tst_netsdk tst_deviceonline tst_workers tst_splashscreen
       tst_startupdamage tst_emappreviewlogout tst_accountswitchpages tst_accountswitchstale
       tst_accountswitchfiles"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVADEX_TSAN=ON \
    -DORVADEX_BUILD_TESTS=ON -DORVADEX_SHARED_TESTS=ON
cmake --build build-tsan -j "${JOBS:-2}" --target $tests
cd build-tsan
QT_QPA_PLATFORM=offscreen ORVADEX_SILENT_AUDIO=1 \
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ignore_noninstrumented_modules=1 die_after_fork=0 suppressions=$PWD/../scripts/tsan.supp" \
    ctest -R "^($(echo $tests | tr ' ' '|'))(_[0-9]+)?\$" --output-on-failure --timeout 600
