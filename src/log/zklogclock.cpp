/*
 * Gives the logs their current time, from an installed clock or the system clock, and their text
 * form of a time.
 */
#include "zklogclock.h"

#include <QMutex>

namespace {
QMutex g_clockMutex;
std::function<QDateTime()> g_clock;
} // namespace

QDateTime logNow()
{
    // Held while the clock runs: a clock that calls logNow itself would deadlock.
    QMutexLocker lock(&g_clockMutex);
    return g_clock ? g_clock() : QDateTime::currentDateTime();
}

void setLogClock(std::function<QDateTime()> clock)
{
    QMutexLocker lock(&g_clockMutex);
    g_clock = std::move(clock);
}

QString logTimeText(const QDateTime &time)
{
    return time.toString(QLatin1String(kLogTimeFormat));
}
