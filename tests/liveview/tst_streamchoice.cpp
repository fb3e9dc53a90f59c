// Stream choice of the live page: what each request stores and switches per edition and device
// kind, the sub and mobile capability bits of kind-3 devices, a failed store, the processor-load
// guard on scripted processor samples and one measurement per operator action.
#include "device/session/sessiontestsupport.h"
#include "livetestsupport.h"

#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include "db/zkdevicesmodel.h"
#include "db/zkgroup.h"
#include "db/zkgroupsmodel.h"
#include "db/zkgrouptables.h"
#include "db/zkuser.h"
#include "liveview/mainview_actions.h"
#include "liveview/mainviewtree.h"
#include "liveview/previewregistry.h"
#include "liveview/previewvideo.h"
#include "liveview/previewvideoframe.h"
#include "liveview/zkvideoscreen.h"
#include "liveview/zkvideoscreenlayout.h"
#include "device/sdk/qzkadapter.h"
#include "emulator.h"
#include "demofleet.h"
#include "net/zknet.h"

#include <QSignalSpy>
#include <QScopeGuard>
#include <QtTest>
#include "testwait.h"

namespace {

// Number of the AppConfig flag that setBrandEdition() turns on and off. The edition changes which
// type is stored for a choice.
constexpr int kBrandEdition = 18;
// Compared letter by letter with the toast, including the missing space after the comma.
const QString kRefused = QStringLiteral("Computer resources shortage,unable to set the main stream!");

// Processor samples handed out in order; the last one repeats. Counts the reads.
struct ScriptedSamples
{
    QList<Platform::ProcessorTimes> samples;
    int reads = 0;
    // The returned function captures this object, so the script must stay at its address while the
    // actions use it. Samples may still be added or removed after that, as the list is read at
    // each call.
    MainViewActions::SampleSource source()
    {
        return [this](Platform::ProcessorTimes &t) {
            // The index stops at the last entry. With two samples, reads 0, 1, 2 give entries 0,
            // 1, 1, so a third read shows no elapsed time against the second. An empty list gives
            // index -1, for which value() returns a default sample.
            t = samples.value(std::min<int>(reads, int(samples.size()) - 1));
            ++reads;
            return true;
        };
    }
};

// A sample that is `load` percent busy over 1000 ticks after `base`.
Platform::ProcessorTimes loadedAfter(const Platform::ProcessorTimes &base, int load)
{
    Platform::ProcessorTimes t = base;
    // Ten ticks per percent: a load of 91 makes 910 busy and 90 idle ticks.
    const quint64 busy = quint64(load) * 10;
    t.user += busy / 2;
    // Kernel time includes the idle time here, so user and kernel together grow by exactly 1000.
    // For 91 percent user grows by 455, kernel by 455 + 90 = 545 and idle by 90, which leaves
    // (1000 - 90) / 1000 busy.
    t.kernel += (busy - busy / 2) + (1000 - busy);
    t.idle += 1000 - busy;
    return t;
}

// Everything one test needs: a page's actions with recorded stores and pane switches.
struct Fixture
{
    // Built without a grid. The callbacks set in the constructor capture this Fixture, so it must
    // not be moved or copied while the actions are in use.
    MainViewActions actions{nullptr, nullptr};
    ScriptedSamples samples;
    QList<QPair<qint64, int>> stored;   // channel ID, stream type at the moment of storing
    // The channel of each switched pane with the stream code it was given, in the order of the
    // calls.
    QList<QPair<ZKGroupChannel *, int>> switched;
    // Read at each store, so a case can set it to false after construction to make the following
    // stores fail.
    bool storeOk = true;
    // What the actions take as the tree's current item when they are called without an argument.
    // It is looked up at each call, and null means that nothing is selected.
    QObject *treeItem = nullptr;
    NoticeCatcher notices;

    // The load given here is what the first measured request sees; later requests need further
    // samples from the case.
    explicit Fixture(int firstLoad = 0)
    {
        samples.samples << Platform::ProcessorTimes{1000, 3000, 2000};
        samples.samples << loadedAfter(samples.samples.first(), firstLoad);
        // The script has to hold its samples by now, because the baseline is read while the
        // actions are set up, before any request.
        actions.setSampleSource(samples.source());
        // Notes the type at this very moment because the channel may hold another value
        // afterwards: the brand edition stores 2 for a main stream on kind 0 and then has 0 in
        // memory.
        actions.setChannelStore([this](ZKGroupChannel *c) {
            stored.append({c->ID, c->StreamType});
            return storeOk;
        });
        // Replaces the real switching, so no device or playing picture is needed.
        actions.setPaneSwitch([this](PreviewVideo *pane, int code) { switched.append({pane->channel(), code}); });
        actions.setTreeItemSource([this] { return treeItem; });
    }
    // The baseline read during set-up is not a measurement, hence the one taken off.
    int measurements() const { return samples.reads - 1; }
};

// A pane showing the channel, registered as live panes are.
struct ShownPane
{
    PreviewVideo video{nullptr, nullptr};
    explicit ShownPane(ZKGroupChannel *channel) { video.setChannel(channel); }
    // The registration would otherwise outlive the pane, and a later lookup of the channel would
    // find a destroyed one. The channel is still needed here, so a pane has to be declared after
    // the device it shows.
    ~ShownPane() { unregisterPreviewVideo(video.channel()); }
};

// The flag sits in the application's shared configuration and not in the Fixture, which is why
// cleanup() turns it off after each case.
void setBrandEdition(bool on)
{
    AppConfig::instance()->setFlag(kBrandEdition, on);
}

// The device's remote channel status message (611): one item per channel, an 8-byte item
// header before the 56-byte status record.
void giveStatusRecords(ZKDevice *device, int channels, uint8_t abilities)
{
    constexpr int kItemHeader = 8;
    // 64 bytes per channel, so two channels make a message of 128 bytes.
    constexpr int kItemSize = kItemHeader + 56;
    QByteArray data;
    for (int i = 0; i < channels; ++i) {
        QByteArray item(kItemSize, '\0');
        // The first byte of the item header holds the item's whole size; the rest of the header
        // stays zero.
        item[0] = char(kItemSize);
        // The offsets count from the start of the status record, so the header length is added to
        // them.
        item[kItemHeader + ZKChannelStatus::kStateOffset] = char(ZKChannelStatus::kOnline);
        item[kItemHeader + ZKChannelStatus::kAbilityOffset] = char(abilities);
        data += item;
    }
    // Goes through the device's own message handler, so the parsing of the records is exercised as
    // well, and not just the decision built on them.
    device->handleDeviceMessage(611, data);
}

// The play library for panes that play from the emulator, with the network's time-out of a loaded
// machine: each switch asks the device for a stream and waits for its answer, and the emulator
// makes a stream's pictures when it is first asked for, which with sanitizers takes longer than a
// device's usual answer time. Both are given back when it ends, also after a failed check.
struct EmulatorPlay
{
    bool start()
    {
        qputenv("ORVADEX_SILENT_AUDIO", "1");
        // The second call is skipped when the first one fails. In both failing cases m_started
        // stays false, so the destructor does not release a library that was not initialised.
        m_started = QZKAdapterPreInit() == 0 && QZKAdapterInit(0, 1) == 0;
        ZKNetSetTimeout(kLoadedNetTimeoutMs);
        return m_started;
    }
    // The time-out is put back even when start() failed, because start() sets it in either case.
    // The release depends on a successful start.
    ~EmulatorPlay()
    {
        ZKNetSetTimeout(kUsualNetTimeoutMs);
        if (m_started)
            QZKAdapterRelease();
    }

private:
    bool m_started = false;
};

// The emulator serving the one device described, which raises no alarms of its own meanwhile.
std::unique_ptr<orvadex::emu::Emulator> startOneDevice(const orvadex::emu::DeviceSpec &spec, QString *error,
                                                        bool testPattern = false)
{
    orvadex::emu::Options options;
    options.devices = 1;
    options.testPattern = testPattern;
    // One hour in milliseconds, far beyond the length of a case.
    options.alarmIntervalMs = 3600000;
    auto emu = std::make_unique<orvadex::emu::Emulator>(options);
    // The description has to be in place before the emulator starts serving. A failed start
    // returns null and leaves the reason in the caller's error string.
    emu->setSpec(0, spec);
    if (!emu->start(error))
        return nullptr;
    return emu;
}

// The test device logs in to the emulator's device.
void loginTo(TestDevice &d, const orvadex::emu::Emulator &emu)
{
    d.device->Address = QStringLiteral("127.0.0.1");
    // The port is asked from the emulator, so it has to be running before this is called.
    d.device->Port = emu.port(0);
    d.device->User = QStringLiteral("admin");
    d.device->Password = QStringLiteral("admin123");
    // The result is not known when this returns; the cases wait for the device to report Online
    // before they go on.
    d.device->login();
}

} // namespace

