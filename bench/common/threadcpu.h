#pragma once
// Shared by the benchmarks that run the device emulator in-process: CPU time per thread from
// /proc (nanoseconds, from the scheduler's own count), so the console's share can be told from
// the emulator's, whose threads are named "emu-...".

#include <QDir>
#include <QFile>

#include <cctype>
#include <cstdint>
#include <map>

#include <unistd.h>

namespace bench {

struct ThreadCpu
{
    QByteArray name;
    int64_t ns = 0;
};

// Every live thread of this process by thread id.
inline std::map<int, ThreadCpu> threadCpuByTid()
{
    std::map<int, ThreadCpu> out;
    const QStringList tids = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &tid : tids) {
        QFile stat(QStringLiteral("/proc/self/task/%1/schedstat").arg(tid));
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(tid));
        if (!stat.open(QIODevice::ReadOnly) || !comm.open(QIODevice::ReadOnly))
            continue;
        ThreadCpu t;
        t.ns = stat.readAll().split(' ').value(0).toLongLong();
        t.name = comm.readAll().trimmed();
        out[tid.toInt()] = t;
    }
    return out;
}

// CPU seconds the threads whose names start with prefix spent between two snapshots (threads
// born in between count from zero): "emu-" for the emulator's.
inline double threadsCpuSeconds(const std::map<int, ThreadCpu> &before, const std::map<int, ThreadCpu> &after,
                                const char *prefix)
{
    int64_t ns = 0;
    for (const auto &[tid, t] : after) {
        if (!t.name.startsWith(prefix))
            continue;
        const auto it = before.find(tid);
        ns += t.ns - (it != before.end() && it->second.name == t.name ? it->second.ns : 0);
    }
    return double(ns) / 1e9;
}

// CPU seconds per kind of thread between two snapshots: the thread's name without its trailing
// digits and dashes, "gui" for the main thread.
inline std::map<QByteArray, double> cpuSecondsByKind(const std::map<int, ThreadCpu> &before,
                                                     const std::map<int, ThreadCpu> &after)
{
    std::map<QByteArray, double> out;
    const int mainTid = int(getpid());
    for (const auto &[tid, t] : after) {
        const auto it = before.find(tid);
        const int64_t ns = t.ns - (it != before.end() && it->second.name == t.name ? it->second.ns : 0);
        QByteArray kind = tid == mainTid ? QByteArray("gui") : t.name;
        while (!kind.isEmpty() && (std::isdigit(uchar(kind.back())) || kind.back() == '-' || kind.back() == ' '))
            kind.chop(1);
        out[kind] += double(ns) / 1e9;
    }
    return out;
}

// Resident memory of the process in bytes.
inline int64_t residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

} // namespace bench
