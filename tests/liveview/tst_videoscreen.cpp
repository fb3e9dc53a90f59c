// The video pane grid: rebuilding for a layout, paging and its wrap, enlarging one pane,
// selection styles, the visible-channel notice and full screen.
#include "livetestsupport.h"
#include "testwait.h"

#include "common/appconfig.h"
#include "liveview/mainviewstatus.h"
#include "liveview/previewvideo.h"
#include "liveview/previewvideoframe.h"
#include "liveview/zkvideoscreen.h"
#include "liveview/zkvideoscreenlayout.h"
#include "device/sdk/zkrequests.h"
#include "device/session/sessiontestsupport.h"
#include "device/session/zksubsystemhooks.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QtTest>

#include <cstring>
#include <ctime>

namespace {

// Returns the manager's own layout object, not a copy, so its address can be compared: the enlarge
// cases check displayedLayout() against &layoutAt(0). The pointer is dereferenced without a check,
// so the index must exist. As the cases use them, layout 0 has one pane, 1 has four, 2 has six, 4
// has nine and 16 has 64.
ZKVideoScreenLayout &layoutAt(int index)
{
    return *ZKVideoScreenLayoutManager::instance()->layout(index);
}

// Copies the four bytes out, because the offset in the byte array need not be aligned for a
// quint32. The value is read in the machine's own byte order, and the caller must make sure that
// offset + 4 lies within the array.
quint32 wordAt(const QByteArray &b, int offset)
{
    quint32 w = 0;
    std::memcpy(&w, b.constData() + offset, sizeof w);
    return w;
}

} // namespace

// Most cases build their own grid on the stack and fill its panes with channels of the shared test
// device. QtTest calls init() before each case and before each data row, so a case starts with
// cleared flags and a new device whatever the one before it left behind, even if it stopped at a
// failed check.
class TestVideoScreen : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void layoutPlacesItsPanes();
    void pagingWrapsToTheFirstPage();
    void pagingBackGoesToTheLastOpenPage();
    void pagingWithoutOpenPanesStaysOnPageZero();
    void pageTextCountsFromOne();
    void enlargeAndRestore();
    void enlargeDoesNothingOnSingleLayoutOrEmptyPane();
    void selectionStyles_data();
    void selectionStyles();
    void selectingAHiddenPaneTurnsThePage();
    void stoppedPaneBehindThePageMovesBack();
    void visibleChannelMask_data();
    void visibleChannelMask();
    void escapeSwitchesFullScreenAndBack();
    void viewStatusOfOpenPanes();
    void swapExchangesTwoPanes();
    void layoutSwitchWith64OpenPanes();
    void sessionCallsReachTheCells();
    void pictureRectInThePane_data();
    void pictureRectInThePane();

private:
    TestDatabase m_db; // the console's entries about what the cases do are stored in it
    // Declared after m_db, so it is destroyed before the database.
    std::unique_ptr<TestDevice> m_dev;
};

void TestVideoScreen::initTestCase()
{
    // The page text case compares against uiText(), so the texts have to be loaded before the
    // first case runs.
    loadLiveTexts();
}

void TestVideoScreen::init()
{
    // The selection style rows switch on edition flag 27 and don't switch it off again; clearing
    // here keeps it from reaching later cases.
    for (int f : {15, 18, 27, 31, 53})
        AppConfig::instance()->setFlag(f, false);
    // The new device is built before the assignment destroys the old one, so both exist for a
    // moment.
    m_dev = std::make_unique<TestDevice>(5, 16);
}

void TestVideoScreen::layoutPlacesItsPanes()
{
    ZKVideoScreen grid;
    grid.resize(800, 600);
    grid.show();
    grid.setLayout(layoutAt(2));
    QCOMPARE(grid.panes().size(), 6);
    QCOMPARE(grid.restoreLayout(0), 6);
    // Six panes with one spanning 2 x 2 fill nine cells, three columns of about 266 pixels in a
    // grid 800 wide. The large pane is then about 533 wide, above the limit of about 399. The
    // check polls because the geometry settles only once events are handled.
    QTRY_VERIFY_WITH_TIMEOUT(grid.panes()[0]->width() > grid.panes()[1]->width() * 3 / 2, kEventWaitMs); // the 2 x 2 pane
    for (PreviewVideoFrame *p : grid.panes())
        QVERIFY(!p->isHidden());
    // Going from six panes to four hides panes 4 and 5 but keeps the objects, so the size of
    // panes() says nothing about how many are on show.
    grid.setLayout(layoutAt(1));
    QCOMPARE(grid.panes().size(), 6); // never shrinks
    QVERIFY(grid.panes()[4]->isHidden());
    QVERIFY(!grid.panes()[3]->isHidden());
}

