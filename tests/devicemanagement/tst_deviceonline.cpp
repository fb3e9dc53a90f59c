// The LAN search dialog: which answers are listed (malformed and oversized fields dropped), when
// the search ends, what the operator's choice hands over, the network-settings request, and a
// settings change against the emulator that a wrong password cannot make.
#include "device/session/sessiontestsupport.h"
#include "deadport.h"
#include "testwait.h"
#include "devicemanagement/devicemanagementtestsupport.h"

#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include "db/zkdevicesmodel.h"
#include "db/zkonlinedevicesmodel.h"
#include "db/zkuser.h"
#include "device/sdk/qzkadapter.h"
#include "device/sdk/rmsearch.h"
#include "device/sdk/zkevents.h"
#include "device/session/zkdevice.h"
#include "devicemanagement/widget_device_online.h"
#include "emulator.h"
#include "net/zknet.h"
#include "protocol/netsettings.h"
#include "protocol/records.h"
#include "widgets/dialog_base.h"
#include "widgets/widget_device_modify.h"
#include "widgets/zktableview.h"

#include <QApplication>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QFile>
#include <QHeaderView>
#include <QPushButton>
#include <QScopeGuard>
#include <QSizeGrip>
#include <QSignalSpy>
#include <QtTest>

#include <cstring>

using orvadex::emu::Emulator;
namespace sr = orvadex::rec::search;

namespace {

// Holds an AppConfig flag for one scope. The destructor writes false rather than the earlier
// value, so this suits flags that are off outside the scope, and two nested holders of the same
// number would switch it off when the inner one ends.
struct Flag
{
    int n;
    explicit Flag(int flag, bool on = true) : n(flag) { AppConfig::instance()->setFlag(n, on); }
    ~Flag() { AppConfig::instance()->setFlag(n, false); }
};

// Builds the raw bytes of one search answer with fixed good values for what the caller does not
// pass. Port and channel count come as int, so a test can also ask for values that no real device
// should send: -1 is stored as 0xFFFFFFFF.
QByteArray searchRecord(const char *address, int port, int channels, const char *type = "DVR",
                        const char *name = "Hall")
{
    // Starting from zeros keeps the bytes that no line below writes the same in every record.
    DevSearchRecord r{};
    orvadex::rec::setTextAt(r.bytes, sr::Address, sr::AddressWidth, address);
    orvadex::rec::setTextAt(r.bytes, sr::Netmask, sr::NetmaskWidth, "255.255.255.0");
    orvadex::rec::setTextAt(r.bytes, sr::Gateway, sr::GatewayWidth, "127.0.0.254");
    orvadex::rec::setU32At(r.bytes, sr::MediaPort, uint32_t(port));
    orvadex::rec::setU32At(r.bytes, sr::WebPort, 80);
    orvadex::rec::setTextAt(r.bytes, sr::Name, sr::NameWidth, name);
    orvadex::rec::setTextAt(r.bytes, sr::Version, sr::VersionWidth, "V1");
    orvadex::rec::setTextAt(r.bytes, sr::DeviceType, sr::DeviceTypeWidth, type);
    orvadex::rec::setTextAt(r.bytes, sr::Mac, sr::MacWidth, "02:4F:56:44:00:01");
    orvadex::rec::setU32At(r.bytes, sr::ChannelCount, uint32_t(channels));
    orvadex::rec::setTextAt(r.bytes, sr::DeviceId, sr::DeviceIdWidth, "ORVX100001");
    // The length is given explicitly because the record holds zero bytes, at which a plain C
    // string copy would stop. The bytes are copied, so the result outlives r.
    return QByteArray(reinterpret_cast<const char *>(r.bytes), sizeof r.bytes);
}

// Hands one record to the dialog as the search would. sendEvent runs the handler before it
// returns, so a test can check the list on its next line. It does not take the event over: the
// temporary unique_ptr frees it once the call is done.
void answer(QObject *dialog, const QByteArray &record)
{
    QCoreApplication::sendEvent(dialog, std::make_unique<QDevDataEvent>(ZKEvent::SearchHit, record.constData(),
                                                                        int(record.size()), 0).get());
}

// The same event type as a hit, but with no data and length 0, tells the dialog that the search is
// over.
void endOfSearch(QObject *dialog)
{
    QDevDataEvent end(ZKEvent::SearchHit, nullptr, 0, 0);
    QCoreApplication::sendEvent(dialog, &end);
}

// Runs f on the next modal frame. Call it before the call that opens the frame, because that one
// does not return until the frame closes. Whatever f captures by reference must live until then.
void onModal(std::function<void(Dialog_Base *)> f)
{
    // A zero timer fires only when events are next processed, which here happens inside the modal
    // frame's own loop.
    QTimer::singleShot(0, [f] {
        // Looks up to 400 times with 5 ms between looks, so it gives up after about two seconds.
        for (int i = 0; i < 400; ++i) {
            // A modal widget of another type gives null here, and the waiting goes on.
            if (auto *frame = qobject_cast<Dialog_Base *>(QApplication::activeModalWidget())) {
                f(frame);
                return;
            }
            QTest::qWait(5);
        }
        // This only warns. It is the checks after the modal call that fail, because f never ran.
        qWarning("no modal frame appeared");
    });
}

} // namespace

