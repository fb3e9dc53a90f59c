#pragma once
// Maps with pictures of a chosen size and a device with channels in the console's tree, for the
// tests of the map canvas and the e-map page.

#include "emapconsole.h"

#include "db/zkdevicetable.h"
#include "db/zkgroup.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "db/zkgroupsmodel.h"
#include "device/session/zkdevice.h"
#include "emap/zkpiclable.h"

#include <QTemporaryDir>

struct EmapCanvasFixture
{
    QTemporaryDir sources;
    EmapConsole console;
    EmapToasts hooks;
    QList<ZKDevice *> devices;
    QList<ZKPicLable *> labels;

    ~EmapCanvasFixture()
    {
        qDeleteAll(labels);
        qDeleteAll(devices);
    }

    // A map in the registry whose picture is width x height, with its picture label.
    ZKPicLable *addMap(const QString &name, int width = 800, int height = 600)
    {
        const QString source = sources.filePath(name + QStringLiteral(".png"));
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(QColor(220, 226, 210));
        image.save(source);
        QDir().mkpath(ZKEmapImageFiles::imageFolder());
        auto *map = new ZKEmap(name, ZKEmapImageFiles::copyImage(source, ZKEmapImageFiles::imageFolder(), name));
        if (!EmapConsole::registry()->addMap(map))
            return nullptr;
        auto *label = new ZKPicLable(map);
        labels.append(label);
        return label;
    }

    // A device with channels placed in a new group of the console's tree; its channels.
    QList<ZKGroupChannel *> addDevice(const QString &name, int channels)
    {
        auto *device = new ZKDevice;
        device->Name = name;
        device->Address = QStringLiteral("10.0.2.%1").arg(devices.size() + 1);
        device->Port = 6000;
        device->ChannelNum = unsigned(channels);
        device->devInfo.setByte(ZKDevInfoRecord::kAnalogChannels, uint8_t(channels));
        {
            ZKDeviceTable table;
            table.addDevice(device);
        }
        devices.append(device);
        ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
        ZKGroup *group = groups->addGroup(name + QStringLiteral(" group"));
        groups->addDeviceToGroup(device, groups->indexOfGroup(group));
        return group->devices().first()->channels();
    }

    // A user of the operator kind without any module right.
    static void logInWithoutRights()
    {
        auto *user = new ZKUser;
        user->ID = 77;
        user->Name = QStringLiteral("guest");
        user->Type = qint8(ZKUser::Operator);
        Model_ServiceLocator::setCurUser(user);
    }
};
