#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimer>

// Retention choice of the settings dialog ("gen/logkeepingtime") in days kept: 0 7, 1 15,
// 2 30, anything else 7.
int logRetentionDays(int setting);
// Rows stamped at or before this go: midnight starting the oldest of the days kept, so today
// and the (days - 1) days before it remain.
QDateTime logPurgeCutoff(const QDateTime &now, int days);
// Whole seconds from now to the coming local midnight, in milliseconds.
int msecsToNextPurge(const QDateTime &now);

// Runs the log purge at every local midnight. One process-wide instance, owned by the service
// locator, living on the GUI thread.
class ZKLogTimer : public QObject
{
    Q_OBJECT
public:
    explicit ZKLogTimer(QObject *parent = nullptr);

    // Aims the timer at the coming midnight, replacing any pending interval.
    void armForNextMidnight();
    int interval() const { return m_timer.interval(); }
    bool isActive() const { return m_timer.isActive(); }
    int remainingMilliseconds() const { return m_timer.remainingTime(); }

public slots:
    void autoDelLogs();

private:
    QTimer m_timer;
};