// Most cases use a Fixture and look at what was stored, switched and shown, without a network or a
// real pane. The later ones use the real grid, the group and device models with their database, or
// the emulator, to show that the parts also work together.
class TestStreamChoice : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void choiceStoresAndSwitches_data();
    void choiceStoresAndSwitches();
    void alreadyOnTheStreamDoesNothing_data();
    void alreadyOnTheStreamDoesNothing();
    void kind3CapabilityBits_data();
    void kind3CapabilityBits();
    void failedStoreToastsAndGoesOn();
    void loadGuardThresholds_data();
    void loadGuardThresholds();
    void noElapsedTimeLeavesThePane();
    void channelShownNowhereIsNotMeasured();
    void deviceActionMeasuresOnce_data();
    void deviceActionMeasuresOnce();
    void groupActionMeasuresOnceAndToastsOnce();
    void everyActionMeasuresAgain();
    void refusedMainStreamKeepsTheChoiceAndSaysWhyEachTime();
    void streamIconAfterDeviceActions();
    void wrongTreeItemDoesNothing();
    void lowStreamForEveryChannel();
    void streamButtonNeedsAPlayingPane();
    void choiceIsStoredWithTheChannel();
    void playingPanesAgainstTheEmulator();
    void menuTicksTheStreamThePanePlays_data();
    void menuTicksTheStreamThePanePlays();
    void openingAgainKeepsTheChosenStream_data();
    void openingAgainKeepsTheChosenStream();

private:
    TestDatabase m_db; // the console's log entries about the cases are stored in it
};

void TestStreamChoice::initTestCase()
{
    loadLiveTexts();
}

// Runs after a failed case too, so a brand row that stops early cannot change the edition of the
// next one.
void TestStreamChoice::cleanup()
{
    setBrandEdition(false);
}

// In the standard edition the stored type equals the requested one. In the brand edition they can
// differ: main is stored as 2 for kinds 0 and 4 and as 1 for kinds 1 and 3, sub as 2 for kinds 3
// and 4 and as 1 for kind 2. In memory it is 0, 1 or 2 as requested in each row.
void TestStreamChoice::choiceStoresAndSwitches_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<bool>("brand");
    QTest::addColumn<int>("kind");
    // Differs from the requested stream in each row, since a channel already on the stream is left
    // alone.
    QTest::addColumn<int>("initial");
    QTest::addColumn<int>("storedType");
    QTest::addColumn<int>("memoryType");

    QTest::newRow("main standard kind 0") << "main" << false << 0 << 1 << 0 << 0;
    QTest::newRow("main standard kind 3") << "main" << false << 3 << 2 << 0 << 0;
    QTest::newRow("main brand kind 0") << "main" << true << 0 << 1 << 2 << 0;
    QTest::newRow("main brand kind 4") << "main" << true << 4 << 1 << 2 << 0;
    QTest::newRow("main brand kind 1") << "main" << true << 1 << 2 << 1 << 0;
    QTest::newRow("main brand kind 3") << "main" << true << 3 << 2 << 1 << 0;
    QTest::newRow("sub standard kind 0") << "sub" << false << 0 << 0 << 1 << 1;
    QTest::newRow("sub standard kind 4") << "sub" << false << 4 << 2 << 1 << 1;
    QTest::newRow("sub brand kind 3") << "sub" << true << 3 << 0 << 2 << 1;
    QTest::newRow("sub brand kind 4") << "sub" << true << 4 << 0 << 2 << 1;
    QTest::newRow("sub brand kind 2") << "sub" << true << 2 << 0 << 1 << 1;
    QTest::newRow("mobile standard") << "mobile" << false << 0 << 1 << 2 << 2;
    QTest::newRow("mobile brand kind 4") << "mobile" << true << 4 << 0 << 2 << 2;
}

