/*
 * Carries the user's data from an old settings file and an old SQLite database into the new ones.
 * Settings are merged key by key, with the new file's values winning except for the current
 * language. The database is copied table by table inside one transaction on the new file, with its
 * triggers dropped first and created again before the commit. A failure on the way rolls the new
 * database back and keeps the old file, which is removed only after a commit and on request.
 */
#include "zkmigration.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QSet>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

namespace {

const QString kLanguageCurrent = QStringLiteral("function-customize/LanguageCurrent");
const QString kLanguageMask = QStringLiteral("function-customize/LanguageMask");
// Adding a connection under a name in use replaces that connection, and both names are removed at
// the end of mergeOldDatabase(). Nothing else may be using them while it runs.
const QString kOldConnection = QStringLiteral("sqlite_connection_back");
const QString kNewConnection = QStringLiteral("sqlite_connection");

// Table and column names come from the databases' own catalogues; they still go into the
// statement only as quoted identifiers.
QString identifier(const QString &name)
{
    // Doubling is how SQL writes a quote inside a quoted name: a"b becomes "a""b".
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// SQLite keeps the "sqlite_" names for its own tables. "old" counts anywhere in the name and in
// either letter case, so "users_OLD" is left out and so is "threshold".
bool skippedTable(const QString &name)
{
    return name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive)
        || name.contains(QLatin1String("old"), Qt::CaseInsensitive);
}

bool tableColumns(QSqlDatabase &db, const QString &table, QStringList *names)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(identifier(table)))) {
        qWarning() << "migration: cannot read the columns of" << table << q.lastError().text();
        return false;
    }
    while (q.next())
        names->append(q.value(1).toString());
    return true;
}

bool tableNames(QSqlDatabase &db, QStringList *names)
{
    QSqlQuery q(db);
    // In creation order, so that tables other tables refer to come first.
    if (!q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid"))) {
        qWarning() << "migration: cannot list the tables of" << db.databaseName() << q.lastError().text();
        return false;
    }
    while (q.next())
        names->append(q.value(0).toString());
    return true;
}

// The new database's triggers would add rows of their own for every copied row (rights of
// administrators for each device and channel), duplicating the rows copied after them. They are
// dropped for the copy and created again inside the same transaction.
bool dropTriggers(QSqlDatabase &db, QList<QPair<QString, QString>> *triggers)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND sql IS NOT NULL")))
        return false;
    while (q.next())
        triggers->append({q.value(0).toString(), q.value(1).toString()});
    // The list is complete before the first drop, and finish() ends the select that was reading
    // the very catalogue about to change.
    q.finish();
    for (const auto &t : std::as_const(*triggers)) {
        if (!q.exec(QStringLiteral("DROP TRIGGER %1").arg(identifier(t.first)))) {
            qWarning() << "migration: cannot set trigger" << t.first << "aside" << q.lastError().text();
            return false;
        }
    }
    return true;
}

// The catalogue keeps each trigger's CREATE statement as text, so running it again is enough.
// After a failure here or in dropTriggers(), the caller's rollback brings the triggers back.
bool restoreTriggers(QSqlDatabase &db, const QList<QPair<QString, QString>> &triggers)
{
    QSqlQuery q(db);
    for (const auto &t : triggers) {
        if (!q.exec(t.second)) {
            qWarning() << "migration: cannot restore trigger" << t.first << q.lastError().text();
            return false;
        }
    }
    return true;
}

} // namespace

bool mergeOldSettings(const QString &newFile, const QString &oldFile, bool removeOld)
{
    if (!QFileInfo::exists(oldFile))
        return true;
    {
        // The block destroys both settings objects before the old file is removed, so neither
        // still works on it.
        QSettings newSettings(newFile, QSettings::IniFormat);
        QSettings oldSettings(oldFile, QSettings::IniFormat);
        // Taken before the first write, so it lists just the keys the new file brought along.
        const QStringList newKeys = newSettings.allKeys();
        const QSet<QString> present(newKeys.cbegin(), newKeys.cend());

        if (oldSettings.contains(kLanguageCurrent)) {
            // Languages are bits. With mask 5 an old language of 4 is taken over, since 5 & 4 is
            // 4, and replaces the new file's choice; 2 is refused, since 5 & 2 is 0. A missing
            // value counts as 1.
            const uint mask = newSettings.value(kLanguageMask, 1u).toUInt();
            const uint current = oldSettings.value(kLanguageCurrent, 1u).toUInt();
            if ((mask & current) != 0)
                newSettings.setValue(kLanguageCurrent, current);
        }
        for (const QString &key : oldSettings.allKeys()) {
            // The language was decided above: a language the new mask refuses stays out even
            // when the new file has no current language of its own.
            if (key == kLanguageCurrent || present.contains(key))
                continue;
            newSettings.setValue(key, oldSettings.value(key));
        }
        newSettings.sync();
    }
    if (removeOld)
        QFile::remove(oldFile);
    return true;
}

