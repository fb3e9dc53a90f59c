// A playback cell against the device emulator: a searched day fills the cell's row of the time
// line, a click on the ruler plays the day from there, and the cell pauses, runs faster with the
// device's speed control, zooms, captures and records; the played time follows the ruler, the
// picture opens as an image and the recording opens in the local player and in libavformat with
// the duration that was played. Stopping while recording, zoomed and with sound on ends all three
// first.
#include "common/appconfig.h"
#include "device/session/sessiontestsupport.h"
#include "common/appidentity.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "db/zkuser.h"
#include "device/sdk/qzkadapter.h"
#include "device/sdk/zkevents.h"
#include "device/session/zkdevice.h"
#include "emulator.h"
#include "liveview/livesupport.h"
#include "localrecord/filesearch.h"
#include "localMultiPlayback/widget_menu_openvideo.h"
#include "net/zknet.h"
#include "playback/recordsegment.h"
#include "playback/widget_playback_timectrl.h"
#include "playback/widget_playback_video.h"
#include "playback/widget_video.h"
#include "programdir.h"
#include "playbackcellpage.h"
#include "playbackemulatortestsupport.h"
#include "../localrecord/recordfiledurations.h"
#include "protocol/bytes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimeZone>
#include <QMouseEvent>
#include <QToolButton>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>

#include <sys/resource.h>
#include "testwait.h"

using orvadex::emu::Emulator;

namespace {

const QDate kDay(2026, 3, 14);
constexpr int kChannels = 4;

struct Notices
{
    QList<QPair<QString, int>> list;
    Notices()
    {
        LiveNotice::setSink([this](const QString &t, int k) { list.append({t, k}); });
    }
    ~Notices() { LiveNotice::setSink(nullptr); }
    QString lastOfKind(int kind) const
    {
        for (auto it = list.crbegin(); it != list.crend(); ++it)
            if (it->second == kind)
                return it->first;
        return {};
    }
};

void sendMouse(QWidget *w, QEvent::Type type, QPoint pos)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

} // namespace

class TestPlaybackCellEmulator : public QObject, private PlaybackCellPage
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void dayPlaysFromAClickedTime();
    void pausesAndRunsFasterWithTheDevice();
    void zoomFollowsTheDraggedRectangle();
    void captureOpensAsAnImage();
    void recordingOpensWithThePlayedDuration();
    void stopEndsRecordingZoomAndSoundFirst();
    void refusedRecordingStopEndsTheRecordingAndKeepsWhatPlays();
    void soundFollowsTheSelectedCell();
    void recordingWithoutAFolderIsRefused();
    void aClipTheFolderRefusesStopsWithTheReasonAndKeepsWhatPlays();
    void endOfTheDayStopsTheCell();
    void anOutageOfTheDevicePlaysOnFromWhereItWas_data();
    void anOutageOfTheDevicePlaysOnFromWhereItWas();

private:
    void startAt(const QTime &time);
    qint64 playedUs() const;

    QTemporaryDir m_dir;
    std::unique_ptr<Emulator> m_emu;
    orvadex::emu::DeviceSpec m_spec;
    orvadex::emu::Options m_options;
    std::unique_ptr<ZKDevice> m_device;
    std::unique_ptr<ZKGroupDevice> m_groupDevice;
    QList<ZKGroupChannel *> m_channels;

private:
    TestDatabase m_db; // the console's log entries about the cases are stored in it
};

void TestPlaybackCellEmulator::initTestCase()
{
    qputenv("ORVADEX_SILENT_AUDIO", "1");
    initAppIdentity(QCoreApplication::applicationFilePath());
    loadUiTextTable((orvadexProgramDir() + QStringLiteral("/Language/ENU.xml")));
    AppConfig *config = AppConfig::instance();
    QVERIFY(config);
    config->picturePath.setValue(m_dir.filePath(QStringLiteral("pictures")));
    config->videoPath.setValue(m_dir.filePath(QStringLiteral("videos")));
    config->recordType.setValue(2); // MP4, which libavformat reads back
    QCOMPARE(QZKAdapterPreInit(), 0);
    QCOMPARE(QZKAdapterInit(0, 1), 0);
    ZKNetSetTimeout(10000); // a loaded machine with sanitizers answers slowly

    orvadex::emu::Options options;
    options.devices = 1;
    // Kept, so that the emulator started again is the same device with the same certificate.
    options.stateDir = m_dir.filePath(QStringLiteral("emulator-state"));
    m_emu = std::make_unique<Emulator>(options);
    orvadex::emu::DeviceSpec spec = Emulator::demoSpec(0);
    spec.name = "playback";
    spec.channels = spec.analogChannels = kChannels;
    spec.zeroChannel = false;
    spec.speedControl = 2;
    m_emu->setSpec(0, spec);
    m_spec = spec;
    m_options = options;
    QString error;
    QVERIFY2(m_emu->start(&error), qPrintable(error));

    QVERIFY(connectEmulatedRecorder(m_device, m_groupDevice, m_channels, 900, QStringLiteral("Playback"), m_emu->port(0),
                                    kChannels));
    loginSuperUser();
    storeTestUserRow(1, QString());
}

