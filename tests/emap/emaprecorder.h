#pragma once
// An emulated recorder for the e-map tests that play its channels: started on a port it picks,
// then added to a group of its own in the fixture's database, log entries naming user 1.
#include "db/zkdatabase.h"
#include "db/zkdevicesmodel.h"
#include "db/zkgroupdevice.h"
#include "db/zkgroupsmodel.h"
#include "device/session/zkdevice.h"
#include "device/session/zkdevinforecord.h"
#include "emulator.h"
#include "log/zkloguser.h"

#include <memory>

// A recorder of channels analog channels that raises only the alarms a test pushes; null with
// the reason in error when it did not start.
inline std::unique_ptr<orvadex::emu::Emulator> startEmapRecorder(int channels, const char *name, QString *error)
{
    orvadex::emu::Options options;
    options.devices = 1;
    options.alarmIntervalMs = 3600 * 1000;
    auto emu = std::make_unique<orvadex::emu::Emulator>(options);
    orvadex::emu::DeviceSpec spec = orvadex::emu::Emulator::demoSpec(0);
    spec.name = name;
    spec.channels = spec.analogChannels = channels;
    spec.zeroChannel = false;
    emu->setSpec(0, spec);
    return emu->start(error) ? std::move(emu) : nullptr;
}

// The recorder on port, named name, in a new group named group; null when it was refused.
inline ZKGroupDevice *addEmapRecorder(const QString &group, const QString &name, uint16_t port, int channels)
{
    setLogUserSource([] { return LogUser{1, true}; });
    {
        ZKDatabase db;
        if (!db.exec(QStringLiteral("INSERT OR IGNORE INTO TUser(ID, Name, Type) VALUES (1, 'admin', 0)"), {}, "test"))
            return nullptr;
    }
    ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
    ZKGroup *g = groups->addGroup(group);
    auto *device = new ZKDevice;
    device->Name = name;
    device->Address = QStringLiteral("127.0.0.1");
    device->Port = port;
    device->User = QStringLiteral("admin");
    device->Password = QStringLiteral("admin123");
    device->ChannelNum = unsigned(channels);
    device->devInfo.setByte(ZKDevInfoRecord::kAnalogChannels, channels);
    if (!g || Model_ServiceLocator::devicesModel()->addDevice(device) != 0
        || groups->addDeviceToGroup(device, groups->indexOfGroup(g)) != 1 || g->devices().isEmpty())
        return nullptr;
    return g->devices().first();
}
