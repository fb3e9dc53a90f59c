/*
 * Stores the alarm strategies, their reactions per alarm type and the assignment of channels to
 * strategies in three SQL tables. Each table class makes sure in its constructor that all three
 * tables exist, then its methods run one statement each, or a prepared pair per channel in
 * replaceChannels(). Inserting a strategy or a reaction writes the new row's ID back into the
 * object, and the selectAll() methods hand newly allocated objects to the caller. Deleting a
 * strategy goes through the reaction table as well.
 */
#include "zkalarmstrategy.h"

#include <QSqlQuery>
#include <QVariant>

#include <atomic>

namespace {
// Shared by all table objects in the process: once one of them has created the tables, later
// constructors skip the SQL.
std::atomic<bool> g_tablesReady{false};

// Databases made before the strategy tables existed get them on first use.
void ensureTables(ZKDatabase &db)
{
    // Without a connection the flag stays false, so the next table object tries again.
    if (g_tablesReady || !db.isConnected())
        return;
    // The chain stops at the first statement that fails and leaves the flag false. IF NOT EXISTS
    // lets a later attempt run through the tables that were already made.
    g_tablesReady =
        db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS TAlarmConfigStrategy (ID INTEGER PRIMARY KEY, Name TEXT)"),
                {}, "TAlarmConfigStrategy")
        && db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS TAlarmConfig (ID INTEGER PRIMARY KEY, "
                                  "StrategyID INTEGER REFERENCES TAlarmConfigStrategy(ID) ON DELETE CASCADE, "
                                  "TriggerCapture INTEGER, TriggerRecord INTEGER, TriggerRecordTime INTEGER, "
                                  "TriggerPopup INTEGER, TriggerPopupTime INTEGER, TriggerSound INTEGER, "
                                  "SoundFilePath TEXT, CapturePicCount INTEGER, AlarmType INTEGER)"),
                   {}, "TAlarmConfig")
        && db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS TChannelAlarmStrategy (ChannelID INTEGER, "
                                  "StrategyID INTEGER)"),
                   {}, "TChannelAlarmStrategy");
}
} // namespace

ZKAlarmConfig::ZKAlarmConfig(QObject *parent)
    : QObject(parent)
{
}

ZKAlarmConfig::ZKAlarmConfig(qint64 strategyId, QObject *parent)
    : QObject(parent)
    , StrategyID(strategyId)
{
}

ZKAlarmConfigStrategyTable::ZKAlarmConfigStrategyTable()
    : ZKDatabase(false)
{
    ensureTables(*this);
}

void ZKAlarmConfigStrategyTable::resetMigrations()
{
    // The flag does not say which database it was set for. Clearing it makes the next table object
    // with a connection run the CREATE statements again.
    g_tablesReady = false;
}

bool ZKAlarmConfigStrategyTable::insert(ZKAlarmConfigStrategy *strategy)
{
    if (!strategy
        || !exec(QStringLiteral("INSERT INTO TAlarmConfigStrategy (Name) VALUES(?)"), {strategy->Name},
                 "insertAlarmStrategy"))
        return false;
    // The database assigns the ID, so it has to be read from the query before another statement
    // runs on this object. If the insert fails, the strategy keeps its old ID.
    strategy->ID = query.lastInsertId().toLongLong();
    return true;
}

bool ZKAlarmConfigStrategyTable::remove(ZKAlarmConfigStrategy *strategy)
{
    if (!strategy
        || !exec(QStringLiteral("DELETE FROM TAlarmConfigStrategy WHERE ID = ?"), {strategy->ID},
                 "removeAlarmStrategy"))
        return false;
    // Older databases have no cascade from the strategy to its reactions: remove them here too.
    ZKAlarmConfigTable configs;
    // Runs on a table object of its own, after the strategy row is gone. A false result can
    // therefore also mean that the strategy was deleted but its reactions were not; the strategy
    // object itself is not freed here.
    return configs.removeByStrategy(strategy->ID);
}

QList<ZKAlarmConfigStrategy *> ZKAlarmConfigStrategyTable::selectAll()
{
    QList<ZKAlarmConfigStrategy *> list;
    // A failed query and an empty table look the same to the caller: both give an empty list.
    if (!exec(QStringLiteral("SELECT ID, Name FROM TAlarmConfigStrategy"), {}, "selectAlarmStrategies"))
        return list;
    while (query.next()) {
        // The objects get no parent here, so whoever receives the list has to take care of them.
        auto *s = new ZKAlarmConfigStrategy;
        s->ID = query.value(0).toLongLong();
        s->Name = query.value(1).toString();
        list.append(s);
    }
    return list;
}

ZKChannelAlarmStrategyTable::ZKChannelAlarmStrategyTable()
    : ZKDatabase(false)
{
    ensureTables(*this);
}

QList<ZKChannelAlarmStrategy *> ZKChannelAlarmStrategyTable::selectAll()
{
    QList<ZKChannelAlarmStrategy *> list;
    if (!exec(QStringLiteral("SELECT ChannelID, StrategyID FROM TChannelAlarmStrategy"), {},
              "selectChannelAlarmStrategies"))
        return list;
    while (query.next()) {
        auto *a = new ZKChannelAlarmStrategy;
        a->ChannelID = query.value(0).toLongLong();
        a->StrategyID = query.value(1).toLongLong();
        list.append(a);
    }
    return list;
}

bool ZKChannelAlarmStrategyTable::deleteAll()
{
    return exec(QStringLiteral("DELETE FROM TChannelAlarmStrategy"), {}, "deleteChannelAlarmStrategies");
}

