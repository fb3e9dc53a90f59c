// The log page against the device emulator: a device's own log asked for and shown, damaged
// and oversized answers refused with a message, and late answers of earlier queries dropped.
#include "logpagetestsupport.h"

#include "db/zkdevicetable.h"
#include "db/zkgroupdevice.h"
#include "device/sdk/qzkadapter.h"
#include "emulator.h"
#include "log/ui/widget_log.h"
#include "widgets/zkdatetimeedit.h"
#include "log/ui/zklogsmodel.h"
#include "log/ui/zkremotelog.h"
#include "log/zklogtypetables.h"
#include "widgets/zkcombobox.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>
#include "testwait.h"

using orvadex::emu::Emulator;
using orvadex::emu::Fault;

namespace {

constexpr int kWaitMs = kEventWaitMs;
constexpr int kDevices = 2;
// The day the devices' logs hold, searched as such: the hour the test runs at changes nothing.
const QDate kLogDay(2026, 3, 14);

// Reads one field of every row through a pointer to member, in model order, so a test can compare
// a whole column with a single QStringList.
QStringList column(const ZKLogsModel *model, QString ZKLogStruct::*field)
{
    QStringList out;
    for (int i = 0; i < model->logCount(); ++i)
        out << model->logAt(i)->*field;
    return out;
}

} // namespace

// The emulator, the database and the logged-in devices are set up once and shared by all tests,
// while each test builds its own Widget_Log. State that a test changes on the shared side, namely
// faults, toasts and the timeout, is put back by init().
class TestLogPageEmulator : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void deviceLogIsAskedForAndShown();
    void subTypeAsksForOneMainType();
    void damagedAnswerIsRefused_data();
    void damagedAnswerIsRefused();
    void lateAnswerOfAnEarlierQueryIsDropped();
    void silentDeviceIsGivenUpOn();

private:
    void askDevice(Widget_Log &page, int device, int subTypeRow = 0);

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<RecordingHooks> m_hooks;
    std::unique_ptr<Model_ServiceLocator> m_locator;
    std::unique_ptr<ZKGroupsModel> m_groups;
    std::unique_ptr<Emulator> m_emu;
    // Owns the devices; the hooks and the group model are handed raw pointers to them. Position i
    // here is also device i of the emulator, named "Recorder i+1".
    std::vector<std::unique_ptr<ZKDevice>> m_devices;
};

void TestLogPageEmulator::initTestCase()
{
    loadEnglishTexts();
    QCOMPARE(QZKAdapterInit(0, 1), 0);
    m_db = std::make_unique<TestDatabase>();
    QVERIFY(addLogPageUsers());
    m_hooks = std::make_unique<RecordingHooks>();
    m_locator = std::make_unique<Model_ServiceLocator>();
    Model_ServiceLocator::setCurUser(makeUser(1, "admin", ZKUser::SuperUser));
    m_locator->createBaseModels();

    orvadex::emu::Options options;
    options.devices = kDevices;
    // One hour in milliseconds.
    options.alarmIntervalMs = 3600 * 1000;
    m_emu = std::make_unique<Emulator>(options);
    QString error;
    QVERIFY2(m_emu->start(&error), qPrintable(error));

    m_groups = std::make_unique<ZKGroupsModel>();
    QVERIFY(m_groups->addGroup(QStringLiteral("Lobby")));
    for (int i = 0; i < kDevices; ++i) {
        auto device = std::make_unique<ZKDevice>();
        device->Name = QStringLiteral("Recorder %1").arg(i + 1);
        device->Address = QStringLiteral("127.0.0.1");
        device->Port = m_emu->port(i);
        device->User = QStringLiteral("admin");
        device->Password = QStringLiteral("admin123");
        device->ChannelNum = unsigned(m_emu->spec(i).channels);
        ZKDeviceTable table;
        table.addDevice(device.get());
        m_hooks->devices.insert(device->ID, device.get());
        m_groups->addDeviceToGroup(device.get(), m_groups->index(0, 0));
        device->login();
        // Moving the unique_ptr leaves the device at the same address, so the raw pointers handed
        // out above stay valid.
        m_devices.push_back(std::move(device));
    }
    // Waiting in a second loop lets both logins run side by side. The check of the capability byte
    // makes a device without log query fail here rather than as an empty page in a later test.
    for (const auto &device : m_devices) {
        QTRY_COMPARE_WITH_TIMEOUT(device->status(), int(ZKDevice::Online), kWaitMs);
        QCOMPARE(device->devInfo.byte(Widget_Log::kLogQuerySupportedByte), uint8_t(1));
    }
}

