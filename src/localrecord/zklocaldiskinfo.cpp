#include "zklocaldiskinfo.h"

#include "common/appconfig.h"
#include "platform/diskvolumes.h"

#include <QTimerEvent>

ZKLocalDiskInfo::ZKLocalDiskInfo(QObject *parent)
    : QObject(parent)
{
}

ZKLocalDiskInfo *ZKLocalDiskInfo::getInstance()
{
    static ZKLocalDiskInfo *instance = new ZKLocalDiskInfo;
    return instance;
}

quint64 ZKLocalDiskInfo::freeSpaceMB(const QString &path)
{
    return Platform::diskFreeBytes(path) >> 20;
}

bool ZKLocalDiskInfo::checkDiskSpace(const QString &path, quint64 thresholdMB)
{
    const quint64 free = measureFreeMB(path);
    if (free == 0 || free >= thresholdMB)
        return false; // a volume that cannot be measured never warns
    emit showMessageRequest(path);
    if (free < kStopRecordMB)
        emit stopRecordRequest(path);
    return true;
}

bool ZKLocalDiskInfo::checkDiskSpace(const QString &path)
{
    const AppConfig *config = AppConfig::instance();
    const int threshold = config ? config->diskFree.value() : 600;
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
    if (!config || !config->isSetDiskFree.value())
        return;
    checkDiskSpace(config->videoPath.value());
}
