// The floating bar of live panes: the responsive bar itself, the manager's button states by
// device kind and status word, showing and keeping the bar while the mouse moves, the PTZ dialog
// refusals and placement, PTZ rights asked at every command, and the PTZ records.
#include "livetestsupport.h"
#include "device/session/sessiontestsupport.h"
#include "testwait.h"

#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include "db/zkuser.h"
#include "liveview/previewrgbpanel.h"
#include "liveview/previewvideo.h"
#include "liveview/previewvideoframe.h"
#include "liveview/videocontrolbarmanager.h"
#include "liveview/widget_mainview_ptz.h"
#include "liveview/widget_video_controlbar.h"
#include "liveview/zkvideoscreen.h"
#include "liveview/zkvideoscreenlayout.h"
#include "widgets/dialog_base.h"

#include <QApplication>
#include <QCursor>
#include <QSignalSpy>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

#include <cstring>

namespace {

ZKVideoScreenLayout &layoutAt(int index)
{
    // There is no check here, so the index has to name a layout the manager really has.
    return *ZKVideoScreenLayoutManager::instance()->layout(index);
}

// Makes a new user of the given type the current one. The ID is 7 each time, so a second call
// within a test changes the kind of user and with it the rights, not who is logged in.
void loginAs(int type)
{
    auto *user = new ZKUser;
    user->ID = 7;
    user->Type = qint8(type);
    storeTestUserRow(user->ID, user->Name);
    Model_ServiceLocator::setCurUser(user);
}

// The device's per-channel status records (message 611), every channel connected, with the
// ability word of one channel.
void setStatusWord(ZKDevice &device, int channel, uint32_t word)
{
    // One record takes 64 bytes: a header of 8, whose first four bytes hold the record's size, and
    // 56 bytes of status. The offsets from ZKChannelStatus count from behind the header.
    constexpr int kItem = 8 + 56;
    QByteArray data(kItem * int(device.ChannelNum), '\0');
    for (int i = 0; i < int(device.ChannelNum); ++i) {
        const uint32_t size = kItem;
        std::memcpy(data.data() + i * kItem, &size, 4);
        data[i * kItem + 8 + ZKChannelStatus::kStateOffset] = char(ZKChannelStatus::kOnline);
    }
    // The channel has to be below ChannelNum, or this would write past the end of the buffer. The
    // other channels keep an ability word of 0.
    std::memcpy(data.data() + channel * kItem + 8 + ZKChannelStatus::kAbilityOffset, &word, 4);
    // Hands the records to the device as if they had just arrived, so no session or network is
    // needed.
    device.handleDeviceMessage(611, data);
}

// Sets the device's own PTZ permission, one bit for each channel: 0x1 permits channel 0 only, 0xF
// permits the four channels of the test devices. The mask counts only once `reported` is set, see
// devicePermissionCountsOnceReported().
void grantPtz(ZKDevice &device, uint32_t mask)
{
    device.channelPermissions[ZKGroupDevice::PtzRight].reported = true;
    device.channelPermissions[ZKGroupDevice::PtzRight].mask = mask;
}

// Makes n buttons without a parent, labelled 0 to n - 1, for a bar to take over. `out` gets the
// same buttons in the same order, so that a test can name them by index after the bar has sorted
// them.
QList<QWidget *> makeButtons(int n, QList<QToolButton *> *out = nullptr)
{
    QList<QWidget *> list;
    for (int i = 0; i < n; ++i) {
        auto *b = new QToolButton;
        b->setText(QString::number(i));
        list << b;
        if (out)
            *out << b;
    }
    return list;
}

// A shown grid of four panes with its bar manager.
struct GridFixture
{
    // A fixture is declared after its TestDevice in the tests, so the grid is destroyed while the
    // channels it shows still exist.
    ZKVideoScreen grid;
    VideoControlBarManager *bars = nullptr;

    GridFixture()
    {
        grid.resize(640, 480);
        bars = new VideoControlBarManager(&grid);
        grid.setControlBars(bars);
        grid.setLayout(layoutAt(1));
        grid.show();
        // The tests turn grid points into global ones for the cursor, so the window has to be on
        // the screen first.
        if (!QTest::qWaitForWindowExposed(&grid, kEventWaitMs))
            qWarning("the grid was not shown");
    }
    // Stops the previews while the panes are still whole; the members are destroyed only after
    // this body has run.
    ~GridFixture() { grid.stopAllPreview(); }

    PreviewVideoFrame *pane(int i) { return grid.paneAt(i); }
    // Puts the mouse at a point of the grid and tells the pane the mouse came or went.
    void send(PreviewVideoFrame *p, QEvent::Type type, QPoint inGrid)
    {
        // Moves the real pointer as well as sending the event, because the manager does not take
        // the event's word for it: an enter while the pointer is elsewhere leaves the bar hidden,
        // see enteringAnEmptyPaneHidesTheBar().
        QCursor::setPos(grid.mapToGlobal(inGrid));
        QEvent e(type);
        QApplication::sendEvent(p, &e);
    }
    void hover(PreviewVideoFrame *p) { send(p, QEvent::Enter, p->geometry().center()); }
    QToolButton *button(VideoControlBarManager::Button b) const { return bars->button(b); }
};

} // namespace

