// Live panes against the device emulator: sixteen panes play at once in a 4 x 4 grid (with a
// screenshot for the gallery), enlarging switches streams per edition, the panes of a lost device
// or of a stream that stops yielding pictures wait and play again once it is back (through
// restarts of the emulator), and so do panes given their channels while the device is away or
// just as it comes back; a damaged stream stops its cells; a device of the second family
// shows its pictures in small and large panes.
#include "livetestsupport.h"
#include "device/session/sessiontestsupport.h"
#include "smalldisk.h"
#include "testpart.h"
#include "testwait.h"

#include "common/appconfig.h"
#include "device/sdk/qzkadapter.h"
#include "device/sdk/zkevents.h"
#include "emulator.h"
#include "net/zknet.h"
#include "jsondevice.h"
#include "liveview/previewregistry.h"
#include "liveview/previewvideo.h"
#include "liveview/previewvideoframe.h"
#include "liveview/zkvideoscreen.h"
#include "liveview/zkvideoscreenlayout.h"
#include "localrecord/filesearch.h"
#include "localrecord/zklocaldiskinfo.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <play/zkplay.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>

#include <sys/resource.h>

using orvadex::emu::Emulator;

namespace {
constexpr int kChannelsPerDevice = 4;

struct LiveDevice
{
    std::unique_ptr<ZKDevice> device;
    std::unique_ptr<ZKGroupDevice> groupDevice;
    QList<ZKGroupChannel *> channels;
};

ZKVideoScreenLayout &layoutAt(int index)
{
    return *ZKVideoScreenLayoutManager::instance()->layout(index);
}

// The layouts the tests show: one pane, 2 x 2 and 4 x 4.
constexpr int kOnePane = 0;
constexpr int kFourPanes = 1;
constexpr int kSixteenPanes = 10;

void showGrid(ZKVideoScreen &grid, int layout)
{
    grid.resize(640, 480);
    grid.setLayout(layoutAt(layout));
    grid.show();
}

// The pane's player has its first played time: it plays, so a record or capture has a picture.
bool waitForPlayedTime(PreviewVideo *video)
{
    return QTest::qWaitFor([&] { return QZKAdapterGetCurPlayedTime(video->handle(), video->playInstance(), 0, 0) > 0; },
                           kEventWaitMs);
}

constexpr int kTextStreamLostWaiting = 8181;
constexpr int kTextUndecodableOf = 8422;
// The same ends of several panes at once: "... of %1 channels of %2 ...".
constexpr int kTextStreamsLostWaiting = 8722;
constexpr int kTextStreamsUndecodable = 8723;
constexpr int kTextMoreDevices = 8720;   // "%1 and %2 more devices"
constexpr int kTextOneMoreDevice = 8910; // "%1 and one more device"

// The notice of a lost stream names the device and the channel as the tree does.
QString lostNotice(const LiveDevice *live, int channel, int textId = kTextStreamLostWaiting)
{
    return uiText(textId).arg(live->groupDevice->Name, live->channels.at(channel)->Name);
}

QString undecodableNotice(const LiveDevice *live, int channel)
{
    return lostNotice(live, channel, kTextUndecodableOf);
}

// How many of the device's channels the notices of the kind told. A pane's own notice names its
// channel; the gathered one of panes that lost their streams within a moment of each other counts
// them and names their devices. A starved machine may end a pane of another device in the same
// moment (its picture watch runs out): of a notice that names other devices too, this device's
// share is at least one channel and at most all but one per other device, so the count is a range.
struct ChannelsTold
{
    int least = 0;
    int most = 0;
    bool unnamed = false; // a notice that names no device at all
    bool couldBe(int channels) const { return !unnamed && least <= channels && channels <= most; }
    QByteArray describe(const QStringList &texts) const
    {
        return QByteArray("told between ") + QByteArray::number(least) + " and " + QByteArray::number(most)
               + (unnamed ? " with an unnamed notice" : "") + ":\n" + texts.join(QLatin1Char('\n')).toUtf8();
    }
};

// The pattern of a text with its %1 and %2 (in that order) as the parts to capture.
QRegularExpression textPattern(const QString &text, const QString &first, const QString &second)
{
    const qsizetype a = text.indexOf(QLatin1String("%1"));
    const qsizetype b = text.indexOf(QLatin1String("%2"));
    if (a < 0 || b < a)
        return QRegularExpression(QStringLiteral("(?!)"));
    return QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(text.left(a)) + first
                              + QRegularExpression::escape(text.mid(a + 2, b - a - 2)) + second
                              + QRegularExpression::escape(text.mid(b + 2)) + QLatin1Char('$'));
}

ChannelsTold channelsTold(const QStringList &texts, const LiveDevice *live, int textId = kTextStreamLostWaiting,
                          int gatheredId = kTextStreamsLostWaiting)
{
    ChannelsTold told;
    told.unnamed = texts.contains(uiText(2183));
    const QString device = live->groupDevice->Name;
    const QRegularExpression gathered = textPattern(uiText(gatheredId), QStringLiteral("(\\d+)"), QStringLiteral("(.+)"));
    // The names past those shown are counted: "%1 and %2 more devices", "%1 and one more device".
    const QRegularExpression more = textPattern(uiText(kTextMoreDevices), QStringLiteral("(.+)"), QStringLiteral("(\\d+)"));
    const QString oneMore = uiText(kTextOneMoreDevice);
    const QString oneMoreTail = oneMore.mid(oneMore.indexOf(QLatin1String("%1")) + 2);
    for (const QString &text : texts) {
        for (int c = 0; c < live->channels.size(); ++c) {
            if (text == lostNotice(live, c, textId)) {
                ++told.least;
                ++told.most;
            }
        }
        const QRegularExpressionMatch match = gathered.match(text);
        if (!match.hasMatch())
            continue;
        const int count = match.captured(1).toInt();
        QString names = match.captured(2);
        int unshown = 0;
        if (const QRegularExpressionMatch m = more.match(names); m.hasMatch()) {
            names = m.captured(1);
            unshown = m.captured(2).toInt();
        } else if (names.endsWith(oneMoreTail)) {
            names.chop(oneMoreTail.size());
            unshown = 1;
        }
        const QStringList named = names.split(QStringLiteral(", "));
        const int others = int(named.size()) - int(named.contains(device)) + unshown;
        if (named.contains(device)) {
            told.least += others == 0 ? count : 1;
            told.most += count - others;
        } else if (unshown > 0) {
            told.most += count - others + 1; // it may be one of those not shown
        }
    }
    return told;
}

// A manual recording a full disk stopped is kept where the file search of the recordings finds
// it, and it plays.
bool keptWhereRecordingsAreFound(const QString &path, const ZKGroupChannel *channel, const QString &root)
{
    QStringList found;
    const QDateTime since(QDate::currentDate().addDays(-1), QTime(0, 0));
    FileSearch::searchChannelFiles(found, channel->groupDevice(), channel, 0, {root}, since, QDateTime(),
                                   {QStringLiteral("*.") + QFileInfo(path).suffix()});
    return found.contains(QFileInfo(path).absoluteFilePath()) && FileSearch::recordingPlays(path);
}

// The notice of a recording the disk stopped midway: the channel, why, and where its file is kept.
QString keptNotice(const QString &name, int systemError, const QString &path)
{
    const QString reason = QStringLiteral("write error: ") + QString::fromLocal8Bit(std::strerror(systemError));
    return uiText(8477).arg(name, reason, QDir::toNativeSeparators(path));
}

