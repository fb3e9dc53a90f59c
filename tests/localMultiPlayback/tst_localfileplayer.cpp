/*
 * Tests the file player at two levels. The table-driven cases call the plain functions for speed
 * steps, button states, time text, seeking, file families and zoom areas, with no window involved.
 * The later cases drive a real player window by its buttons and wait for pictures from a short
 * record file. That file is generated once in initTestCase, after the configuration and the device
 * adapter are ready, and the cases share it without changing it.
 */
#include "common/appconfig.h"
#include "common/appidentity.h"
#include "device/sdk/qzkadapter.h"
#include "device/sdk/zkevents.h"
#include "device/session/devmsgdistributor.h"
#include "localMultiPlayback/localfileplayback.h"
#include "playback/widget_video.h"
#include "localMultiPlayback/widget_menu_openvideo.h"
#include "media/recordfile.h"
#include "media/testpatterngenerator.h"

#include <QDir>
#include <QListWidget>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include "testwait.h"

using namespace LocalFilePlayback;

// Area travels through the test tables as a QVariant, so it must be declared as a metatype before
// the first addColumn<Area>().
Q_DECLARE_METATYPE(LocalFilePlayback::Area)

class tst_LocalFilePlayer : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Written by initTestCase; the playing cases depend on it. The blank in its name is deliberate
    // input, as the list text and the capture name are compared with it.
    QString m_file;
    static constexpr int kFrames = 75; // three seconds at 25 pictures a second

    // The enabled check matters because click() on a disabled button does nothing. A failed check
    // leaves this helper but not the calling test, which runs on and is still reported as failed.
    static void click(Widget_Menu_OpenVideo &player, const char *name)
    {
        QToolButton *b = player.button(QLatin1String(name));
        QVERIFY(b);
        QVERIFY2(b->isEnabled(), name);
        b->click();
    }

