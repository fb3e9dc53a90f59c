// The network, RTSP and port configuration pages against emulated devices: what they read,
// refuse and write, how two pages saving one record keep each other's changes, and the
// settings kept across a restart of the emulator.
#include "../remoteconfigtestsupport.h"
#include "testwait.h"
#include "../remotedevicelogin.h"
#include "networkdevice.h"

#include "common/appconfig.h"
#include "common/uitexttable.h"
#include "remoteconfig/remotepagetable.h"
#include "device/session/zkdevice.h"
#include "emulator.h"
#include "protocol/netparams.h"
#include "remoteconfig/network/netfields.h"
#include "remoteconfig/network/networkpage.h"
#include "remoteconfig/network/fieldrefusal.h"
#include "remoteconfig/network/networkpages.h"
#include "remoteconfig/network/portconfigurationpage.h"
#include "remoteconfig/network/rtsppage.h"

#include <QLabel>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>

using orvadex::emu::Emulator;
using namespace NetFields;
namespace nw = orvadex::rec::network;
namespace rt = orvadex::rec::rtsp;

namespace {

// Filled by the message runner set in initTestCase and emptied by init before each test function
// and each data row, so a test can compare the whole list.
QStringList g_messages;

// An emulated device with a logged-in client. seed writes over that login without going through a
// page, so a page that has already read the record knows nothing of the change. It returns true
// when the device took the record.
struct Device : EmulatedDevice
{
    // Writes a record as another client would.
    bool seed(int type, const QByteArray &r) { return NetworkPages::setRecord(login.block.handle, type, r) == 0; }
};

// Model 0 means that the demo device keeps its own model.
orvadex::emu::DeviceSpec spec(int demo, uint8_t model = 0)
{
    orvadex::emu::DeviceSpec s = Emulator::demoSpec(demo);
    if (model)
        s.profile.model = model;
    return s;
}

// The writable overload goes through data(), which detaches a shared array, so writing into a
// seeded copy leaves the array it was copied from alone. The const overload also takes the
// temporary returned by record(); its pointer is good only until the end of that statement.
uint8_t *bytes(QByteArray &r) { return reinterpret_cast<uint8_t *>(r.data()); }
const uint8_t *bytes(const QByteArray &r) { return reinterpret_cast<const uint8_t *>(r.constData()); }

// The operator picks a mode in the box.
void chooseMode(NetworkPage *page, int mode)
{
    // Looked up by mode value and not by position, because the positions shift when the edition or
    // the device leaves a mode out.
    const int at = page->modeBox()->findData(mode);
    // A failed check returns from this helper only; the calling test is marked as failed but runs
    // on.
    QVERIFY(at >= 0);
    page->modeBox()->setCurrentIndex(at);
    // Qt emits activated only when a user picks an item, not on setCurrentIndex, so the signal is
    // sent by hand to stand for the operator's choice.
    Q_EMIT page->modeBox()->activated(at);
}

} // namespace

// QtTest calls initTestCase once and init before each test function and data row. Each test that
// needs a device starts its own, so records changed in one test do not reach the next; the page
// flags, the page table and AppConfig are shared by the whole process.
class TestNetworkPagesEmulator : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        initWidgetTestEnvironment();
        // Refusal texts are collected in g_messages for comparison. The second argument is not
        // kept.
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
    void networkRecordRoundTrip();
    void networkRefusalsSendNothing_data();
    void networkRefusalsSendNothing();
    void networkTakesZeroAndBroadcastOutsideTheAddress();
    void networkLayoutFollowsTheMode();
    void model50FlagsNameOneMode();
    void modeNoItemCarriesGoesBackAsRead();
    void editionFlagsOnTheNetworkPage();
    void defaultsReachTheDeviceOnlyOnSave();
    void pagesAreInThePageTable();
    void rtspChecks_data();
    void rtspChecks();
    void rtspRecordRoundTrip();
    void portPageReadsAndWritesBothRecords();
    void portPageNamesAndFocusesTheBadField_data();
    void portPageNamesAndFocusesTheBadField();
    void networkThenPortSavesKeepBothChanges();
    void settingsKeptAcrossRestart();
    void emulatorRefusesRecordsADeviceCannotKeep_data();
    void emulatorRefusesRecordsADeviceCannotKeep();
};

