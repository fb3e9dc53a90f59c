// The network service pages (stream protocols, mobile access, IP filter, SNMP, platform access,
// GB/T 28181, IEEE 802.1X) against emulated devices: texts cut to their fields, the entries and
// lists each page keeps, its refusals, the certificate requests of 802.1X, what the emulator
// refuses, and the settings kept across a restart of the emulator.
#include "../remoteconfigtestsupport.h"
#include "testwait.h"
#include "../remotedevicelogin.h"
#include "networkdevice.h"

#include "common/appconfig.h"
#include "common/uitexttable.h"
#include "device/session/zkdevice.h"
#include "emulator.h"
#include "protocol/netservices.h"
#include "remoteconfig/channel/channelparams.h"
#include "remoteconfig/network/gb28181.h"
#include "remoteconfig/network/ieeepage.h"
#include "remoteconfig/network/ipfilter.h"
#include "remoteconfig/network/mobilepage.h"
#include "remoteconfig/network/netfields.h"
#include "remoteconfig/network/fieldrefusal.h"
#include "remoteconfig/network/networkpages.h"
#include "remoteconfig/network/platformpage.h"
#include "remoteconfig/network/protocolpage.h"
#include "remoteconfig/network/snmpbase.h"
#include "remoteconfig/remotepagetable.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>

using orvadex::emu::Emulator;
namespace rec = orvadex::rec;

namespace {

QStringList g_messages;

uint8_t *bytes(QByteArray &r) { return reinterpret_cast<uint8_t *>(r.data()); }
const uint8_t *bytes(const QByteArray &r) { return reinterpret_cast<const uint8_t *>(r.constData()); }

QByteArray sized(int size)
{
    QByteArray r(size, '\0');
    rec::setU32At(bytes(r), 0, uint32_t(size));
    return r;
}

// One emulated device: an IP camera unless told otherwise.
struct Device : EmulatedDevice
{
    Device()
    {
        beforeInit = [this](ParamDlg *page) { page->deviceKind = login.block.info.kind(); };
    }
    bool start(int kind = 4, const QString &stateDir = QString(), uint16_t port = 0)
    {
        orvadex::emu::DeviceSpec s = Emulator::demoSpec(2);
        s.kind = kind;
        return EmulatedDevice::start(s, stateDir, port);
    }
    orvadex::emu::ParamRecords records(int type) const { return emu->paramRecords(0, type); }
    void put(int type, const QByteArray &header, const QList<QByteArray> &items = {})
    {
        emu->setParamRecords(0, type, header, items);
    }
    int writes(int type) const { return emu->paramWrites(0, type); }
};

// A port whose next one is free too (the emulator's device listens on both).
QByteArray ipEntry(uint8_t a, uint8_t b, uint8_t c, uint8_t d, bool enabled = true)
{
    QByteArray e = sized(rec::IpFilterParam::kEntrySize);
    const uint8_t address[4] = {a, b, c, d};
    std::memcpy(bytes(e) + rec::IpFilterParam::Address, address, 4);
    e[rec::IpFilterParam::Enabled] = enabled ? 1 : 0;
    return e;
}

// A text of n three-byte characters.
QString wide(int n)
{
    return QString(n, QChar(0x4E2D));
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

// The fields whose texts the pages cut.
enum TextField {
    ProtocolName,
    ProtocolMainPath,
    ProtocolSubPath,
    MobileName,
    MobilePassword,
    SnmpText1,
    SnmpText2,
    SnmpTrapText,
    PlatformText1,
    PlatformText2,
    GbDeviceId,
    GbServerId,
    GbPassword,
    IeeeUser,
    IeeePassword,
};

} // namespace

class TestNetworkServicePagesEmulator : public QObject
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
    void textsAreCutToTheirFields_data();
    void textsAreCutToTheirFields();
    void gbIdsAreWrittenAsTyped_data();
    void gbIdsAreWrittenAsTyped();
    void protocolEditsKeptAcrossEntrySwitches();
    void protocolTableReadsSixteenEntries();
    void protocolPortsChecked();
    void mobileChecks_data();
    void mobileChecks();
    void ipFilterReadEndsAtFirstEmptyEntry();
    void ipFilterWrite_data();
    void ipFilterWrite();
    void ipFilterEditsMarkThePageModified_data();
    void ipFilterEditsMarkThePageModified();
    void ipFilterFailedReadDisablesThePage();
    void snmpVisibility_data();
    void snmpVisibility();
    void snmpVersionSwitchesHideTogether();
    void snmpCommunitiesAreNotShownInClear();
    void snmpWriteKeepsOtherBitsAndRefusesPartialAddress();
    void snmpFailedReadReportsFailure();
    void platformRoundTrip();
    void platformOnlyOnKindOne();
    void gbHiddenRowsKeepTheirContentsAndAreWritten();
    void ieeeReadShowsTheInstalledSlots();
    void ieeeAccountFollowsTheSwitch_data();
    void ieeeAccountFollowsTheSwitch();
    void ieeeInstallsTheClientCertificate();
    void ieeeRequestsAreClearedAfterASave();
    void ieeeFileSizeLimit_data();
    void ieeeFileSizeLimit();
    void ieeeNothingSentWithoutAFileOrTheRight();
    void ieeeTextsWithoutAnEndAreReadWithinTheirField();
    void ieeeDeleteClearsTheSlot();
    void pagesAreInThePageTable();
    void emulatorRefusesRecordsADeviceCannotKeep_data();
    void emulatorRefusesRecordsADeviceCannotKeep();
    void filterAndCertificateKeptAcrossRestart();
};

void TestNetworkServicePagesEmulator::textsAreCutToTheirFields_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("width");
    namespace pr = rec::StreamProtocolParam;
    namespace mo = rec::MobileParam;
    namespace sn = rec::SnmpParam;
    namespace pf = rec::PlatformParam;
    namespace gb = rec::Gb28181Param;
    namespace ie = rec::IeeeParam;
    QTest::newRow("protocol name 16") << int(ProtocolName) << pr::kType << pr::Name << pr::NameWidth;
    QTest::newRow("protocol main path 120") << int(ProtocolMainPath) << pr::kType << pr::MainPath << pr::PathWidth;
    QTest::newRow("protocol sub path 120") << int(ProtocolSubPath) << pr::kType << pr::SubPath << pr::PathWidth;
    QTest::newRow("mobile name 36") << int(MobileName) << mo::kType << mo::Name << mo::TextWidth;
    QTest::newRow("mobile password 36") << int(MobilePassword) << mo::kType << mo::Password << mo::TextWidth;
    QTest::newRow("snmp text 1 16") << int(SnmpText1) << sn::kType << sn::VersionText1 << sn::TextWidth;
    QTest::newRow("snmp text 2 16") << int(SnmpText2) << sn::kType << sn::VersionText2 << sn::TextWidth;
    QTest::newRow("snmp trap text 16") << int(SnmpTrapText) << sn::kType << sn::TrapText << sn::TextWidth;
    QTest::newRow("platform text 1 36") << int(PlatformText1) << pf::kType << pf::Text1 << pf::TextWidth;
    QTest::newRow("platform text 2 36") << int(PlatformText2) << pf::kType << pf::Text2 << pf::TextWidth;
    QTest::newRow("gb device id 64") << int(GbDeviceId) << gb::kType << gb::DeviceId << gb::IdWidth;
    QTest::newRow("gb server id 64") << int(GbServerId) << gb::kType << gb::ServerId << gb::IdWidth;
    QTest::newRow("gb password 128") << int(GbPassword) << gb::kType << gb::Password << gb::PasswordWidth;
    QTest::newRow("802.1x user 32") << int(IeeeUser) << ie::kType << ie::UserName << ie::TextWidth;
    QTest::newRow("802.1x password 32") << int(IeeePassword) << ie::kType << ie::Password << ie::TextWidth;
}

