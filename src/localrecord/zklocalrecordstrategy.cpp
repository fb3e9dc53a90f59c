/*
 * Holds recording strategies and their weekday half-hour masks in memory and moves both to and
 * from two database tables. A mask is a bit array in memory and decimal text in its column;
 * inserting an entry goes through maskToText and loading it through maskFromText. Entries refer to
 * their strategy only by StrategyID, so a strategy is inserted first to get the ID its entries
 * carry. Each table method runs one statement through the inherited exec and reads its outcome
 * from the inherited query.
 */
#include "zklocalrecordstrategy.h"

#include <QTime>
#include <QVariant>

// Null and a channel already listed are ignored, so a channel appears at most once and the order
// of binding is kept.
void ZKLocalRecordStrategy::appendChannel(ZKGroupChannel *channel)
{
    if (channel && !m_channels.contains(channel))
        m_channels.append(channel);
}

// Compares pointers only; the channel itself is not touched.
void ZKLocalRecordStrategy::removeChannel(ZKGroupChannel *channel)
{
    m_channels.removeAll(channel);
}

// The masks start at their full 48 bits, all clear, so any bit from 0 to 47 can be set without
// resizing first.
ZKLocalRecordStrategyTime::ZKLocalRecordStrategyTime(QObject *parent)
    : QObject(parent)
    , NomalRecord(kHalfHours)
    , MotionRecord(kHalfHours)
    , AlarmRecord(kHalfHours)
{
}

QString ZKLocalRecordStrategyTime::maskToText(const QBitArray &mask)
{
    quint64 value = 0;
    // A mask shorter than 48 bits counts as clear beyond its end, and bits past 47 are not stored.
    // Bits 0 and 2 give 1 + 4, stored as "5".
    for (int i = 0; i < kHalfHours && i < mask.size(); ++i)
        if (mask.testBit(i))
            value |= quint64(1) << i;
    return QString::number(value);
}

QBitArray ZKLocalRecordStrategyTime::maskFromValue(quint64 value)
{
    QBitArray mask(kHalfHours);
    // The reverse of maskToText: 5 sets bits 0 and 2, the half hours from 00:00 and from 01:00.
    // The result has 48 bits whatever the value.
    for (int i = 0; i < kHalfHours; ++i)
        mask.setBit(i, (value >> i) & 1u);
    return mask;
}

QBitArray ZKLocalRecordStrategyTime::maskFromText(const QString &text)
{
    bool ok = false;
    const quint64 value = text.trimmed().toULongLong(&ok);
    // Text that is not a whole unsigned number, empty text included, yields a mask with no half
    // hour set.
    return maskFromValue(ok ? value : 0);
}

// 13:45 gives 13 x 2 + 1 = 27, and 23:59 gives 47, the last bit. The time must be valid: an
// invalid QTime gives a negative result, which is no bit.
int ZKLocalRecordStrategyTime::halfHourBit(const QTime &time)
{
    return time.hour() * 2 + (time.minute() >= 30 ? 1 : 0);
}

// Stops at the first failure, so true means both statements ran. A table that already exists is
// left as it is, with its columns and rows.
bool ZKLocalRecordStrategyTable::ensureTables(ZKDatabase &db)
{
    return db.isConnected()
        && db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS TLocalRecordStrategy (ID INTEGER PRIMARY KEY, "
                                  "Name TEXT, LocalRecordStreamType INTEGER, SwitchFileTime INTEGER)"),
                   {}, "TLocalRecordStrategy")
        && db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS TLocalRecordStrategyTime (ID INTEGER PRIMARY KEY, "
                                  "weekDay INTEGER, NomalRecord TEXT, MotionRecord TEXT, AlarmRecord TEXT, "
                                  "StrategyID INTEGER)"),
                   {}, "TLocalRecordStrategyTime");
}

ZKLocalRecordStrategyTable::ZKLocalRecordStrategyTable()
    : ZKDatabase(false)
{
}

bool ZKLocalRecordStrategyTable::insert(ZKLocalRecordStrategy *strategy)
{
    if (!strategy
        || !exec(QStringLiteral("INSERT INTO TLocalRecordStrategy(Name, LocalRecordStreamType, SwitchFileTime) "
                                "VALUES (?, ?, ?)"),
                 {strategy->Name, int(strategy->LocalRecordStreamType), int(strategy->SwitchFileTime)},
                 "ZKLocalRecordStrategyTable::insert"))
        return false;
    // Set only after the row is stored; on failure the object keeps its former ID.
    strategy->ID = query.lastInsertId().toLongLong();
    return true;
}

