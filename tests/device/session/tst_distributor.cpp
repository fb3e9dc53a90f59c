// The device message distributor: alarms split per channel, cached and drained every 500 ms into
// the subscribed group devices, the alarm sounds, channel sound bits from the strategies, the
// open-state queries, closing a device's channels in every page, stream-stop notices, the devices
// that fail for one reason told in one notice, and the sequence-mode countdown.
#include "distributortestsupport.h"
#include "sessiontestsupport.h"

#include "common/appconfig.h"
#include "common/model_msghelper.h"
#include "common/widget_popup.h"
#include "common/model_servicelocator.h"
#include "db/zkdevicesmodel.h"
#include "db/zkgroup.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "db/zkgroupsmodel.h"
#include "db/zkuser.h"
#include "device/session/devmsgdistributor.h"
#include "device/session/zkdevice.h"
#include "platform/soundoutput.h"

#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>
#include "testwait.h"

#include <memory>

// Drives a real distributor against a temporary database with three devices, a fake clock and a
// recorder that stands in for the pages. A test feeds raw alarm payloads, connection codes or
// database rows in, moves the clock by hand, and reads the result from the distributor's cache,
// its signals or the recorder's lists. The fixture is rebuilt around each test and data row, so
// cached alarms and groups never carry over. AppConfig is one shared instance, so init() puts back
// the flags that tests switch on. Group placement matters to most delivery tests: an alarm is
// cached per device but handed out per group device.
class TestDistributor : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test finds tests as private slots and pairs a test with the slot of the same name plus
    // _data. A function not declared here is not run.
    void initTestCase();
    void init();
    void cleanup();

    void maskFormSplitsPerChannel();
    void highChannelsReadTheirOwnWords();
    void singleFormKeepsThePayload();
    void badAlarmsAreRefused_data();
    void badAlarmsAreRefused();
    void shortMaskPayloadSkipsOnlyTheMissingChannels();
    void drainEvery500msNewestFirst();
    void alarmReachesEverySubscribedGroupDeviceOnce();
    void unsubscribedOrUnshownAlarmsAreDropped();
    void statusChangeDrainsAtOnce();
    void hddAlarmIsCachedWithoutSound();
    void removedCacheIsNotDelivered();
    void soundRules_data();
    void soundRules();
    void newAlarmRestartsOnlyItsTypesSound();
    void switchingSoundOffStopsEverySound();
    void soundBitsFollowTheStrategies();
    void openStateQueries_data();
    void openStateQueries();
    void logoutClosesChannelsButLocalPlayback();
    void virtualChannelViewsAreClosed();
    void streamStopNotices();
    void fleetFailuresMakeOneNoticePerReason_data();
    void fleetFailuresMakeOneNoticePerReason();
    void gatheredNoticeFitsItsBox();
    void gatheredNoticeNamesWholeDevices_data();
    void gatheredNoticeNamesWholeDevices();
    void toastNameCutsBetweenWords_data();
    void toastNameCutsBetweenWords();
    void closeOtherSoundsTellsEveryPlayer();
    void videoLossMarksTheDeviceAndThePane();
    void countdownTicksAndRestarts();
    void countdownOfZeroNeverStarts();

private:
    // Tests rely on the model keeping the order in which init() added the rows: index 1 is the
    // device with 64 channels, 0 and 2 have eight.
    ZKDevice *device(int i) const { return m_devices->deviceAt(i); }
    ZKGroupDevice *place(ZKDevice *d, const QString &group, bool active);
    // Puts the device into the form where one payload carries bit masks for many channels. Tests
    // that set only the channel count get the other form, one channel and its state per payload.
    // The count is stored in one byte, so it must stay below 256.
    void makeMaskForm(ZKDevice *d, int channels)
    {
        d->devInfo.setByte(ZKDevInfoRecord::kChannelFlags247, 4);
        d->devInfo.setByte(ZKDevInfoRecord::kTotalChannels, uint8_t(channels));
    }
    QString soundFile(const QString &name);

    // Declared in the order of construction, so that the implicit destruction in reverse gives the
    // same order as cleanup().
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<FakeClock> m_clock;
    std::unique_ptr<DevMsgDistributor> m_d;
    std::unique_ptr<ZKDevicesModel> m_devices;
    std::unique_ptr<ZKGroupsModel> m_groups;
    std::unique_ptr<PageRecorder> m_pages;
};

void TestDistributor::initTestCase()
{
    // Set before any sound is created; soundRules() checks that the output it gets is the silent
    // one.
    qputenv("ORVADEX_SILENT_AUDIO", "1");
    // Several expected notices are written out in English, such as "and 10 more devices", so the
    // texts must be loaded before the tests and their data functions run.
    loadEnglishTexts();
}

// Runs before each test and again before each data row. The database comes first, then the user
// and the device rows, and only then the models that are to show those rows.
void TestDistributor::init()
{
    m_db = std::make_unique<TestDatabase>();
    auto *user = new ZKUser;
    user->ID = 1;
    user->Type = ZKUser::SuperUser;
    storeTestUserRow(user->ID, QStringLiteral("admin"));
    Model_ServiceLocator::setCurUser(user);
    {
        ZKDeviceTable table;
        // Gives "Device 0" to "Device 2" on ports 7100 to 7102. The middle one gets 64 channels so
        // that tests can reach the mask words above channel 31.
        for (int i = 0; i < 3; ++i) {
            ZKDevice d;
            d.Name = QStringLiteral("Device %1").arg(i);
            d.Address = QStringLiteral("127.0.0.1");
            d.Port = quint16(7100 + i);
            d.ChannelNum = i == 1 ? 64 : 8;
            QCOMPARE(table.addDevice(&d), 0);
        }
    }
    m_clock = std::make_unique<FakeClock>();
    // The distributor takes its timers from the fake clock, so draining and the countdown move
    // only when a test calls advance().
    m_d = std::make_unique<DevMsgDistributor>(nullptr, m_clock->factory());
    m_devices = std::make_unique<ZKDevicesModel>();
    m_groups = std::make_unique<ZKGroupsModel>();
    m_pages = std::make_unique<PageRecorder>();
    m_pages->install();
    // Flags 11 and 18 let alarms sound without the strategy's bit, and 55 is used by the video
    // loss test. Left on by an earlier test, they would change the outcome of the next one.
    for (int flag : {11, 18, 55})
        AppConfig::instance()->setFlag(flag, false);
    AppConfig::instance()->enableMultiSound.setValue(false);
}

