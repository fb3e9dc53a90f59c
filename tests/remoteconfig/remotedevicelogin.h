#pragma once
// A device logged in on a loopback emulator, and the binding the configuration dialog gives the
// pages of that device.
#include "remoteconfig/paramdlg.h"

#include "device/session/zkdevice.h"
#include "emulator.h"
#include "remoteconfigtestsupport.h"

#include <QTest>

#include <functional>
#include <memory>
#include "testwait.h"

struct RemoteLogin
{
    ZKDevice device;
    RemoteDeviceBlock block;

    bool login(uint16_t port, int timeoutMs = kEventWaitMs)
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
    // The device-information record as the device reports it now, not as the login found it.
    bool refreshInfo()
    {
        ZKDevInfoRecord fresh;
        if (device.queryDeviceInfo(device.session(), fresh) != 0)
            return false;
        block.info = fresh;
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

// An emulated device logged in, with the window that stands in for the configuration dialog
// shown: where every page test against the emulator starts. Members end in this order so the
// session logs out before its device stops.
struct EmulatedDevice
{
    std::unique_ptr<orvadex::emu::Emulator> emu;
    RemoteLogin login;
    FakeShell shell;
    // Runs on each attached page between binding and building, as the dialog's own settings do.
    std::function<void(ParamDlg *)> beforeInit;

    bool start(const orvadex::emu::DeviceSpec &spec, const QString &stateDir = QString(), uint16_t port = 0)
    {
        emu = startEmulatedDevice(spec, stateDir, port);
        if (!emu || !login.login(emu->port(0)))
            return false;
        shell.show();
        return QTest::qWaitForWindowExposed(&shell, kEventWaitMs);
    }
    // The page as the dialog binds and builds it.
    template <class Page> Page *attach(Page *page)
    {
        login.bind(page);
        if (beforeInit)
            beforeInit(page);
        page->initPage();
        page->show();
        return page;
    }
    template <class Page> Page *attach() { return attach(new Page(&shell)); }
    // The device-wide record (or the first record) of a type, and every per-channel record.
    QByteArray record(int type) const { return emu->paramRecord(0, type); }
    QList<QByteArray> records(int type) const { return emu->paramRecords(0, type).items; }
};