// Takes what a small disk has left, so that a recording that has grown to a playable start finds
// the disk full with its next writes, not after the half minute of stream that fills the disk.
// The file matches no recording's name. False when the disk did not fill.
bool fillTheRest(const QString &folder)
{
    QFile ballast(folder + QStringLiteral("/ballast"));
    if (!ballast.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray block(4096, '\0');
    // Bounded, should the folder not be the small disk after all.
    for (qint64 written = 0; written < (64 << 20); written += block.size())
        if (ballast.write(block) != block.size())
            return true;
    return false;
}

// The folder and the kind of the panes' record files while it lives.
struct RecordSettingsScope
{
    RecordSettingsScope(const QString &folder, int recordType)
    {
        AppConfig *c = AppConfig::instance();
        video = c->videoPath.value();
        type = c->recordType.value();
        c->videoPath.setValue(folder);
        c->recordType.setValue(recordType);
    }
    ~RecordSettingsScope()
    {
        AppConfig *c = AppConfig::instance();
        c->videoPath.setValue(video);
        c->recordType.setValue(type);
    }
    QString video;
    int type = 0;
};

// What the device message distributor does for the tree and the views: a device's status change
// moves the live states of its channels (a streaming channel of a device that went away is
// offline while streaming), and a session that logs out closes its channels one by one.
class DeviceStatusHooks : public ZKChainedHooks
{
public:
    explicit DeviceStatusHooks(QList<LiveDevice *> devices) : m_devices(std::move(devices)) { install(); }
    void updateDeviceStatus(ZKDevice *device) override
    {
        for (LiveDevice *l : std::as_const(m_devices))
            if (l->device.get() == device)
                l->groupDevice->applyDeviceStatus();
        next()->updateDeviceStatus(device);
    }
    void closeDeviceChannels(ZKDevice *device) override
    {
        for (LiveDevice *l : std::as_const(m_devices))
            if (l->device.get() == device)
                for (ZKGroupChannel *c : std::as_const(l->channels)) {
                    subsystemHooks()->stopLiveChannel(c);
                    subsystemHooks()->forgetRememberedChannel(c);
                }
        next()->closeDeviceChannels(device);
    }

private:
    QList<LiveDevice *> m_devices;
};

// What the play library and the frame pools hold: every stream's player, decoder and pictures.
struct Held
{
    ZKPlayResources play{};
    int pooled = 0;
    static Held now()
    {
        Held h;
        ZKPlayGetResources(&h.play);
        h.pooled = FrameTargets::pooledImages();
        return h;
    }
    // This many more players (each with its decoder) than the baseline, and nothing else kept.
    bool only(const Held &base, uint32_t players) const
    {
        // A pane's pool: frames waiting in the queue, the one being filled, the one shown and
        // one to spare (a busy machine fills it).
        constexpr int kMaxPooled = QRGBImageEvent::kMaxPendingFrames + 3;
        return play.instances == base.play.instances + players && play.retired == base.play.retired
               && play.decoders == base.play.decoders + players && play.pictures <= base.play.pictures + players
               && pooled <= base.pooled + int(players) * kMaxPooled;
    }
    QByteArray describe() const
    {
        return QByteArray("instances ") + QByteArray::number(play.instances) + ", retired "
               + QByteArray::number(play.retired) + ", decoders " + QByteArray::number(play.decoders) + ", pictures "
               + QByteArray::number(play.pictures) + ", pooled " + QByteArray::number(pooled);
    }
};

// Shorter waits for a test: the sessions log in again and the panes retry sooner.
struct QuickComeback
{
    QuickComeback()
    {
        ZKDevice::setReconnectInterval(300);
        PreviewVideo::setResumeRetry(300);
    }
    ~QuickComeback()
    {
        ZKDevice::setReconnectInterval(ZKDevice::kDefaultReconnectMs);
        PreviewVideo::setResumeRetry(PreviewVideo::kDefaultResumeRetryMs);
    }
};

// The emulator serving this many devices of four channels, on the port given (0: any free one).
std::unique_ptr<Emulator> startEmulator(int devices, uint16_t port = 0, const QString &stateDir = QString())
{
    orvadex::emu::Options options;
    options.devices = devices;
    options.port = port;
    options.stateDir = stateDir;
    auto emu = std::make_unique<Emulator>(options);
    for (int d = 0; d < devices; ++d) {
        orvadex::emu::DeviceSpec spec = Emulator::demoSpec(0);
        spec.name = "live-" + QByteArray::number(d);
        spec.channels = spec.analogChannels = kChannelsPerDevice;
        spec.zeroChannel = false;
        emu->setSpec(d, spec);
    }
    QString error;
    if (!emu->start(&error)) {
        qWarning() << "emulator:" << error;
        return nullptr;
    }
    return emu;
}

// The emulator's devices logged in, their channels shown online.
QList<LiveDevice *> loginAll(Emulator &emu, int devices, qint64 firstId = 1000)
{
    QList<LiveDevice *> out;
    for (int d = 0; d < devices; ++d) {
        auto *live = new LiveDevice;
        live->device = std::make_unique<ZKDevice>();
        ZKDevice *device = live->device.get();
        device->ID = firstId + d;
        device->Name = QStringLiteral("Live %1").arg(d);
        device->Address = QStringLiteral("127.0.0.1");
        device->Port = emu.port(d);
        device->User = QStringLiteral("admin");
        device->Password = QStringLiteral("admin123");
        device->ChannelNum = kChannelsPerDevice;
        live->groupDevice = std::make_unique<ZKGroupDevice>(device, 0, nullptr);
        live->groupDevice->ID = device->ID * 10;
        for (int c = 0; c < kChannelsPerDevice; ++c) {
            auto *ch = new ZKGroupChannel(QStringLiteral("CH%1").arg(c + 1), ushort(c), live->groupDevice->ID,
                                          ushort(c), live->groupDevice.get());
            ch->ID = live->groupDevice->ID + c + 1;
            ch->setDevice(device);
            ch->StreamType = 1;
            live->groupDevice->channels().append(ch);
            live->channels.append(ch);
        }
        device->login();
        out.append(live);
    }
    const bool online = QTest::qWaitFor([&] {
        return std::all_of(out.begin(), out.end(), [](LiveDevice *l) { return l->device->status() == ZKDevice::Online; });
    }, kEventWaitMs);
    if (!online)
        qWarning() << "not every device logged in";
    for (LiveDevice *l : out)
        for (ZKGroupChannel *c : l->channels)
            c->setLiveState(ZKGroupChannel::StateOnline, false);
    return out;
}

// A device of its own on an emulator that the test stops and starts again on the same port (the
// state folder keeps the device's certificate across the restarts), logged in and shown online.
class ComebackDevice
{
public:
    ~ComebackDevice()
    {
        for (LiveDevice *l : std::as_const(m_logins))
            l->device->logout(0);
        qDeleteAll(m_logins);
    }
    // False when the emulator did not start or the device did not log in.
    bool start(qint64 id)
    {
        if (!m_state.isValid() || !(m_emu = startEmulator(1, 0, m_state.path())))
            return false;
        m_port = m_emu->port(0);
        m_logins = loginAll(*m_emu, 1, id);
        live = m_logins.first();
        return live->device->status() == ZKDevice::Online;
    }
    // The emulator stops; true once the session knows the device is gone.
    bool goAway()
    {
        m_emu.reset();
        return QTest::qWaitFor([this] { return live->device->status() != ZKDevice::Online; }, kEventWaitMs);
    }
    // The emulator starts again on its port; true once the session has logged in again.
    bool comeBack()
    {
        m_emu = startEmulator(1, m_port, m_state.path());
        if (!m_emu) {
            qWarning() << "the emulator did not start again on port" << m_port;
            return false;
        }
        return QTest::qWaitFor([this] { return live->device->status() == ZKDevice::Online; }, kEventWaitMs);
    }
    // Each of the device's channels on its mobile stream, in the pane of the same number.
    void openPanes(ZKVideoScreen &grid) const
    {
        for (int c = 0; c < kChannelsPerDevice; ++c) {
            live->channels[c]->StreamType = 2;
            grid.showChannelInPane(c, live->channels[c]);
        }
    }

    LiveDevice *live = nullptr;

private:
    QTemporaryDir m_state; // outlives the emulator that writes to it
    std::unique_ptr<Emulator> m_emu;
    uint16_t m_port = 0;
    QList<LiveDevice *> m_logins;
};

} // namespace

class TestLiveGridEmulator : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void sixteenPanesPlayAtOnce();
    void enlargingSwitchesStreamsPerEdition_data();
    void enlargingSwitchesStreamsPerEdition();
    void lostDeviceWaitsInItsCells();
    void panesComeBackWithTheirRestartedDevice();
    void panesStoppedWhileTheirDeviceIsAwayHoldNoPlayer();
    void panesGivenTheirChannelsWhileTheDeviceIsAwayPlayOnceItIsBack_data();
    void panesGivenTheirChannelsWhileTheDeviceIsAwayPlayOnceItIsBack();
    void virtualDevicePaneStoppedWhileItIsAwayGivesBackItsPlayer();
    void alarmPaneOfADeviceThatWentAwayGivesBackItsPlayer_data();
    void alarmPaneOfADeviceThatWentAwayGivesBackItsPlayer();
    void damagedStreamStopsItsCells();
    void undecodableStreamTellsItsReason();
    void streamWithoutPicturesWaitsForIt();
    void soundHasOneHolder();
    void snapshotAndRecordingWriteFiles();
    void recordingTheFolderRefusesStopsWithTheReason();
    void recordingOnASmallDiskStopsWithTheReason_data();
    void recordingOnASmallDiskStopsWithTheReason();
    void theOperatorsStopRightAfterTheDiskFilledKeepsTheFile();
    void secondFamilyPaneShowsPictures_data();
    void secondFamilyPaneShowsPictures();
    void secondFamilyRecordingOnAFullDiskStopsWithTheReason();

private:
    bool inThisPart(const QByteArray &function) const;
    void openAll(ZKVideoScreen &grid, const QList<LiveDevice *> &devices, int streamType);
    // A second-family device of the emulator's JSON devices, logged in with its first channel.
    static bool loginSecondFamily(orvadex::emu::JsonDevices &devices, LiveDevice &live);

    std::unique_ptr<Emulator> m_emu;
    QList<LiveDevice *> m_devices;

private:
    TestDatabase m_db; // the console's log entries about the cases are stored in it
};

