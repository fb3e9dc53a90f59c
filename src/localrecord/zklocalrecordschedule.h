#pragma once

#include "db/zkdatabase.h"

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>

class QMutex;
class ZKDevice;
class ZKGroupChannel;

// A named local-recording strategy and the channels that record by it.
class ZKLocalRecordStrategy : public QObject
{
    Q_OBJECT
public:
    explicit ZKLocalRecordStrategy(qint64 id = -1, QObject *parent = nullptr) : QObject(parent), ID(id) {}

    void appendChannel(ZKGroupChannel *channel);
    // Nothing when the channel is not in the list.
    void removeChannel(ZKGroupChannel *channel);
    const QList<ZKGroupChannel *> &channels() const { return m_channels; }

    qint64 ID = -1;
    QString Name;

private:
    QList<ZKGroupChannel *> m_channels;
};

// The binding of one channel to one strategy (a row of TLocalRecordSchedule).
struct ZKLocalRecordSchedule
{
    qint64 ChannelID = -1;
    ZKLocalRecordStrategy *strategy = nullptr;
    bool IsChecked = false;
    bool IsStart = false;
};

// TLocalRecordSchedule on the calling thread's shared connection.
class ZKLocalRecordScheduleTable : public ZKDatabase
{
public:
    ZKLocalRecordScheduleTable() : ZKDatabase(false) {}
    bool deleteAll();
    bool insert(qint64 channelId, qint64 strategyId, bool isChecked, bool isStart);
    // Rows of one channel only; used when a single channel's binding changes.
    bool deleteChannel(qint64 channelId);
};

// The registry of strategies and channel schedules. Its mutex is the one the recording worker
// holds during a scheduling pass; removals take it before the engine's.
class ZKRecordScheModelManager : public QObject
{
    Q_OBJECT
public:
    static ZKRecordScheModelManager *getInstance();
    QMutex *mutex() const;

    QList<ZKLocalRecordSchedule *> &scheduleList() { return m_schedules; }
    void clearScheduleList();

private:
    ZKRecordScheModelManager() = default;
    QList<ZKLocalRecordSchedule *> m_schedules;
};

// The local recording engine as the device tree uses it. Neither call takes the engine's mutex:
// removals call them while they hold it.
class ZKLocalRecordOperator : public QObject
{
    Q_OBJECT
public:
    static ZKLocalRecordOperator *getInstance();
    QMutex *mutex() const;

    // Stops a running recording; the channel keeps its IsChecked and IsStart flags.
    void stopChannelRecord(ZKGroupChannel *channel);
    // Stops it and clears both flags.
    void cancelChannelRecord(ZKGroupChannel *channel);
    void reportRecordStatus(ZKGroupChannel *channel, int status);
    // Under the registry's mutex: stops every running scheduled recording.
    void stopAllRecords();

    static constexpr int kSchedulingIntervalMs = 400;
    int timerId() const { return m_timerId; }
    // Set by the disk rule when no save path has room and none can be made.
    bool dirFull() const { return m_dirFull; }

signals:
    void channelRecordStopped(ZKGroupChannel *channel);
    void localRecordStatusChanged(ZKGroupChannel *channel, int status);
    void addLocalRecordSavepath();

public slots:
    // Starts the scheduling timer on the operator's thread.
    void doWork();
    // Stops the timer under the registry's mutex.
    void quitWork();

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    ZKLocalRecordOperator() = default;
    int m_timerId = 0;
    std::atomic<bool> m_dirFull{false};
    bool m_diskRuleConnected = false;
};