bool ZKLocalRecordStrategyTable::update(const ZKLocalRecordStrategy *strategy)
{
    if (!strategy
        || !exec(QStringLiteral("UPDATE TLocalRecordStrategy SET Name = ?, LocalRecordStreamType = ?, "
                                "SwitchFileTime = ? WHERE ID = ?"),
                 {strategy->Name, int(strategy->LocalRecordStreamType), int(strategy->SwitchFileTime), strategy->ID},
                 "ZKLocalRecordStrategyTable::update"))
        return false;
    // A statement that matched no row stored nothing.
    return query.numRowsAffected() > 0;
}

// Succeeds even when no row has this ID, unlike update. The strategy's weekday entries are
// separate rows, removed by deleteByStrategy.
bool ZKLocalRecordStrategyTable::deleteById(qint64 id)
{
    return exec(QStringLiteral("DELETE FROM TLocalRecordStrategy WHERE ID = ?"), {id},
                "ZKLocalRecordStrategyTable::deleteById");
}

QList<ZKLocalRecordStrategy *> ZKLocalRecordStrategyTable::selectAll()
{
    QList<ZKLocalRecordStrategy *> result;
    if (!exec(QStringLiteral("SELECT ID, Name, LocalRecordStreamType, SwitchFileTime FROM TLocalRecordStrategy"), {},
              "ZKLocalRecordStrategyTable::selectAll"))
        return result;
    while (query.next()) {
        // Made without a parent and with no channels bound; the value indexes below follow the
        // column order of the SELECT.
        auto *s = new ZKLocalRecordStrategy(query.value(0).toLongLong());
        s->Name = query.value(1).toString();
        s->LocalRecordStreamType = quint16(query.value(2).toUInt());
        s->SwitchFileTime = quint16(query.value(3).toUInt());
        result.append(s);
    }
    return result;
}

ZKLocalRecordStrategyTimeTable::ZKLocalRecordStrategyTimeTable()
    : ZKDatabase(false)
{
}

// StrategyID must already hold the stored strategy's ID; a new entry still has -1.
bool ZKLocalRecordStrategyTimeTable::insert(ZKLocalRecordStrategyTime *time)
{
    if (!time
        || !exec(QStringLiteral("INSERT INTO TLocalRecordStrategyTime (weekDay, NomalRecord, MotionRecord, "
                                "AlarmRecord, StrategyID) VALUES (?, ?, ?, ?, ?)"),
                 {time->weekDay, ZKLocalRecordStrategyTime::maskToText(time->NomalRecord),
                  ZKLocalRecordStrategyTime::maskToText(time->MotionRecord),
                  ZKLocalRecordStrategyTime::maskToText(time->AlarmRecord), time->StrategyID},
                 "ZKLocalRecordStrategyTimeTable::insert"))
        return false;
    time->ID = query.lastInsertId().toLongLong();
    return true;
}

// Removes all weekday entries of one strategy at once; having none is no failure.
bool ZKLocalRecordStrategyTimeTable::deleteByStrategy(qint64 strategyId)
{
    return exec(QStringLiteral("DELETE FROM TLocalRecordStrategyTime WHERE StrategyID = ?"), {strategyId},
                "ZKLocalRecordStrategyTimeTable::deleteByStrategy");
}

bool ZKLocalRecordStrategyTimeTable::deleteAll()
{
    return exec(QStringLiteral("DELETE FROM TLocalRecordStrategyTime"), {}, "ZKLocalRecordStrategyTimeTable::deleteAll");
}

QList<ZKLocalRecordStrategyTime *> ZKLocalRecordStrategyTimeTable::selectAll()
{
    QList<ZKLocalRecordStrategyTime *> result;
    if (!exec(QStringLiteral("SELECT ID, weekDay, NomalRecord, MotionRecord, AlarmRecord, StrategyID "
                             "FROM TLocalRecordStrategyTime"),
              {}, "ZKLocalRecordStrategyTimeTable::selectAll"))
        return result;
    while (query.next()) {
        auto *t = new ZKLocalRecordStrategyTime;
        t->ID = query.value(0).toLongLong();
        t->weekDay = query.value(1).toInt();
        // Each mask comes back with 48 bits, even from a null or unreadable column, so readers can
        // test any half hour.
        t->NomalRecord = ZKLocalRecordStrategyTime::maskFromText(query.value(2).toString());
        t->MotionRecord = ZKLocalRecordStrategyTime::maskFromText(query.value(3).toString());
        t->AlarmRecord = ZKLocalRecordStrategyTime::maskFromText(query.value(4).toString());
        t->StrategyID = query.value(5).toLongLong();
        result.append(t);
    }
    return result;
}