void TestLiveGridEmulator::openAll(ZKVideoScreen &grid, const QList<LiveDevice *> &devices, int streamType)
{
    int pane = 0;
    for (LiveDevice *l : devices)
        for (ZKGroupChannel *c : l->channels) {
            c->StreamType = ushort(streamType);
            grid.showChannelInPane(pane++, c);
        }
}

void TestLiveGridEmulator::initTestCase()
{
    qputenv("ORVADEX_SILENT_AUDIO", "1");
    loadLiveTexts();
    QCOMPARE(QZKAdapterPreInit(), 0);
    QCOMPARE(QZKAdapterInit(0, 1), 0);
    m_emu = startEmulator(4);
    QVERIFY(m_emu);
    setNetTimeouts(kLoadedNetTimeoutMs);
    m_devices = loginAll(*m_emu, 4);
    for (LiveDevice *l : m_devices)
        QCOMPARE(l->device->status(), int(ZKDevice::Online));
}

void TestLiveGridEmulator::cleanupTestCase()
{
    for (LiveDevice *l : m_devices)
        l->device->logout(0);
    qDeleteAll(m_devices);
    m_emu.reset();
    QZKAdapterRelease();
    setNetTimeouts(kUsualNetTimeoutMs);
}

// CTest runs the functions in parts side by side (PARTS in CMakeLists.txt). The longest take the
// first parts, one each; the others share the remaining parts in turn by their place in the class.
// Every function runs in exactly one part, and in the only one when no part is given.
bool TestLiveGridEmulator::inThisPart(const QByteArray &function) const
{
    const TestPart part = testPart();
    const QByteArray alone[] = {"recordingOnASmallDiskStopsWithTheReason", "sixteenPanesPlayAtOnce"};
    const int aloneCount = int(std::size(alone));
    for (int i = 0; i < aloneCount; ++i)
        if (function == alone[i])
            return i % part.step == part.first;
    const QMetaObject *meta = metaObject();
    const QByteArray fixtures[] = {"initTestCase", "cleanupTestCase", "init", "cleanup"};
    int place = 0;
    for (int m = meta->methodOffset(); m < meta->methodCount(); ++m) {
        const QMetaMethod method = meta->method(m);
        const QByteArray name = method.name();
        if (method.methodType() != QMetaMethod::Slot || method.access() != QMetaMethod::Private
            || method.parameterCount() != 0 || name.endsWith("_data") || std::ranges::count(fixtures, name) > 0
            || std::ranges::count(alone, name) > 0)
            continue;
        if (name == function)
            break;
        ++place;
    }
    const int shared = part.step > aloneCount ? part.step - aloneCount : part.step;
    return (part.step - shared) + place % shared == part.first;
}

void TestLiveGridEmulator::init()
{
    if (!inThisPart(QTest::currentTestFunction()))
        QSKIP("in another part of the run");
}

void TestLiveGridEmulator::sixteenPanesPlayAtOnce()
{
    ZKVideoScreen grid;
    grid.resize(1280, 960);
    grid.setLayout(layoutAt(kSixteenPanes));
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid, kEventWaitMs));
    openAll(grid, m_devices, 1);
    QCOMPARE(grid.getOpenedVideoCount(), 16);
    auto playing = [&] {
        int n = 0;
        for (PreviewVideoFrame *p : grid.panes())
            n += hasPicture(p->previewVideo()->videoScreen()->picture()) ? 1 : 0;
        return n;
    };
    QVERIFY2(QTest::qWaitFor([&] { return playing() == 16; }, kEventWaitMs), qPrintable(QString::number(playing())));
    for (PreviewVideoFrame *p : grid.panes()) {
        QVERIFY(p->previewVideo()->playRecord());
        QCOMPARE(p->channel()->liveState(), int(ZKGroupChannel::StateStreaming));
        QCOMPARE(p->previewVideo()->streamCode(), 1);
    }
    // Let every pane draw its newest picture, then keep the grid as it looks.
    QTest::qWait(300);
    const QImage shot = grid.grab().toImage();
    QDir().mkpath(galleryFolder());
    QVERIFY(shot.save(galleryFolder() + QStringLiteral("/liveview-16.png")));
    // Each pane's middle shows a picture, not the black grid background.
    for (PreviewVideoFrame *p : grid.panes()) {
        const QPoint middle = p->geometry().center();
        QVERIFY(qGray(shot.pixel(middle)) > 0 || qRed(shot.pixel(middle)) > 0 || qBlue(shot.pixel(middle)) > 0);
    }
    grid.stopAllPreview();
    QCOMPARE(grid.getOpenedVideoCount(), 0);
    QCOMPARE(previewRegistryChannelCount(), 0);
    for (LiveDevice *l : m_devices)
        for (ZKGroupChannel *c : l->channels)
            QCOMPARE(c->liveState(), int(ZKGroupChannel::StateOnline));
}

void TestLiveGridEmulator::enlargingSwitchesStreamsPerEdition_data()
{
    QTest::addColumn<int>("flag");
    QTest::addColumn<int>("enlarged");
    QTest::addColumn<int>("restored");
    QTest::newRow("standard: main, then sub") << 0 << 0 << 1;
    QTest::newRow("edition 31 stays on sub") << 31 << 1 << 1;
    QTest::newRow("edition 53 stays on sub") << 53 << 1 << 1;
    QTest::newRow("brand edition never switches") << 18 << 2 << 2;
}

void TestLiveGridEmulator::enlargingSwitchesStreamsPerEdition()
{
    QFETCH(int, flag);
    QFETCH(int, enlarged);
    QFETCH(int, restored);
    // Each switch asks the device for another stream and waits for its answer, within the
    // session's time-out (kLoadedNetTimeoutMs, taken at the login in initTestCase).
    if (flag)
        AppConfig::instance()->setFlag(flag, true);
    // A failed check must not leave the edition on for the functions after it.
    auto standard = qScopeGuard([flag] {
        if (flag)
            AppConfig::instance()->setFlag(flag, false);
    });
    ZKVideoScreen grid;
    showGrid(grid, kFourPanes);
    ZKGroupChannel *channel = m_devices[0]->channels[1];
    channel->StreamType = flag == 18 ? 2 : 1;
    grid.showChannelInPane(0, channel);
    PreviewVideo *video = grid.panes()[0]->previewVideo();
    QVERIFY(video->playRecord());
    grid.setSelectedVideo(grid.panes()[0]);
    grid.maxmizeOrRestoreVideo();
    QVERIFY(grid.isEnlarged());
    QCOMPARE(video->streamCode(), enlarged);
    // The device must still be online for the switch: a session lost under load says so here.
    QVERIFY2(video->playRecord(), qPrintable(QStringLiteral("no stream after the switch; device status %1")
                                                 .arg(m_devices[0]->device->status())));
    QVERIFY(QTest::qWaitFor([&] { return hasPicture(video->videoScreen()->picture()); }, kEventWaitMs));
    grid.maxmizeOrRestoreVideo();
    QVERIFY(!grid.isEnlarged());
    QCOMPARE(video->streamCode(), restored);
    // The registry still names the pane across the restart of its stream.
    QCOMPARE(getPreviewVideoByChannel(channel), video);
    grid.stopAllPreview();
}