// Follows one record from device to form and back. Another client seeds it first, the page reads
// it, two fields are edited, and the stored bytes must differ from the seeded ones in those two
// fields alone.
void TestNetworkPagesEmulator::networkRecordRoundTrip()
{
    Device d;
    QVERIFY(d.start(spec(0)));
    // Bytes no page shows, and a long login name, set by another client.
    QByteArray seeded = d.record(nw::kType);
    // Checked before the loops, which write at fixed offsets and rely on the full record length.
    QCOMPARE(seeded.size(), nw::kSize);
    // Each reserved byte gets its own value, so bytes that were shifted would show as well as
    // bytes that were lost.
    for (int i = 0; i < nw::ReservedAWidth; ++i)
        seeded[nw::ReservedA + i] = char(0xA0 + i);
    for (int i = 0; i < nw::ReservedBWidth; ++i)
        seeded[nw::ReservedB + i] = char(0x50 + i);
    orvadex::rec::setTextAt(bytes(seeded), nw::LoginUser, nw::TextWidth, "a-rather-long-login-name");
    // Must come before the page reads, since the read is what gives the page the reserved bytes it
    // has to hand back.
    QVERIFY(d.seed(nw::kType, seeded));

    auto *page = d.attach<NetworkPage>();
    QCOMPARE(page->readParam(), 0);
    QVERIFY(page->isEnabled());
    QVERIFY(editArmed);
    QCOMPARE(page->lineEdit(IpAddressEntry)->text(), QStringLiteral("127.0.0.1"));
    QCOMPARE(page->lineEdit(NetmaskEntry)->text(), QStringLiteral("255.0.0.0"));
    // The emulator's port is known only once it runs, so the expected text is taken from it and
    // not written as a number.
    QCOMPARE(page->lineEdit(WebPortEntry)->text(), QString::number(d.emu->port(0)));
    // The data port is the device's one port as well, not an empty 0.
    QVERIFY(page->field(ExtraNumberEntry)->isVisibleTo(page));
    QCOMPARE(page->lineEdit(ExtraNumberEntry)->text(), QString::number(d.emu->port(0)));
    QCOMPARE(page->selectedMode(), kModeStatic);
    QCOMPARE(page->lineEdit(LoginUserEntry)->text(), QStringLiteral("a-rather-long-login-name"));
    // Filling the form from a read does not count as a change by the user.
    QVERIFY(!pageModified[NetworkPage::kPageIndex]);

    page->lineEdit(IpAddressEntry)->setText(QStringLiteral("192.168.1.10"));
    page->lineEdit(LoginUserEntry)->setText(QStringLiteral("bob"));
    QCOMPARE(page->writeParam(), 0);
    QVERIFY(g_messages.isEmpty());

    const QByteArray stored = d.record(nw::kType);
    QCOMPARE(stored.mid(nw::IpAddress, 4), QByteArray("\xC0\xA8\x01\x0A", 4));
    QCOMPARE(stored.mid(nw::ReservedA, nw::ReservedAWidth), seeded.mid(nw::ReservedA, nw::ReservedAWidth));
    QCOMPARE(stored.mid(nw::ReservedB, nw::ReservedBWidth), seeded.mid(nw::ReservedB, nw::ReservedBWidth));
    // The shorter name has to clear the tail of the 24-character one seeded above: three letters,
    // then zeros to the full width.
    QCOMPARE(stored.mid(nw::LoginUser, nw::TextWidth), QByteArray("bob") + QByteArray(nw::TextWidth - 3, '\0'));
    // Everything else as it was.
    QByteArray expected = seeded;
    expected.replace(nw::IpAddress, 4, QByteArray("\xC0\xA8\x01\x0A", 4));
    expected.replace(nw::LoginUser, nw::TextWidth, stored.mid(nw::LoginUser, nw::TextWidth));
    // Comparing the whole record catches a change in any field the test does not name. The login
    // bytes in the expected record may come from the stored one because they were checked just
    // above.
    QCOMPARE(stored, expected);
}

// The entry goes in as int because that is the column's type; the test turns it back into an
// Entry.
void TestNetworkPagesEmulator::networkRefusalsSendNothing_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("message");
    QTest::newRow("address 0.0.0.0") << int(IpAddressEntry) << "0.0.0.0" << NetworkPage::kTextZeroAddress;
    // Broadcast shares the message for the zero address. Both read correctly as addresses and are
    // refused for their value, unlike the rows below, which fail to parse.
    QTest::newRow("address broadcast") << int(IpAddressEntry) << "255.255.255.255" << NetworkPage::kTextZeroAddress;
    QTest::newRow("address octet 300") << int(IpAddressEntry) << "300.1.1.1" << NetworkPages::kTextBadAddress;
    QTest::newRow("address three parts") << int(IpAddressEntry) << "10.1.1" << NetworkPages::kTextBadAddress;
    QTest::newRow("address empty") << int(IpAddressEntry) << "" << NetworkPages::kTextBadAddress;
    QTest::newRow("netmask three parts") << int(NetmaskEntry) << "255.255.0" << NetworkPages::kTextBadAddress;
    // An empty gateway is refused here because the demo device is in static mode, where the row is
    // enabled. In automatic mode the same empty text is let through, as
    // networkLayoutFollowsTheMode shows.
    QTest::newRow("gateway empty") << int(GatewayEntry) << "" << NetworkPages::kTextBadAddress;
    QTest::newRow("dns 2 octet 999") << int(Dns2Entry) << "8.8.8.999" << NetworkPages::kTextBadAddress;
    QTest::newRow("media port 0") << int(MediaPortEntry) << "0" << NetworkPages::kTextBadPort;
    QTest::newRow("web port 99999") << int(WebPortEntry) << "99999" << NetworkPages::kTextBadPort;
    QTest::newRow("media port letters") << int(MediaPortEntry) << "abc" << NetworkPages::kTextBadPort;
}

void TestNetworkPagesEmulator::networkRefusalsSendNothing()
{
    QFETCH(int, entry);
    QFETCH(QString, text);
    QFETCH(int, message);
    Device d;
    QVERIFY(d.start(spec(0)));
    auto *page = d.attach<NetworkPage>();
    QCOMPARE(page->readParam(), 0);
    // Taken before any edit, so the comparison at the end covers the bad field and the good change
    // to the first DNS address.
    const QByteArray before = d.record(nw::kType);
    // A change the device would take, together with the bad field: nothing goes.
    page->lineEdit(Dns1Entry)->setText(QStringLiteral("9.9.9.9"));
    page->lineEdit(Entry(entry))->setText(text);
    // This page reports a refusal as -1, while the RTSP and port pages return 1.
    QCOMPARE(page->writeParam(), -1);
    // Said once, naming the field, which takes the cursor.
    QCOMPARE(g_messages, QStringList{NetworkPages::namedMessage(page->label(Entry(entry))->text(), uiText(message))});
    // The window's own focus widget is asked because it is set even when the window is not active,
    // which a test run cannot count on. The cast gives both sides the same type, as QCOMPARE
    // requires.
    QCOMPARE(page->window()->focusWidget(), static_cast<QWidget *>(page->lineEdit(Entry(entry))));
    QCOMPARE(d.record(nw::kType), before);
}