// A device field full of an old text gets a text of three-byte characters longer than the
// field: whole characters up to the field less its zero are stored, nothing old stays.
void TestNetworkServicePagesEmulator::textsAreCutToTheirFields()
{
    QFETCH(int, field);
    QFETCH(int, type);
    QFETCH(int, offset);
    QFETCH(int, width);
    Device d;
    QVERIFY(d.start(field == PlatformText1 || field == PlatformText2 ? 1 : 4));

    // The device's field holds an old text of width - 1 bytes.
    const bool list = type == rec::StreamProtocolParam::kType;
    orvadex::emu::ParamRecords seeded = d.records(type);
    QVERIFY2(list ? !seeded.items.isEmpty() : seeded.header.size() >= offset + width,
             qPrintable(QStringLiteral("kind %1 header %2").arg(d.login.block.info.kind()).arg(seeded.header.size())));
    QByteArray &target = list ? seeded.items[0] : seeded.header;
    std::memset(bytes(target) + offset, 'o', size_t(width - 1));
    d.put(type, seeded.header, seeded.items);

    const QString text = wide(width);
    ParamDlg *page = nullptr;
    switch (TextField(field)) {
    case ProtocolName:
    case ProtocolMainPath:
    case ProtocolSubPath: {
        auto *p = d.attach<ProtocolPage>();
        QCOMPARE(p->readParam(), 0);
        (field == ProtocolName ? p->nameEdit() : field == ProtocolMainPath ? p->mainPathEdit() : p->subPathEdit())->setText(text);
        page = p;
        break;
    }
    case MobileName:
    case MobilePassword: {
        auto *p = d.attach<MobilePage>();
        QCOMPARE(p->readParam(), 0);
        (field == MobileName ? p->nameEdit() : p->passwordEdit())->setText(text);
        page = p;
        break;
    }
    case SnmpText1:
    case SnmpText2:
    case SnmpTrapText: {
        auto *p = d.attach<SnmpBase>();
        QCOMPARE(p->readParam(), 0);
        p->textEdit(field == SnmpText1 ? SnmpBase::VersionText1Row : field == SnmpText2 ? SnmpBase::VersionText2Row : SnmpBase::TrapTextRow)->setText(text);
        page = p;
        break;
    }
    case PlatformText1:
    case PlatformText2: {
        auto *p = d.attach<PlatformPage>();
        QCOMPARE(p->readParam(), 0);
        (field == PlatformText1 ? p->text1Edit() : p->text2Edit())->setText(text);
        page = p;
        break;
    }
    case GbDeviceId:
    case GbServerId:
    case GbPassword: {
        auto *p = d.attach<GB28181>();
        QCOMPARE(p->readParam(), 0);
        p->field(field == GbDeviceId ? GB28181::DeviceIdRow : field == GbServerId ? GB28181::ServerIdRow : GB28181::PasswordRow)->setText(text);
        page = p;
        break;
    }
    case IeeeUser:
    case IeeePassword: {
        auto *p = d.attach<IEEEPage>();
        QCOMPARE(p->readParam(), 0);
        (field == IeeeUser ? p->userEdit() : p->passwordEdit())->setText(text);
        page = p;
        break;
    }
    }
    QVERIFY(page);
    QCOMPARE(page->writeParam(), 0);
    QVERIFY(g_messages.isEmpty());

    const orvadex::emu::ParamRecords stored = d.records(type);
    const QByteArray &r = list ? stored.items.at(0) : stored.header;
    const QByteArray fieldBytes = r.mid(offset, width);
    const int chars = (width - 1) / 3;
    const QByteArray expected = wide(chars).toUtf8();
    QCOMPARE(fieldBytes.left(expected.size()), expected);
    QCOMPARE(fieldBytes.mid(expected.size()), QByteArray(width - expected.size(), '\0'));
}

void TestNetworkServicePagesEmulator::protocolEditsKeptAcrossEntrySwitches()
{
    namespace pr = rec::StreamProtocolParam;
    Device d;
    QVERIFY(d.start());
    auto *page = d.attach<ProtocolPage>();
    QCOMPARE(page->entryBox()->count(), pr::kEntries);
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->shownEntry(), 0);
    QCOMPARE(page->nameEdit()->text(), QStringLiteral("RTSP"));

    page->nameEdit()->setText(QStringLiteral("first"));
    page->mainPathEdit()->setText(QStringLiteral("/a"));
    page->entryBox()->setCurrentIndex(1);
    QCOMPARE(page->shownEntry(), 1);
    QCOMPARE(page->nameEdit()->text(), QString());
    QVERIFY(!page->subPortEdit()->isEnabled());
    page->nameEdit()->setText(QStringLiteral("second"));
    page->subStreamBox()->click();
    QVERIFY(page->subPortEdit()->isEnabled());
    page->subPortEdit()->setText(QStringLiteral("8554"));
    page->entryBox()->setCurrentIndex(0);
    QCOMPARE(page->nameEdit()->text(), QStringLiteral("first"));
    QCOMPARE(page->mainPathEdit()->text(), QStringLiteral("/a"));
    QCOMPARE(page->writeParam(), 0);

    const QList<QByteArray> stored = d.records(pr::kType).items;
    QCOMPARE(stored.size(), pr::kEntries);
    QCOMPARE(NetFields::readText(bytes(stored[0]), pr::Name, pr::NameWidth), QStringLiteral("first"));
    // A shorter path replaces the longer one whole.
    QCOMPARE(stored[0].mid(pr::MainPath, pr::PathWidth), QByteArray("/a") + QByteArray(pr::PathWidth - 2, '\0'));
    QCOMPARE(NetFields::readText(bytes(stored[1]), pr::Name, pr::NameWidth), QStringLiteral("second"));
    QCOMPARE(stored[1].at(pr::SubStreamEnabled), char(1));
    QCOMPARE(rec::u32At(bytes(stored[1]), pr::SubPort), 8554u);
    // Reserved bytes pass back as the device holds them.
    QCOMPARE(stored[2], d.records(pr::kType).items[2]);
}

// A device that delivers more entries than the table has: the page keeps 16 and writes 16.
void TestNetworkServicePagesEmulator::protocolTableReadsSixteenEntries()
{
    namespace pr = rec::StreamProtocolParam;
    Device d;
    QVERIFY(d.start());
    QList<QByteArray> entries = d.records(pr::kType).items;
    QByteArray extra = entries.at(1);
    rec::setTextAt(bytes(extra), pr::Name, pr::NameWidth, "seventeenth");
    entries << extra;
    for (int i = 0; i < pr::kEntries; ++i)
        bytes(entries[i])[0x5] = uint8_t(0xA0 + i); // a reserved byte of each entry
    d.put(pr::kType, QByteArray(), entries);
    auto *page = d.attach<ProtocolPage>();
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->entries().size(), pr::kEntries);
    const int before = d.writes(pr::kType);
    QCOMPARE(page->writeParam(), 0);
    QCOMPARE(d.writes(pr::kType), before + 1);
    const QList<QByteArray> stored = d.records(pr::kType).items;
    for (int i = 0; i < pr::kEntries; ++i)
        QCOMPARE(stored[i].at(5), char(0xA0 + i));
}

