// The local playback page end to end: four channels of an emulated recorder record through the
// console's engine; the page finds their day, puts them into four panes and plays them in step
// under one master clock (none ahead of it, all at one instant after a seek, the pictures they
// show within one frame interval of each other), then one pane alone captures a picture and
// records a clip that libavformat opens; a day search while a pane plays keeps its files, a
// channel closed everywhere stops its pane, and the recorder going offline stops none. The
// page's picture while it plays is saved for a look (set ORVADEX_SCREENSHOT_DIR; under Xvfb with
// xcb).
#include "localplaybacktestsupport.h"
#include "net/zknet.h"
#include "testwait.h"
#include "localrecord/recordenginethread.h"

#include "../localrecord/recordemulatortestsupport.h"
#include "../localrecord/recordfiledurations.h"

#include "device/sdk/qzkadapter.h"
#include "localrecord/filesearch.h"
#include "localrecord/wallclock.h"
#include "device/sdk/qzkfactory.h"
#include "device/sdk/zkevents.h"
#include "device/session/devmsgdistributor.h"
#include "device/session/zksubsystemhooks.h"
#include "localMultiPlayback/localplaybackpages.h"
#include "localMultiPlayback/widget_local_playback.h"
#include "localMultiPlayback/widget_local_playback_video.h"
#include "localMultiPlayback/widget_localplayback_timectrl.h"
#include "localrecord/zklocalrecordoperator.h"
#include "localrecord/zklocalrecordrunninginfomodel.h"
#include "localrecord/zklocalrecordschedule.h"
#include "db/zkchannelright.h"
#include "db/zkcuruserright.h"
#include "db/zkrightactions.h"
#include "playback/widget_video.h"
#include "widgets/zkcalendar.h"

#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QThread>
#include <QToolButton>
#include <QScopeGuard>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <array>
#include <ctime>
#include <limits>

using orvadex::emu::Emulator;

namespace {
constexpr int kChannels = 4;
constexpr qint64 kFrameIntervalUs = 1000000 / 25;

qint64 playedUs(const Widget_local_Playback_Video *pane)
{
    return QZKAdapterGetCurPlayedTime(pane->playObject(), pane->playHandle(), 256, 0);
}

// Counts the ends of one device's session, as the session tells the views before it closes.
class SessionEnds : public ZKChainedHooks
{
public:
    explicit SessionEnds(const ZKDevice *device) : m_device(device) { install(); }
    void closeDeviceChannels(ZKDevice *device) override
    {
        if (device == m_device)
            ++count;
        next()->closeDeviceChannels(device);
    }
    int count = 0;

private:
    const ZKDevice *m_device;
};
} // namespace

class tst_LocalPlaybackEmulator : public QObject
{
    Q_OBJECT

    std::unique_ptr<Emulator> m_emu;
    LocalPlaybackFixture m_fx;
    ZKDevice *m_device = nullptr;
    ZKGroupDevice *m_groupDevice = nullptr;
    QDate m_day;