// Follows one request through its three results: the type seen by the store, the type left in the
// channel, and the code given to the pane. For main on the brand edition with kind 0 these are 2,
// 0 and 0, so the pane has to follow the memory value and not the stored one.
void TestStreamChoice::choiceStoresAndSwitches()
{
    QFETCH(QString, request);
    QFETCH(bool, brand);
    QFETCH(int, kind);
    QFETCH(int, initial);
    QFETCH(int, storedType);
    QFETCH(int, memoryType);

    setBrandEdition(brand);
    Fixture f;
    TestDevice d(1, 1);
    d.device->kind = kind;
    ZKGroupChannel *channel = d.channels.first();
    channel->StreamType = ushort(initial);
    ShownPane pane(channel);

    if (request == QLatin1String("main"))
        f.actions.mainStream(channel);
    else if (request == QLatin1String("sub"))
        f.actions.subStream(channel);
    else
        f.actions.mobileStream(channel);

    // Comparing the whole list also proves that the store was called once and for this channel
    // alone.
    QCOMPARE(f.stored, (QList<QPair<qint64, int>>{{channel->ID, storedType}}));
    QCOMPARE(int(channel->StreamType), memoryType);
    QCOMPARE(f.switched, (QList<QPair<ZKGroupChannel *, int>>{{channel, memoryType}}));
    QVERIFY(f.notices.notices.isEmpty());
}

void TestStreamChoice::alreadyOnTheStreamDoesNothing_data()
{
    QTest::addColumn<int>("stream");
    QTest::newRow("main") << 0;
    QTest::newRow("sub") << 1;
    QTest::newRow("mobile") << 2;
}

// Uses the calls without an argument, which find the channel through the tree item. The test for a
// repeated choice has to come before the load measurement, so even the main stream row expects
// none.
void TestStreamChoice::alreadyOnTheStreamDoesNothing()
{
    QFETCH(int, stream);
    Fixture f;
    TestDevice d(1, 1);
    ZKGroupChannel *channel = d.channels.first();
    channel->StreamType = ushort(stream);
    ShownPane pane(channel);
    f.treeItem = channel;
    if (stream == 0)
        f.actions.mainStream();
    else if (stream == 1)
        f.actions.subStream();
    else
        f.actions.mobileStream();
    QVERIFY(f.stored.isEmpty());
    QVERIFY(f.switched.isEmpty());
    QVERIFY(f.notices.notices.isEmpty());
    QCOMPARE(f.measurements(), 0);
}

// On kind 3, bit 0x02 allows the sub stream and bit 0x04 the mobile one. So 0x04 alone refuses sub
// with text 1790, 0x02 alone refuses mobile with text 1789, and 0x06 allows mobile.
void TestStreamChoice::kind3CapabilityBits_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("records");
    QTest::addColumn<int>("abilities");
    QTest::addColumn<int>("request");
    QTest::addColumn<int>("refusal"); // text id, 0 when allowed

    QTest::newRow("sub without bit 2") << 3 << true << 0x04 << 1 << 1790;
    QTest::newRow("sub with bit 2") << 3 << true << 0x02 << 1 << 0;
    QTest::newRow("mobile without bit 4") << 3 << true << 0x02 << 2 << 1789;
    QTest::newRow("mobile with bit 4") << 3 << true << 0x06 << 2 << 0;
    // A device that has not reported its abilities is not held back by them.
    QTest::newRow("kind 3 without records") << 3 << false << 0 << 1 << 0;
    // The abilities are empty, yet mobile is allowed: the bits count for kind 3 alone.
    QTest::newRow("kind 4 records are not read") << 4 << true << 0 << 2 << 0;
    QTest::newRow("main is never tested") << 3 << true << 0 << 0 << 0;
}

void TestStreamChoice::kind3CapabilityBits()
{
    QFETCH(int, kind);
    QFETCH(bool, records);
    QFETCH(int, abilities);
    QFETCH(int, request);
    QFETCH(int, refusal);

    Fixture f;
    TestDevice d(1, 2);
    d.device->kind = kind;
    if (records)
        giveStatusRecords(d.device.get(), 2, uint8_t(abilities));
    // Makes sure that the made-up message was really accepted; otherwise the rows expecting a
    // refusal would fail for an unclear reason, and the allowed ones would pass without testing
    // the bits.
    QCOMPARE(d.device->hasChannelStatus(), records);
    ZKGroupChannel *channel = d.channels.at(1);
    // Starts on another stream than the requested one, so the request is not dropped as a repeated
    // choice: main starts from 1, the other two from 0.
    channel->StreamType = request == 0 ? 1 : 0;
    const int before = channel->StreamType;
    ShownPane pane(channel);

    if (request == 0)
        f.actions.mainStream(channel);
    else if (request == 1)
        f.actions.subStream(channel);
    else
        f.actions.mobileStream(channel);

    // A refusal has to come before any effect: one toast, the old type kept, nothing stored and no
    // pane touched.
    if (refusal) {
        QCOMPARE(f.notices.texts(), QStringList{uiText(refusal)});
        QCOMPARE(int(channel->StreamType), before);
        QVERIFY(f.stored.isEmpty());
        QVERIFY(f.switched.isEmpty());
    } else {
        QVERIFY(f.notices.notices.isEmpty());
        QCOMPARE(int(channel->StreamType), request);
        QCOMPARE(f.stored.size(), 1);
        QCOMPARE(f.switched.size(), 1);
    }
}

// A store that fails is reported with text 1044 but does not undo the choice: the channel in
// memory and its pane still go to the sub stream.
void TestStreamChoice::failedStoreToastsAndGoesOn()
{
    Fixture f;
    f.storeOk = false;
    TestDevice d(1, 1);
    ZKGroupChannel *channel = d.channels.first();
    channel->StreamType = 0;
    ShownPane pane(channel);
    f.actions.subStream(channel);
    QCOMPARE(f.notices.texts(), QStringList{uiText(1044)});
    QCOMPARE(int(channel->StreamType), 1);
    QCOMPARE(f.switched, (QList<QPair<ZKGroupChannel *, int>>{{channel, 1}}));
}

// The limit lies between 90 and 91 percent: 90 itself is still allowed.
void TestStreamChoice::loadGuardThresholds_data()
{
    QTest::addColumn<int>("load");
    QTest::addColumn<bool>("switches");
    QTest::newRow("idle") << 0 << true;
    QTest::newRow("50 %") << 50 << true;
    QTest::newRow("90 % switches") << 90 << true;
    QTest::newRow("91 % refused") << 91 << false;
    QTest::newRow("full") << 100 << false;
}