// The cases come at the bar in three ways: a Widget_Video_Controlbar alone on a plain host, the
// manager's static functions with plain values, and the whole chain through GridFixture, where
// mouse events on panes show, move or hide the bar. One database serves all cases, so they must
// not count on its being empty.
class TestControlBar : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void wideBarShowsEveryButton();
    void narrowBarMovesTheRestIntoItsMenu();
    void widenedBarTakesItsButtonsBack();
    void everyOverflowButtonIsReachable_data();
    void everyOverflowButtonIsReachable();
    void closingTheMenuHidesTheBar();

    void ptzAndColourStates_data();
    void ptzAndColourStates();
    void enteringAPaneSetsButtonsByStatusWord_data();
    void enteringAPaneSetsButtonsByStatusWord();
    void missingRightsAreToldByTheButtons();
    void barLiesInsideThePaneBorder();
    void leavingOntoTheBarKeepsIt_data();
    void leavingOntoTheBarKeepsIt();
    void enteringAnEmptyPaneHidesTheBar();
    void channelStartingUnderARestingPointerGetsTheBar();
    void barButtonsActOnTheHoveredPane();
    void brandEditionBarHasNoPtzButton();
    void deviceWithoutColourButtonHidesIt();

    void colourPanelPosition_data();
    void colourPanelPosition();
    void ptzDialogRefusals();
    void ptzDialogPosition_data();
    void ptzDialogPosition();
    void ptzRightsAreAskedAtEveryCommand();
    void devicePermissionCountsOnceReported();
    void ptzCommandsWithoutRightsSendNothing();
    void ptzRecords();

private:
    TestDatabase m_db; // the console's log entries about the cases are stored in it
};

void TestControlBar::initTestCase()
{
    // Loaded once for all cases: notices are compared with uiText() and ZKRights::refusalText().
    loadLiveTexts();
}

void TestControlBar::init()
{
    // Back to the super user before each case and data row, so a case that logs in an operator
    // need not undo it.
    loginAs(ZKUser::SuperUser);
}

// --- the responsive bar ----------------------------------------------------------------------

void TestControlBar::wideBarShowsEveryButton()
{
    QWidget host;
    // The host is shown first because Qt puts off the resize event of a hidden widget, and the bar
    // has to sort its buttons as soon as its width changes.
    host.show();
    auto *bar = new Widget_Video_Controlbar(&host, {}, makeButtons(7));
    bar->show();
    bar->setFixedWidth(300); // 8 places
    QCOMPARE(bar->shownWidgets().size(), 7);
    QVERIFY(bar->overflowWidgets().isEmpty());
    QVERIFY(bar->menuButton()->isHidden());
    QCOMPARE(bar->height(), Widget_Video_Controlbar::kHeight);
    for (QWidget *w : bar->shownWidgets()) {
        QCOMPARE(w->objectName(), QStringLiteral("right"));
        QCOMPARE(w->width(), Widget_Video_Controlbar::kRightWidth);
    }
}

// Covers both ways a button can leave the bar: into the pop-up for lack of room, or hidden
// altogether because its place, the sixth, is switched off.
void TestControlBar::narrowBarMovesTheRestIntoItsMenu()
{
    QWidget host;
    QList<QToolButton *> b;
    host.show();
    auto *bar = new Widget_Video_Controlbar(&host, {}, makeButtons(7, &b));
    bar->show();
    bar->setHideSixthRight(true);
    bar->setFixedWidth(150); // 4 places
    QCOMPARE(bar->shownWidgets(), (QList<QWidget *>{b[0], b[1], b[2], b[3]}));
    // Places 0 to 3 are used up by the first four buttons, and b[5] is the sixth and left out, so
    // the pop-up gets b[4] and b[6] only.
    QCOMPARE(bar->overflowWidgets(), (QList<QWidget *>{b[4], b[6]}));
    QCOMPARE(bar->menu()->widgets(), (QList<QWidget *>{b[4], b[6]}));
    QVERIFY(!bar->menuButton()->isHidden());
    // The switched-off button stays a child of the bar and is merely hidden; it must not turn up
    // in the pop-up.
    QCOMPARE(b[5]->parentWidget(), bar);
    QVERIFY(b[5]->isHidden());
    // The pop-up is as wide as its buttons and one row high.
    QCOMPARE(bar->menu()->width(), 10 + 2 * (Widget_Video_Controlbar::kRightWidth + 4));
    QCOMPARE(bar->menu()->height(), 30);
}

void TestControlBar::widenedBarTakesItsButtonsBack()
{
    QWidget host;
    QList<QToolButton *> b;
    host.show();
    auto *bar = new Widget_Video_Controlbar(&host, {}, makeButtons(7, &b));
    bar->show();
    bar->setFixedWidth(150);
    // At 150 pixels four of the seven buttons fit, so three have moved out before the bar is
    // widened.
    QCOMPARE(bar->overflowWidgets().size(), 3);
    bar->setFixedWidth(400);
    QCOMPARE(bar->shownWidgets().size(), 7);
    QVERIFY(bar->overflowWidgets().isEmpty());
    QVERIFY(bar->menuButton()->isHidden());
    // Coming back includes the parent: a button left as a child of the pop-up would be shown and
    // hidden with it.
    for (QToolButton *w : b)
        QCOMPARE(w->parentWidget(), bar);
}

void TestControlBar::everyOverflowButtonIsReachable_data()
{
    QTest::addColumn<int>("width");
    // Steps of 13 give the widths 40, 53 and so on up to 313, so the edge falls at many different
    // points within a button.
    for (int w = 40; w <= 320; w += 13)
        QTest::newRow(qPrintable(QStringLiteral("width %1").arg(w))) << w;
    // Not reached by the steps above, which pass from 209 to 222.
    QTest::newRow("width 214") << 214;
}