    // Checks the four channels and searches their day.
    void searchAll(widget_local_playback &page)
    {
        for (int i = 0; i < kChannels; ++i)
            QVERIFY(m_fx.check(m_groupDevice->channels().at(i)));
        page.calendar()->setSelectedDate(m_day);
        page.searchRecFilesByDay();
        for (int i = 0; i < kChannels; ++i) {
            QVERIFY(page.videos().at(i)->hasFiles());
            QVERIFY(page.timeCtrl()->barRecordCount(i) > 0);
        }
    }

private slots:
    void initTestCase()
    {
        qputenv("ORVADEX_SILENT_AUDIO", "1");
        QCOMPARE(QZKAdapterPreInit(), 0);
        QCOMPARE(QZKAdapterInit(0, 1), 0);
        // A stream request waits for the emulator to make the channel's first pictures: a loaded
        // machine's time, not the usual five seconds (a session takes it at its login).
        ZKNetSetTimeout(kEventWaitMs);
        orvadex::emu::Options options;
        options.devices = 1;
        options.testPattern = true; // four decoders keep up on a loaded machine
        m_emu = std::make_unique<Emulator>(options);
        orvadex::emu::DeviceSpec spec = Emulator::demoSpec(0);
        spec.name = "recorder";
        spec.channels = spec.analogChannels = kChannels;
        spec.zeroChannel = false;
        m_emu->setSpec(0, spec);
        QString error;
        QVERIFY2(m_emu->start(&error), qPrintable(error));
        QVERIFY(m_fx.setUp());
        registerLocalPlaybackPages();
        ZKTreeModel::getInstance()->refreshSavePaths();
        AppConfig::instance()->recordType.setValue(2); // MP4, which libavformat reads back
        AppConfig::instance()->autoOpenSound.setValue(false);

        m_groupDevice = m_fx.addDevice(QStringLiteral("Recorder"), kChannels, m_emu->port(0));
        QVERIFY(m_groupDevice);
        m_device = m_groupDevice->device();
        QTRY_COMPARE_WITH_TIMEOUT(m_device->status(), int(ZKDevice::Online), kEventWaitMs);

        // Every channel records for a few seconds through the console's engine.
        armAlwaysRecording(m_groupDevice->channels());
        if (QTest::currentTestFailed())
            return;
        ZKLocalRecordOperator *engine = ZKLocalRecordOperator::getInstance();
        RecordEngineThread engineThread(engine);
        // Every channel writes its file (a loaded machine starts them seconds apart) before the
        // span all four record together.
        const auto writesAFile = [&](const ZKGroupChannel *channel) {
            const QStringList files = m_fx.tree()->recordFilesOfChannel(channel->ID);
            return std::any_of(files.begin(), files.end(), [](const QString &f) { return QFileInfo(f).size() > 0; });
        };
        for (ZKGroupChannel *channel : m_groupDevice->channels())
            QTRY_VERIFY_WITH_TIMEOUT(writesAFile(channel), kEventWaitMs);
        QTest::qWait(8000);
        QVERIFY(engineThread.stop());
        for (ZKGroupChannel *channel : m_groupDevice->channels())
            QTRY_VERIFY_WITH_TIMEOUT(!m_fx.tree()->recordFilesOfChannel(channel->ID).isEmpty(), kEventWaitMs);
        const QList<QDate> days = m_fx.tree()->recordDaysOfChannel(m_fx.copyOf(m_groupDevice->channels().first()));
        QVERIFY(!days.isEmpty());
        m_day = days.first();
    }

    void cleanupTestCase()
    {
        m_fx.tearDown();
        m_emu.reset();
        QZKAdapterRelease();
    }

    void init() { m_fx.tree()->clearCheckedChannels(); }