void TestNetworkPagesEmulator::networkTakesZeroAndBroadcastOutsideTheAddress()
{
    Device d;
    QVERIFY(d.start(spec(0)));
    auto *page = d.attach<NetworkPage>();
    QCOMPARE(page->readParam(), 0);
    page->lineEdit(NetmaskEntry)->setText(QStringLiteral("0.0.0.0"));
    page->lineEdit(GatewayEntry)->setText(QStringLiteral("255.255.255.255"));
    page->lineEdit(Dns1Entry)->setText(QStringLiteral("0.0.0.0"));
    // Leading zeros are decimal here as well: 001 and 005 are stored as 1 and 5.
    page->lineEdit(Dns2Entry)->setText(QStringLiteral("192.168.001.005"));
    QCOMPARE(page->writeParam(), 0);
    const QByteArray stored = d.record(nw::kType);
    QCOMPARE(stored.mid(nw::Netmask, 4), QByteArray(4, '\0'));
    QCOMPARE(stored.mid(nw::Gateway, 4), QByteArray(4, '\xFF'));
    QCOMPARE(stored.mid(nw::Dns1, 4), QByteArray(4, '\0'));
    QCOMPARE(stored.mid(nw::Dns2, 4), QByteArray("\xC0\xA8\x01\x05", 4));
}

void TestNetworkPagesEmulator::networkLayoutFollowsTheMode()
{
    Device d;
    QVERIFY(d.start(spec(0)));
    auto *page = d.attach<NetworkPage>();
    QCOMPARE(page->readParam(), 0);
    // isVisibleTo tells whether the row would show if the page were shown, so the answer does not
    // depend on the page being on screen. Field and label must agree, or half a row would count as
    // shown.
    auto shown = [page](Entry e) { return page->field(e)->isVisibleTo(page) && page->label(e)->isVisibleTo(page); };
    QVERIFY(shown(NetmaskEntry));
    QVERIFY(!shown(LoginUserEntry));
    QVERIFY(page->field(IpAddressEntry)->isEnabled());

    chooseMode(page, kModeLogin);
    QVERIFY(shown(LoginUserEntry) && shown(LoginPasswordEntry));
    QVERIFY(!shown(NetmaskEntry));
    QVERIFY(!page->field(IpAddressEntry)->isEnabled());
    // In login mode the address is locked but both DNS rows can be edited.
    QVERIFY(page->field(Dns1Entry)->isEnabled());
    QVERIFY(page->field(Dns2Entry)->isEnabled());

    chooseMode(page, kModeAutomatic);
    QVERIFY(!page->field(Dns1Entry)->isEnabled());
    // The second DNS row stays editable in automatic mode, where the first one is locked.
    QVERIFY(page->field(Dns2Entry)->isEnabled());
    QVERIFY(shown(PortSwitchEntry));
    // The user's choice marks the page and reaches the shell.
    QTRY_VERIFY_WITH_TIMEOUT(pageModified[NetworkPage::kPageIndex], kEventWaitMs);
    // The mark and the report to the shell may arrive through the event loop after the choice, so
    // both are waited for and not tested at once.
    QTRY_VERIFY_WITH_TIMEOUT(d.shell.reports > 0, kEventWaitMs);

    // A disabled address row that cannot be read goes back as read instead of refusing.
    page->lineEdit(GatewayEntry)->setText(QString());
    QCOMPARE(page->writeParam(), 0);
    const QByteArray stored = d.record(nw::kType);
    QCOMPARE(int(uint8_t(stored.at(nw::NetMode))), kModeAutomatic);
    QCOMPARE(stored.mid(nw::Gateway, 4), QByteArray("\x7F\x00\x00\xFE", 4));
}

// Model 50 keeps flag bytes for automatic, login and mobile beside the mode byte. The page has to
// read one mode from them and, on saving, leave flags that agree with the mode it writes.
void TestNetworkPagesEmulator::model50FlagsNameOneMode()
{
    Device d;
    QVERIFY(d.start(spec(0, 50)));
    QByteArray seeded = d.record(nw::kType);
    // Two flags at once is a state the page itself does not write; automatic is expected to win
    // over login.
    seeded[nw::AutoAddressEnabled] = 1;
    seeded[nw::LoginEnabled] = 1;
    QVERIFY(d.seed(nw::kType, seeded));

    auto *page = d.attach<NetworkPage>();
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->selectedMode(), kModeAutomatic);

    chooseMode(page, kModeLogin);
    // Saving login has to clear the automatic flag seeded above. If it stayed set, the next read
    // would show automatic again, because that flag comes first.
    QCOMPARE(page->writeParam(), 0);
    QByteArray stored = d.record(nw::kType);
    QCOMPARE(int(stored.at(nw::NetMode)), kModeLogin);
    QCOMPARE(int(stored.at(nw::LoginEnabled)), 1);
    QCOMPARE(int(stored.at(nw::AutoAddressEnabled)), 0);
    QCOMPARE(int(stored.at(nw::MobileEnabled)), 0);
    // The next read shows the operator's choice.
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->selectedMode(), kModeLogin);

    chooseMode(page, kModeStatic);
    QCOMPARE(page->writeParam(), 0);
    stored = d.record(nw::kType);
    QCOMPARE(int(stored.at(nw::NetMode)), kModeStatic);
    // Static has no flag of its own: it is what remains when the three bytes starting at
    // LoginEnabled are zero.
    QCOMPARE(stored.mid(nw::LoginEnabled, 3), QByteArray(3, '\0'));
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->selectedMode(), kModeStatic);
}