void TestPlaybackCellEmulator::cleanupTestCase()
{
    Model_ServiceLocator::setCurUser(nullptr);
    m_device->logout(0);
    m_groupDevice.reset();
    m_device.reset();
    m_emu->stop();
    QZKAdapterRelease();
}

void TestPlaybackCellEmulator::init()
{
    showCellPage(m_channels[2], kDay);
    // The day search of the cell's channel fills its row.
    QList<RecordFileEntry> entries;
    QVERIFY(searchDay(m_device->session(), 2, kDay, &entries));
    QCOMPARE(entries.size(), 24);
    fillCellRow(entries);
    // The page's seek: a stopped cell starts, then moves to the chosen time.
    connect(m_ruler, &Widget_Playback_TimeCtrl::SendChangePos, m_cell, [this](QTime t, int row) {
        if (row != m_cell->cellIndex())
            return;
        if (m_cell->playMode() == Widget_Playback_Video::QPLAY_MODE_STOP)
            m_cell->play();
        m_cell->ChangePlayTime(t.hour(), t.minute(), t.second());
    });
}

void TestPlaybackCellEmulator::cleanup()
{
    if (m_cell && m_cell->playRecord())
        m_cell->stop();
    m_page.reset();
    m_cell = nullptr;
    m_ruler = nullptr;
}

qint64 TestPlaybackCellEmulator::playedUs() const
{
    return m_cell->playRecord() ? QZKAdapterGetCurPlayedTime(m_device->session(), m_cell->playRecord()->instance, 0, 0) : 0;
}

// Clicks the cell's row of the ruler at the time and waits until the picture plays from there.
void TestPlaybackCellEmulator::startAt(const QTime &time)
{
    const int x = 80 + m_ruler->xOfSeconds(time.msecsSinceStartOfDay() / 1000);
    const QTime clicked = m_ruler->timeAt(x);
    QVERIFY(qAbs(clicked.secsTo(time)) < 120);
    const QPoint at(x, 30 + 25 * 1 + 12);
    sendMouse(m_ruler, QEvent::MouseButtonPress, at);
    sendMouse(m_ruler, QEvent::MouseButtonRelease, at);
    QVERIFY(m_cell->playRecord());
    QCOMPARE(m_cell->playMode(), int(Widget_Playback_Video::QPLAY_MODE_NORMAL));
    const qint64 from = QDateTime(kDay, clicked, Qt::UTC).toMSecsSinceEpoch() * 1000;
    QVERIFY(QTest::qWaitFor([&] { return playedUs() >= from - 2000000 && m_cell->videoSurface()->hasPicture(); }, kEventWaitMs));
}

void TestPlaybackCellEmulator::dayPlaysFromAClickedTime()
{
    startAt(QTime(10, 5));
    QVERIFY(m_cell->videoSurface()->isPlaying());
    QCOMPARE(m_channels[2]->playbackState(), int(ZKGroupChannel::StateStreaming));
    QVERIFY(m_ruler->isPlaying(1));
    // The title clock moves the cell's pointer on the ruler with the played time.
    QVERIFY(QTest::qWaitFor([&] {
        const QTime t = m_ruler->playTime(1);
        return t.isValid() && t >= QTime(10, 4, 55) && t < QTime(10, 20);
    }, kEventWaitMs));
    QVERIFY(m_cell->clockText().startsWith(QStringLiteral("2026-03-14 10:")));
    const QTime first = m_ruler->playTime(1);
    QVERIFY(QTest::qWaitFor([&] { return m_ruler->playTime(1) > first; }, kEventWaitMs));
    m_cell->stop();
    QCOMPARE(m_cell->playMode(), 2);
    QVERIFY(!m_ruler->isPlaying(1));
    QCOMPARE(m_cell->clockText(), QStringLiteral("0000-00-00 00:00:00"));
    QVERIFY(!m_cell->videoSurface()->isPlaying());
    QCOMPARE(m_channels[2]->playbackState(), int(ZKGroupChannel::StateOnline));
}

