#pragma once
// A device logged in on a loopback emulator, and the binding the configuration dialog gives the
// pages of that device.
#include "remoteconfig/paramdlg.h"

#include "device/session/zkdevice.h"
#include "emulator.h"

#include <QTest>

#include <memory>

struct RemoteLogin
{
    ZKDevice device;
    RemoteDeviceBlock block;

    bool login(uint16_t port, int timeoutMs = 60000)
    {
        device.Name = QStringLiteral("Recorder");
        device.Address = QStringLiteral("127.0.0.1");
        device.Port = port;
        device.User = QStringLiteral("admin");
        device.Password = QStringLiteral("admin123");
        device.login();
        if (!QTest::qWaitFor([&] { return device.status() == int(ZKDevice::Online); }, timeoutMs))
            return false;
        block.handle = device.session();
        block.info = device.devInfo;
        block.user = device.User;
        block.password = device.Password;
        return true;
    }
    // As the dialog binds a page before it builds it (initPage).
    void bind(ParamDlg *page)
    {
        page->setDeviceInfo(&block);
        page->handle = block.handle;
        page->channelCount = block.info.totalChannels();
        page->device = &device;
        page->setDeviceId(device.ID);
    }
    ~RemoteLogin() { device.logout(0); }
};

// One emulated device on a loopback port, keeping its state in stateDir when given; null when it
// cannot start.
inline std::unique_ptr<orvadex::emu::Emulator> startEmulatedDevice(const orvadex::emu::DeviceSpec &spec,
                                                                   const QString &stateDir = QString(), uint16_t port = 0)
{
    orvadex::emu::Options options;
    options.devices = 1;
    options.stateDir = stateDir;
    options.port = port;
    auto emu = std::make_unique<orvadex::emu::Emulator>(options);
    emu->setSpec(0, spec);
    QString error;
    if (!emu->start(&error)) {
        qWarning("%s", qPrintable(error));
        return nullptr;
    }
    return emu;
}