// Each row makes one main stream request with one scripted sample after the baseline. For load 91
// the differences are 1000 ticks in total and 90 idle, so 91 percent is refused, nothing is stored
// and the toast appears.
void TestStreamChoice::loadGuardThresholds()
{
    QFETCH(int, load);
    QFETCH(bool, switches);
    Fixture f(load);
    TestDevice d(1, 1);
    ZKGroupChannel *channel = d.channels.first();
    // The guard measures for a channel that a pane shows, so without this the request would go
    // through unmeasured.
    ShownPane pane(channel);
    const int before = channel->StreamType;
    f.actions.mainStream(channel);

    QCOMPARE(f.measurements(), 1);
    // A refused switch keeps the old choice: the channel says what its pane plays.
    QCOMPARE(int(channel->StreamType), switches ? 0 : before);
    QCOMPARE(f.stored.size(), switches ? 1 : 0);
    if (switches) {
        QCOMPARE(f.switched, (QList<QPair<ZKGroupChannel *, int>>{{channel, 0}}));
        QVERIFY(f.notices.notices.isEmpty());
    } else {
        QVERIFY(f.switched.isEmpty());
        QCOMPARE(f.notices.texts(), QStringList{kRefused});
    }
    // The measured sample is the baseline of the next request.
    const Platform::ProcessorTimes last = f.samples.samples.last();
    QCOMPARE(f.actions.lastIdleTime, last.idle);
    QCOMPARE(f.actions.lastKernelTime, last.kernel);
    QCOMPARE(f.actions.lastUserTime, last.user);
}

// With two equal samples the total time between them is zero, so no percentage can be worked out.
// The request is then turned down with its own text, 8005, and not with the one for a high load.
void TestStreamChoice::noElapsedTimeLeavesThePane()
{
    Fixture f;
    f.samples.samples.removeLast(); // every read answers the baseline again
    TestDevice d(1, 1);
    ZKGroupChannel *channel = d.channels.first();
    ShownPane pane(channel);
    const int before = channel->StreamType;
    f.actions.mainStream(channel);
    // The read itself did take place; it is its result that cannot be used.
    QCOMPARE(f.measurements(), 1);
    QVERIFY(f.switched.isEmpty());
    // Not known is not allowed: the choice stays, and the operator is told why.
    QCOMPARE(f.notices.texts(), QStringList{uiText(8005)});
    QCOMPARE(int(channel->StreamType), before);
    QVERIFY(f.stored.isEmpty());
    QCOMPARE(f.actions.lastKernelTime, f.samples.samples.first().kernel);
}

// At 99 percent a shown channel would be refused. With no pane there is nothing to decode, so the
// choice is stored and kept without asking for the load.
void TestStreamChoice::channelShownNowhereIsNotMeasured()
{
    Fixture f(99);
    TestDevice d(1, 1);
    ZKGroupChannel *channel = d.channels.first();
    f.actions.mainStream(channel);
    QCOMPARE(f.measurements(), 0);
    QCOMPARE(int(channel->StreamType), 0);
    QCOMPARE(f.stored.size(), 1);
    QVERIFY(f.notices.notices.isEmpty());
}

void TestStreamChoice::deviceActionMeasuresOnce_data()
{
    QTest::addColumn<int>("load");
    QTest::addColumn<bool>("switches");
    QTest::newRow("allowed") << 40 << true;
    QTest::newRow("refused") << 95 << false;
}

// Four shown channels of one device share a single verdict. Measuring for each channel would also
// spoil the result: the script repeats its last sample, so the second channel would see no elapsed
// time and be turned down.
void TestStreamChoice::deviceActionMeasuresOnce()
{
    QFETCH(int, load);
    QFETCH(bool, switches);
    Fixture f(load);
    TestDevice d(1, 4);
    std::vector<std::unique_ptr<ShownPane>> panes;
    for (ZKGroupChannel *c : d.channels)
        panes.push_back(std::make_unique<ShownPane>(c));
    // The request is made for the device's entry in the tree and reaches its channels from there.
    f.treeItem = d.groupDevice.get();
    const int before = d.channels.first()->StreamType;
    f.actions.mainStreamAll1();

    // One verdict for every channel of the action, and at most one toast.
    QCOMPARE(f.measurements(), 1);
    QCOMPARE(f.switched.size(), switches ? 4 : 0);
    QCOMPARE(f.notices.notices.size(), switches ? 0 : 1);
    for (ZKGroupChannel *c : d.channels)
        QCOMPARE(int(c->StreamType), switches ? 0 : before);
}

void TestStreamChoice::groupActionMeasuresOnceAndToastsOnce()
{
    Fixture f(93);
    ZKGroup group(QStringLiteral("G"), 0, nullptr);
    // The devices belong to the TestDevice objects and are merely listed in the group. Being
    // declared right after the group, this guard runs just before the group is destroyed and
    // empties the list, also when a check ends the case early.
    const auto keepDevices = qScopeGuard([&] { group.devices().clear(); });
    TestDevice a(1, 2), b(2, 3);
    // Two channels and three channels: five panes in all, and still one measurement and one toast
    // are expected.
    group.devices() << a.groupDevice.get() << b.groupDevice.get();
    std::vector<std::unique_ptr<ShownPane>> panes;
    for (ZKGroupChannel *c : a.channels + b.channels)
        panes.push_back(std::make_unique<ShownPane>(c));
    f.treeItem = &group;
    f.actions.mainStreamAll();

    QCOMPARE(f.measurements(), 1);
    QVERIFY(f.switched.isEmpty());
    QCOMPARE(f.notices.texts(), QStringList{kRefused});
    QVERIFY(f.stored.isEmpty());
}

// The verdict of one request must not be kept for the next. The three requests see 0, 95 and 20
// percent, so the middle one alone is refused.
void TestStreamChoice::everyActionMeasuresAgain()
{
    Fixture f;
    const Platform::ProcessorTimes first = f.samples.samples.at(1);
    // Each sample continues from the one before it, because the load comes from the difference
    // between two successive reads. Building both from the first would give wrong differences.
    f.samples.samples << loadedAfter(first, 95) << loadedAfter(loadedAfter(first, 95), 20);
    TestDevice d(1, 1);
    ZKGroupChannel *channel = d.channels.first();
    ShownPane pane(channel);

    f.actions.mainStream(channel); // 0 %: switched
    // Puts the channel back on the sub stream, as the successful request left it on main and the
    // next one would otherwise be ignored as a repeated choice.
    channel->StreamType = 1;
    f.actions.mainStream(channel); // 95 %: refused
    channel->StreamType = 1;
    f.actions.mainStream(channel); // 20 %: switched
    QCOMPARE(f.measurements(), 3);
    QCOMPARE(f.switched.size(), 2);
    QCOMPARE(f.notices.texts(), QStringList{kRefused});
}

