#pragma once
// Shared fixtures of the device-session and device-table tests: a fresh copy of the shipped
// database with its own secret key, the English texts, and hooks that record every call the
// sessions and tree records make into the subsystems above them.
#include "common/model_servicelocator.h"
#include "common/passwordcipher.h"
#include "common/uitexttable.h"
#include "db/zkdatabase.h"
#include "db/zkdevicetable.h"
#include "db/zkuser.h"
#include "db/zkvirtualchanneltable.h"
#include "device/session/zksubsystemhooks.h"
#include "programdir.h"

#include <QFile>
#include <QtEndian>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// The row of a user a test logs in by hand: the log entries it makes name it. Without a type, so
// the rights triggers give it nothing.
inline void storeTestUserRow(qint64 id, const QString &name)
{
    ZKDatabase db;
    db.exec(QStringLiteral("INSERT OR IGNORE INTO TUser(ID, Name) VALUES(?, ?)"), {id, name}, "test");
}

struct TestDatabase
{
    QTemporaryDir dir;
    QString path;
    QString previous; // in use again once this one goes, while it is there

    // Copies the shipped default database (or uses the given file) and points this process at it.
    explicit TestDatabase(const QString &source = (orvadexProgramDir() + QStringLiteral("/default.db")))
    {
        path = dir.filePath(QStringLiteral("test.db"));
        if (!source.isEmpty())
            QFile::copy(source, path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        PasswordCipher::setSecretKeyFile(dir.filePath(QStringLiteral("secret.key")));
        previous = ZKDatabase::databaseFileName();
        ZKDatabase::setDatabaseFileName(path);
        {
            ZKDatabase db;
            db.openFile(path);
        }
        ZKDeviceTable::resetMigrations();
        ZKVirtualChannelTable::resetMigrations();
        // The user already logged in names the entries logged from now on.
        if (const ZKUser *user = Model_ServiceLocator::curUser())
            storeTestUserRow(user->ID, user->Name);
    }
    // What was logged about this database is stored in it before its file goes.
    ~TestDatabase()
    {
        if (ZKDatabase::databaseFileName() == path)
            ZKDatabase::setDatabaseFileName(QFile::exists(previous) ? previous : QString());
    }
};

// Reads through a connection of its own, as a restarted process would: it sees only what was
// committed, never what an open transaction holds.
inline QVariant committedScalar(const QString &sql, const QVariantList &values = {})
{
    const QString name = QStringLiteral("observer");
    QVariant result;
    {
        QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                       : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(ZKDatabase::databaseFileName());
        if (!db.isOpen() && !db.open())
            return {};
        QSqlQuery q(db);
        q.prepare(sql);
        for (const QVariant &v : values)
            q.addBindValue(v);
        if (q.exec() && q.next())
            result = q.value(0);
        db.close();
    }
    return result;
}

// The console's models with the super user logged in, as after a login.
inline std::unique_ptr<Model_ServiceLocator> startModelsAsSuperUser()
{
    storeTestUserRow(1, QStringLiteral("admin"));
    auto locator = std::make_unique<Model_ServiceLocator>();
    locator->createBaseModels();
    auto *user = new ZKUser;
    user->ID = 1;
    user->Name = QStringLiteral("admin");
    user->Type = qint8(ZKUser::SuperUser);
    Model_ServiceLocator::setCurUser(user);
    locator->createModels();
    return locator;
}

inline void loadEnglishTexts()
{
    loadUiTextTable((orvadexProgramDir() + QStringLiteral("/Language/ENU.xml")));
}

class RecordingHooks : public ZKSubsystemHooks
{
public:
    RecordingHooks() { setSubsystemHooks(this); }
    ~RecordingHooks() override { setSubsystemHooks(nullptr); }

    QStringList toasts;
    QStringList calls;
    QList<QPair<ZKGroup *, ZKGroupDevice *>> groupRepaints;
    QList<ZKGroupChannel *> channelRepaints;
    QList<QPair<int, int>> alarms;
    QList<std::array<uint32_t, 8>> onlineMasks;
    QHash<qint64, ZKDevice *> devices;

    int count(const QString &call) const { return int(calls.count(call)); }

    void updateDeviceViews(ZKDevice *, bool) override { calls << QStringLiteral("updateDeviceViews"); }
    void updateDeviceStatus(ZKDevice *) override { calls << QStringLiteral("updateDeviceStatus"); }
    void handleChannelAlarm(ZKDevice *, int, const QByteArray &) override { calls << QStringLiteral("handleChannelAlarm"); }
    void notifyInAnalysis(ZKDevice *, int m) override { calls << QStringLiteral("notifyInAnalysis %1").arg(m); }
    void updateChannelState(ZKDevice *, int ch, int st) override
    {
        calls << QStringLiteral("updateChannelState %1 %2").arg(ch).arg(st);
    }
    void updateChannelOnline(ZKDevice *, const uint32_t *mask) override
    {
        std::array<uint32_t, 8> m{};
        std::copy_n(mask, 8, m.begin());
        onlineMasks.append(m);
        calls << QStringLiteral("updateChannelOnline");
    }
    void updateLiveCellIcons(const QByteArray &, ZKDevice *) override { calls << QStringLiteral("updateLiveCellIcons"); }
    void cacheHddAlarm(ZKDevice *, const QByteArray &data) override
    {
        calls << QStringLiteral("cacheHddAlarm %1").arg(data.size());
    }
    void updateFtpUpgrade(ZKDevice *, int state, int progress, bool remove) override
    {
        calls << QStringLiteral("updateFtpUpgrade %1 %2 %3").arg(state).arg(progress).arg(remove ? QStringLiteral("true") : QStringLiteral("false"));
    }
    void offerFtpUpgrade(ZKDevice *) override { calls << QStringLiteral("offerFtpUpgrade"); }
    void startFtpUpgrade(ZKDevice *) override { calls << QStringLiteral("startFtpUpgrade"); }
    void countLastRecordReport() override { calls << QStringLiteral("countLastRecordReport"); }
    void onLiveStreamStopped(ZKDevice *) override { calls << QStringLiteral("onLiveStreamStopped"); }
    void onPlaybackStopped() override { calls << QStringLiteral("onPlaybackStopped"); }
    void refreshChannelStates(ZKDevice *) override { calls << QStringLiteral("refreshChannelStates"); }
    void renameDeviceInGroups(ZKDevice *, const QString &name) override
    {
        calls << QStringLiteral("renameDeviceInGroups %1").arg(name);
    }
    void closeDeviceChannels(ZKDevice *) override { calls << QStringLiteral("closeDeviceChannels"); }
    void refreshChannelOf(ZKGroupDevice *, ZKGroupChannel *channel) override { channelRepaints << channel; }
    void refreshGroupDevice(ZKGroup *g, ZKGroupDevice *gd) override { groupRepaints << qMakePair(g, gd); }
    // (channel index from word 0, alarm type)
    void addAlarm(ZKGroupDevice *, const QByteArray &block, int type) override
    {
        alarms << qMakePair(block.size() >= 4 ? int(qFromLittleEndian<int32_t>(block.constData())) : -1, type);
    }
    void stopChannelAlarmActions(ZKGroupChannel *) override { calls << QStringLiteral("stopChannelAlarmActions"); }
    void cancelChannelRecord(ZKGroupChannel *) override { calls << QStringLiteral("cancelChannelRecord"); }
    ZKDevice *deviceById(qint64 id) override { return devices.value(id); }
    void toast(const QString &text) override { toasts << text; }
};
