#include "zklocalrecordschedule.h"

#include "zklocalrecordfilemng.h"

#include "db/zkgroupchannel.h"
#include "device/session/zksubsystemhooks.h"

#include <QMutexLocker>
#include <QTimerEvent>

void ZKLocalRecordStrategy::appendChannel(ZKGroupChannel *channel)
{
    if (channel && !m_channels.contains(channel))
        m_channels.append(channel);
}

void ZKLocalRecordStrategy::removeChannel(ZKGroupChannel *channel)
{
    m_channels.removeAll(channel);
}

bool ZKLocalRecordScheduleTable::deleteAll()
{
    return exec(QStringLiteral("DELETE FROM TLocalRecordSchedule"), {}, "ZKLocalRecordScheduleTable::deleteAll");
}

bool ZKLocalRecordScheduleTable::insert(qint64 channelId, qint64 strategyId, bool isChecked, bool isStart)
{
    return exec(QStringLiteral("INSERT INTO TLocalRecordSchedule(ChannelID, StrategyID, IsChecked, IsStart) "
                               "VALUES (?, ?, ?, ?)"),
                {channelId, strategyId, int(isChecked), int(isStart)}, "ZKLocalRecordScheduleTable::insert");
}

bool ZKLocalRecordScheduleTable::deleteChannel(qint64 channelId)
{
    return exec(QStringLiteral("DELETE FROM TLocalRecordSchedule WHERE ChannelID = ?"), {channelId},
                "ZKLocalRecordScheduleTable::deleteChannel");
}

ZKRecordScheModelManager *ZKRecordScheModelManager::getInstance()
{
    static ZKRecordScheModelManager *instance = new ZKRecordScheModelManager;
    return instance;
}

QMutex *ZKRecordScheModelManager::mutex() const
{
    return subsystemHooks()->recordRegistryMutex();
}

void ZKRecordScheModelManager::clearScheduleList()
{
    qDeleteAll(m_schedules);
    m_schedules.clear();
}

ZKLocalRecordOperator *ZKLocalRecordOperator::getInstance()
{
    static ZKLocalRecordOperator *instance = new ZKLocalRecordOperator;
    return instance;
}

QMutex *ZKLocalRecordOperator::mutex() const
{
    return subsystemHooks()->recordEngineMutex();
}

void ZKLocalRecordOperator::stopChannelRecord(ZKGroupChannel *channel)
{
    if (channel)
        emit channelRecordStopped(channel);
}

void ZKLocalRecordOperator::cancelChannelRecord(ZKGroupChannel *channel)
{
    if (!channel)
        return;
    stopChannelRecord(channel);
    channel->scheduleChecked = false;
    channel->scheduleStarted = false;
}

void ZKLocalRecordOperator::reportRecordStatus(ZKGroupChannel *channel, int status)
{
    emit localRecordStatusChanged(channel, status);
}

void ZKLocalRecordOperator::stopAllRecords()
{
    QMutexLocker lock(ZKRecordScheModelManager::getInstance()->mutex());
    for (ZKLocalRecordSchedule *schedule : ZKRecordScheModelManager::getInstance()->scheduleList())
        schedule->IsStart = false;
}

void ZKLocalRecordOperator::doWork()
{
    if (!m_diskRuleConnected) {
        m_diskRuleConnected = true;
        ZKLocalRecordFileMng *rule = ZKLocalRecordFileMng::getInstance();
        connect(rule, &ZKLocalRecordFileMng::DirFullSignal, this, [this](bool ok) { m_dirFull = !ok; });
        connect(rule, &ZKLocalRecordFileMng::doWorkReq, this, [this] { m_dirFull = false; });
    }
    if (m_timerId == 0)
        m_timerId = startTimer(kSchedulingIntervalMs);
}

void ZKLocalRecordOperator::quitWork()
{
    QMutexLocker lock(ZKRecordScheModelManager::getInstance()->mutex());
    if (m_timerId != 0) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
}

void ZKLocalRecordOperator::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timerId) {
        QObject::timerEvent(event);
        return;
    }
    // The disk rule keeps a usable save path before the pass, outside the registry's mutex.
    ZKLocalRecordFileMng::getInstance()->checkDisk(m_dirFull);
    // The scheduling pass belongs to the recording engine; until it is built the pass only
    // takes the registry's mutex as the engine will.
    QMutexLocker lock(ZKRecordScheModelManager::getInstance()->mutex());
}
