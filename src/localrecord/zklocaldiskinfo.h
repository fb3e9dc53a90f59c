#pragma once

#include <QObject>

// The disk-space guard: every 20 s, on a thread of its own, compares the free space of the
// drive of the view-recording folder with "file/DiskFree" (MB).
class ZKLocalDiskInfo : public QObject
{
    Q_OBJECT
public:
    static constexpr int kCheckIntervalMs = 20000;
    // Below this many MB the live view is told to stop its manual recordings.
    static constexpr quint64 kStopRecordMB = 300;

    explicit ZKLocalDiskInfo(QObject *parent = nullptr);
    // The watching instance, created on first use.
    static ZKLocalDiskInfo *getInstance();

    // Free MB of the volume holding path; 0 when it cannot be measured.
    static quint64 freeSpaceMB(const QString &path);
    // True (and the signals sent) when the path's volume is below the threshold.
    bool checkDiskSpace(const QString &path, quint64 thresholdMB);
    bool checkDiskSpace(const QString &path);

    int timerId() const { return m_timerId; }

signals:
    void showMessageRequest(const QString &drive);
    void stopRecordRequest(const QString &drive);

public slots:
    void doWork();
    void wmQuit();

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    // Measures free MB; replaceable in tests.
    virtual quint64 measureFreeMB(const QString &path) const { return freeSpaceMB(path); }
    int m_timerId = 0;
};
