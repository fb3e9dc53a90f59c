#!/bin/sh
# Runs the analytics overlay test (painting on a render thread beside the GUI thread's editing)
# under ThreadSanitizer. The overlay, its editor and its geometry need only Qt, so the test is
# built here alone with -fsanitize=thread, in build-tsan-analytics, without a sanitized build of
# the whole console.
set -e
cd "$(dirname "$0")/.."
out=build-tsan-analytics
mkdir -p "$out"
/usr/lib/qt6/libexec/moc tests/remoteconfig/analytics/tst_ruleoverlay.cpp -o "$out/tst_ruleoverlay.moc"
src=src/remoteconfig/analytics
${CXX:-g++} -std=c++20 -O1 -g -fsanitize=thread -fPIC -Isrc -I"$out" $(pkg-config --cflags Qt6Gui Qt6Test) \
    tests/remoteconfig/analytics/tst_ruleoverlay.cpp "$src/ruleoverlay.cpp" "$src/quadruleeditor.cpp" \
    "$src/analyticsgeometry.cpp" -o "$out/tst_ruleoverlay" $(pkg-config --libs Qt6Gui Qt6Test) -lpthread
QT_QPA_PLATFORM=offscreen TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" "$out/tst_ruleoverlay"