void TestNetworkServicePagesEmulator::protocolPortsChecked()
{
    namespace pr = rec::StreamProtocolParam;
    Device d;
    QVERIFY(d.start());
    auto *page = d.attach<ProtocolPage>();
    QCOMPARE(page->readParam(), 0);
    // A port that is no port keeps the operator on the entry.
    page->mainPortEdit()->setText(QStringLiteral("99999"));
    page->entryBox()->setCurrentIndex(3);
    QCOMPARE(page->shownEntry(), 0);
    QCOMPARE(page->entryBox()->currentIndex(), 0);
    QCOMPARE(g_messages, QStringList{NetworkPages::namedMessage(uiText(2205), uiText(NetworkPages::kTextBadPort))});
    const int before = d.writes(pr::kType);
    QCOMPARE(page->writeParam(), 1);
    QCOMPARE(d.writes(pr::kType), before);
    // Without a sub stream its port text is not asked for; the device's stays.
    page->mainPortEdit()->setText(QStringLiteral("10554"));
    page->subStreamBox()->click();
    QVERIFY(!page->subStreamBox()->isChecked());
    page->subPortEdit()->setText(QString());
    QCOMPARE(page->writeParam(), 0);
    const QByteArray first = d.records(pr::kType).items.at(0);
    QCOMPARE(rec::u32At(bytes(first), pr::MainPort), 10554u);
    QCOMPARE(rec::u32At(bytes(first), pr::SubPort), 554u);
    QCOMPARE(first.at(pr::SubStreamEnabled), char(0));
}

void TestNetworkServicePagesEmulator::mobileChecks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("refusal"); // 0: written
    QTest::addColumn<int>("storedPort");
    QTest::newRow("written") << "phone" << "18005" << 0 << 18005;
    QTest::newRow("empty name") << "" << "18005" << MobilePage::kTextEmptyName << 18004;
    QTest::newRow("port 99999") << "phone" << "99999" << NetworkPages::kTextBadPort << 18004;
    QTest::newRow("port letters") << "phone" << "abc" << NetworkPages::kTextBadPort << 18004;
    QTest::newRow("port empty") << "phone" << "" << NetworkPages::kTextBadPort << 18004;
    QTest::newRow("port 0") << "phone" << "0" << NetworkPages::kTextBadPort << 18004;
}

void TestNetworkServicePagesEmulator::mobileChecks()
{
    QFETCH(QString, name);
    QFETCH(QString, port);
    QFETCH(int, refusal);
    QFETCH(int, storedPort);
    namespace mo = rec::MobileParam;
    Device d;
    QVERIFY(d.start(0));
    QByteArray seeded = d.record(mo::kType);
    for (int i = 0; i < 4; ++i)
        seeded[mo::Reserved + i] = char(0x70 + i);
    d.put(mo::kType, seeded);
    auto *page = d.attach<MobilePage>();
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->nameEdit()->text(), QStringLiteral("mobile"));
    QCOMPARE(page->portEdit()->text(), QStringLiteral("18004"));
    QCOMPARE(page->passwordEdit()->echoMode(), QLineEdit::Password);
    page->nameEdit()->setText(name);
    page->portEdit()->setText(port);
    const int before = d.writes(mo::kType);
    QCOMPARE(page->writeParam(), refusal ? 1 : 0);
    QCOMPARE(g_messages, refusal ? QStringList{uiText(refusal)} : QStringList{});
    QCOMPARE(d.writes(mo::kType), refusal ? before : before + 1);
    const QByteArray stored = d.record(mo::kType);
    QCOMPARE(int(rec::u32At(bytes(stored), mo::Port)), storedPort);
    QCOMPARE(stored.mid(mo::Reserved, 4), QByteArray("\x70\x71\x72\x73", 4));
}

void TestNetworkServicePagesEmulator::ipFilterReadEndsAtFirstEmptyEntry()
{
    namespace ipf = rec::IpFilterParam;
    Device d;
    QVERIFY(d.start());
    QByteArray header = sized(ipf::kHeaderSize);
    header[ipf::FilterMode] = 2;
    header[5] = 0x33;
    d.put(ipf::kType, header, {ipEntry(1, 2, 3, 4), ipEntry(0, 0, 0, 0), ipEntry(5, 6, 7, 8)});
    auto *page = d.attach<IPFilter>();
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->modeBox()->currentIndex(), 2);
    QCOMPARE(page->table()->rowCount(), 1);
    QCOMPARE(page->rowCount(), 1);
    QCOMPARE(page->table()->item(0, 0)->text(), QStringLiteral("1"));
    QCOMPARE(page->table()->item(0, 1)->text(), QStringLiteral("001.002.003.004"));
    QCOMPARE(page->table()->item(0, 2)->checkState(), Qt::Checked);
    QCOMPARE(page->writeParam(), 0);
    const orvadex::emu::ParamRecords stored = d.records(ipf::kType);
    QCOMPARE(stored.items.size(), 1);
    QCOMPARE(stored.items[0].mid(ipf::Address, 4), QByteArray("\x01\x02\x03\x04", 4));
    QCOMPARE(stored.header.at(5), char(0x33));
    QCOMPARE(stored.header.at(ipf::FilterMode), char(2));
}

void TestNetworkServicePagesEmulator::ipFilterWrite_data()
{
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<bool>("written");
    QTest::addColumn<int>("checkRow");        // the entry whose bytes are checked
    QTest::addColumn<QByteArray>("address");  // its address bytes
    QTest::addColumn<uint32_t>("indexBit");
    QTest::newRow("leading zeros read in base 10") << QStringList{"192.168.001.005"} << true << 0
                                                   << QByteArray("\xC0\xA8\x01\x05", 4) << 1u;
    QTest::newRow("number above 255") << QStringList{"1.2.3.4", "300.1.1.1"} << false << 0 << QByteArray() << 0u;
    QTest::newRow("empty address") << QStringList{"1.2.3.4", ""} << false << 0 << QByteArray() << 0u;
    QTest::newRow("two parts") << QStringList{"10.1"} << false << 0 << QByteArray() << 0u;
    QTest::newRow("first number 0") << QStringList{"0.0.0.0", "1.2.3.4"} << false << 0 << QByteArray() << 0u;
    QStringList many;
    for (int i = 1; i <= 33; ++i)
        many << QStringLiteral("10.0.0.%1").arg(i);
    QTest::newRow("row 32") << many << true << 31 << QByteArray("\x0A\x00\x00\x20", 4) << (1u << 31);
    QTest::newRow("row 33 wraps") << many << true << 32 << QByteArray("\x0A\x00\x00\x21", 4) << 1u;
}

void TestNetworkServicePagesEmulator::ipFilterWrite()
{
    QFETCH(QStringList, addresses);
    QFETCH(bool, written);
    QFETCH(int, checkRow);
    QFETCH(QByteArray, address);
    QFETCH(uint32_t, indexBit);
    namespace ipf = rec::IpFilterParam;
    Device d;
    QVERIFY(d.start());
    auto *page = d.attach<IPFilter>();
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->rowCount(), 0);
    for (const QString &a : addresses) {
        page->addButton()->click();
        page->table()->item(page->rowCount() - 1, 1)->setText(a);
        page->table()->item(page->rowCount() - 1, 2)->setCheckState(Qt::Checked);
    }
    const int before = d.writes(ipf::kType);
    QCOMPARE(page->writeParam(), written ? 0 : 1);
    if (!written) {
        QCOMPARE(d.writes(ipf::kType), before);
        QCOMPARE(g_messages.size(), 1);
        QVERIFY(d.records(ipf::kType).items.isEmpty());
        return;
    }
    const QList<QByteArray> stored = d.records(ipf::kType).items;
    QCOMPARE(stored.size(), addresses.size());
    QCOMPARE(stored[checkRow].mid(ipf::Address, 4), address);
    QCOMPARE(rec::u32At(bytes(stored[checkRow]), ipf::IndexBit), indexBit);
    QCOMPARE(stored[checkRow].at(ipf::Enabled), char(1));
    QCOMPARE(stored[checkRow].mid(13), QByteArray(3, '\0'));
}

