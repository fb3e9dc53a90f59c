/*
 * Derives the purge cut-off from the retention setting and aims a repeating timer at the coming
 * local midnight.
 */
#include "zklogtimer.h"
#include "zklog.h"
#include "zklogclock.h"

#include <algorithm>

int logRetentionDays(int setting)
{
    switch (setting) {
    case 1: return 15;
    case 2: return 30;
    default: return 7;
    }
}

QDateTime logPurgeCutoff(const QDateTime &now, int days)
{
    // Today counts as a kept day: 7 days on the 10th give the 4th at 00:00.
    return QDateTime(now.date().addDays(1 - days), QTime(0, 0));
}

int msecsToNextPurge(const QDateTime &now)
{
    const QDateTime midnight(now.date().addDays(1), QTime(0, 0));
    // At least one second, so a clock standing on midnight cannot spin the timer.
    const qint64 seconds = std::max<qint64>(1, now.secsTo(midnight));
    // The two-day cap, 172,800,000 ms, keeps the product within int.
    return int(std::min<qint64>(seconds, 2 * 24 * 3600) * 1000);
}

ZKLogTimer::ZKLogTimer(QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(false);
    connect(&m_timer, &QTimer::timeout, this, &ZKLogTimer::autoDelLogs);
}

void ZKLogTimer::armForNextMidnight()
{
    m_timer.start(msecsToNextPurge(logNow()));
}

void ZKLogTimer::autoDelLogs()
{
    autoDeleteLogs();
}