void TestLogPageEmulator::cleanupTestCase()
{
    // Log out while the emulator is still running to take the request.
    for (const auto &device : m_devices)
        device->logout(0);
    // The group model goes before the devices it was given pointers to, and the adapter is
    // released last, when no device is left.
    m_groups.reset();
    m_emu.reset();
    m_devices.clear();
    m_locator.reset();
    m_hooks.reset();
    m_db.reset();
    QZKAdapterRelease();
}

// QtTest runs this before each test function and again before each data row. The timeout is static
// to Widget_Log, so without the reset the 300 ms of one test would carry over to the next.
void TestLogPageEmulator::init()
{
    m_hooks->toasts.clear();
    Widget_Log::setDeviceLogTimeout(30000);
    // Each device's log: six entries of today, a minute apart, main types 0, 1, 2 in turn with
    // log codes 0, 3, 6, ... and channel i.
    QList<orvadex::emu::DeviceLogEntry> log;
    // Entry 5, for example, is at 00:05 with main type 2, code 15 and channel 5. Six entries over
    // three types give two of each type, the count the sub-type test expects.
    for (int i = 0; i < 6; ++i) {
        orvadex::emu::DeviceLogEntry e;
        e.time = QDateTime(kLogDay, QTime(0, i, 0));
        e.mainType = uint8_t(i % 3);
        e.code = uint16_t(i * 3);
        e.channel = uint32_t(i);
        e.user = "admin";
        log << e;
    }
    for (int i = 0; i < kDevices; ++i) {
        m_emu->setFault(i, Fault::None);
        m_emu->setDeviceLog(i, log);
    }
}

// Drives the page as an operator would: pick the device in the tree, the kind, the sub-type and
// the day, then search. It does not wait for the answer; callers poll for that themselves.
void TestLogPageEmulator::askDevice(Widget_Log &page, int device, int subTypeRow)
{
    const QModelIndex group = m_groups->index(0, 0);
    QModelIndex index;
    // The row is found by its shown name, so the order of devices within the group does not
    // matter. With no match the index stays invalid and the check below stops here.
    for (int row = 0; row < m_groups->rowCount(group); ++row) {
        const QModelIndex candidate = m_groups->index(row, 0, group);
        if (m_groups->data(candidate).toString() == m_devices[size_t(device)]->Name)
            index = candidate;
    }
    QVERIFY(index.isValid());
    page.doTreeItemClicked(index);
    page.kindBox()->setCurrentIndex(DeviceLogKind);
    // Called directly so that it runs even if the box already stands at this kind, as on a second
    // query from the same page.
    page.logTypeCurrentIndexChangedRes(DeviceLogKind);
    page.subTypeBox()->setCurrentIndex(subTypeRow);
    // The first entry lies exactly on the lower bound, so finding all six depends on that bound
    // being inclusive.
    page.startEdit()->setDateTime(QDateTime(kLogDay, QTime(0, 0)));
    page.endEdit()->setDateTime(QDateTime(kLogDay, QTime(23, 59, 59)));
    // Returns once the query is sent and the waiting box is gone.
    page.searchButton()->click();
    QVERIFY(!page.remoteLog()->isWaiting());
    // A disabled button ignores click(), so the next askDevice on this page needs it enabled
    // again, even with an answer still outstanding.
    QTRY_VERIFY_WITH_TIMEOUT(page.searchButton()->isEnabled(), kWaitMs);
}

void TestLogPageEmulator::deviceLogIsAskedForAndShown()
{
    Widget_Log page;
    askDevice(page, 0);
    QTRY_COMPARE_WITH_TIMEOUT(page.logsModel()->logCount(), 6, kWaitMs);
    QVERIFY(m_hooks->toasts.isEmpty());
    const ZKLogsModel *model = page.logsModel();
    QCOMPARE(column(model, &ZKLogStruct::GroupDeviceName), QStringList(6, QStringLiteral("Recorder 1")));
    // The device's log holds main types 0, 1, 2 in turn with sub-types 0, 3, 6, ...
    QCOMPARE(column(model, &ZKLogStruct::Type),
             (QStringList{uiText(1840), uiText(1841), uiText(1842), uiText(1840), uiText(1841), uiText(1842)}));
    // Both texts checked here sit at 2008 plus the log code: code 0 gives 2008, and code 6 of
    // entry 2 gives 2014.
    QCOMPARE(model->logAt(0)->Content, uiText(2008));
    QCOMPARE(model->logAt(2)->Content, uiText(2014));
    // Channels are shown counted from one: channel 2 of entry 2 reads as 3, channel 5 as 6. Entry
    // 0, with main type 0, shows no channel.
    QCOMPARE(model->logAt(2)->GroupChannelName, uiText(1487) + QStringLiteral("3"));
    QCOMPARE(model->logAt(5)->GroupChannelName, uiText(1487) + QStringLiteral("6"));
    QCOMPARE(model->logAt(0)->GroupChannelName, QString());
    const QString day = kLogDay.toString(QStringLiteral("yyyy-MM-dd"));
    QVERIFY2(model->logAt(0)->HappenTime.startsWith(day + QStringLiteral(" 00:0")), qPrintable(model->logAt(0)->HappenTime));
    QCOMPARE(page.itemsLabel()->text(), QStringLiteral("Total 6 items"));
    QCOMPARE(page.pageLabel()->text(), QStringLiteral("1/1"));
    QVERIFY(page.backupButton()->isEnabled());
    QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), uiText(523));
    QCOMPARE(model->rowCount(), 6);
}

