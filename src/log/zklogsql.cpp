/*
 * Composes the SQL of the log tables and encodes the names kept for deleted objects. Each builder
 * grows its text and its value list side by side, so that every "?" has its value at the same
 * position; a new condition or column has to be added to both in the same order. An object
 * combination or depth that cannot be expressed yields an empty LogSql, which isValid() reports.
 * Times go in as fixed-width text, so comparing texts compares times.
 */
#include "zklogsql.h"
#include "zklogclock.h"

#include <QStringList>

namespace {

// An absent user or object is stored as NULL, which its foreign key accepts.
QVariant idValue(qint64 id)
{
    // A typed null, so that NULL is bound instead of an ID of 0, which would be checked as a
    // reference.
    return id > 0 ? QVariant(id) : QVariant(QMetaType::fromType<qint64>());
}

// Between the group device's and the channel's name in a kept-names comment; names never hold it.
constexpr QChar kKeptNamesSeparator(0x1F);

} // namespace

QString logTableName(LogTable table)
{
    switch (table) {
    case LogTable::System: return QStringLiteral("TSystemLog");
    case LogTable::Operation: return QStringLiteral("TOperationLog");
    case LogTable::Alarm: return QStringLiteral("TAlarmLog");
    }
    return QString();
}

// Zero means absent. {2, 4, 9} gives 5 and {2, 4, 0} gives 4, while {0, 4, 0} gives 6 because the
// device has no group.
int logObjectDepth(const LogObjectIds &objects)
{
    const bool group = objects.groupId != 0;
    const bool device = objects.groupDeviceId != 0;
    const bool channel = objects.channelId != 0;
    if (!group && !device && !channel)
        return 1;
    if (group && !device && !channel)
        return 2;
    if (group && device && !channel)
        return 4;
    if (group && device && channel)
        return 5;
    return 6;
}

LogSql logSelectSql(LogTable table, const LogSelect &select)
{
    LogSql sql;
    QStringList conditions;
    // Any nonzero ID counts as chosen, so -1 builds a condition that matches no stored user.
    if (select.userId != 0) {
        conditions << QStringLiteral("UserID = ?");
        sql.values << select.userId;
    } else if (!select.loggedInIsSuper) {
        // Own rows and those of direct sub-users; deeper descendants are not in scope.
        conditions << QStringLiteral("UserID IN (SELECT ID FROM TUser WHERE ID = ? OR ParentUserID = ?)");
        sql.values << select.loggedInUserId << select.loggedInUserId;
    }

    QString columns = QStringLiteral("ID, UserID, HappenTime, LogType, Content, Comment");
    if (table != LogTable::System) {
        columns = QStringLiteral("ID, UserID, GroupID, GroupDeviceID, GroupChannelID, HappenTime, LogType, Content, Comment");
        const LogObjectIds &o = select.objects;
        switch (logObjectDepth(o)) {
        case 1: break;
        case 2:
            // Also finds entries about the group's devices and channels, whose rows carry the
            // GroupID too.
            conditions << QStringLiteral("GroupID = ?");
            sql.values << o.groupId;
            break;
        case 4:
            conditions << QStringLiteral("GroupID = ? AND GroupDeviceID = ?");
            sql.values << o.groupId << o.groupDeviceId;
            break;
        case 5:
            conditions << QStringLiteral("GroupID = ? AND GroupDeviceID = ? AND GroupChannelID = ?");
            sql.values << o.groupId << o.groupDeviceId << o.channelId;
            break;
        default:
            // Discards the conditions gathered so far; the empty text marks the search as
            // impossible.
            return LogSql{};
        }
    }
    if (!select.allTypes) {
        conditions << QStringLiteral("LogType = ?");
        sql.values << select.type;
    }
    // Both ends are included. This condition is added to every search, so the WHERE clause is
    // never empty.
    conditions << QStringLiteral("HappenTime >= ? AND HappenTime <= ?");
    sql.values << logTimeText(select.begin) << logTimeText(select.end);

    // Newest first by the order of writing: the day is found by its texts, but the hour the clock
    // repeats (daylight saving ended) sorts wrong as text.
    sql.text = QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM ") + logTableName(table)
        + QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "))
        + QStringLiteral(" ORDER BY ID DESC");
    return sql;
}

