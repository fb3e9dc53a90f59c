/*
 * Measures the room on a volume and turns low readings into signals. The static queries share one
 * helper, which asks the scripted function when one is set and the platform otherwise. doWork
 * starts a repeating timer on this object; each tick reads the settings and passes the video
 * folder to checkDiskSpace, which emits the warning and, at a lower mark, the stop request. wmQuit
 * ends the timer and must run on the same thread as doWork, since Qt timers belong to their
 * object's thread.
 */
#include "zklocaldiskinfo.h"

#include "common/appconfig.h"
#include "common/zklogcategories.h"
#include "platform/filefacts.h"

#include <QDebug>
#include <QMutex>
#include <QMutexLocker>
#include <QTimerEvent>

namespace {
QMutex g_measurementMutex;
ZKLocalDiskInfo::Measurement g_measurement;

std::optional<Platform::DiskSpace> measure(const QString &path)
{
    ZKLocalDiskInfo::Measurement m;
    {
        QMutexLocker lock(&g_measurementMutex);
        // Copied under the lock but called after it is released, so a slow measurement does not
        // block setMeasurement.
        m = g_measurement;
    }
    std::optional<Platform::DiskSpace> space = m ? m(path) : Platform::diskSpace(path);
    if (!space)
        qCDebug(lcLocalRecord) << "disk space cannot be measured for" << path;
    return space;
}
} // namespace

ZKLocalDiskInfo::ZKLocalDiskInfo(QObject *parent)
    : QObject(parent)
{
}

ZKLocalDiskInfo *ZKLocalDiskInfo::getInstance()
{
    static ZKLocalDiskInfo *instance = new ZKLocalDiskInfo;
    return instance;
}

std::optional<quint64> ZKLocalDiskInfo::freeSpaceMB(const QString &path)
{
    const std::optional<Platform::DiskSpace> space = measure(path);
    if (!space)
        return std::nullopt;
    return space->freeBytes >> 20;
}

std::optional<Platform::DiskSpace> ZKLocalDiskInfo::diskSpace(const QString &path)
{
    return measure(path);
}

std::optional<Platform::DiskSpace> ZKLocalDiskInfo::settledDiskSpace(const QString &path)
{
    bool scripted = false;
    {
        QMutexLocker lock(&g_measurementMutex);
        scripted = bool(g_measurement);
    }
    // A failed settle is only logged; the measurement still follows, with whatever the volume
    // reports.
    if (!scripted && !Platform::settleVolume(path))
        qCDebug(lcLocalRecord) << "the writes of the volume of" << path << "cannot be settled";
    return measure(path);
}

bool ZKLocalDiskInfo::getDiskSpace(const QString &path, quint64 *totalMB, quint64 *freeMB)
{
    const std::optional<Platform::DiskSpace> space = measure(path);
    if (!space)
        return false;
    if (totalMB)
        *totalMB = space->totalBytes >> 20;
    if (freeMB)
        *freeMB = space->freeBytes >> 20;
    return true;
}

void ZKLocalDiskInfo::setMeasurement(Measurement measurement)
{
    QMutexLocker lock(&g_measurementMutex);
    g_measurement = std::move(measurement);
}

bool ZKLocalDiskInfo::checkDiskSpace(const QString &path, quint64 thresholdMB)
{
    const std::optional<quint64> free = measureFreeMB(path);
    // The threshold itself is enough room: at 600, 600 MB free stays quiet, 599 warns, and 299
    // also asks to stop recording.
    if (!free || *free >= thresholdMB)
        return false; // a volume that cannot be measured never warns
    emit showMessageRequest(path);
    if (*free < kStopRecordMB)
        emit stopRecordRequest(path);
    return true;
}

bool ZKLocalDiskInfo::checkDiskSpace(const QString &path)
{
    const AppConfig *config = AppConfig::instance();
    const int threshold = config ? config->diskFree.value() : 600;
    // Clamped before the cast, because -1 as an unsigned number would be a huge threshold and warn
    // at any reading. 0 never warns.
    return checkDiskSpace(path, quint64(qMax(0, threshold)));
}

void ZKLocalDiskInfo::doWork()
{
    if (m_timerId == 0)
        m_timerId = startTimer(kCheckIntervalMs);
}

void ZKLocalDiskInfo::wmQuit()
{
    if (m_timerId != 0) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
}

void ZKLocalDiskInfo::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timerId) {
        QObject::timerEvent(event);
        return;
    }
    const AppConfig *config = AppConfig::instance();
    // The settings are read at each tick, so a changed folder or switch takes effect without
    // restarting the timer.
    if (!config || !config->isSetDiskFree.value())
        return;
    checkDiskSpace(config->videoPath.value());
}