// Takes the fixture down in reverse. The groups hold entries made from the device model's objects,
// and the distributor uses timers of the clock, so the groups go before the devices and the
// distributor before the clock.
void TestDistributor::cleanup()
{
    m_pages.reset();
    m_groups.reset();
    m_devices.reset();
    m_d.reset();
    m_clock.reset();
    Model_ServiceLocator::setCurUser(nullptr);
    m_db.reset();
}

// Puts a device into a group, creating the group on first use, and returns the new group device or
// null when adding fails. Calling it for one device with two group names gives two group devices
// that share the same ZKDevice. The active argument is what the tests mean by subscribed.
ZKGroupDevice *TestDistributor::place(ZKDevice *d, const QString &groupName, bool active)
{
    ZKGroup *group = m_groups->groupByName(groupName);
    if (!group)
        group = m_groups->addGroup(groupName);
    // Exactly 1 counts as success; any other result makes the helper return null.
    if (!group || m_groups->addDeviceToGroup(d, m_groups->indexOfGroup(group)) != 1)
        return nullptr;
    // The entry just added is taken to be the last in the group.
    ZKGroupDevice *gd = group->devices().last();
    gd->setActive(active);
    return gd;
}

// Writes a four-byte file into the test database's folder and returns its path. The content is not
// playable audio; with the silent output it is enough that the file exists. The QFile closes on
// return, before the distributor opens the path.
QString TestDistributor::soundFile(const QString &name)
{
    const QString path = m_db->dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write("RIFF");
    return path;
}

// ---------------------------------------------------------------------------------------------
// Splitting and caching

void TestDistributor::maskFormSplitsPerChannel()
{
    // The first word says which channels changed, the second their new state. 0x05 names channels
    // 0 and 2, and 0x01 sets only channel 0, so one payload gives "0 on" and "2 off".
    ZKDevice *d = device(0);
    makeMaskForm(d, 8);
    QByteArray payload = maskAlarm(120, {});
    qToLittleEndian<uint32_t>(0x05, payload.data());
    qToLittleEndian<uint32_t>(0x01, payload.data() + 4);
    // One marker lies inside the first 104 bytes and one behind them, to show where a split block
    // ends.
    payload[100] = 'x';
    payload[110] = 'y';
    m_d->handleChannelAlarm(d, 191, payload);
    const QList<ZKAlarmCacheEntry> cached = m_d->cachedAlarms(d);
    QCOMPARE(cached.size(), 2);
    // Newest first: channel 2 (off), then channel 0 (on).
    QCOMPARE(qFromLittleEndian<uint32_t>(cached[0].block.constData()), 2u);
    QCOMPARE(qFromLittleEndian<uint32_t>(cached[0].block.constData() + 4), 0u);
    QCOMPARE(qFromLittleEndian<uint32_t>(cached[1].block.constData()), 0u);
    QCOMPARE(qFromLittleEndian<uint32_t>(cached[1].block.constData() + 4), 1u);
    for (const ZKAlarmCacheEntry &e : cached) {
        QCOMPARE(e.type, 0);
        QCOMPARE(e.block.size(), 104);
        QCOMPARE(e.block.at(100), 'x'); // the rest of the first 104 bytes is kept
    }
    // A device is listed once, however many of its alarms wait.
    QCOMPARE(m_d->alarmDevices(), QList<ZKDevice *>{d});
}

void TestDistributor::highChannelsReadTheirOwnWords()
{
    // Needs the 64-channel device, because channel 40 has to be within the channel count.
    ZKDevice *d = device(1);
    makeMaskForm(d, 64);
    QByteArray payload(88, '\0');
    // Offset 28 holds the change bits of channels 32 to 63 and offset 60 their states. Bit 8 there
    // is channel 32 + 8 = 40; a split that always read the low words would find nothing at all, as
    // they are zero.
    qToLittleEndian<uint32_t>(1u << 8, payload.data() + 28);
    qToLittleEndian<uint32_t>(1u << 8, payload.data() + 60);
    // Bit 8 of the low words names channel 8, which is not alarmed here.
    m_d->handleChannelAlarm(d, 192, payload);
    const QList<ZKAlarmCacheEntry> cached = m_d->cachedAlarms(d);
    QCOMPARE(cached.size(), 1);
    QCOMPARE(cached[0].type, 1);
    QCOMPARE(qFromLittleEndian<uint32_t>(cached[0].block.constData()), 40u);
    QCOMPARE(qFromLittleEndian<uint32_t>(cached[0].block.constData() + 4), 1u);

    // The same channel with its state bit clear ends the alarm.
    qToLittleEndian<uint32_t>(0, payload.data() + 60);
    m_d->handleChannelAlarm(d, 192, payload);
    // Index 0 is the newest entry, so this reads the second alarm and not the first.
    QCOMPARE(qFromLittleEndian<uint32_t>(m_d->cachedAlarms(d)[0].block.constData() + 4), 0u);
}

void TestDistributor::singleFormKeepsThePayload()
{
    ZKDevice *d = device(0);
    d->devInfo.setByte(ZKDevInfoRecord::kTotalChannels, 8);
    // In the single form the block is not rebuilt: bytes after the channel and the state stay in
    // the cached entry.
    QByteArray payload = singleAlarm(5, 1) + QByteArray("extra");
    m_d->handleChannelAlarm(d, 189, payload);
    const QList<ZKAlarmCacheEntry> cached = m_d->cachedAlarms(d);
    QCOMPARE(cached.size(), 1);
    QCOMPARE(cached[0].type, 2);
    QCOMPARE(cached[0].block, payload);
    // Other codes are not channel alarms.
    m_d->handleChannelAlarm(d, 190, payload);
    QCOMPARE(m_d->cachedAlarms(d).size(), 1);
}

