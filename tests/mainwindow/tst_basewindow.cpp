#include "shelltestsupport.h"

#include "db/dbtestsupport.h"
#include "db/zkusersmodel.h"

#include "mainwindow/mainwindow_featurepages.h"
#include "mainwindow/widget_cpu.h"
#include "mainwindow/widget_statusbar.h"
#include "mainwindow/widget_statuswidget.h"
#include "mainwindow/widget_tabwidget.h"
#include "mainwindow/widget_titlebar.h"
#include "mainwindow/window_base.h"
#include "mainwindow/zkdockwidget.h"
#include "widgets/dialog_base.h"
#include "widgets/widget_confirmbox.h"
#include "widgets/windowfront.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include "testwait.h"

namespace {
// Kept outside any object because the handler is a plain function with nowhere to hold a count. It
// is shared by the whole run, so a test sets it to zero before counting.
int g_lockRuns = 0;
void countLock() { ++g_lockRuns; }

// A window of dragged-out tabs beside the main window.
Window_Base *newSecondaryWindow(Window_Base &main)
{
    // The main window has to be known before the secondary one is used: closing pages there also
    // edits the main window's page list. `main` is a local of the caller, so each caller ends with
    // setMainWindow(nullptr).
    Window_Base::setMainWindow(&main);
    // Created on the heap without a parent because a secondary window deletes itself when it
    // closes. A test in which it stays open has to delete it.
    auto *secondary = new Window_Base(nullptr);
    secondary->makeSecondaryWindow();
    return secondary;
}
} // namespace