// The network goes away under one device's four panes: each says once that its stream was lost
// and that it comes back, keeps its channel (no cell empties) and plays again once the session
// has logged in again; the other devices' panes play on.
void TestLiveGridEmulator::lostDeviceWaitsInItsCells()
{
    QuickComeback quick;
    NoticeCatcher notices;
    ZKVideoScreen grid;
    showGrid(grid, kSixteenPanes);
    openAll(grid, m_devices, 2);
    QSignalSpy stopped(grid.panes()[4], &PreviewVideoFrame::previewStoped);
    auto pictureIn = [&](int pane) { return hasPicture(grid.panes()[pane]->previewVideo()->videoScreen()->picture()); };
    QVERIFY(QTest::qWaitFor([&] { return pictureIn(4); }, kEventWaitMs));
    m_emu->dropConnections(1); // the second device: panes 4 to 7
    QTRY_VERIFY2_WITH_TIMEOUT(channelsTold(notices.texts(), m_devices[1]).couldBe(kChannelsPerDevice),
                              channelsTold(notices.texts(), m_devices[1]).describe(notices.texts()).constData(),
                              kEventWaitMs);
    auto back = [&] {
        for (int c = 0; c < kChannelsPerDevice; ++c) {
            const PreviewVideo *video = grid.panes()[4 + c]->previewVideo();
            if (!pictureIn(4 + c) || video->isWaitingForDevice() || !video->endReason().isEmpty())
                return false;
        }
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(back(), kEventWaitMs);
    for (int c = 0; c < kChannelsPerDevice; ++c) {
        QCOMPARE(grid.panes()[4 + c]->channel(), m_devices[1]->channels[c]);
        QCOMPARE(m_devices[1]->channels[c]->liveState(), int(ZKGroupChannel::StateStreaming));
    }
    // Told once: the panes that play again said nothing more.
    QVERIFY2(channelsTold(notices.texts(), m_devices[1]).couldBe(kChannelsPerDevice),
             channelsTold(notices.texts(), m_devices[1]).describe(notices.texts()).constData());
    QCOMPARE(stopped.size(), 0);
    QCOMPARE(grid.panes()[3]->channel(), m_devices[0]->channels[3]); // other devices play on
    QCOMPARE(grid.panes()[8]->channel(), m_devices[2]->channels[0]);
    grid.stopAllPreview();
    QCOMPARE(previewRegistryChannelCount(), 0);
    for (ZKGroupChannel *c : m_devices[1]->channels)
        QCOMPARE(c->liveState(), int(ZKGroupChannel::StateOnline));
}

// The emulator stops and starts again on the same port, twice, under a 4 x 4 grid with a device's
// four channels open: while it is away each pane keeps its channel, says that it waits (the
// channel is offline while streaming) and stays so through a layout switch; once the device is
// back each plays by itself. A pane the operator closed and one he gave another channel while
// the device was away stay as he left them.
void TestLiveGridEmulator::panesComeBackWithTheirRestartedDevice()
{
    QuickComeback quick;
    ComebackDevice comeback;
    QVERIFY(comeback.start(3000));
    LiveDevice *live = comeback.live;
    live->groupDevice->Name = QStringLiteral("Comeback");
    DeviceStatusHooks statuses({live});

    NoticeCatcher notices;
    ZKVideoScreen grid;
    showGrid(grid, kSixteenPanes);
    QVERIFY(QTest::qWaitForWindowExposed(&grid, kEventWaitMs));
    comeback.openPanes(grid);
    m_devices[0]->channels[0]->StreamType = 2;
    grid.showChannelInPane(4, m_devices[0]->channels[0]);
    auto pictureIn = [&](int pane) { return hasPicture(grid.panes()[pane]->previewVideo()->videoScreen()->picture()); };
    auto playing = [&](const QList<int> &panes) {
        for (int p : panes) {
            const PreviewVideo *video = grid.panes()[p]->previewVideo();
            if (!pictureIn(p) || video->isWaitingForDevice() || !video->endReason().isEmpty())
                return false;
        }
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(playing({0, 1, 2, 3, 4}), kEventWaitMs);

    // A channel the grid keeps to open again (as after a page that stopped the panes for a while)
    // is not forgotten because its device went away for a while.
    grid.rememberedChannels() = {live->channels[1]};
    // The sound the operator opened comes back with its picture.
    grid.panes()[0]->setSound(true);
    QVERIFY(grid.panes()[0]->previewVideo()->isSoundOn());
    QList<int> waiting = {0, 1, 2, 3};
    for (int round = 0; round < 2; ++round) {
        notices.notices.clear();
        QSignalSpy away(live->device.get(), &ZKDevice::loginSuccessful);
        QVERIFY(comeback.goAway());
        auto waits = [&] {
            for (int p : std::as_const(waiting)) {
                const PreviewVideo *video = grid.panes()[p]->previewVideo();
                if (!video->isWaitingForDevice() || video->endReason() != lostNotice(live, p)
                    || live->channels[p]->liveState() != ZKGroupChannel::StateOfflineStreaming)
                    return false;
            }
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(waits(), kEventWaitMs);
        QTRY_VERIFY2_WITH_TIMEOUT(channelsTold(notices.texts(), live).couldBe(int(waiting.size())),
                                  channelsTold(notices.texts(), live).describe(notices.texts()).constData(),
                                  kEventWaitMs);
        // The session tries again and fails while nothing answers on the port (it logs itself
        // out each time): the panes still wait.
        QTRY_VERIFY_WITH_TIMEOUT(away.count() >= 3, kEventWaitMs);
        QVERIFY(waits());
        for (int p : std::as_const(waiting)) {
            QCOMPARE(grid.panes()[p]->channel(), live->channels[p]);
            QVERIFY(!grid.panes()[p]->previewVideo()->playRecord());
            QCOMPARE(getPreviewVideoByChannel(live->channels[p]), grid.panes()[p]->previewVideo());
        }
        // A layout switch while the device is away changes nothing of it.
        grid.setLayout(layoutAt(kFourPanes));
        grid.setLayout(layoutAt(kSixteenPanes));
        QVERIFY(waits());
        if (round == 0) {
            // The operator closes one waiting pane and gives another a channel of his choice.
            grid.setSelectedVideo(grid.panes()[2]);
            grid.stopCurPreview();
            m_devices[0]->channels[1]->StreamType = 2;
            grid.showChannelInPane(3, m_devices[0]->channels[1]);
            waiting = {0, 1};
            QCOMPARE(grid.panes()[2]->channel(), nullptr);
            QCOMPARE(grid.panes()[2]->previewVideo()->endReason(), QString());
            QCOMPARE(grid.panes()[3]->channel(), m_devices[0]->channels[1]);
            QCOMPARE(grid.panes()[3]->previewVideo()->endReason(), QString());
            QCOMPARE(live->channels[2]->liveState(), int(ZKGroupChannel::StateOffline));
            QCOMPARE(live->channels[3]->liveState(), int(ZKGroupChannel::StateOffline));
        }

        QVERIFY(comeback.comeBack());
        QTRY_VERIFY_WITH_TIMEOUT(playing(waiting), kEventWaitMs);
        for (int p : std::as_const(waiting)) {
            QCOMPARE(grid.panes()[p]->channel(), live->channels[p]);
            QCOMPARE(live->channels[p]->liveState(), int(ZKGroupChannel::StateStreaming));
        }
        // Told once: the retries while it was away said nothing more.
        QVERIFY2(channelsTold(notices.texts(), live).couldBe(int(round == 0 ? kChannelsPerDevice : waiting.size())),
                 channelsTold(notices.texts(), live).describe(notices.texts()).constData());
        // What the operator changed stays as he left it.
        QCOMPARE(grid.panes()[2]->channel(), nullptr);
        QVERIFY(!grid.panes()[2]->previewVideo()->playRecord());
        QCOMPARE(grid.panes()[3]->channel(), m_devices[0]->channels[1]);
        QCOMPARE(live->channels[2]->liveState(), int(ZKGroupChannel::StateOnline));
        QCOMPARE(live->channels[3]->liveState(), int(ZKGroupChannel::StateOnline));
        QCOMPARE(getPreviewVideoByChannel(live->channels[2]), nullptr);
        QCOMPARE(getPreviewVideoByChannel(live->channels[3]), nullptr);
        QCOMPARE(grid.panes()[4]->channel(), m_devices[0]->channels[0]);
        QTRY_VERIFY_WITH_TIMEOUT(playing({3, 4}), kEventWaitMs);
        QCOMPARE(grid.rememberedChannels(), QList<ZKGroupChannel *>{live->channels[1]});
        QVERIFY(grid.panes()[0]->previewVideo()->isSoundOn());
        QVERIFY(!grid.panes()[1]->previewVideo()->isSoundOn());
    }
    grid.rememberedChannels().clear();
    grid.stopAllPreview();
    QCOMPARE(previewRegistryChannelCount(), 0);
}

// The panes of a device that went away are switched, closed and their page's panes all stopped
// while it is away, then it comes back: the panes still open play with one player each, and
// once they stop too nothing of their streams is left (players, decoders, pictures, pools).
void TestLiveGridEmulator::panesStoppedWhileTheirDeviceIsAwayHoldNoPlayer()
{
    QuickComeback quick;
    ComebackDevice comeback;
    QVERIFY(comeback.start(4000));
    LiveDevice *live = comeback.live;
    DeviceStatusHooks statuses({live});
    const Held base = Held::now();

    ZKVideoScreen grid;
    showGrid(grid, kSixteenPanes);
    QVERIFY(QTest::qWaitForWindowExposed(&grid, kEventWaitMs));
    auto playing = [&](const QList<int> &panes) {
        for (int p : panes) {
            const PreviewVideo *video = grid.panes()[p]->previewVideo();
            if (!hasPicture(video->videoScreen()->picture()) || video->isWaitingForDevice())
                return false;
        }
        return true;
    };
    comeback.openPanes(grid);
    QTRY_VERIFY_WITH_TIMEOUT(playing({0, 1, 2, 3}), kEventWaitMs);

    // Away: the grid switched to one pane and back, one pane closed; back, three play.
    QVERIFY(comeback.goAway());
    grid.setLayout(layoutAt(kFourPanes));
    grid.setLayout(layoutAt(kSixteenPanes));
    grid.setSelectedVideo(grid.panes()[2]);
    grid.stopCurPreview();
    QVERIFY(comeback.comeBack());
    QTRY_VERIFY_WITH_TIMEOUT(playing({0, 1, 3}), kEventWaitMs);
    QTRY_VERIFY2_WITH_TIMEOUT(Held::now().only(base, 3), Held::now().describe().constData(), kEventWaitMs);

    // Away again: every pane stops (the page closed); back, none plays and nothing is held.
    QVERIFY(comeback.goAway());
    grid.stopAllPreview();
    QVERIFY(comeback.comeBack());
    QTRY_VERIFY2_WITH_TIMEOUT(Held::now().only(base, 0), Held::now().describe().constData(), kEventWaitMs);

    // Open again and logged out by the operator while away: the same.
    comeback.openPanes(grid);
    QTRY_VERIFY_WITH_TIMEOUT(playing({0, 1, 2, 3}), kEventWaitMs);
    QVERIFY(comeback.goAway());
    live->device->logout(0);
    grid.stopAllPreview();
    QTRY_VERIFY2_WITH_TIMEOUT(Held::now().only(base, 0), Held::now().describe().constData(), kEventWaitMs);
    QCOMPARE(previewRegistryChannelCount(), 0);
}

void TestLiveGridEmulator::panesGivenTheirChannelsWhileTheDeviceIsAwayPlayOnceItIsBack_data()
{
    QTest::addColumn<bool>("asItComesBack");
    QTest::newRow("while it is away") << false;
    // Told of the login before its channels are shown online.
    QTest::newRow("as it comes back") << true;
}

// The page playing a device's channels is closed while the device is away and a new grid opened
// whose panes are given the same channels, while it is away or just as it logs in again: each
// pane keeps its channel without a word and plays once the device is back, with one player each;
// once they stop nothing of their streams is left.
void TestLiveGridEmulator::panesGivenTheirChannelsWhileTheDeviceIsAwayPlayOnceItIsBack()
{
    QFETCH(bool, asItComesBack);
    QuickComeback quick;
    ComebackDevice comeback;
    QVERIFY(comeback.start(asItComesBack ? 5100 : 5000));
    LiveDevice *live = comeback.live;
    DeviceStatusHooks statuses({live});
    const Held base = Held::now();
    auto playing = [&](const ZKVideoScreen &grid) {
        for (int p = 0; p < kChannelsPerDevice; ++p) {
            const PreviewVideo *video = grid.panes()[p]->previewVideo();
            if (!hasPicture(video->videoScreen()->picture()) || video->isWaitingForDevice() || !video->isPlaying())
                return false;
        }
        return true;
    };
    {
        ZKVideoScreen first;
        showGrid(first, kSixteenPanes);
        comeback.openPanes(first);
        QTRY_VERIFY_WITH_TIMEOUT(playing(first), kEventWaitMs);
        QVERIFY(comeback.goAway());
        first.stopAllPreview(); // the page closed while the device is away
    }
    for (ZKGroupChannel *c : std::as_const(live->channels))
        QCOMPARE(c->liveState(), int(ZKGroupChannel::StateOffline));

    NoticeCatcher notices;
    ZKVideoScreen grid;
    showGrid(grid, kSixteenPanes);
    QVERIFY(QTest::qWaitForWindowExposed(&grid, kEventWaitMs));
    QList<int> statesAtLogin;
    if (asItComesBack) {
        connect(live->device.get(), &ZKDevice::loginSuccessful, &grid, [&](bool ok) {
            if (!ok || !statesAtLogin.isEmpty())
                return;
            for (ZKGroupChannel *c : std::as_const(live->channels))
                statesAtLogin << c->liveState();
            comeback.openPanes(grid);
        });
    } else {
        comeback.openPanes(grid);
        for (int p = 0; p < kChannelsPerDevice; ++p) {
            const PreviewVideo *video = grid.panes()[p]->previewVideo();
            QCOMPARE(grid.panes()[p]->channel(), live->channels[p]);
            QVERIFY(video->isWaitingForDevice());
            QVERIFY(!video->playRecord());
            QCOMPARE(video->endReason(), QString());
            QCOMPARE(live->channels[p]->liveState(), int(ZKGroupChannel::StateOfflineStreaming));
        }
    }
    QVERIFY(comeback.comeBack());
    QTRY_VERIFY_WITH_TIMEOUT(playing(grid), kEventWaitMs);
    if (asItComesBack)
        QCOMPARE(statesAtLogin, QList<int>(kChannelsPerDevice, ZKGroupChannel::StateOffline));
    for (int p = 0; p < kChannelsPerDevice; ++p) {
        QCOMPARE(grid.panes()[p]->channel(), live->channels[p]);
        QCOMPARE(live->channels[p]->liveState(), int(ZKGroupChannel::StateStreaming));
        QCOMPARE(grid.panes()[p]->previewVideo()->endReason(), QString());
    }
    QCOMPARE(notices.texts(), QStringList());
    QTRY_VERIFY2_WITH_TIMEOUT(Held::now().only(base, kChannelsPerDevice), Held::now().describe().constData(),
                              kEventWaitMs);
    grid.stopAllPreview();
    QTRY_VERIFY2_WITH_TIMEOUT(Held::now().only(base, 0), Held::now().describe().constData(), kEventWaitMs);
    QCOMPARE(previewRegistryChannelCount(), 0);
    for (ZKGroupChannel *c : std::as_const(live->channels))
        QCOMPARE(c->liveState(), int(ZKGroupChannel::StateOnline));
}

// A pane of a virtual device plays through the session of the channel's own device. The virtual
// device is not connected once its channels went away (while that session may still be open):
// the pane stopped then (a layout switch, the page closed) frees its stream's player, decoder and
// pictures all the same.
void TestLiveGridEmulator::virtualDevicePaneStoppedWhileItIsAwayGivesBackItsPlayer()
{
    ZKDevice wall;
    wall.IsVirtualDevice = true;
    wall.ID = 9000;
    wall.Name = QStringLiteral("Wall");
    ZKGroupDevice wallGroup(&wall, 0, nullptr);
    wallGroup.isVirtual = true;
    wallGroup.ID = 90000;
    ZKDevice *real = m_devices[0]->device.get();
    auto *channel = new ZKGroupChannel(QStringLiteral("V1"), 0, wallGroup.ID, 0, &wallGroup);
    channel->ID = wallGroup.ID + 1;
    channel->isVirtual = true;
    channel->setDevice(real);
    channel->setVirtualDevice(&wall);
    channel->StreamType = 2;
    wallGroup.channels().append(channel);
    wall.setStatus(ZKDevice::Online);
    channel->setLiveState(ZKGroupChannel::StateOnline, false);
    const Held base = Held::now();

    ZKVideoScreen grid;
    showGrid(grid, kSixteenPanes);
    grid.showChannelInPane(0, channel);
    QTRY_VERIFY_WITH_TIMEOUT(hasPicture(grid.panes()[0]->previewVideo()->videoScreen()->picture()), kEventWaitMs);
    QVERIFY(Held::now().only(base, 1));

    wall.setStatus(ZKDevice::NotConnected);
    grid.stopAllPreview();
    QVERIFY(!grid.panes()[0]->previewVideo()->playRecord());
    QTRY_VERIFY2_WITH_TIMEOUT(Held::now().only(base, 0), Held::now().describe().constData(), kEventWaitMs);
    QCOMPARE(real->status(), int(ZKDevice::Online));
}

void TestLiveGridEmulator::alarmPaneOfADeviceThatWentAwayGivesBackItsPlayer_data()
{
    QTest::addColumn<bool>("comesBack");
    QTest::newRow("closed after the device came back") << true;
    QTest::newRow("closed after the device was logged out") << false;
}

// The live picture of an alarm pop-up plays outside every grid: its device goes away under it
// (and logs in again, or is logged out) before it closes. Closing it still frees its stream's
// player, decoder and pictures, whatever became of the session that started the stream.
void TestLiveGridEmulator::alarmPaneOfADeviceThatWentAwayGivesBackItsPlayer()
{
    QFETCH(bool, comesBack);
    QuickComeback quick;
    ComebackDevice comeback;
    QVERIFY(comeback.start(5000));
    LiveDevice *live = comeback.live;
    const Held base = Held::now();

    QWidget popup;
    popup.resize(320, 240);
    auto *video = new PreviewVideo(nullptr, &popup);
    video->resize(320, 240);
    popup.show();
    live->channels[0]->StreamType = 1;
    video->bindChannel(live->channels[0]);
    video->startPreview();
    QVERIFY(video->playRecord());
    QTRY_VERIFY2_WITH_TIMEOUT(Held::now().play.decoders > base.play.decoders, Held::now().describe().constData(),
                              kEventWaitMs);

    QVERIFY(comeback.goAway());
    if (comesBack) {
        QVERIFY(comeback.comeBack());
    } else {
        live->device->logout(0);
    }
    // As the pop-up closes: the stream ends, then the pane goes.
    video->stopPreview();
    QVERIFY(!video->playRecord());
    delete video;
    QTRY_VERIFY2_WITH_TIMEOUT(Held::now().only(base, 0), Held::now().describe().constData(), kEventWaitMs);
}

void TestLiveGridEmulator::damagedStreamStopsItsCells()
{
    NoticeCatcher notices;
    ZKVideoScreen grid;
    showGrid(grid, kSixteenPanes);
    openAll(grid, m_devices, 2);
    QVERIFY(QTest::qWaitFor([&] { return hasPicture(grid.panes()[4]->previewVideo()->videoScreen()->picture()); }, kEventWaitMs));
    m_emu->setFault(1, orvadex::emu::Fault::CorruptStream); // the second device: panes 4 to 7
    // A failed check must not leave the device's streams damaged for the functions after it.
    auto healed = qScopeGuard([this] { m_emu->setFault(1, orvadex::emu::Fault::None); });
    QVERIFY(QTest::qWaitFor([&] {
        return !grid.panes()[4]->channel() && !grid.panes()[5]->channel() && !grid.panes()[6]->channel()
               && !grid.panes()[7]->channel();
    }, kEventWaitMs));
    m_emu->setFault(1, orvadex::emu::Fault::None);
    QTRY_VERIFY2_WITH_TIMEOUT(
        channelsTold(notices.texts(), m_devices[1], kTextUndecodableOf, kTextStreamsUndecodable).couldBe(kChannelsPerDevice),
        channelsTold(notices.texts(), m_devices[1], kTextUndecodableOf, kTextStreamsUndecodable).describe(notices.texts()).constData(),
        kEventWaitMs);
    // The tree no longer shows them streaming; the device itself stays logged in.
    for (ZKGroupChannel *c : m_devices[1]->channels)
        QCOMPARE(c->liveState(), int(ZKGroupChannel::StateOnline));
    QCOMPARE(m_devices[1]->device->status(), int(ZKDevice::Online));
    QCOMPARE(grid.panes()[3]->channel(), m_devices[0]->channels[3]); // other devices keep playing
    QCOMPARE(grid.panes()[8]->channel(), m_devices[2]->channels[0]);
    grid.stopAllPreview();

    // Opened again once the stream is sound, the channel plays.
    grid.showChannelInPane(0, m_devices[1]->channels[0]);
    QVERIFY(QTest::qWaitFor([&] { return hasPicture(grid.panes()[0]->previewVideo()->videoScreen()->picture()); }, kEventWaitMs));
    grid.stopAllPreview();
}

// Streams that cannot be decoded from their start (from their first picture, or their second
// second on a connection that sent none before), every channel of a device opened at once: each
// pane ends its stream and says in the pane that it cannot be decoded, naming its channel, and
// keeps saying so after the notices have gone, until the operator puts another channel there or
// closes the panes; the notices count every channel. The tree does not show the channels live;
// the device stays logged in.
void TestLiveGridEmulator::undecodableStreamTellsItsReason()
{
    NoticeCatcher notices;
    ZKVideoScreen grid;
    grid.resize(1024, 768);
    grid.setLayout(layoutAt(kFourPanes));
    grid.show();
    QVERIFY(grid.panes().size() >= kChannelsPerDevice);
    m_emu->setFault(3, orvadex::emu::Fault::CorruptStream);
    auto healed = qScopeGuard([this] { m_emu->setFault(3, orvadex::emu::Fault::None); });
    LiveDevice *live = m_devices[3];
    for (int c = 0; c < kChannelsPerDevice; ++c)
        grid.showChannelInPane(c, live->channels[c]);
    auto reasons = [&] {
        QStringList r;
        for (int c = 0; c < kChannelsPerDevice; ++c)
            r << grid.panes()[c]->previewVideo()->endReason();
        return r;
    };
    QStringList expected;
    for (int c = 0; c < kChannelsPerDevice; ++c)
        expected << undecodableNotice(live, c);
    QTRY_COMPARE_WITH_TIMEOUT(reasons(), expected, kEventWaitMs);
    QTRY_VERIFY2_WITH_TIMEOUT(
        channelsTold(notices.texts(), live, kTextUndecodableOf, kTextStreamsUndecodable).couldBe(kChannelsPerDevice),
        channelsTold(notices.texts(), live, kTextUndecodableOf, kTextStreamsUndecodable).describe(notices.texts()).constData(),
        kEventWaitMs);
    for (int c = 0; c < kChannelsPerDevice; ++c) {
        QCOMPARE(grid.panes()[c]->channel(), nullptr);
        QCOMPARE(live->channels[c]->liveState(), int(ZKGroupChannel::StateOnline));
    }
    QCOMPARE(live->device->status(), int(ZKDevice::Online));

    // Notices go after a moment; the panes still say why they are dark.
    QTest::qWait(3000);
    QCOMPARE(reasons(), expected);

    // Another channel in a pane replaces its reason; closing the panes clears the others.
    m_emu->setFault(3, orvadex::emu::Fault::None);
    grid.showChannelInPane(0, m_devices[0]->channels[0]);
    QCOMPARE(grid.panes()[0]->previewVideo()->endReason(), QString());
    QCOMPARE(grid.panes()[1]->previewVideo()->endReason(), expected.at(1));
    grid.stopAllPreview();
    for (int c = 0; c < kChannelsPerDevice; ++c)
        QCOMPARE(grid.panes()[c]->previewVideo()->endReason(), QString());
}

// A device that falls silent while its session stays logged in: the pane ends the stream that
// yields no pictures, keeps its channel and says that it waits; once the device sends again the
// pane plays by itself.
void TestLiveGridEmulator::streamWithoutPicturesWaitsForIt()
{
    struct ShortWatch
    {
        ShortWatch() { PreviewVideo::setPictureTimeout(1500); }
        ~ShortWatch() { PreviewVideo::setPictureTimeout(PreviewVideo::kDefaultPictureTimeoutMs); }
    } shortWatch;
    QuickComeback quick;
    // The retry asks the device for the stream and waits for its answer: not before the test has
    // made the device answer again.
    PreviewVideo::setResumeRetry(2000);
    NoticeCatcher notices;
    ZKVideoScreen grid;
    showGrid(grid, kFourPanes);
    grid.showChannelInPane(0, m_devices[2]->channels[0]);
    grid.showChannelInPane(1, m_devices[3]->channels[0]);
    PreviewVideo *video = grid.panes()[0]->previewVideo();
    QVERIFY(QTest::qWaitFor([&] { return hasPicture(video->videoScreen()->picture()); }, kEventWaitMs));

    // A hidden pane paints nothing and may get no new picture: it keeps playing.
    grid.hide();
    QTest::qWait(3 * PreviewVideo::pictureTimeout());
    QCOMPARE(grid.panes()[0]->channel(), m_devices[2]->channels[0]);
    QVERIFY(!video->isWaitingForDevice());
    grid.show();
    QVERIFY(QTest::qWaitFor([&] { return hasPicture(video->videoScreen()->picture()); }, kEventWaitMs));

    // The device falls silent: the pane ends its stream before the session notices (it stays
    // logged in) and waits.
    m_emu->setFault(2, orvadex::emu::Fault::Silent);
    auto healed = qScopeGuard([this] { m_emu->setFault(2, orvadex::emu::Fault::None); });
    QTRY_VERIFY_WITH_TIMEOUT(video->isWaitingForDevice(), kEventWaitMs);
    m_emu->setFault(2, orvadex::emu::Fault::None);
    QCOMPARE(m_devices[2]->device->status(), int(ZKDevice::Online));
    QCOMPARE(grid.panes()[0]->channel(), m_devices[2]->channels[0]);
    QCOMPARE(video->endReason(), lostNotice(m_devices[2], 0));
    // On a starved machine the other pane's short picture watch may end its stream within the
    // same moment: one notice then counts both channels and names both devices.
    QTRY_VERIFY2_WITH_TIMEOUT(channelsTold(notices.texts(), m_devices[2]).couldBe(1),
                              channelsTold(notices.texts(), m_devices[2]).describe(notices.texts()).constData(),
                              kEventWaitMs);
    QCOMPARE(m_devices[2]->channels[0]->liveState(), int(ZKGroupChannel::StateStreaming));
    QCOMPARE(grid.panes()[1]->channel(), m_devices[3]->channels[0]);

    // The device sends again: the pane plays by itself.
    QTRY_VERIFY_WITH_TIMEOUT(!video->isWaitingForDevice() && hasPicture(video->videoScreen()->picture()), 2 * kEventWaitMs);
    QCOMPARE(video->endReason(), QString());
    QCOMPARE(grid.panes()[0]->channel(), m_devices[2]->channels[0]);
    QCOMPARE(m_devices[2]->channels[0]->liveState(), int(ZKGroupChannel::StateStreaming));
    grid.stopAllPreview();
    QVERIFY(QTest::qWaitFor([&] { return m_devices[2]->device->status() == ZKDevice::Online; }, kEventWaitMs));
}

void TestLiveGridEmulator::soundHasOneHolder()
{
    AppConfig::instance()->enableMultiSound.setValue(false);
    ZKVideoScreen grid;
    showGrid(grid, kFourPanes);
    grid.showChannelInPane(0, m_devices[0]->channels[0]);
    grid.showChannelInPane(1, m_devices[1]->channels[0]);
    PreviewVideo *a = grid.panes()[0]->previewVideo();
    PreviewVideo *b = grid.panes()[1]->previewVideo();
    QVERIFY(a->playRecord() && b->playRecord());
    grid.panes()[0]->toggleSound();
    QVERIFY(a->isSoundOn() && a->isSoundHeld());
    grid.panes()[1]->toggleSound();
    QVERIFY(b->isSoundOn() && b->isSoundHeld());
    // A keeps the operator's wish but gave its audio away; it takes it back later.
    QVERIFY(a->isSoundOn());
    QVERIFY(!a->isSoundHeld());
    grid.setSelectedVideo(grid.panes()[0]); // the selected pane takes the audio back
    QVERIFY(a->isSoundHeld());
    QVERIFY(!b->isSoundHeld());
    QVERIFY(b->isSoundOn());
    grid.panes()[0]->toggleSound();
    QVERIFY(!a->isSoundOn() && !a->isSoundHeld());
    grid.stopAllPreview();
}

void TestLiveGridEmulator::snapshotAndRecordingWriteFiles()
{
    NoticeCatcher notices;
    ZKVideoScreen grid;
    showGrid(grid, kOnePane);
    grid.showChannelInPane(0, m_devices[2]->channels[1]);
    PreviewVideo *video = grid.panes()[0]->previewVideo();
    QVERIFY(QTest::qWaitFor([&] { return hasPicture(video->videoScreen()->picture()); }, kEventWaitMs));
    QVERIFY(video->playInstance() > 0);
    QVERIFY(waitForPlayedTime(video));
    video->capture();
    QCOMPARE(notices.notices.size(), 1);
    QCOMPARE(notices.notices[0].second, 1); // a picture toast with the file's path
    QVERIFY(QFileInfo(notices.notices[0].first).size() > 0);

    video->record();
    QVERIFY(video->isRecording());
    QCOMPARE(notices.notices.last().first, uiText(420));
    const QString first = video->recordFilePath();
    QTest::qWait(1200);
    video->switchRecord();
    QCOMPARE(notices.notices.last().first, uiText(423));
    QVERIFY(video->recordFilePath() != first);
    QTest::qWait(1200);
    video->record();
    QVERIFY(!video->isRecording());
    QCOMPARE(notices.notices.last().second, 2); // a video toast
    QCOMPARE(notices.notices.last().first, video->recordFilePath());
    QVERIFY(QFileInfo(first).size() > 0);
    QVERIFY(QFileInfo(video->recordFilePath()).size() > 0);
    grid.stopAllPreview();
}

// The folder stops taking the pane's record file while it grows (the process's file size limit
// refuses the next write even to root, as a full disk would): the pane stops recording, the
// message names the channel and the reason, and what was written stays where recordings are
// found, ending at its last whole frame, and plays.
void TestLiveGridEmulator::recordingTheFolderRefusesStopsWithTheReason()
{
    // Past the settings files, which the limit must leave alone while it holds.
    constexpr qint64 kGrownBytes = 256 * 1024;
    NoticeCatcher notices;
    ZKVideoScreen grid;
    showGrid(grid, kOnePane);
    ZKGroupChannel *channel = m_devices[3]->channels[0];
    grid.showChannelInPane(0, channel);
    PreviewVideo *video = grid.panes()[0]->previewVideo();
    QVERIFY(waitForPlayedTime(video));
    QSignalSpy status(video, &PreviewVideo::videoStatusChanged);
    video->record();
    QVERIFY(video->isRecording());
    const QString path = video->recordFilePath();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path).size() > kGrownBytes, kEventWaitMs);

    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlim_t unlimited = limit.rlim_cur;
    limit.rlim_cur = rlim_t(QFileInfo(path).size());
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const bool stopped = QTest::qWaitFor([&] { return !video->isRecording(); }, kEventWaitMs);
    limit.rlim_cur = unlimited;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
    QVERIFY(stopped);

    QCOMPARE(status.size(), 2); // started, then stopped
    const QString name = m_devices[3]->groupDevice->Name + QLatin1Char('/') + channel->Name;
    QVERIFY2(notices.texts().contains(keptNotice(name, EFBIG, path)), qPrintable(notices.texts().join(QLatin1Char('\n'))));
    QCOMPARE(notices.notices.last(), qMakePair(path, 2)); // the kept file, as after the operator's stop
    QVERIFY2(keptWhereRecordingsAreFound(path, channel, AppConfig::instance()->videoPath.value()), qPrintable(path));
    // The picture goes on, and a new recording starts as before.
    QVERIFY(video->playInstance() > 0);
    video->record();
    QVERIFY(video->isRecording());
    grid.stopAllPreview();
}

// A pane records onto a small disk, in each record type. Either the disk guard finds the disk
// short (below 300 MB, as a small disk always is) while the file grows, or the file fills the
// disk before the guard looks, or the disk has no room for even the first picture. All stop the
// recording: the notice names the channel and why, and the page hears that the selected pane
// changed (its record button must not stay red). What was written stays where recordings are
// found and plays; only a file without a playable frame goes, and the notice says which.
void TestLiveGridEmulator::recordingOnASmallDiskStopsWithTheReason_data()
{
    QTest::addColumn<int>("recordType"); // the "file/RecordType" setting
    QTest::addColumn<bool>("guardFirst");
    QTest::addColumn<QByteArray>("diskSize");
    const std::pair<const char *, int> types[] = {{"own format", 0}, {"AVI", 1}, {"MP4", 2}};
    for (const auto &[name, type] : types) {
        QTest::addRow("%s, disk guard", name) << type << true << QByteArray("16m");
        QTest::addRow("%s, disk full", name) << type << false << QByteArray("512k");
        QTest::addRow("%s, no room for a frame", name) << type << false << QByteArray("4k");
    }
}

void TestLiveGridEmulator::recordingOnASmallDiskStopsWithTheReason()
{
    QFETCH(int, recordType);
    QFETCH(bool, guardFirst);
    QFETCH(QByteArray, diskSize);
    // The guard's disk has room for the whole test; the full disk is filled up once the file has
    // a playable start of this size.
    constexpr qint64 kGrownBytes = 64 * 1024;
    const bool nothingFits = diskSize == "4k";
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    SmallDisk disk(folder.path(), diskSize);
    auto measured = qScopeGuard([] { ZKLocalDiskInfo::setMeasurement({}); });
    if (!disk.mounted()) {
        if (!guardFirst)
            QSKIP(qPrintable(QStringLiteral("no tmpfs can be mounted here (%1); recordingTheFolderRefusesStopsWithTheReason "
                                            "covers a write the folder refuses").arg(disk.error())));
        // The guard sees the plain folder as a disk with 100 MB left.
        ZKLocalDiskInfo::setMeasurement([](const QString &) {
            return std::optional<Platform::DiskSpace>(Platform::DiskSpace{QStringLiteral("/"), 1ull << 40, 100ull << 20});
        });
    }
    RecordSettingsScope settings(folder.path(), recordType);
    NoticeCatcher notices;
    ZKVideoScreen grid;
    showGrid(grid, kOnePane);
    LiveDevice *live = m_devices[1];
    ZKGroupChannel *channel = live->channels[2];
    grid.showChannelInPane(0, channel);
    PreviewVideoFrame *pane = grid.panes()[0];
    grid.setSelectedVideo(pane);
    PreviewVideo *video = pane->previewVideo();
    QVERIFY(waitForPlayedTime(video));
    video->record();
    QVERIFY(video->isRecording());
    const QString path = video->recordFilePath();
    QVERIFY2(path.startsWith(folder.path()), qPrintable(path));
    QSignalSpy pageState(&grid, &ZKVideoScreen::curVideoStatusChanged);
    const QString name = live->groupDevice->Name + QLatin1Char('/') + channel->Name;

    if (guardFirst) {
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path).size() > kGrownBytes, kEventWaitMs);
        // What the guard's timer does every 20 s.
        QVERIFY(ZKLocalDiskInfo::getInstance()->checkDiskSpace(folder.path()));
        QVERIFY(!video->isRecording());
        const QString reason = uiText(8313).arg(ZKLocalDiskInfo::kStopRecordMB).arg(QDir::toNativeSeparators(folder.path()));
        const QStringList texts = notices.texts();
        QVERIFY2(texts.contains(uiText(8310).arg(name, reason)), qPrintable(texts.join(QLatin1Char('\n'))));
        QCOMPARE(notices.notices.last(), qMakePair(path, 2)); // the kept file, as after the operator's stop
        QVERIFY(QFileInfo(path).size() > kGrownBytes);
    } else if (nothingFits) {
        QTRY_VERIFY_WITH_TIMEOUT(!video->isRecording(), kEventWaitMs);
        const QString notice = notices.notices.last().first;
        const QString noSpace = QString::fromLocal8Bit(std::strerror(ENOSPC));
        QVERIFY2(notice.startsWith(uiText(8310).arg(name, QString())) && notice.contains(noSpace)
                     && notice.endsWith(uiText(8478).section(QStringLiteral("%2."), 1)),
                 qPrintable(notice));
        QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
        QVERIFY(!QFileInfo::exists(FileSearch::snapshotNameOfVideo(path)));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path).size() > kGrownBytes, kEventWaitMs);
        QVERIFY(fillTheRest(folder.path()));
        QTRY_VERIFY_WITH_TIMEOUT(!video->isRecording(), kEventWaitMs);
        QVERIFY2(notices.texts().contains(keptNotice(name, ENOSPC, path)), qPrintable(notices.texts().join(QLatin1Char('\n'))));
        QCOMPARE(notices.notices.last(), qMakePair(path, 2));
        QVERIFY2(keptWhereRecordingsAreFound(path, channel, folder.path()), qPrintable(path));
    }
    QVERIFY(!pageState.isEmpty());
    QCOMPARE(pageState.last().at(0).value<PreviewVideoFrame *>(), pane);
    grid.stopAllPreview();
}