// Both databases must be open and the new one inside a transaction: on false, rows already
// inserted stay until the caller rolls back.
bool copyOldTable(QSqlDatabase &oldDb, QSqlDatabase &newDb, const QString &table)
{
    QStringList oldColumns;
    QStringList newColumns;
    if (!tableColumns(oldDb, table, &oldColumns) || !tableColumns(newDb, table, &newColumns))
        return false;
    if (oldColumns.isEmpty())
        return true;
    // An old column without a counterpart would lose its data silently, so the copy is refused
    // before a row is read. Letter case is ignored, as SQLite does for column names.
    for (const QString &column : std::as_const(oldColumns)) {
        if (!newColumns.contains(column, Qt::CaseInsensitive)) {
            qWarning() << "migration: the new table" << table << "has no column" << column;
            return false;
        }
    }

    QStringList quoted;
    for (const QString &column : std::as_const(oldColumns))
        quoted << identifier(column);
    // The same list serves the SELECT and the INSERT, so value i belongs to placeholder i. Columns
    // id and name give INSERT INTO "t"("id", "name") VALUES(?, ?).
    const QString columnList = quoted.join(QStringLiteral(", "));

    QSqlQuery select(oldDb);
    // Rows are read once in order, so Qt need not keep those already passed in memory.
    select.setForwardOnly(true);
    // arg() with both texts at once replaces them in a single pass, so a "%2" inside a column name
    // is not taken for a place marker.
    if (!select.exec(QStringLiteral("SELECT %1 FROM %2").arg(columnList, identifier(table)))) {
        qWarning() << "migration: cannot read" << table << select.lastError().text();
        return false;
    }
    QStringList marks;
    for (int i = 0; i < oldColumns.size(); ++i)
        marks << QStringLiteral("?");
    QSqlQuery insert(newDb);
    // The column-list form also serves equal layouts; columns the new table added take their
    // defaults.
    if (!insert.prepare(QStringLiteral("INSERT INTO %1(%2) VALUES(%3)")
                            .arg(identifier(table), columnList, marks.join(QStringLiteral(", "))))) {
        qWarning() << "migration: cannot prepare the copy of" << table << insert.lastError().text();
        return false;
    }
    // Under SQLite's default conflict handling, a row whose unique key the new table already holds
    // fails, and with it the whole merge.
    while (select.next()) {
        for (int i = 0; i < oldColumns.size(); ++i)
            insert.bindValue(i, select.value(i));
        if (!insert.exec()) {
            qWarning() << "migration: cannot copy a row of" << table << insert.lastError().text();
            return false;
        }
    }
    // next() returns false at the end and on an error alike; lastError() tells the two apart.
    if (select.lastError().isValid()) {
        qWarning() << "migration: reading" << table << "failed" << select.lastError().text();
        return false;
    }
    return true;
}

bool mergeOldDatabase(const QString &newFile, const QString &oldFile, bool removeOld)
{
    if (!QFileInfo::exists(oldFile))
        return true;

    // Lives outside the block because removeDatabase() may run only after the database and query
    // objects inside it are gone; otherwise Qt warns that the connection is still in use.
    bool merged = false;
    {
        QSqlDatabase oldDb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kOldConnection);
        oldDb.setDatabaseName(oldFile);
        // Read-only keeps the backup unchanged, whatever happens to the copy.
        oldDb.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        QSqlDatabase newDb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kNewConnection);
        newDb.setDatabaseName(newFile);

        QStringList oldTables;
        QStringList newTables;
        if (!oldDb.open() || !newDb.open()) {
            qWarning() << "migration: cannot open" << oldFile << "or" << newFile;
        } else if (!tableNames(oldDb, &oldTables) || !tableNames(newDb, &newTables)) {
            // An unreadable backup is kept for the operator; the new database stays as shipped.
        } else {
            QSqlQuery(newDb).exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
            QList<QPair<QString, QString>> triggers;
            // SQLite includes schema changes in the transaction, so a rollback also undoes the
            // dropped triggers.
            bool ok = newDb.transaction() && dropTriggers(newDb, &triggers);
            for (const QString &table : std::as_const(oldTables)) {
                if (!ok)
                    break;
                // A table the new database lacks is passed over without failing the merge. The
                // names are compared with letter case here.
                if (skippedTable(table) || !newTables.contains(table))
                    continue;
                ok = copyOldTable(oldDb, newDb, table);
                if (!ok)
                    qWarning() << "migration: table" << table << "could not be carried over";
            }
            // The triggers are back before the commit, so the new file is never committed without
            // them.
            ok = ok && restoreTriggers(newDb, triggers) && newDb.commit();
            if (!ok)
                newDb.rollback();
            merged = ok;
        }
        oldDb.close();
        newDb.close();
    }
    QSqlDatabase::removeDatabase(kOldConnection);
    QSqlDatabase::removeDatabase(kNewConnection);

    if (!merged) {
        qWarning() << "migration: the database backup" << oldFile << "was not merged and is kept";
        return false;
    }
    // Reached only after a successful commit.
    if (removeOld)
        QFile::remove(oldFile);
    return true;
}