// Panes 0 to 5 are open at four per page, so the last open index 5 gives two pages, starting at 0
// and 4. A further step would start at 8, past the last open pane, and so wraps to 0. Turning the
// page also selects the first pane of the new page.
void TestVideoScreen::pagingWrapsToTheFirstPage()
{
    ZKVideoScreen grid;
    grid.setLayout(layoutAt(1)); // 4 panes per page
    for (int i = 0; i < 6; ++i)
        grid.showChannelInPane(i, m_dev->channels[i]);
    QCOMPARE(grid.lastOpenIndex(), 5);
    QCOMPARE(grid.pageCount(), 2);
    grid.nextScreenPage();
    QCOMPARE(grid.pageStart(), 4);
    QVERIFY(grid.panes()[0]->isHidden());
    QVERIFY(!grid.panes()[5]->isHidden());
    QCOMPARE(grid.selectedVideo(), grid.panes()[4]);
    grid.nextScreenPage();
    QCOMPARE(grid.pageStart(), 0);
    grid.stopAllPreview();
}

// With nine panes per page, pane 20 lies on the page starting at 20 / 9 * 9 = 18. Going back from
// page 0 wraps there, then steps through 9 to 0; the middle page is visited although none of its
// panes is open.
void TestVideoScreen::pagingBackGoesToTheLastOpenPage()
{
    ZKVideoScreen grid;
    grid.setLayout(layoutAt(4)); // 9 per page
    grid.showChannelInPane(0, m_dev->channels[0]);
    grid.showChannelInPane(20, m_dev->channels[1]);
    grid.setLayout(layoutAt(4));
    grid.lastScreenPage();
    QCOMPARE(grid.pageStart(), 18);
    grid.lastScreenPage();
    QCOMPARE(grid.pageStart(), 9);
    grid.lastScreenPage();
    QCOMPARE(grid.pageStart(), 0);
    grid.stopAllPreview();
}

void TestVideoScreen::pagingWithoutOpenPanesStaysOnPageZero()
{
    ZKVideoScreen grid;
    grid.setLayout(layoutAt(1));
    grid.nextScreenPage();
    QCOMPARE(grid.pageStart(), 0);
    grid.lastScreenPage();
    QCOMPARE(grid.pageStart(), 0);
}

void TestVideoScreen::pageTextCountsFromOne()
{
    ZKVideoScreen grid;
    // Attached before setLayout() so that the first page text is caught too; last() needs at least
    // one recorded signal.
    QSignalSpy spy(&grid, &ZKVideoScreen::updatePageInfoRequest);
    grid.setLayout(layoutAt(1));
    QCOMPARE(spy.last().at(0).toString(), uiText(580).arg(1).arg(1));
    // Pane 9 at four per page lies on the third page (8 to 11), so one step forward from the first
    // page reads 2 of 3.
    grid.showChannelInPane(9, m_dev->channels[0]);
    grid.nextScreenPage();
    QCOMPARE(spy.last().at(0).toString(), uiText(580).arg(2).arg(3));
    // Compares with a literal as well: if the text were not loaded, the checks above could compare
    // two equally empty strings and still pass.
    QCOMPARE(uiText(580).arg(2).arg(3), QStringLiteral("Page 2 of 3"));
    grid.stopAllPreview();
}