// The operator stops the recording after the disk filled but before the pane heard of it: the
// stop keeps what plays, tells where it is as any stop does, and the late word of the player
// changes nothing.
void TestLiveGridEmulator::theOperatorsStopRightAfterTheDiskFilledKeepsTheFile()
{
    constexpr qint64 kGrownBytes = 64 * 1024; // a playable start before the disk is filled up
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    SmallDisk disk(folder.path(), "512k");
    if (!disk.mounted())
        QSKIP(qPrintable(QStringLiteral("no tmpfs can be mounted here (%1); recordingTheFolderRefusesStopsWithTheReason "
                                        "covers a write the folder refuses").arg(disk.error())));
    RecordSettingsScope settings(folder.path(), 0);
    NoticeCatcher notices;
    ZKVideoScreen grid;
    showGrid(grid, kOnePane);
    ZKGroupChannel *channel = m_devices[1]->channels[1];
    grid.showChannelInPane(0, channel);
    PreviewVideo *video = grid.panes()[0]->previewVideo();
    QVERIFY(waitForPlayedTime(video));
    video->record();
    QVERIFY(video->isRecording());
    const QString path = video->recordFilePath();
    // Without the event loop, so the pane does not hear of the failure first.
    QDeadlineTimer grown(kEventWaitMs);
    while (QFileInfo(path).size() <= kGrownBytes && !grown.hasExpired())
        QThread::msleep(10);
    QVERIFY(fillTheRest(folder.path()));
    QDeadlineTimer deadline(kEventWaitMs);
    while (!*ZKPlayGetRecordError(video->playInstance(), nullptr) && !deadline.hasExpired())
        QThread::msleep(10);
    QVERIFY(*ZKPlayGetRecordError(video->playInstance(), nullptr));
    notices.notices.clear();
    video->record();
    QVERIFY(!video->isRecording());
    QCOMPARE(notices.notices, (QList<QPair<QString, int>>{{path, 2}}));
    QVERIFY2(keptWhereRecordingsAreFound(path, channel, folder.path()), qPrintable(path));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(notices.notices, (QList<QPair<QString, int>>{{path, 2}}));
    QVERIFY(QFileInfo::exists(path));
    grid.stopAllPreview();
}