void TestNetworkServicePagesEmulator::ipFilterEditsMarkThePageModified_data()
{
    QTest::addColumn<QString>("edit");
    QTest::newRow("switch toggled") << "toggle";
    QTest::newRow("address edited") << "address";
    QTest::newRow("row added") << "add";
    QTest::newRow("row deleted") << "delete";
    QTest::newRow("mode chosen") << "mode";
}

void TestNetworkServicePagesEmulator::ipFilterEditsMarkThePageModified()
{
    QFETCH(QString, edit);
    namespace ipf = rec::IpFilterParam;
    Device d;
    QVERIFY(d.start());
    d.put(ipf::kType, sized(ipf::kHeaderSize), {ipEntry(1, 2, 3, 4, false), ipEntry(5, 6, 7, 8)});
    auto *page = d.attach<IPFilter>();
    QCOMPARE(page->readParam(), 0);
    drainPostedEvents();
    QVERIFY(!pageModified[IPFilter::kPageIndex]);
    if (edit == QLatin1String("toggle")) {
        page->table()->item(0, 2)->setCheckState(Qt::Checked);
    } else if (edit == QLatin1String("address")) {
        page->table()->item(1, 1)->setText(QStringLiteral("9.9.9.9"));
    } else if (edit == QLatin1String("add")) {
        page->addButton()->click();
    } else if (edit == QLatin1String("delete")) {
        page->table()->setCurrentCell(0, 1);
        page->deleteButton()->click();
    } else {
        page->modeBox()->setCurrentIndex(1);
        Q_EMIT page->modeBox()->activated(1);
    }
    QTRY_VERIFY_WITH_TIMEOUT(pageModified[IPFilter::kPageIndex], kEventWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(d.shell.reports >= 1, kEventWaitMs);
    if (edit == QLatin1String("add"))
        return; // the new row has no address yet
    QCOMPARE(page->writeParam(), 0);
    const QList<QByteArray> stored = d.records(ipf::kType).items;
    if (edit == QLatin1String("toggle"))
        QCOMPARE(stored[0].at(ipf::Enabled), char(1));
    else if (edit == QLatin1String("address"))
        QCOMPARE(stored[1].mid(ipf::Address, 4), QByteArray("\x09\x09\x09\x09", 4));
    else if (edit == QLatin1String("delete"))
        QCOMPARE(stored.size(), 1);
    else
        QCOMPARE(d.records(ipf::kType).header.at(ipf::FilterMode), char(1));
}

// Three rows, the middle one deleted: the numbers stay 1 and 3, the entries are bits 1 and 2;
// then a failed read.
void TestNetworkServicePagesEmulator::ipFilterFailedReadDisablesThePage()
{
    namespace ipf = rec::IpFilterParam;
    Device d;
    QVERIFY(d.start());
    auto *page = d.attach<IPFilter>();
    QCOMPARE(page->readParam(), 0);
    for (const char *a : {"1.1.1.1", "2.2.2.2", "3.3.3.3"}) {
        page->addButton()->click();
        page->table()->item(page->rowCount() - 1, 1)->setText(QString::fromLatin1(a));
    }
    page->table()->setCurrentCell(1, 1);
    page->deleteButton()->click();
    page->table()->setCurrentCell(-1, -1);
    page->deleteButton()->click(); // nothing current: nothing deleted
    QCOMPARE(page->rowCount(), 2);
    QCOMPARE(page->table()->item(1, 0)->text(), QStringLiteral("3"));
    QCOMPARE(page->writeParam(), 0);
    const QList<QByteArray> stored = d.records(ipf::kType).items;
    QCOMPARE(stored.size(), 2);
    QCOMPARE(rec::u32At(bytes(stored[1]), ipf::IndexBit), 2u);
    QCOMPARE(stored[1].at(ipf::Address), char(3));

    // A failed read leaves nothing that a save could send over the device's list.
    d.emu->setParamFault(0, ipf::kType, orvadex::emu::ParamFault::Fail);
    QVERIFY(page->readParam() != 0);
    QVERIFY(!page->isEnabled());
}

void TestNetworkServicePagesEmulator::snmpVisibility_data()
{
    QTest::addColumn<int>("versionFlags"); // -1: not read
    QTest::addColumn<int>("trapEnable");
    QTest::addColumn<bool>("versionRows");
    QTest::addColumn<bool>("trapSwitch");
    QTest::addColumn<bool>("trapRows");
    QTest::newRow("fresh page") << -1 << 0 << false << false << false;
    QTest::newRow("v2c and trap") << 2 << 1 << true << true << true;
    QTest::newRow("no version, trap") << 0 << 1 << false << false << true;
    QTest::newRow("v1, no trap") << 1 << 0 << true << true << false;
    QTest::newRow("both, trap") << 3 << 1 << true << true << true;
}

// The three community strings are the agent's passwords.
void TestNetworkServicePagesEmulator::snmpCommunitiesAreNotShownInClear()
{
    Device d;
    QVERIFY(d.start());
    auto *page = d.attach<SnmpBase>();
    QCOMPARE(page->readParam(), 0);
    for (SnmpBase::Row row : {SnmpBase::VersionText1Row, SnmpBase::VersionText2Row, SnmpBase::TrapTextRow})
        QCOMPARE(page->textEdit(row)->echoMode(), QLineEdit::Password);
    QCOMPARE(page->trapAddressEdit()->echoMode(), QLineEdit::Normal);
}

void TestNetworkServicePagesEmulator::snmpVisibility()
{
    QFETCH(int, versionFlags);
    QFETCH(int, trapEnable);
    QFETCH(bool, versionRows);
    QFETCH(bool, trapSwitch);
    QFETCH(bool, trapRows);
    namespace sn = rec::SnmpParam;
    Device d;
    QVERIFY(d.start());
    if (versionFlags >= 0) {
        QByteArray r = d.record(sn::kType);
        r[sn::VersionFlags] = char(versionFlags);
        r[sn::TrapEnable] = char(trapEnable);
        d.put(sn::kType, r);
    }
    auto *page = d.attach<SnmpBase>();
    if (versionFlags >= 0)
        QCOMPARE(page->readParam(), 0);
    QVERIFY(page->v1Switch()->isVisibleTo(page));
    QVERIFY(page->v2cSwitch()->isVisibleTo(page));
    QCOMPARE(page->rowShown(SnmpBase::VersionText1Row), versionRows);
    QCOMPARE(page->rowShown(SnmpBase::VersionText2Row), versionRows);
    QCOMPARE(page->trapSwitch()->isVisibleTo(page), trapSwitch);
    for (SnmpBase::Row row : {SnmpBase::TrapTextRow, SnmpBase::TrapAddressRow, SnmpBase::TrapFlagARow, SnmpBase::TrapFlagBRow})
        QCOMPARE(page->rowShown(row), trapRows);
    QCOMPARE(page->trapSwitch()->isChecked(), trapEnable != 0);
}

void TestNetworkServicePagesEmulator::snmpVersionSwitchesHideTogether()
{
    namespace sn = rec::SnmpParam;
    Device d;
    QVERIFY(d.start());
    QByteArray r = d.record(sn::kType);
    r[sn::VersionFlags] = 3;
    r[sn::TrapEnable] = 1;
    d.put(sn::kType, r);
    auto *page = d.attach<SnmpBase>();
    QCOMPARE(page->readParam(), 0);
    page->v1Switch()->click();
    QVERIFY(page->rowShown(SnmpBase::VersionText1Row));
    QVERIFY(page->trapSwitch()->isChecked());
    page->v2cSwitch()->click();
    QVERIFY(!page->rowShown(SnmpBase::VersionText1Row));
    QVERIFY(!page->trapSwitch()->isVisibleTo(page));
    QVERIFY(!page->trapSwitch()->isChecked());
    QVERIFY(!page->rowShown(SnmpBase::TrapAddressRow));
}

void TestNetworkServicePagesEmulator::snmpWriteKeepsOtherBitsAndRefusesPartialAddress()
{
    namespace sn = rec::SnmpParam;
    Device d;
    QVERIFY(d.start());
    QByteArray r = d.record(sn::kType);
    r[sn::VersionFlags] = char(0xF5); // v1 on, v2c off, bits 2 to 7 the device's
    r[sn::TrapEnable] = 1;
    const uint8_t trap[4] = {192, 168, 1, 20};
    std::memcpy(bytes(r) + sn::TrapAddress, trap, 4);
    for (int i = sn::DevicePart; i < sn::kSize; ++i)
        r[i] = char(i);
    d.put(sn::kType, r);
    auto *page = d.attach<SnmpBase>();
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->trapAddressEdit()->text(), QStringLiteral("192.168.001.020"));

    page->trapAddressEdit()->setText(QStringLiteral("10.1"));
    const int before = d.writes(sn::kType);
    QCOMPARE(page->writeParam(), 1);
    QCOMPARE(d.writes(sn::kType), before);
    QCOMPARE(g_messages, QStringList{uiText(NetworkPages::kTextBadAddress)});

    page->trapAddressEdit()->setText(QStringLiteral("10.1.2.3"));
    page->v1Switch()->click();
    page->v2cSwitch()->click();
    page->trapFlagB()->click();
    QCOMPARE(page->writeParam(), 0);
    const QByteArray stored = d.record(sn::kType);
    QCOMPARE(uint8_t(stored.at(sn::VersionFlags)), uint8_t(0xF6));
    QCOMPARE(stored.mid(sn::TrapAddress, 4), QByteArray("\x0A\x01\x02\x03", 4));
    QCOMPARE(stored.at(sn::TrapFlagB), char(1));
    QCOMPARE(stored.mid(sn::DevicePart), r.mid(sn::DevicePart));
}