// The table has no unique key, so a second call for the same channel adds a second row. Use
// replaceChannels() to change an existing assignment.
bool ZKChannelAlarmStrategyTable::insert(qint64 channelId, qint64 strategyId)
{
    return exec(QStringLiteral("INSERT INTO TChannelAlarmStrategy(ChannelID, StrategyID) VALUES(?, ?)"),
                {channelId, strategyId}, "insertChannelAlarmStrategy");
}

bool ZKChannelAlarmStrategyTable::replaceChannels(const QList<QPair<qint64, qint64>> &channels)
{
    // Both statements are prepared once and only rebound for each pair, which spares parsing the
    // SQL again for every channel.
    QSqlQuery drop = freshQuery();
    QSqlQuery add = freshQuery();
    bool ok = drop.prepare(QStringLiteral("DELETE FROM TChannelAlarmStrategy WHERE ChannelID = ?"))
           && add.prepare(QStringLiteral("INSERT INTO TChannelAlarmStrategy(ChannelID, StrategyID) VALUES (?, ?)"));
    // Deleting before inserting leaves one row per assigned channel. A strategy of -1 only
    // deletes: the pairs (5, 2) and (6, -1) leave channel 5 with strategy 2 and channel 6 with
    // none. If a channel appears twice in the list, its last pair wins.
    for (const auto &[channelId, strategyId] : channels) {
        if (!ok)
            break;
        drop.bindValue(0, channelId);
        ok = drop.exec();
        if (ok && strategyId != -1) {
            add.bindValue(0, channelId);
            add.bindValue(1, strategyId);
            ok = add.exec();
        }
    }
    // The first failure ends the loop. No transaction is opened here, so the pairs handled before
    // it stay written unless the caller wraps the call in one.
    return ok;
}

ZKAlarmConfigTable::ZKAlarmConfigTable()
    : ZKDatabase(false)
{
    ensureTables(*this);
}

bool ZKAlarmConfigTable::insert(ZKAlarmConfig *c)
{
    // The values are bound by position, so their order must follow the column list. The trigger
    // flags are stored as 0 or 1.
    if (!c
        || !exec(QStringLiteral("INSERT INTO TAlarmConfig(StrategyID, TriggerCapture, TriggerRecord, "
                                "TriggerRecordTime, TriggerPopup, TriggerPopupTime, TriggerSound, SoundFilePath, "
                                "CapturePicCount, AlarmType) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {c->StrategyID, int(c->TriggerCapture), int(c->TriggerRecord), c->TriggerRecordTime,
                  int(c->TriggerPopup), c->TriggerPopupTime, int(c->TriggerSound), c->SoundFilePath,
                  c->CapturePicCount, c->AlarmType},
                 "insertAlarmConfig"))
        return false;
    c->ID = query.lastInsertId().toLongLong();
    return true;
}

bool ZKAlarmConfigTable::update(ZKAlarmConfig *c)
{
    // The row is found by strategy and alarm type, not by ID, so an object whose ID was never
    // filled in can be saved too. Neither of the two key columns is changed.
    if (!c
        || !exec(QStringLiteral("UPDATE TAlarmConfig SET TriggerCapture = ?, TriggerRecord = ?, "
                                "TriggerRecordTime = ?, TriggerPopup = ?, TriggerPopupTime = ?, TriggerSound = ?, "
                                "SoundFilePath = ?, CapturePicCount = ? WHERE StrategyID = ? AND AlarmType = ?"),
                 {int(c->TriggerCapture), int(c->TriggerRecord), c->TriggerRecordTime, int(c->TriggerPopup),
                  c->TriggerPopupTime, int(c->TriggerSound), c->SoundFilePath, c->CapturePicCount, c->StrategyID,
                  c->AlarmType},
                 "updateAlarmConfig"))
        return false;
    // An UPDATE that matches no row is still a success in SQL, so the row count is what reveals a
    // missing reaction. Nothing is inserted in that case.
    if (query.numRowsAffected() < 1) {
        qWarning("updateAlarmConfig: no reaction row of strategy %lld for alarm type %d", c->StrategyID,
                 c->AlarmType);
        return false;
    }
    return true;
}

bool ZKAlarmConfigTable::removeByStrategy(qint64 strategyId)
{
    return exec(QStringLiteral("DELETE FROM TAlarmConfig WHERE StrategyID = ?"), {strategyId},
                "removeAlarmConfigs");
}

QList<ZKAlarmConfig *> ZKAlarmConfigTable::selectAll()
{
    QList<ZKAlarmConfig *> list;
    if (!exec(QStringLiteral("SELECT ID, StrategyID, TriggerCapture, TriggerRecord, TriggerRecordTime, "
                             "TriggerPopup, TriggerPopupTime, TriggerSound, SoundFilePath, CapturePicCount, "
                             "AlarmType FROM TAlarmConfig"),
              {}, "selectAlarmConfigs"))
        return list;
    while (query.next()) {
        auto *c = new ZKAlarmConfig;
        // The indexes follow the SELECT list above, so a new column belongs at its end or all
        // later indexes shift.
        c->ID = query.value(0).toLongLong();
        c->StrategyID = query.value(1).toLongLong();
        // Any non-zero number reads as true; a NULL converts to 0 and so reads as false.
        c->TriggerCapture = query.value(2).toInt() != 0;
        c->TriggerRecord = query.value(3).toInt() != 0;
        c->TriggerRecordTime = query.value(4).toInt();
        c->TriggerPopup = query.value(5).toInt() != 0;
        c->TriggerPopupTime = query.value(6).toInt();
        c->TriggerSound = query.value(7).toInt() != 0;
        c->SoundFilePath = query.value(8).toString();
        c->CapturePicCount = query.value(9).toInt();
        c->AlarmType = query.value(10).toInt();
        list.append(c);
    }
    return list;
}