// With eight channels the valid numbers are 0 to 7, so 8 is the first one refused. The short mask
// has every change bit set but ends before the state word, and so must give no alarm rather than
// eight.
void TestDistributor::badAlarmsAreRefused_data()
{
    QTest::addColumn<bool>("maskForm");
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("empty") << false << QByteArray();
    QTest::newRow("short single") << false << QByteArray(7, '\0');
    QTest::newRow("short mask") << true << QByteArray(4, '\xff');
    QTest::newRow("channel beyond the count") << false << singleAlarm(8, 1);
    QTest::newRow("negative channel") << false << singleAlarm(-1, 1);
    QTest::newRow("mask bits beyond the count") << true << maskAlarm(104, {{9, 1}, {31, 1}});
}

void TestDistributor::badAlarmsAreRefused()
{
    QFETCH(bool, maskForm);
    QFETCH(QByteArray, payload);
    ZKDevice *d = device(0);
    // Both forms get the same count of eight; without it the rows about channels beyond the count
    // would have no limit to break.
    if (maskForm)
        makeMaskForm(d, 8);
    else
        d->devInfo.setByte(ZKDevInfoRecord::kTotalChannels, 8);
    m_d->handleChannelAlarm(d, 191, payload);
    QVERIFY(m_d->cachedAlarms(d).isEmpty());
    // A refused alarm must not leave the device in the waiting list with an empty cache either.
    QVERIFY(m_d->alarmDevices().isEmpty());
}

void TestDistributor::shortMaskPayloadSkipsOnlyTheMissingChannels()
{
    ZKDevice *d = device(1);
    makeMaskForm(d, 64);
    // Only the low words are there: channel 3 is read, channels from 32 on are not.
    m_d->handleChannelAlarm(d, 191, maskAlarm(8, {{3, 1}}));
    QCOMPARE(m_d->cachedAlarms(d).size(), 1);
    // The cut at 60 bytes keeps the change word of channels 32 to 63 at offset 28 but drops their
    // state word, which starts at offset 60. Channel 40 is therefore skipped although its change
    // bit is there.
    QByteArray payload = maskAlarm(88, {{3, 1}, {40, 1}}).left(60);
    m_d->handleChannelAlarm(d, 191, payload);
    // The second entry is channel 3 again: repeated alarms of one channel are kept side by side,
    // not merged.
    QCOMPARE(m_d->cachedAlarms(d).size(), 2);
}

// ---------------------------------------------------------------------------------------------
// Draining

void TestDistributor::drainEvery500msNewestFirst()
{
    ZKDevice *d = device(0);
    d->devInfo.setByte(ZKDevInfoRecord::kTotalChannels, 8);
    place(d, QStringLiteral("Lobby"), true);
    m_d->handleChannelAlarm(d, 191, singleAlarm(0, 1));
    m_clock->advance(100);
    m_d->handleChannelAlarm(d, 191, singleAlarm(1, 1));
    m_clock->advance(100);
    m_d->handleChannelAlarm(d, 191, singleAlarm(2, 1));
    m_clock->advance(299);
    QVERIFY(m_pages->alarms.isEmpty());
    m_clock->advance(1);
    // The recorder stores pairs of channel and alarm type. Channel 2 came last and is delivered
    // first.
    QCOMPARE(m_pages->alarms, (QList<QPair<int, int>>{{2, 0}, {1, 0}, {0, 0}}));
    QVERIFY(m_d->alarmDevices().isEmpty());
    QVERIFY(m_d->cachedAlarms(d).isEmpty());
    // A second period passes without new alarms, to show that the drain emptied the cache and
    // repeats nothing.
    m_clock->advance(500);
    QCOMPARE(m_pages->alarms.size(), 3);
}

// One device stands in three groups, two of them subscribed. The single cached alarm must arrive
// twice, once for each subscribed group device, in the order in which they were placed.
void TestDistributor::alarmReachesEverySubscribedGroupDeviceOnce()
{
    ZKDevice *d = device(0);
    d->devInfo.setByte(ZKDevInfoRecord::kTotalChannels, 8);
    ZKGroupDevice *a = place(d, QStringLiteral("Lobby"), true);
    ZKGroupDevice *b = place(d, QStringLiteral("Yard"), true);
    place(d, QStringLiteral("Roof"), false);
    m_d->handleChannelAlarm(d, 192, singleAlarm(4, 1));
    m_clock->advance(500);
    // Code 192 becomes type 1, the second number of each pair.
    QCOMPARE(m_pages->alarms, (QList<QPair<int, int>>{{4, 1}, {4, 1}}));
    QCOMPARE(m_pages->alarmTargets, (QList<ZKGroupDevice *>{a, b}));
}

// Covers both ways to have no receiver: a device in a group without subscription, and one in no
// group.
void TestDistributor::unsubscribedOrUnshownAlarmsAreDropped()
{
    ZKDevice *shown = device(0);
    ZKDevice *unshown = device(2);
    shown->devInfo.setByte(ZKDevInfoRecord::kTotalChannels, 8);
    unshown->devInfo.setByte(ZKDevInfoRecord::kTotalChannels, 8);
    place(shown, QStringLiteral("Lobby"), false);
    m_d->handleChannelAlarm(shown, 191, singleAlarm(1, 1));
    m_d->handleChannelAlarm(unshown, 191, singleAlarm(1, 1));
    // Both alarms are cached all the same. The choice of receivers is made at the drain, which
    // then clears the cache even though nobody was told.
    QCOMPARE(m_d->alarmDevices().size(), 2);
    m_clock->advance(500);
    QVERIFY(m_pages->alarms.isEmpty());
    QVERIFY(m_d->alarmDevices().isEmpty());
}

void TestDistributor::statusChangeDrainsAtOnce()
{
    ZKDevice *d = device(0);
    d->devInfo.setByte(ZKDevInfoRecord::kTotalChannels, 8);
    place(d, QStringLiteral("Lobby"), true);
    m_d->handleChannelAlarm(d, 191, singleAlarm(3, 1));
    // The clock stands still in this test, so the delivery can only come from this call.
    m_d->updateDeviceStatus(d);
    QCOMPARE(m_pages->alarms, (QList<QPair<int, int>>{{3, 0}}));
}

