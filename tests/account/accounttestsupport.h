/*
 * Sets up the state the account tests start from: users stored at three levels, the models built
 * around a login as super, then one group filled with devices. The constructor does all of it in a
 * fixed order, because each user needs the ID of its creator and the group and device models are
 * reached through the locator. The static helpers either go through the users model, as login()
 * and listed() do, or read and write the right tables directly. A test can therefore compare what
 * the models did with what is stored.
 */
#pragma once
// The users and rights fixture of the account tests: a fresh database with a tree of users,
// the service locator with its models, and one group of devices with channels.
#include "db/dbtestsupport.h"
#include "deadport.h"

#include "account/startuplogin.h"
#include "db/zkchannelright.h"
#include "db/zkdeviceright.h"
#include "db/zkdevicesmodel.h"
#include "db/zkgroup.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "db/zkgroupsmodel.h"
#include "db/zkuserbaseright.h"
#include "db/zkusersmodel.h"
#include "device/session/zkdevice.h"
#include "device/session/zkdevinforecord.h"

#include <memory>

// super (0) -> admin1 (1) -> op1, op2 (2); op1 -> grand (2). Every password is "secret1".
struct AccountRightsFixture {
    // Members are destroyed in reverse order, so the database outlives the locator and its models.
    DbFixture db;
    Model_ServiceLocator locator;
    std::unique_ptr<ZKUser> super, admin, op1, op2, grand;
    ZKGroup *group = nullptr;

    explicit AccountRightsFixture(int devices = 2, int channelsPerDevice = 2)
    {
        // The configuration is one shared instance, so a value left by an earlier test would carry
        // over into this one.
        AppConfig::instance()->twoLevelPermission.setValue(false);
        AppConfig::instance()->setFlag(31, false);
        locator.createBaseModels();
        installSwitchUserConfirmation();
        // The fixture owns these objects, while listed() hands out the model's own. Each ID is
        // filled in before the next user names it as creator.
        super.reset(DbFixture::addUser(QStringLiteral("super"), 0, -1));
        admin.reset(DbFixture::addUser(QStringLiteral("admin1"), 1, super->ID));
        op1.reset(DbFixture::addUser(QStringLiteral("op1"), 2, admin->ID));
        op2.reset(DbFixture::addUser(QStringLiteral("op2"), 2, admin->ID));
        grand.reset(DbFixture::addUser(QStringLiteral("grand"), 2, op1->ID));
        // Written before the first login, because rights are read at login. Super, the one user of
        // type 0, is left out.
        DbFixture::sql(QStringLiteral("UPDATE TUser SET DeviceOP=1, GroupOP=1, LogOP=1, EmapOP=1, LocalRecordSchuOP=1, "
                                      "AlarmConfig=1, GetReportOP=1 WHERE Type <> 0"));
        login(QStringLiteral("super"));
        locator.createModels();
        ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
        group = groups->addGroup(QStringLiteral("Hall"));
        for (int d = 0; d < devices; ++d) {
            auto *device = new ZKDevice;
            device->Name = QStringLiteral("Camera %1").arg(d + 1);
            device->Address = QStringLiteral("127.0.0.1");
            device->Port = deadPort();
            device->ChannelNum = unsigned(channelsPerDevice);
            // The channel count is given twice and both must agree. This one is a single byte, so
            // 256 would be stored as 0 while ChannelNum still says 256.
            device->devInfo.setByte(ZKDevInfoRecord::kAnalogChannels, uint8_t(channelsPerDevice));
            // Ends the whole test program, so that no test runs on with fewer devices than it
            // asked for.
            if (Model_ServiceLocator::devicesModel()->addDevice(device) != 0) qFatal("device not added");
            groups->addDeviceToGroup(device, groups->indexOfGroup(group));
        }
    }
    // Tests such as buttonRules() switch this on, and a failed check returns early, so the reset
    // sits here and not in the tests.
    ~AccountRightsFixture() { AppConfig::instance()->twoLevelPermission.setValue(false); }

    static ZKUsersModel *users() { return Model_ServiceLocator::usersModel(); }
    static bool login(const QString &name, const QString &password = QStringLiteral("secret1"))
    {
        return users()->login(name, password);
    }
    // The listed user of that name (owned by the model).
    static ZKUser *listed(const QString &name)
    {
        // The match is exact, and the list depends on who is logged in: after a login as op2,
        // asking for op1 gives null.
        for (ZKUser *u : users()->users())
            if (u->Name == name)
                return u;
        return nullptr;
    }
    QList<ZKGroupChannel *> channels() const
    {
        QList<ZKGroupChannel *> out;
        for (ZKGroupDevice *gd : group->devices())
            out << gd->channels();
        return out;
    }
    QList<ZKDevice *> devices() const { return Model_ServiceLocator::devicesModel()->devices(); }

    // The stored flag of a user's channel right; -1 when there is no row.
    static int channelFlag(qint64 userId, qint64 channelId, const QString &column)
    {
        // The column name is pasted into the text because a placeholder can bind values only. The
        // -1 keeps a missing row apart from a stored 0.
        const QVariant v = DbFixture::scalar(
            QStringLiteral("SELECT %1 FROM TChannelRight WHERE UserID = ? AND GroupChannelID = ?").arg(column), {userId, channelId});
        return v.isValid() ? v.toInt() : -1;
    }
    static int deviceFlag(qint64 userId, qint64 deviceId, const QString &column)
    {
        const QVariant v = DbFixture::scalar(
            QStringLiteral("SELECT %1 FROM TDeviceRight WHERE UserID = ? AND DeviceID = ?").arg(column), {userId, deviceId});
        return v.isValid() ? v.toInt() : -1;
    }
    static int moduleFlag(qint64 userId, const QString &column)
    {
        // A user without a row gives 0 here, the same as a cleared flag.
        return DbFixture::scalar(QStringLiteral("SELECT %1 FROM TUser WHERE ID = ?").arg(column), {userId}).toInt();
    }
    // Gives a user a full channel right row (or the given flags) without the cascade.
    static void setChannelRow(qint64 userId, qint64 channelId, const QList<bool> &flags = QList<bool>(8, true))
    {
        // Removing the old row first leaves one row per user and channel. A user who is already
        // logged in keeps the rights read before, so log in after this call.
        DbFixture::sql(QStringLiteral("DELETE FROM TChannelRight WHERE UserID = ? AND GroupChannelID = ?"), {userId, channelId});
        // Two IDs and eight flags fill the ten placeholders, so a caller's list needs exactly
        // eight entries in the column order below: entry 0 is LiveView, entry 7 LocalPlayBack.
        QVariantList values{userId, channelId};
        for (bool f : flags)
            values << int(f);
        DbFixture::sql(QStringLiteral("INSERT INTO TChannelRight(UserID, GroupChannelID, LiveView, PTZControl, Capture, Record, "
                                      "Playback, DownloadRecord, RemoteRecord, LocalPlayBack) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                       values);
    }
};