void TestNetworkServicePagesEmulator::snmpFailedReadReportsFailure()
{
    Device d;
    QVERIFY(d.start());
    d.emu->setParamFault(0, rec::SnmpParam::kType, orvadex::emu::ParamFault::Fail);
    auto *page = d.attach<SnmpBase>();
    QVERIFY(page->readParam() != 0);
    QVERIFY(!page->isEnabled());
    QCOMPARE(page->writeParam(), 1);
}

void TestNetworkServicePagesEmulator::platformRoundTrip()
{
    namespace pf = rec::PlatformParam;
    Device d;
    QVERIFY(d.start(1));
    QByteArray r = d.record(pf::kType);
    rec::setTextAt(bytes(r), pf::Text1, pf::TextWidth, "a-twenty-byte-text..");
    r[pf::Transport] = 1;
    r[pf::PlatformType] = 3; // outside the list
    for (int i = 0; i < pf::TailWidth; ++i)
        r[pf::Tail + i] = char(0xE0 + i);
    d.put(pf::kType, r);
    auto *page = d.attach<PlatformPage>();
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->transportBox()->currentText(), QStringLiteral("TCP"));
    QCOMPARE(page->typeBox()->currentIndex(), -1);
    QCOMPARE(page->enableBox()->currentIndex(), 0);
    QVERIFY(page->text1Edit()->isEnabled());
    page->text1Edit()->setText(QStringLiteral("short"));
    page->enableBox()->setCurrentIndex(1);
    page->portEdit()->setText(QStringLiteral("abc"));
    QCOMPARE(page->writeParam(), 1);
    QCOMPARE(g_messages, QStringList{uiText(NetworkPages::kTextBadPort)});
    page->portEdit()->setText(QStringLiteral("6000"));
    QCOMPARE(page->writeParam(), 0);
    const QByteArray stored = d.record(pf::kType);
    QCOMPARE(stored.mid(pf::Text1, pf::TextWidth), QByteArray("short") + QByteArray(pf::TextWidth - 5, '\0'));
    QCOMPARE(rec::u32At(bytes(stored), pf::Port), 6000u);
    QCOMPARE(stored.at(pf::Enable), char(1));
    // The type the box has no item for, and the device's tail, go back as read.
    QCOMPARE(stored.at(pf::PlatformType), char(3));
    QCOMPARE(stored.mid(pf::Tail), r.mid(pf::Tail));
}

void TestNetworkServicePagesEmulator::platformOnlyOnKindOne()
{
    Device d;
    QVERIFY(d.start(0));
    auto *page = d.attach<PlatformPage>();
    QVERIFY(page->readParam() != 0);
    QVERIFY(!page->isEnabled());
    // Nothing read: nothing is sent over the device's settings.
    page->portEdit()->setText(QStringLiteral("5000"));
    QCOMPARE(page->writeParam(), 1);
    QCOMPARE(d.writes(rec::PlatformParam::kType), 0);
}

void TestNetworkServicePagesEmulator::gbHiddenRowsKeepTheirContentsAndAreWritten()
{
    namespace gb = rec::Gb28181Param;
    Device d;
    QVERIFY(d.start());
    QByteArray r = d.record(gb::kType);
    r[gb::Enable] = 1;
    rec::setTextAt(bytes(r), gb::DeviceId, gb::IdWidth, "34020000001320000001");
    rec::setTextAt(bytes(r), gb::Password, gb::PasswordWidth, "sip-secret");
    r[262] = 0x44; // between the address and the port
    d.put(gb::kType, r);
    auto *page = d.attach<GB28181>();
    QVERIFY(!page->field(GB28181::DeviceIdRow)->isVisibleTo(page));
    QCOMPARE(page->readParam(), 0);
    for (int row = 0; row < GB28181::kRowCount; ++row)
        QVERIFY(page->field(GB28181::Row(row))->isVisibleTo(page));
    QCOMPARE(page->field(GB28181::ServerIpRow)->text(), QStringLiteral("127.0.0.1"));
    QCOMPARE(page->field(GB28181::PasswordRow)->echoMode(), QLineEdit::Password);
    page->enableBox()->click();
    for (int row = 0; row < GB28181::kRowCount; ++row) {
        QVERIFY(!page->field(GB28181::Row(row))->isVisibleTo(page));
        QVERIFY(!page->label(GB28181::Row(row))->isVisibleTo(page));
    }
    QCOMPARE(page->field(GB28181::DeviceIdRow)->text(), QStringLiteral("34020000001320000001"));
    page->field(GB28181::PortRow)->setText(QStringLiteral("5061"));
    QCOMPARE(page->writeParam(), 0);
    const QByteArray stored = d.record(gb::kType);
    QCOMPARE(stored.at(gb::Enable), char(0));
    QCOMPARE(NetFields::readText(bytes(stored), gb::DeviceId, gb::IdWidth), QStringLiteral("34020000001320000001"));
    QCOMPARE(NetFields::readText(bytes(stored), gb::Password, gb::PasswordWidth), QStringLiteral("sip-secret"));
    QCOMPARE(NetFields::readText(bytes(stored), gb::ServerIp, gb::IdWidth), QStringLiteral("127.0.0.1"));
    QCOMPARE(rec::u32At(bytes(stored), gb::Port), 5061u);
    QCOMPARE(stored.at(262), char(0x44));
}

void TestNetworkServicePagesEmulator::gbIdsAreWrittenAsTyped_data()
{
    QTest::addColumn<bool>("on");
    QTest::addColumn<QString>("deviceId");
    QTest::addColumn<QString>("serverId");
    const QString device = QStringLiteral("34020000001320000001");
    const QString server = QStringLiteral("34020000002000000001");
    QTest::newRow("on, both empty") << true << "" << "";
    QTest::newRow("on, device ID blanks") << true << "   " << server;
    QTest::newRow("on, server ID empty") << true << device << "";
    QTest::newRow("on, both given") << true << device << server;
    QTest::newRow("off, both empty") << false << "" << "";
}

