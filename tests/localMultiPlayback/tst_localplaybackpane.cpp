// A local playback pane without a player: the speed steps, the enabling of its controls, the
// byte layout of its capture and clip requests (and paths that do not fit), its button bar at
// three widths, selection without a channel, and drops that come from no pane of its page.
#include "localplaybacktestsupport.h"

#include "localMultiPlayback/widget_local_playback.h"
#include "localMultiPlayback/widget_local_playback_video.h"
#include "localMultiPlayback/widget_local_playback_videos.h"
#include "localMultiPlayback/widget_localvideo_controlbar.h"
#include "playback/playbackzoom.h"

#include <QAction>
#include <QMimeData>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include <cstring>

namespace {
// Copies four bytes out in the machine's own byte order. memcpy works at an offset of any
// alignment, but nothing checks the range, so offset + 4 must stay within the block.
qint32 wordAt(const QByteArray &block, int offset)
{
    qint32 v = 0;
    std::memcpy(&v, block.constData() + offset, sizeof v);
    return v;
}

// Reads up to the first zero byte. Since the blocks below are filled with 0x55 first, a path
// written without its terminator would run on into the bytes behind it and fail the comparison.
QString pathAt(const QByteArray &block, int offset)
{
    return QString::fromUtf8(block.constData() + offset);
}
} // namespace

// Each case builds the panes it needs and hands them a local pointer that stands for the page's
// selected pane, so no selection carries over between cases. Only the selection case takes a
// device from the shared fixture; the speed, request and zoom cases call functions that need no
// pane at all.
class tst_LocalPlaybackPane : public QObject
{
    Q_OBJECT

    LocalPlaybackFixture m_fx;

private slots:
    // When this check fails, Qt Test runs none of the cases, so they may rely on the fixture being
    // ready.
    void initTestCase() { QVERIFY(m_fx.setUp()); }
    void cleanupTestCase() { m_fx.tearDown(); }

