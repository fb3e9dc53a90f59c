#pragma once
// Strategies, their weekday entries, the channels' bindings, the registry that holds them and the
// recording engine that records by them.
#include "zklocalrecordstrategy.h"
#include "zkrecordschemodelmanager.h"
#include "zklocalrecordoperator.h"

#include "db/zkdatabase.h"

#include <QList>

class ZKGroupChannel;

// The binding of one channel to one strategy as stored (a row of TLocalRecordSchedule). While the
// console runs the channel itself holds the binding; these only carry the stored state in.
struct ZKLocalRecordSchedule
{
    qint64 ChannelID = -1;
    qint64 StrategyID = -1;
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
    // New bindings in row order (no strategy resolved), owned by the caller; empty on failure.
    QList<ZKLocalRecordSchedule *> selectAll();
    // Rewrites the rows of these channels from their live bindings with one statement of each
    // kind, inside the caller's transaction; false at the first failure.
    bool replaceChannels(const QList<ZKGroupChannel *> &channels);

    struct Flags
    {
        qint64 channelId = -1;
        bool isChecked = false;
        bool isStart = false;
    };
    // Writes the two flags of stored bindings (a channel without a row is left alone), inside
    // the caller's transaction; false at the first failure.
    bool updateFlags(const QList<Flags> &rows);
    // The same in a transaction of its own: all rows or none.
    static bool storeFlags(const QList<Flags> &rows);
};