// The IDs are not checked: whatever the switch, the save goes through without a message and the
// device gets the IDs as typed, an empty one in place of the one it held.
void TestNetworkServicePagesEmulator::gbIdsAreWrittenAsTyped()
{
    namespace gb = rec::Gb28181Param;
    QFETCH(bool, on);
    QFETCH(QString, deviceId);
    QFETCH(QString, serverId);
    Device d;
    QVERIFY(d.start());
    QByteArray held = d.record(gb::kType);
    rec::setTextAt(bytes(held), gb::DeviceId, gb::IdWidth, "34020000001329999999");
    rec::setTextAt(bytes(held), gb::ServerId, gb::IdWidth, "34020000002009999999");
    d.put(gb::kType, held);
    auto *page = d.attach<GB28181>();
    QCOMPARE(page->readParam(), 0);
    QVERIFY(!page->enableBox()->isChecked());
    if (on)
        page->enableBox()->click();
    page->field(GB28181::DeviceIdRow)->setText(deviceId);
    page->field(GB28181::ServerIdRow)->setText(serverId);
    const int writes = d.writes(gb::kType);
    QCOMPARE(page->writeParam(), 0);
    QVERIFY(g_messages.isEmpty());
    QCOMPARE(d.writes(gb::kType), writes + 1);
    const QByteArray stored = d.record(gb::kType);
    QCOMPARE(stored.at(gb::Enable), char(on ? 1 : 0));
    QCOMPARE(NetFields::readText(bytes(stored), gb::DeviceId, gb::IdWidth), deviceId);
    QCOMPARE(NetFields::readText(bytes(stored), gb::ServerId, gb::IdWidth), serverId);
}

void TestNetworkServicePagesEmulator::ieeeReadShowsTheInstalledSlots()
{
    namespace ie = rec::IeeeParam;
    Device d;
    QVERIFY(d.start());
    QByteArray r = d.record(ie::kType);
    r[ie::CaInstalled] = 1;
    r[ie::Version] = 5; // outside the list
    d.put(ie::kType, r);
    auto *page = d.attach<IEEEPage>();
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->statusLabel(IEEEPage::CaSlot)->text(), uiText(IEEEPage::kTextInstalled));
    QVERIFY(page->deleteButton(IEEEPage::CaSlot)->isEnabled());
    for (int s : {IEEEPage::ClientCertSlot, IEEEPage::PrivateKeySlot}) {
        QCOMPARE(page->statusLabel(s)->text(), uiText(IEEEPage::kTextNotInstalled));
        QVERIFY(!page->deleteButton(s)->isEnabled());
    }
    QCOMPARE(page->versionBox()->currentIndex(), -1);
    QCOMPARE(page->loadDefaultParam(), 0);
    QCOMPARE(page->writeParam(), 0);
    QCOMPARE(d.record(ie::kType).at(ie::Version), char(5));
    // Keys are picked by their own kind of file.
    QVERIFY(IEEEPage::fileFilter(IEEEPage::PrivateKeySlot).contains(QLatin1String("*.key")));
    QVERIFY(IEEEPage::fileFilter(IEEEPage::CaSlot).contains(QLatin1String("*.crt")));
}

void TestNetworkServicePagesEmulator::ieeeAccountFollowsTheSwitch_data()
{
    QTest::addColumn<int>("stored"); // the record's enable byte
    QTest::addColumn<int>("chosen"); // the box as the operator then sets it, -1 untouched
    QTest::addColumn<bool>("editable");
    QTest::newRow("read off") << 0 << -1 << false;
    QTest::newRow("read on") << 1 << -1 << true;
    QTest::newRow("switched off") << 1 << 0 << false;
    QTest::newRow("switched on") << 0 << 1 << true;
}

void TestNetworkServicePagesEmulator::ieeeAccountFollowsTheSwitch()
{
    namespace ie = rec::IeeeParam;
    QFETCH(int, stored);
    QFETCH(int, chosen);
    QFETCH(bool, editable);
    Device d;
    QVERIFY(d.start());
    QByteArray r = d.record(ie::kType);
    r[ie::Enable] = char(stored);
    d.put(ie::kType, r);
    auto *page = d.attach<IEEEPage>();
    QCOMPARE(page->readParam(), 0);
    if (chosen >= 0)
        page->enableBox()->click();
    QCOMPARE(page->enableBox()->isChecked(), editable);
    QVERIFY(page->enableBox()->isEnabled());
    for (QWidget *w : QList<QWidget *>{page->versionBox(), page->userEdit(), page->passwordEdit()})
        QCOMPARE(w->isEnabled(), editable);
}

void TestNetworkServicePagesEmulator::ieeeInstallsTheClientCertificate()
{
    namespace ie = rec::IeeeParam;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString client = dir.filePath(QStringLiteral("client.crt"));
    QVERIFY(writeFile(client, "-----BEGIN CERTIFICATE-----\r\nQUJD\r\n-----END CERTIFICATE-----\r\n"));
    Device d;
    QVERIFY(d.start());
    auto *page = d.attach<IEEEPage>();
    QCOMPARE(page->readParam(), 0);
    // Another slot names a file that does not exist: it is not read.
    page->setChosenPath(IEEEPage::CaSlot, dir.filePath(QStringLiteral("missing.crt")));
    page->setChosenPath(IEEEPage::ClientCertSlot, client);
    page->installButton(IEEEPage::ClientCertSlot)->click();
    QVERIFY(g_messages.isEmpty());

    const orvadex::emu::ParamRecords stored = d.records(ie::kType);
    QCOMPARE(stored.items.size(), ie::kSlots);
    QCOMPARE(stored.items[IEEEPage::ClientCertSlot], QByteArray("-----BEGIN CERTIFICATE-----\nQUJD\n-----END CERTIFICATE-----\n"));
    QVERIFY(stored.items[IEEEPage::CaSlot].isEmpty());
    QCOMPARE(stored.header.at(ie::CaInstalled + 1), char(1));
    QCOMPARE(stored.header.at(ie::CaInstalled), char(0));
    // The page keeps no request and no file text.
    QCOMPARE(page->record().at(ie::InstallRequest), char(0));
    QCOMPARE(page->record().mid(ie::FileText, ie::FileTextWidth), QByteArray(ie::FileTextWidth, '\0'));
    // The status shows what the device says after a refresh.
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->statusLabel(IEEEPage::ClientCertSlot)->text(), uiText(IEEEPage::kTextInstalled));
    QVERIFY(page->deleteButton(IEEEPage::ClientCertSlot)->isEnabled());
}

