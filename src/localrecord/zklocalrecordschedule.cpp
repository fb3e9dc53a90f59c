/*
 * Reads and writes TLocalRecordSchedule, which holds for a channel its strategy and its checked
 * and start flags. Rows are loaded as objects by selectAll, rewritten from the channels in memory
 * by replaceChannels, or changed in their flags alone by storeFlags. The write methods report
 * failure through their return value, and the batch loops stop at the first statement that fails.
 */
#include "zklocalrecordschedule.h"

#include "db/zkgroupchannel.h"

#include <QSqlQuery>
#include <QVariant>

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

// The caller owns the returned objects. A failed query and an empty table both give an empty list.
QList<ZKLocalRecordSchedule *> ZKLocalRecordScheduleTable::selectAll()
{
    QList<ZKLocalRecordSchedule *> result;
    if (!exec(QStringLiteral("SELECT ChannelID, StrategyID, IsChecked, IsStart FROM TLocalRecordSchedule"), {},
              "ZKLocalRecordScheduleTable::selectAll"))
        return result;
    while (query.next()) {
        auto *s = new ZKLocalRecordSchedule;
        s->ChannelID = query.value(0).toLongLong();
        s->StrategyID = query.value(1).toLongLong();
        s->IsChecked = query.value(2).toInt() != 0;
        s->IsStart = query.value(3).toInt() != 0;
        result.append(s);
    }
    return result;
}

// Deletes each channel's row and inserts it again from the values in memory, so those must be up
// to date first. A channel without a strategy just loses its row. No transaction is opened here:
// after a failure, earlier channels may already be rewritten unless the caller holds one.
bool ZKLocalRecordScheduleTable::replaceChannels(const QList<ZKGroupChannel *> &channels)
{
    // A whole group can hold thousands of channels: each statement is prepared once.
    QSqlQuery drop = freshQuery();
    QSqlQuery add = freshQuery();
    bool ok = drop.prepare(QStringLiteral("DELETE FROM TLocalRecordSchedule WHERE ChannelID = ?"))
           && add.prepare(QStringLiteral("INSERT INTO TLocalRecordSchedule(ChannelID, StrategyID, IsChecked, IsStart) "
                                         "VALUES (?, ?, ?, ?)"));
    for (const ZKGroupChannel *channel : channels) {
        if (!ok)
            break;
        drop.bindValue(0, channel->ID);
        ok = drop.exec();
        if (ok && channel->recordStrategy) {
            add.bindValue(0, channel->ID);
            add.bindValue(1, channel->recordStrategy->ID);
            add.bindValue(2, int(channel->scheduleChecked));
            add.bindValue(3, int(channel->scheduleStarted));
            ok = add.exec();
        }
    }
    return ok;
}

// A channel without a stored row is not added: the UPDATE then matches nothing and still counts as
// success.
bool ZKLocalRecordScheduleTable::updateFlags(const QList<Flags> &rows)
{
    QSqlQuery update = freshQuery();
    bool ok = update.prepare(
        QStringLiteral("UPDATE TLocalRecordSchedule SET IsChecked = ?, IsStart = ? WHERE ChannelID = ?"));
    for (const Flags &row : rows) {
        if (!ok)
            break;
        update.bindValue(0, int(row.isChecked));
        update.bindValue(1, int(row.isStart));
        update.bindValue(2, row.channelId);
        ok = update.exec();
    }
    return ok;
}

bool ZKLocalRecordScheduleTable::storeFlags(const QList<Flags> &rows)
{
    // Nothing to store is a success and needs no transaction; setStartFlags relies on this when
    // every ticked channel already has the wanted state.
    if (rows.isEmpty())
        return true;
    ZKDbTransaction transaction;
    // The order matters: the updates run only inside a begun transaction, and a failed update
    // skips the commit.
    return transaction.begun() && ZKLocalRecordScheduleTable().updateFlags(rows) && transaction.commit();
}
