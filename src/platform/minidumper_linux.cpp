/*
 * Installs handlers for fatal signals that write a text report (the signal, a backtrace and the
 * process's memory map) and then end the process. The constructor first does the work that a
 * signal handler may not do: it finds the names, takes the UTC offset and calls backtrace once. It
 * installs the handlers last. The handler takes what it needs from one static state object, so
 * setDumpFolder acts on later crashes by overwriting a buffer there. Destroying the object clears
 * just the instance pointer and leaves the handlers in force.
 */
#include "minidumper.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cassert>
#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Everything the signal handler needs is prepared here, so the handler itself only calls
// async-signal-safe functions.
struct DumpState {
    MiniDumper *instance = nullptr;
    bool verbose = false;
    char folder[1024] = {};
    char baseName[256] = {};
    long utcOffsetSeconds = 0;
    // Set by the first fatal signal and never cleared, because the handler does not return.
    volatile sig_atomic_t handling = 0;
};
DumpState g_state;

// SIGABRT is in the list so that abort() and failed asserts leave a dump too.
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kAltStackSize = 64 * 1024;
// After a stack overflow the normal stack has no room for a handler, so this static block serves
// as its stack instead.
alignas(16) char g_altStack[kAltStackSize];

// Cuts the text to size - 1 bytes and always terminates it. A size of 0 is not allowed, as size -
// 1 would wrap.
void copyText(char *dst, size_t size, const QByteArray &src)
{
    const size_t n = std::min(size - 1, size_t(src.size()));
    std::memcpy(dst, src.constData(), n);
    dst[n] = '\0';
}

// Small async-signal-safe text builder.
struct Out {
    char *buf;
    size_t cap;
    size_t len = 0;
    // Keeps one byte back for the terminator, so text that does not fit is dropped and buf stays a
    // valid string.
    void put(const char *s) { while (*s && len + 1 < cap) buf[len++] = *s++; buf[len] = '\0'; }
    // Digits come out lowest first and are then written in reverse. Zeros pad to width, and a
    // minus sign is not counted: num(7, 2) gives "07", num(-5, 2) gives "-05".
    void num(long v, int width)
    {
        char tmp[24];
        int n = 0;
        bool neg = v < 0;
        unsigned long u = neg ? static_cast<unsigned long>(-v) : static_cast<unsigned long>(v);
        do { tmp[n++] = char('0' + u % 10); u /= 10; } while (u && n < 22);
        while (n < width && n < 22) tmp[n++] = '0';
        if (neg) put("-");
        while (n) { char c[2] = {tmp[--n], 0}; put(c); }
    }
    void hex(unsigned long v)
    {
        char tmp[20];
        int n = 0;
        do { tmp[n++] = "0123456789abcdef"[v & 15]; v >>= 4; } while (v && n < 18);
        put("0x");
        while (n) { char c[2] = {tmp[--n], 0}; put(c); }
    }
};

// Carries on after a short write but gives up on an error, so a full disk shortens the dump and
// cannot hang the handler.
void writeAll(int fd, const char *data, size_t len)
{
    while (len > 0) {
        const ssize_t n = ::write(fd, data, len);
        if (n <= 0)
            return;
        data += n;
        len -= size_t(n);
    }
}