LogSql logDeleteBeforeSql(LogTable table, const QDateTime &cutoff)
{
    return LogSql{QStringLiteral("DELETE FROM ") + logTableName(table) + QStringLiteral(" WHERE HappenTime <= ?"),
                  {logTimeText(cutoff)}};
}

LogSql logInsertSql(LogTable table, qint64 userId, const LogObjectIds &objects, int depth,
                    const QString &happenTime, int logType, quint32 contentCode, const QString &comment)
{
    LogSql sql;
    QStringList columns{QStringLiteral("UserID")};
    sql.values << idValue(userId);
    if (table != LogTable::System) {
        if (depth != 1 && depth != 2 && depth != 4 && depth != 5)
            return LogSql{};
        // Each depth adds to the one before: 2 fills GroupID, 4 also GroupDeviceID, 5 also
        // GroupChannelID. Columns beyond the depth are not named in the statement.
        if (depth >= 2) {
            columns << QStringLiteral("GroupID");
            sql.values << idValue(objects.groupId);
        }
        if (depth >= 4) {
            columns << QStringLiteral("GroupDeviceID");
            sql.values << idValue(objects.groupDeviceId);
        }
        if (depth == 5) {
            columns << QStringLiteral("GroupChannelID");
            sql.values << idValue(objects.channelId);
        }
    }
    columns << QStringLiteral("HappenTime") << QStringLiteral("LogType") << QStringLiteral("Content")
            << QStringLiteral("Comment");
    sql.values << happenTime << logType;
    // System and operation rows keep the content code as text, alarm rows as a number.
    if (table == LogTable::Alarm)
        sql.values << qint64(contentCode);
    else
        sql.values << QString::number(contentCode);
    // Never NULL: a null text would be bound as NULL.
    sql.values << (comment.isNull() ? QStringLiteral("") : comment);

    QStringList marks;
    // One mark per column: a system row has five columns and ends in VALUES(?, ?, ?, ?, ?).
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    sql.text = QStringLiteral("INSERT INTO ") + logTableName(table) + QLatin1Char('(') + columns.join(QStringLiteral(", "))
        + QStringLiteral(")VALUES(") + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    return sql;
}

LogSql logPresentObjectsSql(const LogObjectIds &objects)
{
    // Each subquery gives NULL when its row is gone, and the outer SELECT has no FROM, so exactly
    // one row comes back whatever exists.
    return LogSql{QStringLiteral("SELECT (SELECT ID FROM TGroup WHERE ID = ?), (SELECT ID FROM TGroupDevice WHERE ID = ?), "
                                 "(SELECT ID FROM TGroupChannel WHERE ID = ?)"),
                  {objects.groupId, objects.groupDeviceId, objects.channelId}};
}

QString logKeptNamesComment(const LogObjectNames &names)
{
    if (names.groupDevice.isEmpty() && names.channel.isEmpty())
        return QString();
    QString device = names.groupDevice;
    QString channel = names.channel;
    // Stripped from both names so that the first separator in the comment is surely the boundary.
    device.remove(kKeptNamesSeparator);
    channel.remove(kKeptNamesSeparator);
    return device + kKeptNamesSeparator + channel;
}

bool logKeptNames(const QString &comment, LogObjectNames *names)
{
    const qsizetype at = comment.indexOf(kKeptNamesSeparator);
    if (at < 0)
        return false;
    if (!names)
        return true;
    // An empty half is valid: with only a channel name the comment starts with the separator, and
    // the group device reads back empty.
    names->groupDevice = comment.left(at);
    names->channel = comment.mid(at + 1);
    return true;
}