// Qt Test runs initTestCase first, init before each test and cleanupTestCase last, and calls a
// _data slot to fill the rows of the test of the same name. Each test makes its own dialog, but
// the model of found devices, the search target and the AppConfig flags are shared by the whole
// process, so a test that changes a flag or the target must put it back.
class TestDeviceOnline : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void answersAreCheckedBeforeListing_data();
    void answersAreCheckedBeforeListing();
    void zeroChannelAnswersAreDropped();
    void secondFamilyListedOnlyWithItsEdition();
    void endEventEnablesButtonsAndBindsTheTable();
    void searchEndsWithoutTheEndEvent();
    void refreshEmptiesAndDisables();
    void detailsShowTheFirstMatchingRecord();
    void windowGrowsAndTheNameColumnTakesTheRoom();
    void sizeGripIsSeenUnderTheStyleSheet();
    void choosingFoundDevices();
    void foundDevicesAreAddedByAddress();
    void settingsRequestLayout();
    void settingsRequestRefusals_data();
    void settingsRequestRefusals();
    void settingsChangeAgainstTheEmulator();

private:
    // Declared before the locator, so that plain member destruction also removes the locator
    // first, the order cleanupTestCase uses.
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Model_ServiceLocator> m_locator;
};

void TestDeviceOnline::initTestCase()
{
    loadEnglishTexts();
    QCOMPARE(QZKAdapterInit(0, 1), 0);
    startConsoleAsSuperUser(m_db, m_locator);
    // This stored address is the one choosingFoundDevices answers with to get a device that is
    // already known.
    auto *stored = new ZKDevice;
    stored->Name = QStringLiteral("Stored");
    stored->Address = QStringLiteral("127.0.0.5");
    stored->Port = 6000;
    stored->User = QStringLiteral("admin");
    QCOMPARE(Model_ServiceLocator::devicesModel()->addDevice(stored), 0);
    stored->logout(1);
    // Searches in these tests look at a port where nothing answers, unless a test says otherwise.
    ZKNetSetSearchTarget("127.0.0.1", silentUdpPort(), 500);
    // Nothing is ever sent to the broadcast address: the second family's discovery asks loopback too.
    QThreadWorker::setDiscoveryTarget(QHostAddress::LocalHost, silentUdpPort(), 0);
}

void TestDeviceOnline::cleanupTestCase()
{
    // Taken down in the reverse order of initTestCase: the locator, then the database, then the
    // adapter.
    m_locator.reset();
    m_db.reset();
    QZKAdapterRelease();
}

void TestDeviceOnline::init()
{
    // Ends a search that the previous test's dialog may have left running, before the next dialog
    // starts its own.
    QZKAdapterStopSearchDev(-1);
}

