/*
 * Stores the index of local recordings in the table TLocalRecordFileInfo and reads it back.
 * Selections that return entries go through selectWhere, which builds heap objects the caller must
 * delete; the path listings and the batch deletion use queries of their own and skip that cost.
 * Times are stored as text in kTimeFormat, and a missing start or end marks a file that was never
 * closed. The flags closed and recording are not columns: closed is worked out from the two times
 * on reading, and recording starts out false.
 */
#include "zklocalrecordfileinfo.h"

#include "filesearch.h"
#include "localrecordhelpers.h"

#include <QDebug>
#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <algorithm>

const QString ZKLocalRecordFileInfo::kTimeFormat = QStringLiteral("yyyyMMdd hh:mm:ss");

// An invalid time becomes a null string, which selectOpen later recognises as missing. The text
// drops milliseconds and any UTC offset: 14:07:09.500 on 5 March 2024 is stored as "20240305
// 14:07:09".
QString ZKLocalRecordFileInfoTable::timeText(const QDateTime &time)
{
    return time.isValid() ? time.toString(ZKLocalRecordFileInfo::kTimeFormat) : QString();
}

bool ZKLocalRecordFileInfoTable::insert(ZKLocalRecordFileInfo *info)
{
    if (!info)
        return false;
    if (!exec(QStringLiteral("INSERT INTO TLocalRecordFileInfo (GroupDevId, ChannelId, filePath, SaveTime, "
                             "StartTime, EndTime) VALUES (?, ?, ?, ?, ?, ?)"),
              {info->GroupDevId, info->ChannelId, info->filePath, timeText(info->SaveTime),
               timeText(info->StartTime), timeText(info->EndTime)},
              "ZKLocalRecordFileInfoTable::insert"))
        return false;
    // Read straight after the insert, since the next statement on the shared member query would
    // replace the value. On failure the entry keeps the ID it had.
    info->ID = query.lastInsertId().toLongLong();
    return true;
}

bool ZKLocalRecordFileInfoTable::updateTimes(const ZKLocalRecordFileInfo *info)
{
    return info
        && exec(QStringLiteral("UPDATE TLocalRecordFileInfo SET StartTime = ?, EndTime = ? WHERE ID = ?"),
                {timeText(info->StartTime), timeText(info->EndTime), info->ID}, "ZKLocalRecordFileInfoTable::updateTimes");
}

bool ZKLocalRecordFileInfoTable::deleteById(qint64 id)
{
    if (exec(QStringLiteral("DELETE FROM TLocalRecordFileInfo WHERE ID = ?"), {id}, "ZKLocalRecordFileInfoTable::deleteById"))
        return true;
    return false;
}

bool ZKLocalRecordFileInfoTable::deleteAll()
{
    if (exec(QStringLiteral("DELETE FROM TLocalRecordFileInfo"), {}, "ZKLocalRecordFileInfoTable::deleteAll"))
        return true;
    return false;
}

QList<ZKLocalRecordFileInfo *> ZKLocalRecordFileInfoTable::selectAll()
{
    return selectWhere(QString());
}

QList<ZKLocalRecordFileInfo *> ZKLocalRecordFileInfoTable::selectOpen(bool skipUnreadable)
{
    // The brackets keep the OR terms together when the AND follows; without them an unreadable row
    // with no start time would still be selected. The trailing space matters too, because
    // selectWhere puts ORDER BY directly behind this text.
    const QString open = QStringLiteral("(StartTime IS NULL OR StartTime = '' OR EndTime IS NULL OR EndTime = '') ");
    return selectWhere(QStringLiteral("WHERE ") + open + (skipUnreadable ? QStringLiteral("AND Unreadable = 0 ") : QString()));
}

QList<std::pair<qint64, QString>> ZKLocalRecordFileInfoTable::selectPaths()
{
    QList<std::pair<qint64, QString>> out;
    if (!isConnected())
        return out;
    QSqlQuery q = freshQuery();
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT ID, filePath FROM TLocalRecordFileInfo"))) {
        qWarning("ZKLocalRecordFileInfoTable::selectPaths: %s", qPrintable(q.lastError().text()));
        return out;
    }
    while (q.next())
        out.append({q.value(0).toLongLong(), q.value(1).toString()});
    // next() returns false both at the end and on an error, so the error is checked here. A
    // partial list is dropped, as a caller could take the rows it lacks for files that are not in
    // the index.
    if (q.lastError().isValid()) {
        qWarning("ZKLocalRecordFileInfoTable::selectPaths: %s", qPrintable(q.lastError().text()));
        return {};
    }
    return out;
}