// Disk alarms take their own way into the cache, as type 3, and pass no sound rule. The sound
// switch, the subscription and flag 11 are all on here, which would make a motion alarm sound.
void TestDistributor::hddAlarmIsCachedWithoutSound()
{
    ZKDevice *d = device(0);
    place(d, QStringLiteral("Lobby"), true);
    m_d->setAlarmSoundEnabled(true);
    AppConfig::instance()->setFlag(11, true);
    // Of the 60 bytes the cache keeps the first 44. Byte 0 differs from the filling, so the check
    // also shows that the block starts at the payload's beginning.
    QByteArray payload(60, '\x07');
    payload[0] = 2;
    m_d->cacheHddAlarm(d, payload);
    m_d->cacheHddAlarm(d, QByteArray()); // refused
    const QList<ZKAlarmCacheEntry> cached = m_d->cachedAlarms(d);
    QCOMPARE(cached.size(), 1);
    QCOMPARE(cached[0].type, 3);
    QCOMPARE(cached[0].block.size(), 44);
    QCOMPARE(cached[0].block.at(0), '\x02');
    for (int type = 0; type < 4; ++type)
        QVERIFY(!m_d->alarmSound(type));
    // Delivery is the same as for channel alarms: the next drain hands the entry to the subscribed
    // group device.
    m_clock->advance(500);
    QCOMPARE(m_pages->alarms.size(), 1);
    QCOMPARE(m_pages->alarms[0].second, 3);
}