void TestLiveGridEmulator::secondFamilyPaneShowsPictures_data()
{
    QTest::addColumn<QSize>("gridSize");
    QTest::addColumn<int>("layout");
    // A small pane gets each picture converted by the player; a large one converts it itself
    // when it paints.
    QTest::newRow("small pane") << QSize(400, 300) << 10;
    QTest::newRow("large pane") << QSize(800, 600) << 1;
}

void TestLiveGridEmulator::secondFamilyPaneShowsPictures()
{
    QFETCH(QSize, gridSize);
    QFETCH(int, layout);
    orvadex::emu::JsonDeviceOptions options;
    options.channels = kChannelsPerDevice;
    orvadex::emu::JsonDevices devices(options);
    QString error;
    QVERIFY2(devices.start(&error), qPrintable(error));
    LiveDevice live;
    // Logged out on every way out: a device freed while its session runs would hear from it.
    const auto logout = qScopeGuard([&] {
        if (live.device)
            live.device->logout(0);
    });
    QVERIFY(loginSecondFamily(devices, live));
    ZKGroupChannel *channel = live.channels[0];

    ZKVideoScreen grid;
    grid.resize(gridSize);
    grid.setLayout(layoutAt(layout));
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid, kEventWaitMs));
    grid.showChannelInPane(0, channel);
    PreviewVideoFrame *pane = grid.panes()[0];
    PreviewVideo *video = pane->previewVideo();
    QVERIFY(video->playRecord());
    QVERIFY(QTest::qWaitFor([&] { return hasPicture(video->videoScreen()->picture()); }, kEventWaitMs));
    // The picture reaches the screen, not only the pane's memory.
    QTest::qWait(300);
    const QImage shot = video->videoScreen()->grab().toImage();
    QVERIFY(hasPicture(shot));
    QVERIFY(video->playRecord()); // still playing: pictures keep the stream alive
    grid.stopAllPreview();
}