// Whatever the width, a button is either in the bar or in the pop-up behind the menu button.
void TestControlBar::everyOverflowButtonIsReachable()
{
    QFETCH(int, width);
    QWidget host;
    host.show();
    auto *bar = new Widget_Video_Controlbar(&host, {}, makeButtons(7));
    bar->show();
    bar->setFixedWidth(width);
    // The two lists together have to hold all seven buttons, also when the bar is too narrow for
    // even a few.
    QCOMPARE(bar->shownWidgets().size() + bar->overflowWidgets().size(), 7);
    // The menu button shows exactly when something is behind it: without it those buttons could
    // not be reached, and with nothing behind it it would open an empty pop-up.
    QCOMPARE(bar->menuButton()->isHidden(), bar->overflowWidgets().isEmpty());
}

void TestControlBar::closingTheMenuHidesTheBar()
{
    QWidget host;
    host.setGeometry(200, 200, 300, 100);
    auto *bar = new Widget_Video_Controlbar(&host, {}, makeButtons(7));
    // Too narrow for seven buttons, so there is something to put into the pop-up.
    bar->setFixedWidth(120);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host, kEventWaitMs));
    QVERIFY(bar->isVisible());
    QSignalSpy hidden(bar, &Widget_Video_Controlbar::controlBarWasHiden);
    bar->showMenu();
    QVERIFY(bar->menu()->isVisible());
    // Right-aligned below the menu button.
    const QPoint corner = bar->menuButton()->mapToGlobal(QPoint(bar->menuButton()->width(), bar->menuButton()->height()));
    // (the offscreen platform shifts top-level windows by the same small frame margin both ways)
    const QPoint shift = bar->menu()->pos() - (corner - QPoint(bar->menu()->width(), 0));
    // The pop-up's top right corner belongs at the menu button's bottom right corner. What is left
    // over may only be the window frame, equal both ways and at most two pixels.
    QCOMPARE(shift.x(), shift.y());
    QVERIFY(qAbs(shift.x()) <= 2);
    bar->menu()->hide(); // a click elsewhere closes a pop-up
    // Exactly one signal: hiding the pop-up and then the bar must not report the same closing
    // twice.
    QCOMPARE(hidden.size(), 1);
    QVERIFY(!bar->isVisible());
}

// --- button states ---------------------------------------------------------------------------

void TestControlBar::ptzAndColourStates_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("records");
    QTest::addColumn<int>("channel");
    QTest::addColumn<uint>("word");
    QTest::addColumn<bool>("colourBefore");
    QTest::addColumn<bool>("ptz");
    QTest::addColumn<bool>("colour");
    // 0x410 is 0x400 and 0x10 together. The next two rows set one bit each and show that 0x10 goes
    // with colour and 0x400 with PTZ.
    QTest::newRow("kind 3, 0x410: colour and PTZ") << 3 << true << 2 << 0x410u << false << true << true;
    QTest::newRow("kind 3, 0x10: colour only") << 3 << true << 2 << 0x10u << true << false << true;
    QTest::newRow("kind 3, 0x400: PTZ only") << 3 << true << 2 << 0x400u << true << true << false;
    // 0x6 sets neither of the two bits. Colour starts as true, so the false expected here has to
    // be written by the function.
    QTest::newRow("kind 3, sub and mobile bits only") << 3 << true << 2 << 0x6u << true << false << false;
    // Without status records there is nothing to go by: PTZ is allowed, and colour stays as the
    // caller passed it in.
    QTest::newRow("kind 3 without records: PTZ, colour kept") << 3 << false << 2 << 0u << false << true << false;
    QTest::newRow("kind 0: PTZ, colour kept on") << 0 << true << 2 << 0u << true << true << true;
    QTest::newRow("kind 4: PTZ, colour kept off") << 4 << true << 2 << 0u << false << true << false;
    // Channel 9 has no record on a device with four channels, so the result is that of a device
    // without records.
    QTest::newRow("kind 3, channel beyond the count") << 3 << true << 9 << 0u << false << true << false;
}

void TestControlBar::ptzAndColourStates()
{
    QFETCH(int, kind);
    QFETCH(bool, records);
    QFETCH(int, channel);
    QFETCH(uint, word);
    QFETCH(bool, colourBefore);
    QFETCH(bool, ptz);
    QFETCH(bool, colour);
    TestDevice d(20, 4);
    d.device->kind = kind;
    // The word goes to channel 2, also in the row that asks about channel 9.
    if (records)
        setStatusWord(*d.device, 2, word);
    // addChannel() does not raise the device's ChannelNum, so the added channel really lies beyond
    // the count.
    ZKGroupChannel *c = channel < 4 ? d.channels[channel] : d.addChannel(ushort(channel));
    // Colour goes in as well as out: where the function leaves it alone, the earlier state has to
    // come through. PTZ starts as false, so each true in the table must have been set.
    bool ptzOut = false, colourOut = colourBefore;
    VideoControlBarManager::ptzAndColourStates(d.device.get(), c, ptzOut, colourOut);
    QCOMPARE(ptzOut, ptz);
    QCOMPARE(colourOut, colour);
}

void TestControlBar::enteringAPaneSetsButtonsByStatusWord_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<uint>("word");
    QTest::addColumn<bool>("ptz");
    QTest::addColumn<bool>("colour");
    QTest::newRow("kind 3, 0x410") << 3 << 0x410u << true << true;
    QTest::newRow("kind 3, 0x10") << 3 << 0x10u << false << true;
    QTest::newRow("kind 3, 0") << 3 << 0u << false << false;
    QTest::newRow("kind 0, 0") << 0 << 0u << true << true;
}