// The same refusal three times in a row has to give three toasts. The type need not be set again
// between the attempts, since a refusal leaves it at 1.
void TestStreamChoice::refusedMainStreamKeepsTheChoiceAndSaysWhyEachTime()
{
    Fixture f(95);
    // Adds a further step of 95 percent for each attempt, each built on the last one, so that no
    // attempt runs into a repeated sample.
    for (int i = 0; i < 3; ++i)
        f.samples.samples << loadedAfter(f.samples.samples.last(), 95);
    TestDevice d(1, 1);
    ZKGroupChannel *channel = d.channels.first();
    ShownPane pane(channel);
    channel->StreamType = 1;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        f.actions.mainStream(channel);
        QCOMPARE(int(channel->StreamType), 1);
        QCOMPARE(f.notices.notices.size(), attempt);
        QCOMPARE(f.notices.texts().last(), kRefused);
    }
    QVERIFY(f.stored.isEmpty());
    QVERIFY(f.switched.isEmpty());
}

// The device is passed directly, without a tree item. No pane shows its channels, so the main
// stream request is not measured. Three requests give two icon signals, while the last one still
// has to reach both channels.
void TestStreamChoice::streamIconAfterDeviceActions()
{
    Fixture f;
    TestDevice d(1, 2);
    QSignalSpy icons(&f.actions, &MainViewActions::streamIconRequest);
    f.actions.mainStreamAll1(d.groupDevice.get());
    f.actions.subStreamAll1(d.groupDevice.get());
    f.actions.mobileStreamAll1(d.groupDevice.get());
    QCOMPARE(icons.size(), 2);
    QCOMPARE(icons.at(0).at(0).toString(), QStringLiteral("mainview_SD"));
    QCOMPARE(icons.at(1).at(0).toString(), QStringLiteral("mainview_HD"));
    for (ZKGroupChannel *c : d.channels)
        QCOMPARE(int(c->StreamType), 2);
}

// Each action accepts one sort of tree item. A group is offered to the channel and device actions,
// a channel to the device and group actions, and an empty selection to the channel and group
// actions; none may store anything or change the icon.
void TestStreamChoice::wrongTreeItemDoesNothing()
{
    Fixture f;
    TestDevice d(1, 1);
    ZKGroup group(QStringLiteral("G"), 0, nullptr);
    const auto keepDevices = qScopeGuard([&] { group.devices().clear(); });
    QSignalSpy icons(&f.actions, &MainViewActions::streamIconRequest);
    f.treeItem = &group;
    f.actions.mainStream();
    f.actions.mainStreamAll1();
    f.treeItem = d.channels.first();
    f.actions.subStreamAll1();
    f.actions.mainStreamAll();
    f.treeItem = nullptr;
    f.actions.mobileStream();
    f.actions.subStreamAll();
    QVERIFY(f.stored.isEmpty());
    QCOMPARE(icons.size(), 0);
}

// The low stream is the sub stream, except for an IP channel that is streaming, which goes to
// mobile. Of the hybrid device's channels, 2 is both and becomes 2, while 3 is not streaming and
// becomes 1.
void TestStreamChoice::lowStreamForEveryChannel()
{
    Fixture f;
    ZKGroup group(QStringLiteral("G"), 0, nullptr);
    const auto keepDevices = qScopeGuard([&] { group.devices().clear(); });
    TestDevice analog(1, 2), hybrid(2, 4);
    // Channels 2 and 3 of the hybrid device are IP channels.
    hybrid.device->devInfo.setByte(ZKDevInfoRecord::kTotalChannels, 4);
    // With four channels in total and two analog ones, the channels from index 2 on count as IP.
    hybrid.device->devInfo.setByte(ZKDevInfoRecord::kAnalogChannels, 2);
    group.devices() << analog.groupDevice.get() << hybrid.groupDevice.get();
    f.actions.setGroupsSource([&] { return QList<ZKGroup *>{&group}; });
    // Starting everything on main means that each of the 2 + 4 channels has to change, which
    // accounts for the six stores at the end.
    for (ZKGroupChannel *c : analog.channels + hybrid.channels)
        c->StreamType = 0;
    analog.channels.at(0)->setLiveState(ZKGroupChannel::StateStreaming, false);
    hybrid.channels.at(0)->setLiveState(ZKGroupChannel::StateStreaming, false);
    hybrid.channels.at(2)->setLiveState(ZKGroupChannel::StateStreaming, false);

    f.actions.allChannelsToLowStream();

    QCOMPARE(int(analog.channels.at(0)->StreamType), 1);
    QCOMPARE(int(analog.channels.at(1)->StreamType), 1);
    QCOMPARE(int(hybrid.channels.at(0)->StreamType), 1); // analog, streaming
    QCOMPARE(int(hybrid.channels.at(1)->StreamType), 1);
    QCOMPARE(int(hybrid.channels.at(2)->StreamType), 2); // IP, streaming
    QCOMPARE(int(hybrid.channels.at(3)->StreamType), 1); // IP, not streaming
    QCOMPARE(f.stored.size(), 6);
}

// The button acts on the selected pane. Both without a selection and with a pane whose device is
// offline it has to leave the icon and the shown code 1 as they are.
void TestStreamChoice::streamButtonNeedsAPlayingPane()
{
    ZKVideoScreen grid;
    MainViewActions actions(nullptr, &grid);
    QSignalSpy icons(&actions, &MainViewActions::streamIconRequest);
    actions.doSwitchAllStreamMode(); // no selected pane
    TestDevice d(1, 1, ZKDevice::Offline);
    PreviewVideoFrame *cell = grid.showChannelInPane(0, d.channels.first());
    grid.setSelectedVideo(cell);
    actions.doSwitchAllStreamMode(); // a pane that does not play
    QCOMPARE(icons.size(), 0);
    QCOMPARE(actions.shownStreamCode, 1);
    // The device is destroyed before the grid because it was declared later, so the pane has to
    // let go of the channel first.
    cell->setChannel(nullptr);
}

