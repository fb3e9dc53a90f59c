#!/bin/sh
# Runs one test executable in a home and XDG folders of its own, offscreen, and removes them after.
# No disk of the machine is offered for recordings (ORVADEX_FIXED_DISKS empty): a console or
# engine a test starts records into its data folder in that home unless the test names its own.
# An optional first argument --limit=SECONDS is the test's CTest limit (its TIMEOUT property, which
# ctest's --timeout does not override). CTest's kill at the limit leaves nothing in the log of where
# the test was, so a little before it the test is sent SIGABRT: Qt Test's crash handler names the
# function running and prints every thread's stack with gdb, then the test ends. Qt Test's own
# limit counts each test function, this one the whole executable as CTest does: Qt Test's is raised
# past it (five minutes unless told), so a function that is only slow on a loaded machine is not
# ended before the test is. A limit the test's environment sets stays.
# The test runs in a process group of its own: whatever it leaves running (an emulator, a gdb
# still attached) is ended with it.
set -u
limit=""
case "${1:-}" in
--limit=*)
    limit=${1#--limit=}
    QTEST_FUNCTION_TIMEOUT="${QTEST_FUNCTION_TIMEOUT:-${limit}000}"
    export QTEST_FUNCTION_TIMEOUT
    shift ;;
esac
home=$(mktemp -d "${TMPDIR:-/tmp}/orvadex-test.XXXXXX") || exit 1
mkdir -p "$home/.config" "$home/.local/share" "$home/.cache" "$home/run"
chmod 700 "$home/run"
# setsid: not a group leader here, it makes the test's own group (its pid) and runs it in place.
# env: a command the shell starts in the background has SIGINT and SIGQUIT ignored, and a process
# that ignores them (the emulator, a console) is not stopped by them as a test expects.
HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run" \
QT_QPA_PLATFORM="${ORVADEX_TEST_PLATFORM:-offscreen}" TMPDIR="$home" \
ORVADEX_FIXED_DISKS="" \
    env --default-signal=INT,QUIT setsid "$@" &
test=$!
# Out of the terminal's group now: an interrupt of ctest reaches the test through this script.
trap 'kill -TERM "-$test" 2>/dev/null' INT TERM HUP

watch=""
if [ -n "$limit" ]; then
    # gdb reads the sanitized libraries' symbols before it prints, slowly on a loaded machine: a
    # tenth of the limit (a minute at least) for that, the last seconds for the kill.
    margin=$((limit / 10))
    [ "$margin" -ge 60 ] || margin=60
    [ "$margin" -lt "$limit" ] || margin=$((limit / 2))
    (
        trap 'kill "$nap" 2>/dev/null; exit 0' TERM
        sleep "$((limit - margin))" & nap=$!
        wait "$nap"
        echo "run-test.sh: still running $((limit - margin)) s after its start, ${margin} s before its limit: ending it with SIGABRT to show where it stands" >&2
        # Qt Test's handler catches SIGABRT only while the test functions run; before or after
        # them (a static object's constructor, the application's destruction) gdb is called here.
        caught=$(sed -n 's/^SigCgt:[[:space:]]*//p' "/proc/$test/status" 2>/dev/null)
        if [ -n "$caught" ] && [ $((0x${caught#"${caught%??}"} & 0x20)) -eq 0 ]; then
            echo "=== Stack trace ===" >&2
            timeout "$((margin / 2))" gdb --nx --batch -p "$test" -ex "thread apply all bt" </dev/null >&2 2>/dev/null
            echo "=== End of stack trace ===" >&2
        fi
        kill -ABRT "$test" 2>/dev/null
        sleep "$((margin > 10 ? margin - 5 : margin / 2))" & nap=$!
        wait "$nap"
        echo "run-test.sh: still running after SIGABRT: killed" >&2
        kill -KILL "-$test" 2>/dev/null
    ) &
    watch=$!
fi

# wait returns early for a trapped signal; the test's own status comes once it has ended.
while :; do
    wait "$test"
    rc=$?
    [ "$rc" -gt 128 ] && kill -0 "$test" 2>/dev/null || break
done
[ -z "$watch" ] || { kill -TERM "$watch" 2>/dev/null; wait "$watch"; }
if kill -0 "-$test" 2>/dev/null; then
    echo "run-test.sh: processes the test left running, ended:" >&2
    ps -o pid=,args= -g "$test" >&2 2>/dev/null
    kill -KILL "-$test" 2>/dev/null
fi
rm -rf "$home"
exit $rc