// A device may hold a mode its own box does not offer. The box then shows something else, and a
// save must not take that for a choice by the operator.
void TestNetworkPagesEmulator::modeNoItemCarriesGoesBackAsRead()
{
    Device d;
    QVERIFY(d.start(spec(0)));
    QByteArray seeded = d.record(nw::kType);
    // Set straight in the record, since the box has no item through which the page could choose
    // it.
    seeded[nw::NetMode] = char(kModeMobile);
    QVERIFY(d.seed(nw::kType, seeded));
    auto *page = d.attach<NetworkPage>();
    QCOMPARE(page->modeBox()->findData(kModeMobile), -1); // the demo recorder offers no mobile mode
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->selectedMode(), kModeAutomatic);       // the box stays where it was
    page->lineEdit(Dns1Entry)->setText(QStringLiteral("9.9.9.9"));
    QCOMPARE(page->writeParam(), 0);
    // The box showed automatic during this save, yet the mobile mode is still in the record: only
    // a mode the operator picks replaces the one that was read.
    QCOMPARE(int(d.record(nw::kType).at(nw::NetMode)), kModeMobile);
    // The operator's own choice is written.
    chooseMode(page, kModeStatic);
    QCOMPARE(page->writeParam(), 0);
    QCOMPARE(int(d.record(nw::kType).at(nw::NetMode)), kModeStatic);
}

// The edition flags live in one AppConfig for the whole process, so they are set only while the
// device and the page are being made. The checks come after the reset and still see the effect, so
// the page works with the flags it found when it was made.
void TestNetworkPagesEmulator::editionFlagsOnTheNetworkPage()
{
    AppConfig *config = AppConfig::instance();
    config->setFlag(10, true);
    config->setFlag(18, true);
    Device d;
    // The result is kept and not checked at once: a failing QVERIFY returns immediately and would
    // leave both flags set for the tests that follow.
    const bool started = d.start(spec(0));
    auto *page = started ? d.attach<NetworkPage>() : nullptr;
    config->setFlag(10, false);
    config->setFlag(18, false);
    // Covers both a device that did not start and a page that was not made, now that the flags are
    // back.
    QVERIFY(page);
    QCOMPARE(page->label(MediaPortEntry)->text(), QStringLiteral("Media Port"));
    QCOMPARE(page->label(WebPortEntry)->text(), QStringLiteral("Web port"));
    QCOMPARE(page->modeBox()->findData(kModeLogin), -1);
    QCOMPARE(page->readParam(), 0);
    // The items keep their own modes: position 1 is static.
    QCOMPARE(page->modeBox()->itemData(1).toInt(), kModeStatic);
    QCOMPARE(page->selectedMode(), kModeStatic);
    QVERIFY(!page->field(MediaPortEntry)->isEnabled());
    QVERIFY(!page->field(WebPortEntry)->isEnabled());
    // Ports the form cannot change go back as read.
    page->lineEdit(WebPortEntry)->setText(QStringLiteral("x"));
    page->lineEdit(GatewayEntry)->setText(QStringLiteral("127.0.0.7"));
    // The "x" in the locked web port neither stops the save nor reaches the record, while the
    // gateway change in the same save is stored.
    QCOMPARE(page->writeParam(), 0);
    const QByteArray stored = d.record(nw::kType);
    QCOMPARE(orvadex::rec::u32At(bytes(stored), nw::WebPort), uint32_t(d.emu->port(0)));
    QCOMPARE(int(stored.at(nw::NetMode)), kModeStatic);
    QCOMPARE(stored.mid(nw::Gateway, 4), QByteArray("\x7F\x00\x00\x07", 4));
}

// Follows the default values through the form. The first save moves the gateway away from its
// default, otherwise the device would hold the same value before and after and the test would show
// nothing.
void TestNetworkPagesEmulator::defaultsReachTheDeviceOnlyOnSave()
{
    Device d;
    QVERIFY(d.start(spec(0)));
    auto *page = d.attach<NetworkPage>();
    QCOMPARE(page->readParam(), 0);
    page->lineEdit(GatewayEntry)->setText(QStringLiteral("127.0.0.7"));
    QCOMPARE(page->writeParam(), 0);
    const QByteArray changed = d.record(nw::kType);
    QVERIFY(!pageModified[NetworkPage::kPageIndex]);

    QCOMPARE(page->loadDefaultParam(), 0);
    QCOMPARE(page->lineEdit(GatewayEntry)->text(), QStringLiteral("127.0.0.254"));
    QTRY_VERIFY_WITH_TIMEOUT(pageModified[NetworkPage::kPageIndex], kEventWaitMs);
    // Loading defaults has changed the form and marked the page, but the record still holds
    // 127.0.0.7.
    QCOMPARE(d.record(nw::kType), changed);
    QCOMPARE(page->writeParam(), 0);
    QCOMPARE(d.record(nw::kType).mid(nw::Gateway, 4), QByteArray("\x7F\x00\x00\xFE", 4));

    // A failed read leaves the page disabled.
    d.emu->setParamFault(0, nw::kType, orvadex::emu::ParamFault::Fail);
    // The page had been read well before this, so the check also shows that an earlier good read
    // does not keep it enabled.
    QVERIFY(page->readParam() != 0);
    QVERIFY(!page->isEnabled());
    d.emu->setParamFault(0, nw::kType, orvadex::emu::ParamFault::None);
}

