#!/bin/sh
# Runs one test executable in a home and XDG folders of its own, offscreen, and removes them after.
set -u
home=$(mktemp -d "${TMPDIR:-/tmp}/orvadex-test.XXXXXX") || exit 1
mkdir -p "$home/.config" "$home/.local/share" "$home/.cache" "$home/run"
chmod 700 "$home/run"
HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run" \
QT_QPA_PLATFORM="${ORVADEX_TEST_PLATFORM:-offscreen}" TMPDIR="$home" \
    "$@"
rc=$?
rm -rf "$home"
exit $rc