void TestVideoScreen::enlargeAndRestore()
{
    ZKVideoScreen grid;
    QSignalSpy status(&grid, &ZKVideoScreen::curVideoStatusChanged);
    grid.setLayout(layoutAt(1));
    grid.showChannelInPane(6, m_dev->channels[6]);
    // Selecting pane 6 turns to its page, 6 / 4 * 4 = 4. Enlarging then shows the single-pane
    // layout with the page starting at the pane's own index, 6, which is why pane 4 of the former
    // page must be hidden.
    grid.setSelectedVideo(grid.panes()[6]);
    QCOMPARE(grid.pageStart(), 4);
    grid.maxmizeOrRestoreVideo();
    QVERIFY(grid.isEnlarged());
    QCOMPARE(grid.displayedLayout(), &layoutAt(0));
    QCOMPARE(grid.pageStart(), 6);
    QVERIFY(!grid.panes()[6]->isHidden());
    QVERIFY(grid.panes()[4]->isHidden());
    grid.setLayout(layoutAt(1)); // a chosen layout ends the enlargement
    QVERIFY(!grid.isEnlarged());
    grid.setSelectedVideo(grid.panes()[6]);
    grid.maxmizeOrRestoreVideo();
    grid.maxmizeOrRestoreVideo();
    QVERIFY(!grid.isEnlarged());
    QCOMPARE(grid.pageStart(), 4); // back to the page that holds the pane
    // A lower bound only: maxmizeOrRestoreVideo() ran three times, and other steps may emit the
    // signal as well.
    QVERIFY(status.size() >= 3);
    grid.stopAllPreview();
}

// Enlarging needs a layout with more than one pane and a selected pane that holds a channel. Each
// half of the case takes away one of these, and the call must leave the grid as it was.
void TestVideoScreen::enlargeDoesNothingOnSingleLayoutOrEmptyPane()
{
    ZKVideoScreen grid;
    grid.setLayout(layoutAt(0));
    grid.showChannelInPane(0, m_dev->channels[0]);
    grid.setSelectedVideo(grid.panes()[0]);
    grid.maxmizeOrRestoreVideo();
    QVERIFY(!grid.isEnlarged());
    QCOMPARE(grid.displayedLayout(), &layoutAt(0));
    grid.setLayout(layoutAt(1));
    grid.setSelectedVideo(grid.panes()[2]); // empty
    grid.maxmizeOrRestoreVideo();
    QVERIFY(!grid.isEnlarged());
    grid.stopAllPreview();
}

void TestVideoScreen::selectionStyles_data()
{
    QTest::addColumn<int>("flag");
    QTest::addColumn<bool>("relay");
    QTest::addColumn<QString>("sheet");
    QTest::newRow("standard: yellow") << 0 << false << QStringLiteral(".PreviewVideoFrame { border:1px solid rgb(255,255,0); }");
    QTest::newRow("relay device: red") << 0 << true << QStringLiteral(".PreviewVideoFrame { border:1px solid rgb(255,0,0); }");
    // Relay is on here too, which shows that the edition's orange takes precedence over the relay
    // device's red.
    QTest::newRow("edition 27: orange") << 27 << true << QStringLiteral(".PreviewVideoFrame { border:1px solid rgb(255,153,0); }");
}

void TestVideoScreen::selectionStyles()
{
    QFETCH(int, flag);
    QFETCH(bool, relay);
    QFETCH(QString, sheet);
    // Flag 0 in a row means that no edition flag is set.
    if (flag)
        AppConfig::instance()->setFlag(flag, true);
    m_dev->device->relayMode = relay ? 1 : 0;
    ZKVideoScreen grid;
    grid.setLayout(layoutAt(1));
    grid.showChannelInPane(0, m_dev->channels[0]);
    grid.setSelectedVideo(grid.panes()[0]);
    QCOMPARE(grid.panes()[0]->styleSheet(), sheet);
    // Selecting another pane must take the coloured border off the one before. The sheets are
    // compared as exact strings, so spacing and the leading dot count.
    grid.setSelectedVideo(grid.panes()[1]);
    QCOMPARE(grid.panes()[0]->styleSheet(), QStringLiteral(".PreviewVideoFrame { border: 1px solid rgb(0, 0, 0); }"));
    // A null selection is allowed and leaves no pane selected; pane 1, which never held a channel,
    // goes back to a sheet with a background colour.
    grid.setSelectedVideo(nullptr);
    QCOMPARE(grid.panes()[1]->styleSheet(),
             QStringLiteral("PreviewVideoFrame {background-color: rgb(78,76,87);border: 1px solid rgb(0, 0, 0);}"));
    QCOMPARE(grid.selectedVideo(), nullptr);
    grid.stopAllPreview();
    m_dev->device->relayMode = 0;
}