void TestNetworkPagesEmulator::pagesAreInThePageTable()
{
    // The table is shared by the process. Emptying it first makes sure that the three pages found
    // below were put there by registerNetworkPages.
    RemoteConfig::unregisterAllPages();
    registerNetworkPages();
    for (int index : {NetworkPage::kPageIndex, RTSPPage::kPageIndex, PortConfigurationPage::kPageIndex})
        QVERIFY(RemoteConfig::hasPage(index));
    // Leaves the table empty for the tests that run later.
    RemoteConfig::unregisterAllPages();
}

// In the model column 0 keeps the demo's own model. Demo 2 is the camera. Message 0 means that the
// save goes through.
void TestNetworkPagesEmulator::rtspChecks_data()
{
    QTest::addColumn<int>("demo");
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("message"); // 0: written
    // Five characters, one below the shortest password that is accepted; the next row has exactly
    // six.
    QTest::newRow("short password") << 0 << 0 << "admin" << "12345" << RTSPPage::kTextShortPassword;
    QTest::newRow("six characters") << 0 << 0 << "admin" << "123456" << 0;
    QTest::newRow("empty user is fine") << 0 << 0 << "" << "secret1" << 0;
    // An empty user is refused on models 2 and 3. The password is long enough in these rows, so
    // the message can only be about the user.
    QTest::newRow("empty user on model 2") << 0 << 2 << "" << "secret1" << RTSPPage::kTextNoUser;
    QTest::newRow("empty user on model 3") << 1 << 3 << "" << "secret1" << RTSPPage::kTextNoUser;
    // Model 2 with an empty user and an empty password breaks both rules for recorders, but a
    // camera's account rows are hidden and neither rule is applied.
    QTest::newRow("camera takes any password") << 2 << 2 << "" << "" << 0;
}

void TestNetworkPagesEmulator::rtspChecks()
{
    QFETCH(int, demo);
    QFETCH(int, model);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(int, message);
    Device d;
    QVERIFY(d.start(spec(demo, uint8_t(model))));
    auto *page = d.attach<RTSPPage>();
    QCOMPARE(page->readParam(), 0);
    const QByteArray before = d.record(rt::kType);
    // The port changes in every row, so a refused save would be noticed if it still wrote the rest
    // of the form.
    page->portEdit()->setText(QStringLiteral("8554"));
    page->userEdit()->setText(user);
    page->passwordEdit()->setText(password);
    if (message) {
        // One message and an untouched record: the account is checked before anything is sent.
        QCOMPARE(page->writeParam(), 1);
        QCOMPARE(g_messages, QStringList{uiText(message)});
        QCOMPARE(d.record(rt::kType), before);
    } else {
        QCOMPARE(page->writeParam(), 0);
        QVERIFY(g_messages.isEmpty());
        QCOMPARE(orvadex::rec::u32At(bytes(d.record(rt::kType)), rt::Port), 8554u);
    }
    if (demo == 2) {
        // A camera shows only the switch and the port; its account goes back as read.
        QVERIFY(!page->authBox()->isVisibleTo(page));
        QVERIFY(!page->userEdit()->isVisibleTo(page));
        QVERIFY(page->portEdit()->isVisibleTo(page));
        // The camera text, or the IP-channel text when the device's nibble says so.
        const bool ipNibble = (d.login.block.info.byte(ZKDevInfoRecord::kAnalogNibble) & 0xF) == 1;
        QCOMPARE(page->instruction()->text(), uiText(ipNibble ? 2199 : 2003));
        // The test typed into the hidden user field, and the stored name is still the one read
        // before.
        QCOMPARE(d.record(rt::kType).mid(rt::UserName, rt::TextWidth), before.mid(rt::UserName, rt::TextWidth));
    }
}