// The same rules as in ptzAndColourStates(), now seen on the real buttons after the mouse has
// entered a pane.
void TestControlBar::enteringAPaneSetsButtonsByStatusWord()
{
    QFETCH(int, kind);
    QFETCH(uint, word);
    QFETCH(bool, ptz);
    QFETCH(bool, colour);
    NoticeCatcher notices;
    TestDevice d(21, 4);
    GridFixture f;
    d.device->kind = kind;
    // Set before the mouse enters, because entering is what brings the button states up to date.
    setStatusWord(*d.device, 2, word);
    f.grid.showChannelInPane(0, d.channels[2]);
    f.hover(f.pane(0));
    QVERIFY(f.bars->controlBar()->isVisible());
    QCOMPARE(f.bars->hoveredPane(), f.pane(0));
    QCOMPARE(f.button(VideoControlBarManager::Ptz)->isEnabled(), ptz);
    QCOMPARE(f.button(VideoControlBarManager::Colour)->isEnabled(), colour);
    // Capture and record do not depend on the status word: they are enabled in each row, also with
    // a word of 0.
    QVERIFY(f.button(VideoControlBarManager::Capture)->isEnabled());
    QVERIFY(f.button(VideoControlBarManager::Record)->isEnabled());
    // Not recording: the plain record icon and no file switch.
    QVERIFY(!f.button(VideoControlBarManager::SwitchRecord)->isEnabled());
    // A device that cannot be asked for its information has no sound button.
    QVERIFY(f.button(VideoControlBarManager::Sound)->isHidden());
}

// Without the rights the buttons stay usable, so that a click can say which right is lacking;
// nothing is captured, recorded or steered.
void TestControlBar::missingRightsAreToldByTheButtons()
{
    NoticeAndRefusalCatcher notices;
    TestDevice d(22, 4);
    GridFixture f;
    d.device->kind = 3;
    setStatusWord(*d.device, 0, 0x410);
    f.grid.showChannelInPane(0, d.channels[0]);
    loginAs(ZKUser::Operator); // no rights could be read: every check says no
    f.hover(f.pane(0));
    QVERIFY(f.bars->controlBar()->isVisible());
    using B = VideoControlBarManager::Button;
    using R = ZKRights::Right;
    // Each refusal is the action table's.
    const QList<QPair<B, R>> buttons{{B::Ptz, R::PtzControl}, {B::Capture, R::Capture}, {B::Record, R::Record}};
    for (const auto &[button, right] : buttons) {
        // Cleared before each click, so the comparisons below see that button's answer alone.
        notices.notices.clear();
        notices.refused.clear();
        QVERIFY2(f.button(button)->isEnabled(), qPrintable(ZKRights::rightName(right)));
        f.button(button)->click();
        // Exactly one text: the catcher puts the action table's refusal among the notices, so a
        // second message from the bar itself would make the list longer and fail.
        QCOMPARE(notices.texts(), QStringList{ZKRights::refusalText(right)});
        QCOMPARE(notices.refused, QList<int>{int(right)});
    }
    // The three clicks are over, and none has had an effect beyond its message.
    QVERIFY(!f.pane(0)->previewVideo()->isRecording());
    QVERIFY(!f.bars->ptzDialog()->isVisible());
}

void TestControlBar::barLiesInsideThePaneBorder()
{
    NoticeCatcher notices;
    TestDevice d(23, 4);
    GridFixture f;
    f.grid.showChannelInPane(1, d.channels[0]);
    PreviewVideoFrame *p = f.pane(1);
    f.hover(p);
    Widget_Video_Controlbar *bar = f.bars->controlBar();
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->objectName(), QStringLiteral("previewControlBar"));
    QCOMPARE(bar->parentWidget(), &f.grid);
    QCOMPARE(bar->sideMargin(), VideoControlBarManager::kBarSideMargin);
    // One pixel in from the left, right and bottom edges, so the pane's border stays visible: a
    // pane 320 wide gets a bar of 318.
    QCOMPARE(bar->geometry(), QRect(p->x() + 1, p->y() + p->height() - bar->height() - 1, p->width() - 2, bar->height()));
    // The grid grows: the bar follows its pane.
    f.grid.resize(800, 600);
    // Waits, because the bar may follow its pane only when later events are handled.
    QTRY_COMPARE_WITH_TIMEOUT(bar->width(), p->width() - 2, kEventWaitMs);
    QCOMPARE(bar->y(), p->y() + p->height() - bar->height() - 1);
}

void TestControlBar::leavingOntoTheBarKeepsIt_data()
{
    QTest::addColumn<QPoint>("offset"); // from the pane's corner named below
    QTest::addColumn<bool>("fromRight");
    QTest::addColumn<bool>("fromBottom");
    QTest::addColumn<bool>("kept");
    // The points are given from QRect's right() and bottom(), which are the last pixels inside the
    // pane and not the first outside. For a pane at 0 that is 320 wide, right() is 319.
    QTest::newRow("left border") << QPoint(0, -10) << false << true << false;
    QTest::newRow("one pixel in from the left") << QPoint(1, -10) << false << true << true;
    // The two sides differ: one pixel in from the left is enough to keep the bar, but the right
    // side needs two. With right() at 319, x = 317 keeps it and x = 318 does not.
    QTest::newRow("two pixels in from the right") << QPoint(-2, -10) << true << true << true;
    QTest::newRow("one pixel in from the right") << QPoint(-1, -10) << true << true << false;
    QTest::newRow("one pixel above the bottom") << QPoint(10, -1) << false << true << true;
    QTest::newRow("bottom row") << QPoint(10, 0) << false << true << false;
    QTest::newRow("outside") << QPoint(10, 5) << false << true << false;
}

