#!/bin/sh
# Runs one test executable in a home and XDG folders of its own, offscreen, and removes them after.
# No disk of the machine is offered for recordings (ORVADEX_FIXED_DISKS empty): a console or
# engine a test starts records into its data folder in that home unless the test names its own.
# An optional first argument --limit=SECONDS is the test's CTest limit: Qt Test's own limit per test
# function (five minutes unless told) is raised to it, so a function that is only slow on a loaded
# machine is not ended before the test is. A limit the test's environment sets stays.
set -u
case "${1:-}" in
--limit=*)
    QTEST_FUNCTION_TIMEOUT="${QTEST_FUNCTION_TIMEOUT:-${1#--limit=}000}"
    export QTEST_FUNCTION_TIMEOUT
    shift ;;
esac
home=$(mktemp -d "${TMPDIR:-/tmp}/orvadex-test.XXXXXX") || exit 1
mkdir -p "$home/.config" "$home/.local/share" "$home/.cache" "$home/run"
chmod 700 "$home/run"
HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run" \
QT_QPA_PLATFORM="${ORVADEX_TEST_PLATFORM:-offscreen}" TMPDIR="$home" \
ORVADEX_FIXED_DISKS="" \
    "$@"
rc=$?
rm -rf "$home"
exit $rc