    // From slowest to fastest the modes run 7, 6, 5, 4, 16, 17, 18, 19. Modes 1, 3 and 48 stand
    // between 4 and 16: slow takes them to 4, fast to 16. An empty label means that the mode shows
    // no speed text.
    void speedSteps_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("afterSlow");
        QTest::addColumn<int>("afterFast");
        QTest::addColumn<QString>("label");
        QTest::newRow("normal") << 1 << 4 << 16 << QString();
        QTest::newRow("pause") << 3 << 4 << 16 << QString();
        QTest::newRow("single") << 48 << 4 << 16 << QString();
        // The buttons never step back to normal speed: fast from 1/2 goes straight to 16, and slow
        // from x 2 straight to 4.
        QTest::newRow("1/2 jumps to x2") << 4 << 5 << 16 << QStringLiteral("1/2");
        QTest::newRow("1/4") << 5 << 6 << 4 << QStringLiteral("1/4");
        QTest::newRow("1/8") << 6 << 7 << 5 << QStringLiteral("1/8");
        QTest::newRow("1/16 stays") << 7 << 7 << 6 << QStringLiteral("1/16");
        QTest::newRow("x2 jumps to 1/2") << 16 << 4 << 17 << QStringLiteral("x 2");
        QTest::newRow("x4") << 17 << 16 << 18 << QStringLiteral("x 4");
        QTest::newRow("x8") << 18 << 17 << 19 << QStringLiteral("x 8");
        QTest::newRow("x16 stays") << 19 << 18 << 19 << QStringLiteral("x 16");
        // A stopped pane has no speed to change, so both steps return the mode they were given.
        QTest::newRow("stopped") << 2 << 2 << 2 << QString();
        // A mode can have a label without being on the ladder: 20 reads "x 32", yet both steps
        // leave it as it is rather than falling back to x 16.
        QTest::newRow("x32 unknown to the buttons") << 20 << 20 << 20 << QStringLiteral("x 32");
    }
    void speedSteps()
    {
        QFETCH(int, mode);
        QFETCH(int, afterSlow);
        QFETCH(int, afterFast);
        QFETCH(QString, label);
        QCOMPARE(Widget_local_Playback_Video::slowModeAfter(mode), afterSlow);
        QCOMPARE(Widget_local_Playback_Video::fastModeAfter(mode), afterFast);
        QCOMPARE(widget_local_playback::speedText(mode), label);
    }

    void controlsFollowModeAndSynchronousFlag_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("sync");
        QTest::addColumn<bool>("hasFiles");
        QTest::addColumn<QString>("enabled"); // play pause stop fast slow single | zoom capture record sound
        QTest::newRow("normal") << 1 << false << true << QStringLiteral("011111|1111");
        // Files matter once playback has stopped: with them play alone is enabled, without them
        // nothing is.
        QTest::newRow("stopped with files") << 2 << false << true << QStringLiteral("100000|0000");
        QTest::newRow("stopped without files") << 2 << false << false << QStringLiteral("000000|0000");
        QTest::newRow("paused") << 3 << false << true << QStringLiteral("101111|1111");
        QTest::newRow("slow") << 5 << false << true << QStringLiteral("111111|1111");
        QTest::newRow("single frame") << 48 << false << true << QStringLiteral("111111|1111");
        // Under synchronous playback the six playback controls of the pane are all off, while the
        // group after the bar still follows the mode.
        QTest::newRow("synchronous normal") << 1 << true << true << QStringLiteral("000000|1111");
        // Pausing differs by flag: a pane paused on its own keeps zoom, capture, record and sound,
        // a synchronously paused one loses them.
        QTest::newRow("synchronous paused") << 3 << true << true << QStringLiteral("000000|0000");
        QTest::newRow("synchronous fast") << 17 << true << true << QStringLiteral("000000|1111");
    }
    void controlsFollowModeAndSynchronousFlag()
    {
        QFETCH(int, mode);
        QFETCH(bool, sync);
        QFETCH(bool, hasFiles);
        QFETCH(QString, enabled);
        // Declared before the pane, which is given its address, so that it outlives the pane.
        Widget_local_Playback_Video *current = nullptr;
        Widget_local_Playback_Video pane(nullptr, &current, nullptr);
        pane.setHasFiles(hasFiles);
        pane.updatePlayControls(mode, sync);
        const QStringList names{QStringLiteral("play"), QStringLiteral("pause"), QStringLiteral("stop"),
                                QStringLiteral("fast"), QStringLiteral("slow"), QStringLiteral("single"),
                                QStringLiteral("zoom"), QStringLiteral("capture"), QStringLiteral("record"),
                                QStringLiteral("sound")};
        // The states are gathered into one string so that a failure shows the whole pattern and
        // not just the first wrong control.
        QString got;
        for (int i = 0; i < names.size(); ++i) {
            // Index 6 is zoom, the first control of the second group; the bar goes in before it to
            // match the expected text.
            if (i == 6)
                got += QLatin1Char('|');
            QToolButton *b = pane.button(names.at(i));
            QVERIFY(b);
            // A control can be reached through its action as well as its button, so the two must
            // never disagree.
            QCOMPARE(pane.action(names.at(i))->isEnabled(), b->isEnabled());
            got += b->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        }
        QCOMPARE(got, enabled);
    }

    void captureAndClipRequestsAreByteExact()
    {
        // The non-zero fill shows which bytes are really written: a zero expected below cannot be
        // there by chance.
        QByteArray capture(284, char(0x55));
        // The blank and the two-byte letter check that the path is stored as plain UTF-8: 20
        // characters, 21 bytes.
        const QString picture = QStringLiteral("/tmp/ch01 bild ä.png");
        QVERIFY(Widget_local_Playback_Video::fillCaptureRequest(capture.data(), capture.size(), picture, 7));
        QCOMPARE(wordAt(capture, 0), 0);
        QCOMPARE(pathAt(capture, 8), picture);
        // The path field starts at 8 and holds 260 bytes, so 8 + 259 = 267 is its last byte, which
        // must be zero even after a short path.
        QCOMPARE(capture.at(267), '\0');
        QCOMPARE(wordAt(capture, 276), 7);
        QCOMPARE(wordAt(capture, 280), 256);

        // Four words take 16 bytes and two path fields 260 each: 16 + 260 + 260 = 536. The second
        // path therefore starts at 276 and the block ends with byte 535.
        QByteArray clip(536, char(0x55));
        QVERIFY(Widget_local_Playback_Video::fillRecordRequest(clip.data(), clip.size(), QStringLiteral("/r/a.mp4"),
                                                               QStringLiteral("/r/a.jpg"), 1));
        QCOMPARE(wordAt(clip, 0), 1);
        QCOMPARE(wordAt(clip, 4), 0);
        QCOMPARE(wordAt(clip, 8), 256);
        QCOMPARE(wordAt(clip, 12), 0);
        QCOMPARE(pathAt(clip, 16), QStringLiteral("/r/a.mp4"));
        QCOMPARE(pathAt(clip, 276), QStringLiteral("/r/a.jpg"));
        QCOMPARE(clip.at(535), '\0');

        // 259 bytes fit; 260 bytes (or 258 bytes and a two-byte letter) would be cut: refused.
        QVERIFY(Widget_local_Playback_Video::fillCaptureRequest(capture.data(), capture.size(), QString(259, QLatin1Char('a')), 0));
        QVERIFY(!Widget_local_Playback_Video::fillCaptureRequest(capture.data(), capture.size(), QString(260, QLatin1Char('a')), 0));
        QVERIFY(!Widget_local_Playback_Video::fillCaptureRequest(capture.data(), capture.size(),
                                                                 QString(258, QLatin1Char('a')) + QChar(0xe4), 0));
        // The first path fits here; one path that is too long is enough to refuse the whole
        // request.
        QVERIFY(!Widget_local_Playback_Video::fillRecordRequest(clip.data(), clip.size(), QStringLiteral("/r/a.mp4"),
                                                                QString(300, QLatin1Char('b')), 1));
        // The path is fine but the stated size is less than the 284 bytes of the layout, so the
        // request is refused.
        QVERIFY(!Widget_local_Playback_Video::fillCaptureRequest(capture.data(), 100, picture, 0));
    }

    // The same band dragged from each of its corners zooms to the same part of the picture.
    void zoomBandInEveryDirection_data()
    {
        QTest::addColumn<QPoint>("press");
        QTest::addColumn<QPoint>("release");
        const QPoint topLeft(40, 30), bottomRight(240, 180);
        QTest::newRow("down and right") << topLeft << bottomRight;
        QTest::newRow("up and left") << bottomRight << topLeft;
        QTest::newRow("up and right") << QPoint(40, 180) << QPoint(240, 30);
        QTest::newRow("down and left") << QPoint(240, 30) << QPoint(40, 180);
    }

    void zoomBandInEveryDirection()
    {
        QFETCH(QPoint, press);
        QFETCH(QPoint, release);
        const QSize surface(400, 300);
        // The corners are not put in order: dragged from (240, 180) to (40, 30) the width is 40 -
        // 240 + 1 = -199. afterDrag has to cope with such negative sizes.
        const QRect band(press, release); // as the pane builds it while the mouse moves
        // An invalid rectangle stands for the whole picture, both as the current view and as a
        // result.
        const QRect whole(0, 0, -1, -1);
        QCOMPARE(PlaybackZoom::afterDrag(whole, band, true, surface, 16), QRect(QPoint(40, 30), QPoint(240, 180)));
        // Over a zoomed view the band narrows that view, again whichever way it was dragged.
        const QRect view(0, 0, 200, 150);
        // The view is half the surface in each direction, so the band is halved: 40, 30 becomes
        // 20, 15, and 201 by 151 becomes 100 by 75 in whole numbers.
        QCOMPARE(PlaybackZoom::afterDrag(view, band, true, surface, 16), QRect(20, 15, 100, 75));
        // A click restores the whole picture.
        QVERIFY(!PlaybackZoom::afterDrag(view, band, false, surface, 16).isValid());
    }

    // A layout chosen in the pop-up closes it.
    void layoutChoiceClosesThePopup()
    {
        Widget_local_playback_layoutMenu menu;
        menu.show();
        QVERIFY(menu.isVisible());
        // click() emits the signal before it returns, so the spy can be read at once without
        // waiting.
        QSignalSpy chosen(&menu, &Widget_local_playback_layoutMenu::currentIndexChanged);
        QVERIFY(menu.button(1));
        menu.button(1)->click();
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.first().at(0).toInt(), 1);
        QVERIFY(!menu.isVisible());
    }

    // In each row shown and overflow add up to the ten controls: a button that does not fit moves
    // to the menu and is not lost.
    void barFitsButtonsToItsWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("overflow");
        QTest::newRow("150: four left and the menu") << 150 << 4 << 6;
        QTest::newRow("300: six left, two right") << 300 << 8 << 2;
        QTest::newRow("400: everything") << 400 << 10 << 0;
    }
    void barFitsButtonsToItsWidth()
    {
        QFETCH(int, width);
        QFETCH(int, shown);
        QFETCH(int, overflow);
        Widget_local_Playback_Video *current = nullptr;
        Widget_local_Playback_Video pane(nullptr, &current, nullptr);
        Widget_LocalVideo_Controlbar *bar = pane.controlBar();
        bar->resize(width, Widget_LocalVideo_Controlbar::kHeight);
        // Qt holds back the resize event of a widget that is not visible, so the layout is asked
        // for directly.
        bar->updateLayout();
        QCOMPARE(bar->shownWidgets().size(), shown);
        QCOMPARE(bar->overflowWidgets().size(), overflow);
        QCOMPARE(bar->shownWidgets().first(), pane.button(QStringLiteral("play")));
        // The guard is needed because last() must not be called on an empty list, as at width 400.
        if (overflow > 0)
            QCOMPARE(bar->overflowWidgets().last(), pane.button(QStringLiteral("sound")));
    }

    void paneWithoutChannelIgnoresControlsAndSelection()
    {
        NoticeCatcher notices;
        // Both panes share this pointer, as panes of one page do, so selecting through one can be
        // seen through the other.
        Widget_local_Playback_Video *current = nullptr;
        Widget_local_Playback_Video a(nullptr, &current, nullptr);
        Widget_local_Playback_Video b(nullptr, &current, nullptr);
        // The braced list compiles only while all these methods have the same signature; one that
        // gains a parameter has to be called separately.
        for (auto call : {&Widget_local_Playback_Video::pause, &Widget_local_Playback_Video::fast,
                          &Widget_local_Playback_Video::slow, &Widget_local_Playback_Video::single,
                          &Widget_local_Playback_Video::capture, &Widget_local_Playback_Video::record,
                          &Widget_local_Playback_Video::zoom, &Widget_local_Playback_Video::stop})
            (a.*call)();
        a.play();
        // Without a channel the pane stays in mode 2, stopped, and the next check makes sure that
        // it raises no notice either.
        QCOMPARE(a.playMode(), 2);
        QVERIFY(notices.texts.isEmpty());
        a.setSoundValue(101);
        a.setSelected(true);
        QCOMPARE(current, nullptr);

        ZKGroupDevice *gd = m_fx.addDevice(QStringLiteral("Sel"), 1);
        QVERIFY(gd);
        // The channel is what makes b selectable; a, still without one, left the pointer null
        // above.
        b.setChannel(gd->channels().first());
        QSignalSpy changed(&b, &Widget_local_Playback_Video::curIndexChanged);
        b.setSelected(true);
        QCOMPARE(current, &b);
        QCOMPARE(changed.size(), 1);
        b.setSelected(false); // already the selected one: nothing
        QCOMPARE(current, &b);
        // Called on the pane without a channel, this empties the shared pointer although it was b
        // that was selected.
        a.setSelected(false);
        QCOMPARE(current, nullptr);
        // Nothing plays in b, so it gives its channel up and its type goes back to -1.
        b.releaseIdleChannel();
        QCOMPARE(b.channel(), nullptr);
        QCOMPARE(b.sdkType(), -1);
    }

    void dropWithoutAPaneOfThePageIsRefused()
    {
        // A drag carrying the format from another program (or forged bytes) has no source pane
        // in this process: nothing is read from it and nothing is swapped.
        QWidget page;
        Widget_local_Playback_Video *current = nullptr;
        auto *target = new Widget_local_Playback_Video(&page, &current, nullptr);
        QSignalSpy swapped(target, &Widget_local_Playback_Video::switchVideoFrame);
        QMimeData mime;
        // The format name is the right one, so a refusal has to come from the missing source pane
        // and not from an unknown format.
        mime.setData(QString::fromLatin1(Widget_local_Playback_Video::kDragFormat), QByteArray(8, char(0x41)));
        QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QVERIFY(!enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        QVERIFY(!drop.isAccepted());
        QCOMPARE(swapped.size(), 0);
    }
};

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(tst_LocalPlaybackPane)
#include "tst_localplaybackpane.moc"