// Seeds values the form cannot show, saves edits around them and expects them back unchanged. Then
// it switches the service off and on to see when the port is checked.
void TestNetworkPagesEmulator::rtspRecordRoundTrip()
{
    Device d;
    QVERIFY(d.start(spec(0)));
    QByteArray seeded = d.record(rt::kType);
    QCOMPARE(seeded.size(), rt::kSize);
    // The check flag and padding bytes get values of their own, so a record rebuilt from the form
    // alone would be noticed.
    seeded[rt::CheckFlag] = 7;
    seeded[rt::Padding] = 'p';
    seeded[rt::Padding + 2] = 'q';
    orvadex::rec::setU32At(bytes(seeded), rt::AuthMode, 5); // a value outside the list
    orvadex::rec::setTextAt(bytes(seeded), rt::Password, rt::TextWidth, "device-secret");
    QVERIFY(d.seed(rt::kType, seeded));

    auto *page = d.attach<RTSPPage>();
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->enableBox()->currentIndex(), 1);
    // No item stands for the value 5, so the box has no selection. Index 0 would look like a
    // choice and could be saved as one.
    QCOMPARE(page->authBox()->currentIndex(), -1);
    QCOMPARE(page->portEdit()->text(), QStringLiteral("554"));
    QVERIFY(page->portEdit()->isEnabled());
    const QString logged = RTSPPage::describe(d.record(rt::kType));
    QVERIFY(logged.contains(QLatin1String("Checkflag 7")));
    // The description is meant for the log, so the password must not appear in it, while the check
    // flag does.
    QVERIFY(!logged.contains(QLatin1String("device-secret")));

    // Twenty two-byte characters: 40 bytes, stored as 30 and a zero.
    const QString wide(20, QChar(0x00E9));
    page->userEdit()->setText(wide);
    page->passwordEdit()->setText(QStringLiteral("secret12"));
    QCOMPARE(page->writeParam(), 0);
    const QByteArray stored = d.record(rt::kType);
    // Fifteen characters of two bytes make 30. A sixteenth would fill all 32 and leave no room for
    // the closing zero, so two zero bytes follow.
    QCOMPARE(stored.mid(rt::UserName, rt::TextWidth), QString(15, QChar(0x00E9)).toUtf8() + QByteArray(2, '\0'));
    QCOMPARE(stored.mid(rt::Password, rt::TextWidth), QByteArray("secret12") + QByteArray(rt::TextWidth - 8, '\0'));
    // With nothing selected in the box, the value 5 from the read goes back to the device.
    QCOMPARE(orvadex::rec::u32At(bytes(stored), rt::AuthMode), 5u);
    QCOMPARE(stored.mid(rt::CheckFlag, 4), seeded.mid(rt::CheckFlag, 4));

    // Switched off: the dependent rows are disabled.
    page->enableBox()->setCurrentIndex(0);
    QVERIFY(!page->portEdit()->isEnabled());
    QVERIFY(!page->passwordEdit()->isEnabled());
    page->portEdit()->setText(QString()); // a disabled port goes back as read
    // The empty port would be refused if the row were enabled. As it is locked, the save goes
    // through and 554 stays in the record.
    QCOMPARE(page->writeParam(), 0);
    QCOMPARE(orvadex::rec::u32At(bytes(d.record(rt::kType)), rt::Enable), 0u);
    QCOMPARE(orvadex::rec::u32At(bytes(d.record(rt::kType)), rt::Port), 554u);

    // An enabled port outside 1 to 65535 is refused.
    page->enableBox()->setCurrentIndex(1);
    page->portEdit()->setText(QStringLiteral("0"));
    QCOMPARE(page->writeParam(), 1);
    // The earlier saves in this test gave no message, so the list holds this one alone.
    QCOMPARE(g_messages, QStringList{NetworkPages::namedMessage(uiText(1456), uiText(NetworkPages::kTextBadPort))});
}

