# Reads a CTest log (Testing/Temporary/LastTest.log) and prints, short, where each test that was
# ended at its deadline or by a crash stood: the test, the function running, and the first frames
# of every thread from the stack dump Qt Test's crash handler printed with gdb. Threads that stand
# at the same frames are listed once. Frames inside the C library, glib and sanitizer interceptors
# are left out, and the crash handler's own frames above the signal. At most `max` lines (100).
#   awk -f scripts/stuck-stacks.awk [-v max=N] build/Testing/Temporary/LastTest.log

function flush_thread(    i, start, n, key) {
    if (tname == "")
        return
    # The signal handler runs on the thread the signal came to: its frames are the handler's.
    start = 1
    for (i = 1; i <= nf; i++)
        if (frames[i] == "<signal handler called>")
            start = i + 1
    # The main thread's frames down to the test's slot (below it only Qt Test's own follow): the
    # first and, where the test's own function stands, the last. Another thread's first.
    n = 0
    for (i = start; i <= nf; i++) {
        if (frames[i] == "" || frames[i] == "<signal handler called>")
            continue
        kept[++n] = frames[i]
        if (frames[i] ~ /::qt_static_metacall/ || (!tmain && n == 5))
            break
    }
    key = ""
    for (i = 1; i <= n; i++) {
        if (n > 14 && i == 9) {
            key = key "\n    ..."
            i = n - 5
        }
        key = key "\n    " kept[i]
    }
    # Listed as 'threads 8, 7 "Worker"; 3 "QThread"'.
    if (!(key in count)) {
        order[++groups] = key
        named[key] = ""
        nums[key] = tnum
        gname[key] = tname
        count[key] = 1
    } else if (gname[key] == tname) {
        nums[key] = nums[key] ", " tnum
        count[key]++
    } else {
        named[key] = named[key] nums[key] " " gname[key] "; "
        nums[key] = tnum
        gname[key] = tname
        count[key]++
    }
    tname = ""
    nf = 0
}

function flush_dump(    i, key) {
    flush_thread()
    for (i = 1; i <= groups; i++) {
        key = order[i]
        say("  " (count[key] > 1 ? "threads " : "thread ") named[key] nums[key] " " gname[key] ":" key)
    }
    delete named
    delete nums
    delete kept
    delete gname
    delete count
    delete order
    groups = 0
}

# Kept until the test's result is read: a test that passed shows nothing.
function say(text) {
    held = held text "\n"
}

function release(    parts, n, i) {
    n = split(held, parts, "\n")
    for (i = 1; i < n; i++)
        if (++lines <= max)
            print parts[i]
    held = ""
}

# "#3  0x00007f in QWaitCondition::wait(QMutex*, QDeadlineTimer) () from /lib/.../libQt6Core.so.6"
# gives "QWaitCondition::wait(QMutex*, QDeadlineTimer) from libQt6Core.so.6"; "Worker::run
# (this=<optimized out>) at /tmp/x/worker.cpp:10" gives "Worker::run at worker.cpp:10". Empty for
# frames left out.
function frame(line,    where, depth, i, c, fn) {
    sub(/^#[0-9]+ +/, "", line)
    sub(/^0x[0-9a-f]+ in /, "", line)
    if (line ~ /^<signal handler called>/)
        return "<signal handler called>"
    where = ""
    # A library's frame ends "from /lib/libX.so.6", or "at" it where gdb found no source line.
    if (match(line, / (at|from) [^ ]+\.so[.0-9]*$/)) {
        where = substr(line, RSTART + 1)
        line = substr(line, 1, RSTART - 1)
        sub(/^(at|from) /, "", where)
        sub(/.*\//, "", where)
        if (where ~ /^(libc\.so|libglib-2\.0\.so|ld-linux)/)
            return ""
        where = " from " where
    } else if (match(line, / at [^ ]+:[0-9]+$/)) {
        where = substr(line, RSTART + 4)
        line = substr(line, 1, RSTART - 1)
        # The C library's insides and the standard library's templates that call a lambda.
        if (where ~ /^\.\/nptl\/|^\.\.\/sysdeps\/|\/include\/c\+\+\//)
            return ""
        sub(/.*\//, "", where)
        where = " at " where
    } else {
        return "" # no location: a sanitizer's interceptor
    }
    # The arguments: the last parenthesised list, found from its end.
    if (substr(line, length(line)) == ")") {
        depth = 0
        for (i = length(line); i > 0; i--) {
            c = substr(line, i, 1)
            if (c == ")")
                depth++
            else if (c == "(" && --depth == 0)
                break
        }
        if (i > 1)
            line = substr(line, 1, i - 1)
    }
    sub(/ +$/, "", line)
    if (line == "" || line == "??" || line ~ /^__GI_|^__pthread_|^__futex_|^___pthread_/)
        return ""
    fn = line where
    return length(fn) > 160 ? substr(fn, 1, 157) "..." : fn
}

BEGIN {
    if (max == "")
        max = 100
}
/^[0-9]+\/[0-9]+ Test: / {
    release()
    test = $0
    sub(/^[0-9]+\/[0-9]+ Test: /, "", test)
    next
}
/^run-test\.sh: / {
    say(test ": " $0)
    next
}
/^Received signal [0-9]+ / || /^ +[^ ]+ function time: [0-9]+ms, total time: / {
    sub(/^ +/, "")
    say(test ": " $0)
    next
}
/^=== Stack trace ===$/ {
    indump = 1
    groups = 0
    tname = ""
    nf = 0
    next
}
/^=== End of stack trace ===$/ {
    if (indump)
        flush_dump()
    indump = 0
    next
}
indump && /^Thread [0-9]+ \(/ {
    flush_thread()
    tnum = $2
    tmain = tnum == 1
    tname = "?"
    if (match($0, /"[^"]*"\):$/))
        tname = substr($0, RSTART, RLENGTH - 2)
    next
}
indump && /^#[0-9]+ / {
    frames[++nf] = frame($0)
    next
}
/^Test Passed\.$/ {
    held = ""
}
END {
    release()
    if (lines > max)
        print "... " (lines - max) " lines more; the whole dumps are in " FILENAME
}