// A Leave event alone does not say where the mouse went, since the bar lies over the pane and
// moving onto it also leaves the pane. The pointer's position decides whether the bar stays.
void TestControlBar::leavingOntoTheBarKeepsIt()
{
    QFETCH(QPoint, offset);
    QFETCH(bool, fromRight);
    QFETCH(bool, fromBottom);
    QFETCH(bool, kept);
    NoticeCatcher notices;
    TestDevice d(24, 4);
    GridFixture f;
    f.grid.showChannelInPane(0, d.channels[0]);
    PreviewVideoFrame *p = f.pane(0);
    f.hover(p);
    QVERIFY(f.bars->controlBar()->isVisible());
    const QRect g = p->geometry();
    const QPoint corner(fromRight ? g.right() : g.left(), fromBottom ? g.bottom() : g.top());
    f.send(p, QEvent::Leave, corner + offset);
    QCOMPARE(f.bars->controlBar()->isVisible(), kept);
    // leaveRect() has to give the same verdict as the visible bar, so the rule and its use cannot
    // drift apart.
    QCOMPARE(VideoControlBarManager::leaveRect(g).contains(corner + offset), kept);
}

void TestControlBar::enteringAnEmptyPaneHidesTheBar()
{
    NoticeCatcher notices;
    TestDevice d(25, 4);
    GridFixture f;
    f.grid.showChannelInPane(0, d.channels[0]);
    f.grid.showChannelInPane(1, d.channels[1]);
    f.hover(f.pane(0));
    QVERIFY(f.bars->controlBar()->isVisible());
    // Straight to another playing pane: the bar moves there.
    f.hover(f.pane(1));
    QVERIFY(f.bars->controlBar()->isVisible());
    QCOMPARE(f.bars->hoveredPane(), f.pane(1));
    // hoveredPane() alone would not show that the bar itself has moved along.
    QCOMPARE(f.bars->controlBar()->x(), f.pane(1)->x() + 1);
    f.hover(f.pane(2));
    QVERIFY(!f.bars->controlBar()->isVisible());
    // An enter while the mouse is really elsewhere does not take the bar.
    f.send(f.pane(0), QEvent::Enter, f.pane(3)->geometry().center());
    QVERIFY(!f.bars->controlBar()->isVisible());
    // Still pane 1: neither the empty pane 2 nor the enter of pane 0 with the pointer over pane 3
    // has replaced the last pane that had the bar.
    QCOMPARE(f.bars->hoveredPane(), f.pane(1));
}

void TestControlBar::channelStartingUnderARestingPointerGetsTheBar()
{
    NoticeCatcher notices;
    TestDevice d(29, 4);
    GridFixture f;
    // The pointer comes to rest on the empty first pane: it enters it before it shows anything.
    QCursor::setPos(f.grid.mapToGlobal(f.pane(0)->geometry().center()));
    // No event is sent by hand here. The test waits for the platform to report the pointer, so the
    // pane has had its enter while it was still empty.
    QTRY_VERIFY_WITH_TIMEOUT(f.pane(0)->underMouse(), kEventWaitMs);
    Widget_Video_Controlbar *bar = f.bars->controlBar();
    QVERIFY(!bar->isVisible());
    // A channel starting in another pane leaves the bar where the pointer is not.
    f.grid.showChannelInPane(1, d.channels[1]);
    QVERIFY(!bar->isVisible());
    // The channel starts under the pointer, which does not move: the bar comes with the channel.
    // (Checked before any event is handled: this platform may tell the pane of the pointer once
    // more later, which the operator's X server does not.)
    f.grid.showChannelInPane(0, d.channels[0]);
    // No new enter can be counted on, as the pointer has been inside all along. Showing the
    // channel has to bring the bar by itself.
    QVERIFY(bar->isVisible());
    QCOMPARE(f.bars->hoveredPane(), f.pane(0));
    QCOMPARE(bar->geometry().bottom(), f.pane(0)->geometry().bottom() - 1);
}

void TestControlBar::barButtonsActOnTheHoveredPane()
{
    NoticeCatcher notices;
    TestDevice d(26, 4);
    GridFixture f;
    f.grid.showChannelInPane(0, d.channels[0]);
    f.grid.showChannelInPane(1, d.channels[1]);
    // The selected pane and the one under the mouse differ on purpose: if the button went by the
    // selection, pane 0 would lose its channel.
    f.grid.setSelectedVideo(f.pane(0));
    f.hover(f.pane(1));
    f.button(VideoControlBarManager::Stop)->click();
    QCOMPARE(f.pane(1)->channel(), nullptr);
    QCOMPARE(f.pane(0)->channel(), d.channels[0]);
    // The stopped pane is empty now, so it has no bar any more, although the mouse is still over
    // it.
    QVERIFY(!f.bars->controlBar()->isVisible());
    // The pane the button acted on becomes the grid's selection, and the manager's.
    QCOMPARE(f.grid.selectedVideo(), f.pane(1));
    QCOMPARE(f.bars->selectedPane(), f.pane(1));
}

