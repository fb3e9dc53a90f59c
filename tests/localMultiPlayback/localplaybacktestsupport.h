#pragma once
// The console's models with a group of devices and record files entered in the index, for the
// local playback page, its panes and its record bars.
#include "../localrecord/recordenginetestsupport.h"
#include "deadport.h"

#include "../device/session/sessiontestsupport.h"

#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkchannelright.h"
#include "db/zkcuruserright.h"
#include "db/zkdevicesmodel.h"
#include "db/zkgroup.h"
#include "db/zkgroupdevice.h"
#include "db/zkgroupsmodel.h"
#include "db/zkuser.h"
#include "liveview/livesupport.h"
#include "localrecord/zklocalrecordfileinfo.h"
#include "localrecord/zklocalrecordfileinfosmng.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

inline QDateTime utcAt(const QDate &day, int h, int m, int s = 0)
{
    return QDateTime(day, QTime(h, m, s), Qt::UTC);
}

// Notices the panes and the page show, caught instead of shown.
struct NoticeCatcher {
    QStringList texts;
    NoticeCatcher()
    {
        LiveNotice::setSink([this](const QString &text, int) { texts << text; });
    }
    ~NoticeCatcher() { LiveNotice::setSink({}); }
};

class LocalPlaybackFixture
{
public:
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<TestSavePaths> paths;
    std::unique_ptr<Model_ServiceLocator> locator;
    QTemporaryDir files;
    ZKGroup *group = nullptr;
    int fileNo = 0;
    int devices = 0;

    bool setUp()
    {
        if (!initTestConfig() || !files.isValid())
            return false;
        loadEnglishTexts();
        db = std::make_unique<TestDatabase>();
        paths = std::make_unique<TestSavePaths>();
        delete ZKTreeModel::instance(); // the service locator makes the console's own
        locator = startModelsAsSuperUser();
        group = groups()->addGroup(QStringLiteral("Gate"));
        return group != nullptr;
    }

    void tearDown()
    {
        locator.reset();
        paths.reset();
        db.reset();
    }

    ZKGroupsModel *groups() const { return Model_ServiceLocator::groupsModel(); }
    ZKLocalRecordFileInfosMng *index() const { return Model_ServiceLocator::localRecordFileInfosMng(); }
    ZKTreeModel *tree() const { return ZKTreeModel::getInstance(); }

    // A device with the given channels, reached on a port where nothing answers.
    ZKGroupDevice *addDevice(const QString &name, int channels, int port = 0)
    {
        auto *device = new ZKDevice;
        device->Name = name;
        device->Address = QStringLiteral("127.0.0.1");
        device->Port = port ? port : deadPort();
        device->User = QStringLiteral("admin");
        device->Password = QStringLiteral("admin123");
        device->ChannelNum = unsigned(channels);
        device->devInfo.setByte(ZKDevInfoRecord::kAnalogChannels, quint8(channels));
        if (Model_ServiceLocator::devicesModel()->addDevice(device) != 0)
            return nullptr;
        groups()->addDeviceToGroup(device, groups()->indexOfGroup(group));
        return group->devices().last();
    }

    // A closed record file of the channel, on disk and in the index, handed to the tree.
    bool record(const ZKGroupChannel *channel, const QDateTime &start, const QDateTime &end)
    {
        const QString path = files.filePath(
            QStringLiteral("%1/f%2.mp4").arg(start.toString(QStringLiteral("yyyyMMdd"))).arg(++fileNo));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write("x") != 1)
            return false;
        file.close();
        ZKLocalRecordFileInfo *info = index()->createFileInfo(channel, path);
        info->SaveTime = start;
        index()->finishFileInfo(channel, quint64(start.toMSecsSinceEpoch()) * 1000, quint64(end.toMSecsSinceEpoch()) * 1000);
        tree()->addRecordFile(info);
        return true;
    }

    // Logs in an operator whose rights refuse local playback of the given channels.
    void loginOperatorWithout(const QList<qint64> &refused)
    {
        auto *guest = new ZKUser;
        guest->ID = 4242;
        guest->Name = QStringLiteral("guest");
        guest->Type = qint8(ZKUser::Operator);
        Model_ServiceLocator::setCurUser(guest);
        for (qint64 id : refused)
            refuseLocalPlayback(id);
    }

    void refuseLocalPlayback(qint64 channelId)
    {
        auto *right = new ZKChannelRight;
        right->setAll(Model_ServiceLocator::curUser()->ID, channelId);
        right->LocalPlayBack = false;
        Model_ServiceLocator::curUserRight()->channelRights().append(right);
    }

    void loginAdmin()
    {
        auto *admin = new ZKUser;
        admin->ID = 1;
        admin->Name = QStringLiteral("admin");
        admin->Type = qint8(ZKUser::SuperUser);
        Model_ServiceLocator::setCurUser(admin);
    }

    // The tree's own copy of a channel.
    ZKGroupChannel *copyOf(const ZKGroupChannel *channel) const { return tree()->channelById(channel->ID); }

    bool check(const ZKGroupChannel *channel) const
    {
        ZKGroupChannel *copy = copyOf(channel);
        return copy && tree()->setData(tree()->indexOfChannel(copy), 2, ZKTreeModel::kCheckRole);
    }
};
