#include "zklogtimer.h"
#include "zklog.h"

#include <QDateTime>
#include <QTimer>

ZKLogTimer::ZKLogTimer(QObject *parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [] { autoDeleteLogs(); });
}

void ZKLogTimer::armForNextMidnight()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime midnight(now.date().addDays(1), QTime(0, 0));
    m_timer->start(int(std::max<qint64>(1, now.msecsTo(midnight))));
}

int ZKLogTimer::remainingMilliseconds() const
{
    return m_timer->remainingTime();
}