void TestControlBar::brandEditionBarHasNoPtzButton()
{
    // Switches the flag back in its destructor, because a failing QVERIFY or QCOMPARE returns from
    // the function at once and would leave it on for the cases that follow.
    struct BrandEdition
    {
        BrandEdition() { AppConfig::instance()->setFlag(18, true); }
        ~BrandEdition() { AppConfig::instance()->setFlag(18, false); }
    };
    {
        // Declared before the grid, so the flag is on when the bar manager is built and until it
        // is gone. The second half of the test builds its grid with the flag off again.
        BrandEdition brand;
        NoticeCatcher notices;
        TestDevice d(27, 4);
        GridFixture f;
        f.grid.showChannelInPane(0, d.channels[0]);
        f.hover(f.pane(0));
        Widget_Video_Controlbar *bar = f.bars->controlBar();
        // One fewer than the seven of the ordinary bar listed below.
        QCOMPARE(bar->rightWidgets().size(), 6);
        QVERIFY(!bar->rightWidgets().contains(f.button(VideoControlBarManager::Ptz)));
        QVERIFY(f.button(VideoControlBarManager::Ptz)->isHidden());
        // Here the sixth place is the sound button's: a device without the colour button
        // loses its colour button, not its sound button.
        d.device->setProperty("noColourButton", true);
        // The property was set after the first enter; a second enter makes the manager look at the
        // device again.
        f.hover(f.pane(0));
        // Without PTZ the order is capture, record, stop, magnifier, colour, sound. Hiding the
        // sixth place would take the sound button, so the colour button is hidden by itself.
        QVERIFY(!bar->hideSixthRight());
        QVERIFY(bar->isWidgetKeptHidden(f.button(VideoControlBarManager::Colour)));
        QVERIFY(!bar->shownWidgets().contains(f.button(VideoControlBarManager::Colour)));
        QVERIFY(!bar->overflowWidgets().contains(f.button(VideoControlBarManager::Colour)));
    }
    NoticeCatcher notices;
    TestDevice d(28, 4);
    GridFixture f;
    f.grid.showChannelInPane(0, d.channels[0]);
    f.hover(f.pane(0));
    Widget_Video_Controlbar *bar = f.bars->controlBar();
    // The order matters, not only the set: colour has to be the sixth, because setHideSixthRight()
    // goes by the place and not by the button.
    QCOMPARE(bar->rightWidgets(),
             (QList<QWidget *>{f.button(VideoControlBarManager::Capture), f.button(VideoControlBarManager::Record),
                               f.button(VideoControlBarManager::Ptz), f.button(VideoControlBarManager::Stop),
                               f.button(VideoControlBarManager::Magnifier), f.button(VideoControlBarManager::Colour),
                               f.button(VideoControlBarManager::Sound)}));
    QVERIFY(f.button(VideoControlBarManager::SwitchRecord)->isHidden());
}

void TestControlBar::deviceWithoutColourButtonHidesIt()
{
    NoticeCatcher notices;
    // Two devices side by side, so that moving the mouse between their panes has to switch the
    // colour button off and on again.
    TestDevice plain(29, 4), noColour(30, 4);
    GridFixture f;
    noColour.device->setProperty("noColourButton", true);
    f.grid.showChannelInPane(0, plain.channels[0]);
    f.grid.showChannelInPane(1, noColour.channels[0]);
    f.hover(f.pane(1));
    Widget_Video_Controlbar *bar = f.bars->controlBar();
    QVERIFY(bar->hideSixthRight());
    QVERIFY(!bar->shownWidgets().contains(f.button(VideoControlBarManager::Colour)));
    QVERIFY(!bar->overflowWidgets().contains(f.button(VideoControlBarManager::Colour)));
    // The buttons around it are untouched: only the sixth place is left out.
    QVERIFY(bar->shownWidgets().contains(f.button(VideoControlBarManager::Stop)));
    f.hover(f.pane(0));
    QVERIFY(!bar->hideSixthRight());
    // In the bar or in the pop-up, depending on how many buttons the pane's width has room for.
    QVERIFY(bar->shownWidgets().contains(f.button(VideoControlBarManager::Colour))
            || bar->overflowWidgets().contains(f.button(VideoControlBarManager::Colour)));
}

// --- PTZ -------------------------------------------------------------------------------------

void TestControlBar::colourPanelPosition_data()
{
    QTest::addColumn<QPoint>("bar");
    QTest::addColumn<int>("barWidth");
    QTest::addColumn<QPoint>("expected");
    // Bar 30 high, panel 230 x 170, desktop 1920 wide: the panel's bottom is the bar's bottom.
    QTest::newRow("room on the right") << QPoint(100, 500) << 300 << QPoint(400, 360);
    // 1390 + 300 + 230 is 1920, which just fits. In all rows the top is 500 + 30 - 170 = 360.
    QTest::newRow("exactly fits on the right") << QPoint(1390, 500) << 300 << QPoint(1690, 360);
    // One pixel further right the panel would end at 1921, so it goes to the left of the bar: 1391
    // - 230 = 1161.
    QTest::newRow("no room on the right: left of the bar") << QPoint(1391, 500) << 300 << QPoint(1161, 360);
    // On the right it would end at 2030, on the left it would start at -130, so it takes the bar's
    // own left edge.
    QTest::newRow("no room either side: over the bar") << QPoint(100, 500) << 1700 << QPoint(100, 360);
}

