/*
 * Gives each database test its own copy of the default database in a temporary folder, with short
 * helpers that run SQL and add users. The constructor sets up the password cipher and the
 * interface texts, copies the file and then points ZKDatabase at the copy. The helpers are static
 * and find the copy through that file name, so a fixture must be alive while they run.
 */
#pragma once

#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include "common/passwordcipher.h"
#include "common/uitexttable.h"
#include "db/zkdatabase.h"
#include "db/zkuser.h"
#include "db/zkusertable.h"
#include "programdir.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// A fresh copy of the shipped default database for every test, reached through the gate.
class DbFixture
{
public:
    DbFixture()
    {
        PasswordCipher::setHashIterations(1000); // fast hashes; stored hashes carry their count
        PasswordCipher::setSecretKeyFile(m_dir.filePath(QStringLiteral("secret.key")));
        // The text table outlives the fixture, so it is loaded only when absent or empty.
        if (!uiTextTable() || uiTextTable()->count() == 0)
            loadUiTextTable((orvadexProgramDir() + QStringLiteral("/Language/ENU.xml")));
        AppConfig::instance();
        m_path = m_dir.filePath(QStringLiteral("user.db"));
        QFile::copy((orvadexProgramDir() + QStringLiteral("/default.db")), m_path);
        // QFile::copy() takes over the source's permissions, which may be read-only, and the tests
        // have to write.
        QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        ZKUserTable::resetVersionCheck();
        ZKDatabase::setDatabaseFileName(m_path);
    }
    ~DbFixture()
    {
        Model_ServiceLocator::setCurUser(nullptr);
        ZKDatabase::setDatabaseFileName(QString());
    }
    QString path() const { return m_path; }
    QString folder() const { return m_dir.path(); }

    // Runs SQL on the test thread's connection, failing the test on an error.
    static void sql(const QString &statement, const QVariantList &values = {})
    {
        ZKDatabase db;
        QVERIFY2(db.exec(statement, values, "test"), qPrintable(statement));
    }
    static QVariant scalar(const QString &statement, const QVariantList &values = {})
    {
        ZKDatabase db;
        // A failed statement and an empty result both give an invalid QVariant.
        if (!db.exec(statement, values, "test") || !db.query.next())
            return {};
        return db.query.value(0);
    }

    static ZKUser *addUser(const QString &name, int type, qint64 parent, const QString &password = QStringLiteral("secret1"))
    {
        auto *u = new ZKUser;
        u->Name = name;
        u->Type = qint8(type);
        u->ParentUserID = parent;
        u->Password = password;
        ZKUserTable table;
        const int r = table.addUser(u);
        // On any result but Added the object is deleted here, so callers get null.
        if (r != ZKUserTable::Added) {
            qWarning("addUser %s failed: %d", qPrintable(name), r);
            delete u;
            return nullptr;
        }
        return u;
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
};
