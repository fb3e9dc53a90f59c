// The playback cell without a device: its speed steps and the device speed-control levels, the
// controls of a stopped cell, selection, refusals, the shared render surface and the cell's
// control bar folding what does not fit into its overflow pop-up.
#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "db/zkrightactions.h"
#include "device/session/zkdevice.h"
#include "db/zkuser.h"
#include "liveview/livesupport.h"
#include "liveview/widget_video_controlbar.h"
#include "playback/recordsegment.h"
#include "playback/widget_playback_timectrl.h"
#include "playback/widget_playback_video.h"
#include "playback/widget_video.h"
#include "programdir.h"

#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>
#include <QTimeZone>

#include <memory>
#include "testwait.h"

namespace {

// The cell's notices and the action table's refusals, in the order they are told.
struct Notices
{
    // Text and kind of each notice; a refusal carries no kind of its own and is stored with kind
    // 0.
    QList<QPair<QString, int>> list;
    Notices()
    {
        // Both hooks capture this object's address, so they must not stay installed once it is
        // gone; the destructor takes them out again.
        LiveNotice::setSink([this](const QString &t, int k) { list.append({t, k}); });
        ZKRights::setRefusalObserver([this](ZKRights::Right, const QString &t) { list.append({t, 0}); });
    }
    ~Notices()
    {
        LiveNotice::setSink(nullptr);
        ZKRights::setRefusalObserver({});
    }
};

// Makes a fresh user of the given type the current one. The type decides whether the playback
// right is refused; a test that logs in sets the current user back to null at its end.
void loginAs(int type)
{
    auto *user = new ZKUser;
    user->ID = 7;
    user->Type = qint8(type);
    Model_ServiceLocator::setCurUser(user);
}

struct Page
{
    QWidget page;
    Widget_Playback_Video *current = nullptr;
    Widget_Playback_TimeCtrl *ruler = nullptr;
    QList<Widget_Playback_Video *> cells;
    explicit Page(int count = 2)
    {
        ruler = new Widget_Playback_TimeCtrl(&page, 4);
        for (int i = 0; i < count; ++i) {
            auto *c = new Widget_Playback_Video(&page, &current, ruler);
            // The index is also the cell's row on the ruler, so a segment meant for cells[1] has
            // to be added to row 1.
            c->setCellIndex(i);
            // Cells are 400 wide with a gap of 10, so the second starts at x = 410. The control
            // bar tests count on the 400 by 269 size.
            c->setGeometry(i * 410, 0, 400, 269);
            cells << c;
        }
        page.resize(900, 400);
    }
};

} // namespace

// Qt Test runs the private slots in the order they are declared, with initTestCase() before the
// rest. A slot ending in _data fills the table for the slot of the same name, which then runs once
// for each row.
class TestPlaybackCell : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void speedSteps_data();
    void speedSteps();
    void deviceSpeedLevels_data();
    void deviceSpeedLevels();
    void stoppedCellControls();
    void playNeedsSegmentsAndTheRight();
    void offlineDeviceRefusesPlay();
    void selectionMovesTheBorder();
    void idleSurfaceShowsTheLogoPerEdition_data();
    void idleSurfaceShowsTheLogoPerEdition();
    void surfaceTakesPicturesOnlyWhileBound();
    void cellBarFoldsByWidth_data();
    void cellBarFoldsByWidth();
    void barShowsOnlyWithRecords();
};

void TestPlaybackCell::initTestCase()
{
    // Has to come before the tests, since they compare notices with uiText() and with a literal
    // English sentence.
    loadUiTextTable((orvadexProgramDir() + QStringLiteral("/Language/ENU.xml")));
}