// Removing the cache before the period ends must win over the drain that is already due.
void TestDistributor::removedCacheIsNotDelivered()
{
    ZKDevice *d = device(0);
    d->devInfo.setByte(ZKDevInfoRecord::kTotalChannels, 8);
    place(d, QStringLiteral("Lobby"), true);
    m_d->handleChannelAlarm(d, 191, singleAlarm(1, 1));
    m_d->removeAlarmCache(d);
    m_clock->advance(500);
    QVERIFY(m_pages->alarms.isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Sounds

void TestDistributor::soundRules_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("switchOn");
    QTest::addColumn<bool>("subscribed");
    QTest::addColumn<uint>("bits");
    QTest::addColumn<int>("flag");
    QTest::addColumn<bool>("plays");
    QTest::newRow("motion, bit 1") << 191 << true << true << 1u << 0 << true;
    QTest::newRow("motion, switch off") << 191 << false << true << 1u << 0 << false;
    QTest::newRow("motion, not subscribed") << 191 << true << false << 1u << 0 << false;
    QTest::newRow("motion, no bit") << 191 << true << true << 0u << 0 << false;
    // 6 is 2 | 4, the bits of the other two types, so a check for any bit at all would wrongly
    // play here.
    QTest::newRow("motion, other bits") << 191 << true << true << 6u << 0 << false;
    QTest::newRow("video loss, bit 2") << 189 << true << true << 2u << 0 << true;
    QTest::newRow("alarm input, bit 4") << 192 << true << true << 4u << 0 << true;
    QTest::newRow("alarm input, bit 1 only") << 192 << true << true << 1u << 0 << false;
    QTest::newRow("edition 11 ignores the bit") << 191 << true << true << 0u << 11 << true;
    QTest::newRow("edition 18 ignores the bit") << 192 << true << true << 0u << 18 << true;
    QTest::newRow("edition 11, switch off") << 191 << false << true << 0u << 11 << false;
    QTest::newRow("edition 18, not subscribed") << 191 << true << false << 0u << 18 << false;
}

void TestDistributor::soundRules()
{
    QFETCH(int, code);
    QFETCH(bool, switchOn);
    QFETCH(bool, subscribed);
    QFETCH(uint, bits);
    QFETCH(int, flag);
    QFETCH(bool, plays);
    AppConfig *config = AppConfig::instance();
    // Each type gets a file of its own, so that the file name checked later tells whether the
    // right sound was chosen.
    config->soundMotionDetection.setValue(soundFile(QStringLiteral("motion.wav")));
    config->soundVideoException.setValue(soundFile(QStringLiteral("loss.wav")));
    config->soundAlarmInput.setValue(soundFile(QStringLiteral("input.wav")));
    if (flag)
        config->setFlag(flag, true);
    ZKDevice *d = device(0);
    d->devInfo.setByte(ZKDevInfoRecord::kTotalChannels, 8);
    // The bits go to channel 3, the channel that every alarm of this test names.
    d->setAlarmSoundBits(3, bits);
    place(d, QStringLiteral("Lobby"), subscribed);
    m_d->setAlarmSoundEnabled(switchOn);
    m_d->handleChannelAlarm(d, code, singleAlarm(3, 1));
    // The same mapping from code to type as in the cache: 191 is 0, 192 is 1 and 189 is 2.
    const int type = code == 191 ? 0 : code == 192 ? 1 : 2;
    const SoundOutput *sound = m_d->alarmSound(type);
    // A type without a running sound has a null output, so null stands for "not played".
    QCOMPARE(sound != nullptr, plays);
    if (plays) {
        QVERIFY(sound->isSilent());
        QVERIFY(sound->isPlaying());
        const QString expected = type == 0 ? config->soundMotionDetection.value()
                                 : type == 1 ? config->soundAlarmInput.value()
                                             : config->soundVideoException.value();
        QCOMPARE(sound->currentFile(), expected);
        // The end of the alarm sounds again.
        m_d->handleChannelAlarm(d, code, singleAlarm(3, 0));
        QVERIFY(m_d->alarmSound(type));
    }
    // Another channel's word does not count.
    if (!plays && !flag && switchOn && subscribed) {
        d->setAlarmSoundBits(4, 7);
        m_d->handleChannelAlarm(d, code, singleAlarm(3, 1));
        QVERIFY(!m_d->alarmSound(type));
    }
}

// QPointer turns null when its object is deleted, which tells a restarted sound from one that
// merely went on. No event loop runs between the calls, so the old output must be gone by the time
// handleChannelAlarm() returns.
void TestDistributor::newAlarmRestartsOnlyItsTypesSound()
{
    AppConfig *config = AppConfig::instance();
    config->soundMotionDetection.setValue(soundFile(QStringLiteral("motion.wav")));
    config->soundVideoException.setValue(soundFile(QStringLiteral("loss.wav")));
    ZKDevice *d = device(0);
    d->devInfo.setByte(ZKDevInfoRecord::kTotalChannels, 8);
    // Bits for motion and video loss, so both types may sound side by side.
    d->setAlarmSoundBits(0, 1 | 2);
    place(d, QStringLiteral("Lobby"), true);
    m_d->setAlarmSoundEnabled(true);
    m_d->handleChannelAlarm(d, 191, singleAlarm(0, 1));
    QPointer<const SoundOutput> motion = m_d->alarmSound(0);
    m_d->handleChannelAlarm(d, 189, singleAlarm(0, 1));
    QPointer<const SoundOutput> firstLoss = m_d->alarmSound(2);
    QVERIFY(firstLoss);
    m_d->handleChannelAlarm(d, 189, singleAlarm(0, 1));
    QVERIFY(!firstLoss);               // stopped and gone
    QVERIFY(m_d->alarmSound(2));       // the second one plays
    QVERIFY(m_d->alarmSound(2)->isPlaying());
    QVERIFY(motion);                   // the motion sound goes on
    QVERIFY(motion->isPlaying());
    // The same object as before: the two video loss alarms neither stopped nor replaced it.
    QCOMPARE(m_d->alarmSound(0), motion.data());
}

void TestDistributor::switchingSoundOffStopsEverySound()
{
    AppConfig::instance()->soundMotionDetection.setValue(soundFile(QStringLiteral("motion.wav")));
    AppConfig::instance()->soundAlarmInput.setValue(soundFile(QStringLiteral("input.wav")));
    ZKDevice *d = device(0);
    d->devInfo.setByte(ZKDevInfoRecord::kTotalChannels, 8);
    d->setAlarmSoundBits(1, 1 | 4);
    place(d, QStringLiteral("Lobby"), true);
    QVERIFY(!m_d->alarmSoundEnabled()); // silent until the status bar switches it on
    m_d->setAlarmSoundEnabled(true);
    m_d->handleChannelAlarm(d, 191, singleAlarm(1, 1));
    m_d->handleChannelAlarm(d, 192, singleAlarm(1, 1));
    // Two types play at once, so that switching off has more than one output to stop.
    QPointer<const SoundOutput> a = m_d->alarmSound(0), b = m_d->alarmSound(1);
    QVERIFY(a && b);
    m_d->setAlarmSoundEnabled(false);
    // Switching off deletes the outputs within the call; it does not wait for the files to end.
    QVERIFY(!a && !b);
    QVERIFY(!m_d->alarmSound(0) && !m_d->alarmSound(1));
    // A missing sound file plays nothing.
    m_d->setAlarmSoundEnabled(true);
    AppConfig::instance()->soundMotionDetection.setValue(m_db->dir.filePath(QStringLiteral("missing.wav")));
    m_d->playAlarmSound(0);
    QVERIFY(!m_d->alarmSound(0));
    // Type 3, the disk alarm, has no sound even when it is asked for directly.
    m_d->playAlarmSound(3);
    QVERIFY(!m_d->alarmSound(3));
}

// updateDeviceViews() reads each channel's strategy from the database and turns its sound settings
// into the device's word for that channel. The soundRules() test sets such words by hand; here
// they come from the tables.
void TestDistributor::soundBitsFollowTheStrategies()
{
    ZKDevice *d = device(0);
    ZKGroupDevice *gd = place(d, QStringLiteral("Lobby"), true);
    // Strategies hang on the group channel's own ID, not on its number within the device.
    const qint64 c0 = gd->channels().at(0)->ID;
    const qint64 c2 = gd->channels().at(2)->ID;
    TestDatabaseSql::run("INSERT INTO TAlarmConfigStrategy(ID, Name) VALUES (10, 'loud'), (11, 'quiet')");
    // Strategy 10 sounds on motion and video loss, strategy 11 on nothing.
    TestDatabaseSql::run("INSERT INTO TAlarmConfig(StrategyID, TriggerSound, AlarmType) VALUES "
                         "(10, 1, 0), (10, 0, 1), (10, 1, 2), (11, 0, 0), (11, 0, 1), (11, 0, 2)");
    TestDatabaseSql::run(QStringLiteral("INSERT INTO TChannelAlarmStrategy(ChannelID, StrategyID) VALUES (%1, 10), (%2, 11)")
                             .arg(c0).arg(c2).toUtf8());
    // A bit left from before, which the update has to clear and not just add to.
    d->setAlarmSoundBits(2, 4);
    m_d->updateDeviceViews(d, true);
    // The bit does not follow from the type by shifting: type 0 gives 1, type 1 gives 4 and type 2
    // gives 2. Strategy 10 has sound for types 0 and 2, hence 1 + 2 = 3.
    QCOMPARE(d->alarmSoundBits(0), 3u);
    QCOMPARE(gd->channels().at(0)->alarmStrategyID, qint64(10));
    // A channel whose strategy has no sound stops sounding.
    QCOMPARE(d->alarmSoundBits(2), 0u);
    // Channel 1 has no row in TChannelAlarmStrategy, and -1 stands for "no strategy".
    QCOMPARE(gd->channels().at(1)->alarmStrategyID, qint64(-1));

    TestDatabaseSql::run(QStringLiteral("UPDATE TChannelAlarmStrategy SET StrategyID = 11 WHERE ChannelID = %1").arg(c0).toUtf8());
    // The tables are read again on each call, so a changed assignment takes effect without
    // rebuilding the group.
    m_d->updateDeviceViews(d, true);
    QCOMPARE(d->alarmSoundBits(0), 0u);
}

// ---------------------------------------------------------------------------------------------
// Open states and closing

void TestDistributor::openStateQueries_data()
{
    QTest::addColumn<int>("live");
    QTest::addColumn<int>("playback");
    QTest::addColumn<bool>("open");
    QTest::newRow("offline") << 0 << 0 << false;
    QTest::newRow("online") << 1 << 1 << false;
    QTest::newRow("live streaming") << 2 << 0 << true;
    QTest::newRow("live offline while streaming") << 3 << 1 << true;
    QTest::newRow("playing back") << 1 << 2 << true;
    QTest::newRow("playback offline while streaming") << 0 << 3 << true;
}

// Opens one channel, number 5 of one device, and asks at every level from channel to group. Its
// neighbour 4 and a device in another group must stay closed, which catches a query that looks too
// widely. Neither group device is subscribed, so being open does not depend on that.
void TestDistributor::openStateQueries()
{
    QFETCH(int, live);
    QFETCH(int, playback);
    QFETCH(bool, open);
    ZKDevice *d = device(0);
    ZKDevice *other = device(2);
    ZKGroupDevice *gd = place(d, QStringLiteral("Lobby"), false);
    ZKGroupDevice *otherGd = place(other, QStringLiteral("Yard"), false);
    ZKGroupChannel *c = gd->channels().at(5);
    c->setLiveState(live, false);
    c->setPlaybackState(playback, false);
    QCOMPARE(DevMsgDistributor::isChannelOpen(c), open);
    QVERIFY(!DevMsgDistributor::isChannelOpen(gd->channels().at(4)));
    QCOMPARE(m_d->isGroupDeviceOpen(gd), open);
    QCOMPARE(m_d->isDeviceOpen(d), open);
    QCOMPARE(m_d->isGroupOpen(m_groups->groupByName(QStringLiteral("Lobby"))), open);
    QCOMPARE(m_d->isDeviceOpenById(d->ID), open);
    QCOMPARE(m_d->isDeviceChannelOpen(d->ID, 5), open);
    QVERIFY(!m_d->isDeviceChannelOpen(d->ID, 4));
    QCOMPARE(m_d->isChannelOpenById(gd, d->ID, 5), open);
    // The IDs name an open channel, but the group device passed in belongs to another device, so
    // the answer is no.
    QVERIFY(!m_d->isChannelOpenById(otherGd, d->ID, 5));
    QVERIFY(!m_d->isDeviceOpen(other));
    QVERIFY(!m_d->isGroupOpen(m_groups->groupByName(QStringLiteral("Yard"))));
    // Null is an allowed argument and means "not open".
    QVERIFY(!m_d->isDeviceOpen(nullptr));
    QVERIFY(!m_d->isGroupDeviceOpen(nullptr));
}

// The end of a session closes what streams from the device; local playback plays the PC's
// recordings on. A channel closed everywhere leaves local playback too.
void TestDistributor::logoutClosesChannelsButLocalPlayback()
{
    ZKDevice *d = device(0);
    ZKGroupDevice *gd = place(d, QStringLiteral("Lobby"), false);
    place(d, QStringLiteral("Yard"), false);
    QCOMPARE(gd->channels().size(), 8);
    // Starts from a state that is not logged out, since a device already logged out closes
    // nothing.
    d->setStatus(ZKDevice::Offline);
    d->logout(0);
    QStringList expected;
    // Two group devices with eight channels each make 16 rounds of the same three calls. Both
    // groups are closed, subscribed or not, and no round contains "localplayback".
    for (int i = 0; i < 16; ++i)
        expected << QStringLiteral("live") << QStringLiteral("playback") << QStringLiteral("remembered");
    QCOMPARE(m_pages->calls, expected);
    // An already logged-out device closes nothing.
    m_pages->calls.clear();
    d->logout(0);
    QVERIFY(m_pages->calls.isEmpty());
    // Closing a channel directly adds the local playback call, in its place before "remembered".
    m_d->closeChannel(gd->channels().first());
    QCOMPARE(m_pages->calls, (QStringList{QStringLiteral("live"), QStringLiteral("playback"),
                                          QStringLiteral("localplayback"), QStringLiteral("remembered")}));
}

// A negative device ID or channel ends the search at once. With valid numbers the search runs but
// finds no view, so no page is called.
void TestDistributor::virtualChannelViewsAreClosed()
{
    m_d->findVirtualChannelViews(-1, 5);
    m_d->findVirtualChannelViews(5, -1);
    QVERIFY(m_pages->calls.isEmpty());
    // No virtual group device shows the channel.
    m_d->findVirtualChannelViews(device(0)->ID, 3);
    QVERIFY(m_pages->calls.isEmpty());
}

void TestDistributor::streamStopNotices()
{
    m_d->onLiveStreamStopped(device(0));
    // The notice is the plain text without the device's name, although the device is passed in.
    QCOMPARE(m_pages->toasts, QStringList{uiText(1766)});
    // A live stop also closes playback; the playback stop below closes playback and downloads and
    // leaves live view alone.
    QCOMPARE(m_pages->calls, (QStringList{QStringLiteral("liveMainStreams"), QStringLiteral("allPlayback")}));
    m_pages->calls.clear();
    m_d->onPlaybackStopped();
    QCOMPARE(m_pages->toasts.last(), uiText(1767));
    QCOMPARE(m_pages->calls, QStringList{QStringLiteral("playbackAndDownloads")});
}

// Code 106 gives text 441, which has a separate wording for several devices, 8900. Code 103 gives
// 439, which reads the same for one or many. Four short names are all listed, but of thirteen only
// three are, with 13 - 3 = 10 counted.
void TestDistributor::fleetFailuresMakeOneNoticePerReason_data()
{
    QTest::addColumn<int>("unreached");
    QTest::addColumn<int>("refused");
    QTest::addColumn<QStringList>("expected");
    const QString unreached = uiText(441);
    // Several devices are "the devices".
    const QString unreachedSeveral = uiText(8900);
    const QString refused = uiText(439);
    QTest::newRow("one device") << 1 << 0 << QStringList{QStringLiteral("Fleet 1") + unreached};
    QTest::newRow("four devices, each named")
        << 4 << 0 << QStringList{QStringLiteral("Fleet 1, Fleet 2, Fleet 3, Fleet 4") + unreachedSeveral};
    QTest::newRow("thirteen devices")
        << 13 << 0 << QStringList{QStringLiteral("Fleet 1, Fleet 2, Fleet 3 and 10 more devices") + unreachedSeveral};
    QTest::newRow("two reasons") << 2 << 3
                                 << QStringList{QStringLiteral("Fleet 1, Fleet 2") + unreachedSeveral,
                                                QStringLiteral("Fleet 3, Fleet 4, Fleet 5") + refused};
}

// A fleet gone with the network: one notice per reason, naming the devices, not one per device.
void TestDistributor::fleetFailuresMakeOneNoticePerReason()
{
    QFETCH(int, unreached);
    QFETCH(int, refused);
    QFETCH(QStringList, expected);
    // A minute between attempts keeps the devices from reconnecting while the test waits. The
    // guard puts the default back even when a failed check leaves the function early.
    ZKDevice::setReconnectInterval(60000);
    const auto interval = qScopeGuard([] { ZKDevice::setReconnectInterval(ZKDevice::kDefaultReconnectMs); });
    std::vector<std::unique_ptr<ZKDevice>> fleet;
    for (int i = 0; i < unreached + refused; ++i) {
        auto d = std::make_unique<ZKDevice>();
        d->Name = QStringLiteral("Fleet %1").arg(i + 1);
        // The devices look as if a login were under way, which is the state in which the
        // connection code arrives.
        d->loginPending = 1;
        d->setStatus(ZKDevice::Offline);
        fleet.push_back(std::move(d));
    }
    m_pages->toasts.clear();
    // The first devices fail with 106 and the rest with 103. For 2 and 3 that puts Fleet 1 and 2
    // into one notice and Fleet 3 to 5 into the other.
    for (int i = 0; i < unreached + refused; ++i)
        fleet[size_t(i)]->handleConnectionCode(i < unreached ? 106 : 103);
    // The notices come later through the event loop, not through the fake clock, so the test waits
    // for the count before it compares the texts.
    QTRY_COMPARE_WITH_TIMEOUT(m_pages->toasts.size(), expected.size(), kEventWaitMs);
    QCOMPARE(m_pages->toasts, expected);
    // Told once: the same reason later is a notice of its own.
    fleet.front()->handleConnectionCode(106);
    QTRY_COMPARE_WITH_TIMEOUT(m_pages->toasts.size(), expected.size() + 1, kEventWaitMs);
    QCOMPARE(m_pages->toasts.last(), QStringLiteral("Fleet 1") + uiText(441));
}

// The longest gathered notice, names whole, fits the message box whole.
void TestDistributor::gatheredNoticeFitsItsBox()
{
    QStringList names;
    for (int i = 0; i < 13; ++i)
        names << QStringLiteral("Warehouse north loading bay camera %1").arg(i);
    const QString text = DevMsgDistributor::gatheredDeviceNotice(names, uiText(8905));
    // The comma after the first name shows that at least two long names are listed, so the text is
    // long enough to try the box.
    QVERIFY(text.startsWith(names.first() + QStringLiteral(", ")));
    auto *popup = new Widget_Popup(Model_MsgHelper::kDefaultMilliseconds);
    QVERIFY(popup->setContent(text, Model_MsgHelper::Text));
    popup->show();
    // The label is measured only once the window is on screen, when the layout has given it its
    // real size.
    QVERIFY(QTest::qWaitForWindowExposed(popup, kEventWaitMs));
    QLabel *label = nullptr;
    // The label is found by its full text, so a popup that shortened the notice would fail here
    // already.
    for (QLabel *l : popup->findChildren<QLabel *>())
        if (l->text() == text)
            label = l;
    QVERIFY(label);
    // Wraps the text at the label's actual width with practically unlimited height. The result is
    // the room the text needs: too high means lines cut off at the bottom, too wide means a word
    // that cannot be wrapped.
    const QRect needed = label->fontMetrics().boundingRect(QRect(QPoint(), QSize(label->contentsRect().width(), 100000)),
                                                           Qt::TextWordWrap, text);
    QVERIFY2(needed.width() <= label->contentsRect().width(), qPrintable(text));
    QVERIFY2(needed.height() <= label->contentsRect().height(), qPrintable(text));
    popup->closeResponse();
}

// Names are listed whole while they fit and the rest are counted; text 8720 takes the list and the
// number. The rows cover a name too long to add, a first name too long by itself, and a last name
// that takes no more room than counting it would.
void TestDistributor::gatheredNoticeNamesWholeDevices_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("reason");
    QTest::addColumn<QString>("expected");
    const QString more = uiText(8720);
    // The demo fleet gone with its network: eleven devices of long names.
    const QStringList fleet{
        QStringLiteral("Demo DVR (8 analog)"),          QStringLiteral("Demo NVR (16 IP)"),
        QStringLiteral("Demo IP camera (ROI)"),         QStringLiteral("Demo IP camera (second type)"),
        QStringLiteral("Demo DVR of kind 1"),           QStringLiteral("Demo hybrid DVR"),
        QStringLiteral("Demo analytics DVR"),           QStringLiteral("Demo PIR DVR (display model)"),
        QStringLiteral("Demo PIR DVR (six corners)"),   QStringLiteral("Demo PIR DVR (zones)"),
        QStringLiteral("Demo PIR NVR")};
    QTest::newRow("whole names that fit, the rest counted")
        << fleet << 441
        << more.arg(QStringLiteral("Demo DVR (8 analog), Demo NVR (16 IP), Demo IP camera (ROI)")).arg(8) + uiText(8900);
    QTest::newRow("a long second name is counted, not cut")
        << QStringList{fleet[0], QString(QStringLiteral("Demo PIR DVR ")).repeated(6), fleet[1]} << 7722
        << more.arg(fleet[0]).arg(2) + uiText(8905);
    QTest::newRow("a first name longer than the room is whole")
        << QStringList{QString(QStringLiteral("Demo PIR DVR ")).repeated(7).trimmed(), fleet[1]} << 442
        << uiText(8910).arg(QString(QStringLiteral("Demo PIR DVR ")).repeated(7).trimmed()) + uiText(8901);
    QTest::newRow("the last name is named where counting it takes as much room")
        << QStringList{fleet[0], fleet[1], fleet[4], fleet[5]} << 443
        << QStringList{fleet[0], fleet[1], fleet[4], fleet[5]}.join(QStringLiteral(", ")) + uiText(8902);
    QTest::newRow("a reason without a device in it is the same for several")
        << fleet.first(2) << 439 << fleet.first(2).join(QStringLiteral(", ")) + uiText(439);
}

