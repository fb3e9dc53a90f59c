// Ports of services that are off against an emulated device that keeps them at 0: a save never
// refuses over a port the operator cannot see or change (it goes back as read), and refuses,
// naming and focusing the field, once the operator switched the service on with port 0 shown
// (the e-mail page sends it unchecked and the device refuses it).
#include "../remoteconfigtestsupport.h"
#include "../remotedevicelogin.h"

#include "common/uitexttable.h"
#include "emulator.h"
#include "protocol/ddnsftpparams.h"
#include "protocol/mailparams.h"
#include "protocol/netparams.h"
#include "protocol/netservices.h"
#include "remoteconfig/channel/channelparams.h"
#include "remoteconfig/network/emailpage.h"
#include "remoteconfig/network/ftppage.h"
#include "remoteconfig/network/gb28181.h"
#include "remoteconfig/network/fieldrefusal.h"
#include "remoteconfig/network/networkpages.h"
#include "remoteconfig/network/protocolpage.h"
#include "remoteconfig/network/rtsppage.h"
#include "unusedports.h"

#include <QLabel>
#include <QTest>

#include <functional>

using orvadex::emu::Emulator;
namespace rec = orvadex::rec;

namespace {

QStringList g_messages;

const uint8_t *bytes(const QByteArray &r) { return reinterpret_cast<const uint8_t *>(r.constData()); }

enum Service { Email, Ftp, Rtsp, Gb, Protocol };

// A recorder whose unused services are off on port 0.
struct Device : EmulatedDevice
{
    bool start(const QList<QPair<int, uint8_t>> &infoBytes)
    {
        orvadex::emu::DeviceSpec s = Emulator::demoSpec(0);
        s.profile.bytes = infoBytes;
        beforeInit = [this](ParamDlg *page) { page->deviceKind = login.block.info.kind(); };
        if (!EmulatedDevice::start(s))
            return false;
        orvadex::emu::holdUnusedPortsAtZero(*emu, 0);
        return true;
    }
    // Everything the device holds of the type: the record, or the entries of a list.
    QList<QByteArray> held(int type) const
    {
        const orvadex::emu::ParamRecords r = emu->paramRecords(0, type);
        return QList<QByteArray>{r.header} + r.items;
    }
};

// One page as the test drives it: its type, the page, the operator switching its service on
// (filling what else a save asks for), its port field and the label the refusal names.
struct Driven
{
    int type = 0;
    ParamDlg *page = nullptr;
    std::function<void()> switchOn;
    QLineEdit *port = nullptr;
    QString portLabel;
};

Driven open(Device &d, Service service)
{
    Driven p;
    switch (service) {
    case Email: {
        auto *page = d.attach<EmailPage>();
        p = {rec::EmailParam::kType, page, [page] {
                 page->modeBox()->setCurrentIndex(EmailPage::kModeOn);
                 page->receiverEdit(0)->setText(QStringLiteral("ops@example.invalid"));
             },
             page->portEdit(), uiText(EmailPage::kTextPort)};
        break;
    }
    case Ftp: {
        auto *page = d.attach<FTPPage>();
        p = {rec::ftp::kType, page, [page] { page->enableBox()->setCurrentIndex(1); }, page->portEdit(), uiText(1462)};
        break;
    }
    case Rtsp: {
        auto *page = d.attach<RTSPPage>();
        p = {rec::rtsp::kType, page, [page] {
                 page->enableBox()->setCurrentIndex(1);
                 page->passwordEdit()->setText(QStringLiteral("secret12"));
             },
             page->portEdit(), uiText(1456)};
        break;
    }
    case Gb: {
        auto *page = d.attach<GB28181>();
        // Registering needs both IDs: only the port is left to refuse.
        p = {rec::Gb28181Param::kType, page, [page] {
                 page->enableBox()->click();
                 page->field(GB28181::DeviceIdRow)->setText(QStringLiteral("34020000001320000001"));
                 page->field(GB28181::ServerIdRow)->setText(QStringLiteral("34020000002000000001"));
             },
             page->field(GB28181::PortRow), page->label(GB28181::PortRow)->text()};
        break;
    }
    case Protocol: {
        auto *page = d.attach<ProtocolPage>();
        // Entry 2 is unnamed: naming it puts it to use.
        p = {rec::StreamProtocolParam::kType, page, [page] { page->nameEdit()->setText(QStringLiteral("Door")); },
             page->mainPortEdit(), uiText(2205)};
        break;
    }
    }
    return p;
}

} // namespace

class TestUnusedPortsEmulator : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        initWidgetTestEnvironment();
        NetworkPages::setMessageRunner([](const QString &text, const QString &) {
            g_messages << text;
            return true;
        });
    }
    void init()
    {
        RemoteConfig::resetFlags();
        g_messages.clear();
    }
    void portZeroOfAServiceOff_data();
    void portZeroOfAServiceOff();
    void rtspAccountRowsHiddenAreNotChecked();
    void protocolEntriesNobodyUsesDoNotHoldTheOperator();
};