void TestVideoScreen::selectingAHiddenPaneTurnsThePage()
{
    ZKVideoScreen grid;
    grid.setLayout(layoutAt(1));
    grid.showChannelInPane(9, m_dev->channels[9]);
    grid.showChannelInPane(1, m_dev->channels[1]);
    grid.setSelectedVideo(grid.panes()[9]);
    QCOMPARE(grid.pageStart(), 8);
    // A relay device's pane is outlined red and the page stays where it is.
    m_dev->device->relayMode = 1;
    // Pane 1 lies on the page starting at 0, so for an ordinary device this selection would turn
    // the page, as the one of pane 9 did.
    grid.setSelectedVideo(grid.panes()[1]);
    QCOMPARE(grid.pageStart(), 8);
    m_dev->device->relayMode = 0;
    grid.stopAllPreview();
}

void TestVideoScreen::stoppedPaneBehindThePageMovesBack()
{
    ZKVideoScreen grid;
    grid.setLayout(layoutAt(1));
    grid.showChannelInPane(1, m_dev->channels[1]);
    grid.showChannelInPane(9, m_dev->channels[9]);
    grid.setSelectedVideo(grid.panes()[9]);
    QCOMPARE(grid.pageStart(), 8);
    // With pane 9 stopped, the last open pane is 1, so the page starting at 8 lies behind
    // everything open. The grid returns to page 0 and selects the pane that is still open.
    grid.stopCurPreview();
    QCOMPARE(grid.pageStart(), 0);
    QCOMPARE(grid.selectedVideo(), grid.panes()[1]);
    grid.stopAllPreview();
}

void TestVideoScreen::visibleChannelMask_data()
{
    QTest::addColumn<QList<int>>("channels");
    QTest::addColumn<quint32>("word4");
    QTest::addColumn<quint32>("word8");
    QTest::newRow("0 and 1") << QList<int>{0, 1} << quint32(3) << quint32(0);
    // Channels 0 to 31 are bits of the word at offset 4, and 32 to 63 of the word at offset 8.
    // Were both channels added into one word, 1 + 1 = 2 would be the bit of channel 1.
    QTest::newRow("0 and 32 do not make channel 1") << QList<int>{0, 32} << quint32(1) << quint32(1);
    // Bit 5 is 32. The repeated channel must be combined by OR, since adding it twice would give
    // 64, channel 6.
    QTest::newRow("twice the same") << QList<int>{5, 5} << quint32(32) << quint32(0);
    QTest::newRow("none") << QList<int>{} << quint32(0) << quint32(0);
}

void TestVideoScreen::visibleChannelMask()
{
    QFETCH(QList<int>, channels);
    QFETCH(quint32, word4);
    QFETCH(quint32, word8);
    const QByteArray payload = ZKVideoScreen::visibleChannelsPayload(channels);
    // Checked before the words are read, as wordAt() doesn't check its range. The first word
    // repeats the total length: 4 bytes for itself and eight mask words of 4.
    QCOMPARE(payload.size(), 36);
    QCOMPARE(wordAt(payload, 0), quint32(36));
    QCOMPARE(wordAt(payload, 4), word4);
    QCOMPARE(wordAt(payload, 8), word8);
    for (int o = 12; o < 36; o += 4)
        QCOMPARE(wordAt(payload, o), quint32(0));
}

void TestVideoScreen::escapeSwitchesFullScreenAndBack()
{
    QWidget page;
    auto *stack = new QStackedWidget(&page);
    auto *grid = new ZKVideoScreen;
    // The stack becomes the grid's parent and so owns it, which is why the grid is never deleted
    // here.
    stack->addWidget(grid);
    page.resize(640, 480);
    stack->resize(640, 480);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page, kEventWaitMs));
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Escape);
    QVERIFY(grid->isFullScreenMode());
    // In full screen the grid is a top-level window and its former page is hidden; the second
    // Escape must put it back into the same stack and show the page again.
    QVERIFY(grid->isWindow());
    QVERIFY(!page.isVisible());
    QTest::keyClick(grid, Qt::Key_Escape);
    QVERIFY(!grid->isFullScreenMode());
    QCOMPARE(grid->parentWidget(), stack);
    QVERIFY(page.isVisible());
}