void TestPlaybackCellEmulator::pausesAndRunsFasterWithTheDevice()
{
    startAt(QTime(11, 2));
    QCOMPARE(m_cell->speedCtrlKind(), 2);
    m_cell->button(QStringLiteral("pause"))->click();
    QCOMPARE(m_cell->playMode(), 3);
    QVERIFY(m_cell->button(QStringLiteral("play"))->isEnabled());
    QVERIFY(!m_cell->button(QStringLiteral("pause"))->isEnabled());
    // Paused, the played time stands still. Pictures on their way may still land, later on a
    // loaded machine: once it has held for half a second, it holds.
    qint64 held = playedUs();
    QElapsedTimer still;
    still.start();
    const auto heldStill = [&] {
        if (playedUs() != held) {
            held = playedUs();
            still.restart();
        }
        return still.elapsed() >= 500;
    };
    QTRY_VERIFY_WITH_TIMEOUT(heldStill(), kEventWaitMs);
    QTest::qWait(1500);
    QCOMPARE(playedUs(), held);

    const int before = int(m_emu->playControls(0).size());
    m_cell->fast();
    QCOMPARE(m_cell->playMode(), 16);
    QVERIFY(m_cell->devSpeedCtrl());
    QCOMPARE(m_cell->speedLevel(), 1);
    m_cell->fast();
    QCOMPARE(m_cell->playMode(), 17);
    QCOMPARE(m_cell->speedLevel(), 2);
    m_cell->slow();
    QCOMPARE(m_cell->playMode(), 16);
    m_cell->slow();
    QCOMPARE(m_cell->playMode(), 1);
    QVERIFY(!m_cell->devSpeedCtrl());
    QCOMPARE(m_cell->speedLevel(), 0);
    QVERIFY(QTest::qWaitFor([&] { return m_emu->playControls(0).size() >= before + 4; }, kEventWaitMs));
    QCOMPARE(m_emu->playControls(0).mid(before), (QList<int>{1, 2, 1, 0}));
    // Slow speeds are the player's own: the device hears nothing.
    m_cell->slow();
    QCOMPARE(m_cell->playMode(), 4);
    QTest::qWait(300);
    QCOMPARE(m_emu->playControls(0).size(), before + 4);
    // Play resumes normal speed; the picture goes on from where it was.
    m_cell->play();
    QCOMPARE(m_cell->playMode(), 1);
    const qint64 resumed = playedUs();
    QVERIFY(QTest::qWaitFor([&] { return playedUs() > resumed; }, kEventWaitMs));
    QVERIFY(playedUs() < QDateTime(kDay, QTime(11, 20), Qt::UTC).toMSecsSinceEpoch() * 1000);
    m_cell->single();
    QCOMPARE(m_cell->playMode(), 48);
}

void TestPlaybackCellEmulator::zoomFollowsTheDraggedRectangle()
{
    startAt(QTime(12, 3));
    m_cell->zoom();
    QVERIFY(m_cell->isZoom());
    QWidget *surface = m_cell->videoSurface();
    sendMouse(surface, QEvent::MouseButtonPress, {40, 30});
    sendMouse(surface, QEvent::MouseMove, {42, 31}); // within 3 pixels: no selection yet
    sendMouse(surface, QEvent::MouseMove, {240, 150});
    sendMouse(surface, QEvent::MouseButtonRelease, {240, 150});
    QCOMPARE(m_cell->viewRect(), QRect(QPoint(40, 30), QPoint(240, 150)));
    // A second drag maps into the part shown now.
    const QSize s = surface->size();
    sendMouse(surface, QEvent::MouseButtonPress, {0, 0});
    sendMouse(surface, QEvent::MouseMove, {s.width() / 2, s.height() / 2});
    sendMouse(surface, QEvent::MouseButtonRelease, {s.width() / 2, s.height() / 2});
    QCOMPARE(m_cell->viewRect().topLeft(), QPoint(40, 30));
    QVERIFY(qAbs(m_cell->viewRect().width() - 100) <= 1);
    // A plain click shows the whole picture again.
    sendMouse(surface, QEvent::MouseButtonPress, {20, 20});
    sendMouse(surface, QEvent::MouseButtonRelease, {20, 20});
    QVERIFY(m_cell->viewRect().isNull());
    m_cell->zoom();
    QVERIFY(!m_cell->isZoom());
}