void TestUnusedPortsEmulator::portZeroOfAServiceOff_data()
{
    QTest::addColumn<int>("service");
    QTest::addColumn<bool>("switchedOn");
    QTest::addColumn<bool>("pageRefuses");
    QTest::newRow("e-mail off: saved unchanged") << int(Email) << false << false;
    // The e-mail page sends its form unchecked: the device is the one to refuse port 0.
    QTest::newRow("e-mail on: sent, the device refuses") << int(Email) << true << false;
    QTest::newRow("FTP off: saved unchanged") << int(Ftp) << false << false;
    QTest::newRow("FTP on: refused") << int(Ftp) << true << true;
    QTest::newRow("RTSP off: saved unchanged") << int(Rtsp) << false << false;
    QTest::newRow("RTSP on: refused") << int(Rtsp) << true << true;
    QTest::newRow("GB/T 28181 off, rows hidden: saved unchanged") << int(Gb) << false << false;
    QTest::newRow("GB/T 28181 on: refused") << int(Gb) << true << true;
    QTest::newRow("stream protocol unnamed entry: saved unchanged") << int(Protocol) << false << false;
    QTest::newRow("stream protocol entry named: refused") << int(Protocol) << true << true;
}

void TestUnusedPortsEmulator::portZeroOfAServiceOff()
{
    QFETCH(int, service);
    QFETCH(bool, switchedOn);
    QFETCH(bool, pageRefuses);
    Device d;
    QVERIFY(d.start({}));
    Driven p = open(d, Service(service));
    QCOMPARE(p.page->readParam(), 0);
    if (service == Protocol)
        static_cast<ProtocolPage *>(p.page)->entryBox()->setCurrentIndex(1);
    QCOMPARE(p.port->text(), QStringLiteral("0"));
    const QList<QByteArray> before = d.held(p.type);
    const int writes = d.emu->paramWrites(0, p.type);
    if (!switchedOn) {
        QVERIFY(!NetworkPages::inReach(p.page, p.port) || service == Protocol);
        QCOMPARE(p.page->writeParam(), 0);
        QVERIFY(g_messages.isEmpty());
        QCOMPARE(d.emu->paramWrites(0, p.type), writes + 1);
        QCOMPARE(d.held(p.type), before);
        return;
    }
    p.switchOn();
    QVERIFY(NetworkPages::inReach(p.page, p.port));
    QVERIFY(p.page->writeParam() != 0);
    if (pageRefuses) {
        QCOMPARE(g_messages, QStringList{NetworkPages::namedMessage(p.portLabel, uiText(NetworkPages::kTextBadPort))});
        // The field the operator mends has the cursor (as soon as the window is active).
        QCOMPARE(p.port->window()->focusWidget(), static_cast<QWidget *>(p.port));
    } else {
        QVERIFY(g_messages.isEmpty());
    }
    const int sent = pageRefuses ? 0 : 1;
    QCOMPARE(d.emu->paramWrites(0, p.type), writes + sent);
    QCOMPARE(d.held(p.type), before);
    // A port typed in is taken.
    g_messages.clear();
    p.port->setText(QStringLiteral("2000"));
    QCOMPARE(p.page->writeParam(), 0);
    QVERIFY(g_messages.isEmpty());
    QCOMPARE(d.emu->paramWrites(0, p.type), writes + sent + 1);
}

// A device without an RTSP account hides the account rows: the password it holds (none) is
// not checked against the least length, and goes back as read.
void TestUnusedPortsEmulator::rtspAccountRowsHiddenAreNotChecked()
{
    Device d;
    QVERIFY(d.start({{418, 0x01}}));
    auto *page = d.attach<RTSPPage>();
    QCOMPARE(page->readParam(), 0);
    QVERIFY(!page->passwordEdit()->isVisibleTo(page));
    page->enableBox()->setCurrentIndex(1);
    page->portEdit()->setText(QStringLiteral("554"));
    const QByteArray before = d.record(rec::rtsp::kType);
    QCOMPARE(page->writeParam(), 0);
    QVERIFY(g_messages.isEmpty());
    const QByteArray after = d.record(rec::rtsp::kType);
    QCOMPARE(after.mid(rec::rtsp::Password, rec::rtsp::TextWidth), before.mid(rec::rtsp::Password, rec::rtsp::TextWidth));
    QCOMPARE(rec::u32At(bytes(after), rec::rtsp::Port), 554u);
    QCOMPARE(rec::u32At(bytes(after), rec::rtsp::Enable), 1u);
}

// Entries nobody uses hold port 0: the operator walks through them and saves the entry shown.
void TestUnusedPortsEmulator::protocolEntriesNobodyUsesDoNotHoldTheOperator()
{
    Device d;
    QVERIFY(d.start({}));
    auto *page = d.attach<ProtocolPage>();
    QCOMPARE(page->readParam(), 0);
    const QList<QByteArray> before = d.held(rec::StreamProtocolParam::kType);
    for (int entry : {1, 2, 5, 0, 3}) {
        page->entryBox()->setCurrentIndex(entry);
        QCOMPARE(page->shownEntry(), entry);
    }
    QVERIFY(g_messages.isEmpty());
    QCOMPARE(page->writeParam(), 0);
    QCOMPARE(d.held(rec::StreamProtocolParam::kType), before);
    // A sub stream ticked on an unused port is put to use: its port is asked for.
    page->entryBox()->setCurrentIndex(0);
    page->subStreamBox()->click();
    QVERIFY(!page->subStreamBox()->isChecked());
    QCOMPARE(page->writeParam(), 0);
    page->subPortEdit()->setText(QStringLiteral("0"));
    page->subStreamBox()->click();
    QVERIFY(page->subStreamBox()->isChecked());
    QCOMPARE(page->writeParam(), 1);
    QCOMPARE(g_messages.size(), 1);
}

QTEST_MAIN(TestUnusedPortsEmulator)
#include "tst_unusedports_emulator.moc"