// Qt Test runs each private slot as a case, and a slot ending in _data fills the rows that its
// namesake fetches. The two helpers stand in the plain private section, so they are not taken for
// tests.
class BaseWindowTest : public QObject
{
    Q_OBJECT

private:
    // Delivers the event synchronously, so the widget's handler has finished when this returns and
    // no real cursor is involved. `button` is the one that changed and `buttons` those held down:
    // a drag move has NoButton and LeftButton.
    static void sendMouse(QWidget *w, QEvent::Type type, QPoint local, Qt::MouseButton button,
                          Qt::MouseButtons buttons)
    {
        // The global position is worked out from where the widget is now, so a widget that moved
        // between two calls would report a different global step than the local points suggest.
        QMouseEvent e(type, QPointF(local), QPointF(w->mapToGlobal(local)), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }

    // The widget a drag over `window` at `global` is delivered to, by the toolkit's rule: the
    // widget under the point or the nearest of its parents that takes drops. None when no widget
    // up to the window does: the drag then ends refused, and a dragged tab opens a new window.
    static QWidget *dragReceiverAt(QWidget *window, QPoint global)
    {
        // childAt gives null when no child lies under the point; the window itself is then the
        // first candidate.
        QWidget *widget = window->childAt(window->mapFromGlobal(global));
        if (!widget)
            widget = window;
        // Stopping at the window keeps the search from climbing into that window's own parent,
        // which would be a different top-level window.
        while (!widget->isWindow() && !widget->acceptDrops())
            widget = widget->parentWidget();
        // The loop also ends at a window that takes no drops, so the answer is checked once more.
        return widget->acceptDrops() ? widget : nullptr;
    }

private slots:
    void initTestCase()
    {
        // The texts must be loaded before any case runs, since several compare a question with
        // uiText of its number.
        initShellTestEnvironment();
        // Stays in place for the whole run, so a click on the lock button only counts.
        Window_Base::setLockHandler(&countLock);
    }

    // Rows 1916 and 1917 sit on either side of the limit: the first stays, the second is pulled
    // back by one.
    void moveClamping_data()
    {
        QTest::addColumn<QPoint>("target");
        QTest::addColumn<QPoint>("expected");
        // Available area 0,0 1920 x 1040: right edge 1919, bottom 1039, minus 3.
        QTest::newRow("inside") << QPoint(100, 200) << QPoint(100, 200);
        QTest::newRow("above the screen") << QPoint(100, -40) << QPoint(100, 0);
        QTest::newRow("off the right") << QPoint(2500, 300) << QPoint(1916, 300);
        QTest::newRow("off the bottom") << QPoint(300, 1500) << QPoint(300, 1036);
        QTest::newRow("right edge inside") << QPoint(1916, 10) << QPoint(1916, 10);
        QTest::newRow("one past the right edge") << QPoint(1917, 10) << QPoint(1916, 10);
        // The left side has no limit, so a window may be pushed partly out there.
        QTest::newRow("off the left stays") << QPoint(-700, 300) << QPoint(-700, 300);
        // Each axis is treated by itself: x keeps -700 while y goes from -5 to 0.
        QTest::newRow("off left and top") << QPoint(-700, -5) << QPoint(-700, 0);
        QTest::newRow("bottom right corner") << QPoint(5000, 5000) << QPoint(1916, 1036);
    }

    // The last argument switches the limit at the top edge on.
    void moveClamping()
    {
        QFETCH(QPoint, target);
        QFETCH(QPoint, expected);
        QCOMPARE(Window_Base::clampToArea(target, QRect(0, 0, 1920, 1040), true), expected);
    }

    // With the top limit off, y = -20 stays as it is. The right and bottom limits still hold:
    // (1919, 1039) is the last pixel of the area and goes back by 3 on both axes to (1916, 1036).
    void withoutTheTopLimitAPointIsPulledBackFromRightAndBottomOnly()
    {
        QCOMPARE(Window_Base::clampToArea(QPoint(1900, 1030), QRect(0, 0, 1920, 1040), false), QPoint(1900, 1030));
        QCOMPARE(Window_Base::clampToArea(QPoint(1919, 1039), QRect(0, 0, 1920, 1040), false), QPoint(1916, 1036));
        QCOMPARE(Window_Base::clampToArea(QPoint(10, -20), QRect(0, 0, 1920, 1040), false), QPoint(10, -20));
    }

    // The largest origin at which a 1024 x 768 window still fits the first screen is 1920 - 1024 =
    // 896 and 1040 - 768 = 272. Drops beyond that are pulled back to it, one axis at a time.
    void droppedTabWindowStaysOnTheScreen_data()
    {
        QTest::addColumn<QPoint>("drop");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QList<QRect>>("areas");
        QTest::addColumn<QRect>("expected");
        const QSize window(1024, 768);
        const QList<QRect> one{QRect(0, 0, 1920, 1040)};
        // A second, smaller screen on the right of the first.
        const QList<QRect> two{QRect(0, 0, 1920, 1040), QRect(1920, 0, 1280, 984)};
        QTest::newRow("inside") << QPoint(100, 120) << window << one << QRect(100, 120, 1024, 768);
        QTest::newRow("near the right edge") << QPoint(1800, 120) << window << one << QRect(896, 120, 1024, 768);
        QTest::newRow("near the bottom edge") << QPoint(100, 1000) << window << one << QRect(100, 272, 1024, 768);
        QTest::newRow("bottom-right corner") << QPoint(1919, 1039) << window << one << QRect(896, 272, 1024, 768);
        QTest::newRow("exactly fits at the corner") << QPoint(896, 272) << window << one << QRect(896, 272, 1024, 768);
        QTest::newRow("left of the screen") << QPoint(-60, 120) << window << one << QRect(0, 120, 1024, 768);
        QTest::newRow("above the screen") << QPoint(100, -30) << window << one << QRect(100, 0, 1024, 768);
        // The area need not start at 0: with a panel of 40 pixels at the top, y = 10 becomes 40.
        QTest::newRow("below a top panel") << QPoint(100, 10) << window << QList<QRect>{QRect(0, 40, 1920, 1000)}
                                           << QRect(100, 40, 1024, 768);
        // A window that cannot fit is cut to the size of the area and starts at its corner.
        QTest::newRow("larger than the screen") << QPoint(300, 300) << QSize(2500, 1200) << one << QRect(0, 0, 1920, 1040);
        // Only the side that is too long changes. The height of 600 fits from y = 200 down to 800,
        // so both stay.
        QTest::newRow("wider than the screen") << QPoint(300, 200) << QSize(2500, 600) << one << QRect(0, 200, 1920, 600);
        // x = 1900 still lies on the first screen, so the window goes back to 896 there and does
        // not straddle the seam at 1920.
        QTest::newRow("first screen near the seam") << QPoint(1900, 100) << window << two << QRect(896, 100, 1024, 768);
        QTest::newRow("second screen") << QPoint(2000, 100) << window << two << QRect(2000, 100, 1024, 768);
        // On the second screen the last fitting origin is 1920 + 1280 - 1024 = 2176 and 984 - 768
        // = 216.
        QTest::newRow("second screen near its corner") << QPoint(3100, 900) << window << two << QRect(2176, 216, 1024, 768);
        // This point lies on no screen, as the second one ends at y = 983. It is 37 pixels below
        // that one but 581 to the right of the first, and the second is expected to get the
        // window.
        QTest::newRow("below the smaller screen") << QPoint(2500, 1020) << window << two << QRect(2176, 216, 1024, 768);
        // Both sides are too long for 1280 x 984, so the result is exactly the second screen's
        // area.
        QTest::newRow("larger than the second screen") << QPoint(2000, 10) << QSize(1600, 1000) << two
                                                       << QRect(1920, 0, 1280, 984);
        // With no areas to go by, the drop point and the size are used unchanged.
        QTest::newRow("no screen known") << QPoint(40, 50) << window << QList<QRect>{} << QRect(40, 50, 1024, 768);
    }

    // A tab dragged out opens its window at the drop point, but never partly off the screen.
    void droppedTabWindowStaysOnTheScreen()
    {
        QFETCH(QPoint, drop);
        QFETCH(QSize, size);
        QFETCH(QList<QRect>, areas);
        QFETCH(QRect, expected);
        // The areas are passed in, so the result does not depend on the screens of the machine
        // that runs the test.
        QCOMPARE(Window_Base::dropGeometry(drop, size, areas), expected);
    }

    // A task switcher lists a window of dragged-out tabs by the page it shows.
    void secondaryWindowIsNamedByItsPage()
    {
        // The title has to follow the current page through each way it can change: a tab added,
        // which becomes current, a tab selected, and the current tab removed.
        auto *w = new Window_Base(nullptr);
        w->makeSecondaryWindow();
        w->show(); // the strip needs its width, or a second tab goes to the hidden-pages menu
        QVERIFY(QTest::qWaitForWindowExposed(w, kEventWaitMs));
        // A guarded pointer, because the page is taken out of the window before the end. The final
        // delete works whether the page still exists or not, as deleting null does nothing.
        QPointer<FakePage> log = new FakePage(QStringLiteral("log"));
        w->tabWidget()->addTab(log, QIcon(), QStringLiteral("Log Search"));
        QCOMPARE(w->windowTitle(), QStringLiteral("Log Search"));
        w->tabWidget()->addTab(new FakePage(QStringLiteral("file")), QIcon(), QStringLiteral("Remote Playback"));
        QCOMPARE(w->windowTitle(), QStringLiteral("Remote Playback"));
        QCOMPARE(w->tabBar()->count(), 2);
        w->tabBar()->setCurrentIndex(0);
        QCOMPARE(w->windowTitle(), QStringLiteral("Log Search"));
        w->tabWidget()->removeTab(0);
        QCOMPARE(w->windowTitle(), QStringLiteral("Remote Playback"));
        delete w;
        delete log.data();
    }

    // MoveWindow takes a step, not a position. The first call proves that the slot is reached by
    // its name and moves the window; without it, the unchanged position at the end could also mean
    // that the call never ran.
    void moveWindowDoesNothingWhileMaximised()
    {
        Window_Base w;
        w.show1024768Response();
        w.move(50, 60);
        const QPoint before = w.pos();
        QMetaObject::invokeMethod(&w, "MoveWindow", Q_ARG(QPoint, QPoint(10, 10)));
        QCOMPARE(w.pos(), before + QPoint(10, 10));
        QMetaObject::invokeMethod(&w, "showMaxResponse");
        QVERIFY(w.isMaximised());
        // Read after maximising, since maximising itself changes the position.
        const QPoint maxPos = w.pos();
        QMetaObject::invokeMethod(&w, "MoveWindow", Q_ARG(QPoint, QPoint(10, 10)));
        QCOMPARE(w.pos(), maxPos);
    }

    // The action of the current size is checked and also disabled, so it can't be chosen again,
    // while the other one is free. Each size brings its own limit for the tabs: 1050 at 1280 wide
    // and 811 at 1024.
    void sizesMarkTheirActionAndSetTheTabWidthLimit()
    {
        Window_Base w;
        w.show12801024Response();
        QCOMPARE(w.size(), QSize(1280, 1024));
        QCOMPARE(w.tabWidget()->widthLimit(), 1050);
        QVERIFY(w.action1280()->isChecked());
        QVERIFY(!w.action1280()->isEnabled());
        QVERIFY(w.action1024()->isEnabled());
        QVERIFY(!w.action1024()->isChecked());

        // Going back has to release the first action as well as mark the second.
        w.show1024768Response();
        QCOMPARE(w.size(), QSize(1024, 768));
        QCOMPARE(w.tabWidget()->widthLimit(), 811);
        QVERIFY(w.action1024()->isChecked());
        QVERIFY(w.action1280()->isEnabled());
    }

    // Both sizes are tried so that a restore which always fell back to one of them would fail.
    void secondFullScreenTriggerRestoresThePreviousSize_data()
    {
        QTest::addColumn<bool>("from1280");
        QTest::newRow("1280 x 1024") << true;
        QTest::newRow("1024 x 768") << false;
    }

    void secondFullScreenTriggerRestoresThePreviousSize()
    {
        QFETCH(bool, from1280);
        Window_Base main;
        Window_Base::setMainWindow(&main);
        if (from1280)
            main.show12801024Response();
        else
            main.show1024768Response();
        // Moved off the corner so that the restored position is tested along with the size.
        main.move(30, 40);
        const QRect before = main.geometry();

        // The first time through the menu action, the second by calling its slot directly: the
        // same slot enters and leaves the maximised state.
        main.fullScreenAction()->trigger();
        QVERIFY(main.isMaximised());
        QVERIFY(main.fullScreenAction()->isChecked());
        QCOMPARE(main.savedGeometry(), before);
        // The window fills the available area, which leaves out space reserved by panels, not the
        // whole screen.
        QCOMPARE(main.geometry(), main.screen()->availableGeometry());

        main.showFullScreenResponse();
        QVERIFY(!main.isMaximised());
        QCOMPARE(main.geometry(), before);
        // The size action and the tab limit have to come back with the geometry, or the strip
        // would keep laying out its tabs for the wide window.
        QCOMPARE(main.tabWidget()->widthLimit(), from1280 ? 1050 : 811);
        QVERIFY((from1280 ? main.action1280() : main.action1024())->isChecked());
        Window_Base::setMainWindow(nullptr);
    }

    // Each report is the step since the previous mouse position, not since the press.
    void titleBarDragReportsEachMoveOnce()
    {
        Widget_TitleBar bar;
        bar.resize(600, 30);
        bar.show();
        QSignalSpy moves(&bar, &Widget_TitleBar::moveWindowRequest);

        // Moves without a left press and presses of other buttons report nothing.
        sendMouse(&bar, QEvent::MouseMove, QPoint(10, 10), Qt::NoButton, Qt::NoButton);
        // A drag with the right button held must not move the window, even though the mouse moves
        // with a button down.
        sendMouse(&bar, QEvent::MouseButtonPress, QPoint(10, 10), Qt::RightButton, Qt::RightButton);
        sendMouse(&bar, QEvent::MouseMove, QPoint(20, 10), Qt::NoButton, Qt::RightButton);
        QCOMPARE(moves.size(), 0);

        sendMouse(&bar, QEvent::MouseButtonPress, QPoint(100, 10), Qt::LeftButton, Qt::LeftButton);
        // From (100, 10) to (107, 5) is a step of (7, -5).
        sendMouse(&bar, QEvent::MouseMove, QPoint(107, 5), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(moves.size(), 1);
        QCOMPARE(moves.at(0).at(0).toPoint(), QPoint(7, -5));
        // Counted from the last move at (107, 5), the step is (-7, 7). Counted from the press it
        // would be (0, 2).
        sendMouse(&bar, QEvent::MouseMove, QPoint(100, 12), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(moves.size(), 2);
        QCOMPARE(moves.at(1).at(0).toPoint(), QPoint(-7, 7));
        sendMouse(&bar, QEvent::MouseButtonRelease, QPoint(100, 12), Qt::LeftButton, Qt::NoButton);
        // The release ends the drag, so the count stays at two.
        sendMouse(&bar, QEvent::MouseMove, QPoint(150, 12), Qt::NoButton, Qt::NoButton);
        QCOMPARE(moves.size(), 2);
    }

    // The bar only asks; it is the window that maximises. The event is sent directly, so the bar
    // need not be shown.
    void titleBarDoubleClickAsksForMaximising()
    {
        Widget_TitleBar bar;
        QSignalSpy max(&bar, &Widget_TitleBar::maxWindowRequest);
        sendMouse(&bar, QEvent::MouseButtonDblClick, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(max.size(), 1);
    }

    // The label is as wide as the whole bar, so its text is centred over the window and not over
    // the room the buttons leave. It must therefore follow each resize.
    void titleKeepsCentredOverTheWholeBar()
    {
        Widget_TitleBar bar;
        bar.resize(500, 30);
        bar.show();
        // Lets pending layout and resize events run before the width is read.
        QCoreApplication::processEvents();
        QCOMPARE(bar.titleLabel()->width(), 500);
        bar.resize(900, 30);
        QCoreApplication::processEvents();
        QCOMPARE(bar.titleLabel()->width(), 900);
        QCOMPARE(bar.height(), 30);
        QCOMPARE(bar.objectName(), QStringLiteral("widget_titlebar"));
    }

    // Emits the signal itself, so what is tested is the connection from the bar to the window; the
    // mouse handling has its own case.
    void windowMovesWithItsTitleBar()
    {
        Window_Base w;
        w.show1024768Response();
        w.move(100, 100);
        w.show();
        // The window manager may place the window when it first appears, so the starting point is
        // read only after that.
        QVERIFY(QTest::qWaitForWindowExposed(&w, kEventWaitMs));
        const QPoint start = w.pos();
        emit w.titleBar()->moveWindowRequest(QPoint(25, 15));
        QCOMPARE(w.pos(), start + QPoint(25, 15));
    }

    void lockButtonRunsTheLock()
    {
        Window_Base w;
        g_lockRuns = 0;
        w.titleBar()->lockButton()->click();
        QCOMPARE(g_lockRuns, 1);
    }

    // The numbers are text numbers, and 0 means that nothing is asked. Local playback never causes
    // a question by itself and only changes the text when live is busy and remote is not: 1297 in
    // place of 1298.
    void secondaryCloseQuestionTable_data()
    {
        QTest::addColumn<bool>("live");
        QTest::addColumn<bool>("remote");
        QTest::addColumn<bool>("local");
        QTest::addColumn<int>("question");
        QTest::newRow("nothing busy") << false << false << false << 0;
        QTest::newRow("only local playback") << false << false << true << 0;
        QTest::newRow("live and remote") << true << true << false << 1296;
        QTest::newRow("live, remote and local") << true << true << true << 1296;
        QTest::newRow("live and local") << true << false << true << 1297;
        QTest::newRow("live only") << true << false << false << 1298;
        QTest::newRow("remote only") << false << true << false << 1299;
        QTest::newRow("remote and local") << false << true << true << 1299;
    }

    void secondaryCloseQuestionTable()
    {
        QFETCH(bool, live);
        QFETCH(bool, remote);
        QFETCH(bool, local);
        QFETCH(int, question);
        QCOMPARE(Window_Base::secondaryCloseQuestion(live, remote, local), question);
    }

    // The answer 0 means yes and -1 means cancel. The rows without a question carry -1, so a
    // question asked by mistake would also keep the window open and fail the row.
    void closingASecondaryWindow_data()
    {
        QTest::addColumn<bool>("liveBusy");
        QTest::addColumn<bool>("remoteBusy");
        QTest::addColumn<bool>("localBusy");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("question");
        QTest::addColumn<bool>("closed");
        QTest::newRow("idle pages close without a question") << false << false << false << -1 << 0 << true;
        QTest::newRow("playing local playback alone is not asked about") << false << false << true << -1 << 0 << true;
        QTest::newRow("busy live, cancelled") << true << false << false << -1 << 1298 << false;
        QTest::newRow("busy live and remote, yes") << true << true << false << 0 << 1296 << true;
        QTest::newRow("remote only, yes") << false << true << false << 0 << 1299 << true;
    }

    void closingASecondaryWindow()
    {
        QFETCH(bool, liveBusy);
        QFETCH(bool, remoteBusy);
        QFETCH(bool, localBusy);
        QFETCH(int, answer);
        QFETCH(int, question);
        QFETCH(bool, closed);

        // Declared before the windows and so destroyed after them: the handler is still in place
        // while they are torn down.
        QuestionRecorder questions(answer);
        Window_Base main;
        QPointer<Window_Base> secondary = newSecondaryWindow(main);
        QPointer<FakePage> live = new FakePage(QStringLiteral("mainview"), liveBusy);
        QPointer<FakePage> remote = new FakePage(QStringLiteral("playback"), remoteBusy);
        QPointer<FakePage> local = new FakePage(QStringLiteral("localplayback"), localBusy);
        // The main window's list also holds the pages that stand in other windows, so closing a
        // secondary window has to take its pages out of it.
        main.pageList() << live << remote << local;
        secondary->showPage(live, QIcon(), QStringLiteral("Live"));
        secondary->showPage(remote, QIcon(), QStringLiteral("Playback"));
        // One page goes into the hidden-pages menu, as closing has to reach those pages too and
        // not just the tabs.
        secondary->addHiddenPage(local, QIcon(), QStringLiteral("Local"));
        secondary->show();

        secondary->titleBar()->closeButton()->click();
        // A window that deletes itself on close does so with a deferred delete, and the test does
        // not return to the event loop. Flushing these events here makes the guarded pointers
        // below tell the truth.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // Compares the whole list, so a second question or a wrong text fails as well.
        QCOMPARE(questions.asked, question ? QStringList{uiText(question)} : QStringList());
        if (closed) {
            QVERIFY(!live && !remote && !local);
            QVERIFY(main.pageList().isEmpty());
            QVERIFY(!secondary);
        } else {
            // After a cancel nothing may have changed: no page was told to stop, the list still
            // has its three pages and the window is still on screen.
            QVERIFY(live && remote && local);
            QVERIFY(live->calls.isEmpty());
            QCOMPARE(main.pageList().size(), 3);
            QVERIFY(secondary);
            QVERIFY(secondary->isVisible());
            // The refused close left the window alive, so the test has to delete it.
            delete secondary;
        }
        Window_Base::setMainWindow(nullptr);
    }

    void secondaryWindowCloseStopsTheBusyPagesAfterYes()
    {
        QuestionRecorder questions(0);
        Window_Base main;
        auto *secondary = newSecondaryWindow(main);
        auto *live = new FakePage(QStringLiteral("mainview"), true);
        auto *remote = new FakePage(QStringLiteral("playback"), true);
        // The pages are deleted with their window, and their own `calls` with them. These lists
        // belong to the test and can still be read afterwards.
        QStringList liveCalls, remoteCalls;
        live->outsideCalls = &liveCalls;
        remote->outsideCalls = &remoteCalls;
        secondary->showPage(live, QIcon(), QStringLiteral("Live"));
        secondary->showPage(remote, QIcon(), QStringLiteral("Playback"));
        QMetaObject::invokeMethod(secondary, "CloseButtonClicked");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Each kind of page is stopped by its own method, picked by the object name: a live view
        // by mutexStopAllPreview, a playback page by stopAllPlayback.
        QVERIFY(liveCalls.contains(QStringLiteral("mutexStopAllPreview")));
        QVERIFY(remoteCalls.contains(QStringLiteral("stopAllPlayback")));
        Window_Base::setMainWindow(nullptr);
    }

    // In the main window the close button only leads to a signal here; whoever listens decides
    // what happens next.
    void mainWindowCloseAsksTheMainWindow()
    {
        Window_Base main;
        Window_Base::setMainWindow(&main);
        QSignalSpy close(&main, &Window_Base::closeWindowRequest);
        main.titleBar()->closeButton()->click();
        QCOMPARE(close.size(), 1);
        Window_Base::setMainWindow(nullptr);
    }

    // isHidden is used because it tells what was asked of the widget itself. isVisible would be
    // false for every child of a window that was never shown.
    void secondaryWindowShape()
    {
        auto *w = new Window_Base(nullptr);
        w->makeSecondaryWindow();
        QVERIFY(w->isSecondary());
        QVERIFY(w->testAttribute(Qt::WA_DeleteOnClose));
        QVERIFY(w->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(w->windowFlags() & Qt::Tool);
        QCOMPARE(w->size(), QSize(1024, 768));
        // The bottom margin is 0, where the base window keeps 29 pixels.
        QCOMPARE(w->innerFrame()->layout()->contentsMargins(), QMargins(0, 0, 0, 0));
        QVERIFY(w->titleBar()->minButton()->isHidden());
        QVERIFY(w->tabWidget()->strip()->cpuWidget()->isHidden());
        QVERIFY(w->action1024()->isChecked());
        delete w;
    }

    // The order of the size menu is part of the check, as whole lists are compared.
    void baseWindowShape()
    {
        Window_Base w;
        QCOMPARE(w.objectName(), QStringLiteral("basewindow"));
        QVERIFY(w.windowFlags() & Qt::FramelessWindowHint);
        // The 29 pixels at the bottom are kept for the status area. They go to 0 when the area
        // stands in a tab and come back with it.
        QCOMPARE(w.innerFrame()->layout()->contentsMargins(), QMargins(0, 0, 0, 29));
        QCOMPARE(w.sizeMenu()->actions(),
                 (QList<QAction *>{w.action1024(), w.action1280(), w.fullScreenAction()}));
        // Created without a parent: adding it to the row of the title bar gives it one, which then
        // deletes it.
        auto *menuBar = new QLabel(QStringLiteral("menu"));
        w.insertTitleBarWidget(menuBar);
        QCOMPARE(w.titleBar()->rowLayout()->indexOf(menuBar), 1);
    }

    void closingTheLastTabOfASecondaryWindowClosesIt()
    {
        Window_Base main;
        QPointer<Window_Base> secondary = newSecondaryWindow(main);
        QPointer<FakePage> page = new FakePage(QStringLiteral("log"));
        main.pageList() << page;
        secondary->showPage(page, QIcon(), QStringLiteral("Log"));
        secondary->show();
        // The signal a click on the tab's close button would send. With its last page gone, the
        // window has to close by itself.
        emit secondary->tabBar()->tabCloseRequested(0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!page);
        QVERIFY(main.pageList().isEmpty());
        QVERIFY(!secondary);
        Window_Base::setMainWindow(nullptr);
    }

    void closingTheAlarmTabPutsTheAreaBack_data()
    {
        QTest::addColumn<bool>("collapsed");
        QTest::addColumn<QRect>("expected");
        // Built from two corner points, both inclusive: rows 737 to 766 are 30 pixels high, with
        // one row left free under them.
        QTest::newRow("collapsed") << true << QRect(QPoint(0, 768 - 31), QPoint(1023, 768 - 2));
        // Rows 538 to 767 are 230 pixels high and reach the last row of the window.
        QTest::newRow("expanded") << false << QRect(QPoint(0, 768 - 230), QPoint(1023, 767));
    }

    // Closing the tab of this area must not delete it like other pages: it goes back under the
    // tabs of the main window in the state it had, collapsed or expanded.
    void closingTheAlarmTabPutsTheAreaBack()
    {
        QFETCH(bool, collapsed);
        QFETCH(QRect, expected);
        Window_Base main;
        Window_Base::setMainWindow(&main);
        main.show1024768Response();
        main.show();
        auto *bar = new Widget_StatusBar(false, collapsed);
        auto *lists = new Widget_StatusWidget;
        auto *dock = new ZkDockWidget(&main);
        dock->setObjectName(QStringLiteral("alarm"));
        dock->setTopWidget(bar);
        dock->setBodyWidget(lists);
        // As the main window does when the area goes into a tab.
        bar->setButtonsVisible(false);
        // The hidden buttons, this flag and the empty margins are set by hand here, and closing
        // the tab has to undo each of them.
        bar->setInTab(true);
        main.innerFrame()->layout()->setContentsMargins(0, 0, 0, 0);
        main.showPage(dock, QIcon(), QStringLiteral("Alarm"));

        emit main.tabBar()->tabCloseRequested(main.tabBar()->indexOfPage(dock));

        // The area is a child of the window again and also back in its outer layout, so later
        // resizes reach it.
        QCOMPARE(dock->parentWidget(), &main);
        QVERIFY(main.outerLayout()->indexOf(dock) >= 0);
        QCOMPARE(dock->geometry(), expected);
        // The geometry is checked at once and the height again after the layout has run, since a
        // layout pass could stretch or shrink the area.
        QCoreApplication::processEvents();
        QCOMPARE(dock->height(), collapsed ? 30 : 230);
        QVERIFY(dock->geometry().bottom() <= 767);
        QVERIFY(!bar->inTab());
        QVERIFY(!bar->maxButton()->isHidden());
        QVERIFY(!bar->hideButton()->isHidden());
        QVERIFY(!bar->autoHideButton()->isHidden());
        QCOMPARE(lists->isHidden(), collapsed);
        QVERIFY(dock->isVisible());
        QCOMPARE(main.innerFrame()->layout()->contentsMargins(), QMargins(0, 0, 0, 29));
        Window_Base::setMainWindow(nullptr);
    }

    void dropInsertIndexAndIndicator_data()
    {
        // Selects a point from the array in the test; real tab widths are only known there.
        QTest::addColumn<int>("where"); // 0: tab 0 left edge, 1..: see below
        QTest::addColumn<int>("insertIndex");
        // The tab after which the mark is drawn, with -1 for before the first. It is one less than
        // the insert index, except past the last tab, where the insert index is -1 and the mark
        // stays at tab 2.
        QTest::addColumn<int>("indicator");
        // Three tabs A, B, C.
        QTest::newRow("left of the first tab's edge") << 0 << 0 << -1;
        QTest::newRow("left half of the first tab") << 1 << 0 << -1;
        QTest::newRow("right half of the first tab") << 2 << 1 << 0;
        // The exact middle counts as the right half. For a tab at 100 with a width of 80, x = 140
        // inserts behind it and x = 139 in front of it.
        QTest::newRow("exact middle of the second tab") << 3 << 2 << 1;
        QTest::newRow("just left of the middle of the second tab") << 4 << 1 << 0;
        // The last pixel of the tab still gives index 3; one pixel further there is no tab under
        // the point and the result is -1.
        QTest::newRow("on the last tab's right edge") << 5 << 3 << 2;
        QTest::newRow("right of the last tab") << 6 << -1 << 2;
    }

    void dropInsertIndexAndIndicator()
    {
        QFETCH(int, where);
        QFETCH(int, insertIndex);
        QFETCH(int, indicator);
        TabBar bar;
        // With no scroll buttons and 1000 pixels of width, the three short tabs are all laid out
        // in view and their rectangles can be used directly.
        bar.setUsesScrollButtons(false);
        bar.addTab(QStringLiteral("Alpha"));
        bar.addTab(QStringLiteral("Bravo"));
        bar.addTab(QStringLiteral("Charlie"));
        bar.resize(1000, 40);
        const QRect a = bar.tabRect(0), b = bar.tabRect(1), c = bar.tabRect(2);
        const int y = a.center().y();
        // Derived from the laid-out tabs, because their widths depend on the font and style.
        const QPoint points[] = {
            QPoint(a.left(), y),
            QPoint(a.left() + 1, y),
            QPoint(a.left() + a.width() / 2 + 1, y),
            QPoint(b.left() + b.width() / 2, y),
            QPoint(b.left() + b.width() / 2 - 1, y),
            QPoint(c.right(), y),
            QPoint(c.right() + 1, y),
        };
        QCOMPARE(Window_Base::dropInsertIndex(&bar, points[where]), insertIndex);
        QCOMPARE(Window_Base::dropIndicatorIndex(&bar, points[where]), indicator);
    }

    // The payload is the pointer itself, so it only means something inside this process. A full
    // round trip has to give back the same address.
    void tabDragDataKeepsItsFullWidthAndNothingElse()
    {
        Window_Base::TabDragData data;
        MimeData<Window_Base::TabDragData *> mime;
        mime.setValue(Window_Base::kTabDragFormat, &data);
        QCOMPARE(mime.data(Window_Base::kTabDragFormat).size(), qsizetype(sizeof(void *)));
        bool ok = false;
        QCOMPARE(mime.value(Window_Base::kTabDragFormat, &ok), &data);
        QVERIFY(ok);
        // A payload of the wrong size is refused, not half read.
        mime.setData(Window_Base::kTabDragFormat, QByteArray(4, '\x01'));
        // Four bytes are half of a 64-bit pointer. The result is null and `ok`, still true from
        // the read before, is set back to false.
        QCOMPARE(mime.value(Window_Base::kTabDragFormat, &ok), nullptr);
        QVERIFY(!ok);
    }

    void dropsFromOutsideOrWithForeignDataAreRefused()
    {
        Window_Base target;
        target.showPage(new FakePage(QStringLiteral("log")), QIcon(), QStringLiteral("Log"));
        target.show();
        QVERIFY(QTest::qWaitForWindowExposed(&target, kEventWaitMs));
        TabBar *bar = target.tabBar();
        const QPoint pos = bar->tabRect(0).center();

        // Another application's drag has no source widget in this process.
        Window_Base::TabDragData forged;
        // The payload is well formed, with the right format and an existing page, so the refusal
        // must come from the missing source widget and not from bad data.
        FakePage victim(QStringLiteral("log"));
        forged.page = &victim;
        auto *mime = new MimeData<Window_Base::TabDragData *>;
        mime->setValue(Window_Base::kTabDragFormat, &forged);
        // An event built by hand belongs to no running drag, so its source is null, just as for a
        // drag from another program.
        QDropEvent foreign(QPointF(pos), Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &foreign);
        QVERIFY(!foreign.isAccepted());
        QCOMPARE(bar->count(), 1);

        // Entering with such a drag is refused as well.
        QDragEnterEvent enter(pos, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &enter);
        QVERIFY(!enter.isAccepted());
        // The drag events only refer to the data and don't take it over.
        delete mime;
    }

    void homeAndAlarmTabsStayInTheMainWindow_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("home page") << "controlpanel";
        QTest::newRow("bottom area") << "alarm";
    }

    // Imitates tearing a tab out: a press on the first tab, then a move with the button held to
    // just below the bar. For other kinds this would begin a drag; these two kinds must keep their
    // tab.
    void homeAndAlarmTabsStayInTheMainWindow()
    {
        QFETCH(QString, kind);
        Window_Base main;
        Window_Base::setMainWindow(&main);
        main.show1024768Response();
        auto *fixed = new FakePage(kind);
        main.showPage(fixed, QIcon(), QStringLiteral("Fixed"));
        // A second, ordinary tab, so that the count and the place of the fixed one can both be
        // checked.
        main.showPage(new FakePage(QStringLiteral("log")), QIcon(), QStringLiteral("Log"));
        main.show();
        // The tab's rectangle is taken from the window as laid out on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&main, kEventWaitMs));
        TabBar *bar = main.tabBar();
        const QPoint inside = bar->tabRect(0).center();
        sendMouse(bar, QEvent::MouseButtonPress, inside, Qt::LeftButton, Qt::LeftButton);
        QMouseEvent out(QEvent::MouseMove, QPointF(inside.x(), bar->height() + 1),
                        QPointF(bar->mapToGlobal(QPoint(inside.x(), bar->height() + 1))), Qt::NoButton,
                        Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &out);
        QCOMPARE(bar->count(), 2);
        QCOMPARE(bar->pageAt(0), fixed);
        // Ends the press, so the bar is not left in the middle of a drag.
        sendMouse(bar, QEvent::MouseButtonRelease, inside, Qt::LeftButton, Qt::NoButton);
        Window_Base::setMainWindow(nullptr);
    }

    // The method that tells a page its window depends on the page's kind: the live view gets a
    // Window_Base, the file page a plain QWidget. The device info kind has no such method, so the
    // call returns false.
    void movedPagesGetTheirNewHostWindow()
    {
        Window_Base w;
        FakePage live(QStringLiteral("mainview"));
        FakePage file(QStringLiteral("file"));
        FakePage info(QStringLiteral("deviceinfo"));
        QVERIFY(ShellPages::setHostWindow(&live, &w));
        QCOMPARE(live.host, &w);
        QVERIFY(ShellPages::setHostWindow(&file, &w));
        QCOMPARE(file.hostWidget, &w);
        QVERIFY(!ShellPages::setHostWindow(&info, &w));
        // The fake page has no methods with these names, so only the lookup is checked for these
        // two kinds.
        QCOMPARE(ShellPages::hostSetterName(QStringLiteral("alarmconfig")), QStringLiteral("setHostWindow"));
        QCOMPARE(ShellPages::hostSetterName(QStringLiteral("account")), QStringLiteral("setBaseWindow"));
    }

    // The window manager's close (and any other close()) is the title bar's: busy pages are
    // asked about, and the pages go out of the main window's list with the window.
    void secondaryWindowClosedFromOutside_data()
    {
        // The idle row would be refused by its answer of -1 if a question were asked, so its
        // success also shows that none was.
        QTest::addColumn<bool>("liveBusy");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closed");
        QTest::newRow("idle") << false << -1 << true;
        QTest::newRow("busy live, yes") << true << 0 << true;
        QTest::newRow("busy live, cancelled") << true << -1 << false;
    }

    void secondaryWindowClosedFromOutside()
    {
        QFETCH(bool, liveBusy);
        QFETCH(int, answer);
        QFETCH(bool, closed);
        QuestionRecorder questions(answer);
        Window_Base main;
        QPointer<Window_Base> secondary = newSecondaryWindow(main);
        QPointer<FakePage> log = new FakePage(QStringLiteral("log"));
        QPointer<FakePage> live = new FakePage(QStringLiteral("mainview"), liveBusy);
        main.pageList() << log << live;
        secondary->showPage(log, QIcon(), QStringLiteral("Log"));
        // The busy page stands in the menu, not in a tab, and still has to raise the question.
        secondary->addHiddenPage(live, QIcon(), QStringLiteral("Live"));
        secondary->show();

        // close() returns false when the window turns the close event down, which is how a cancel
        // shows here.
        QCOMPARE(secondary->close(), closed);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        QCOMPARE(questions.asked.size(), liveBusy ? 1 : 0);
        QCOMPARE(!secondary, closed);
        QCOMPARE(!log, closed);
        QCOMPARE(main.pageList().size(), closed ? 0 : 2);
        if (!closed) {
            QVERIFY(live->calls.isEmpty());
            delete secondary;
        }
        Window_Base::setMainWindow(nullptr);
    }

    // Closing a window of dragged-out tabs with a busy live view, by its X or by the window
    // manager: the question stands over that window (a frame of the main window brought the main
    // window up over it), and after Cancel that window is still the one in front.
    void cancelledCloseOfABusyWindowLeavesItInFront_data()
    {
        QTest::addColumn<bool>("byWindowManager");
        QTest::newRow("its close button") << false;
        QTest::newRow("the window manager") << true;
    }

    // No question handler is installed, so the real box appears. It waits for its answer in its
    // own event loop, and the close call returns only after that.
    void cancelledCloseOfABusyWindowLeavesItInFront()
    {
        QFETCH(bool, byWindowManager);
        Window_Base main;
        Window_Base::setMainWindow(&main);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main, kEventWaitMs));
        QPointer<Window_Base> secondary = newSecondaryWindow(main);
        QPointer<FakePage> live = new FakePage(QStringLiteral("mainview"), true);
        main.pageList() << live;
        secondary->showPage(live, QIcon(), QStringLiteral("Live"));
        secondary->show();
        WindowFront::raiseAndActivate(secondary);
        // The window must be in front before the close, or finding it there afterwards would prove
        // nothing.
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), secondary.data(), kEventWaitMs);

        // The question as it is shown: its text, the window it belongs to, and Cancel.
        QString asked;
        QPointer<QWidget> askedParent;
        QPointer<QWindow> askedTransientParent;
        // Runs inside the event loop of the box, where the test's own next line can't be reached.
        QTimer answer;
        connect(&answer, &QTimer::timeout, this, [&] {
            auto *frame = qobject_cast<Dialog_Base *>(QApplication::activeModalWidget());
            auto *box = frame ? qobject_cast<Widget_ConfirmBox *>(frame->contentWidget()) : nullptr;
            // The box may not be up yet when the timer fires; it then simply tries again after 20
            // ms.
            if (!box || !frame->isVisible())
                return;
            // Stopped before the click, so a later tick can't answer a second time.
            answer.stop();
            asked = box->messageLabel()->text();
            askedParent = frame->parentWidget();
            // Checked besides the parent widget: the transient parent is what the window manager
            // goes by when it keeps a dialog above its window.
            askedTransientParent = frame->windowHandle()->transientParent();
            box->cancelButton()->click();
        });
        answer.start(20);
        if (byWindowManager)
            secondary->windowHandle()->close();
        else
            secondary->titleBar()->closeButton()->click();
        // Also covers the case that no question came; `asked` is then still empty and the next
        // comparison fails.
        answer.stop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        QCOMPARE(asked, uiText(1298));
        QCOMPARE(askedParent.data(), static_cast<QWidget *>(secondary.data()));
        QCOMPARE(askedTransientParent.data(), secondary->windowHandle());
        QVERIFY(secondary && secondary->isVisible());
        QVERIFY(live && live->busy);
        QVERIFY(live->calls.isEmpty());
        // Activation goes through the window system and arrives later, so the check waits for it.
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), secondary.data(), kEventWaitMs);
        delete secondary;
        Window_Base::setMainWindow(nullptr);
    }

    // A tab dragged over any part of the strip of a window of dragged-out tabs is taken by that
    // window, as over its tabs: refused beside them, the drop opened a new window over it.
    void aTabDraggedOverAnotherWindowsStripIsTakenThere_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("on its tab") << "tab";
        QTest::newRow("on the empty strip right of its tabs") << "right";
        QTest::newRow("on the empty strip above its tabs") << "above";
        QTest::newRow("on the empty strip under its tabs") << "under";
        QTest::newRow("on the hidden-pages button") << "menu";
    }

    // First finds who would receive a drag at the given point, then sends that widget a forged
    // drag. The first half shows that the strip takes part everywhere, the second that it still
    // looks at where the drag came from.
    void aTabDraggedOverAnotherWindowsStripIsTakenThere()
    {
        QFETCH(QString, where);
        Window_Base main;
        QPointer<Window_Base> target = newSecondaryWindow(main);
        target->showPage(new FakePage(QStringLiteral("emap")), QIcon(), QStringLiteral("Map"));
        target->show();
        QVERIFY(QTest::qWaitForWindowExposed(target, kEventWaitMs));
        QCoreApplication::processEvents();
        // Hidden once the window has its width, or its widening would bring the page back.
        target->addHiddenPage(new FakePage(QStringLiteral("log")), QIcon(), QStringLiteral("Log"));
        // Gives the strip time to place the menu button before its geometry is used.
        QCoreApplication::processEvents();

        const TabBar *bar = target->tabBar();
        Widget_TabBar *strip = target->tabWidget()->strip();
        QToolButton *menu = strip->menuButton();
        QVERIFY(menu->isVisible());
        // In coordinates of the strip. `right` lies halfway between the tab and the menu button,
        // `above` and `under` on the first and last pixel row, 0 and height - 1, in line with the
        // middle of the tab.
        QPoint at;
        if (where == QLatin1String("tab"))
            at = bar->mapTo(strip, bar->tabRect(0).center());
        else if (where == QLatin1String("right"))
            at = QPoint((bar->mapTo(strip, bar->tabRect(0).topRight()).x() + menu->geometry().left()) / 2,
                        strip->height() / 2);
        else if (where == QLatin1String("above"))
            at = QPoint(bar->mapTo(strip, bar->tabRect(0).center()).x(), 0);
        else if (where == QLatin1String("under"))
            at = QPoint(bar->mapTo(strip, bar->tabRect(0).center()).x(), strip->height() - 1);
        else
            at = menu->geometry().center();
        QVERIFY(strip->rect().contains(at));

        QWidget *receiver = dragReceiverAt(target, strip->mapToGlobal(at));
        QVERIFY(receiver);
        // A child of the strip may take the drag too. The window itself as receiver would not do.
        QVERIFY(receiver == strip || strip->isAncestorOf(receiver));

        // Taken there only from this console's own tab drag: another program's is refused.
        Window_Base::TabDragData forged;
        FakePage victim(QStringLiteral("file"));
        forged.page = &victim;
        MimeData<Window_Base::TabDragData *> mime;
        mime.setValue(Window_Base::kTabDragFormat, &forged);
        // Drag positions are given in coordinates of the widget that receives the event.
        const QPointF local(receiver->mapFrom(strip, at));
        QDragEnterEvent enter(local.toPoint(), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(receiver, &enter);
        QVERIFY(!enter.isAccepted());
        QDropEvent drop(local, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(receiver, &drop);
        QVERIFY(!drop.isAccepted());
        QCOMPARE(bar->count(), 1);
        // Two pages, the one in the tab and the one in the menu: the refused drop added none and
        // took none away.
        QCOMPARE(target->tabWidget()->pageStack()->count(), 2);
        delete target;
        Window_Base::setMainWindow(nullptr);
    }

    // A page that leaves a window without its tab widget (deleted, or shown in another window)
    // takes its tab or menu entry along; a secondary window left without pages closes.
    void pageLeavingOtherwiseTakesItsTabAlong_data()
    {
        // Crossed with the order, so that the tab and the menu entry are each once the first and
        // once the last to go.
        QTest::addColumn<bool>("deleted"); // else taken into the main window
        QTest::addColumn<bool>("hiddenFirst"); // the page in the menu goes first
        QTest::newRow("deleted, tab first") << true << false;
        QTest::newRow("deleted, menu entry first") << true << true;
        QTest::newRow("taken, tab first") << false << false;
        QTest::newRow("taken, menu entry first") << false << true;
    }

    void pageLeavingOtherwiseTakesItsTabAlong()
    {
        QFETCH(bool, deleted);
        QFETCH(bool, hiddenFirst);
        Window_Base main;
        QPointer<Window_Base> secondary = newSecondaryWindow(main);
        QPointer<FakePage> shown = new FakePage(QStringLiteral("log"));
        QPointer<FakePage> hidden = new FakePage(QStringLiteral("file"));
        secondary->showPage(shown, QIcon(), QStringLiteral("Log"));
        secondary->addHiddenPage(hidden, QIcon(), QStringLiteral("File"));
        secondary->show();
        Widget_TabWidget *tabs = secondary->tabWidget();

        // Neither way asks the secondary window's tab widget to remove the page. It has to notice
        // by itself that the page was destroyed or given another parent.
        const auto leave = [&](QWidget *page) {
            if (deleted)
                delete page;
            else
                main.showPage(page, QIcon(), QStringLiteral("page"));
            // The emptied window goes by a deferred delete, which would otherwise still be pending
            // at the check.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        };
        // Plain pointers, because a guarded one turns null once its page is deleted. Afterwards
        // the address only serves to look the page up and is not followed.
        QWidget *first = hiddenFirst ? static_cast<QWidget *>(hidden) : shown;
        QWidget *second = hiddenFirst ? static_cast<QWidget *>(shown) : hidden;
        leave(first);
        QVERIFY(secondary);
        QCOMPARE(tabs->pageStack()->count(), 1);
        // The remaining page may be in a tab or in the menu, so the two are counted together.
        QCOMPARE(tabs->tabBar()->count() + tabs->hiddenPages().size(), 1);
        QCOMPARE(tabs->tabBar()->indexOfPage(first), -1);
        QVERIFY(!tabs->hiddenPages().contains(first));
        leave(second);
        // Both pages are gone now, and an empty secondary window closes itself.
        QVERIFY(!secondary);
        if (!deleted) {
            QVERIFY(shown && hidden);
            QCOMPARE(main.tabWidget()->pageStack()->count(), 2);
        }
        Window_Base::setMainWindow(nullptr);
    }

    // Most pages keep their window in a plain member: the move tells them through their kind.
    void draggedOutPageLearnsItsWindowThroughItsKind()
    {
        // Registers a kind with its own callback, which stores the window it is told about. The
        // new window must reach the page through this callback.
        FeaturePageKind kind;
        kind.objectName = QStringLiteral("log");
        kind.create = [](QWidget *parent) { return new FakePage(QStringLiteral("log"), false, parent); };
        QWidget *told = nullptr;
        kind.setHostWindow = [&told](QWidget *, QWidget *window) { told = window; };
        QVERIFY(FeaturePages::registerKind(kind));
        auto *page = new FakePage(QStringLiteral("log"));
        QPointer<Window_Base> second = Window_Base::openInNewWindow(page, QIcon(), QStringLiteral("Log"), QPoint(50, 50));
        QVERIFY(second);
        QCOMPARE(told, second.data());
        delete second;
        // The callback holds a reference to the local `told`, so the kind must not stay registered
        // after this case.
        FeaturePages::unregisterKind(QStringLiteral("log"));
    }

    // Who is logged in is on screen, and follows a user switch.
    void titleBarNamesTheLoggedInUser()
    {
        // The database has to exist before the models that read it, and it outlives them, as
        // locals are destroyed in reverse order.
        DbFixture db;
        Model_ServiceLocator locator;
        locator.createBaseModels();
        std::unique_ptr<ZKUser> super(DbFixture::addUser(QStringLiteral("super"), 0, -1));
        std::unique_ptr<ZKUser> oper(DbFixture::addUser(QStringLiteral("oper"), 2, super->ID));
        ZKUsersModel *users = Model_ServiceLocator::usersModel();
        QVERIFY(users);
        QVERIFY(users->login(QStringLiteral("super"), QStringLiteral("secret1")));
        // Created after the login, so the bar has to read the current user by itself. The second
        // login then has to change the text without any call from the test.
        Widget_TitleBar bar;
        QVERIFY(!bar.userLabel()->isHidden());
        QVERIFY2(bar.userLabel()->text().contains(QStringLiteral("super")), qPrintable(bar.userLabel()->text()));
        QVERIFY(users->login(QStringLiteral("oper"), QStringLiteral("secret1")));
        QVERIFY2(bar.userLabel()->text().contains(QStringLiteral("oper")), qPrintable(bar.userLabel()->text()));
        Model_ServiceLocator::setCurUser(nullptr);
        // Here the label is refreshed by hand after the user was cleared; with nobody logged in it
        // is hidden.
        bar.showCurrentUser();
        QVERIFY(bar.userLabel()->isHidden());
    }
};

// Supplies main() with a QApplication, which the widgets need. The .moc file is included because
// the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(BaseWindowTest)
#include "tst_basewindow.moc"