void TestPlaybackCellEmulator::captureOpensAsAnImage()
{
    Notices notices;
    startAt(QTime(13, 10));
    m_cell->capture();
    const QString path = notices.lastOfKind(1);
    QVERIFY2(!path.isEmpty(), "no picture notice");
    QVERIFY(path.endsWith(QStringLiteral(".png")));
    // Named after the played time, not the wall clock.
    QVERIFY2(QFileInfo(path).fileName().contains(QStringLiteral("20260314")), qPrintable(path));
    QImage picture(path);
    QVERIFY(!picture.isNull());
    QCOMPARE(picture.size(), QSize(352, 288));
}

void TestPlaybackCellEmulator::recordingOpensWithThePlayedDuration()
{
    Notices notices;
    startAt(QTime(14, 1));
    m_cell->record();
    QVERIFY(m_cell->isRecording());
    const qint64 from = playedUs();
    QVERIFY(QTest::qWaitFor([&] { return playedUs() >= from + 4000000; }, kEventWaitMs));
    m_cell->record();
    const qint64 played = playedUs() - from;
    QVERIFY(!m_cell->isRecording());
    const QString path = notices.lastOfKind(2);
    QCOMPARE(path, m_cell->recordFile());
    QVERIFY(path.endsWith(QStringLiteral(".mp4")));
    QVERIFY(QFileInfo(path).size() > 0);
    const qint64 duration = libavDurationUs(path);
    QVERIFY2(duration > 0, qPrintable(path));
    QVERIFY2(qAbs(duration - played) <= 1500000, qPrintable(QStringLiteral("%1 against %2").arg(duration).arg(played)));
    m_cell->stop();

    Widget_Menu_OpenVideo player(nullptr, nullptr);
    player.resize(866, 547);
    player.show();
    player.openFile(path, 0);
    QVERIFY(player.isFileOpen());
    QVERIFY(qAbs(qint64(player.duration()) - duration) <= 1000000);
    QVERIFY(QTest::qWaitFor([&] { return player.renderSurface()->hasPicture(); }, kEventWaitMs));
    player.closeRsp();
}

void TestPlaybackCellEmulator::stopEndsRecordingZoomAndSoundFirst()
{
    Notices notices;
    startAt(QTime(15, 4));
    m_cell->record();
    m_cell->zoom();
    m_cell->sound();
    QVERIFY(m_cell->isRecording() && m_cell->isZoom() && m_cell->isSoundOn() && m_cell->isSoundOwner());
    QCOMPARE(m_cell->button(QStringLiteral("sound"))->icon().cacheKey() != 0, true);
    const qint64 from = playedUs();
    QVERIFY(QTest::qWaitFor([&] { return playedUs() >= from + 2000000; }, kEventWaitMs));
    QSignalSpy stopped(m_cell, &Widget_Playback_Video::playStatusChanged);
    QSignalSpy sound(m_cell, &Widget_Playback_Video::soundStateChanged);
    m_cell->stop();
    QCOMPARE(stopped.size(), 1);
    QCOMPARE(stopped[0][0].toBool(), false);
    QVERIFY(sound.size() >= 1);
    QVERIFY(!m_cell->isRecording() && !m_cell->isZoom() && !m_cell->isSoundOn() && !m_cell->isSoundOwner());
    // The recording was closed before the player went: a whole file with its notice.
    const QString path = notices.lastOfKind(2);
    QCOMPARE(path, m_cell->recordFile());
    QVERIFY(libavDurationUs(path) > 1000000);
    QVERIFY(!m_cell->playRecord());
}

void TestPlaybackCellEmulator::refusedRecordingStopEndsTheRecordingAndKeepsWhatPlays()
{
    Notices notices;
    startAt(QTime(17, 2));
    m_cell->record();
    QVERIFY(m_cell->isRecording());
    const qint64 from = playedUs();
    QVERIFY(QTest::qWaitFor([&] { return playedUs() >= from + 2000000; }, kEventWaitMs));
    // The player's recorder goes away behind the cell's back: the cell's stop is refused, and
    // the cell stops recording all the same (the player has no clip any more) and names the file
    // that stays, as it plays.
    uint64_t a = 0, b = 0;
    QCOMPARE(QZKAdapterStoplocalrecord(m_device->session(), m_cell->playRecord()->instance, &a, &b, 1, 0), 0);
    m_cell->record();
    QVERIFY(!m_cell->isRecording());
    QCOMPARE(notices.lastOfKind(2), m_cell->recordFile());
    QVERIFY(QFileInfo(m_cell->recordFile()).size() > 0);
}

