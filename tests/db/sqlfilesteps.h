#pragma once

// Statements run on a database file through a connection of their own, closed afterwards, so that
// the next step (or the code under test) reads the file and its catalogue afresh.
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

inline bool runSqlOnFile(const QString &path, const QStringList &statements)
{
    const QString name = QStringLiteral("sql-file-steps");
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        ok = db.open();
        QSqlQuery q(db);
        for (const QString &s : statements)
            ok = ok && q.exec(s);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}