void TestControlBar::colourPanelPosition()
{
    QFETCH(QPoint, bar);
    QFETCH(int, barWidth);
    QFETCH(QPoint, expected);
    QCOMPARE(VideoControlBarManager::rgbPanelPosition(bar, QSize(barWidth, 30), QSize(230, 170), 1920), expected);
}

// Asks for the dialog four times in states that each forbid it for another reason, then once with
// all conditions met. The notices pile up on purpose, and their order shows which reason was given
// when.
void TestControlBar::ptzDialogRefusals()
{
    NoticeAndRefusalCatcher notices;
    TestDevice d(31, 4);
    GridFixture f;
    grantPtz(*d.device, 0x1); // channel 0 only
    QCOMPARE(f.bars->ptzDialog()->contentWidget(), f.bars->ptzPanel());
    QCOMPARE(f.bars->ptzDialog()->parentWidget(), f.bars);
    QVERIFY(!f.bars->ptzDialog()->isCounted());
    // No pane is selected yet: text 760.
    f.bars->openPtzPanel();
    f.grid.setSelectedVideo(f.pane(2));
    // A pane is selected but shows no channel: text 761.
    f.bars->openPtzPanel();
    f.grid.showChannelInPane(1, d.channels[1]);
    f.grid.setSelectedVideo(f.pane(1));
    // Even the super user is refused here, because the device's mask has no bit for channel 1.
    f.bars->openPtzPanel();
    loginAs(ZKUser::Operator);
    f.grid.showChannelInPane(0, d.channels[0]);
    f.grid.setSelectedVideo(f.pane(0));
    // The other way round: the device permits channel 0, but the operator lacks the right.
    f.bars->openPtzPanel();
    const QString noPtz = ZKRights::refusalText(ZKRights::PtzControl);
    QCOMPARE(notices.texts(), (QStringList{uiText(760), uiText(761), noPtz, noPtz}));
    // Only two refusals against four notices: the first two requests fail before any right is
    // asked.
    QCOMPARE(notices.refused, (QList<int>{ZKRights::PtzControl, ZKRights::PtzControl}));
    QVERIFY(!f.bars->ptzDialog()->isVisible());
    loginAs(ZKUser::SuperUser);
    f.bars->openPtzPanel();
    QVERIFY(f.bars->ptzDialog()->isVisible());
    // Still four, so the successful opening said nothing.
    QCOMPARE(notices.notices.size(), 4);
}

void TestControlBar::ptzDialogPosition_data()
{
    QTest::addColumn<QRect>("window");
    QTest::addColumn<QSize>("dialog");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QPoint>("expected");
    const QRect screen(0, 0, 1917, 1037); // 1920 x 1040 less the margin
    // The dialog takes the window's left edge and stands on its bottom: the last row is 100 + 600
    // - 1 = 699, less 470 gives 229.
    QTest::newRow("inside") << QRect(100, 100, 800, 600) << QSize(250, 470) << screen << QPoint(100, 229);
    // The bottom rule gives 299 - 470 = -171, which is raised to the area's top.
    QTest::newRow("above the top") << QRect(100, 0, 800, 300) << QSize(250, 470) << screen << QPoint(100, 0);
    QTest::newRow("left of the screen") << QRect(-50, 100, 800, 600) << QSize(250, 470) << screen << QPoint(0, 229);
    // The whole dialog stays inside the area, not only its corner.
    QTest::newRow("right of the edge") << QRect(1950, 100, 800, 600) << QSize(250, 470) << screen << QPoint(1667, 229);
    // The bottom rule gives 2299 - 200 = 2099, pulled back to 1037 - 200 = 837, so the dialog's
    // lower edge stays inside too.
    QTest::newRow("below the edge") << QRect(10, 1500, 800, 800) << QSize(250, 200) << screen << QPoint(10, 837);
    QTest::newRow("wider than the right part") << QRect(1800, 100, 100, 600) << QSize(250, 470) << screen
                                               << QPoint(1667, 229);
    const QRect small(0, 0, 1597, 897); // 1600 x 900 less the margin
    // 1067 - 470 = 597 would reach below the area, so the top becomes 897 - 470 = 427.
    QTest::newRow("900-pixel screen, window below it") << QRect(0, 300, 1024, 768) << QSize(250, 470) << small
                                                       << QPoint(0, 427);
    // The dialog cannot fit: pulling its lower edge in would put the top at 897 - 1000 = -103. The
    // top edge wins, which keeps the dialog's title within reach.
    QTest::newRow("taller than the area") << QRect(0, 0, 1024, 768) << QSize(250, 1000) << small << QPoint(0, 0);
}

void TestControlBar::ptzDialogPosition()
{
    QFETCH(QRect, window);
    QFETCH(QSize, dialog);
    QFETCH(QRect, available);
    QFETCH(QPoint, expected);
    QCOMPARE(VideoControlBarManager::ptzDialogPosition(window, dialog, available), expected);
}