    void fourPanesPlayInStepAndSeekTogether()
    {
        NoticeCatcher notices;
        widget_local_playback page;
        page.resize(1100, 760);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page, kEventWaitMs));
        searchAll(page);
        page.synchronousBox()->setChecked(true);
        page.play();
        QVERIFY2(page.masterContext(), qPrintable(notices.texts.join(QLatin1Char('|'))));
        QCOMPARE(page.masterWindow(), kChannels - 1);
        QVERIFY(page.isPlaying());
        QVERIFY(page.synchronousTimerRunning());
        for (int i = 0; i < kChannels; ++i) {
            QVERIFY(page.videos().at(i)->playHandle());
            QVERIFY(page.videos().at(i)->isSynchronous());
        }
        QVERIFY(!page.synchronousBox()->isEnabled());
        for (int i = 0; i < kChannels; ++i)
            QTRY_VERIFY_WITH_TIMEOUT(page.videos().at(i)->videoSurface()->hasPicture(), kEventWaitMs);

        // One clock drives the group: no pane shows a picture later than the master's time.
        auto noPaneAhead = [&]() {
            const qint64 master = QZKAdapterGetCurPlayedTime(page.masterSession(), page.masterContext()->instance,
                                                             256, page.masterWindow());
            if (master <= 0)
                return false;
            for (int i = 0; i < kChannels; ++i)
                if (playedUs(page.videos().at(i)) > master + kFrameIntervalUs)
                    return false;
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(noPaneAhead(), kEventWaitMs);

        // The record bars follow the master's time.
        QTRY_VERIFY_WITH_TIMEOUT(page.timeCtrl()->bars()->bar(0)->timeLabel()->playPosition() >= 0, kEventWaitMs);

        // A seek puts every pane at the same instant of the day, one that all four recorded (a
        // loaded machine may start the channels' recordings seconds apart).
        QDateTime latestStart;
        QDateTime earliestEnd;
        for (int i = 0; i < kChannels; ++i) {
            const QList<RecordFileItem *> *files = m_fx.tree()->windowFiles(page.videos().at(i)->windowIndex());
            QVERIFY(files && !files->isEmpty());
            if (!latestStart.isValid() || files->first()->start > latestStart)
                latestStart = files->first()->start;
            if (!earliestEnd.isValid() || files->last()->end < earliestEnd)
                earliestEnd = files->last()->end;
        }
        // The group is paused for the seek, so that the panes stay where it put them however long
        // a loaded machine takes to look: each shows the target's picture (the first at or after
        // it, a little later where a busy recorder missed frames) and holds it.
        page.pause();
        constexpr qint64 kLateFirstPictureUs = 500000;
        const QDateTime target = latestStart.addSecs(2);
        const qint64 targetUs = FileSearch::dateTimeToMicroseconds(target);
        for (int i = 0; i < kChannels; ++i) {
            const QList<RecordFileItem *> *files = m_fx.tree()->windowFiles(page.videos().at(i)->windowIndex());
            QStringList spans;
            for (const RecordFileItem *f : *files)
                spans << f->start.toString(Qt::ISODateWithMs) + QLatin1Char('/') + f->end.toString(Qt::ISODateWithMs);
            QVERIFY2(std::any_of(files->begin(), files->end(),
                                 [&](const RecordFileItem *f) { return f->start <= target && target <= f->end; }),
                     qPrintable(QStringLiteral("pane %1 has no recording at the target %2: %3")
                                    .arg(i)
                                    .arg(target.toString(Qt::ISODateWithMs), spans.join(QLatin1Char(' ')))));
        }
        const WallClock::LocalDay day(target.date());
        page.changePlayPos(int(day.positionOf(WallClock::placeRecording(target, target, {}, 0).start)), 0);
        const auto atTarget = [&](int i) {
            const qint64 us = playedUs(page.videos().at(i));
            return us >= targetUs && us < targetUs + kLateFirstPictureUs;
        };
        for (int i = 0; i < kChannels; ++i)
            QTRY_VERIFY2_WITH_TIMEOUT(atTarget(i), qPrintable(QStringLiteral("pane %1 at %2 us, the target at %3 us")
                                                                  .arg(i)
                                                                  .arg(playedUs(page.videos().at(i)))
                                                                  .arg(targetUs)),
                                      kEventWaitMs);
        page.play();

        // The pictures the four panes show come within one frame interval of each other. Each
        // pane's time is read twice; when none changed in between, the first reading is of one
        // instant for all four. A pane held up by a busy machine holds the group back, but one
        // that shows nothing for a second is not waited for (a stalled device): each sample may
        // wait for the four to come together. The samples are taken while every channel still
        // has recording: on a loaded machine the recordings start seconds apart and may be split
        // into files, and a pane between two files or past its last one shows no time at all.
        for (int i = 0; i < kChannels; ++i)
            QTRY_VERIFY_WITH_TIMEOUT(playedUs(page.videos().at(i)) > targetUs + 500000, kEventWaitMs);
        const qint64 commonEndUs = FileSearch::dateTimeToMicroseconds(earliestEnd) - kFrameIntervalUs;
        constexpr int kSamples = 25;
        constexpr int kFewestSamples = 3;
        int together = 0;
        bool ended = false;
        QStringList apart; // the latest spreads read while waiting, in us
        while (together < kSamples && !ended) {
            const bool cameTogether = QTest::qWaitFor(
                [&] {
                    std::array<qint64, kChannels> first{};
                    std::array<qint64, kChannels> again{};
                    for (int i = 0; i < kChannels; ++i)
                        first[size_t(i)] = playedUs(page.videos().at(i));
                    for (int i = 0; i < kChannels; ++i)
                        again[size_t(i)] = playedUs(page.videos().at(i));
                    const auto [low, high] = std::minmax_element(first.begin(), first.end());
                    if (*high >= commonEndUs) {
                        ended = true; // a channel's recording ends here
                        return true;
                    }
                    if (first != again || *low <= 0)
                        return false; // a pane moved on while they were read, or is between two files
                    apart << QString::number(*high - *low);
                    if (apart.size() > 20)
                        apart.removeFirst();
                    return *high - *low <= kFrameIntervalUs;
                },
                kEventWaitMs);
            QVERIFY2(cameTogether, qPrintable(QStringLiteral("spreads in us: ") + apart.join(QLatin1Char(' '))));
            if (!ended) {
                ++together;
                QTest::qWait(50);
            }
        }
        QVERIFY2(together >= kFewestSamples,
                 qPrintable(QStringLiteral("%1 samples before the recordings' common end").arg(together)));

        // Page-wide speed: pause, then faster from pause is x2.
        page.pause();
        QCOMPARE(page.synchronousSpeed(), 3);
        page.fast();
        QCOMPARE(page.speedLabel()->text(), QStringLiteral("x 2"));
        page.play();
        QCOMPARE(page.synchronousSpeed(), 1);

        if (const QByteArray dir = qgetenv("ORVADEX_SCREENSHOT_DIR"); !dir.isEmpty())
            page.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/localplayback-sync.png"));

        page.stop();
        QVERIFY(!page.isPlaying());
        QCOMPARE(page.masterContext(), nullptr);
        QVERIFY(page.synchronousBox()->isChecked());
        QVERIFY(page.controlButton(QStringLiteral("m_pBtnPause"))->isEnabled());
        QVERIFY(page.synchronousBox()->isEnabled());
        page.synchronousBox()->setChecked(false);
    }

    void onePaneCapturesRecordsAndKeepsItsFilesOnASearch()
    {
        NoticeCatcher notices;
        widget_local_playback page;
        page.resize(1100, 760);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page, kEventWaitMs));
        searchAll(page);
        Widget_local_Playback_Video *pane = page.videos().at(0);
        pane->play();
        QVERIFY(pane->playHandle());
        QVERIFY(!pane->isSynchronous());
        QVERIFY(pane->progressTimer()->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(pane->videoSurface()->hasPicture(), kEventWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(playedUs(pane) > 0, kEventWaitMs);
        // Held where it is whenever nothing needs it to play: a pane at the end of its files
        // stops, and on a loaded machine the few seconds recorded run out while the test waits
        // for its turns (the capture and the clip's start alone may take longer).
        pane->pause();
        pane->setSelected(true);

        // Capture: a picture file that opens as an image.
        notices.texts.clear();
        pane->capture();
        QCOMPARE(notices.texts.size(), 1);
        const QString picture = notices.texts.first();
        QTRY_VERIFY_WITH_TIMEOUT(!QImage(picture).isNull(), kEventWaitMs);

        // An operator who may play the channel back but not capture or record it is told so in
        // the one form every page uses (the pane named the channel first, as if it lacked the
        // right), and nothing is written.
        {
            m_fx.loginOperatorWithout({});
            auto *right = new ZKChannelRight;
            right->setAll(Model_ServiceLocator::curUser()->ID, pane->channel()->ID);
            right->Capture = false;
            right->Record = false;
            Model_ServiceLocator::curUserRight()->channelRights().append(right);
            QStringList refusals;
            ZKRights::setRefusalObserver([&refusals](ZKRights::Right, const QString &text) { refusals << text; });
            const auto forget = qScopeGuard([this] {
                ZKRights::setRefusalObserver({});
                m_fx.loginAdmin();
            });
            notices.texts.clear();
            pane->capture();
            pane->record();
            QCOMPARE(refusals, (QStringList{QStringLiteral("You do not have the Capture right on this channel."),
                                            QStringLiteral("You do not have the Record right on this channel.")}));
            QCOMPARE(refusals, (QStringList{ZKRights::refusalText(ZKRights::Capture), ZKRights::refusalText(ZKRights::Record)}));
            QVERIFY(notices.texts.isEmpty());
            QVERIFY(!pane->isRecording());
        }

        // A clip stopped before a picture came (the pane is paused) is over all the same: the
        // pane can record again and no empty file stays.
        notices.texts.clear();
        pane->record();
        QVERIFY(pane->isRecording());
        const QString emptyClip = pane->recordFile();
        pane->record();
        QVERIFY(!pane->isRecording());
        QCOMPARE(notices.texts.size(), 2);
        QVERIFY2(notices.texts.last().contains(uiText(8495)), qPrintable(notices.texts.last()));
        QVERIFY(!QFile::exists(emptyClip));

        // A clip of the played file that libavformat opens.
        notices.texts.clear();
        pane->record();
        QVERIFY(pane->isRecording());
        QCOMPARE(notices.texts, QStringList{uiText(1255)});
        // The clip's file begins at the first key frame the pane plays (a recording a loaded
        // machine made may hold them seconds apart), and is recorded while the pane plays on for
        // a while, however slowly a loaded machine plays.
        pane->play();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(pane->recordFile()).size() > 0, kEventWaitMs);
        const qint64 recordFrom = playedUs(pane);
        QTRY_VERIFY_WITH_TIMEOUT(playedUs(pane) - recordFrom > 2000000, kEventWaitMs);
        notices.texts.clear();
        pane->record();
        QVERIFY(!pane->isRecording());
        QCOMPARE(notices.texts, QStringList{pane->recordFile()});
        pane->pause();
        QVERIFY(pane->playHandle());
        QTRY_VERIFY_WITH_TIMEOUT(libavDurationUs(pane->recordFile()) > 500000, kEventWaitMs);

        // A day search while the pane plays changes nothing and says why.
        notices.texts.clear();
        QVERIFY(m_fx.check(m_groupDevice->channels().at(2)));
        page.searchRecFilesByDay();
        QCOMPARE(notices.texts, QStringList{uiText(3940)});
        QVERIFY(pane->playHandle());
        QVERIFY(page.timeCtrl()->barRecordCount(0) > 0);
        QVERIFY(page.videos().at(1)->hasFiles());
        m_fx.tree()->clearCheckedChannels();

        // Speeds of the pane alone, shown on the page's label.
        pane->fast();
        QCOMPARE(pane->playMode(), 16);
        QCOMPARE(page.speedLabel()->text(), QStringLiteral("x 2"));
        pane->slow();
        QCOMPARE(pane->playMode(), 4);
        QCOMPARE(page.speedLabel()->text(), QStringLiteral("1/2"));
        pane->pause(); // held again, so that it still plays when the other pane's channel goes

        // Pane 1 plays; its channel is closed everywhere (taken out of the device tree).
        Widget_local_Playback_Video *second = page.videos().at(1);
        second->play();
        QVERIFY(second->playHandle());
        ZKGroupChannel *real = m_groupDevice->channels().at(1);
        if (DevMsgDistributor *distributor = DevMsgDistributor::instance())
            distributor->closeChannel(real);
        else
            page.stopChannel(real);
        QVERIFY(!second->playHandle());
        QCOMPARE(second->channel(), nullptr);
        QVERIFY(pane->playHandle()); // the other channel plays on

        page.stop();
        QVERIFY(!page.isPlaying());
        QVERIFY(page.calendar()->isEnabled());
    }

    // The player gives up on the pane's clip (the disk refused it): the pane stops recording,
    // the message names the channel and the player's reason, and the clip written until then
    // stays with its picture, as it plays.
    void aClipThePlayerGaveUpOnStopsWithTheReason()
    {
        NoticeCatcher notices;
        widget_local_playback page;
        page.resize(1100, 760);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page, kEventWaitMs));
        searchAll(page);
        Widget_local_Playback_Video *pane = page.videos().at(0);
        pane->play();
        QVERIFY(pane->playHandle());
        QTRY_VERIFY_WITH_TIMEOUT(playedUs(pane) > 0, kEventWaitMs);
        pane->record();
        QVERIFY(pane->isRecording());
        const QString clip = pane->recordFile();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(clip).size() > 0, kEventWaitMs);
        // Held where it is, so that the end of the file does not close the clip first.
        pane->pause();

        notices.texts.clear();
        const QString reason = QStringLiteral("write error: No space left on device");
        QCoreApplication::postEvent(pane, new QRecordErrorEvent(pane->playObject()->filePlay, reason, ENOSPC));
        QTRY_VERIFY_WITH_TIMEOUT(!pane->isRecording(), kEventWaitMs);
        const ZKGroupChannel *channel = pane->channel();
        const QString name = channel->groupDevice() ? channel->groupDevice()->Name + QLatin1Char('/') + channel->Name
                                                    : channel->Name;
        QCOMPARE(notices.texts, (QStringList{uiText(8477).arg(name, reason, QDir::toNativeSeparators(clip)), clip}));
        QVERIFY2(FileSearch::recordingPlays(clip), qPrintable(clip));
        QVERIFY(pane->playHandle()); // the file stays open
        page.stop();
    }

    // The recorder goes offline under a playing pane (its network drops and, back, it cannot be
    // read at its login, so the session logs out to try again): the pane plays the PC's own
    // recording on.
    void aPanePlaysOnWhenItsRecorderGoesOffline()
    {
        NoticeCatcher notices;
        widget_local_playback page;
        page.resize(1100, 760);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page, kEventWaitMs));
        searchAll(page);
        Widget_local_Playback_Video *pane = page.videos().at(0);
        ZKGroupChannel *played = pane->channel();
        pane->play();
        QVERIFY(pane->playHandle());
        QTRY_VERIFY_WITH_TIMEOUT(playedUs(pane) > 0, kEventWaitMs);
        // Held while the session goes, so that the end of its files does not stop it first.
        pane->pause();

        SessionEnds ends(m_device);
        m_emu->setFault(0, orvadex::emu::Fault::ShortDevInfo);
        auto healed = qScopeGuard([this] { m_emu->setFault(0, orvadex::emu::Fault::None); });
        m_emu->dropConnections(0);
        QTRY_VERIFY_WITH_TIMEOUT(ends.count > 0, kEventWaitMs);
        QVERIFY(m_device->status() != int(ZKDevice::Online));
        QVERIFY(pane->playHandle());
        QCOMPARE(pane->channel(), played);
        QVERIFY(page.isPlaying());
        QVERIFY(page.timeCtrl()->barRecordCount(0) > 0);

        // And it still plays.
        const qint64 heldAt = playedUs(pane);
        pane->play();
        QTRY_VERIFY_WITH_TIMEOUT(playedUs(pane) > heldAt, kEventWaitMs);
        page.stop();
        QVERIFY(!page.isPlaying());
    }
};

QTEST_MAIN(tst_LocalPlaybackEmulator)
#include "tst_localplaybackemulator.moc"