void TestLogPageEmulator::subTypeAsksForOneMainType()
{
    Widget_Log page;
    // Row 3 selects main type 2, which leaves entries 2 and 5; the default row 0 brings all types.
    askDevice(page, 1, 3); // operation entries only
    QTRY_COMPARE_WITH_TIMEOUT(page.logsModel()->logCount(), 2, kWaitMs);
    QCOMPARE(column(page.logsModel(), &ZKLogStruct::Type), QStringList(2, uiText(1842)));
}

void TestLogPageEmulator::damagedAnswerIsRefused_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("message");
    QTest::newRow("count past the end") << int(Fault::LogCutShort) << 3604;
    QTest::newRow("over 1 MiB") << int(Fault::LogOversized) << 3603;
}

void TestLogPageEmulator::damagedAnswerIsRefused()
{
    QFETCH(int, fault);
    QFETCH(int, message);
    Widget_Log page;
    askDevice(page, 0);
    // A good answer has to be on show first, otherwise the later count could not tell whether the
    // refusal left it alone.
    QTRY_COMPARE_WITH_TIMEOUT(page.logsModel()->logCount(), 6, kWaitMs);

    m_emu->setFault(0, Fault(fault));
    askDevice(page, 0);
    // Comparing the whole list also demands that exactly one message appears.
    QTRY_COMPARE_WITH_TIMEOUT(m_hooks->toasts, QStringList{uiText(message)}, kWaitMs);
    // The earlier answer stays on show; nothing of the damaged one.
    QCOMPARE(page.logsModel()->logCount(), 6);
    QCOMPARE(page.itemsLabel()->text(), QStringLiteral("Total 6 items"));
    QVERIFY(!page.remoteLog()->hasPending());
}

void TestLogPageEmulator::lateAnswerOfAnEarlierQueryIsDropped()
{
    Widget_Log page;
    m_emu->setFault(0, Fault::LogLate);
    askDevice(page, 0);
    // The operator asks the second device before the first has answered.
    askDevice(page, 1);
    QTRY_COMPARE_WITH_TIMEOUT(page.logsModel()->logCount(), 6, kWaitMs);
    // Both devices hold identical entries, so only the device name tells whose answer is on show.
    QCOMPARE(column(page.logsModel(), &ZKLogStruct::GroupDeviceName), QStringList(6, QStringLiteral("Recorder 2")));
    // The first device's answer arrives meanwhile and is not shown as anybody's log.
    QTest::qWait(orvadex::emu::kLateLogAnswerMs + 1000);
    QCOMPARE(column(page.logsModel(), &ZKLogStruct::GroupDeviceName), QStringList(6, QStringLiteral("Recorder 2")));
    QVERIFY(m_hooks->toasts.isEmpty());
}

void TestLogPageEmulator::silentDeviceIsGivenUpOn()
{
    Widget_Log page;
    // Must be shorter than the emulator's late answer delay, and set before the query is sent.
    Widget_Log::setDeviceLogTimeout(300);
    m_emu->setFault(0, Fault::LogLate);
    askDevice(page, 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_hooks->toasts, QStringList{uiText(3600)}, kWaitMs);
    QVERIFY(!page.remoteLog()->hasPending());
    // The answer that comes after all is dropped.
    QTest::qWait(orvadex::emu::kLateLogAnswerMs + 1000);
    QCOMPARE(page.logsModel()->logCount(), 0);
    // Still the single timeout message: the late answer adds no second one.
    QCOMPARE(m_hooks->toasts, QStringList{uiText(3600)});
}

QTEST_MAIN(TestLogPageEmulator)
#include "tst_logpageemulator.moc"
