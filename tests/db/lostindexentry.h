#pragma once

// A database whose index lost an entry, as a lost write to an index page leaves it: the row is in
// its table, the index has no entry for it, and every page on its own is sound.
#include "db/sqlfilesteps.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

namespace LostIndexEntry {

inline const QString kIndex = QStringLiteral("TLocalRecordFileInfo_SaveTime");
constexpr int kLostRow = 251;

inline QString recordRow(int id)
{
    return QStringLiteral("INSERT INTO TLocalRecordFileInfo(ID, GroupDevId, ChannelId, filePath, SaveTime, StartTime, "
                          "EndTime) VALUES(%1, 1, %2, '/video/1/%2/%1.zav', '20260101 %3:%4:00', '', '')")
        .arg(id)
        .arg(id % 4)
        .arg(id / 60 % 24, 2, 10, QLatin1Char('0'))
        .arg(id % 60, 2, 10, QLatin1Char('0'));
}

// Record files 1 to 300; the index keeps no entry for row kLostRow. The index's definition is
// narrowed while that row is written, then put back as it was.
inline bool damage(const QString &path)
{
    QString definition;
    {
        const QString name = QStringLiteral("lost-index-entry-read");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path);
            if (db.open()) {
                QSqlQuery q(db);
                if (q.exec(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = '%1'").arg(kIndex)) && q.next())
                    definition = q.value(0).toString();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    if (definition.isEmpty())
        return false;
    QStringList before;
    QStringList lost;
    for (int id = 1; id <= 300; ++id)
        (id < kLostRow ? before : lost) << recordRow(id);
    const auto setDefinition = [&](const QString &sql) {
        return QStringList{QStringLiteral("PRAGMA writable_schema = ON"),
                           QStringLiteral("UPDATE sqlite_master SET sql = '%1' WHERE name = '%2'").arg(sql, kIndex)};
    };
    return runSqlOnFile(path, before)
        && runSqlOnFile(path, setDefinition(definition + QStringLiteral(" WHERE ID <> %1").arg(kLostRow)))
        && runSqlOnFile(path, lost) && runSqlOnFile(path, setDefinition(definition));
}

} // namespace LostIndexEntry