void TestPlaybackCell::speedSteps_data()
{
    // Each row gives a mode and the modes one press of fast or slow leads to. The modes form a
    // ladder 7, 6, 5, 4, 1, 16, 17, 18, 19 from slowest to fastest: from 4 (1/2), fast gives 1
    // (normal), and fast again gives 16 (x2).
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("fast");
    QTest::addColumn<int>("slow");
    QTest::newRow("normal") << 1 << 16 << 4;
    // Paused and single frame are not on the ladder; they step as if from normal speed, to 16 or
    // 4.
    QTest::newRow("paused") << 3 << 16 << 4;
    QTest::newRow("single frame") << 48 << 16 << 4;
    QTest::newRow("1/2") << 4 << 1 << 5;
    QTest::newRow("1/4") << 5 << 4 << 6;
    QTest::newRow("1/8") << 6 << 5 << 7;
    QTest::newRow("1/16 stays slowest") << 7 << 6 << 7;
    QTest::newRow("x2") << 16 << 17 << 1;
    QTest::newRow("x4") << 17 << 18 << 16;
    QTest::newRow("x8") << 18 << 19 << 17;
    QTest::newRow("x16 stays fastest") << 19 << 19 << 18;
    // A stopped cell and an unknown mode give back the mode they were given, so a press can
    // neither start a cell nor invent a speed.
    QTest::newRow("stopped") << 2 << 2 << 2;
    QTest::newRow("unknown") << 9 << 9 << 9;
}

void TestPlaybackCell::speedSteps()
{
    QFETCH(int, mode);
    QFETCH(int, fast);
    QFETCH(int, slow);
    QCOMPARE(Widget_Playback_Video::fastModeAfter(mode), fast);
    QCOMPARE(Widget_Playback_Video::slowModeAfter(mode), slow);
}

void TestPlaybackCell::deviceSpeedLevels_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QList<int>>("levels"); // for modes 1, 4, 16, 17, 18, 19, 3
    QTest::newRow("no speed control") << 0 << QList<int>{0, 0, 0, 0, 0, 0, 0};
    // With a single level, every fast mode from x2 to x16 asks for the same level 1. Normal, slow
    // and paused modes stay at 0 for each kind.
    QTest::newRow("one level") << 1 << QList<int>{0, 0, 1, 1, 1, 1, 0};
    QTest::newRow("four levels") << 2 << QList<int>{0, 0, 1, 2, 3, 4, 0};
}

void TestPlaybackCell::deviceSpeedLevels()
{
    QFETCH(int, kind);
    QFETCH(QList<int>, levels);
    // The order must match the levels column: the entry at index 3 is for mode 17, which is level
    // 2 with four levels.
    const int modes[] = {1, 4, 16, 17, 18, 19, 3};
    for (int i = 0; i < 7; ++i)
        QCOMPARE(Widget_Playback_Video::speedLevelFor(kind, modes[i]), levels[i]);
}

void TestPlaybackCell::stoppedCellControls()
{
    Page p;
    Widget_Playback_Video *cell = p.cells[0];
    QCOMPARE(cell->playMode(), 2);
    QCOMPARE(cell->clockText(), QStringLiteral("0000-00-00 00:00:00"));
    QVERIFY(!cell->button(QStringLiteral("play"))->isEnabled());
    // The name is passed as the failure message, as the line alone would not tell which button was
    // enabled.
    for (const char *name : {"pause", "stop", "slow", "fast", "single", "zoom", "capture", "record", "sound", "download"})
        QVERIFY2(!cell->button(QLatin1String(name))->isEnabled(), name);
    // Records alone enable play, even without a channel; pause still needs something that plays.
    cell->setHasRecords(true);
    QVERIFY(cell->button(QStringLiteral("play"))->isEnabled());
    QVERIFY(!cell->button(QStringLiteral("pause"))->isEnabled());
    // In step with the others, the page drives the transport.
    cell->updateControls(true);
    QVERIFY(!cell->button(QStringLiteral("play"))->isEnabled());
    QVERIFY(cell->isSysPlay());
    // Every operation without a play record does nothing.
    cell->pause();
    cell->fast();
    cell->slow();
    cell->single();
    cell->zoom();
    cell->capture();
    cell->record();
    cell->sound();
    cell->stop();
    // The calls above must leave no trace: still stopped, with no zoom, recording or sound
    // switched on in advance for a later play.
    QCOMPARE(cell->playMode(), 2);
    QVERIFY(!cell->isZoom() && !cell->isRecording() && !cell->isSoundOn());
}

