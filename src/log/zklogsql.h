#pragma once

#include "zklog.h"

#include <QDateTime>
#include <QString>
#include <QVariantList>

// Statement texts of the three log tables. Values are never spliced into a text: each text
// comes with the values bound to its "?" placeholders, in order.
enum class LogTable { System, Operation, Alarm };

struct LogSql {
    QString text;
    QVariantList values;
    bool isValid() const { return !text.isEmpty(); }
};

// What a log search asks for.
struct LogSelect {
    qint64 userId = 0;          // a chosen user; 0 for none
    qint64 loggedInUserId = 0;  // with no chosen user: the logged-in user's rows and its sub-users'
    bool loggedInIsSuper = false;  // ... or, for the super user, everybody's rows
    LogObjectIds objects;       // operation and alarm tables only
    bool allTypes = true;
    int type = 0;
    QDateTime begin;
    QDateTime end;
};

QString logTableName(LogTable table);
// 1 no object, 2 group, 4 group and group device, 5 all three; 6 for any other combination
// (a group device without its group, a channel without its group device).
int logObjectDepth(const LogObjectIds &objects);
// Invalid (empty text) for an object combination of depth 6.
LogSql logSelectSql(LogTable table, const LogSelect &select);
LogSql logDeleteBeforeSql(LogTable table, const QDateTime &cutoff);
// Invalid for a depth other than 1, 2, 4 and 5 (operation and alarm) or for a system entry
// whose depth is ignored.
LogSql logInsertSql(LogTable table, qint64 userId, const LogObjectIds &objects, int depth,
                    const QString &happenTime, int logType, quint32 contentCode, const QString &comment);

// The objects of the IDs whose rows still exist: one row of three columns (group, group device,
// channel), NULL for a row that is gone or an ID of 0.
LogSql logPresentObjectsSql(const LogObjectIds &objects);
// The comment of an operation or alarm row whose group device or channel row was deleted before
// the entry was stored: the names the entry was logged with. Empty when there are none.
QString logKeptNamesComment(const LogObjectNames &names);
// The names of such a comment; false for any other comment.
bool logKeptNames(const QString &comment, LogObjectNames *names = nullptr);