void TestVideoScreen::viewStatusOfOpenPanes()
{
    ZKVideoScreen grid;
    grid.setLayout(layoutAt(1));
    grid.showChannelInPane(2, m_dev->channels[2]);
    grid.showChannelInPane(5, m_dev->channels[5]);
    grid.setSelectedVideo(grid.panes()[5]);
    MainViewStatus status;
    grid.fillViewStatus(status);
    QCOMPARE(status.screenBeginIndex, 4);
    QVERIFY(!status.isScreenEnlarge);
    // Both open panes are reported in pane order, including pane 2, which is not on the page
    // shown. The index stored is the pane's place in the whole grid, not on its page.
    QCOMPARE(status.videos.size(), 2);
    QCOMPARE(status.videos[0].groupChannelID, m_dev->channels[2]->ID);
    QCOMPARE(status.videos[0].videoIndex, 2);
    QVERIFY(!status.videos[0].isCurSelected);
    QVERIFY(status.videos[1].isCurSelected);
    grid.stopAllPreview();
    QVERIFY(grid.hasNoOpenedVideo());
}

void TestVideoScreen::swapExchangesTwoPanes()
{
    ZKVideoScreen grid;
    grid.setLayout(layoutAt(1));
    grid.showChannelInPane(0, m_dev->channels[0]);
    grid.showChannelInPane(3, m_dev->channels[3]);
    PreviewVideoFrame *a = grid.panes()[0], *b = grid.panes()[3];
    // Emits the frame's own request by hand. The frames themselves change places in panes() and
    // take their channels along, so a and b, fetched beforehand, still point to the same frames
    // afterwards.
    emit b->switchVideoFrame(b, a);
    QCOMPARE(grid.panes()[0], b);
    QCOMPARE(grid.panes()[3], a);
    QCOMPARE(grid.panes()[0]->channel(), m_dev->channels[3]);
    grid.stopAllPreview();
}

// The GUI side of a layout switch with every pane of the 8 x 8 layout open (bound channels;
// the benchmark adds the streams): hiding, re-laying out and showing 64 panes.
void TestVideoScreen::layoutSwitchWith64OpenPanes()
{
    // The shared device has too few channels for 64 panes. Declared before the grid, this one
    // outlives it.
    TestDevice many(9, 64);
    ZKVideoScreen grid;
    grid.resize(1280, 960);
    grid.setLayout(layoutAt(16));
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid, kEventWaitMs));
    for (int i = 0; i < 64; ++i)
        grid.showChannelInPane(i, many.channels[i]);
    QCOMPARE(grid.getOpenedVideoCount(), 64);
    // Starts from and ends on the 64-pane layout, passing through small ones, so that many panes
    // are hidden and shown again.
    const int order[] = {10, 16, 14, 17, 1, 16, 4, 15, 16};
    // CPU time of this (the GUI) thread: what the switch costs, whatever else the machine runs.
    const auto threadMs = [] {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        // Seconds and nanoseconds are joined to whole milliseconds: 1 s and 250000000 ns give
        // 1250.
        return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    };
    qint64 longest = 0;
    for (int index : order) {
        const qint64 start = threadMs();
        grid.setLayout(layoutAt(index));
        // Delivers the queued layout requests now, and repaint() paints at once instead of
        // queuing, so both costs fall inside the measured span. The wait at the end of the loop
        // handles what remains outside it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        grid.repaint();
        longest = std::max(longest, threadMs() - start);
        QTest::qWait(20);
    }
    qInfo("layout switch with 64 open panes: longest %lld ms", static_cast<long long>(longest));
    // A loose bound for a sanitised build on a shared machine; the benchmark reports the figure.
    QVERIFY2(longest < 1000, qPrintable(QString::number(longest)));
    QCOMPARE(grid.getOpenedVideoCount(), 64); // switching layouts closes nothing
    grid.stopAllPreview();
}