// This page works on two records: the web port, media port and port switch are in the network
// record, the RTSP port in the RTSP record. The test covers a failure of either one when reading,
// and of the network one when writing.
void TestNetworkPagesEmulator::portPageReadsAndWritesBothRecords()
{
    Device d;
    QVERIFY(d.start(spec(0)));
    auto *page = d.attach<PortConfigurationPage>();
    // The field shows 400 until a read succeeds. The demo device holds 554, so the two cannot be
    // confused.
    QCOMPARE(page->rtspPortEdit()->text(), QStringLiteral("400"));

    // Either record missing: the page stays disabled and the read fails.
    for (int type : {nw::kType, rt::kType}) {
        d.emu->setParamFault(0, type, orvadex::emu::ParamFault::Fail);
        QCOMPARE(page->readParam(), 1);
        QVERIFY(!page->isEnabled());
        // Still the value from before the read. When only the network record fails, the RTSP
        // record could be read, yet its 554 is not put into the form.
        QCOMPARE(page->rtspPortEdit()->text(), QStringLiteral("400"));
        d.emu->setParamFault(0, type, orvadex::emu::ParamFault::None);
    }

    QCOMPARE(page->readParam(), 0);
    QVERIFY(page->isEnabled());
    QCOMPARE(page->webPortEdit()->text(), QString::number(d.emu->port(0)));
    QCOMPARE(page->mediaPortEdit()->text(), QString::number(d.emu->port(0)));
    QCOMPARE(page->rtspPortEdit()->text(), QStringLiteral("554"));

    // Just below the range, just above it, nothing, and not a number.
    for (const char *bad : {"0", "65536", "", "x"}) {
        page->rtspPortEdit()->setText(QString::fromLatin1(bad));
        QCOMPARE(page->writeParam(), 1);
    }
    // One message for each of the four attempts; the list is not cleared between them.
    QCOMPARE(g_messages.size(), 4);
    QCOMPARE(orvadex::rec::u32At(bytes(d.record(rt::kType)), rt::Port), 554u);

    // Taken before the save so that the whole record can be compared: only the port switch byte
    // may differ, and the web and media ports must go back as they were.
    const QByteArray networkBefore = d.record(nw::kType);
    page->rtspPortEdit()->setText(QStringLiteral("1554"));
    page->portSwitchBox()->setCurrentIndex(1);
    QCOMPARE(page->writeParam(), 0);
    QCOMPARE(orvadex::rec::u32At(bytes(d.record(rt::kType)), rt::Port), 1554u);
    QByteArray expected = networkBefore;
    expected[nw::PortSwitch] = 1;
    QCOMPARE(d.record(nw::kType), expected);

    // The network record cannot be written: the RTSP record still is, and the save fails.
    d.emu->setParamFault(0, nw::kType, orvadex::emu::ParamFault::Fail);
    page->rtspPortEdit()->setText(QStringLiteral("2554"));
    // The two records are written separately and nothing is taken back: 2554 is already stored
    // when the save reports failure.
    QCOMPARE(page->writeParam(), 1);
    QCOMPARE(orvadex::rec::u32At(bytes(d.record(rt::kType)), rt::Port), 2554u);
    d.emu->setParamFault(0, nw::kType, orvadex::emu::ParamFault::None);

    // Defaults mark the page; they reach the device only on a save.
    QCOMPARE(page->loadDefaultParam(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(pageModified[PortConfigurationPage::kPageIndex], kEventWaitMs);
    QCOMPARE(page->rtspPortEdit()->text(), QStringLiteral("554"));
    // The form shows the default 554 while the device still has the 2554 of the half-finished
    // save.
    QCOMPARE(orvadex::rec::u32At(bytes(d.record(rt::kType)), rt::Port), 2554u);
}

// The label column holds the text numbers of the three field names, which the refusal message has
// to include.
void TestNetworkPagesEmulator::portPageNamesAndFocusesTheBadField_data()
{
    QTest::addColumn<int>("field"); // 0 web, 1 media, 2 RTSP
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("label");
    QTest::newRow("web port 0") << 0 << "0" << 2258;
    QTest::newRow("media port 70000") << 1 << "70000" << 2259;
    QTest::newRow("RTSP port empty") << 2 << "" << 2260;
}

// Three port fields side by side: the refusal says which one, and it takes the cursor.
void TestNetworkPagesEmulator::portPageNamesAndFocusesTheBadField()
{
    QFETCH(int, field);
    QFETCH(QString, typed);
    QFETCH(int, label);
    Device d;
    QVERIFY(d.start(spec(0)));
    auto *page = d.attach<PortConfigurationPage>();
    QCOMPARE(page->readParam(), 0);
    // The order must match the field column of the rows: 0 web, 1 media, 2 RTSP.
    LineEdit *fields[3] = {page->webPortEdit(), page->mediaPortEdit(), page->rtspPortEdit()};
    const QByteArray network = d.record(nw::kType);
    const QByteArray rtsp = d.record(rt::kType);
    fields[field]->setText(typed);
    QCOMPARE(page->writeParam(), 1);
    QCOMPARE(g_messages, QStringList{NetworkPages::namedMessage(uiText(label), uiText(NetworkPages::kTextBadPort))});
    QCOMPARE(page->window()->focusWidget(), static_cast<QWidget *>(fields[field]));
    QCOMPARE(d.record(nw::kType), network);
    // Both records are compared because the three fields are divided between them.
    QCOMPARE(d.record(rt::kType), rtsp);
}

// Three pages on one device each hold a copy of what they read, and all three are read before the
// first save. From then on each copy can be out of date, and a page that sent its whole copy would
// undo the others' work.
void TestNetworkPagesEmulator::networkThenPortSavesKeepBothChanges()
{
    Device d;
    QVERIFY(d.start(spec(0)));
    auto *network = d.attach<NetworkPage>();
    auto *ports = d.attach<PortConfigurationPage>();
    auto *rtsp = d.attach<RTSPPage>();
    QCOMPARE(network->readParam(), 0);
    QCOMPARE(ports->readParam(), 0);
    QCOMPARE(rtsp->readParam(), 0);

    network->lineEdit(GatewayEntry)->setText(QStringLiteral("10.0.0.1"));
    // Changes the device behind the back of the port page, whose copy still has the old gateway.
    QCOMPARE(network->writeParam(), 0);
    ports->webPortEdit()->setText(QStringLiteral("8080"));
    ports->rtspPortEdit()->setText(QStringLiteral("8554"));
    // Saves both records: web port 8080 in the network record and RTSP port 8554 in the other.
    // Neither the network page nor the RTSP page has read these values.
    QCOMPARE(ports->writeParam(), 0);

    QByteArray stored = d.record(nw::kType);
    QCOMPARE(stored.mid(nw::Gateway, 4), QByteArray("\x0A\x00\x00\x01", 4));
    QCOMPARE(orvadex::rec::u32At(bytes(stored), nw::WebPort), 8080u);

    // The network page saves again, and the RTSP page too: neither undoes the port page.
    network->lineEdit(Dns2Entry)->setText(QStringLiteral("10.0.0.53"));
    // The page last read the record before the web port became 8080, but it changed only the
    // second DNS address. By the rule mergeKeepsTheOtherPagesChanges tests, a field the page did
    // not change comes from the fresh record, so 8080 stays.
    QCOMPARE(network->writeParam(), 0);
    rtsp->passwordEdit()->setText(QStringLiteral("secret12"));
    QCOMPARE(rtsp->writeParam(), 0);
    stored = d.record(nw::kType);
    QCOMPARE(orvadex::rec::u32At(bytes(stored), nw::WebPort), 8080u);
    QCOMPARE(stored.mid(nw::Gateway, 4), QByteArray("\x0A\x00\x00\x01", 4));
    QCOMPARE(stored.mid(nw::Dns2, 4), QByteArray("\x0A\x00\x00\x35", 4));
    QCOMPARE(orvadex::rec::u32At(bytes(d.record(rt::kType)), rt::Port), 8554u);
    // The pages show what the device now holds.
    QCOMPARE(network->lineEdit(WebPortEntry)->text(), QStringLiteral("8080"));
    QCOMPARE(rtsp->portEdit()->text(), QStringLiteral("8554"));
}

void TestNetworkPagesEmulator::settingsKeptAcrossRestart()
{
    // Declared before the devices, so the directory is removed only after both of them are gone.
    // The second device finds the first one's settings in it.
    QTemporaryDir state;
    QVERIFY(state.isValid());
    uint16_t port = 0; // the first start's, which the restarted device takes back
    orvadex::emu::DeviceSpec camera = spec(2);
    // The demo value is replaced so that the arrival of the device's answer can be waited for
    // below.
    camera.profile.sdcardPageShow = 0;

    {
        Device d;
        // The first start asks for port 0, which leaves the choice to the system. The port it got
        // is kept for the restart.
        QVERIFY(d.start(camera, state.path(), port));
        port = d.emu->port(0);
        // The media-port query after login reaches the device through the web port.
        QTRY_COMPARE_WITH_TIMEOUT(d.login.device.sdcardPageShow, 0, kEventWaitMs);
        auto *network = d.attach<NetworkPage>();
        auto *rtsp = d.attach<RTSPPage>();
        auto *ports = d.attach<PortConfigurationPage>();
        QCOMPARE(network->readParam(), 0);
        network->lineEdit(GatewayEntry)->setText(QStringLiteral("127.0.0.9"));
        network->lineEdit(Dns2Entry)->setText(QStringLiteral("127.0.0.8"));
        QCOMPARE(network->writeParam(), 0);
        QCOMPARE(rtsp->readParam(), 0);
        rtsp->portEdit()->setText(QStringLiteral("8554"));
        QCOMPARE(rtsp->writeParam(), 0);
        QCOMPARE(ports->readParam(), 0);
        // The port page reads the RTSP port that the RTSP page has just saved, so its own save
        // does not bring the old one back.
        QCOMPARE(ports->rtspPortEdit()->text(), QStringLiteral("8554"));
        ports->portSwitchBox()->setCurrentIndex(1);
        QCOMPARE(ports->writeParam(), 0);
        // Stopped before the restart so that the port is free again for the second device.
        d.emu->stop();
    }

    Device again;
    // The same directory and port as before. With another port, the web port expected at the end
    // would not match.
    QVERIFY(again.start(camera, state.path(), port));
    // Login is followed by a query that runs on its own, so its result is waited for before the
    // pages are attached.
    QTRY_COMPARE_WITH_TIMEOUT(again.login.device.sdcardPageShow, 0, kEventWaitMs);
    auto *network = again.attach<NetworkPage>();
    auto *rtsp = again.attach<RTSPPage>();
    auto *ports = again.attach<PortConfigurationPage>();
    QCOMPARE(network->readParam(), 0);
    QCOMPARE(network->lineEdit(GatewayEntry)->text(), QStringLiteral("127.0.0.9"));
    QCOMPARE(network->lineEdit(Dns2Entry)->text(), QStringLiteral("127.0.0.8"));
    QCOMPARE(network->switchBox(PortSwitchEntry)->currentIndex(), 1);
    QCOMPARE(rtsp->readParam(), 0);
    QCOMPARE(rtsp->portEdit()->text(), QStringLiteral("8554"));
    QCOMPARE(ports->readParam(), 0);
    QCOMPARE(ports->webPortEdit()->text(), QString::number(port));
}

// Each row puts some bytes at an offset of a valid record. The two rows with no bytes show that
// the unchanged record is taken, so a refusal in the others comes from the bytes put in.
void TestNetworkPagesEmulator::emulatorRefusesRecordsADeviceCannotKeep_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("kept");
    QTest::newRow("network as read") << nw::kType << 0 << QByteArray() << true;
    QTest::newRow("address 0.0.0.0") << nw::kType << nw::IpAddress << QByteArray(4, '\0') << false;
    QTest::newRow("address broadcast") << nw::kType << nw::IpAddress << QByteArray(4, '\xFF') << false;
    QTest::newRow("media port 0") << nw::kType << nw::MediaPort << QByteArray(4, '\0') << false;
    // 70000 is 0x11170, stored lowest byte first as 70 11 01 00.
    QTest::newRow("web port 70000") << nw::kType << nw::WebPort << QByteArray("\x70\x11\x01\x00", 4) << false;
    QTest::newRow("mode 4") << nw::kType << nw::NetMode << QByteArray("\x04", 1) << false;
    // Filling the whole width leaves no closing zero, which the device requires in a text field.
    QTest::newRow("text without zero") << nw::kType << nw::MobileUser << QByteArray(nw::TextWidth, 'u') << false;
    QTest::newRow("rtsp as read") << rt::kType << 0 << QByteArray() << true;
    QTest::newRow("rtsp port 0") << rt::kType << rt::Port << QByteArray(4, '\0') << false;
    QTest::newRow("rtsp port 65536") << rt::kType << rt::Port << QByteArray("\x00\x00\x01\x00", 4) << false;
    QTest::newRow("rtsp password without zero") << rt::kType << rt::Password << QByteArray(rt::TextWidth, 'p') << false;
}

void TestNetworkPagesEmulator::emulatorRefusesRecordsADeviceCannotKeep()
{
    QFETCH(int, type);
    QFETCH(int, offset);
    // This local name hides the bytes() helpers from here on, so they cannot be called in this
    // test.
    QFETCH(QByteArray, bytes);
    QFETCH(bool, kept);
    Device d;
    QVERIFY(d.start(spec(0)));
    const QByteArray before = d.record(type);
    QByteArray changed = before;
    // Replaces as many bytes as it puts in, so the record keeps its length and only its content
    // decides.
    changed.replace(offset, bytes.size(), bytes);
    changed[changed.size() - 1] = 'z'; // a byte no page shows, to see whether the write was kept
    QCOMPARE(d.seed(type, changed), kept);
    // A refused record must leave everything as it was. Had part of it been stored, the changed
    // bytes or the 'z' at the end would show up here.
    QCOMPARE(d.record(type), kept ? changed : before);
}

// The pages are widgets, so this test needs the full application object and not the core one used
// by the field tests.
QTEST_MAIN(TestNetworkPagesEmulator)
#include "tst_networkpages_emulator.moc"