QStringList ZKLocalRecordFileInfoTable::newestPathsBelow(const QString &folder, int limit)
{
    QStringList out;
    if (!isConnected() || folder.isEmpty())
        return out;
    QString prefix = QDir::toNativeSeparators(QDir::cleanPath(QDir::fromNativeSeparators(folder)));
    // The closing separator keeps the match to whole folder names: "/rec/" does not match
    // "/record/a.mp4", while "/rec" would.
    if (!prefix.endsWith(QDir::separator()))
        prefix += QDir::separator();
    QSqlQuery q = freshQuery();
    q.setForwardOnly(true);
    // instr, not LIKE: a folder name may hold "%" or "_".
    if (!q.prepare(QStringLiteral("SELECT filePath FROM TLocalRecordFileInfo WHERE instr(filePath, ?) = 1 "
                                  "ORDER BY ID DESC LIMIT ?"))) {
        qWarning("ZKLocalRecordFileInfoTable::newestPathsBelow: %s", qPrintable(q.lastError().text()));
        return out;
    }
    q.addBindValue(prefix);
    q.addBindValue(limit);
    if (!q.exec()) {
        qWarning("ZKLocalRecordFileInfoTable::newestPathsBelow: %s", qPrintable(q.lastError().text()));
        return out;
    }
    while (q.next())
        out.append(q.value(0).toString());
    return out;
}

// An empty list succeeds without running a statement. After a failure the earlier batches stay
// deleted unless the caller's transaction is rolled back.
bool ZKLocalRecordFileInfoTable::deleteByIds(const QList<qint64> &ids)
{
    if (!isConnected())
        return false;
    // A few hundred IDs a statement: one statement per row costs seconds for a month's rows.
    constexpr qsizetype kBatch = 500;
    QSqlQuery q = freshQuery();
    qsizetype prepared = 0;
    for (qsizetype from = 0; from < ids.size(); from += kBatch) {
        const qsizetype count = std::min(kBatch, ids.size() - from);
        // The statement is prepared again only when the batch size changes: 1200 IDs run as 500,
        // 500 and 200 with two preparations.
        if (count != prepared) {
            QStringList marks(count, QStringLiteral("?"));
            if (!q.prepare(QStringLiteral("DELETE FROM TLocalRecordFileInfo WHERE ID IN (%1)")
                               .arg(marks.join(QLatin1Char(','))))) {
                qWarning("ZKLocalRecordFileInfoTable::deleteByIds: %s", qPrintable(q.lastError().text()));
                return false;
            }
            prepared = count;
        }
        // Each mark is bound again for each batch, so no ID of the batch before remains in a
        // reused statement.
        for (qsizetype i = 0; i < count; ++i)
            q.bindValue(int(i), ids.at(from + i));
        if (!q.exec()) {
            qWarning("ZKLocalRecordFileInfoTable::deleteByIds: %s", qPrintable(q.lastError().text()));
            return false;
        }
    }
    return true;
}

bool ZKLocalRecordFileInfoTable::markUnreadable(qint64 id)
{
    return exec(QStringLiteral("UPDATE TLocalRecordFileInfo SET Unreadable = 1 WHERE ID = ?"), {id},
                "ZKLocalRecordFileInfoTable::markUnreadable");
}

bool ZKLocalRecordFileInfoTable::upgradeUnreadableColumn()
{
    if (!isConnected())
        return false;
    QSqlQuery q = freshQuery();
    // Used as a probe: it fails when the column is missing but succeeds on an empty table, so
    // calling this again after the upgrade changes nothing.
    if (q.exec(QStringLiteral("SELECT Unreadable FROM TLocalRecordFileInfo LIMIT 1")))
        return true;
    // The default of 0 counts the existing rows as not yet found unreadable, so selectOpen still
    // returns them.
    if (!q.exec(QStringLiteral("ALTER TABLE TLocalRecordFileInfo ADD Unreadable INTEGER NOT NULL DEFAULT 0"))) {
        qWarning("ZKLocalRecordFileInfoTable::upgradeUnreadableColumn: %s", qPrintable(q.lastError().text()));
        return false;
    }
    return true;
}

