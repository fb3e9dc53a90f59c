/*
 * Turns the counters on the first line of /proc/stat into a load percentage. readProcessorTimes
 * fetches the line, parseProcStat folds it into three sums, and processorLoadPercent compares two
 * such samples taken by the caller.
 */
#include "processortimes.h"

#include <QByteArray>
#include <QFile>
#include <QList>

namespace Platform {

bool parseProcStat(const QByteArray &text, ProcessorTimes &times)
{
    const qsizetype end = text.indexOf('\n');
    const QByteArray line = text.left(end < 0 ? text.size() : end).simplified();
    const QList<QByteArray> f = line.split(' ');
    // cpu user nice system idle iowait irq softirq steal ...
    if (f.size() < 5 || f.at(0) != "cpu")
        return false;
    quint64 v[8] = {};
    // Fields after the eighth are left out: Linux already counts guest time in user and nice.
    // Missing later fields stay 0.
    for (int i = 1; i < f.size() && i <= 8; ++i) {
        bool ok = false;
        v[i - 1] = f.at(i).toULongLong(&ok);
        if (!ok)
            return false;
    }
    const quint64 user = v[0] + v[1];
    const quint64 idle = v[3] + v[4];
    const quint64 system = v[2] + v[5] + v[6] + v[7];
    times.idle = idle;
    times.kernel = system + idle;
    times.user = user;
    return true;
}

bool readProcessorTimes(ProcessorTimes &times)
{
    QFile f(QStringLiteral("/proc/stat"));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return parseProcStat(f.readLine(1024), times);
}

int processorLoadPercent(const ProcessorTimes &before, const ProcessorTimes &after)
{
    // The counters are unsigned, so one that went backwards would wrap to a huge difference.
    if (after.kernel < before.kernel || after.user < before.user || after.idle < before.idle)
        return 0;
    const quint64 total = (after.kernel - before.kernel) + (after.user - before.user);
    if (total == 0)
        return 0;
    const quint64 idle = after.idle - before.idle;
    // With deltas of idle 30, kernel 50 and user 50 the total is 100 and the load 70. The min
    // keeps the subtraction from wrapping.
    return int(((total - std::min(idle, total)) * 100) / total);
}

} // namespace Platform