// What device sessions and the message distributor ask of live view, through the hooks.
void TestVideoScreen::sessionCallsReachTheCells()
{
    ZKVideoScreen grid;
    grid.resize(800, 600);
    grid.setLayout(layoutAt(1));
    grid.show();
    for (int i = 0; i < 3; ++i)
        grid.showChannelInPane(i, m_dev->channels[i]);
    // The calls below name only a device or channel, never the grid, so they also check that the
    // hooks find the right cells themselves.
    ZKSubsystemHooks *hooks = subsystemHooks();
    QCOMPARE(hooks->liveCellChannels(m_dev->device.get()),
             (QList<ZKGroupChannel *>{m_dev->channels[0], m_dev->channels[1], m_dev->channels[2]}));
    hooks->applyLiveCellMarkers(m_dev->channels[1], {ZKCellMarker{213, 0, 0, true}, ZKCellMarker{191, 3, 1, true}});
    QVERIFY(grid.panes()[1]->markerFlag(PreviewVideoFrame::FlagH));
    QVERIFY(grid.panes()[1]->markerFlag(PreviewVideoFrame::VariantM));
    hooks->setLiveVideoLoss(m_dev->device.get(), 2, true); // keeps the channel, no stream
    QCOMPARE(grid.panes()[2]->channel(), m_dev->channels[2]);
    QVERIFY(!grid.panes()[2]->previewVideo()->isPlaying());
    // Stopping this way remembers the three channels that were open; forgetting one must leave the
    // other two.
    grid.MutexStopAllPreview();
    QCOMPARE(grid.rememberedChannels().size(), 3);
    hooks->forgetRememberedChannel(m_dev->channels[0]);
    QCOMPARE(grid.rememberedChannels().size(), 2);
    // Two panes are opened again so that stopping one channel leaves another for
    // closeDeviceChannels() to close.
    grid.showChannelInPane(0, m_dev->channels[0]);
    grid.showChannelInPane(1, m_dev->channels[1]);
    hooks->stopLiveChannel(m_dev->channels[0]);
    QCOMPARE(grid.panes()[0]->channel(), nullptr);
    hooks->closeDeviceChannels(m_dev->device.get());
    QVERIFY(grid.hasNoOpenedVideo());
}

void TestVideoScreen::pictureRectInThePane_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<bool>("trueAspect");
    QTest::addColumn<QRect>("drawn");
    // The pane is 317x239: the player converts to an even width, a column narrower.
    QTest::newRow("fill: a column narrower, unscaled") << QSize(316, 239) << false << QRect(0, 0, 316, 239);
    QTest::newRow("fill: exact") << QSize(317, 239) << false << QRect(0, 0, 317, 239);
    QTest::newRow("fill: decoded size, stretched") << QSize(352, 288) << false << QRect(0, 0, 317, 239);
    QTest::newRow("fill: two columns narrower, stretched") << QSize(315, 239) << false << QRect(0, 0, 317, 239);
    // The height already fits, so the picture keeps its size; (317 - 290) / 2 = 13 after rounding
    // down is the left edge.
    QTest::newRow("aspect: fitted by height, centred") << QSize(290, 239) << true << QRect(13, 0, 290, 239);
    // Scaled to the height of 239, the width is 704 * 239 / 576 = 292, and (317 - 292) / 2 = 12
    // after rounding down.
    QTest::newRow("aspect: decoded size, scaled") << QSize(704, 576) << true << QRect(12, 0, 292, 239);
}

void TestVideoScreen::pictureRectInThePane()
{
    QFETCH(QSize, picture);
    QFETCH(bool, trueAspect);
    QFETCH(QRect, drawn);
    QWidget holder;
    auto *screen = new VideoScreen(&holder);
    screen->resize(317, 239);
    screen->setTrueAspect(trueAspect);
    PlayContext record;
    screen->bind(nullptr, &record);
    QImage image(picture, QImage::Format_RGB32);
    image.fill(Qt::gray);
    screen->showPicture(image);
    QCOMPARE(screen->pictureRect(), drawn);
    // Drawn over red: the picture covers its rect and black bars all the rest, nothing is left
    // unpainted.
    QImage shown(screen->size(), QImage::Format_RGB32);
    shown.fill(Qt::red);
    // render() paints into the image, so the widget need not be shown on a screen.
    screen->render(&shown);
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            // The first colour is Qt::gray, which filled the picture. In the row with a picture
            // 316 wide, the rect covers columns 0 to 315, so column 316 has to be black.
            const QRgb expected = drawn.contains(x, y) ? qRgb(160, 160, 164) : qRgb(0, 0, 0);
            if (shown.pixel(x, y) != expected)
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2 is %3").arg(x).arg(y).arg(shown.pixel(x, y), 0, 16)));
        }
    screen->clear();
}

QTEST_MAIN(TestVideoScreen)
#include "tst_videoscreen.moc"
