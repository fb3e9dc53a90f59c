/*
 * Runs the log statements on the database: searches, purges, inserts and the writer's
 * transactions. A search goes from queryLogs, which turns a row number into a type code, to a
 * table's query(), then through selectFor and select() to readLogRows. An insert goes through
 * insertRow, or for operation and alarm entries through insertObjectRow, which copes with objects
 * deleted since the entry was made. Failed inserts are sorted into Busy and Failed by the SQLite
 * error code.
 */
#include "zklogtables.h"
#include "zklogrows.h"
#include "zklogtypetables.h"
#include "zkloguser.h"

#include "db/zkgroup.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "db/zkgrouptables.h"
#include "db/zkuser.h"

#include <QSqlError>

namespace {

// SQLite's busy and locked results: another connection holds the database for now.
bool isTransient(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    // The low byte is the primary code; extended codes add detail above it. 517 & 0xFF is 5, so an
    // extended busy code counts as busy too.
    return ok && ((code & 0xFF) == 5 || (code & 0xFF) == 6);
}

// SQLite's constraint result; a log row's only constraints are its foreign keys.
bool isConstraint(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    // A foreign key refusal may arrive as 787, whose low byte is 19.
    return ok && (code & 0xFF) == 19;
}

qint64 presentId(const QVariant &value)
{
    return value.isNull() ? 0 : value.toLongLong();
}

// Holds one transaction around the entry writes made while it lives. The constructor tries to
// begin it, and begun() tells whether that worked. A second commit() returns false, and destroying
// a batch that was never committed rolls it back.
class ZKLogDatabaseBatch : public ZKLogWriteBatch
{
public:
    ZKLogDatabaseBatch()
        : m_db(true)
    {
        // A refused open took no gate, so there is none to give back.
        if (ZKDatabase::isBusy())
            return;
        m_begun = m_db.isConnected() && m_db.beginTransaction();
        // Only the entries written keep readers out, each until it is destroyed.
        ZKDatabase::writerDone();
    }
    ~ZKLogDatabaseBatch() override
    {
        if (m_begun && !m_finished)
            m_db.rollbackTransaction();
    }
    bool begun() const override { return m_begun; }
    bool commit() override
    {
        if (!m_begun || m_finished)
            return false;
        m_finished = true;
        return m_db.endTransaction();
    }

private:
    ZKDatabase m_db;
    bool m_begun = false;
    bool m_finished = false;
};

} // namespace

std::unique_ptr<ZKLogWriteBatch> newLogWriteBatch()
{
    return std::make_unique<ZKLogDatabaseBatch>();
}

ZKLogTableBase::ZKLogTableBase(LogTable table, bool exclusive)
    : ZKDatabase(exclusive)
    , m_table(table)
{
}

QList<ZKLogStruct *> ZKLogTableBase::select(const LogSelect &select)
{
    const LogSql sql = logSelectSql(m_table, select);
    // An object combination of depth 6 finds nothing and never reaches the database.
    if (!sql.isValid())
        return {};
    // Read once from first to last: no copy of the rows read so far is kept.
    ZKDatabase::query.setForwardOnly(true);
    if (!exec(sql.text, sql.values, "log search"))
        return {};
    return readLogRows(m_table, ZKDatabase::query,
                       [this](const QString &table, qint64 id) { return nameById(table, id); });
}

bool ZKLogTableBase::deleteBefore(const QDateTime &cutoff)
{
    const LogSql sql = logDeleteBeforeSql(m_table, cutoff);
    return exec(sql.text, sql.values, "log purge");
}

ZKLogStruct::WriteStatus ZKLogTableBase::insertRow(const LogSql &sql)
{
    if (!sql.isValid()) {
        qWarning("log insert: no statement for an entry of this depth");
        return ZKLogStruct::WriteStatus::Failed;
    }
    if (exec(sql.text, sql.values, "log insert"))
        return ZKLogStruct::WriteStatus::Written;
    // The error has to be read before ZKDatabase::query runs anything else.
    return isTransient(ZKDatabase::query.lastError()) ? ZKLogStruct::WriteStatus::Busy
                                                      : ZKLogStruct::WriteStatus::Failed;
}