private slots:
    void initTestCase()
    {
        initAppIdentity(QCoreApplication::applicationFilePath());
        appOrganizationName() = QStringLiteral("quillmar");
        AppConfig *config = AppConfig::instance();
        QVERIFY(config);
        // Captures go below the temporary folder, where captureSavesThePicture looks for them.
        config->picturePath.setValue(m_dir.filePath(QStringLiteral("pictures")));
        // Zero means success. The matching release is in cleanupTestCase, after the last case.
        QCOMPARE(QZKAdapterInit(0, 1), 0);

        m_file = m_dir.filePath(QStringLiteral("front door.rf"));
        auto gen = orvadex::media::TestPatternGenerator::create(176, 144, 25, "door");
        QVERIFY(gen);
        orvadex::media::RecordFileWriter writer;
        QVERIFY(writer.open(m_file.toStdString()));
        // An empty frame or a failed write ends the set-up here, so no playing case runs on a
        // shortened file.
        for (int i = 0; i < kFrames; ++i) {
            const auto frame = gen->nextFrame();
            QVERIFY(!frame.empty());
            QVERIFY(writer.write(frame.data(), frame.size()));
        }
        // Closing is checked too, and must come before the first player opens the file.
        QVERIFY(writer.close());
    }

    void cleanupTestCase()
    {
        QZKAdapterRelease();
    }

    // Each row gives a state with its expected slower and faster neighbours. States 4 to 7 are 1/2
    // to 1/16 and 16 to 19 are x 2 to x 16. The two scales join directly: faster from 1/2 (4)
    // gives x 2 (16) and slower from x 2 gives 1/2, without stopping at normal speed. Paused and
    // single frame step as normal speed does.
    void speedSteps_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("slow");
        QTest::addColumn<int>("fast");
        QTest::newRow("normal") << 1 << 4 << 16;
        QTest::newRow("paused") << 3 << 4 << 16;
        QTest::newRow("single frame") << 48 << 4 << 16;
        QTest::newRow("1/2") << 4 << 5 << 16;
        QTest::newRow("1/4") << 5 << 6 << 4;
        QTest::newRow("1/8") << 6 << 7 << 5;
        QTest::newRow("1/16 is the limit") << 7 << 7 << 6;
        QTest::newRow("x 2") << 16 << 4 << 17;
        QTest::newRow("x 4") << 17 << 16 << 18;
        QTest::newRow("x 8") << 18 << 17 << 19;
        QTest::newRow("x 16 is the limit") << 19 << 18 << 19;
        // State 20 cannot be reached by stepping, since x 16 stays at 19, and neither direction
        // leaves it.
        QTest::newRow("x 32 stays") << 20 << 20 << 20;
        QTest::newRow("stopped stays") << 2 << 2 << 2;
    }

    void speedSteps()
    {
        QFETCH(int, state);
        QFETCH(int, slow);
        QFETCH(int, fast);
        QCOMPARE(slower(state), slow);
        QCOMPARE(faster(state), fast);
    }

    // Known says whether the state has a button layout at all. It is independent of the text: x 32
    // has a text but no layout, while single frame has a layout but no text.
    void controlsAndSpeedText_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("known");
        QTest::addColumn<bool>("play");
        QTest::addColumn<bool>("pause");
        QTest::addColumn<bool>("others");
        QTest::addColumn<QString>("text");
        QTest::newRow("normal") << 1 << true << false << true << true << "";
        QTest::newRow("stopped") << 2 << true << true << false << false << "";
        QTest::newRow("paused") << 3 << true << true << false << true << "";
        QTest::newRow("1/16") << 7 << true << true << true << true << "1/16";
        QTest::newRow("x 2") << 16 << true << true << true << true << "x 2";
        QTest::newRow("x 32") << 20 << false << false << false << false << "x 32";
        QTest::newRow("single frame") << 48 << true << true << true << true << "";
        QTest::newRow("unknown") << 9 << false << false << false << false << "";
    }

    void controlsAndSpeedText()
    {
        QFETCH(int, state);
        QFETCH(bool, known);
        QFETCH(bool, play);
        QFETCH(bool, pause);
        QFETCH(bool, others);
        QFETCH(QString, text);
        const Controls c = controlsFor(state);
        QCOMPARE(c.known, known);
        // For an unknown state the other fields carry no meaning and are not compared.
        if (known) {
            QCOMPARE(c.play, play);
            QCOMPARE(c.pause, pause);
            QCOMPARE(c.others, others);
        }
        QCOMPARE(speedText(state), text);
    }

    // Times are in microseconds and fractions are cut off, not rounded: 3723999999 is 3723 whole
    // seconds, or 01:02:03. The slider runs in percent, and 3723999999 of 7200000000 is 51.7,
    // which gives 51. A length of zero must give 0 instead of a division, and a negative time
    // counts as the start.
    void timeTextSliderAndSeek_data()
    {
        QTest::addColumn<qint64>("elapsed");
        QTest::addColumn<quint64>("duration");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("slider");
        QTest::newRow("start") << qint64(0) << quint64(3000000) << "00:00:00/00:00:03" << 0;
        QTest::newRow("half") << qint64(1500000) << quint64(3000000) << "00:00:01/00:00:03" << 50;
        QTest::newRow("hours") << qint64(3723999999) << quint64(7200000000) << "01:02:03/02:00:00" << 51;
        QTest::newRow("unknown length") << qint64(2000000) << quint64(0) << "00:00:02/00:00:00" << 0;
        QTest::newRow("before the start") << qint64(-5) << quint64(3000000) << "00:00:00/00:00:03" << 0;
    }

    void timeTextSliderAndSeek()
    {
        QFETCH(qint64, elapsed);
        QFETCH(quint64, duration);
        QFETCH(QString, text);
        QFETCH(int, slider);
        QCOMPARE(timeText(elapsed, duration), text);
        QCOMPARE(sliderValue(elapsed, duration), slider);
    }

    // The percentage of the length is added to the start given last: 50 percent of 3000000 is
    // 1500000, plus 1000 makes 1501000.
    void seekPositions()
    {
        QCOMPARE(seekPosition(50, 3000000, 1000), quint64(1501000));
        QCOMPARE(seekPosition(0, 3000000, 1000), quint64(1000));
        QCOMPARE(seekPosition(100, 3000000, 1000), quint64(3001000));
        QCOMPARE(seekPosition(33, 1000, 0), quint64(330));
    }

    // The second family is recognised by a marker inside the name, which need not stand at the end
    // and is matched with its letter case. The paths are made up; no such files are created.
    void fileFamilies_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("family");
        QTest::newRow("own record file") << "/v/a.rf" << 0;
        QTest::newRow("second family") << "/v/cam.rm.264.mp4" << 1;
        QTest::newRow("marker inside") << "/v/x.rm.avi.mp4.bak" << 1;
        QTest::newRow("capital letters") << "/v/CAM.RM.264.MP4" << 0;
        QTest::newRow("rf marker") << "/v/a.rm.rf.mp4" << 1;
    }

    void fileFamilies()
    {
        QFETCH(QString, path);
        QFETCH(int, family);
        QCOMPARE(LocalFilePlayback::fileFamily(path), family);
    }

    // Areas hold left, top, right and bottom with both edges included, so 0 to 399 is 400 wide.
    // The band is drawn on the 800 x 400 view and scaled into the current area: with a 400 x 200
    // area the factor is 0.5, so 100 to 299 becomes 50 to 149 and 50 to 149 becomes 25 to 74.
    void zoomComposition_data()
    {
        QTest::addColumn<Area>("area");
        QTest::addColumn<Area>("band");
        QTest::addColumn<bool>("moved");
        QTest::addColumn<Area>("result");
        QTest::addColumn<bool>("whole");
        const Area empty;
        QTest::newRow("first zoom takes the band") << empty << Area{10, 20, 109, 99} << true << Area{10, 20, 109, 99} << false;
        QTest::newRow("next zoom maps into the area")
            << Area{0, 0, 399, 199} << Area{100, 50, 299, 149} << true << Area{50, 25, 149, 74} << false;
        // The 100 x 100 band would cut a piece of about 5 x 10 out of the 40 x 40 area, so the old
        // area is kept.
        QTest::newRow("too small is refused")
            << Area{0, 0, 39, 39} << Area{0, 0, 99, 99} << true << Area{0, 0, 39, 39} << false;
        QTest::newRow("click without a move shows the whole picture") << Area{0, 0, 399, 199} << empty << false << empty << true;
        // An empty band with movement is a drag too small to count. It differs from a plain click,
        // which drops the zoom.
        QTest::newRow("small drag keeps the zoom") << Area{0, 0, 399, 199} << empty << true << Area{0, 0, 399, 199} << false;
        QTest::newRow("small drag unzoomed shows the whole picture") << empty << empty << true << empty << true;
    }

    void zoomComposition()
    {
        QFETCH(Area, area);
        QFETCH(Area, band);
        QFETCH(bool, moved);
        QFETCH(Area, result);
        QFETCH(bool, whole);
        bool showWhole = false;
        QCOMPARE(composeZoom(area, band, moved, 800, 400, &showWhole), result);
        QCOMPARE(showWhole, whole);
    }

    void playsAFileWithSpeedSeekAndStop()
    {
        Widget_Menu_OpenVideo player(nullptr, nullptr);
        player.resize(866, 547);
        player.show();
        // Before a file is opened the player is stopped, with pause and slider disabled.
        QCOMPARE(player.playState(), int(Stopped));
        QVERIFY(!player.button(QStringLiteral("pauseBtn"))->isEnabled());
        QVERIFY(!player.videoSlider()->isEnabled());

        player.openFile(m_file, 0);
        QVERIFY(player.isFileOpen());
        QCOMPARE(player.playState(), int(Normal));
        QCOMPARE(player.fileFamily(), 0);
        QCOMPARE(player.listWidget()->count(), 1);
        QCOMPARE(player.listWidget()->item(0)->text(), QStringLiteral("front door.rf"));
        QVERIFY(!player.button(QStringLiteral("playBtn"))->isEnabled());
        // 75 pictures have 74 gaps of 40 ms, which makes 2960000 microseconds; the tolerance is
        // two gaps.
        QVERIFY(qAbs(qint64(player.duration()) - 2960000) <= 80000);
        // Pictures arrive while the event loop runs, so the case waits instead of checking at
        // once.
        QVERIFY(QTest::qWaitFor([&] { return player.renderSurface()->hasPicture(); }, kEventWaitMs));

        click(player, "slowBtn");
        QCOMPARE(player.playState(), int(Slow2));
        // From 1/2 one step up leads straight to x 2, as in speedSteps.
        click(player, "fastBtn");
        QCOMPARE(player.playState(), int(Fast2));
        click(player, "pauseBtn");
        QCOMPARE(player.playState(), int(Paused));
        click(player, "slowBtn");
        QCOMPARE(player.playState(), int(Slow2));
        click(player, "single_stepBtn");
        QCOMPARE(player.playState(), int(SingleFrame));
        click(player, "playBtn");
        QCOMPARE(player.playState(), int(Normal));

        // Seek to the middle; the next tick shows a time there.
        player.videoSlider()->setValue(50);
        // Setting the value does not emit the slider's release signal, so the slot is called by
        // name. The timer slot follows at once to refresh the label without waiting for a tick. A
        // name that no longer matches fails at run time, not when compiling.
        QMetaObject::invokeMethod(&player, "videoSliderReleased");
        QMetaObject::invokeMethod(&player, "OnTimer");
        // Half of about 2.96 s is 1.48 s, shown as 1. Playback goes on meanwhile, so 2 is accepted
        // too; the length itself is cut to 2.
        QVERIFY2(player.timeLabelText().startsWith(QStringLiteral("00:00:01/00:00:02"))
                     || player.timeLabelText().startsWith(QStringLiteral("00:00:02/00:00:02")),
                 qPrintable(player.timeLabelText()));

        // Listing the same file again selects the existing entry.
        player.openFile(m_file, 0);
        QCOMPARE(player.listWidget()->count(), 1);

        click(player, "stopBtn");
        QCOMPARE(player.playState(), int(Stopped));
        QVERIFY(!player.isFileOpen());
        QCOMPARE(player.timeLabelText(), QStringLiteral("00:00:00/00:00:00"));
        QCOMPARE(player.videoSlider()->value(), 0);
        // The entry stays in the list after stopping but loses its icon.
        QVERIFY(player.listWidget()->item(0)->icon().isNull());
    }

    // Two steps lead from normal to x 4, so the three seconds pass in under one. The player must
    // then close the file by itself.
    void endOfFileStops()
    {
        Widget_Menu_OpenVideo player(nullptr, nullptr);
        player.openFile(m_file, 0);
        QVERIFY(player.isFileOpen());
        click(player, "fastBtn");
        click(player, "fastBtn");
        QVERIFY(QTest::qWaitFor([&] { return !player.isFileOpen(); }, kEventWaitMs));
        QCOMPARE(player.playState(), int(Stopped));
    }

    void missingAndUnreadableFiles()
    {
        Widget_Menu_OpenVideo player(nullptr, nullptr);
        const QString gone = m_dir.filePath(QStringLiteral("gone.rf"));
        QFile f(gone);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a record file");
        // Closed before opening, so that the player finds the text on disk.
        f.close();
        player.openFile(gone, 0);
        QCOMPARE(player.playState(), int(Stopped));
        // A file that exists but cannot be played stays listed; below, the same entry goes once
        // its file is gone.
        QCOMPARE(player.listWidget()->count(), 1);

        QVERIFY(QFile::remove(gone));
        player.listWidget()->setCurrentRow(0);
        // The slot is found by its signature, so the argument has to be named as quint64.
        QMetaObject::invokeMethod(&player, "play", Q_ARG(quint64, 0));
        QCOMPARE(player.listWidget()->count(), 0);
        QCOMPARE(player.playState(), int(Stopped));
    }

    void captureSavesThePicture()
    {
        Widget_Menu_OpenVideo player(nullptr, nullptr);
        player.show();
        player.openFile(m_file, 0);
        // A capture needs a picture on the surface, so this waits for the first one.
        QVERIFY(QTest::qWaitFor([&] { return player.renderSurface()->hasPicture(); }, kEventWaitMs));
        click(player, "captureBtn");
        QDir pictures(m_dir.filePath(QStringLiteral("pictures")));
        const QStringList days = pictures.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        // Captures are sorted into subfolders, and the counts of one hold because no other case
        // here captures.
        QCOMPARE(days.size(), 1);
        const QStringList shots = QDir(pictures.filePath(days.first())).entryList({QStringLiteral("*.png")});
        QCOMPARE(shots.size(), 1);
        QVERIFY(shots.first().startsWith(QStringLiteral("front door_")));
    }

    void zoomIsLeftOnStopAndStartsAfresh()
    {
        Widget_Menu_OpenVideo player(nullptr, nullptr);
        player.resize(866, 547);
        player.show();
        player.openFile(m_file, 0);
        QVERIFY(QTest::qWaitFor([&] { return player.renderSurface()->hasPicture(); }, kEventWaitMs));
        click(player, "zoomBtn");
        QVERIFY(player.zoomMode());
        QWidget *surface = player.renderSurface();
        // With no zoom before it, the dragged band becomes the area unchanged, as in the first row
        // of zoomComposition_data. The extra parentheses below keep the macro from splitting the
        // braces at their commas.
        QTest::mousePress(surface, Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseMove(surface, QPoint(200, 150));
        QTest::mouseRelease(surface, Qt::LeftButton, {}, QPoint(200, 150));
        QCOMPARE(player.zoomArea(), (Area{10, 10, 200, 150}));
        click(player, "stopBtn");
        QVERIFY(!player.zoomMode());
        QVERIFY(!player.zoomArea().isValid());
    }

    void oneSoundAtATime()
    {
        // Declared before the players, so it is destroyed after them.
        DevMsgDistributor distributor;
        // The setting belongs to the shared configuration, not to a player, so it is put back to
        // false at the end for the cases that follow.
        AppConfig::instance()->enableMultiSound.setValue(false);
        Widget_Menu_OpenVideo first(nullptr, nullptr);
        Widget_Menu_OpenVideo second(nullptr, nullptr);
        first.openFile(m_file, 0);
        second.openFile(m_file, 0);
        click(first, "soundBtn");
        QVERIFY(first.soundOn());
        // With multiple sounds off, switching one player on must silence the other without a click
        // on it.
        click(second, "soundBtn");
        QVERIFY(second.soundOn());
        QVERIFY2(!first.soundOn(), "the other player falls silent");

        AppConfig::instance()->enableMultiSound.setValue(true);
        click(first, "soundBtn");
        QVERIFY(first.soundOn());
        QVERIFY(second.soundOn());
        AppConfig::instance()->enableMultiSound.setValue(false);
    }

    void soundFollowsTheButton()
    {
        Widget_Menu_OpenVideo player(nullptr, nullptr);
        player.openFile(m_file, 0);
        QVERIFY(!player.soundOn());
        click(player, "soundBtn");
        QVERIFY(player.soundOn());
        // The choice carries over to the next file.
        click(player, "stopBtn");
        // Stopping silences the player but keeps the choice, which takes effect again when the
        // next file opens.
        QVERIFY(!player.soundOn());
        player.openFile(m_file, 0);
        QVERIFY(player.soundOn());
        click(player, "soundBtn");
        QVERIFY(!player.soundOn());
    }
};

// Creates the application object first, which initTestCase needs for applicationFilePath().
QTEST_MAIN(tst_LocalFilePlayer)
#include "tst_localfileplayer.moc"