// The real store and tree: the tree's current index names the item, and the chosen stream is in
// the channel's database row for its next opening.
void TestStreamChoice::choiceIsStoredWithTheChannel()
{
    // A database of its own, so the rows read back at the end come from this case.
    TestDatabase db;
    auto *user = new ZKUser;
    user->ID = 7;
    user->Name = QStringLiteral("tester");
    user->Type = qint8(ZKUser::SuperUser);
    storeTestUserRow(user->ID, user->Name);
    Model_ServiceLocator::setCurUser(user);
    // The current user is shared by the whole process; the guard clears it also when a check
    // fails.
    const auto resetUser = qScopeGuard([] { Model_ServiceLocator::setCurUser(nullptr); });
    ZKGroupsModel model;
    model.addGroup(QStringLiteral("A"));
    ZKDevice device;
    device.Name = QStringLiteral("D1");
    device.Address = QStringLiteral("127.0.0.1");
    device.Port = 6000;
    device.ChannelNum = 2;
    device.devInfo.setByte(ZKDevInfoRecord::kAnalogChannels, 2);
    // The device is stored before it is put in the group.
    QCOMPARE(ZKDeviceTable().addDevice(&device), 0);
    QCOMPARE(model.addDeviceToGroup(&device, model.index(0, 0)), 1);
    const QModelIndex deviceIndex = model.index(0, 0, model.index(0, 0));
    const QModelIndex channelIndex = model.index(1, 0, deviceIndex);
    // recordOfIndex() turns a tree index into the object behind it. The checks below cover each
    // level, group, device and channel, as well as an invalid index, which gives null.
    auto *groupDevice = qobject_cast<ZKGroupDevice *>(MainViewActions::recordOfIndex(deviceIndex));
    QVERIFY(groupDevice);
    QCOMPARE(MainViewActions::recordOfIndex(model.index(0, 0)), static_cast<QObject *>(model.groups().first()));
    QCOMPARE(MainViewActions::recordOfIndex(channelIndex), static_cast<QObject *>(groupDevice->channels().at(1)));
    QCOMPARE(MainViewActions::recordOfIndex(QModelIndex()), nullptr);

    NoticeCatcher notices;
    MainViewActions actions(nullptr, nullptr);
    ZKGroupChannel *first = groupDevice->channels().at(0);
    ZKGroupChannel *second = groupDevice->channels().at(1);
    const int firstType = first->StreamType;
    // A channel already on main would make the request do nothing, and the check after it would
    // pass without proof.
    QVERIFY(second->StreamType != 0);
    QModelIndex current = channelIndex;
    // The source reads the variable by reference, so assigning to it below acts like selecting
    // another entry in the tree.
    actions.setCurrentIndexSource([&] { return current; });
    actions.mainStream();
    QCOMPARE(int(second->StreamType), 0);
    current = deviceIndex;
    actions.mainStream(); // a device is not a channel: nothing
    QCOMPARE(int(first->StreamType), firstType);

    // Loads new objects from the table instead of looking at those in memory, so this shows what
    // was really written. The test owns them and deletes them below.
    const QList<ZKGroupChannel *> rows = ZKGroupChannelTable().loadGroupChannels(groupDevice);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(int(rows.at(1)->StreamType), 0);
    QCOMPARE(int(rows.at(0)->StreamType), firstType);
    qDeleteAll(rows);
    QVERIFY(notices.notices.isEmpty());
}

// Real panes on a logged-in emulated device: the chosen stream restarts the pane, the brand
// edition first moves every pane of the grid to the mobile stream, and the stream button puts
// every channel on its low stream and the selected pane on the main stream, then back.
void TestStreamChoice::playingPanesAgainstTheEmulator()
{
    // Declared first so that it is destroyed last, after the panes, the device and the emulator
    // that depend on the play library and its time-out.
    EmulatorPlay play;
    QVERIFY(play.start());
    orvadex::emu::DeviceSpec spec = orvadex::emu::Emulator::demoSpec(0);
    spec.channels = spec.analogChannels = 3;
    spec.zeroChannel = false;
    QString error;
    const std::unique_ptr<orvadex::emu::Emulator> emu = startOneDevice(spec, &error);
    QVERIFY2(emu, qPrintable(error));

    TestDevice d(1, 3, ZKDevice::NotConnected);
    loginTo(d, *emu);
    QVERIFY(QTest::qWaitFor([&] { return d.device->status() == ZKDevice::Online; }, kEventWaitMs));
    for (ZKGroupChannel *c : d.channels)
        c->setLiveState(ZKGroupChannel::StateOnline, false);

    {
        // The grid lives in an inner block, so its panes are gone before the device logs out.
        ZKVideoScreen grid;
        grid.resize(640, 480);
        grid.show();
        QList<PreviewVideoFrame *> cells;
        for (int i = 0; i < 3; ++i)
            cells << grid.showChannelInPane(i, d.channels.at(i));
        auto code = [&](int i) { return cells.at(i)->previewVideo()->streamCode(); };
        auto playing = [&](int i) { return cells.at(i)->previewVideo()->isPlaying(); };
        // The streams arrive over the network, so playing is waited for and not expected at once.
        QVERIFY(QTest::qWaitFor([&] {
            return std::all_of(cells.begin(), cells.end(), [](PreviewVideoFrame *c) { return c->previewVideo()->isPlaying(); });
        }, kEventWaitMs));
        QCOMPARE(code(0), 1);

        ScriptedSamples samples;
        // The baseline and one 10 percent step for each of the two main stream requests below,
        // both well under the limit.
        samples.samples << Platform::ProcessorTimes{0, 0, 0} << loadedAfter({0, 0, 0}, 10)
                        << loadedAfter(loadedAfter({0, 0, 0}, 10), 10);
        MainViewActions actions(nullptr, &grid);
        actions.setSampleSource(samples.source());
        // Stores nothing and reports success: this case is about the panes.
        actions.setChannelStore([](ZKGroupChannel *) { return true; });

        // In the standard edition the request touches just the pane of its channel: pane 0 goes to
        // main while pane 1 stays on the sub stream.
        actions.mainStream(d.channels.at(0));
        QCOMPARE(code(0), 0);
        QVERIFY(playing(0));
        QCOMPARE(code(1), 1);

        // Turned on for this single request and off again before the checks, so that the stream
        // button below is tested in the standard edition.
        setBrandEdition(true);
        actions.mainStream(d.channels.at(1));
        setBrandEdition(false);
        // Pane 0 was on main and loses it, and pane 2, which nobody asked about, moves as well.
        // Pane 1 alone ends on main.
        QCOMPARE(code(0), 2); // moved to mobile first
        QCOMPARE(code(1), 0);
        QCOMPARE(code(2), 2);
        QVERIFY(playing(0) && playing(1) && playing(2));

        // The stream button: every channel to its low stream, the selected pane to main.
        ZKGroup group(QStringLiteral("G"), 0, nullptr);
        const auto keepDevices = qScopeGuard([&] { group.devices().clear(); });
        group.devices() << d.groupDevice.get();
        actions.setGroupsSource([&] { return QList<ZKGroup *>{&group}; });
        // Pane 2 is the one the button has to raise to main; the other two are expected on the low
        // stream.
        grid.setSelectedVideo(cells.at(2));
        QSignalSpy icons(&actions, &MainViewActions::streamIconRequest);
        actions.doSwitchAllStreamMode();
        // The button alternates: the first press shows code 0 with the HD icon, the second goes
        // back to code 1 with the SD icon.
        QCOMPARE(actions.shownStreamCode, 0);
        QCOMPARE(icons.takeFirst().at(0).toString(), QStringLiteral("mainview_HD"));
        QCOMPARE(grid.openMode(), int(ZKVideoScreen::OpenChannel));
        QCOMPARE(code(0), 1);
        QCOMPARE(code(1), 1);
        QCOMPARE(code(2), 0);
        // The selected pane writes the stream it plays back to its channel.
        QCOMPARE(int(d.channels.at(0)->StreamType), 1);
        QCOMPARE(int(d.channels.at(1)->StreamType), 1);
        actions.doSwitchAllStreamMode();
        QCOMPARE(actions.shownStreamCode, 1);
        QCOMPARE(icons.takeFirst().at(0).toString(), QStringLiteral("mainview_SD"));
        QCOMPARE(code(2), 1);
        // Stops the streams while the device is still logged in.
        grid.stopAllPreview();
    }
    d.device->logout(0);
}

