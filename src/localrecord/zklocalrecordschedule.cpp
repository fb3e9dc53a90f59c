#include "zklocalrecordschedule.h"

#include "db/zkgroupchannel.h"
#include "device/session/zksubsystemhooks.h"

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
