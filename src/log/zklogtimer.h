#pragma once

#include <QObject>

class QTimer;

// Runs the log purge at the next midnight, then every midnight after.
class ZKLogTimer : public QObject
{
    Q_OBJECT
public:
    explicit ZKLogTimer(QObject *parent = nullptr);
    void armForNextMidnight();
    int remainingMilliseconds() const;

private:
    QTimer *m_timer;
};