void TestPlaybackCellEmulator::soundFollowsTheSelectedCell()
{
    AppConfig::instance()->enableMultiSound.setValue(false);
    // A second cell of the grid plays another channel of the same day.
    auto *other = new Widget_Playback_Video(m_page.get(), &m_current, m_ruler);
    other->setGeometry(420, 0, 400, 300);
    other->setCellIndex(2);
    other->setChannel(m_channels[3]);
    other->setSearchDate(kDay);
    for (const RecordSegment &s : m_ruler->segments(1))
        m_ruler->addRecord(2, s);
    other->setHasRecords(true);
    other->play();
    QVERIFY(other->playRecord());
    startAt(QTime(19, 1));

    m_cell->sound();
    QCOMPARE(m_current, m_cell);
    QVERIFY(m_cell->isSoundOn() && m_cell->isSoundOwner());
    // Selecting the other cell takes the output away but keeps this cell's choice.
    other->setSelected(true);
    QVERIFY(m_cell->isSoundOn());
    QVERIFY(!m_cell->isSoundOwner());
    // The other cell opens its own sound: this one stays without the output.
    other->sound();
    QVERIFY(other->isSoundOwner());
    QVERIFY(!m_cell->isSoundOwner());
    // Back on this cell, it takes the output again and the other keeps its choice.
    m_cell->setSelected(true);
    QVERIFY(m_cell->isSoundOwner());
    QVERIFY(other->isSoundOn() && !other->isSoundOwner());
    other->stop();
    QVERIFY(!other->isSoundOn());
    m_cell->sound();
    QVERIFY(!m_cell->isSoundOn() && !m_cell->isSoundOwner());
}

void TestPlaybackCellEmulator::recordingWithoutAFolderIsRefused()
{
    Notices notices;
    startAt(QTime(18, 2));
    AppConfig *config = AppConfig::instance();
    const QString videos = config->videoPath.value();
    config->videoPath.setValue(QString());
    m_cell->record();
    config->videoPath.setValue(videos);
    QVERIFY(!m_cell->isRecording());
    QVERIFY(notices.list.size() >= 1);
    QCOMPARE(notices.list.last().first, uiText(1173));
}

// The folder stops taking the clip while it grows (the process's file size limit refuses the next
// write even to root, as a full disk would): the cell stops recording, the message names the
// channel and the reason, and the clip written until then stays, ending at its last whole frame,
// and plays.
void TestPlaybackCellEmulator::aClipTheFolderRefusesStopsWithTheReasonAndKeepsWhatPlays()
{
    // Past the settings files, which the limit must leave alone while it holds.
    constexpr qint64 kGrownBytes = 256 * 1024;
    Notices notices;
    startAt(QTime(16, 3));
    m_cell->record();
    QVERIFY(m_cell->isRecording());
    const QString path = m_cell->recordFile();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path).size() > kGrownBytes, kEventWaitMs);

    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlim_t unlimited = limit.rlim_cur;
    limit.rlim_cur = rlim_t(QFileInfo(path).size());
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const bool stopped = QTest::qWaitFor([&] { return !m_cell->isRecording(); }, kEventWaitMs);
    limit.rlim_cur = unlimited;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
    QVERIFY(stopped);

    const QString reason = QStringLiteral("write error: ") + QString::fromLocal8Bit(std::strerror(EFBIG));
    const QString name = m_groupDevice->Name + QLatin1Char('/') + m_channels[2]->Name;
    QCOMPARE(notices.lastOfKind(0), uiText(8477).arg(name, reason, QDir::toNativeSeparators(path)));
    QCOMPARE(notices.list.last(), qMakePair(path, 2)); // the kept clip, as after the operator's stop
    QVERIFY2(FileSearch::recordingPlays(path), qPrintable(path));
    // The playback goes on, and a new clip records as before.
    QVERIFY(m_cell->playRecord());
    m_cell->record();
    QVERIFY(m_cell->isRecording());
}

void TestPlaybackCellEmulator::endOfTheDayStopsTheCell()
{
    QSignalSpy stopped(m_cell, &Widget_Playback_Video::playStatusChanged);
    startAt(QTime(16, 1));
    // The page's seek moves the cell to the day's last seconds; the end of the records stops it.
    m_cell->ChangePlayTime(23, 59, 54);
    QVERIFY(QTest::qWaitFor([&] { return m_cell->playMode() == 2; }, kEventWaitMs));
    QVERIFY(!m_cell->playRecord());
    QCOMPARE(stopped.last()[0].toBool(), false);
    QVERIFY(!m_ruler->isPlaying(1));
}

