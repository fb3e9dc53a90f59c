// Device actions of the live page's tree: the device time record in both lengths (checked byte
// by byte against the emulator), two-way talk on and off with its status event, its right and
// a PC without a sound system, the forced password change before remote configuration and alarm
// subscription, the subscription flag and stopping every pane of a device.
#include "livetestsupport.h"
#include "net/zknet.h"
#include "device/session/sessiontestsupport.h"

#include "common/model_servicelocator.h"
#include "db/zkcuruserright.h"
#include "db/zkdeviceright.h"
#include "db/zkgroup.h"
#include "db/zkrightactions.h"
#include "db/zkuser.h"
#include "db/zkusersmodel.h"
#include "device/sdk/qzkadapter.h"
#include "device/sdk/zkevents.h"
#include "emulator.h"
#include "liveview/liveforcedpassword.h"
#include "liveview/mainview_actions.h"
#include "liveview/previewvideoframe.h"
#include "liveview/zkvideoscreen.h"

#include <QSignalSpy>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include "testwait.h"

using orvadex::emu::Emulator;

namespace {

// Parameter number under which the cases read the emulator's stored time record, to compare it
// before and after an action.
constexpr int kTimeParam = 524;
// Index into both the emulator's device specs and m_devices; initTestCase fills the two in the
// same order, so one number names the same device on both sides.
constexpr int kCurrentFormDevice = 0;
constexpr int kOlderFormDevice = 1;
constexpr int kTalkDevice = 2;
constexpr int kDevices = 3;

// On the wire this becomes 1f 00 07 04 05 06 07: 2031 - 2000 = 31 = 0x1f in two bytes, low byte
// first, then month, day, hour, minute and second.
const QDateTime kFixedTime(QDate(2031, 7, 4), QTime(5, 6, 7));

constexpr qint64 kSuperUserId = 1;
constexpr qint64 kOperatorId = 77;
constexpr int kTextTalkNoMicrophone = 8420;

// Logs a user in as a switch of user does: the super user, or an operator who holds the two-way
// talk right on the given devices only.
void switchUser(bool super, const QList<qint64> &talkDevices = {})
{
    auto *user = new ZKUser;
    user->ID = super ? kSuperUserId : kOperatorId;
    user->Name = super ? QStringLiteral("admin") : QStringLiteral("op");
    user->Type = qint8(super ? ZKUser::SuperUser : ZKUser::Operator);
    storeTestUserRow(user->ID, user->Name);
    Model_ServiceLocator::setCurUser(user);
    // Runs after setCurUser because the rights are added to whatever user is current. The rights
    // are keyed by the device's ID, not by the ID of its group device.
    for (qint64 id : talkDevices) {
        auto *right = new ZKDeviceRight;
        right->UserID = user->ID;
        right->DeviceID = id;
        right->Dualtalk = true;
        Model_ServiceLocator::curUserRight()->deviceRights() << right;
    }
    // Emitted last, so that a listener which checks rights again finds the complete list; before
    // the loop it would see an operator without any talk right.
    emit Model_ServiceLocator::usersModel()->curUserChangeSingal();
}

// A device logged in to the emulator together with its entry in the tree.
struct LiveDevice
{
    // Members are destroyed in reverse order, so the group device goes before the device it points
    // to. Keep this order.
    std::unique_ptr<ZKDevice> device;
    std::unique_ptr<ZKGroupDevice> groupDevice;
};

// Fills a record with 0x30 to 0x6f, starting over every 64 bytes (byte 8 is 0x38, byte 64 is 0x30
// again), so a byte that is cleared or moved by a few places shows in a comparison.
QByteArray patterned(int size)
{
    QByteArray r(size, '\0');
    for (int i = 0; i < size; ++i)
        r[i] = char(0x30 + i % 64);
    return r;
}

} // namespace

// The emulator and its logged-in devices are shared by the cases, while the object under test is
// made anew for each. A case must therefore leave the shared devices without talk and with their
// flags as it found them, or hand that to cleanup().
class TestDeviceActions : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    // Qt Test runs init() and cleanup() around each case and, for a case with a table, around each
    // of its rows.
    void init();
    void cleanup();

    // Qt Test pairs a slot ending in _data with the case of the same name and runs that case once
    // per row.
    void stampKeepsEveryOtherByte_data();
    void stampKeepsEveryOtherByte();
    void stampRefusesAShortRecord();
    void deviceTimeRecordByLength_data();
    void deviceTimeRecordByLength();
    void deviceTimeSkipsDevicesItCannotRead();
    void deviceTimeRefusedByTheDevice();
    void deviceTimeNeedsAGroup();
    void deviceTimeKeepsTheClocksTheUserMayNotConfigure();

    void talkToggles();
    void talkEndedEventStopsAndClears();
    void otherTalkEventsAreIgnored();
    void talkIsNotForVirtualDevices();
    void talkOnAnOfflineDevice_data();
    void talkOnAnOfflineDevice();
    void talkStopsWhenTheGroupDeviceGoes();
    void talkStopsWhenThePageGoes();
    void talkStopsWhenTheDeviceIsDeleted();
    void talkFollowsItsRight_data();
    void talkFollowsItsRight();
    void talkEndsWhenTheNextUserLacksItsRight();
    void talkWithoutASoundSystemSaysWhy();

    void forcedPasswordBeforeRemoteConfig();
    void forcedPasswordBeforeSubscription();
    void remoteConfigOfAnOnlineDevice();
    void remoteConfigWithoutTheDialogShowsNothing();
    void remoteConfigOfAnOfflineDevice();
    void subscriptionFlag();
    void subscriptionOfAnOfflineDeviceDoesNothing();
    void closeAllChannelStopsItsPanesEverywhere();