// Tries the row as it is first, and only when a foreign key refuses it, or an ID is known to be
// reused, asks which objects still exist. Example: objects {2, 5, 9} with channel 9 deleted are
// refused, found present as {2, 5, NULL}, and stored with GroupChannelID NULL and the entry's
// device and channel names in the comment.
ZKLogStruct::WriteStatus ZKLogTableBase::insertObjectRow(const ZKLogStruct &record, qint64 userId,
                                                         const LogObjectIds &objects, int depth, int logType,
                                                         quint32 contentCode)
{
    const auto sqlFor = [&](const LogObjectIds &o, const QString &comment) {
        return logInsertSql(m_table, userId, o, depth, record.HappenTime, logType, contentCode, comment);
    };
    const LogSql sql = sqlFor(objects, record.Comment);
    // Without objects there is no object reference to repair, so the plain insert is enough; an
    // invalid statement is reported there.
    if (!sql.isValid() || logObjectDepth(objects) == 1)
        return insertRow(sql);
    // An ID given out again since the entry was made names another object: the entry's own row
    // is gone. Checked after the writer's open, so no ID is given out until this entry is done.
    const auto meant = [&record](ZKGroupTreeIds::Table table, qint64 id) {
        // 0 stands for a row that is gone and is later stored as NULL.
        return ZKGroupTreeIds::givenAfter(table, id, record.idsTakenAt) ? 0 : id;
    };
    const LogObjectIds own{meant(ZKGroupTreeIds::Group, objects.groupId),
                           meant(ZKGroupTreeIds::GroupDevice, objects.groupDeviceId),
                           meant(ZKGroupTreeIds::GroupChannel, objects.channelId)};
    const bool reused = own.groupId != objects.groupId || own.groupDeviceId != objects.groupDeviceId
        || own.channelId != objects.channelId;
    // A reused ID would pass the foreign key and tie the entry to the wrong object, so the direct
    // try is skipped.
    if (!reused) {
        // Tried without the warning first: a refused reference is the case handled below.
        if (!ZKDatabase::query.prepare(sql.text))
            return insertRow(sql); // says why, and tells a busy database from a failure
        for (const QVariant &v : sql.values)
            ZKDatabase::query.addBindValue(v);
        if (ZKDatabase::query.exec())
            return ZKLogStruct::WriteStatus::Written;
        // Any other error is left to insertRow, which runs the statement again and sorts the
        // outcome into Written, Busy or Failed.
        if (!isConstraint(ZKDatabase::query.lastError()))
            return insertRow(sql);
    }

    const LogSql present = logPresentObjectsSql(own);
    if (!exec(present.text, present.values, "log insert") || !ZKDatabase::query.next())
        return isTransient(ZKDatabase::query.lastError()) ? ZKLogStruct::WriteStatus::Busy
                                                          : ZKLogStruct::WriteStatus::Failed;
    const LogObjectIds kept{presentId(ZKDatabase::query.value(0)), presentId(ZKDatabase::query.value(1)),
                            presentId(ZKDatabase::query.value(2))};
    // Ends the read before the same query object is used for the insert.
    ZKDatabase::query.finish();
    // All objects are present, so the refusal came from another reference, such as the user's. The
    // unchanged statement is run once more to get its error reported.
    if (!reused && kept.groupId == objects.groupId && kept.groupDeviceId == objects.groupDeviceId
        && kept.channelId == objects.channelId)
        return insertRow(sql);
    // The depth stays as it was; missing IDs become NULL columns. The kept names replace the
    // entry's own comment.
    return insertRow(sqlFor(kept, logKeptNamesComment({record.GroupDeviceName, record.GroupChannelName})));
}

LogSelect ZKLogTableBase::selectFor(ZKUser *user, int allTypesCode, int type, const QDateTime &begin,
                                    const QDateTime &end) const
{
    LogSelect s;
    if (user) {
        // A user not yet stored has no rows; -1 matches none.
        s.userId = user->ID > 0 ? user->ID : -1;
    } else {
        const LogUser current = currentLogUser();
        s.loggedInUserId = current.id;
        s.loggedInIsSuper = current.isSuper;
    }
    // Each table passes its own code for "all types"; with it, logSelectSql adds no type
    // condition.
    s.allTypes = type == allTypesCode;
    s.type = type;
    s.begin = begin;
    s.end = end;
    return s;
}