// An install, then a save of the user name: the second save asks the device for nothing more.
void TestNetworkServicePagesEmulator::ieeeRequestsAreClearedAfterASave()
{
    namespace ie = rec::IeeeParam;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString key = dir.filePath(QStringLiteral("client.key"));
    QVERIFY(writeFile(key, "-----BEGIN PRIVATE KEY-----\nS0VZ\n-----END PRIVATE KEY-----\n"));
    Device d;
    QVERIFY(d.start());
    auto *page = d.attach<IEEEPage>();
    QCOMPARE(page->readParam(), 0);
    page->setChosenPath(IEEEPage::PrivateKeySlot, key);
    page->installButton(IEEEPage::PrivateKeySlot)->click();
    QVERIFY(!d.records(ie::kType).items.value(IEEEPage::PrivateKeySlot).isEmpty());
    page->deleteButton(IEEEPage::CaSlot)->setEnabled(true);
    page->deleteButton(IEEEPage::CaSlot)->click();
    // The device forgets the key (as another client might make it); the page's later save of
    // the user name must neither install it again nor delete anything.
    orvadex::emu::ParamRecords forgot = d.records(ie::kType);
    forgot.header[ie::CaInstalled + 2] = 0;
    forgot.items[IEEEPage::PrivateKeySlot].clear();
    forgot.header[ie::CaInstalled] = 1;
    forgot.items[IEEEPage::CaSlot] = "ca";
    d.put(ie::kType, forgot.header, forgot.items);
    page->userEdit()->setText(QStringLiteral("bob"));
    QCOMPARE(page->writeParam(), 0);
    const orvadex::emu::ParamRecords stored = d.records(ie::kType);
    QCOMPARE(NetFields::readText(bytes(stored.header), ie::UserName, ie::TextWidth), QStringLiteral("bob"));
    QVERIFY(stored.items[IEEEPage::PrivateKeySlot].isEmpty());
    QCOMPARE(stored.items[IEEEPage::CaSlot], QByteArray("ca"));
    QCOMPARE(stored.header.at(ie::CaInstalled), char(1));
}

void TestNetworkServicePagesEmulator::ieeeFileSizeLimit_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("installed");
    QTest::newRow("19455 bytes") << rec::IeeeParam::FileTextWidth - 1 << true;
    QTest::newRow("19456 bytes") << rec::IeeeParam::FileTextWidth << false;
    QTest::newRow("40000 bytes") << 40000 << false;
}

void TestNetworkServicePagesEmulator::ieeeFileSizeLimit()
{
    QFETCH(int, size);
    QFETCH(bool, installed);
    namespace ie = rec::IeeeParam;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("ca.crt"));
    QVERIFY(writeFile(path, QByteArray(size, 'c')));
    Device d;
    QVERIFY(d.start());
    auto *page = d.attach<IEEEPage>();
    QCOMPARE(page->readParam(), 0);
    page->setChosenPath(IEEEPage::CaSlot, path);
    const int before = d.writes(ie::kType);
    page->installButton(IEEEPage::CaSlot)->click();
    QCOMPARE(d.writes(ie::kType), installed ? before + 1 : before);
    QCOMPARE(g_messages, installed ? QStringList{} : QStringList{uiText(IEEEPage::kTextTooLarge)});
    QCOMPARE(d.records(ie::kType).items.value(IEEEPage::CaSlot).size(), installed ? size : 0);
}

void TestNetworkServicePagesEmulator::ieeeNothingSentWithoutAFileOrTheRight()
{
    namespace ie = rec::IeeeParam;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString ca = dir.filePath(QStringLiteral("ca.pem"));
    QVERIFY(writeFile(ca, "ca"));
    Device d;
    QVERIFY(d.start());
    auto *page = d.attach<IEEEPage>();
    QCOMPARE(page->readParam(), 0);
    const int before = d.writes(ie::kType);
    // No file chosen for the slot, although another slot has one.
    page->setChosenPath(IEEEPage::CaSlot, ca);
    page->installButton(IEEEPage::ClientCertSlot)->click();
    QCOMPARE(d.writes(ie::kType), before);
    QVERIFY(g_messages.isEmpty());
    // A file that went away.
    page->setChosenPath(IEEEPage::ClientCertSlot, dir.filePath(QStringLiteral("gone.crt")));
    page->installButton(IEEEPage::ClientCertSlot)->click();
    QCOMPARE(d.writes(ie::kType), before);
    QCOMPARE(g_messages, QStringList{uiText(IEEEPage::kTextUnreadable)});
    // The device takes no changes from this account.
    g_messages.clear();
    d.login.block.info.setWord(ParamDlg::kPermissionWord, d.login.block.info.word(ParamDlg::kPermissionWord) & ~1u);
    page->installButton(IEEEPage::CaSlot)->click();
    page->deleteButton(IEEEPage::CaSlot)->setEnabled(true);
    page->deleteButton(IEEEPage::CaSlot)->click();
    QCOMPARE(d.writes(ie::kType), before);
    QCOMPARE(g_messages, (QStringList{uiText(IEEEPage::kTextNoRight), uiText(IEEEPage::kTextNoRight)}));
    QCOMPARE(page->record().at(ie::InstallRequest), char(0));
    QCOMPARE(page->record().at(ie::DeleteRequest), char(0));
}

// Texts the device sends without their ending zero are read within their field; the page's
// next save sends every text ended.
void TestNetworkServicePagesEmulator::ieeeTextsWithoutAnEndAreReadWithinTheirField()
{
    namespace ie = rec::IeeeParam;
    Device d;
    QVERIFY(d.start());
    QByteArray r = d.record(ie::kType);
    std::memset(bytes(r) + ie::UserName, 'u', ie::TextWidth);
    std::memset(bytes(r) + ie::Password, 'p', ie::TextWidth);
    std::memset(bytes(r) + ie::FileText, 'c', ie::FileTextWidth);
    d.put(ie::kType, r);
    auto *page = d.attach<IEEEPage>();
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->userEdit()->text(), QString(ie::TextWidth, QLatin1Char('u')));
    QCOMPARE(page->passwordEdit()->text(), QString(ie::TextWidth, QLatin1Char('p')));
    QCOMPARE(page->record().mid(ie::FileText, ie::FileTextWidth), QByteArray(ie::FileTextWidth, '\0'));
    QCOMPARE(page->writeParam(), 0);
    const QByteArray stored = d.record(ie::kType);
    QCOMPARE(stored.mid(ie::UserName, ie::TextWidth), QByteArray(ie::TextWidth - 1, 'u') + '\0');
}

void TestNetworkServicePagesEmulator::ieeeDeleteClearsTheSlot()
{
    namespace ie = rec::IeeeParam;
    Device d;
    QVERIFY(d.start());
    QByteArray r = d.record(ie::kType);
    r[ie::CaInstalled] = 1;
    d.put(ie::kType, r, {QByteArray("ca"), QByteArray(), QByteArray()});
    auto *page = d.attach<IEEEPage>();
    QCOMPARE(page->readParam(), 0);
    page->deleteButton(IEEEPage::CaSlot)->click();
    const orvadex::emu::ParamRecords stored = d.records(ie::kType);
    QCOMPARE(stored.header.at(ie::CaInstalled), char(0));
    QVERIFY(stored.items[IEEEPage::CaSlot].isEmpty());
    QCOMPARE(stored.header.at(ie::DeleteRequest), char(0));
    QCOMPARE(page->record().at(ie::DeleteRequest), char(0));
}

void TestNetworkServicePagesEmulator::pagesAreInThePageTable()
{
    registerNetworkPages();
    FakeShell shell;
    const QList<QPair<int, const char *>> pages{{ProtocolPage::kPageIndex, "ProtocolPage"}, {MobilePage::kPageIndex, "MobilePage"},
                                                {IPFilter::kPageIndex, "IPFilter"}, {SnmpBase::kPageIndex, "SnmpBase"},
                                                {PlatformPage::kPageIndex, "PlatformPage"}, {GB28181::kPageIndex, "GB28181"},
                                                {IEEEPage::kPageIndex, "IEEEPage"}};
    for (const auto &[index, name] : pages) {
        QVERIFY(RemoteConfig::hasPage(index));
        RemoteConfig::PageContext context;
        context.index = index;
        context.kind = 4;
        context.shell = &shell;
        std::unique_ptr<ParamDlg> page(RemoteConfig::createPage(context));
        QVERIFY(page);
        QCOMPARE(page->metaObject()->className(), name);
        QCOMPARE(page->objectName(), QStringLiteral("pageWidget"));
    }
}