// A gathered notice never cuts a device name and speaks of several devices as "the devices".
void TestDistributor::gatheredNoticeNamesWholeDevices()
{
    QFETCH(QStringList, names);
    QFETCH(int, reason);
    QFETCH(QString, expected);
    // severalReason() swaps a reason for its wording for several devices and returns one without
    // such a wording unchanged, as the row with 439 shows.
    QCOMPARE(DevMsgDistributor::gatheredDeviceNotice(names, DevMsgDistributor::severalReason(uiText(reason))),
             expected);
}

// The room is 20 characters including the ellipsis. "Warehouse north loading" would already be 23,
// so the cut falls back to "Warehouse north", and the space before the cut goes as well.
void TestDistributor::toastNameCutsBetweenWords_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("short") << QStringLiteral("Demo PIR NVR") << QStringLiteral("Demo PIR NVR");
    QTest::newRow("cut at the last space that fits, not inside \"(display)\"")
        << QStringLiteral("Demo PIR DVR (display)") << QStringLiteral("Demo PIR DVR\u2026");
    QTest::newRow("words") << QStringLiteral("Warehouse north loading bay camera 12") << QStringLiteral("Warehouse north\u2026");
    // A single word longer than the room is the one name cut inside: the toast stays small.
    QTest::newRow("one long word")
        << QString(40, QLatin1Char('x')) << QString(19, QLatin1Char('x')) + QStringLiteral("\u2026");
    QTest::newRow("a long first word")
        << QString(40, QLatin1Char('x')) + QStringLiteral(" camera") << QString(19, QLatin1Char('x')) + QStringLiteral("\u2026");
}