bool TestLiveGridEmulator::loginSecondFamily(orvadex::emu::JsonDevices &devices, LiveDevice &live)
{
    live.device = std::make_unique<ZKDevice>();
    ZKDevice *device = live.device.get();
    device->ID = 2000;
    device->Name = QStringLiteral("Second family");
    device->Address = QStringLiteral("127.0.0.1");
    device->Port = devices.port(0);
    device->User = QStringLiteral("admin");
    device->Password = QStringLiteral("admin123");
    device->ChannelNum = kChannelsPerDevice;
    device->FactoryType = 1;
    live.groupDevice = std::make_unique<ZKGroupDevice>(device, 0, nullptr);
    live.groupDevice->ID = device->ID * 10;
    auto *channel = new ZKGroupChannel(QStringLiteral("CH1"), 0, live.groupDevice->ID, 0, live.groupDevice.get());
    channel->ID = live.groupDevice->ID + 1;
    channel->setDevice(device);
    channel->StreamType = 1;
    live.groupDevice->channels().append(channel);
    live.channels.append(channel);
    device->login();
    if (!QTest::qWaitFor([&] { return device->status() == ZKDevice::Online; }, kEventWaitMs))
        return false;
    channel->setLiveState(ZKGroupChannel::StateOnline, false);
    return true;
}

