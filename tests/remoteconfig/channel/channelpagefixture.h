#pragma once
// A configuration page bound to one device of an emulator on a loopback port, as the dialog
// binds it, with a stand-in dialog that counts the page's reports. The emulator keeps its state
// in a folder of the fixture, so a restart keeps what was saved.
#include "../remoteconfigtestsupport.h"
#include "../remotedevicelogin.h"

#include "remoteconfig/channel/channelparams.h"
#include "remoteconfig/paramdlg.h"

#include "device/session/zkdevice.h"
#include "emulator.h"

#include <QComboBox>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include "testwait.h"

struct EmulatedRecorder
{
    QTemporaryDir state;
    orvadex::emu::DeviceSpec spec;
    std::unique_ptr<orvadex::emu::Emulator> emu;

    explicit EmulatedRecorder(const orvadex::emu::DeviceSpec &s = orvadex::emu::Emulator::demoSpec(0)) : spec(s) {}

    bool start()
    {
        orvadex::emu::Options options;
        options.devices = 1;
        options.stateDir = state.path();
        emu = std::make_unique<orvadex::emu::Emulator>(options);
        emu->setSpec(0, spec);
        QString error;
        if (!emu->start(&error)) {
            qWarning() << error;
            return false;
        }
        return true;
    }
    void stop()
    {
        if (emu)
            emu->stop();
        emu.reset();
    }
    uint16_t port() const { return emu->port(0); }
    int writes(int type) const { return emu->paramWrites(0, type); }
    orvadex::emu::ParamRecords stored(int type) const { return emu->paramRecords(0, type); }
};

template <class Page>
struct BoundPage : RemoteLogin
{
    QVector<ZKChannelStatus> states;
    FakeShell shell;
    Page *page = nullptr;

    // Logs in, binds the page and builds it. Channel states, when given, are handed over as the
    // dialog hands over the states of a recorder with IP channels.
    bool bind(uint16_t port, const QVector<ZKChannelStatus> &channelStates = {})
    {
        if (!login(port))
            return false;
        states = channelStates;
        page = new Page(&shell);
        RemoteLogin::bind(page);
        if (!states.isEmpty())
            page->channelStates = &states;
        page->initPage();
        shell.show();
        page->show();
        return QTest::qWaitForWindowExposed(&shell, kEventWaitMs);
    }
    ~BoundPage() { delete page; }
};

// What the operator does with a change-tracking list: picks an entry.
inline void choose(QComboBox *list, int entry)
{
    list->setCurrentIndex(entry);
    emit list->activated(entry);
}

// Notices the pages show, recorded instead of shown.
struct NoticeLog
{
    QStringList texts;
    NoticeLog()
    {
        ChannelParams::setNoticeRunner([this](const QString &, const QString &text) { texts << text; });
    }
    ~NoticeLog() { ChannelParams::setNoticeRunner({}); }
};

// Bytes that differ between two records.
inline QList<int> changedBytes(const QByteArray &a, const QByteArray &b)
{
    QList<int> out;
    for (int i = 0; i < qMin(a.size(), b.size()); ++i)
        if (a.at(i) != b.at(i))
            out << i;
    return out;
}