// Most rows copy one good record and spoil a single field, so a wrong result points at the check
// for that field.
void TestDeviceOnline::answersAreCheckedBeforeListing_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<bool>("listed");
    const QByteArray good = searchRecord("127.0.0.7", 6000, 4);
    QTest::newRow("well-formed") << good << true;
    // A whole record is 448 bytes. 447 and 449 must both be dropped, so the length has to match
    // exactly and not merely be large enough.
    QTest::newRow("one byte short") << good.left(447) << false;
    QTest::newRow("one byte long") << good + '\0' << false;
    QByteArray noEnd = good;
    // Fills the field to its last byte and leaves no terminating zero, so a reader that looks for
    // the zero would run on into the next field.
    std::memset(noEnd.data() + sr::Address, '1', sr::AddressWidth);
    QTest::newRow("address without its end") << noEnd << false;
    QByteArray longName = good;
    std::memset(longName.data() + sr::Name, 'N', sr::NameWidth);
    QTest::newRow("name filling its whole field") << longName << false;
    QByteArray longId = good;
    // For the last field of the record, a reader looking for the zero would leave the buffer
    // altogether.
    std::memset(longId.data() + sr::DeviceId, 'I', sr::DeviceIdWidth);
    QTest::newRow("device ID running to the record's end") << longId << false;
    QTest::newRow("address out of range") << searchRecord("999.0.0.1", 6000, 4) << false;
    QTest::newRow("three-part address") << searchRecord("127.0.1", 6000, 4) << false;
    QTest::newRow("host name instead of an address") << searchRecord("cam", 6000, 4) << false;
    // 256 is the highest count listed and 257 the first one dropped.
    QTest::newRow("256 channels") << searchRecord("127.0.0.7", 6000, 256) << true;
    QTest::newRow("257 channels") << searchRecord("127.0.0.7", 6000, 257) << false;
    // Travels as 0xFFFFFFFF, so it must fail whether the count is read as signed or unsigned.
    QTest::newRow("negative channel count") << searchRecord("127.0.0.7", 6000, -1) << false;
    QTest::newRow("media port 0") << searchRecord("127.0.0.7", 0, 4) << false;
    QByteArray webPort = good;
    // searchRecord always writes web port 80, so the copy is changed afterwards; data() detaches
    // it and leaves good as it was. Cut to 16 bits, 70000 would pass as 4464, so the check has to
    // see the full value.
    orvadex::rec::setU32At(reinterpret_cast<uint8_t *>(webPort.data()), sr::WebPort, 70000);
    QTest::newRow("web port above 65535") << webPort << false;
}

void TestDeviceOnline::answersAreCheckedBeforeListing()
{
    QFETCH(QByteArray, record);
    QFETCH(bool, listed);
    // A new dialog for each row starts with an empty list, which is why the counts below can be
    // exactly 0 or 1.
    Widget_Device_Online dialog(0);
    answer(&dialog, record);
    // The dialog's own records and the shared model are filled from the same answer and must
    // agree.
    QCOMPARE(dialog.records().size(), listed ? 1 : 0);
    QCOMPARE(Model_ServiceLocator::onlineDevicesModel()->rowCount(), listed ? 1 : 0);
    // Both rows that are listed carry the same address, ports and device ID, so one set of
    // expected values serves them.
    if (listed) {
        const FoundDeviceInfo *info = dialog.records().first();
        QCOMPARE(info->address, QStringLiteral("127.0.0.7"));
        QCOMPARE(info->mediaPort, quint16(6000));
        QCOMPARE(info->webPort, QStringLiteral("80"));
        QCOMPARE(info->p2pId, QStringLiteral("ORVX100001"));
    }
}

// The lower end of the channel range: 0 is dropped just as 257 is at the upper end.
void TestDeviceOnline::zeroChannelAnswersAreDropped()
{
    Widget_Device_Online dialog(0);
    answer(&dialog, searchRecord("127.0.0.7", 6000, 0));
    QVERIFY(dialog.records().isEmpty());
    QCOMPARE(Model_ServiceLocator::onlineDevicesModel()->rowCount(), 0);
}