void TestDistributor::toastNameCutsBetweenWords()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    // The name is all that toastName() needs here; the device is neither stored nor connected.
    ZKDevice d;
    d.Name = name;
    QCOMPARE(d.toastName(), expected);
}

// One signal reaches the players and one page call the sound buttons; both must happen once per
// request.
void TestDistributor::closeOtherSoundsTellsEveryPlayer()
{
    QSignalSpy close(m_d.get(), &DevMsgDistributor::closeSoundRequest);
    m_d->closeOtherSounds();
    QCOMPARE(close.size(), 1);
    QCOMPARE(m_pages->calls, QStringList{QStringLiteral("soundButtons")});
    // Without a player nothing is opened and nothing closed.
    m_d->openChannelSound(nullptr, nullptr, 1);
    // Still the one signal from before: opening a sound without a player returns before it closes
    // the others.
    QCOMPARE(close.size(), 1);
}

// The device is in no group here, so marking the pane does not depend on a subscription.
void TestDistributor::videoLossMarksTheDeviceAndThePane()
{
    ZKDevice *d = device(0);
    d->devInfo.setByte(ZKDevInfoRecord::kTotalChannels, 8);
    m_d->handleChannelAlarm(d, 189, singleAlarm(3, 1));
    QVERIFY(m_pages->calls.isEmpty()); // no pane with the idle logo
    // The pane and flag 55 are switched on together; the same alarm as before now marks the pane
    // and brings a notice.
    m_pages->videoLossPane = true;
    AppConfig::instance()->setFlag(55, true);
    m_d->handleChannelAlarm(d, 189, singleAlarm(3, 1));
    // The page gets the channel counted from 0 and the state, while the notice below says 3 + 1 =
    // 4.
    QCOMPARE(m_pages->calls, QStringList{QStringLiteral("videoLoss 3 1")});
    QCOMPARE(m_pages->notices.size(), 1);
    // The channel is counted from 1, as everywhere else.
    QCOMPARE(std::get<0>(m_pages->notices[0]), uiText(2186).arg(4));
    QCOMPARE(std::get<2>(m_pages->notices[0]), 10000);
    m_d->handleChannelAlarm(d, 189, singleAlarm(3, 0));
    QCOMPARE(m_pages->calls.last(), QStringLiteral("videoLoss 3 0"));
    // The end of the loss clears the mark on the pane but adds no second notice.
    QCOMPARE(m_pages->notices.size(), 1);
}

