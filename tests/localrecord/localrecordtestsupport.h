#pragma once

#include "common/appconfig.h"
#include "common/appidentity.h"
#include "db/zkdatabase.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "device/session/zkdevice.h"
#include "programdir.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

// The settings and data folders of a test run of its own.
inline AppConfig *initTestConfig()
{
    initAppIdentity(QCoreApplication::applicationFilePath());
    appOrganizationName() = QStringLiteral("quillmar");
    return AppConfig::instance();
}

// A group device with one channel (and optionally its device), as the groups model holds them.
struct TestChannel {
    std::unique_ptr<ZKDevice> device;
    std::unique_ptr<ZKGroupDevice> groupDevice;
    ZKGroupChannel *channel = nullptr; // child of groupDevice

    TestChannel(const QString &deviceName, qint64 groupDeviceId, qint64 channelId, ushort no, int factoryType = -1)
    {
        groupDevice = std::make_unique<ZKGroupDevice>(deviceName, int(groupDeviceId), nullptr);
        channel = new ZKGroupChannel(QStringLiteral("ch"), int(channelId), groupDevice.get());
        channel->NO = no;
        if (factoryType >= 0) {
            device = std::make_unique<ZKDevice>();
            device->Name = deviceName;
            device->FactoryType = factoryType;
            channel->setDevice(device.get());
        }
    }
};

// A per-test copy of the shipped default database.
class RecordTestDatabase
{
public:
    // What was logged about this database is stored in it before its file goes.
    ~RecordTestDatabase()
    {
        if (ZKDatabase::databaseFileName() == m_dir.filePath(QStringLiteral("records.db")))
            ZKDatabase::setDatabaseFileName(QString());
    }

    bool create()
    {
        if (!m_dir.isValid())
            return false;
        const QString path = m_dir.filePath(QStringLiteral("records.db"));
        if (!QFile::copy((orvadexProgramDir() + QStringLiteral("/default.db")), path))
            return false;
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        ZKDatabase::setDatabaseFileName(path);
        return true;
    }

    int rows(const QString &where = QString())
    {
        ZKDatabase db(false);
        QSqlQuery q = db.freshQuery();
        if (!q.exec(QStringLiteral("SELECT count(*) FROM TLocalRecordFileInfo ") + where) || !q.next())
            return -1;
        return q.value(0).toInt();
    }

    QVariant value(const QString &column, qint64 id)
    {
        ZKDatabase db(false);
        QSqlQuery q = db.freshQuery();
        q.prepare(QStringLiteral("SELECT %1 FROM TLocalRecordFileInfo WHERE ID = ?").arg(column));
        q.addBindValue(id);
        if (!q.exec() || !q.next())
            return {};
        return q.value(0);
    }

private:
    QTemporaryDir m_dir;
};