// Civil date from days since the epoch (Howard Hinnant's algorithm): no locale, no locks.
void civilFromDays(long z, long &y, unsigned &m, unsigned &d)
{
    // Counts from 1 March of year 0, which puts the leap day at the end of a year. For z = 0 this
    // gives era 4, yoe 369, doy 306 and mp 10, hence 1 January, and the last line turns 1969 into
    // 1970.
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = long(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += (m <= 2);
}

void onFatalSignal(int sig, siginfo_t *info, void *)
{
    // A further fatal signal during the dump, such as a fault in this handler, ends the process at
    // once instead of starting over. SIGSEGV (11) gives status 139.
    if (g_state.handling) {
        ::_exit(128 + sig);
    }
    g_state.handling = 1;

    const long local = long(::time(nullptr)) + g_state.utcOffsetSeconds;
    long days = local / 86400;
    long secs = local % 86400;
    // Division truncates towards zero, so a negative time needs a borrow: local = -1 gives day -1
    // and second 86399.
    if (secs < 0) { secs += 86400; --days; }
    long year; unsigned month, day;
    civilFromDays(days, year, month, day);

    // Holds the longest name: 1023 bytes of folder, 255 of base name, two separators, 19 of date
    // and time and 4 of suffix make 1303.
    char path[1400];
    Out p{path, sizeof path};
    // Must give the same name as dumpFileName(), which cannot be called here because QString
    // allocates.
    p.put(g_state.folder); p.put("/"); p.put(g_state.baseName); p.put("_");
    p.num(year, 4); p.put("_"); p.num(month, 2); p.put("_"); p.num(day, 2); p.put("_");
    p.num(secs / 3600, 2); p.put("_"); p.num(secs / 60 % 60, 2); p.put("_"); p.num(secs % 60, 2);
    p.put(".dmp");

    ::mkdir(g_state.folder, 0700);
    // A failed mkdir is ignored, since the folder usually exists; this open decides. O_NOFOLLOW
    // refuses a symbolic link under the dump's name, and mode 0600 keeps the report to its owner.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    char line[512];
    if (fd >= 0) {
        Out o{line, sizeof line};
        o.put("signal "); o.num(sig, 0); o.put(" code "); o.num(info ? info->si_code : 0, 0);
        o.put(" address "); o.hex(info ? reinterpret_cast<unsigned long>(info->si_addr) : 0);
        o.put(" pid "); o.num(long(::getpid()), 0); o.put("\nbacktrace:\n");
        writeAll(fd, line, o.len);
        void *frames[64];
        // backtrace_symbols_fd writes straight to the descriptor, whereas backtrace_symbols would
        // call malloc, whose heap may be damaged or locked by now.
        const int n = ::backtrace(frames, 64);
        ::backtrace_symbols_fd(frames, n, fd);
        static const char mapsHeader[] = "maps:\n";
        writeAll(fd, mapsHeader, sizeof mapsHeader - 1);
        // Load addresses change from run to run, so the raw frame addresses can be matched to a
        // module only with this map.
        const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
        if (maps >= 0) {
            char chunk[4096];
            ssize_t r;
            while ((r = ::read(maps, chunk, sizeof chunk)) > 0)
                writeAll(fd, chunk, size_t(r));
            ::close(maps);
        }
        ::close(fd);
    }
    // The descriptor is closed by now; fd is used only to tell success from failure.
    if (g_state.verbose) {
        Out o{line, sizeof line};
        o.put("-----------MiniDumper-----------\n");
        o.put(fd >= 0 ? "dump written to " : "failed to create the dump file ");
        o.put(path); o.put("\n");
        writeAll(STDERR_FILENO, line, o.len);
    }
    ::_exit(128 + sig);
}

// The link in /proc works before a QCoreApplication exists, which matters because the dumper is
// constructed first.
QString executableBaseName()
{
    QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    if (exe.isEmpty() && QCoreApplication::instance())
        exe = QCoreApplication::applicationFilePath();
    return QFileInfo(exe).completeBaseName();
}

} // namespace

MiniDumper::MiniDumper(bool verbose)
    : m_verbose(verbose)
{
    assert(!g_state.instance && "!s_pMiniDumper");
    g_state.instance = this;
    g_state.verbose = verbose;

    const QString base = executableBaseName();
    copyText(g_state.baseName, sizeof g_state.baseName, base.toLocal8Bit());
    setDumpFolder(QDir::homePath() + QLatin1Char('/') + base);

    const QDateTime now = QDateTime::currentDateTime();
    g_state.utcOffsetSeconds = now.offsetFromUtc();

    // Load the unwinder now: its first use may allocate, which a signal handler must not.
    void *warm[2];
    ::backtrace(warm, 2);

    stack_t ss{};
    ss.ss_sp = g_altStack;
    ss.ss_size = kAltStackSize;
    ::sigaltstack(&ss, nullptr);

    // Comes after the state and the alternate stack are ready, since a signal may arrive as soon
    // as a handler is in place.
    struct sigaction sa{};
    sa.sa_sigaction = onFatalSignal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // The empty mask lets a different fatal signal through during the dump, where the handling
    // check catches it.
    sigemptyset(&sa.sa_mask);
    for (int sig : kFatalSignals)
        ::sigaction(sig, &sa, nullptr);
}

MiniDumper::~MiniDumper()
{
    // The handler stays installed until the process ends, as the writer's state does.
    if (g_state.instance == this)
        g_state.instance = nullptr;
}

void MiniDumper::setDumpFolder(const QString &folder)
{
    // A folder longer than 1023 encoded bytes is cut, and dumpFolder() then returns the cut form.
    copyText(g_state.folder, sizeof g_state.folder, QFile::encodeName(folder));
}

QString MiniDumper::dumpFolder() const
{
    return QFile::decodeName(g_state.folder);
}

QString MiniDumper::dumpFileName(const QString &folder, const QString &baseName, const QDateTime &t)
{
    // In Qt's format MM is the month and mm the minute. Keep the pattern in step with the
    // handler's.
    return folder + QLatin1Char('/') + baseName + t.toString(QStringLiteral("_yyyy_MM_dd_hh_mm_ss")) + QStringLiteral(".dmp");
}