// ---------------------------------------------------------------------------------------------
// Sequence mode

void TestDistributor::countdownTicksAndRestarts()
{
    QSignalSpy sync(m_d.get(), &DevMsgDistributor::syncAllScreenSwitchRequest);
    QSignalSpy ticks(m_d.get(), &DevMsgDistributor::screenSwitchRemainTick);
    QSignalSpy switches(m_d.get(), &DevMsgDistributor::multiScreenSwitchRequest);
    m_d->startScreenSwitch(20000);
    QCOMPARE(sync.size(), 1);
    m_clock->advance(999);
    QCOMPARE(ticks.size(), 0);
    // 999 + 19001 = 20000 ms, one full round: the ticks run from 19 down to 0.
    m_clock->advance(19001);
    QCOMPARE(ticks.size(), 20);
    for (int i = 0; i < 20; ++i)
        QCOMPARE(ticks.at(i).at(0).toInt(), 19 - i);
    QCOMPARE(switches.size(), 1);
    // The remaining time is back at 20 right after the switch, with no tick for it; the next tick
    // says 19.
    QCOMPARE(m_d->screenSwitchRemain(), 20);
    m_clock->advance(1000);
    QCOMPARE(ticks.last().at(0).toInt(), 19);
    m_d->stopScreenSwitch();
    // A last tick of -1 tells the receivers that the countdown is off, which 0 could not, as it
    // means "switch now".
    QCOMPARE(ticks.last().at(0).toInt(), -1);
    const int count = int(ticks.size());
    m_clock->advance(5000);
    QCOMPARE(ticks.size(), count);
}

// Whole seconds count: 999 ms gives no full second and is treated like 0, without sync or tick.
void TestDistributor::countdownOfZeroNeverStarts()
{
    QSignalSpy sync(m_d.get(), &DevMsgDistributor::syncAllScreenSwitchRequest);
    QSignalSpy ticks(m_d.get(), &DevMsgDistributor::screenSwitchRemainTick);
    m_d->startScreenSwitch(0);
    m_d->startScreenSwitch(999);
    m_clock->advance(5000);
    QCOMPARE(sync.size(), 0);
    QCOMPARE(ticks.size(), 0);
    // A running countdown keeps its period when a zero choice comes in.
    m_d->startScreenSwitch(3000);
    // Zero is ignored and does not stop the countdown, so the switch still comes after the 3000 ms
    // set before. Stopping needs stopScreenSwitch().
    m_d->startScreenSwitch(0);
    QSignalSpy switches(m_d.get(), &DevMsgDistributor::multiScreenSwitchRequest);
    m_clock->advance(3000);
    QCOMPARE(switches.size(), 1);
    QCOMPARE(ticks.last().at(0).toInt(), 0);
}

// The popup test needs a full widget application, which QTEST_MAIN creates when the widgets module
// is used. The moc file has to be included below because the Q_OBJECT class is declared in this
// source file and not in a header.
QTEST_MAIN(TestDistributor)
#include "tst_distributor.moc"