private:
    LiveDevice *login(int index);

    std::unique_ptr<Emulator> m_emu;
    // Owns its entries: login() allocates them and cleanupTestCase deletes them.
    QList<LiveDevice *> m_devices;
    // What the tree is said to have selected. m_actions asks for it through a lambda, so a case
    // may change it at any time; it is not owned and may point to a local of the running case.
    QObject *m_treeItem = nullptr;
    std::unique_ptr<MainViewActions> m_actions;

private:
    TestDatabase m_db; // the console's log entries about the cases are stored in it
    // Created in initTestCase, by which time m_db, a plain member, already exists.
    std::unique_ptr<Model_ServiceLocator> m_locator; // the users model and the user logged in
};

// Starts the login without waiting for its result; initTestCase waits for all devices together.
// The caller owns the returned object.
LiveDevice *TestDeviceActions::login(int index)
{
    auto *live = new LiveDevice;
    live->device = std::make_unique<ZKDevice>();
    ZKDevice *device = live->device.get();
    device->ID = 500 + index;
    device->Name = QStringLiteral("Actions %1").arg(index);
    device->Address = QStringLiteral("127.0.0.1");
    // The emulated devices share one address and are told apart by their port alone.
    device->Port = m_emu->port(index);
    device->User = QStringLiteral("admin");
    device->Password = QStringLiteral("admin123");
    device->ChannelNum = 2;
    live->groupDevice = std::make_unique<ZKGroupDevice>(device, 0, nullptr);
    // Differs from the device's own ID (device 502 has group device 5020), so a mix-up of the two
    // shows: talk is tracked by the group device's ID, rights by the device's.
    live->groupDevice->ID = device->ID * 10;
    device->login();
    return live;
}

void TestDeviceActions::initTestCase()
{
    // Lets talk start on a machine without sound; talkWithoutASoundSystemSaysWhy takes it away to
    // get the refusal.
    qputenv("ORVADEX_SILENT_AUDIO", "1");
    loadLiveTexts();
    // The locator and its base models come before switchUser, which emits a signal of the users
    // model.
    m_locator = std::make_unique<Model_ServiceLocator>();
    m_locator->createBaseModels();
    switchUser(true);
    QCOMPARE(QZKAdapterPreInit(), 0);
    QCOMPARE(QZKAdapterInit(0, 1), 0);
    // A stream request waits for the emulator to make the channel's first pictures: a loaded
    // machine's time, not the usual five seconds (a session takes it at its login).
    ZKNetSetTimeout(kEventWaitMs);
    orvadex::emu::Options options;
    options.devices = kDevices;
    // One hour, far longer than the cases should need, so that periodic alarms do not mix with the
    // events they post.
    options.alarmIntervalMs = 3600000;
    m_emu = std::make_unique<Emulator>(options);
    // The specs are set before the emulator starts. They differ only in name and in the form of
    // the time record: device 1 answers with the older, 72-byte one.
    for (int d = 0; d < kDevices; ++d) {
        orvadex::emu::DeviceSpec spec = Emulator::demoSpec(0);
        spec.name = "actions-" + QByteArray::number(d);
        // Matches the ChannelNum that login() gives each device.
        spec.channels = spec.analogChannels = 2;
        spec.oldTimeRecord = d == kOlderFormDevice;
        m_emu->setSpec(d, spec);
    }
    QString error;
    QVERIFY2(m_emu->start(&error), qPrintable(error));
    for (int d = 0; d < kDevices; ++d)
        m_devices << login(d);
    // Most cases need an online device, and the logins finish only while the event loop runs,
    // which qWaitFor keeps going.
    QVERIFY(QTest::qWaitFor([&] {
        return std::all_of(m_devices.begin(), m_devices.end(),
                           [](LiveDevice *l) { return l->device->status() == ZKDevice::Online; });
    }, kEventWaitMs));
}

