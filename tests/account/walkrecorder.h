#pragma once
// The one recorder the emulator-backed rights walks act on: served by the emulator, added to the
// fixture's group with the device's demo login.
#include "accounttestsupport.h"
#include "db/zkdevicesmodel.h"
#include "db/zkgroupsmodel.h"
#include "emulator.h"

#include <memory>

inline std::unique_ptr<orvadex::emu::Emulator> startWalkEmulator(const char *specName, int channels, QString *error)
{
    orvadex::emu::Options options;
    options.devices = 1;
    auto emu = std::make_unique<orvadex::emu::Emulator>(options);
    orvadex::emu::DeviceSpec spec = orvadex::emu::Emulator::demoSpec(0);
    spec.name = specName;
    spec.channels = spec.analogChannels = channels;
    spec.zeroChannel = false;
    emu->setSpec(0, spec);
    if (!emu->start(error))
        return nullptr;
    return emu;
}

// The device added, or null when the model refused it.
inline ZKDevice *addWalkRecorder(AccountRightsFixture &fixture, const QString &name, quint16 port, int channels)
{
    auto *device = new ZKDevice;
    device->Name = name;
    device->Address = QStringLiteral("127.0.0.1");
    device->Port = port;
    device->User = QStringLiteral("admin");
    device->Password = QStringLiteral("admin123");
    device->ChannelNum = channels;
    device->devInfo.setByte(ZKDevInfoRecord::kAnalogChannels, channels);
    ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
    if (Model_ServiceLocator::devicesModel()->addDevice(device) != 0)
        return nullptr;
    groups->addDeviceToGroup(device, groups->indexOfGroup(fixture.group));
    return device;
}