// The RM-DVR answer is sent first, so row 0 tells the cases apart. With flag 43 off it is dropped
// and the DVR, FactoryType 0, moves up to row 0; with the flag on, both are listed and row 0 has
// FactoryType 1.
void TestDeviceOnline::secondFamilyListedOnlyWithItsEdition()
{
    for (bool edition : {false, true}) {
        // Declared before the dialog and so destroyed after it: the flag stays the same for the
        // dialog's whole life.
        Flag flag(43, edition);
        Widget_Device_Online dialog(-1);
        answer(&dialog, searchRecord("127.0.0.7", 6000, 4, "RM-DVR"));
        answer(&dialog, searchRecord("127.0.0.8", 6000, 4, "DVR"));
        ZKOnlineDevicesModel *found = Model_ServiceLocator::onlineDevicesModel();
        QCOMPARE(found->rowCount(), edition ? 2 : 1);
        QCOMPARE(found->deviceAt(found->index(0, 0))->FactoryType, edition ? 1 : 0);
    }
}

void TestDeviceOnline::endEventEnablesButtonsAndBindsTheTable()
{
    Widget_Device_Online dialog(0);
    // The constructor already starts a search, so both buttons are locked from the beginning.
    QVERIFY(!dialog.refreshButton()->isEnabled());
    QVERIFY(!dialog.addButton()->isEnabled());
    answer(&dialog, searchRecord("127.0.0.7", 6000, 4));
    QVERIFY(!dialog.addButton()->isEnabled());
    // Until the search ends the table shows another model, although the hit is already in the
    // shared one.
    QVERIFY(dialog.table()->model() != Model_ServiceLocator::onlineDevicesModel());
    endOfSearch(&dialog);
    QVERIFY(dialog.refreshButton()->isEnabled());
    QVERIFY(dialog.addButton()->isEnabled());
    QCOMPARE(dialog.table()->model(), Model_ServiceLocator::onlineDevicesModel());
    // A late answer is listed but never locks the buttons again.
    answer(&dialog, searchRecord("127.0.0.8", 6000, 4));
    QVERIFY(dialog.addButton()->isEnabled());
    QCOMPARE(dialog.table()->model()->rowCount(), 2);
}

void TestDeviceOnline::searchEndsWithoutTheEndEvent()
{
    // Only the second family's discovery: no network-SDK end event ever comes.
    Widget_Device_Online dialog(1);
    // One hit without an end event, to show that the time limit also binds the table and does not
    // only free the buttons.
    answer(&dialog, searchRecord("127.0.0.7", 6000, 4));
    QVERIFY(dialog.isSearching());
    // The dialog's own limit has to end the search here; the extra time only allows for a slow
    // machine.
    QTRY_VERIFY_WITH_TIMEOUT(dialog.addButton()->isEnabled(), Widget_Device_Online::kSearchLimitMs + kEventWaitMs);
    QVERIFY(dialog.refreshButton()->isEnabled());
    QVERIFY(!dialog.isSearching());
    QCOMPARE(dialog.table()->model()->rowCount(), 1);
}

void TestDeviceOnline::refreshEmptiesAndDisables()
{
    Widget_Device_Online dialog(0);
    answer(&dialog, searchRecord("127.0.0.7", 6000, 4));
    endOfSearch(&dialog);
    dialog.table()->selectRow(0);
    // Called directly so that the detail boxes are filled whether or not selecting the row has
    // already done it.
    dialog.selectionChangedResponse(dialog.table()->model()->index(0, 0));
    QCOMPARE(dialog.addressBox()->text(), QStringLiteral("127.0.0.7"));
    // A click starts a new search, so the dialog returns to its opening state: nothing listed, no
    // details, both buttons locked.
    dialog.refreshButton()->click();
    QVERIFY(dialog.records().isEmpty());
    QCOMPARE(Model_ServiceLocator::onlineDevicesModel()->rowCount(), 0);
    QVERIFY(dialog.addressBox()->text().isEmpty());
    QVERIFY(!dialog.refreshButton()->isEnabled());
    QVERIFY(!dialog.addButton()->isEnabled());
}