void TestDeviceActions::cleanupTestCase()
{
    // The devices log out while the emulator can still answer. They are deleted before it goes,
    // and the SDK is released only when no session is left.
    for (LiveDevice *l : m_devices)
        l->device->logout(0);
    qDeleteAll(m_devices);
    m_emu.reset();
    QZKAdapterRelease();
    Model_ServiceLocator::setCurUser(nullptr);
    m_locator.reset();
}

void TestDeviceActions::init()
{
    // The last case may have left a pointer to one of its locals here, such as its group.
    m_treeItem = nullptr;
    // Without a page widget and without a video screen; the cases that need one of them build
    // their own object.
    m_actions = std::make_unique<MainViewActions>(nullptr, nullptr);
    m_actions->setTreeItemSource([this] { return m_treeItem; });
    // A fixed clock makes the bytes written to the device predictable.
    m_actions->setClock([] { return kFixedTime; });
}

void TestDeviceActions::cleanup()
{
    // Goes first: destroying the object ends a talk that a failed case left running, so the next
    // case finds the device silent.
    m_actions.reset();
    // The runners are static and their lambdas hold references to locals of the case that has just
    // ended, so they must not outlive it.
    MainViewActions::setRemoteConfigRunner(nullptr);
    setForcedPasswordRunner(nullptr);
    // The forced password cases raise this flag on a shared device. It is lowered here because a
    // failed check leaves a case early.
    for (LiveDevice *l : m_devices)
        l->device->needsPasswordChange = 0;
}

// --- device time ------------------------------------------------------------------------------

void TestDeviceActions::stampKeepsEveryOtherByte_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QByteArray>("expected"); // bytes 8 to 14

    // The year is counted from 2000 in two bytes, low byte first: 2026 gives 26 = 1a 00. Then 0c =
    // month 12, 0d = day 13 and 01 02 03 for the time.
    QTest::newRow("current form") << 160 << QDateTime(QDate(2026, 12, 13), QTime(1, 2, 3))
                                  << QByteArray::fromHex("1a000c0d010203");
    QTest::newRow("older form") << 72 << QDateTime(QDate(2026, 12, 13), QTime(1, 2, 3))
                                << QByteArray::fromHex("1a000c0d010203");
    // The year may be zero, while month and day count from 1 and stay 01 01.
    QTest::newRow("first day of 2000") << 160 << QDateTime(QDate(2000, 1, 1), QTime(0, 0, 0))
                                       << QByteArray::fromHex("00000101000000");
    // 2300 - 2000 = 300 = 0x012c, stored as 2c 01: the row fails if only the low byte of the year
    // is written. 17 3b 3b is 23:59:59.
    QTest::newRow("year past 255") << 72 << QDateTime(QDate(2300, 2, 28), QTime(23, 59, 59))
                                   << QByteArray::fromHex("2c01021c173b3b");
}

void TestDeviceActions::stampKeepsEveryOtherByte()
{
    QFETCH(int, size);
    QFETCH(QDateTime, time);
    QFETCH(QByteArray, expected);
    const QByteArray before = patterned(size);
    // Shares its data with the original until data() below detaches it, so the original stays
    // untouched for the comparison.
    QByteArray record = before;
    QVERIFY(MainViewActions::stampDeviceTime(reinterpret_cast<uint8_t *>(record.data()), size, time));
    // The three slices, 8 to 14, 0 to 7 and 15 to the end, cover the whole record, so no changed
    // byte can slip through.
    QCOMPARE(record.mid(8, 7), expected);
    QCOMPARE(record.left(8), before.left(8));
    QCOMPARE(record.mid(15), before.mid(15));
}

void TestDeviceActions::stampRefusesAShortRecord()
{
    // 47 bytes would still hold the date and time at 8 to 14; the refusal is thus about the length
    // of the record as a whole, not about room for the stamp.
    QByteArray record = patterned(47);
    const QByteArray before = record;
    QVERIFY(!MainViewActions::stampDeviceTime(reinterpret_cast<uint8_t *>(record.data()), 47, kFixedTime));
    QCOMPARE(record, before);
    // A null record is refused even with a length that would be accepted.
    QVERIFY(!MainViewActions::stampDeviceTime(nullptr, 160, kFixedTime));
}

void TestDeviceActions::deviceTimeRecordByLength_data()
{
    QTest::addColumn<int>("device");
    QTest::addColumn<int>("size");
    QTest::newRow("current form, 160 bytes") << kCurrentFormDevice << 160;
    QTest::newRow("older form, 72 bytes") << kOlderFormDevice << 72;
}