ZKLogStruct::WriteStatus ZKSystemLogTable::insert(const ZKSystemLog &record)
{
    return insertRow(logInsertSql(LogTable::System, record.userId, {}, LogDepthUser, record.HappenTime,
                                  record.logType, record.contentCode, record.Comment));
}

QList<ZKLogStruct *> ZKSystemLogTable::query(ZKUser *user, int type, const QDateTime &begin, const QDateTime &end)
{
    return select(selectFor(user, kAllSystemLogTypes, type, begin, end));
}

QString ZKSystemLogTable::typeText(uint type) { return LogTexts::systemTypeText(type); }
QString ZKSystemLogTable::typeName(uint type) { return LogTexts::systemTypeName(type); }

ZKLogStruct::WriteStatus ZKOperationLogTable::insert(const ZKOperationLog &record, int depth)
{
    return insertObjectRow(record, record.userId, {record.groupId, record.groupDeviceId, record.groupChannelId},
                           depth, record.logType, record.contentCode);
}

QList<ZKLogStruct *> ZKOperationLogTable::query(ZKUser *user, const LogObjectIds &objects, int type,
                                                const QDateTime &begin, const QDateTime &end)
{
    // selectFor leaves the objects at zero, which would search without an object filter, so they
    // are set before select().
    LogSelect s = selectFor(user, kAllOperationLogTypes, type, begin, end);
    s.objects = objects;
    return select(s);
}

QString ZKOperationLogTable::typeText(uint type) { return LogTexts::operationTypeText(type); }
QString ZKOperationLogTable::contentText(uint type, uint content) { return LogTexts::operationContentText(type, content); }

ZKLogStruct::WriteStatus ZKAlarmLogTable::insert(const ZKAlarmLog &record, int depth)
{
    return insertObjectRow(record, record.userId, {record.groupId, record.groupDeviceId, record.groupChannelId},
                           depth, record.logType, record.contentCode);
}

QList<ZKLogStruct *> ZKAlarmLogTable::query(ZKUser *user, const LogObjectIds &objects, int type,
                                            const QDateTime &begin, const QDateTime &end)
{
    LogSelect s = selectFor(user, kAllAlarmLogTypes, type, begin, end);
    s.objects = objects;
    return select(s);
}

QString ZKAlarmLogTable::typeText(uint type) { return LogTexts::alarmTypeText(type); }
QString ZKAlarmLogTable::contentText(uint type) { return LogTexts::alarmContentText(type); }

QList<ZKLogStruct *> queryLogs(ZKUser *user, const LogObjectIds &objects, int row, const QDateTime &begin,
                               const QDateTime &end, int kind)
{
    // A negative code ends the search before any table is opened.
    const int code = logTypeCode(kind, row);
    if (code < 0)
        return {};
    switch (kind) {
    case AlarmLogKind: {
        // Opened without the writer's claim and destroyed at the end of its case; the entries live
        // on and belong to the caller.
        ZKAlarmLogTable table(false);
        return table.query(user, objects, code, begin, end);
    }
    case OperationLogKind: {
        ZKOperationLogTable table(false);
        return table.query(user, objects, code, begin, end);
    }
    case SystemLogKind: {
        ZKSystemLogTable table(false);
        return table.query(user, code, begin, end);
    }
    default:
        return {};
    }
}

QList<ZKLogStruct *> queryLogs(ZKUser *user, ZKGroup *group, ZKGroupDevice *groupDevice, ZKGroupChannel *channel,
                               int row, const QDateTime &begin, const QDateTime &end, int kind)
{
    // A null object becomes ID 0, which means no restriction at that level. A channel without its
    // group device gives a combination that operation and alarm searches answer with an empty
    // list.
    const LogObjectIds objects{group ? group->ID : 0, groupDevice ? groupDevice->ID : 0, channel ? channel->ID : 0};
    return queryLogs(user, objects, row, begin, end, kind);
}