// The two records differ only in their version, which the lookup does not use. Row 1 therefore
// resolves to the first record, and the details come from that one.
void TestDeviceOnline::detailsShowTheFirstMatchingRecord()
{
    Widget_Device_Online dialog(0);
    QByteArray first = searchRecord("127.0.0.7", 6000, 4);
    QByteArray second = first;
    orvadex::rec::setTextAt(reinterpret_cast<uint8_t *>(second.data()), sr::Version, sr::VersionWidth, "V2");
    answer(&dialog, first);
    answer(&dialog, second);
    endOfSearch(&dialog);
    QCOMPARE(dialog.table()->model()->rowCount(), 2); // answers are not merged
    dialog.selectionChangedResponse(dialog.table()->model()->index(1, 0));
    QCOMPARE(dialog.findFoundDeviceInfo(dialog.table()->model()->index(1, 0)), dialog.records().first());
    QCOMPARE(dialog.portBox()->text(), QStringLiteral("6000"));
    QCOMPARE(dialog.deviceNameBox()->text(), QStringLiteral("DVR")); // the type without edition flag 11
}

// Three clicks on the add button: with nothing selected it gives notice 1007, with only a stored
// device notice 1006, and with a new device in the selection it accepts.
void TestDeviceOnline::choosingFoundDevices()
{
    Widget_Device_Online dialog(0);
    answer(&dialog, searchRecord("127.0.0.5", 6000, 4)); // already stored
    answer(&dialog, searchRecord("127.0.0.7", 6000, 4));
    endOfSearch(&dialog);
    QSignalSpy done(&dialog, &Widget_DialogBase::doneRequest);
    dialog.addButton()->click();
    QCOMPARE(dialog.lastNotice(), uiText(1007));
    dialog.table()->selectRow(0);
    dialog.addButton()->click();
    QCOMPARE(dialog.lastNotice(), uiText(1006));
    QCOMPARE(done.count(), 0);
    // Select adds row 1 to the selection, where selectRow would replace row 0.
    dialog.table()->selectionModel()->select(dialog.table()->model()->index(1, 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
    dialog.addButton()->click();
    QCOMPARE(done.count(), 1);
    QCOMPARE(done.first().at(0).value<ResultType>(), ResultAccept);
    // The stored device stays in the handed-over list beside the new one; it is not filtered out
    // here.
    QCOMPARE(dialog.selectedDevices.size(), 2);
    QCOMPARE(dialog.loginType, 1);
}

// Where the edition offers logging in by device ID, the search still starts on the address: a
// device added by its ID could never connect without a relay.
void TestDeviceOnline::foundDevicesAreAddedByAddress()
{
    AppConfig *config = AppConfig::instance();
    QVERIFY(config);
    config->setFlag(15, true);
    Widget_Device_Online dialog(0);
    // Flag 15 is needed only while the constructor fills the box. It is cleared before the first
    // check, because a failing check returns at once and would leave it on for later tests.
    config->setFlag(15, false);
    QComboBox *type = dialog.loginTypeBox();
    QCOMPARE(type->count(), 2);
    // The dialog is never shown, so isVisible would be false in any case; isHidden tells whether
    // the box itself was hidden.
    QVERIFY(!type->isHidden());
    QCOMPARE(type->currentText(), QStringLiteral("IP"));
    answer(&dialog, searchRecord("127.0.0.7", 6000, 4));
    endOfSearch(&dialog);
    dialog.table()->selectRow(0);
    // The flag is on again for the click, so that the choice is made under the edition that offers
    // both login types.
    config->setFlag(15, true);
    dialog.addButton()->click();
    config->setFlag(15, false);
    QCOMPARE(dialog.selectedDevices.size(), 1);
    QCOMPARE(dialog.loginType, 1);
}

void TestDeviceOnline::settingsRequestLayout()
{
    namespace nm = orvadex::rec::netmodify;
    FoundDeviceInfo info;
    info.address = QStringLiteral("192.168.1.70");
    info.subnetMask = QStringLiteral("255.255.0.0");
    info.gateway = QStringLiteral("192.168.1.1");
    info.address1 = QStringLiteral("8.8.8.8");
    info.mediaPort = 6001;
    info.webPort = QStringLiteral("8080");
    // Four different bytes, so a swapped byte order would show in the comparison below.
    info.valueA = 0x11223344;
    info.valueB = -2;
    info.macAddress = QStringLiteral("02:4F:56:44:00:01");
    info.userName = QStringLiteral("admin");
    info.password = QStringLiteral("admin123");
    DevNetModifyRequest r{};
    // The second argument is the address the device has now, while info.address is the one it
    // should get. They land at offsets 40 and 44.
    QVERIFY(Widget_Device_Online::buildModifyRequest(info, QStringLiteral("010.0.0.9"), &r));
    const auto *b = r.bytes;
    // The explicit length 3 keeps the zero byte in the comparison.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(b), 3), QByteArray("NM\0", 3));
    QCOMPARE(orvadex::rec::textAt(b, nm::User, nm::UserWidth), std::string("admin"));
    QCOMPARE(orvadex::rec::textAt(b, nm::Password, nm::PasswordWidth), std::string("admin123"));
    // Addresses are stored one byte per part, with the first part at the lowest offset.
    const auto ip = [b](int off) { return QStringLiteral("%1.%2.%3.%4").arg(b[off]).arg(b[off + 1]).arg(b[off + 2]).arg(b[off + 3]); };
    // "010" must give 10; read as octal it would give 8 and name another device.
    QCOMPARE(ip(40), QStringLiteral("10.0.0.9")); // decimal, never octal
    QCOMPARE(ip(44), QStringLiteral("192.168.1.70"));
    QCOMPARE(ip(48), QStringLiteral("255.255.0.0"));
    QCOMPARE(ip(52), QStringLiteral("192.168.1.1"));
    QCOMPARE(ip(56), QStringLiteral("8.8.8.8"));
    // None of the addresses given above belongs here, so the four bytes stay zero.
    QCOMPARE(ip(60), QStringLiteral("0.0.0.0"));
    // Ports are stored low byte first: 6001 is 0x1771, so byte 64 holds 0x71 and byte 65 holds
    // 0x17.
    QCOMPARE(b[64] | (b[65] << 8), 6001);
    QCOMPARE(b[66] | (b[67] << 8), 8080);
    QCOMPARE(orvadex::rec::u32At(b, 68), 0u);
    QCOMPARE(orvadex::rec::u32At(b, 72), 0x11223344u);
    QCOMPARE(int32_t(orvadex::rec::u32At(b, 76)), -2);
    QCOMPARE(orvadex::rec::textAt(b, nm::Mac, nm::MacWidth), std::string("02:4F:56:44:00:01"));
}

void TestDeviceOnline::settingsRequestRefusals_data()
{
    // Names an entry of the table in settingsRequestRefusals, which picks the string that the row
    // replaces.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::newRow("three-part address") << "address" << "192.168.1";
    QTest::newRow("part above 255") << "address" << "192.168.1.300";
    QTest::newRow("part not a number") << "gateway" << "192.168.x.1";
    // The first four parts alone would be a valid mask, so the surplus part must not be ignored.
    QTest::newRow("five parts") << "mask" << "255.255.255.0.0";
    QTest::newRow("empty mask") << "mask" << "";
    QTest::newRow("previous address not a number") << "previous" << "unknown";
    QTest::newRow("user longer than its field") << "user" << "administrat";
    // 15 characters, one more than the 14 that the unspoiled request uses.
    QTest::newRow("password longer than its field") << "password" << "123456789012345";
    // The first value that 16 bits cannot hold; cut down, it would become port 0.
    QTest::newRow("web port above 65535") << "web" << "65536";
}

void TestDeviceOnline::settingsRequestRefusals()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    FoundDeviceInfo info;
    info.address = QStringLiteral("192.168.1.70");
    info.subnetMask = QStringLiteral("255.255.255.0");
    info.gateway = QStringLiteral("192.168.1.1");
    info.webPort = QStringLiteral("80");
    info.userName = QStringLiteral("admin");
    info.password = QStringLiteral("12345678901234");
    QString previous = QStringLiteral("192.168.1.64");
    // Maps each row's field name to the string it spoils. A name missing here would give a null
    // pointer two lines further on, so a new row must use one of these keys.
    QHash<QString, QString *> fields = {{"address", &info.address}, {"gateway", &info.gateway}, {"mask", &info.subnetMask},
                                        {"previous", &previous}, {"user", &info.userName}, {"password", &info.password},
                                        {"web", &info.webPort}};
    DevNetModifyRequest r{};
    // The unspoiled request has to pass first; only then does the refusal below come from the one
    // changed field.
    QVERIFY(Widget_Device_Online::buildModifyRequest(info, previous, &r)); // 14 bytes of password still fit
    *fields.value(field) = value;
    QVERIFY(!Widget_Device_Online::buildModifyRequest(info, previous, &r));
}

void TestDeviceOnline::settingsChangeAgainstTheEmulator()
{
    Flag networkSettings(Widget_Device_Online::kNetworkSettingsFlag);
    orvadex::emu::Options options;
    options.devices = 2;
    // Port 0 lets the system choose a free one, which is read back through searchPort() after the
    // start.
    options.searchPort = 0;
    Emulator emu(options);
    QString error;
    QVERIFY2(emu.start(&error), qPrintable(error));
    // Must come before the dialog is made, because its constructor starts the search.
    ZKNetSetSearchTarget("127.0.0.1", emu.searchPort(), 1000);

    Widget_Device_Online dialog(0);
    QTRY_VERIFY_WITH_TIMEOUT(dialog.addButton()->isEnabled(), kEventWaitMs);
    QCOMPARE(dialog.table()->model()->rowCount(), 2);
    int row = 0;
    // The answers may come in either order, so the row of device 1 is found by its media port.
    while (dialog.findFoundDeviceInfo(dialog.table()->model()->index(row, 0))->mediaPort != emu.port(1))
        ++row;
    // Valid only while the model is unchanged; it is last used for the accepted change, after
    // which the search starts again.
    const QModelIndex second = dialog.table()->model()->index(row, 0);

    // A wrong password: refused, the form stays open, and giving up restores the details.
    bool refusedWhileOpen = false;
    // A failing QVERIFY in here leaves only the lambda, so the result is carried out in
    // refusedWhileOpen and checked after the modal call.
    onModal([&](Dialog_Base *frame) {
        auto *form = qobject_cast<widget_device_modify *>(frame->contentWidget());
        QVERIFY(form);
        form->gatewayEdit()->setText(QStringLiteral("127.0.0.253"));
        form->nameEdit()->setText(QStringLiteral("admin"));
        form->passwordEdit()->setText(QStringLiteral("wrong-one"));
        form->Modify();
        // Read before cancel(), because the form must still be open when the refusal is reported.
        refusedWhileOpen = frame->isVisible() && dialog.lastNotice() == uiText(1778);
        form->cancel();
    });
    dialog.ModifyDeviceInfo(second);
    QVERIFY(refusedWhileOpen);
    // The edited gateway must be gone from the dialog's own record, and the next check shows that
    // the device never took it.
    QCOMPARE(dialog.findFoundDeviceInfo(second)->gateway, QStringLiteral("127.0.0.254"));
    QCOMPARE(orvadex::rec::textAt(emu.searchRecord(1).bytes, sr::Gateway, sr::GatewayWidth), std::string("127.0.0.254"));

    // The device's own account: taken, the form closes and the search starts again.
    onModal([&](Dialog_Base *frame) {
        auto *form = qobject_cast<widget_device_modify *>(frame->contentWidget());
        QVERIFY(form);
        form->gatewayEdit()->setText(QStringLiteral("127.0.0.253"));
        form->nameEdit()->setText(QStringLiteral("admin"));
        form->passwordEdit()->setText(QStringLiteral("admin123"));
        // No cancel() follows: the accepted change has to close the form itself, or
        // ModifyDeviceInfo would not return.
        form->Modify();
    });
    dialog.ModifyDeviceInfo(second);
    QCOMPARE(dialog.lastNotice(), uiText(649));
    QCOMPARE(orvadex::rec::textAt(emu.searchRecord(1).bytes, sr::Gateway, sr::GatewayWidth), std::string("127.0.0.253"));
    QVERIFY(dialog.isSearching());
    QTRY_VERIFY_WITH_TIMEOUT(dialog.addButton()->isEnabled(), kEventWaitMs);
    QCOMPARE(dialog.table()->model()->rowCount(), 2);
    // The emulator's port closes with this scope, so the target goes back to the silent port set
    // in initTestCase.
    ZKNetSetSearchTarget("127.0.0.1", silentUdpPort(), 500);
}

// The list opens at its design size, never gets smaller, and grows with its size grip; the
// narrow columns keep what their values need and the name, last, takes the rest.
void TestDeviceOnline::windowGrowsAndTheNameColumnTakesTheRoom()
{
    auto *search = new Widget_Device_Online(0);
    Dialog_Base frame(search, QStringLiteral("LAN Search"));
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame, kEventWaitMs));
    // A long name and, in the second answer, a longer address and port give the columns different
    // widths to fit.
    answer(search, searchRecord("127.0.0.21", 6000, 16, "DVR", "Warehouse north loading bay"));
    answer(search, searchRecord("127.0.0.122", 34567, 4, "DVR", "Gate"));
    endOfSearch(search);
    const QAbstractItemView *table = search->table();
    QCOMPARE(table->model()->rowCount(), 2);
    // Taken once the rows are shown, so this is the size that the minimum and the later growth are
    // measured against.
    const QSize design = frame.size();
    QCOMPARE(search->size(), QSize(Widget_Device_Online::kWidth, Widget_Device_Online::kHeight));
    QCOMPARE(frame.minimumSize(), design);
    QVERIFY(frame.maximumWidth() > design.width() && frame.maximumHeight() > design.height());
    QVERIFY(search->findChild<QSizeGrip *>());
    const int nameColumn = table->model()->columnCount() - 1;
    for (int column = 0; column < nameColumn; ++column)
        QVERIFY2(search->table()->columnWidth(column) >= table->sizeHintForColumn(column), qPrintable(QString::number(column)));
    const int tableWidth = table->width();
    const int tableHeight = table->height();
    const int nameWidth = search->table()->columnWidth(nameColumn);

    // Asks for 500 by 120 more; the checks accept 400 and 100, which leaves the layout some slack.
    frame.resize(design + QSize(500, 120));
    // The window system may apply a resize later, so sizes are polled and not read once.
    QTRY_COMPARE_WITH_TIMEOUT(frame.size(), design + QSize(500, 120), kEventWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(table->width() >= tableWidth + 400, kEventWaitMs);
    QVERIFY(table->height() >= tableHeight + 100);
    QTRY_VERIFY_WITH_TIMEOUT(search->table()->columnWidth(nameColumn) >= nameWidth + 400, kEventWaitMs);
    QVERIFY(search->table()->columnWidth(nameColumn) >= table->sizeHintForColumn(nameColumn));
}