// The group is tried with the sub stream alone; main and mobile are tried for a single channel.
void TestStreamChoice::menuTicksTheStreamThePanePlays_data()
{
    QTest::addColumn<QString>("scope");
    QTest::addColumn<int>("request");
    QTest::newRow("sub for the channel") << "channel" << 1;
    QTest::newRow("sub for the device") << "device" << 1;
    QTest::newRow("sub for the group") << "group" << 1;
    QTest::newRow("main for the channel") << "channel" << 0;
    QTest::newRow("mobile for the channel") << "channel" << 2;
}

// A recorder's IP channels opened as the live page opens them (on their mobile stream): after a
// stream is chosen for the channel, its device or its group, the channel's menu ticks the stream
// its pane plays, and that is the stream chosen.
void TestStreamChoice::menuTicksTheStreamThePanePlays()
{
    QFETCH(QString, scope);
    QFETCH(int, request);
    EmulatorPlay play;
    QVERIFY(play.start());
    orvadex::emu::DeviceSpec spec = orvadex::emu::Emulator::demoSpec(1); // a recorder of IP channels
    spec.channels = 2;
    spec.analogChannels = 0;
    spec.ipStatus = {orvadex::emu::IpChannelStatus{.functions = 0x7}, orvadex::emu::IpChannelStatus{.functions = 0x7}};
    QString error;
    const std::unique_ptr<orvadex::emu::Emulator> emu = startOneDevice(spec, &error);
    QVERIFY2(emu, qPrintable(error));

    TestDevice d(1, 2, ZKDevice::NotConnected);
    loginTo(d, *emu);
    // Guards run in reverse order of declaration: the grid stops its previews first, then the
    // group's list is emptied, and the logout comes last. This holds as well when a check fails
    // halfway.
    const auto logout = qScopeGuard([&] { d.device->logout(0); });
    QTRY_COMPARE_WITH_TIMEOUT(d.device->status(), int(ZKDevice::Online), kEventWaitMs);
    // Being online is not enough: the status records arrive separately, and without them the
    // ability bits of a kind-3 device are not looked at.
    QTRY_VERIFY_WITH_TIMEOUT(d.device->hasChannelStatus() && d.device->channelStatus().size() >= 2, kEventWaitMs);
    QCOMPARE(d.device->kind, 3);
    for (ZKGroupChannel *c : d.channels)
        c->setLiveState(ZKGroupChannel::StateOnline, false);
    ZKGroup group(QStringLiteral("G"), 0, nullptr);
    const auto keepDevices = qScopeGuard([&] { group.devices().clear(); });
    group.devices() << d.groupDevice.get();

    ZKVideoScreen grid;
    grid.resize(640, 480);
    grid.show();
    QList<PreviewVideoFrame *> cells;
    for (int i = 0; i < 2; ++i) {
        // Set before the pane is opened, as the pane starts on the stream its channel names; the
        // check further down expects code 2.
        d.channels.at(i)->StreamType = ushort(ZKVideoScreen::liveStreamCode(d.device.get()));
        cells << grid.showChannelInPane(i, d.channels.at(i));
    }
    const auto stop = qScopeGuard([&] { grid.stopAllPreview(); });
    auto playing = [&](int i) { return cells.at(i)->previewVideo()->isPlaying(); };
    QTRY_VERIFY_WITH_TIMEOUT(playing(0) && playing(1), kEventWaitMs);
    QCOMPARE(cells.at(0)->previewVideo()->streamCode(), 2);

    ScriptedSamples samples;
    // One step after the baseline is enough, because each row makes a single request.
    samples.samples << Platform::ProcessorTimes{0, 0, 0} << loadedAfter({0, 0, 0}, 10);
    MainViewActions actions(nullptr, &grid);
    actions.setSampleSource(samples.source());
    actions.setChannelStore([](ZKGroupChannel *) { return true; });
    // The casts give the three branches a common type, which the conditional expression needs.
    QObject *item = scope == QLatin1String("group")    ? static_cast<QObject *>(&group)
                    : scope == QLatin1String("device") ? static_cast<QObject *>(d.groupDevice.get())
                                                       : static_cast<QObject *>(d.channels.at(0));
    actions.setTreeItemSource([&] { return item; });
    if (scope == QLatin1String("group"))
        request == 0 ? actions.mainStreamAll() : actions.subStreamAll();
    else if (scope == QLatin1String("device"))
        request == 0 ? actions.mainStreamAll1() : request == 1 ? actions.subStreamAll1() : actions.mobileStreamAll1();
    else
        request == 0 ? actions.mainStream() : request == 1 ? actions.subStream() : actions.mobileStream();
    // A changed stream restarts the pane, so its code is compared once both panes are playing
    // again.
    QTRY_VERIFY_WITH_TIMEOUT(playing(0) && playing(1), kEventWaitMs);

    MainViewTree tree;
    // The position in this array is the stream code, 0 for main, 1 for sub and 2 for mobile, so it
    // can be compared with the request directly.
    const int marks[] = {MainViewTree::kMainStream, MainViewTree::kSubStream, MainViewTree::kMobileStream};
    for (int i = 0; i < 2; ++i) {
        if (scope == QLatin1String("channel") && i == 1)
            break; // the other channel was not asked
        PreviewVideo *pane = cells.at(i)->previewVideo();
        QCOMPARE(pane->streamCode(), request);
        // The ticks belong to the channel the menu was last prepared for, so this has to come
        // before they are read, once per channel.
        tree.prepareChannelMenu(d.channels.at(i));
        // Looks at all three entries, so a second tick left over from another stream fails as
        // well.
        for (int s = 0; s < 3; ++s)
            QVERIFY2(tree.action(marks[s])->isChecked() == (s == request),
                     qPrintable(QStringLiteral("channel %1 stream %2 ticked %3 (stream type %4)")
                                    .arg(i)
                                    .arg(s)
                                    .arg(tree.action(marks[s])->isChecked())
                                    .arg(d.channels.at(i)->StreamType)));
    }
}

