#pragma once
// The emulated recorder as the remote playback end-to-end tests reach it: a device on the
// emulator's port whose channels sit in a group device of their own, logged in, and a super user.
#include "common/model_servicelocator.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "db/zkuser.h"
#include "device/session/zkdevice.h"

#include <QList>
#include <QString>
#include <QtTest>

#include <memory>
#include "testwait.h"

// The group device's ID is the device's times ten, its channels' follow it. False when the device
// is not online within 30 s.
inline bool connectEmulatedRecorder(std::unique_ptr<ZKDevice> &device, std::unique_ptr<ZKGroupDevice> &groupDevice,
                                    QList<ZKGroupChannel *> &channels, qint64 id, const QString &name, int port,
                                    int channelCount)
{
    device = std::make_unique<ZKDevice>();
    device->ID = id;
    device->Name = name;
    device->Address = QStringLiteral("127.0.0.1");
    device->Port = port;
    device->User = QStringLiteral("admin");
    device->Password = QStringLiteral("admin123");
    device->ChannelNum = unsigned(channelCount);
    groupDevice = std::make_unique<ZKGroupDevice>(device.get(), 0, nullptr);
    groupDevice->ID = id * 10;
    for (int c = 0; c < channelCount; ++c) {
        auto *ch = new ZKGroupChannel(QStringLiteral("CH%1").arg(c + 1), ushort(c), groupDevice->ID, ushort(c),
                                      groupDevice.get());
        ch->ID = groupDevice->ID + c + 1;
        ch->setDevice(device.get());
        groupDevice->channels().append(ch);
        channels << ch;
    }
    device->login();
    return QTest::qWaitFor([&] { return device->status() == ZKDevice::Online; }, kEventWaitMs);
}

inline void loginSuperUser()
{
    auto *user = new ZKUser;
    user->ID = 1;
    user->Type = ZKUser::SuperUser;
    Model_ServiceLocator::setCurUser(user);
}