// The style sheet's background rule alone would paint the grip as plain background: the grip
// that resizes the window must be seen, on the console's own skin.
void TestDeviceOnline::sizeGripIsSeenUnderTheStyleSheet()
{
    QFile sheet(QStringLiteral(":/qss/res/gray1/Quillmar_gray1.qss"));
    QVERIFY(sheet.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
    // The style sheet belongs to the whole application. The guard removes it on each way out, also
    // when a failing check returns early.
    const auto plainAgain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    auto *search = new Widget_Device_Online(0);
    Dialog_Base frame(search, QStringLiteral("LAN Search"));
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame, kEventWaitMs));
    auto *grip = search->findChild<QSizeGrip *>();
    QVERIFY(grip);
    QVERIFY(grip->isVisible());
    QVERIFY(grip->width() >= 12 && grip->height() >= 12);
    // In the window's bottom-right corner, where a grip is looked for.
    const QPoint corner = grip->mapTo(&frame, QPoint(grip->width(), grip->height()));
    QVERIFY(frame.width() - corner.x() <= 20 && frame.height() - corner.y() <= 20);
    const QImage image = grip->grab().toImage();
    // The grip's top-left pixel serves as the background colour.
    const QRgb background = image.pixel(0, 0);
    int marked = 0;
    // Adds 1 for each pixel more than 60 grey levels lighter than the background: on a background
    // of 40, a pixel counts from 101 upwards. Six such pixels are enough for visible marks.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            marked += qGray(image.pixel(x, y)) > qGray(background) + 60;
    QVERIFY2(marked >= 6, qPrintable(QString::number(marked)));
}

// Makes a main() with a QApplication, which widgets need. The moc include after it is required
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestDeviceOnline)
#include "tst_deviceonline.moc"
