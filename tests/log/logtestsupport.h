#pragma once

#include "db/zkdatabase.h"
#include "log/zkloguser.h"
#include "programdir.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

// Makes the logs see a logged-in user of the given type (0 super user); ID 0: nobody.
inline void setCurrentLogUser(qint64 id, int type)
{
    if (id == 0) {
        setLogUserSource({});
        return;
    }
    setLogUserSource([id, type] { return LogUser{id, type == 0}; });
}

// A per-test copy of the shipped default database, with the rows the log tests name.
class LogTestDatabase
{
public:
    // What was logged about this database is stored in it before its file goes.
    ~LogTestDatabase()
    {
        if (!m_path.isEmpty() && ZKDatabase::databaseFileName() == m_path)
            ZKDatabase::setDatabaseFileName(QString());
    }

    bool create()
    {
        if (!m_dir.isValid())
            return false;
        m_path = m_dir.filePath(QStringLiteral("logs.db"));
        if (!QFile::copy((orvadexProgramDir() + QStringLiteral("/default.db")), m_path))
            return false;
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
        ZKDatabase::setDatabaseFileName(m_path);
        // Tables of other subsystems that the log rows refer to, where this build lacks them.
        return exec("CREATE TABLE IF NOT EXISTS TUser(ID INTEGER PRIMARY KEY, Name TEXT, Password TEXT, Type INTEGER, "
                    "ParentUserID INTEGER)")
            && exec("CREATE TABLE IF NOT EXISTS TGroup(ID INTEGER PRIMARY KEY, Name TEXT)")
            && exec("CREATE TABLE IF NOT EXISTS TGroupDevice(ID INTEGER PRIMARY KEY, Name TEXT)")
            && exec("CREATE TABLE IF NOT EXISTS TGroupChannel(ID INTEGER PRIMARY KEY, Name TEXT)");
    }

    QString path() const { return m_path; }

    bool exec(const char *sql, const QVariantList &values = {})
    {
        ZKDatabase db(false);
        return db.exec(QString::fromUtf8(sql), values, "log test");
    }

    QSqlQuery query(const char *sql)
    {
        ZKDatabase db(false);
        QSqlQuery q = db.freshQuery();
        if (!q.exec(QString::fromUtf8(sql)))
            qWarning("log test: %s", qPrintable(q.lastError().text()));
        return q;
    }

    int count(const char *table)
    {
        QSqlQuery q = query(QByteArray("SELECT count(*) FROM ") + table);
        return q.next() ? q.value(0).toInt() : -1;
    }

    void addUser(qint64 id, const char *name, int type, qint64 parent)
    {
        QVERIFY(exec("INSERT INTO TUser(ID, Name, Password, Type, ParentUserID) VALUES(?, ?, '', ?, ?)",
                     {id, QString::fromUtf8(name), type, parent > 0 ? QVariant(parent) : QVariant()}));
    }

    void addObjects(qint64 group, const char *groupName, qint64 device, const char *deviceName, qint64 channel,
                    const char *channelName)
    {
        QVERIFY(exec("INSERT INTO TGroup(ID, Name) VALUES(?, ?)", {group, QString::fromUtf8(groupName)}));
        QVERIFY(exec("INSERT INTO TGroupDevice(ID, Name) VALUES(?, ?)", {device, QString::fromUtf8(deviceName)}));
        QVERIFY(exec("INSERT INTO TGroupChannel(ID, Name) VALUES(?, ?)", {channel, QString::fromUtf8(channelName)}));
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
};