// The condition is pasted into the SQL text, not bound, so it must be fixed text and never hold a
// value from outside. It is either empty or ends in a space.
QList<ZKLocalRecordFileInfo *> ZKLocalRecordFileInfoTable::selectWhere(const QString &where)
{
    QList<ZKLocalRecordFileInfo *> out;
    if (!exec(QStringLiteral("SELECT ID, GroupDevId, ChannelId, filePath, SaveTime, StartTime, EndTime "
                             "FROM TLocalRecordFileInfo %1ORDER BY ID ASC").arg(where),
              {}, "ZKLocalRecordFileInfoTable::select"))
        return out;
    // Rows come in the order they were written: the save times of the hour the clock repeats
    // sort wrong as text. The start and end are the device's wall clock, read as it gives them.
    const auto timeOf = [](const QVariant &v) {
        return QDateTime::fromString(v.toString(), ZKLocalRecordFileInfo::kTimeFormat);
    };
    const auto deviceTimeOf = [](const QVariant &v) {
        return FileSearch::deviceTimeFromText(v.toString(), ZKLocalRecordFileInfo::kTimeFormat);
    };
    // The rows are read from the member query that exec also uses, so no other statement may run
    // through this object inside the loop.
    while (query.next()) {
        auto *info = new ZKLocalRecordFileInfo;
        info->ID = query.value(0).toLongLong();
        info->GroupDevId = query.value(1).toLongLong();
        info->ChannelId = query.value(2).toLongLong();
        info->filePath = query.value(3).toString();
        info->SaveTime = timeOf(query.value(4));
        info->StartTime = deviceTimeOf(query.value(5));
        info->EndTime = deviceTimeOf(query.value(6));
        // A row with only one of its times counts as open, as it does in selectOpen. Text that
        // does not parse gives an invalid time and so leaves the entry open as well.
        info->closed = info->StartTime.isValid() && info->EndTime.isValid();
        out.append(info);
    }
    return out;
}

ZKLocalRecordFileEntry ZKLocalRecordFileEntry::of(const ZKLocalRecordFileInfo &info)
{
    ZKLocalRecordFileEntry entry;
    entry.ID = info.ID;
    entry.GroupDevId = info.GroupDevId;
    entry.ChannelId = info.ChannelId;
    entry.filePath = info.filePath;
    entry.SaveTime = info.SaveTime;
    entry.StartTime = info.StartTime;
    entry.EndTime = info.EndTime;
    entry.closed = info.closed;
    entry.recording = info.recording;
    return entry;
}

// Works on the paths with forward slashes and writes them back in native form. With the prefixes
// "/a/rec/" and "/b/", "/a/rec/1/x.mp4" becomes "/b/1/x.mp4".
int ZKLocalRecordFileInfoTable::moveFolder(const QString &from, const QString &to)
{
    const QString oldFolder = folderPrefix(from);
    const QString newFolder = folderPrefix(to);
    QList<std::pair<qint64, QString>> moved;
    // The new paths are collected before the first update, so the table is not changed while it is
    // being read, and no transaction is opened when nothing matches.
    for (const auto &[id, stored] : selectPaths()) {
        const QString path = QDir::fromNativeSeparators(stored);
        // The comparison is case-sensitive, so a folder spelled with other capitals does not
        // match.
        if (path.startsWith(oldFolder))
            moved.append({id, QDir::toNativeSeparators(newFolder + path.mid(oldFolder.size()))});
    }
    if (moved.isEmpty())
        return 0;
    ZKDbTransaction transaction;
    if (!transaction.begun())
        return -1;
    for (const auto &[id, path] : std::as_const(moved))
        if (!exec(QStringLiteral("UPDATE TLocalRecordFileInfo SET filePath = ? WHERE ID = ?"), {path, id},
                  "ZKLocalRecordFileInfoTable::moveFolder"))
            return -1; // the transaction's end rolls back
    return transaction.commit() ? int(moved.size()) : -1;
}