void TestDeviceActions::deviceTimeRecordByLength()
{
    QFETCH(int, device);
    QFETCH(int, size);
    NoticeCatcher notices;
    const QByteArray before = m_emu->paramRecord(device, kTimeParam);
    // Makes sure the emulator really serves the form this row is about; otherwise both rows could
    // test the same record.
    QCOMPARE(before.size(), size);

    ZKGroup group(QStringLiteral("G"), 0, nullptr);

    // The group is a local, but the devices in it belong to m_devices. The guard is declared after
    // the group and so empties it before its destructor runs, also when a failed check returns
    // early.
    const auto keepDevices = qScopeGuard([&] { group.devices().clear(); });
    group.devices() << m_devices.at(device)->groupDevice.get();
    m_treeItem = &group;
    m_actions->setDevTimeAll();

    // One device set gives one notice.
    QCOMPARE(notices.texts(), QStringList{uiText(649)});
    const QByteArray after = m_emu->paramRecord(device, kTimeParam);
    QCOMPARE(after.size(), size);
    // The record opens with its own length, low byte first: 0xa0 = 160 and 0x48 = 72.
    QCOMPARE(after.left(4), QByteArray::fromHex(size == 160 ? "a0000000" : "48000000"));
    QCOMPARE(after.mid(8, 7), QByteArray::fromHex("1f000704050607"));
    // Everything but the date and time goes back as the device sent it.
    QCOMPARE(after.mid(4, 4), before.mid(4, 4));
    QCOMPARE(after.mid(15), before.mid(15));
    // The object keeps the record it sent in one of two buffers, chosen by length; the device must
    // have stored exactly those bytes.
    if (size == 72)
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(m_actions->oldTimeRecord.data()), 72), after);
    else
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(m_actions->timeRecord.data()), 160), after);
}

void TestDeviceActions::deviceTimeSkipsDevicesItCannotRead()
{
    NoticeCatcher notices;
    TestDevice offline(77, 2, ZKDevice::Offline);
    // An entry of the tree with no device behind it must be passed over, not dereferenced.
    auto noDevice = std::make_unique<ZKGroupDevice>(static_cast<ZKDevice *>(nullptr), ushort(0), nullptr);
    ZKGroup group(QStringLiteral("G"), 0, nullptr);
    const auto keepDevices = qScopeGuard([&] { group.devices().clear(); });
    // The two that cannot be read stand first, so the case fails if the loop stops at them instead
    // of going on.
    group.devices() << offline.groupDevice.get() << noDevice.get()
                    << m_devices.at(kCurrentFormDevice)->groupDevice.get()
                    << m_devices.at(kOlderFormDevice)->groupDevice.get();
    m_treeItem = &group;
    m_actions->setDevTimeAll();
    // One success notice for each of the two online devices and none for those passed over.
    QCOMPARE(notices.texts(), (QStringList{uiText(649), uiText(649)}));
}

void TestDeviceActions::deviceTimeRefusedByTheDevice()
{
    NoticeCatcher notices;
    // Read here and not assumed, because earlier cases may already have set this device's clock.
    const QByteArray before = m_emu->paramRecord(kCurrentFormDevice, kTimeParam);
    // No valid clock: the device refuses a date it cannot keep.
    m_actions->setClock([] { return QDateTime(); });
    ZKGroup group(QStringLiteral("G"), 0, nullptr);
    const auto keepDevices = qScopeGuard([&] { group.devices().clear(); });
    group.devices() << m_devices.at(kCurrentFormDevice)->groupDevice.get();
    m_treeItem = &group;
    m_actions->setDevTimeAll();
    QCOMPARE(notices.texts(), QStringList{uiText(1778)});
    // The refused write must leave the stored record as it was, not half changed.
    QCOMPARE(m_emu->paramRecord(kCurrentFormDevice, kTimeParam), before);
}

// An operator who may configure only the first device: the second keeps its clock, and he is
// told once which right he lacks.
void TestDeviceActions::deviceTimeKeepsTheClocksTheUserMayNotConfigure()
{
    switchUser(false);
    // Later cases count on the super user, so he is put back even when a check fails.
    const auto back = qScopeGuard([] { switchUser(true); });
    auto *right = new ZKDeviceRight;
    right->UserID = kOperatorId;
    right->DeviceID = m_devices.at(kCurrentFormDevice)->device->ID;
    // The only right granted, and only for this device.
    right->DeviceConfig = true;
    Model_ServiceLocator::curUserRight()->deviceRights() << right;
    QList<int> refused;
    // The observer is static and writes to a local list, so the guard below removes it before that
    // list goes out of scope.
    ZKRights::setRefusalObserver([&refused](ZKRights::Right r, const QString &) { refused << int(r); });
    const auto forget = qScopeGuard([] { ZKRights::setRefusalObserver({}); });
    // A time no other case sets, so that a clock set shows.
    m_actions->setClock([] { return QDateTime(QDate(2031, 1, 2), QTime(3, 4, 5)); });
    const QByteArray kept = m_emu->paramRecord(kOlderFormDevice, kTimeParam);
    // Despite its name this is the record before the action; the last check expects it to have
    // changed.
    const QByteArray set = m_emu->paramRecord(kCurrentFormDevice, kTimeParam);
    ZKGroup group(QStringLiteral("G"), 0, nullptr);
    const auto keepDevices = qScopeGuard([&] { group.devices().clear(); });
    group.devices() << m_devices.at(kCurrentFormDevice)->groupDevice.get()
                    << m_devices.at(kOlderFormDevice)->groupDevice.get();
    m_treeItem = &group;
    m_actions->setDevTimeAll();
    // Exactly one entry: the device he may configure raises no refusal.
    QCOMPARE(refused, QList<int>{int(ZKRights::RemoteConfiguration)});
    QCOMPARE(m_emu->paramRecord(kOlderFormDevice, kTimeParam), kept);
    QVERIFY(m_emu->paramRecord(kCurrentFormDevice, kTimeParam) != set);
}