void TestPlaybackCell::playNeedsSegmentsAndTheRight()
{
    Notices notices;
    Page p;
    ZKDevice device;
    device.ID = 5;
    device.ChannelNum = 4;
    // The status is set by hand, with no login, so that the device's state is not what holds play
    // back here.
    device.setStatus(ZKDevice::Online);
    // Built on the device's address, so it is declared after the device and destroyed before it.
    ZKGroupDevice gd(&device, 0, nullptr);
    gd.ID = 50;
    auto *channel = new ZKGroupChannel(QStringLiteral("CH3"), ushort(2), gd.ID, ushort(2), &gd);
    channel->ID = 53;
    channel->setDevice(&device);
    gd.channels().append(channel);
    Widget_Playback_Video *cell = p.cells[1];
    cell->setChannel(channel);
    cell->setSearchDate(QDate(2026, 3, 14));
    loginAs(0);
    // No segment in the cell's row: play is ignored without a word.
    cell->play();
    QVERIFY(notices.list.isEmpty());
    RecordSegment s;
    s.entry.start = QDateTime(QDate(2026, 3, 14), QTime(1, 0), Qt::UTC);
    s.entry.end = QDateTime(QDate(2026, 3, 14), QTime(2, 0), Qt::UTC);
    // Row 1 is the row of cells[1]. With a segment there, play gets past the silent check for
    // records and reaches the check of the right.
    p.ruler->addRecord(1, s);
    // An operator without the playback right on the channel is told so in the table's one form
    // (it named the channel's number first, in a form of its own).
    loginAs(2);
    cell->play();
    // Exactly one entry: the refusal must not be told through the observer and again through the
    // notice sink.
    QCOMPARE(notices.list.size(), 1);
    QCOMPARE(notices.list[0].first, ZKRights::refusalText(ZKRights::Playback));
    // The literal pins the wording itself; the comparison with refusalText() alone would follow a
    // changed text without failing.
    QCOMPARE(notices.list[0].first, QStringLiteral("You do not have the Playback right on this channel."));
    QCOMPARE(cell->playMode(), 2);
    // Unbinding while stopped empties the cell's row.
    cell->unbindChannel();
    QCOMPARE(cell->channel(), nullptr);
    QCOMPARE(p.ruler->recordCount(1), 0);
    Model_ServiceLocator::setCurUser(nullptr);
}

void TestPlaybackCell::offlineDeviceRefusesPlay()
{
    Notices notices;
    Page p;
    ZKDevice device;
    device.ID = 6;
    device.ChannelNum = 1;
    // Channel, date, segment and user are all in place, so the offline status is the only thing
    // left to refuse play. Unlike a missing segment, it is told to the user.
    device.setStatus(ZKDevice::Offline);
    ZKGroupDevice gd(&device, 0, nullptr);
    gd.ID = 60;
    auto *channel = new ZKGroupChannel(QStringLiteral("CH1"), ushort(0), gd.ID, ushort(0), &gd);
    channel->ID = 61;
    channel->setDevice(&device);
    gd.channels().append(channel);
    loginAs(0);
    Widget_Playback_Video *cell = p.cells[0];
    cell->setChannel(channel);
    cell->setSearchDate(QDate(2026, 3, 14));
    RecordSegment s;
    s.entry.start = QDateTime(QDate(2026, 3, 14), QTime(1, 0), Qt::UTC);
    s.entry.end = QDateTime(QDate(2026, 3, 14), QTime(2, 0), Qt::UTC);
    p.ruler->addRecord(0, s);
    cell->play();
    QCOMPARE(notices.list.size(), 1);
    QCOMPARE(notices.list[0].first, uiText(1168));
    QCOMPARE(cell->playMode(), 2);
    Model_ServiceLocator::setCurUser(nullptr);
}

