#pragma once

#include "platform/diskvolumes.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <optional>

// Room on the volumes that hold recordings, and the disk-space guard: every 20 s, on a thread of
// its own, it compares the free space of the volume of the view-recording folder with
// "file/DiskFree" (MB). A volume that cannot be measured is reported as such, never as empty, so a
// failed measurement neither warns nor makes anyone delete recordings.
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

    // Free MB (bytes >> 20) of the volume holding path; no value when it cannot be measured.
    static std::optional<quint64> freeSpaceMB(const QString &path);
    // The volume holding path (its mount point) and its room; no value when it cannot be measured.
    static std::optional<Platform::DiskSpace> diskSpace(const QString &path);
    // The same once the volume's writes are settled (syncfs): a file system that counts writes
    // and frees at its next commit, or a share that tells them later, says the truth so far.
    // Scripted figures have nothing to settle.
    static std::optional<Platform::DiskSpace> settledDiskSpace(const QString &path);
    // Total and free MB of the volume holding path; false (outputs untouched) when it cannot be
    // measured.
    static bool getDiskSpace(const QString &path, quint64 *totalMB, quint64 *freeMB);

    // Where every measurement of this class comes from: the platform's volumes, or in tests
    // scripted figures. An empty function goes back to the platform.
    using Measurement = std::function<std::optional<Platform::DiskSpace>(const QString &path)>;
    static void setMeasurement(Measurement measurement);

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
    virtual std::optional<quint64> measureFreeMB(const QString &path) const { return freeSpaceMB(path); }
    // Set and cleared on the worker's thread; read from others to see whether it runs.
    std::atomic<int> m_timerId{0};
};