void TestNetworkServicePagesEmulator::emulatorRefusesRecordsADeviceCannotKeep_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("entry"); // -1: the header or single record
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("change");
    QTest::addColumn<int>("size"); // -1: as read
    QTest::addColumn<bool>("kept");
    namespace pr = rec::StreamProtocolParam;
    namespace mo = rec::MobileParam;
    namespace sn = rec::SnmpParam;
    namespace gb = rec::Gb28181Param;
    namespace ie = rec::IeeeParam;
    const QByteArray port0(4, '\0');
    const QByteArray port70000("\x70\x11\x01\x00", 4);
    QTest::newRow("protocol as read") << pr::kType << 3 << 0 << QByteArray() << -1 << true;
    QTest::newRow("protocol main port 0 of a named entry") << pr::kType << 0 << pr::MainPort << port0 << -1 << false;
    // An entry nobody uses (no name) may hold port 0, as devices keep them.
    QTest::newRow("protocol main port 0 of an unnamed entry") << pr::kType << 3 << pr::MainPort << port0 << -1 << true;
    QTest::newRow("protocol sub port 0 with sub stream") << pr::kType << 0 << pr::SubPort << port0 << -1 << false;
    QTest::newRow("protocol name without end") << pr::kType << 3 << pr::Name << QByteArray(pr::NameWidth, 'n') << -1 << false;
    QTest::newRow("mobile of 80 bytes") << mo::kType << -1 << 0 << QByteArray() << 80 << false;
    QTest::newRow("snmp of 140 bytes") << sn::kType << -1 << 0 << QByteArray() << 140 << false;
    QTest::newRow("mobile as read") << mo::kType << -1 << 0 << QByteArray() << -1 << true;
    QTest::newRow("mobile port 70000") << mo::kType << -1 << mo::Port << port70000 << -1 << false;
    QTest::newRow("mobile name without end") << mo::kType << -1 << mo::Name << QByteArray(mo::TextWidth, 'n') << -1 << false;
    QTest::newRow("snmp as read") << sn::kType << -1 << 0 << QByteArray() << -1 << true;
    QTest::newRow("snmp text without end") << sn::kType << -1 << sn::TrapText << QByteArray(sn::TextWidth, 't') << -1 << false;
    // Switched off, the service may hold port 0; on, it is refused (see the port-0 table).
    QTest::newRow("gb port 0 while off") << gb::kType << -1 << gb::Port << port0 << -1 << true;
    QTest::newRow("gb port 70000") << gb::kType << -1 << gb::Port << port70000 << -1 << false;
    QTest::newRow("gb password without end") << gb::kType << -1 << gb::Password << QByteArray(gb::PasswordWidth, 'p') << -1 << false;
    QTest::newRow("802.1x file without end") << ie::kType << -1 << ie::FileText << QByteArray(ie::FileTextWidth, 'c') << -1 << false;
    QTest::newRow("802.1x install of nothing") << ie::kType << -1 << ie::InstallRequest << QByteArray("\x01", 1) << -1 << false;
    QTest::newRow("802.1x request 4") << ie::kType << -1 << ie::DeleteRequest << QByteArray("\x04", 1) << -1 << false;
}

// Records written as another client would, past the pages' own checks.
void TestNetworkServicePagesEmulator::emulatorRefusesRecordsADeviceCannotKeep()
{
    QFETCH(int, type);
    QFETCH(int, entry);
    QFETCH(int, offset);
    QFETCH(QByteArray, change);
    QFETCH(int, size);
    QFETCH(bool, kept);
    Device d;
    QVERIFY(d.start());
    const orvadex::emu::ParamRecords before = d.records(type);
    orvadex::emu::ParamRecords next = before;
    QByteArray &target = entry >= 0 ? next.items[entry] : next.header;
    target.replace(offset, change.size(), change);
    if (size >= 0) {
        target = target.left(size).leftJustified(size, '\0');
        rec::setU32At(bytes(target), 0, uint32_t(size));
    }
    int rc = 0;
    if (entry >= 0) {
        ChannelParams::Records records;
        records.items = next.items;
        rc = ChannelParams::send(d.login.block.handle, type, records);
    } else {
        rc = NetworkPages::setRecord(d.login.block.handle, type, next.header);
    }
    QCOMPARE(rc == 0, kept);
    if (!kept) {
        QCOMPARE(d.records(type).header, before.header);
        QCOMPARE(d.records(type).items, before.items);
    }
}

// Two filter entries and a CA certificate made by the test, saved, then the emulator restarted
// on its state: both entries and the installed slot are read back.
void TestNetworkServicePagesEmulator::filterAndCertificateKeptAcrossRestart()
{
    namespace ipf = rec::IpFilterParam;
    namespace ie = rec::IeeeParam;
    QTemporaryDir state;
    QVERIFY(state.isValid());
    const QString ca = state.filePath(QStringLiteral("made-by-test.crt"));
    QVERIFY(writeFile(ca, "-----BEGIN CERTIFICATE-----\r\nTUFERQ==\r\n-----END CERTIFICATE-----\r\n"));
    uint16_t port = 0; // the first start's, which the restarted device takes back

    {
        Device d;
        QVERIFY(d.start(4, state.path(), port));
        port = d.emu->port(0);
        // The device refuses a list whose empty entry would hide the rest.
        ChannelParams::Records gap{sized(ipf::kHeaderSize), {ipEntry(1, 1, 1, 1), ipEntry(0, 0, 0, 0), ipEntry(2, 2, 2, 2)}};
        QVERIFY(ChannelParams::send(d.login.block.handle, ipf::kType, gap) != 0);

        auto *filter = d.attach<IPFilter>();
        QCOMPARE(filter->readParam(), 0);
        for (const char *a : {"192.168.1.5", "10.0.0.7"}) {
            filter->addButton()->click();
            filter->table()->item(filter->rowCount() - 1, 1)->setText(QString::fromLatin1(a));
        }
        filter->table()->item(0, 2)->setCheckState(Qt::Checked);
        filter->modeBox()->setCurrentIndex(1);
        QCOMPARE(filter->writeParam(), 0);

        auto *ieee = d.attach<IEEEPage>();
        QCOMPARE(ieee->readParam(), 0);
        ieee->setChosenPath(IEEEPage::CaSlot, ca);
        ieee->installButton(IEEEPage::CaSlot)->click();
        QVERIFY(g_messages.isEmpty());
        d.emu->stop();
    }

    Device again;
    QVERIFY(again.start(4, state.path(), port));
    auto *filter = again.attach<IPFilter>();
    QCOMPARE(filter->readParam(), 0);
    QCOMPARE(filter->rowCount(), 2);
    QCOMPARE(filter->table()->item(0, 1)->text(), QStringLiteral("192.168.001.005"));
    QCOMPARE(filter->table()->item(0, 2)->checkState(), Qt::Checked);
    QCOMPARE(filter->table()->item(1, 1)->text(), QStringLiteral("010.000.000.007"));
    QCOMPARE(filter->table()->item(1, 2)->checkState(), Qt::Unchecked);
    QCOMPARE(filter->modeBox()->currentIndex(), 1);
    auto *ieee = again.attach<IEEEPage>();
    QCOMPARE(ieee->readParam(), 0);
    QCOMPARE(ieee->statusLabel(IEEEPage::CaSlot)->text(), uiText(IEEEPage::kTextInstalled));
    QVERIFY(ieee->deleteButton(IEEEPage::CaSlot)->isEnabled());
    QCOMPARE(again.records(ie::kType).items.value(IEEEPage::CaSlot),
             QByteArray("-----BEGIN CERTIFICATE-----\nTUFERQ==\n-----END CERTIFICATE-----\n"));
}

QTEST_MAIN(TestNetworkServicePagesEmulator)
#include "tst_networkservicepages_emulator.moc"
