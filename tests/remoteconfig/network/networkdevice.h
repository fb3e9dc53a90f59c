#pragma once
// What the network page tests against the emulator share: two free neighbouring loopback ports (a
// device's control port and the next one) and a logged-in device that stops and starts again on
// its state folder.
#include "../remotedevicelogin.h"

#include "emulator.h"

#include <QHostAddress>
#include <QTcpServer>

#include <memory>

// A free port whose neighbour is free too; 0 when none was found.
inline uint16_t freePortPair()
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        QTcpServer a;
        if (!a.listen(QHostAddress::LocalHost, 0))
            continue;
        const quint16 p = a.serverPort();
        QTcpServer b;
        if (p < 65535 && b.listen(QHostAddress::LocalHost, p + 1))
            return p;
    }
    return 0;
}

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
        return QTest::qWaitForWindowExposed(&shell, 10000);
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