void TestDeviceActions::deviceTimeNeedsAGroup()
{
    NoticeCatcher notices;
    // A single device is selected, not a group, so nothing is set; with nothing selected the call
    // must do nothing either.
    m_treeItem = m_devices.at(kCurrentFormDevice)->groupDevice.get();
    m_actions->setDevTimeAll();
    m_treeItem = nullptr;
    m_actions->setDevTimeAll();
    QVERIFY(notices.notices.isEmpty());
}

// --- two-way talk -----------------------------------------------------------------------------

void TestDeviceActions::talkToggles()
{
    LiveDevice *live = m_devices.at(kTalkDevice);
    m_treeItem = live->groupDevice.get();
    // Each call turns the present state around, whatever its argument: two calls with false start
    // and end a talk, and so do two with true.
    m_actions->devDualTalk(false); // the checked state does not matter
    QVERIFY(live->device->talk);
    // The talk is recorded twice, as the handle on the device and under the group device's ID;
    // both must change together.
    QVERIFY(m_actions->isTalking(live->groupDevice->ID));
    m_actions->devDualTalk(false);
    QVERIFY(!live->device->talk);
    QVERIFY(!m_actions->isTalking(live->groupDevice->ID));
    m_actions->devDualTalk(true);
    QVERIFY(live->device->talk);
    m_actions->devDualTalk(true);
    QVERIFY(!live->device->talk);
}

void TestDeviceActions::talkEndedEventStopsAndClears()
{
    LiveDevice *live = m_devices.at(kTalkDevice);
    m_treeItem = live->groupDevice.get();
    m_actions->devDualTalk(true);
    QVERIFY(live->device->talk);
    // The event ends a talk only with this type, code 350 and the group device's ID. postEvent
    // takes ownership of it, and sendPostedEvents delivers it at once without running the event
    // loop.
    QCoreApplication::postEvent(m_actions.get(), new QTalkEvent(ZKEvent::TalkNoData, 350, qintptr(live->groupDevice->ID)));
    QCoreApplication::sendPostedEvents(m_actions.get());
    QVERIFY(!live->device->talk);
    // Once more, with the handle already empty: nothing happens.
    QCoreApplication::postEvent(m_actions.get(), new QTalkEvent(ZKEvent::TalkNoData, 350, qintptr(live->groupDevice->ID)));
    QCoreApplication::sendPostedEvents(m_actions.get());
    QVERIFY(!live->device->talk);
}

void TestDeviceActions::otherTalkEventsAreIgnored()
{
    LiveDevice *live = m_devices.at(kTalkDevice);
    m_treeItem = live->groupDevice.get();
    m_actions->devDualTalk(true);
    QVERIFY(live->device->talk);
    const qintptr id = qintptr(live->groupDevice->ID);
    // Each of the three events differs from the ending one in a single point: the code, the ID or
    // the type.
    QCoreApplication::postEvent(m_actions.get(), new QTalkEvent(ZKEvent::TalkNoData, 351, id));
    QCoreApplication::postEvent(m_actions.get(), new QTalkEvent(ZKEvent::TalkNoData, 350, id + 1));
    QCoreApplication::postEvent(m_actions.get(), new QConnectEvent(ZKEvent::Connect, 350, id));
    QCoreApplication::sendPostedEvents(m_actions.get());
    QVERIFY(live->device->talk);
    // Ends the talk that the events left running, since the next cases use the same device.
    m_actions->devDualTalk(true);
    QVERIFY(!live->device->talk);
}

void TestDeviceActions::talkIsNotForVirtualDevices()
{
    NoticeCatcher notices;
    LiveDevice *live = m_devices.at(kTalkDevice);
    live->groupDevice->isVirtual = true;
    m_treeItem = live->groupDevice.get();
    m_actions->devDualTalk(true);
    // Taken back before the checks, because a failing check returns and would leave the shared
    // device virtual.
    live->groupDevice->isVirtual = false;
    QVERIFY(!live->device->talk);
    QVERIFY(notices.notices.isEmpty());
}