void TestPlaybackCellEmulator::anOutageOfTheDevicePlaysOnFromWhereItWas_data()
{
    QTest::addColumn<QTime>("from");
    QTest::addColumn<bool>("paused");
    QTest::addColumn<bool>("restarted"); // the device's process ends and starts again, else it is switched off
    QTest::newRow("playing") << QTime(11, 5) << false << false;
    QTest::newRow("paused") << QTime(13, 2) << true << false;
    QTest::newRow("device started again") << QTime(15, 3) << false << true;
}

// The device goes away under the played stream and comes back: the cell says so, waits, and
// plays on from where it was, as live panes do.
void TestPlaybackCellEmulator::anOutageOfTheDevicePlaysOnFromWhereItWas()
{
    QFETCH(QTime, from);
    QFETCH(bool, paused);
    QFETCH(bool, restarted);
    Notices notices;
    ZKDevice::setReconnectInterval(300);
    Widget_Playback_Video::setResumeRetryMs(300);
    const auto restore = qScopeGuard([this] {
        m_emu->setAway(0, false);
        ZKDevice::setReconnectInterval(ZKDevice::kDefaultReconnectMs);
        Widget_Playback_Video::setResumeRetryMs(0);
        // The next case finds the device logged in again.
        QVERIFY(QTest::qWaitFor([&] { return m_device->status() == ZKDevice::Online; }, kEventWaitMs));
    });
    startAt(from);
    QVERIFY(QTest::qWaitFor([&] {
        const QTime t = m_ruler->playTime(1);
        return t.isValid() && t >= from.addSecs(-5);
    }, kEventWaitMs));
    if (paused)
        m_cell->pause();
    const quint16 port = quint16(m_emu->port(0));
    if (restarted)
        m_emu->stop();
    else
        m_emu->setAway(0, true);
    QVERIFY(QTest::qWaitFor([&] { return m_cell->waitsForDevice(); }, kEventWaitMs));
    QVERIFY(!m_cell->playRecord());
    QCOMPARE(m_cell->channel(), m_channels[2]); // it keeps its channel and its row
    const QTime at = m_cell->resumeTime();
    QVERIFY2(at >= from.addSecs(-5) && at < from.addSecs(15 * 60), qPrintable(at.toString()));
    const QString atText = at.toString(QStringLiteral("HH:mm:ss"));
    QVERIFY2(notices.lastOfKind(0).startsWith(uiText(8914).section(QLatin1Char('%'), 0, 0))
                 && notices.lastOfKind(0).contains(atText),
             qPrintable(notices.lastOfKind(0)));
    // Still away: it waits on, and a look finds nothing to play.
    QTest::qWait(1000);
    QVERIFY(m_cell->waitsForDevice());
    QVERIFY(!m_cell->playRecord());

    if (restarted) {
        orvadex::emu::Options options = m_options;
        options.port = port;
        m_emu = std::make_unique<Emulator>(options);
        m_emu->setSpec(0, m_spec);
        QString error;
        QVERIFY2(m_emu->start(&error), qPrintable(error));
    } else {
        m_emu->setAway(0, false);
    }
    QVERIFY(QTest::qWaitFor([&] { return m_cell->playRecord() && !m_cell->waitsForDevice(); }, kEventWaitMs));
    QCOMPARE(m_cell->playMode(), int(Widget_Playback_Video::QPLAY_MODE_NORMAL));
    const qint64 atUs = QDateTime(kDay, at, Qt::UTC).toMSecsSinceEpoch() * 1000;
    QVERIFY(QTest::qWaitFor([&] { return playedUs() >= atUs - 2000000 && m_cell->videoSurface()->hasPicture(); },
                            kEventWaitMs));
    // From where it was, not from the start of the day.
    QVERIFY(playedUs() < atUs + qint64(10 * 60) * 1000000);
    QVERIFY(notices.lastOfKind(0).contains(atText));
    QCOMPARE(notices.lastOfKind(0), uiText(8915).arg(QStringLiteral("Playback/CH3"), atText));
    // A stop by hand after that ends it for good: no wait for a later outage of the device.
    m_cell->stop();
    QVERIFY(!m_cell->waitsForDevice());
}

QTEST_MAIN(TestPlaybackCellEmulator)
#include "tst_playbackcellemulator.moc"