void TestStreamChoice::openingAgainKeepsTheChosenStream_data()
{
    QTest::addColumn<QString>("opened");
    QTest::newRow("group opened again") << "group";
    QTest::newRow("device opened again") << "device";
}

// The demo recorder's IP channels, opened whole on their mobile stream, put on the sub stream for
// their group: opening the group or the device again (dropped on the grid once more) leaves the
// panes on the sub stream, and each channel's menu ticks it.
void TestStreamChoice::openingAgainKeepsTheChosenStream()
{
    QFETCH(QString, opened);
    EmulatorPlay play;
    QVERIFY(play.start());
    orvadex::emu::DeviceSpec spec;
    QVERIFY(orvadex::emu::namedProfile(QStringLiteral("nvr"), &spec));
    constexpr int kChannels = 4;
    spec.channels = kChannels;
    // Keeps the list of channel states as long as the reduced number of channels.
    spec.ipStatus.resize(kChannels);
    QString error;
    const std::unique_ptr<orvadex::emu::Emulator> emu = startOneDevice(spec, &error, true);
    QVERIFY2(emu, qPrintable(error));

    TestDatabase db;
    auto locator = startModelsAsSuperUser();
    ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
    ZKDevicesModel *devices = Model_ServiceLocator::devicesModel();
    ZKGroup *group = groups->addGroup(QStringLiteral("G"));
    QVERIFY(group);
    auto *device = new ZKDevice;
    device->Name = QStringLiteral("nvr");
    device->Address = QStringLiteral("127.0.0.1");
    device->Port = emu->port(0);
    device->User = QStringLiteral("admin");
    device->Password = QStringLiteral("admin123");
    device->ChannelNum = kChannels;
    QCOMPARE(devices->addDevice(device), 0);
    QCOMPARE(groups->addDeviceToGroup(device, groups->indexOfGroup(group)), 1);
    devices->loginAll();
    // Logs out even when a check ends the case early.
    const auto logout = qScopeGuard([&] { devices->logoutAll(); });
    ZKGroupDevice *gd = group->devices().first();
    QTRY_VERIFY_WITH_TIMEOUT(gd->deviceStatus() == ZKDevice::Online, kEventWaitMs);
    // Waits for the records too, so that the sub stream request below is judged by the abilities
    // the device reports.
    QTRY_VERIFY_WITH_TIMEOUT(gd->device()->hasChannelStatus(), kEventWaitMs);
    QCOMPARE(int(gd->channels().size()), kChannels);

    ZKVideoScreen grid;
    grid.resize(640, 480);
    // The layout needs room for the four channels, because playingOn() asks for a pane for each of
    // them.
    grid.setLayout(*ZKVideoScreenLayoutManager::instance()->layout(10));
    grid.show();
    const auto stop = qScopeGuard([&] { grid.stopAllPreview(); });
    // True when each channel of the device has a registered pane that is playing the given stream.
    // A channel without a pane counts as a failure, so a grid that opened just some of them does
    // not pass.
    auto playingOn = [&](int stream) {
        for (ZKGroupChannel *c : gd->channels()) {
            PreviewVideo *pane = getPreviewVideoByChannel(c);
            if (!pane || !pane->isPlaying() || pane->streamCode() != stream)
                return false;
        }
        return true;
    };
    grid.openDeviceRequest(gd, QModelIndex());
    // Confirms the starting point: opening a device puts its channels on the mobile stream, so the
    // later sub stream must come from the request.
    QTRY_VERIFY_WITH_TIMEOUT(playingOn(2), kEventWaitMs);

    ScriptedSamples samples;
    samples.samples << Platform::ProcessorTimes{0, 0, 0} << loadedAfter({0, 0, 0}, 10);
    // No channel store is replaced here, unlike in the other emulator cases, so the choice goes to
    // the database and can be read back at the end.
    MainViewActions actions(nullptr, &grid);
    actions.setSampleSource(samples.source());
    actions.setTreeItemSource([&] { return group; });
    actions.subStreamAll();
    QTRY_VERIFY_WITH_TIMEOUT(playingOn(1), kEventWaitMs);

    if (opened == QLatin1String("group"))
        grid.openGroupRequest(group, QModelIndex());
    else
        grid.openDeviceRequest(gd, QModelIndex());
    // Checked without waiting: opening again has to leave panes that already play on the sub
    // stream as they are, and not pass through the mobile stream or a restart.
    QVERIFY(playingOn(1));

    MainViewTree tree;
    // The menu is checked in both directions: sub has to be ticked, and mobile, the stream used at
    // the first opening, must not be.
    for (ZKGroupChannel *c : gd->channels()) {
        tree.prepareChannelMenu(c);
        QVERIFY2(tree.action(MainViewTree::kSubStream)->isChecked(),
                 qPrintable(QStringLiteral("%1: stream type %2").arg(c->Name).arg(c->StreamType)));
        QVERIFY(!tree.action(MainViewTree::kMobileStream)->isChecked());
    }
    // Read afresh from the table: the second opening must not have written the mobile stream over
    // the stored choice either.
    const QList<ZKGroupChannel *> rows = ZKGroupChannelTable().loadGroupChannels(gd);
    for (const ZKGroupChannel *row : rows)
        QCOMPARE(int(row->StreamType), 1);
    qDeleteAll(rows);
}

QTEST_MAIN(TestStreamChoice)
#include "tst_streamchoice.moc"