void TestDeviceActions::talkOnAnOfflineDevice_data()
{
    QTest::addColumn<int>("reasonText");
    // -1 stands for an empty last message; the refusal is then text 1043 alone.
    QTest::newRow("no reason known") << -1;
    // The reason of the failed login follows, worded as the device's toast was.
    QTest::newRow("wrong password") << 439;
    QTest::newRow("certificate changed") << 3870;
}

void TestDeviceActions::talkOnAnOfflineDevice()
{
    QFETCH(int, reasonText);
    NoticeCatcher notices;
    TestDevice offline(78, 1, ZKDevice::Offline);
    offline.device->lastMessage = reasonText < 0 ? QString() : uiText(reasonText);
    m_treeItem = offline.groupDevice.get();
    m_actions->devDualTalk(true);
    QVERIFY(!offline.device->talk);
    // Expected wording: text 1043, a space, the device's name, a colon and the reason without its
    // first two characters.
    const QString refusal = uiText(1043) + (reasonText < 0 ? QString()
                                                           : QLatin1Char(' ') + offline.device->Name + QStringLiteral(": ")
                                                                 + uiText(reasonText).mid(2));
    QCOMPARE(notices.texts(), QStringList{refusal});
    // Remote configuration is refused the same way.
    int configs = 0;
    MainViewActions::setRemoteConfigRunner([&](ZKDevice *, QWidget *) { ++configs; });
    m_actions->remoteConfig();
    QCOMPARE(configs, 0);
    // The second refusal repeats the first word for word, including the reason.
    QCOMPARE(notices.texts(), (QStringList{refusal, refusal}));
}

void TestDeviceActions::talkStopsWhenTheGroupDeviceGoes()
{
    LiveDevice *live = m_devices.at(kTalkDevice);
    // A second place in the tree for the same device, which the case can delete while the shared
    // device and its own group device live on.
    auto *placed = new ZKGroupDevice(live->device.get(), 1, nullptr);
    placed->ID = 9999;
    m_treeItem = placed;
    m_actions->devDualTalk(true);
    QVERIFY(live->device->talk);
    // Cleared before the delete, so the selection never hands out a dangling pointer.
    m_treeItem = nullptr;
    delete placed;
    QVERIFY(!live->device->talk);
    // A late status event for the deleted group device finds nothing to touch.
    QCoreApplication::postEvent(m_actions.get(), new QTalkEvent(ZKEvent::TalkNoData, 350, qintptr(9999)));
    QCoreApplication::sendPostedEvents(m_actions.get());
}

void TestDeviceActions::talkStopsWhenThePageGoes()
{
    LiveDevice *live = m_devices.at(kTalkDevice);
    m_treeItem = live->groupDevice.get();
    m_actions->devDualTalk(true);
    QVERIFY(live->device->talk);
    m_actions.reset(); // the talk's receiver
    QVERIFY(!live->device->talk);
}

void TestDeviceActions::talkStopsWhenTheDeviceIsDeleted()
{
    LiveDevice *live = m_devices.at(kTalkDevice);
    m_treeItem = live->groupDevice.get();
    m_actions->devDualTalk(true);
    QVERIFY(live->device->talk);
    // What the devices model announces just before it deletes a device.
    emit live->device->destroyedRequest(live->device.get());
    QVERIFY(!live->device->talk);
    QVERIFY(!m_actions->isTalking(live->groupDevice->ID));
}

void TestDeviceActions::talkFollowsItsRight_data()
{
    QTest::addColumn<bool>("super");
    QTest::addColumn<bool>("right");
    // The second column stays false because the super user needs no right entry.
    QTest::newRow("super user") << true << false;
    QTest::newRow("operator with the talk right") << false << true;
    QTest::newRow("operator without it") << false << false;
}

// Without the right a trigger the menu should not have offered (forced, or left from before a
// switch of user) starts nothing and says nothing.
void TestDeviceActions::talkFollowsItsRight()
{
    QFETCH(bool, super);
    QFETCH(bool, right);
    NoticeCatcher notices;
    LiveDevice *live = m_devices.at(kTalkDevice);
    const auto back = qScopeGuard([] { switchUser(true); });
    switchUser(super, right ? QList<qint64>{live->device->ID} : QList<qint64>{});
    m_treeItem = live->groupDevice.get();
    const bool allowed = super || right;
    // The return value tells whether talk is on after the call, so it is true only for a start
    // that worked.
    QCOMPARE(m_actions->devDualTalk(true), allowed);
    QCOMPARE(live->device->talk != nullptr, allowed);
    QCOMPARE(m_actions->isTalking(live->groupDevice->ID), allowed);
    QVERIFY(notices.notices.isEmpty());
    // Holds in every row: where talk was on, this call ends it; where it was refused, it is
    // refused again.
    QVERIFY(!m_actions->devDualTalk(true));
    QVERIFY(!live->device->talk);
}

