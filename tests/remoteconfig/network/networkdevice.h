#pragma once
// What the network page tests against the emulator share: a logged-in device that stops and
// starts again on its state folder and its port.
#include "../remotedevicelogin.h"

#include "emulator.h"

#include <memory>
#include "testwait.h"

// An emulated device logged in, with the window that stands in for the configuration dialog.
// stop() logs out before the device goes, so that a test can start it again on its state.
struct StoppableDevice
{
    std::unique_ptr<orvadex::emu::Emulator> emu;
    std::unique_ptr<RemoteLogin> login;
    FakeShell shell;

    bool start(const orvadex::emu::DeviceSpec &spec, const QString &stateDir = QString(), uint16_t port = 0)
    {
        emu = startEmulatedDevice(spec, stateDir, port);
        if (!emu)
            return false;
        login = std::make_unique<RemoteLogin>();
        if (!login->login(emu->port(0)))
            return false;
        shell.show();
        return QTest::qWaitForWindowExposed(&shell, kEventWaitMs);
    }
    void stop()
    {
        login.reset();
        emu.reset();
    }
    // The page as the dialog binds and builds it.
    template <class Page> Page *openPage()
    {
        auto *page = new Page(&shell);
        login->bind(page);
        page->initPage();
        page->show();
        return page;
    }
    QByteArray record(int type) const { return emu->paramRecord(0, type); }
};