void TestPlaybackCell::selectionMovesTheBorder()
{
    Page p;
    // Watches the first cell only, so the count stays at 1 if deselecting the current cell does
    // nothing.
    QSignalSpy changed(p.cells[0], &Widget_Playback_Video::curIndexChanged);
    p.cells[0]->setSelected(true);
    QCOMPARE(p.current, p.cells[0]);
    QVERIFY(p.cells[0]->styleSheet().contains(QStringLiteral("rgb(255,255,0)")));
    QCOMPARE(changed.size(), 1);
    p.cells[0]->setSelected(false); // the current cell: nothing changes
    QCOMPARE(p.current, p.cells[0]);
    QCOMPARE(changed.size(), 1);
    p.cells[1]->setSelected(true);
    QCOMPARE(p.current, p.cells[1]);
    // The first cell was never told to deselect after this; selecting the second one turned its
    // border back to black.
    QVERIFY(p.cells[0]->styleSheet().contains(QStringLiteral("rgb(0,0,0)")));
    // With flag 27 the selected border is orange instead of yellow. The configuration is one
    // shared instance, so the flag is cleared again for the tests that follow.
    AppConfig::instance()->setFlag(27, true);
    p.cells[0]->setSelected();
    QVERIFY(p.cells[0]->styleSheet().contains(QStringLiteral("rgb(255,153,0)")));
    AppConfig::instance()->setFlag(27, false);
}

void TestPlaybackCell::idleSurfaceShowsTheLogoPerEdition_data()
{
    QTest::addColumn<int>("flag");
    QTest::addColumn<bool>("logo");
    QTest::newRow("plain edition") << 0 << false;
    QTest::newRow("edition 20") << 20 << true;
    QTest::newRow("edition 24") << 24 << true;
    QTest::newRow("edition 55") << 55 << true;
    QTest::newRow("edition 46 is the live panes' only") << 46 << false;
}

void TestPlaybackCell::idleSurfaceShowsTheLogoPerEdition()
{
    QFETCH(int, flag);
    QFETCH(bool, logo);
    if (flag)
        AppConfig::instance()->setFlag(flag, true);
    // The flag is set only while the surface is constructed. That showIdleLogo() still answers by
    // it afterwards shows that the edition is read in the constructor, not at each paint.
    Widget_Video surface;
    if (flag)
        AppConfig::instance()->setFlag(flag, false);
    surface.resize(320, 240);
    QCOMPARE(surface.showIdleLogo(), logo);
    QVERIFY(!surface.isPlaying());
    const QImage shot = surface.grab().toImage();
    bool onlyBlack = true;
    // Looking at every fourth pixel in both directions is enough to find a logo: about 80 by 60
    // samples for a surface of 320 by 240. The first pixel that is not black ends the search.
    for (int y = 0; y < shot.height() && onlyBlack; y += 4)
        for (int x = 0; x < shot.width(); x += 4)
            if (shot.pixelColor(x, y) != QColor(Qt::black)) {
                onlyBlack = false;
                break;
            }
    QCOMPARE(!onlyBlack, logo);
}

void TestPlaybackCell::surfaceTakesPicturesOnlyWhileBound()
{
    Widget_Video surface;
    surface.resize(200, 100);
    QImage red(32, 16, QImage::Format_RGB32);
    red.fill(Qt::red);
    // Not bound yet, so the picture is dropped rather than kept for a later bind.
    surface.showPicture(red);
    QVERIFY(!surface.hasPicture());
    surface.bind(nullptr, 7);
    QVERIFY(surface.isPlaying());
    QCOMPARE(surface.playHandle(), 7);
    surface.showPicture(red);
    QVERIFY(surface.hasPicture());
    // The 32 by 16 picture has the same 2:1 shape as the 200 by 100 surface, and the point is its
    // centre.
    QCOMPARE(surface.grab().toImage().pixelColor(100, 50), QColor(Qt::red));
    surface.setBand(10, 10, 60, 40);
    QCOMPARE(surface.grab().toImage().pixelColor(10, 25), QColor(255, 0, 0));
    // Unbinding clears the picture, the handle and the band together, so nothing of the old
    // playback is left on the surface.
    surface.unbind();
    QVERIFY(!surface.hasPicture());
    QCOMPARE(surface.playHandle(), 0);
    QVERIFY(surface.band().isNull());
}