void TestDeviceActions::talkEndsWhenTheNextUserLacksItsRight()
{
    LiveDevice *live = m_devices.at(kTalkDevice);
    LiveDevice *other = m_devices.at(kCurrentFormDevice);
    const auto back = qScopeGuard([] { switchUser(true); });
    // Both devices talk at the same time, which shows that the change of user ends talks one by
    // one and not all together.
    m_treeItem = live->groupDevice.get();
    QVERIFY(m_actions->devDualTalk(true));
    m_treeItem = other->groupDevice.get();
    QVERIFY(m_actions->devDualTalk(true));
    // The operator may talk with the other device only: the page left open ends the first talk.
    switchUser(false, {other->device->ID});
    QVERIFY(!live->device->talk);
    QVERIFY(!m_actions->isTalking(live->groupDevice->ID));
    QVERIFY(other->device->talk);
    // The ended talk cannot be started again by the new user either.
    m_treeItem = live->groupDevice.get();
    QVERIFY(!m_actions->devDualTalk(true));
    QVERIFY(!live->device->talk);
    m_treeItem = other->groupDevice.get();
    QVERIFY(!m_actions->devDualTalk(true)); // ending needs no right, and ends it
    QVERIFY(!other->device->talk);
}

// A PC whose sound server cannot be reached has no microphone: talk does not start, the notice
// says why, and the device is not left talking.
void TestDeviceActions::talkWithoutASoundSystemSaysWhy()
{
    // The directory exists but holds nothing, so the socket path built from it below leads to no
    // server.
    QTemporaryDir nowhere;
    const QByteArray silent = qgetenv("ORVADEX_SILENT_AUDIO");
    const QByteArray server = qgetenv("PULSE_SERVER");
    const auto restoreEnvironment = [&] {
        qputenv("ORVADEX_SILENT_AUDIO", silent);
        // A null value means the variable was not set at all; writing it back as empty would not
        // be the same as removing it.
        if (server.isNull())
            qunsetenv("PULSE_SERVER");
        else
            qputenv("PULSE_SERVER", server);
    };
    // Covers an early return from a failed check. The normal path restores by hand further down,
    // because the last step needs sound again before the case ends.
    auto restore = qScopeGuard(restoreEnvironment);
    qunsetenv("ORVADEX_SILENT_AUDIO");
    qputenv("PULSE_SERVER", QByteArray("unix:") + QFile::encodeName(nowhere.filePath(QStringLiteral("no-server"))));
    NoticeCatcher notices;
    LiveDevice *live = m_devices.at(kTalkDevice);
    m_treeItem = live->groupDevice.get();
    QVERIFY(!m_actions->devDualTalk(true));
    QVERIFY(!live->device->talk);
    QVERIFY(!m_actions->isTalking(live->groupDevice->ID));
    QCOMPARE(notices.texts(), QStringList{uiText(kTextTalkNoMicrophone).arg(live->groupDevice->Name)});
    // The device's side was ended with it: talk starts once sound is there again.
    restore.dismiss();
    restoreEnvironment();
    // The second call ends the talk again, so the device is left silent.
    QVERIFY(m_actions->devDualTalk(true));
    QVERIFY(!m_actions->devDualTalk(true));
}

// --- forced password, remote configuration, subscription --------------------------------------

void TestDeviceActions::forcedPasswordBeforeRemoteConfig()
{
    NoticeCatcher notices;
    LiveDevice *live = m_devices.at(kCurrentFormDevice);
    // Stays set for the rest of the case; cleanup() lowers it.
    live->device->needsPasswordChange = 1;
    QList<int> titles;
    // Takes the place of the password dialog. The -1 it returns counts as cancelled, and the
    // action that asked for the dialog must then not go on.
    setForcedPasswordRunner([&](ZKDevice *, int title, ZKDevice **) {
        titles << title;
        return -1; // cancelled
    });
    int configs = 0;
    MainViewActions::setRemoteConfigRunner([&](ZKDevice *, QWidget *) { ++configs; });
    m_treeItem = live->groupDevice.get();
    m_actions->remoteConfig();
    // The dialog is asked for once, with the title text meant for this action.
    QCOMPARE(titles, QList<int>{1040});
    QCOMPARE(configs, 0);
    QCOMPARE(notices.texts(), QStringList{uiText(1042)});
}

void TestDeviceActions::forcedPasswordBeforeSubscription()
{
    NoticeCatcher notices;
    LiveDevice *live = m_devices.at(kCurrentFormDevice);
    live->device->needsPasswordChange = 1;
    // Sets a known starting state, so the check below proves that the cancelled dialog kept the
    // subscription off.
    live->groupDevice->setActive(false);
    int runs = 0;
    setForcedPasswordRunner([&](ZKDevice *, int, ZKDevice **) {
        ++runs;
        return -1;
    });
    m_treeItem = live->groupDevice.get();
    m_actions->subscribeAlarm(true);
    // Asked once only: a cancelled dialog is not offered again in the same call.
    QCOMPARE(runs, 1);
    QVERIFY(!live->groupDevice->active);
    QCOMPARE(notices.texts(), QStringList{uiText(1042)});
}