// The dialog steers whatever pane is selected: when the selection moves to a channel the
// device gives no PTZ, the dialog closes and a command from it is refused, not sent.
void TestControlBar::ptzRightsAreAskedAtEveryCommand()
{
    NoticeAndRefusalCatcher notices;
    const QString noPtz = ZKRights::refusalText(ZKRights::PtzControl);
    TestDevice d(32, 4);
    GridFixture f;
    grantPtz(*d.device, 0x1);
    f.grid.showChannelInPane(0, d.channels[0]);
    f.grid.showChannelInPane(1, d.channels[1]);
    f.grid.setSelectedVideo(f.pane(0));
    f.bars->openPtzPanel();
    QVERIFY(f.bars->ptzDialog()->isVisible());
    QVERIFY(notices.notices.isEmpty());
    // Permitted channel: the command goes to the device, which has no session here.
    emit f.bars->ptzPanel()->ptzNormalCtrlReq(1, 0, 50);
    // Text 763 is what comes when the rights are there but the command cannot be delivered, so
    // seeing it means the command got past the rights check.
    QCOMPARE(notices.texts(), QStringList{uiText(763)});
    notices.notices.clear();
    f.grid.setSelectedVideo(f.pane(1));
    QVERIFY(!f.bars->ptzDialog()->isVisible());
    // The panel's signals are sent although the dialog is closed, which shows that the manager
    // checks by itself and does not lean on the dialog being hidden.
    emit f.bars->ptzPanel()->ptzNormalCtrlReq(1, 1, 50);
    emit f.bars->ptzPanel()->ptzPresetCtrlReq(0, 93);
    emit f.bars->ptzPanel()->ptzCruiseCtrlReq(0, 0);
    // One refusal for each of the three kinds of command, and no text 763, so none of them got as
    // far as the device.
    QCOMPARE(notices.texts(), (QStringList{noPtz, noPtz, noPtz}));
    // The user's own right is asked as well.
    notices.notices.clear();
    f.grid.setSelectedVideo(f.pane(0));
    loginAs(ZKUser::Operator);
    // Pane 0 is permitted by the device, so the refusal can come only from the operator's missing
    // right.
    f.bars->ptzNormalCtrl(1, 0, 50);
    QCOMPARE(notices.texts(), QStringList{noPtz});
}

void TestControlBar::devicePermissionCountsOnceReported()
{
    TestDevice d(34, 4);
    // A device that has not reported its permissions does not block anything. Once it has, the
    // channel's bit decides.
    QVERIFY(VideoControlBarManager::mayControlPtz(d.channels[1])); // nothing reported
    grantPtz(*d.device, 0x1);
    QVERIFY(VideoControlBarManager::mayControlPtz(d.channels[0]));
    QVERIFY(!VideoControlBarManager::mayControlPtz(d.channels[1]));
    QVERIFY(!VideoControlBarManager::mayControlPtz(nullptr));
    loginAs(ZKUser::Operator);
    // Both have to agree: the device still permits channel 0, but the current user may not steer.
    QVERIFY(!VideoControlBarManager::mayControlPtz(d.channels[0]));
}

void TestControlBar::ptzCommandsWithoutRightsSendNothing()
{
    NoticeCatcher notices;
    TestDevice d(33, 4);
    GridFixture f;
    // Nothing selected, or an empty pane: nothing at all.
    f.bars->ptzNormalCtrl(1, 0, 50);
    f.grid.setSelectedVideo(f.pane(0));
    f.bars->ptzPresetCtrl(0, 93);
    f.bars->ptzCruiseCtrl(0, 0);
    // No selection and an empty pane are passed over silently here, unlike openPtzPanel(), which
    // gives a notice for each.
    QVERIFY(notices.notices.isEmpty());
    // A failed preset set marks nothing in the panel that asked.
    grantPtz(*d.device, 0xF);
    f.grid.showChannelInPane(0, d.channels[0]);
    f.grid.setSelectedVideo(f.pane(0));
    // A panel of its own, not the manager's: the answer has to reach the panel that sent the
    // request, which the manager can know only from the signal's sender.
    Widget_MainView_PTZ page;
    connect(&page, &Widget_MainView_PTZ::ptzPresetCtrlReq, f.bars, &VideoControlBarManager::ptzPresetCtrl);
    emit page.ptzPresetCtrlReq(0, 91);
    QCOMPARE(notices.texts(), QStringList{uiText(763)});
    // The table is looked at only outside the compact layout.
    if (!page.compactLayout()) {
        QTableWidgetItem *name = page.presetTable()->item(0, 1);
        // A cell that was never filled has no item at all, so null counts as unmarked just like an
        // empty text.
        QVERIFY(!name || name->text().isEmpty());
    }
}

// Compares whole records byte by byte, so a value in a wrong place or a byte left unset shows up,
// not only a wrong field.
void TestControlBar::ptzRecords()
{
    // The three arguments go straight through: 2 in front, then 1 and 70, and zeros for the rest.
    const ZKNetPTZRequest move = VideoControlBarManager::movementRecord(2, 1, 70);
    const ZKNetPTZRequest expectMove{2, {1, 70, 0, 0, 0, 0, 0}};
    QCOMPARE(std::memcmp(&move, &expectMove, sizeof move), 0);
    const ZKNetPTZRequest preset = VideoControlBarManager::presetRecord(3, 0);
    // The 1 comes from neither argument; it is put between the 3 and the 0. cruiseRecord() does
    // the same below.
    const ZKNetPTZRequest expectPreset{3, {1, 0, 0, 0, 0, 0, 0}};
    QCOMPARE(std::memcmp(&preset, &expectPreset, sizeof preset), 0);
    const ZKNetPTZRequest cruise = VideoControlBarManager::cruiseRecord(0, 1);
    const ZKNetPTZRequest expectCruise{0, {1, 1, 0, 0, 0, 0, 0}};
    QCOMPARE(std::memcmp(&cruise, &expectCruise, sizeof cruise), 0);
}

QTEST_MAIN(TestControlBar)
#include "tst_controlbar.moc"
