#pragma once

#include "db/zkdatabase.h"
#include "zklogsql.h"
#include "zklogstruct.h"
#include "zklogwriter.h"

#include <QList>

class ZKGroup;
class ZKGroupChannel;
class ZKGroupDevice;
class ZKUser;

// Table access of the three log tables, one object per operation. Only a log entry's write()
// opens one exclusive (as the writer); searches and purges open shared.
class ZKLogTableBase : public ZKDatabase
{
public:
    ZKLogTableBase(LogTable table, bool exclusive);

    // Entries of the search, newest first; empty on any error. The caller owns them.
    QList<ZKLogStruct *> select(const LogSelect &select);
    // Rows stamped at or before the cut-off go.
    bool deleteBefore(const QDateTime &cutoff);

protected:
    ZKLogStruct::WriteStatus insertRow(const LogSql &sql);
    // An operation or alarm entry. One whose group, group device or channel was deleted before
    // it was stored goes without the references to rows that are gone and keeps the names it was
    // logged with in its comment: refused, it would fail at every pass and be given up.
    ZKLogStruct::WriteStatus insertObjectRow(const ZKLogStruct &record, qint64 userId, const LogObjectIds &objects,
                                             int depth, int logType, quint32 contentCode);
    LogSelect selectFor(ZKUser *user, int allTypesCode, int type, const QDateTime &begin, const QDateTime &end) const;

private:
    LogTable m_table;
};

class ZKSystemLogTable : public ZKLogTableBase
{
public:
    explicit ZKSystemLogTable(bool exclusive = false) : ZKLogTableBase(LogTable::System, exclusive) {}

    ZKLogStruct::WriteStatus insert(const ZKSystemLog &record);
    // Type kAllSystemLogTypes searches every type; no user: the logged-in user's scope.
    QList<ZKLogStruct *> query(ZKUser *user, int type, const QDateTime &begin, const QDateTime &end);

    static QString typeText(uint type);
    static QString typeName(uint type);
};

class ZKOperationLogTable : public ZKLogTableBase
{
public:
    explicit ZKOperationLogTable(bool exclusive = false) : ZKLogTableBase(LogTable::Operation, exclusive) {}

    ZKLogStruct::WriteStatus insert(const ZKOperationLog &record, int depth);
    QList<ZKLogStruct *> query(ZKUser *user, const LogObjectIds &objects, int type, const QDateTime &begin,
                               const QDateTime &end);

    static QString typeText(uint type);
    static QString contentText(uint type, uint content);
};

class ZKAlarmLogTable : public ZKLogTableBase
{
public:
    explicit ZKAlarmLogTable(bool exclusive = false) : ZKLogTableBase(LogTable::Alarm, exclusive) {}

    ZKLogStruct::WriteStatus insert(const ZKAlarmLog &record, int depth);
    QList<ZKLogStruct *> query(ZKUser *user, const LogObjectIds &objects, int type, const QDateTime &begin,
                               const QDateTime &end);

    static QString typeText(uint type);
    static QString contentText(uint type);
};

// The log page's search: the table of the kind (0 alarm, 1 operation, 2 system) with the type
// code of the kind's sub-type row; an empty list for the device log and unknown kinds or rows.
QList<ZKLogStruct *> queryLogs(ZKUser *user, const LogObjectIds &objects, int row, const QDateTime &begin,
                               const QDateTime &end, int kind);
// The same with the objects of the group tree; any of them may be null.
QList<ZKLogStruct *> queryLogs(ZKUser *user, ZKGroup *group, ZKGroupDevice *groupDevice, ZKGroupChannel *channel,
                               int row, const QDateTime &begin, const QDateTime &end, int kind);

// One transaction over a write pass's entries on the writer thread's connection; it begins only
// while no reader holds the database.
std::unique_ptr<ZKLogWriteBatch> newLogWriteBatch();