void TestPlaybackCell::cellBarFoldsByWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QStringList>("inBar");
    QTest::addColumn<QStringList>("inMenu");
    QTest::addColumn<bool>("menuButton");
    const QStringList left{"play", "pause", "stop", "slow", "fast", "single"};
    const QStringList right{"zoom", "capture", "record", "sound", "download"};
    // 11 widgets in 34-pixel places.
    QTest::newRow("400: everything") << 400 << (left + right) << QStringList{} << false;
    // 300 / 34 gives 8 whole places: the six transport buttons and the first two tools. The last
    // three tools fold.
    QTest::newRow("300: eight places, two tools in the menu")
        << 300 << (left + QStringList{"zoom", "capture"}) << QStringList{"record", "sound", "download"} << true;
    // 150 / 34 gives 4 whole places, so even fast and single fold. They come before the tools in
    // the menu, which keeps the order of the bar.
    QTest::newRow("150: four places, no tool in the bar")
        << 150 << QStringList{"play", "pause", "stop", "slow"} << QStringList{"fast", "single", "zoom", "capture", "record", "sound", "download"}
        << true;
}

void TestPlaybackCell::cellBarFoldsByWidth()
{
    QFETCH(int, width);
    QFETCH(QStringList, inBar);
    QFETCH(QStringList, inMenu);
    QFETCH(bool, menuButton);
    Page p(1);
    Widget_Playback_Video *cell = p.cells[0];
    Widget_Video_Controlbar *bar = cell->controlBar();
    bar->resize(width, bar->height());
    // The page is never shown here, and Qt holds back resize events for hidden widgets, so the
    // layout has to be asked for directly.
    bar->updateLayout();
    QStringList shown, folded;
    for (QWidget *w : bar->shownWidgets())
        shown << w->toolTip();
    for (QWidget *w : bar->overflowWidgets())
        folded << w->toolTip();
    // The bar hands out plain widgets without names, so both sides are compared by tooltip, in
    // order.
    auto tips = [&](const QStringList &names) {
        QStringList out;
        for (const QString &n : names)
            out << cell->button(n)->toolTip();
        return out;
    };
    QCOMPARE(shown, tips(inBar));
    QCOMPARE(folded, tips(inMenu));
    // Tests isHidden() and not isVisible(), which would be false for every child of a page that is
    // not shown.
    QCOMPARE(!bar->menuButton()->isHidden(), menuButton);
    // Widened again, everything comes back.
    bar->resize(400, bar->height());
    bar->updateLayout();
    QCOMPARE(bar->overflowWidgets().size(), 0);
    QVERIFY(bar->menuButton()->isHidden());
}

void TestPlaybackCell::barShowsOnlyWithRecords()
{
    Page p(1);
    p.page.show();
    Widget_Playback_Video *cell = p.cells[0];
    QVERIFY(QTest::qWaitForWindowExposed(&p.page, kEventWaitMs));
    // A made-up enter event replaces the real pointer, whose position the test cannot rely on.
    // sendEvent() delivers it at once, so the bar can be checked on the next line.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), cell->mapToGlobal(QPointF(10, 10)));
    QApplication::sendEvent(cell, &enter);
    QVERIFY(cell->controlBar()->isHidden());
    cell->setHasRecords(true);
    // The pointer enters a second time because the first enter came before there were records.
    QApplication::sendEvent(cell, &enter);
    // The place expected below follows from the 400 by 269 cell: 2 pixels off at each side leave a
    // width of 396, and the top is 269 - 1 - 30 = 238, which leaves one row free under the bar.
    QVERIFY(!cell->controlBar()->isHidden());
    // The bar lies along the cell's bottom, inside its border.
    QCOMPARE(cell->controlBar()->geometry(), QRect(2, 269 - 1 - 30, 396, 30));
}

QTEST_MAIN(TestPlaybackCell)
#include "tst_playbackcell.moc"