void TestDeviceActions::remoteConfigOfAnOnlineDevice()
{
    LiveDevice *live = m_devices.at(kCurrentFormDevice);
    QWidget page;
    // An object of its own with a real page, to check that the page reaches the dialog as its
    // parent. It is declared after the page and so is destroyed before it.
    MainViewActions actions(&page, nullptr);
    actions.setTreeItemSource([&] { return static_cast<QObject *>(live->groupDevice.get()); });
    QList<QPair<ZKDevice *, QWidget *>> calls;
    MainViewActions::setRemoteConfigRunner([&](ZKDevice *d, QWidget *parent) { calls.append({d, parent}); });
    actions.remoteConfig();
    QCOMPARE(calls, (QList<QPair<ZKDevice *, QWidget *>>{{live->device.get(), &page}}));
}

void TestDeviceActions::remoteConfigWithoutTheDialogShowsNothing()
{
    NoticeCatcher notices;
    // No runner is set here, as cleanup() removes it after each case; the call for an online
    // device must then pass quietly.
    m_treeItem = m_devices.at(kCurrentFormDevice)->groupDevice.get();
    m_actions->remoteConfig();
    QVERIFY(notices.notices.isEmpty());
}

void TestDeviceActions::remoteConfigOfAnOfflineDevice()
{
    NoticeCatcher notices;
    // A state other than the Offline used for the talk refusal, with the same outcome. No reason
    // is set, so only text 1043 is expected.
    TestDevice offline(79, 1, ZKDevice::NotConnected);
    int configs = 0;
    MainViewActions::setRemoteConfigRunner([&](ZKDevice *, QWidget *) { ++configs; });
    m_treeItem = offline.groupDevice.get();
    m_actions->remoteConfig();
    QCOMPARE(configs, 0);
    QCOMPARE(notices.texts(), QStringList{uiText(1043)});
}

void TestDeviceActions::subscriptionFlag()
{
    LiveDevice *live = m_devices.at(kCurrentFormDevice);
    live->groupDevice->setActive(false);
    m_treeItem = live->groupDevice.get();
    // Unlike talk, the subscription follows the argument: true switches it on and false off.
    m_actions->subscribeAlarm(true);
    QVERIFY(live->groupDevice->active);
    m_actions->subscribeAlarm(false);
    QVERIFY(!live->groupDevice->active);
}

void TestDeviceActions::subscriptionOfAnOfflineDeviceDoesNothing()
{
    NoticeCatcher notices;
    TestDevice offline(80, 1, ZKDevice::Offline);
    m_treeItem = offline.groupDevice.get();
    m_actions->subscribeAlarm(true);
    QVERIFY(!offline.groupDevice->active);
    // An offline device is passed over without a word here, whereas talk and remote configuration
    // explain their refusal.
    QVERIFY(notices.notices.isEmpty());
}

void TestDeviceActions::closeAllChannelStopsItsPanesEverywhere()
{
    TestDevice d(81, 3, ZKDevice::Offline);
    TestDevice other(82, 1, ZKDevice::Offline);
    // Two screens, of which the actions object is given only the first. The device's third channel
    // is on the other one and must be stopped there too.
    ZKVideoScreen mine, elsewhere;
    mine.showChannelInPane(0, d.channels.at(0));
    mine.showChannelInPane(1, d.channels.at(1));
    elsewhere.showChannelInPane(0, d.channels.at(2));
    elsewhere.showChannelInPane(1, other.channels.at(0));
    MainViewActions actions(nullptr, &mine);
    actions.setTreeItemSource([&] { return static_cast<QObject *>(d.groupDevice.get()); });
    QSignalSpy reset(&actions, &MainViewActions::soundButtonResetRequest);

    actions.closeAllChannel();
    QCOMPARE(mine.getOpenedVideoCount(), 0);
    // Falls from two to one, the pane of the other device. That device is offline, so the count is
    // of panes holding a channel, not of running streams.
    QCOMPARE(elsewhere.getOpenedVideoCount(), 1);
    QCOMPARE(elsewhere.panes().at(1)->channel(), other.channels.at(0));
    // One request for the whole action, although three panes were stopped.
    QCOMPARE(reset.size(), 1);
    // Empties the one pane still in use, so that no pane holds a channel when the case ends.
    elsewhere.panes().at(1)->setChannel(nullptr);
}

QTEST_MAIN(TestDeviceActions)
#include "tst_deviceactions.moc"