// A second-family pane records onto a disk that really fills: its SDK writes the file, and the
// pane stops recording with the channel and the reason as a first-family pane does; the file,
// which plays up to its last whole frame, stays. Where no tmpfs can be mounted, the process's file size limit refuses the next write
// instead (past the settings files, which the limit must leave alone while it holds).
void TestLiveGridEmulator::secondFamilyRecordingOnAFullDiskStopsWithTheReason()
{
    constexpr qint64 kGrownBytes = 256 * 1024;
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    SmallDisk disk(folder.path(), "256k");
    if (!disk.mounted())
        qInfo() << "no tmpfs can be mounted here (" << disk.error() << "): the file size limit refuses the write";
    orvadex::emu::JsonDeviceOptions options;
    options.channels = kChannelsPerDevice;
    orvadex::emu::JsonDevices devices(options);
    QString error;
    QVERIFY2(devices.start(&error), qPrintable(error));
    LiveDevice live;
    const auto logout = qScopeGuard([&] {
        if (live.device)
            live.device->logout(0);
    });
    QVERIFY(loginSecondFamily(devices, live));
    RecordSettingsScope settings(folder.path(), 0);
    NoticeCatcher notices;
    ZKVideoScreen grid;
    showGrid(grid, kOnePane);
    grid.showChannelInPane(0, live.channels[0]);
    PreviewVideoFrame *pane = grid.panes()[0];
    grid.setSelectedVideo(pane);
    PreviewVideo *video = pane->previewVideo();
    QVERIFY(QTest::qWaitFor([&] { return hasPicture(video->videoScreen()->picture()); }, kEventWaitMs));
    QVERIFY(waitForPlayedTime(video));
    video->record();
    QVERIFY(video->isRecording());
    const QString path = video->recordFilePath();
    QVERIFY2(path.startsWith(folder.path()), qPrintable(path));
    QSignalSpy pageState(&grid, &ZKVideoScreen::curVideoStatusChanged);

    bool stopped = false;
    if (disk.mounted()) {
        stopped = QTest::qWaitFor([&] { return !video->isRecording(); }, kEventWaitMs);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path).size() > kGrownBytes, kEventWaitMs);
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &limit), 0);
        const rlim_t unlimited = limit.rlim_cur;
        limit.rlim_cur = rlim_t(QFileInfo(path).size());
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
        stopped = QTest::qWaitFor([&] { return !video->isRecording(); }, kEventWaitMs);
        limit.rlim_cur = unlimited;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    QVERIFY(stopped);
    const QString name = live.groupDevice->Name + QLatin1Char('/') + live.channels[0]->Name;
    QVERIFY2(notices.texts().contains(keptNotice(name, disk.mounted() ? ENOSPC : EFBIG, path)),
             qPrintable(notices.texts().join(QLatin1Char('\n'))));
    QCOMPARE(notices.notices.last(), qMakePair(path, 2));
    QVERIFY2(FileSearch::recordingPlays(path), qPrintable(path));
    QVERIFY(!pageState.isEmpty());
    grid.stopAllPreview();
}

QTEST_MAIN(TestLiveGridEmulator)
#include "tst_livegridemulator.moc"
