#include "account/widget_account_lock.h"
#include "common/appconfig.h"
#include "common/downloadactivity.h"
#include "localrecord/recordenginetestsupport.h"
#include "localrecord/zklocalrecordfileinfo.h"
#include "localrecord/zklocalrecordfileinfosmng.h"
#include "localrecord/zklocalrecordstrategy.h"
#include "localrecord/zkrecordschemodelmanager.h"
#include "testwait.h"
#include "common/uitexttable.h"
#include "localrecord/zklocaldiskinfo.h"
#include "localrecord/zklocalrecordschedule.h"
#include "mainwindow/mainwindow_closing.h"
#include "mainwindow/mainwindow_featurepages.h"
#include "mainwindow/mainwindow_menu.h"
#include "mainwindow/mainwindow_savedwindows.h"
#include "mainwindow/mainwindow_updateprompt.h"
#include "mainwindow/mainwindow_workers.h"
#include "mainwindow/widget_statusbar.h"
#include "mainwindow/widget_controlpanel.h"
#include "mainwindow/widget_tabwidget.h"
#include "mainwindow/widget_titlebar.h"
#include "mainwindow/window_main.h"
#include "mainwindow/zkdockwidget.h"
#include "programdir.h"
#include "widgets/dialog_base.h"
#include "widgets/widget_confirmbox.h"
#include "widgets/widget_dialogbase.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <atomic>
#include <memory>
#include <vector>

// Lets a list of open dialogs be a column of test data, which is stored in a QVariant.
Q_DECLARE_METATYPE(QList<MainWindowClosing::OpenDialog>)

namespace {

// A feature page of any kind that reports itself busy on request.
class KindPage : public QWidget
{
    Q_OBJECT
public:
    explicit KindPage(QWidget *parent) : QWidget(parent), host(parent) {}
    // Q_INVOKABLE makes these four reachable by name through the meta-object, without this class
    // being known to the caller. One class plays all kinds, so the word put in stops shows which
    // call was made: a live page must end with "live" alone, a playback page with "playback"
    // alone.
    Q_INVOKABLE bool hasOpenedVideo() const { return busy; }
    Q_INVOKABLE bool isPlaying() const { return busy; }
    Q_INVOKABLE void mutexStopAllPreview() { stops << QStringLiteral("live"); }
    Q_INVOKABLE void stopAllPlayback() { stops << QStringLiteral("playback"); }
    bool busy = false;
    QStringList stops;
    QWidget *host; // kept as the log page keeps its window: a plain pointer
};

// Has to run before the window that is to offer these pages is built. FeaturePages::Import is left
// out on purpose of the list, which one of the restore tests relies on. Only the log kind gets the
// two host window hooks.
void registerKinds()
{
    for (const char *name : {"mainview", "playback", "log", "emap"}) {
        FeaturePageKind kind;
        kind.objectName = QLatin1String(name);
        kind.create = [](QWidget *parent) { return new KindPage(parent); };
        if (kind.objectName == QLatin1String("log")) {
            kind.hostWindow = [](QWidget *page) { return static_cast<KindPage *>(page)->host; };
            kind.setHostWindow = [](QWidget *page, QWidget *window) { static_cast<KindPage *>(page)->host = window; };
        }
        FeaturePages::registerKind(kind);
    }
}

// The object names of the window's pages, in the order pages() lists them. KindPage sets no name
// itself, so a match also shows that the page was made under its registered kind.
QStringList tabKinds(Window_Base *window)
{
    QStringList kinds;
    QList<QWidget *> pages;
    window->tabWidget()->pages(pages);
    for (QWidget *page : pages)
        kinds << page->objectName();
    return kinds;
}

QWidget *currentPage(Window_Base *window)
{
    return window->tabWidget()->pageStack()->currentWidget();
}

// The window shown with a live page that plays, which an exit must stop.
KindPage *showBusyLive(Window_Main &window)
{
    window.show();
    // Opening the page through the menu makes it the current tab, which is how it is found on the
    // next line. The result is null if some other page is current, so callers check it first.
    window.mainMenu()->action(MainWindowMenu::LiveView)->trigger();
    auto *live = qobject_cast<KindPage *>(currentPage(&window));
    if (live)
        live->busy = true;
    return live;
}

void clearSavedLayout()
{
    std::unique_ptr<QSettings> settings(SavedWindows::openStatusSettings());
    settings->clear();
    // Writes the emptied settings out now, before a window opens its own settings object on them.
    settings->sync();
}

} // namespace

// QTest runs init() and cleanup() around every test function and every data row, so a row cannot
// see the layout or the pages of the row before it.
class TestWindowMain : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void withoutSavedLayoutOnlyTheHomePageCentred();
    void menuOffersOnlyRegisteredPages();
    void workersRunOnThreadsOfTheirOwn();
    void declinedCloseKeepsEverythingRunning();
    void acceptedCloseStopsInOrderAndEndsTheWorkers();
    void exitAskedOfNobodyRunsTheStepsOfYes_data();
    void exitAskedOfNobodyRunsTheStepsOfYes();
    void downloadedInstallerEndsTheConsoleUnasked();
    void twoWindowsWithTabsAndCurrentTabsComeBack();
    void maximisedWindowComesBackMaximised();
    void tabInUseComesBackByItsPage_data();
    void tabInUseComesBackByItsPage();
    void exitQuestionSaysLocalRecordingStops_data();
    void exitQuestionSaysLocalRecordingStops();
    void openDialogsAreNamedByWhatTheyAsk_data();
    void openDialogsAreNamedByWhatTheyAsk();
    void exitQuestionFollowsTheDownloadDialog_data();
    void exitQuestionFollowsTheDownloadDialog();
    void yesRefusesRecordingsBeforeTheQuestionGoes_data();
    void yesRefusesRecordingsBeforeTheQuestionGoes();
    void dockKeepsItsHeightOnResize();
    void recordingOpensThePlayerInFrontOfTheMainWindow();
    void everyWayADraggedOutPageGoesLeavesASafeExit_data();
    void everyWayADraggedOutPageGoesLeavesASafeExit();
};

void TestWindowMain::initTestCase()
{
    // Must come first: several data functions call uiText() while they build their rows, and QTest
    // runs those after initTestCase().
    loadUiTextTable((orvadexProgramDir() + QStringLiteral("/Language/ENU.xml")));
    QVERIFY(AppConfig::instance());
}

void TestWindowMain::init()
{
    FeaturePages::clear();
    clearSavedLayout();
    // An empty handler brings back the real question box. Tests that want an answer without a box
    // set a handler of their own.
    Window_Main::setExitQuestionHandler({});
}

void TestWindowMain::cleanup()
{
    FeaturePages::clear();
    Window_Main::setExitQuestionHandler({});
    // The main windows are locals of the tests and are gone by now. Secondary windows are made on
    // the heap, by a test or by a restore, and would otherwise be counted by the next test.
    for (Window_Base *window : Window_Base::windows())
        if (window->isSecondary())
            delete window;
}

void TestWindowMain::withoutSavedLayoutOnlyTheHomePageCentred()
{
    Window_Main window;
    QCOMPARE(tabKinds(&window), QStringList{QStringLiteral("controlpanel")});
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Compared with the function that works out the first start geometry, so the check holds on a
    // screen of any size.
    QCOMPARE(window.geometry(), SavedWindows::firstStartGeometry(screen));
    QVERIFY(window.askOnExit());
    QVERIFY(!window.liveViewRestored());
    QCOMPARE(Window_Main::instance(), &window);
}

void TestWindowMain::menuOffersOnlyRegisteredPages()
{
    {
        // Built while no kind is registered, so its view menu must lack the live view but keep the
        // home page. The block ends its life before the second main window is built.
        Window_Main bare;
        QMenu *view = bare.mainMenu()->menu(MainWindowMenu::ViewMenu);
        QVERIFY(!view->actions().contains(bare.mainMenu()->action(MainWindowMenu::LiveView)));
        QVERIFY(view->actions().contains(bare.mainMenu()->action(MainWindowMenu::HomePage)));
        // The base window's sizes lead the view menu.
        QCOMPARE(view->actions().first(), bare.action1024());
    }
    registerKinds();
    Window_Main window;
    QMenu *view = window.mainMenu()->menu(MainWindowMenu::ViewMenu);
    QVERIFY(view->actions().contains(window.mainMenu()->action(MainWindowMenu::LiveView)));
    QVERIFY(view->actions().contains(window.mainMenu()->action(MainWindowMenu::RemotePlayback)));

    // The menu's action opens one remote playback tab, however often it is chosen.
    window.mainMenu()->action(MainWindowMenu::RemotePlayback)->trigger();
    // The second trigger must find the tab the first one opened: the list below has one
    // "playback", not two.
    window.mainMenu()->action(MainWindowMenu::RemotePlayback)->trigger();
    QCOMPARE(tabKinds(&window), (QStringList{QStringLiteral("controlpanel"), QStringLiteral("playback")}));
    QCOMPARE(currentPage(&window)->objectName(), QStringLiteral("playback"));
}

void TestWindowMain::workersRunOnThreadsOfTheirOwn()
{
    Window_Main window;
    // A worker's timer id becomes non-zero when its timer starts, on its own thread some time
    // after the window is built. It is therefore waited for, not read once.
    QTRY_VERIFY_WITH_TIMEOUT(ZKLocalDiskInfo::getInstance()->timerId() != 0, kEventWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(ZKLocalRecordOperator::getInstance()->timerId() != 0, kEventWaitMs);
    QThread *gui = QThread::currentThread();
    QVERIFY(ZKLocalDiskInfo::getInstance()->thread() != gui);
    QVERIFY(ZKLocalRecordOperator::getInstance()->thread() != gui);
    QVERIFY(ZKLocalDiskInfo::getInstance()->thread() != ZKLocalRecordOperator::getInstance()->thread());
}

void TestWindowMain::declinedCloseKeepsEverythingRunning()
{
    registerKinds();
    QList<int> asked;
    // The handler gets the id of the question and returns the answer: 0 is yes, and -1 declines,
    // as closing the box would.
    Window_Main::setExitQuestionHandler([&](int id) {
        asked << id;
        return -1;
    });
    Window_Main window;
    KindPage *live = showBusyLive(window);
    QVERIFY(live);
    QSignalSpy quit(&window, &Window_Main::quitSig);
    QSignalSpy accepted(&window, &Window_Main::exitAccepted);
    QVERIFY(!window.close());
    // One question, asked once. With only a live page playing its id is 1298; the accepted close
    // further down, with live view and playback both busy, gets 1300.
    QCOMPARE(asked, QList<int>{1298});
    QVERIFY(window.isVisible());
    QCOMPARE(quit.count(), 0);
    QCOMPARE(accepted.count(), 0); // the process does not end either
    QVERIFY(live->stops.isEmpty());
    QVERIFY(ZKLocalDiskInfo::getInstance()->thread() != QThread::currentThread());
    // The first handler refers to the local list. From here on a question would be answered with
    // yes and would not touch that list.
    Window_Main::setExitQuestionHandler([](int) { return 0; });
}

void TestWindowMain::exitAskedOfNobodyRunsTheStepsOfYes_data()
{
    QTest::addColumn<QString>("open");
    QTest::newRow("nothing open") << QString();
    QTest::newRow("exit question open") << QStringLiteral("question");
    QTest::newRow("console locked") << QStringLiteral("lock");
}

// The exit a signal asks for: no question, or the open one ended as Yes; the steps of Yes run
// once, and a second request during or after them changes nothing.
void TestWindowMain::exitAskedOfNobodyRunsTheStepsOfYes()
{
    QFETCH(QString, open);
    const bool questionOpen = open == QLatin1String("question");
    registerKinds();
    QList<int> asked;
    // A question that is asked is declined: only the real one, left open, may be there.
    if (!questionOpen)
        Window_Main::setExitQuestionHandler([&](int id) {
            asked << id;
            return -1;
        });
    Window_Main window;
    KindPage *live = showBusyLive(window);
    QVERIFY(live);
    QSignalSpy begun(&window, &Window_Main::exitBegun);
    QSignalSpy accepted(&window, &Window_Main::exitAccepted);
    QSignalSpy quit(&window, &Window_Main::quitSig);
    if (questionOpen) {
        // Counts the timer ticks that found the question open. The first such tick sees 0, raises
        // it to 1 and asks for the exit; another one would return early but leave 2. The check for
        // 1 below thus also shows that the box was gone by the next tick.
        int questions = 0;
        QTimer poll;
        connect(&poll, &QTimer::timeout, &poll, [&] {
            auto *frame = qobject_cast<Dialog_Base *>(QApplication::activeModalWidget());
            if (!frame || !qobject_cast<Widget_ConfirmBox *>(frame->contentWidget()) || questions++ > 0)
                return;
            window.exitWithoutQuestion();
        });
        poll.start(20);
        // close() stays in the question's own event loop, where the timer keeps firing. It returns
        // true although no button was pressed, because the exit request ends the question as Yes.
        QVERIFY(window.close());
        QCOMPARE(questions, 1);
    } else if (open == QLatin1String("lock")) {
        // The lock has no way out but a password; the desktop's request to end still gets through.
        int locks = 0;
        // Works like the timer for the question, but looks for the lock's content in the modal
        // frame.
        QTimer poll;
        connect(&poll, &QTimer::timeout, &poll, [&] {
            auto *frame = qobject_cast<Dialog_Base *>(QApplication::activeModalWidget());
            if (!frame || !qobject_cast<Widget_Account_Lock *>(frame->contentWidget()) || locks++ > 0)
                return;
            window.exitWithoutQuestion();
        });
        poll.start(20);
        // Called by name on the same thread, so it runs directly and returns once the lock's loop
        // has ended. That is why locks can be compared at once, while the end of the exit is
        // waited for.
        QVERIFY(QMetaObject::invokeMethod(&window, "LockButtonClicked"));
        QCOMPARE(locks, 1);
        QTRY_COMPARE_WITH_TIMEOUT(accepted.count(), 1, kEventWaitMs);
    } else {
        window.exitWithoutQuestion();
    }
    QVERIFY(asked.isEmpty());
    QCOMPARE(begun.count(), 1);
    QCOMPARE(accepted.count(), 1);
    QCOMPARE(quit.count(), 1);
    QCOMPARE(live->stops, QStringList{QStringLiteral("live")});
    QVERIFY(!window.isVisible());
    // A request after the exit is over. The events are processed so that anything it might have
    // queued would show up in the counts below.
    window.exitWithoutQuestion();
    QCoreApplication::processEvents();
    QCOMPARE(accepted.count(), 1);
    QCOMPARE(live->stops.size(), 1);
}

// A downloaded installer ends the console without the exit question, through the steps of Yes.
void TestWindowMain::downloadedInstallerEndsTheConsoleUnasked()
{
    registerKinds();
    QList<int> asked;
    // Were the question asked after all, this handler would note it and decline, and both the
    // empty list and the accepted exit would fail.
    Window_Main::setExitQuestionHandler([&](int id) {
        asked << id;
        return -1;
    });
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile installer(dir.filePath(QStringLiteral("setup.run")));
    QVERIFY(installer.open(QIODevice::WriteOnly));
    // The file stays empty: it has to exist, but its content plays no part here.
    installer.close();
    Window_Main window;
    KindPage *live = showBusyLive(window);
    QVERIFY(live);
    QSignalSpy accepted(&window, &Window_Main::exitAccepted);
    // No offer comes before it: the finished download alone is enough to start the exit. The call
    // returns with the exit done, so the checks below need no waiting.
    window.updatePrompt()->downloadAppFinishResponse(installer.fileName());
    QVERIFY(asked.isEmpty());
    QCOMPARE(accepted.count(), 1);
    QCOMPARE(live->stops, QStringList{QStringLiteral("live")});
    QVERIFY(!window.isVisible());
    AppConfig::instance()->pendingInstaller.clear();
}

void TestWindowMain::acceptedCloseStopsInOrderAndEndsTheWorkers()
{
    registerKinds();
    QList<int> asked;
    Window_Main::setExitQuestionHandler([&](int id) {
        asked << id;
        return 0;
    });
    Window_Main window;
    window.show();
    window.mainMenu()->action(MainWindowMenu::LiveView)->trigger();
    auto *live = qobject_cast<KindPage *>(currentPage(&window));
    live->busy = true;
    window.mainMenu()->action(MainWindowMenu::RemotePlayback)->trigger();
    auto *playback = qobject_cast<KindPage *>(currentPage(&window));
    playback->busy = true;
    // Without this wait the check for a timer id of 0 after the close could pass on an engine that
    // had not started yet.
    QTRY_VERIFY_WITH_TIMEOUT(ZKLocalRecordOperator::getInstance()->timerId() != 0, kEventWaitMs);

    QSignalSpy quit(&window, &Window_Main::quitSig);
    QSignalSpy recordStop(&window, &Window_Main::recordStop);
    // Both pages are busy, so each must get its own stop call exactly once, including the live
    // page, which is not the current tab any more.
    QVERIFY(window.close());
    QCOMPARE(asked, QList<int>{1300});
    QCOMPARE(live->stops, QStringList{QStringLiteral("live")});
    QCOMPARE(playback->stops, QStringList{QStringLiteral("playback")});
    QCOMPARE(recordStop.count(), 1);
    QCOMPARE(quit.count(), 1);
    // The quit was blocking and the threads have ended: the workers are back, timers stopped.
    QCOMPARE(ZKLocalRecordOperator::getInstance()->timerId(), 0);
    QCOMPARE(ZKLocalDiskInfo::getInstance()->timerId(), 0);
    // A worker that has come back to this thread can be used directly again after its own thread
    // has ended.
    QCOMPARE(ZKLocalDiskInfo::getInstance()->thread(), QThread::currentThread());
    QVERIFY(window.mainMenu()->menuBar() != nullptr);
    // The layout was saved on the way.
    std::unique_ptr<QSettings> settings(SavedWindows::openStatusSettings());
    QCOMPARE(SavedWindows::restoreWindowStatus(*settings).size(), 1);
}

void TestWindowMain::twoWindowsWithTabsAndCurrentTabsComeBack()
{
    registerKinds();
    Window_Main::setExitQuestionHandler([](int) { return 0; });
    // Kept outside the block, since the second window is deleted before its geometry is compared.
    QRect secondGeometry;
    {
        Window_Main window;
        window.show();
        window.mainMenu()->action(MainWindowMenu::RemotePlayback)->trigger();
        window.mainMenu()->action(MainWindowMenu::LiveView)->trigger();
        QWidget *live = currentPage(&window);
        QCOMPARE(live->objectName(), QStringLiteral("mainview"));
        // The live page is dragged out into a secondary window.
        auto *second = new Window_Base;
        second->makeSecondaryWindow();
        second->setGeometry(QRect(120, 90, 600, 500));
        second->show();
        // With false the page is taken out of the tabs but not destroyed, as the next line hands
        // the same widget to the second window.
        window.tabWidget()->removeTab(window.tabWidget()->indexOf(live), false);
        second->showPage(live, QIcon(), QStringLiteral("live"));
        secondGeometry = second->geometry();
        // The remote playback tab is current in the main window.
        window.tabBar()->setCurrentIndex(1);
        QCOMPARE(currentPage(&window)->objectName(), QStringLiteral("playback"));
        QVERIFY(window.close());
        QVERIFY(second->isHidden());
        // Closing the main window hides the secondary one but does not delete it; this test made
        // it, so this test deletes it. It must be gone before the restored windows are counted.
        delete second;
    }
    Window_Main restored;
    QCOMPARE(tabKinds(&restored), (QStringList{QStringLiteral("controlpanel"), QStringLiteral("playback")}));
    QCOMPARE(currentPage(&restored)->objectName(), QStringLiteral("playback"));
    QVERIFY(restored.liveViewRestored());
    Window_Base *second = nullptr;
    // Finds the secondary window that the restore made. The one from the block above has been
    // deleted, so it cannot be mistaken for it.
    for (Window_Base *w : Window_Base::windows())
        if (w->isSecondary())
            second = w;
    QVERIFY(second);
    QCOMPARE(tabKinds(second), QStringList{QStringLiteral("mainview")});
    QCOMPARE(second->geometry(), secondGeometry); // its own size, as it fits the screen
    QVERIFY(second->isVisible());
    // Restored pages are the main window's pages wherever they sit.
    QWidget *live = currentPage(second);
    // The page was built during the restore for a window other than the main one. Its host must be
    // the window it sits in.
    QCOMPARE(FeaturePages::hostWindow(live), second);
    restored.mainMenu()->action(MainWindowMenu::LiveView)->trigger(); // one there: shown there
    QCOMPARE(tabKinds(&restored).count(QStringLiteral("mainview")), 1);
}

void TestWindowMain::maximisedWindowComesBackMaximised()
{
    registerKinds();
    Window_Main::setExitQuestionHandler([](int) { return 0; });
    QRect before;
    {
        Window_Main window;
        window.show();
        before = window.geometry();
        QCOMPARE(before, SavedWindows::firstStartGeometry(QGuiApplication::primaryScreen()->availableGeometry()));
        // A toggle in spite of its name: the first call maximises, and the second one, on the
        // restored window below, returns to the earlier geometry.
        window.showFullScreenResponse();
        QVERIFY(window.isMaximised());
        QVERIFY(window.close());
    }
    {
        // The block closes this settings object before the next window reads the same layout.
        std::unique_ptr<QSettings> settings(SavedWindows::openStatusSettings());
        const QList<WindowStatus> saved = SavedWindows::restoreWindowStatus(*settings);
        QCOMPARE(saved.size(), 1);
        QVERIFY(saved.at(0).isFullScreen);
        QCOMPARE(saved.at(0).windowGeometry, before); // what un-maximising returns to
    }
    Window_Main restored;
    QVERIFY(restored.isMaximised());
    QCOMPARE(restored.geometry(), QGuiApplication::primaryScreen()->availableGeometry());
    restored.showFullScreenResponse();
    QVERIFY(!restored.isMaximised());
    QCOMPARE(restored.geometry(), before);
}

namespace {
// One saved page: its kind, its position among the tabs, whether it was the tab in use.
QList<ViewStatus> views(const QList<QList<int>> &rows)
{
    QList<ViewStatus> out;
    for (const QList<int> &row : rows) {
        ViewStatus v;
        v.viewType = row.at(0);
        v.order = row.at(1);
        // Rows are plain numbers, so the flag comes as 0 or 1: {FP::Log, 2, 1} is a log page saved
        // at position 2 that was the tab in use.
        v.isCurView = row.at(2) != 0;
        out << v;
    }
    return out;
}
} // namespace

// Each row gives a saved layout and the page that must be in front after the restore. The middle
// rows are those where the saved position and the tab's index no longer agree, so picking the tab
// by its number would show the wrong page.
void TestWindowMain::tabInUseComesBackByItsPage_data()
{
    using FP = FeaturePages::ViewType;
    QTest::addColumn<bool>("autoLive");
    QTest::addColumn<QList<ViewStatus>>("saved");
    QTest::addColumn<QString>("current");

    QTest::newRow("last of three") << false
                                   << views({{FP::ControlPanel, 0, 0}, {FP::Playback, 1, 0}, {FP::Log, 2, 1}})
                                   << QStringLiteral("log");
    // Playback was saved at position 1. A live tab put in ahead of it moves it on, and position 1
    // would then be another page.
    QTest::newRow("autolive adds a live page in front")
        << true << views({{FP::ControlPanel, 0, 0}, {FP::Playback, 1, 1}, {FP::Log, 2, 0}}) << QStringLiteral("playback");
    // Import has no registered kind, so four saved pages give three tabs: home 0, log 1, playback
    // 2. The log was saved at position 2, and going by that number would bring up playback.
    QTest::newRow("a kind this build lacks leaves a gap")
        << false << views({{FP::ControlPanel, 0, 0}, {FP::Import, 1, 0}, {FP::Log, 2, 1}, {FP::Playback, 3, 0}})
        << QStringLiteral("log");
    QTest::newRow("the home page in use") << false
                                          << views({{FP::Playback, 0, 0}, {FP::ControlPanel, 1, 1}, {FP::Log, 2, 0}})
                                          << QStringLiteral("controlpanel");
    QTest::newRow("none marked: the first tab")
        << false << views({{FP::ControlPanel, 0, 0}, {FP::Playback, 1, 0}}) << QStringLiteral("controlpanel");
}

void TestWindowMain::tabInUseComesBackByItsPage()
{
    QFETCH(bool, autoLive);
    QFETCH(QList<ViewStatus>, saved);
    QFETCH(QString, current);
    registerKinds();
    WindowStatus window;
    window.isMainWindow = true;
    window.windowGeometry = QRect(10, 10, 1024, 768);
    // The highest saved position: three pages give 2.
    window.maxTabIndex = int(saved.size()) - 1;
    window.views = saved;
    {
        // The layout has to be written and its settings closed before the window is built, as the
        // restore happens in the constructor.
        std::unique_ptr<QSettings> settings(SavedWindows::openStatusSettings());
        SavedWindows::saveWindowStatus(*settings, {window});
    }
    // Switched on just for the constructor. It goes back to false before the first check, because
    // a failed check returns early and would leave it set for the tests that follow.
    AppConfig::instance()->autoLive.setValue(autoLive);
    Window_Main restored;
    AppConfig::instance()->autoLive.setValue(false);
    QCOMPARE(currentPage(&restored)->objectName(), current);
    // The tab bar and the page stack keep their own idea of what is current, so the bar is asked
    // as well.
    QCOMPARE(restored.tabBar()->pageAt(restored.tabBar()->currentIndex())->objectName(), current);
}

// The expected lines show the order of the text: first that the program ends, then one line for
// each open dialog, then what is running. Live view comes before local recording.
void TestWindowMain::exitQuestionSaysLocalRecordingStops_data()
{
    using MainWindowClosing::OpenDialog;
    QTest::addColumn<bool>("live");
    QTest::addColumn<bool>("recording");
    QTest::addColumn<int>("downloads");
    QTest::addColumn<QList<OpenDialog>>("dialogs");
    QTest::addColumn<QStringList>("lines");
    const QString ends = uiText(8860);
    const QString download = QStringLiteral("Download");
    QTest::newRow("nothing busy") << false << false << 0 << QList<OpenDialog>{} << QStringList{ends};
    QTest::newRow("nothing busy, recording")
        << false << true << 0 << QList<OpenDialog>{} << QStringList{ends, uiText(4793)};
    QTest::newRow("live view, recording")
        << true << true << 0 << QList<OpenDialog>{} << QStringList{ends, uiText(8861), uiText(4793)};
    QTest::newRow("downloads") << false << false << 2 << QList<OpenDialog>{} << QStringList{ends, uiText(8864)};
    QTest::newRow("remote configuration open")
        << true << false << 0 << QList<OpenDialog>{{QStringLiteral("Remote Configuration"), OpenDialog::Editor, {}}}
        << QStringList{ends, uiText(8865).arg(QStringLiteral("Remote Configuration")), uiText(8861)};
    // The download dialog has nothing to save: its download stops, and what it has not written.
    QTest::newRow("download dialog downloading")
        << false << false << 1 << QList<OpenDialog>{{download, OpenDialog::Download, {}}}
        << QStringList{ends, uiText(8867).arg(download)};
    // The count includes the dialog's own download. Of 2, one belongs to the dialog and is covered
    // by its line, which leaves 1 for the general line. In the row above the count is 1, nothing
    // is left over, and the general line is absent.
    QTest::newRow("download dialog downloading, another download beside it")
        << false << false << 2 << QList<OpenDialog>{{download, OpenDialog::Download, {}}}
        << QStringList{ends, uiText(8867).arg(download), uiText(8864)};
    // An idle dialog accounts for none of the count, so the 1 is a download elsewhere and gets the
    // general line.
    QTest::newRow("download dialog idle, another download running")
        << false << false << 1 << QList<OpenDialog>{{download, OpenDialog::IdleDownload, {}}}
        << QStringList{ends, uiText(8868).arg(download), uiText(8864)};
    // A box is named by what it says, not by the title every box carries.
    const QString asked = QStringLiteral("Delete the device Gate?");
    QTest::newRow("question box open")
        << false << false << 0 << QList<OpenDialog>{{uiText(1630), OpenDialog::Question, asked}}
        << QStringList{ends, uiText(8869).arg(asked)};
    // Two dialogs give two lines, in the order of the list.
    QTest::newRow("message box open over remote configuration")
        << false << false << 0
        << QList<OpenDialog>{{uiText(1630), OpenDialog::Message, QStringLiteral("Saved.")},
                             {QStringLiteral("Remote Configuration"), OpenDialog::Editor, {}}}
        << QStringList{ends, uiText(8870).arg(QStringLiteral("Saved.")),
                       uiText(8865).arg(QStringLiteral("Remote Configuration"))};
}

void TestWindowMain::exitQuestionSaysLocalRecordingStops()
{
    QFETCH(bool, live);
    QFETCH(bool, recording);
    QFETCH(int, downloads);
    QFETCH(QList<MainWindowClosing::OpenDialog>, dialogs);
    QFETCH(QStringList, lines);
    // Plain data filled in by hand: the text is made without a window, a worker or a real dialog.
    MainWindowClosing::Running running;
    running.live = live;
    running.localRecording = recording;
    running.downloads = downloads;
    running.openDialogs = dialogs;
    QCOMPARE(MainWindowClosing::exitQuestionText(running), lines.join(QLatin1Char('\n')));
}

namespace {
// Stands in for the download dialog's content.
class DownloadContent : public Widget_DialogBase, public DownloadActivity
{
    Q_OBJECT
    Q_INTERFACES(DownloadActivity)
public:
    // The fixed size gives the frame around it something to fit, as there is no layout inside.
    explicit DownloadContent(bool busy) : m_busy(busy) { setFixedSize(400, 300); }
    bool isBusy() const override { return m_busy; }
    QMetaObject::Connection onBusyChanged(QObject *context, std::function<void()> changed) override
    {
        // The context object bounds the connection's life: when it is destroyed Qt drops the
        // connection, and the callback can no longer reach it. The returned handle allows an
        // earlier disconnect.
        return connect(this, &DownloadContent::busyChanged, context, [changed = std::move(changed)] { changed(); });
    }
    void setBusy(bool busy)
    {
        // exchange() returns the old value, so the signal goes out on a real change only. Setting
        // busy to what it already is stays silent, as in the two "throughout" rows below.
        if (std::exchange(m_busy, busy) != busy)
            emit busyChanged();
    }

signals:
    void busyChanged();

private:
    bool m_busy;
};

// The exit question open now, or null.
Widget_ConfirmBox *openQuestion()
{
    // The modal widget is the frame, and the box is its content. Another modal dialog, or none at
    // all, gives null, so a poll may call this at any time.
    auto *frame = qobject_cast<Dialog_Base *>(QApplication::activeModalWidget());
    return frame ? qobject_cast<Widget_ConfirmBox *>(frame->contentWidget()) : nullptr;
}

// Runs `answer` once, inside the exit question's loop, when the question shows.
struct WhenAsked
{
    // The timer fires inside the modal loop that the question runs while close() has not returned.
    // The callback holds this, so the object must outlive that call; the timer is a member and
    // ends with it.
    QTimer poll;
    bool asked = false;
    explicit WhenAsked(std::function<void(Widget_ConfirmBox *)> answer)
    {
        QObject::connect(&poll, &QTimer::timeout, &poll, [this, answer = std::move(answer)] {
            Widget_ConfirmBox *box = openQuestion();
            // The flag is set only when a box was found, since the left side is tested first. It
            // stays true afterwards, and the tests read it to be sure that the answer ran at all.
            if (!box || std::exchange(asked, true))
                return;
            // Stopped before the answer runs, which may itself spin an event loop and let the
            // timer fire again.
            poll.stop();
            answer(box);
        });
        poll.start(20);
    }
};
} // namespace

void TestWindowMain::openDialogsAreNamedByWhatTheyAsk_data()
{
    QTest::addColumn<QString>("content"); // what the open dialog holds
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("subject");
    using MainWindowClosing::OpenDialog;
    QTest::newRow("a dialog of its own") << QStringLiteral("editor") << QString() << int(OpenDialog::Editor) << QString();
    QTest::newRow("a question") << QStringLiteral("question") << QStringLiteral("Delete the device Gate?")
                                << int(OpenDialog::Question) << QStringLiteral("Delete the device Gate?");
    // Tags are dropped and the line break becomes a blank, so the question fits on one line of the
    // exit text.
    QTest::newRow("a question in rich text, over lines")
        << QStringLiteral("question") << QStringLiteral("<b>Delete</b> the device<br>Gate?")
        << int(OpenDialog::Question) << QStringLiteral("Delete the device Gate?");
    // A subject is cut to 80 characters: 79 of the 200 are kept, and the ellipsis is the last.
    QTest::newRow("a long question") << QStringLiteral("question") << QString(200, QLatin1Char('x'))
                                     << int(OpenDialog::Question) << QString(79, QLatin1Char('x')) + QChar(0x2026);
    QTest::newRow("a message") << QStringLiteral("message") << QStringLiteral("Saved.") << int(OpenDialog::Message)
                               << QStringLiteral("Saved.");
    // With no text to quote, the box is treated like a dialog of its own and is named by its
    // title.
    QTest::newRow("a box that says nothing") << QStringLiteral("question") << QString() << int(OpenDialog::Editor)
                                             << QString();
    QTest::newRow("the download dialog, downloading") << QStringLiteral("busy download") << QString()
                                                      << int(OpenDialog::Download) << QString();
    QTest::newRow("the download dialog, idle") << QStringLiteral("idle download") << QString()
                                               << int(OpenDialog::IdleDownload) << QString();
}

void TestWindowMain::openDialogsAreNamedByWhatTheyAsk()
{
    QFETCH(QString, content);
    QFETCH(QString, message);
    QFETCH(int, kind);
    QFETCH(QString, subject);
    QWidget *inside = nullptr;
    if (content == QLatin1String("question") || content == QLatin1String("message")) {
        auto *box = new Widget_ConfirmBox(message);
        // This call alone separates a message from a question; both are the same widget with the
        // same title.
        if (content == QLatin1String("message"))
            box->setInformOnly();
        inside = box;
    } else if (content.endsWith(QLatin1String("download"))) {
        inside = new DownloadContent(content.startsWith(QLatin1String("busy")));
    } else {
        inside = new QWidget;
    }
    const QString title = content.endsWith(QLatin1String("download")) ? QStringLiteral("Download") : uiText(1630);
    // The dialog is not shown: the description comes from what it holds and not from its state on
    // the screen.
    Dialog_Base dialog(inside, title, nullptr, false);
    const MainWindowClosing::OpenDialog open = MainWindowClosing::describeDialog(&dialog);
    QCOMPARE(open.title, title);
    QCOMPARE(int(open.kind), kind);
    QCOMPARE(open.subject, subject);
}

void TestWindowMain::exitQuestionFollowsTheDownloadDialog_data()
{
    QTest::addColumn<bool>("busyWhenAsked");
    QTest::addColumn<bool>("busyLater"); // what the dialog does while the question is open
    QTest::newRow("its downloads finish while it is asked") << true << false;
    QTest::newRow("idle throughout") << false << false;
    QTest::newRow("downloading throughout") << true << true;
}

// The line about the download dialog says what the dialog does when the question is asked and
// follows it while the question is open. Cancel, through the question's own button, sets no mark
// that refuses recordings.
void TestWindowMain::exitQuestionFollowsTheDownloadDialog()
{
    QFETCH(bool, busyWhenAsked);
    QFETCH(bool, busyLater);
    Window_Main window;
    window.show();
    // The engine runs, its closing mark cleared by its start.
    QTRY_VERIFY_WITH_TIMEOUT(ZKLocalRecordOperator::getInstance()->timerId() != 0, kEventWaitMs);
    // The raw pointer is used again inside the answer below, while the dialog that holds the
    // content is still alive.
    auto *content = new DownloadContent(busyWhenAsked);
    const QString title = QStringLiteral("Download");
    Dialog_Base dialog(content, title, &window, false);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.show();
    // The line expected for either state, with the dialog's title filled in.
    const auto lineOf = [&title](bool busy) { return uiText(busy ? 8867 : 8868).arg(title); };

    QString whenAsked;
    QString later;
    QSize boxLater;
    // Three steps inside the question's loop: read the text as first shown, change the dialog's
    // state, read the text again. No event is processed between the last two, so the label has to
    // be updated directly by busyChanged.
    WhenAsked asked([&](Widget_ConfirmBox *box) {
        whenAsked = box->messageLabel()->text();
        content->setBusy(busyLater);
        later = box->messageLabel()->text();
        boxLater = box->size();
        // The real button ends the loop, and close() then returns false. Without this click the
        // question would stay open and the test would hang there.
        QTest::mouseClick(box->cancelButton(), Qt::LeftButton);
    });
    QVERIFY(!window.close());
    QVERIFY(asked.asked);
    // Split into lines so that a whole line must match, not a part of some other line.
    QVERIFY2(whenAsked.split(QLatin1Char('\n')).contains(lineOf(busyWhenAsked)), qPrintable(whenAsked));
    QVERIFY2(later.split(QLatin1Char('\n')).contains(lineOf(busyLater)), qPrintable(later));
    QVERIFY(!later.contains(lineOf(!busyLater)));
    // The box fits its new message as it fits a message it starts with.
    Widget_ConfirmBox fresh(later);
    // A box made with the later text from the start is the measure: changing the text of an open
    // box must leave it neither too small nor too large.
    QCOMPARE(boxLater, fresh.size());
    QVERIFY(window.isVisible());
    QVERIFY(!ZKLocalRecordOperator::getInstance()->closing());
    dialog.hide();
}

namespace {
// A recording engine of its own over a fake device, in charge while it lives: one strategy that
// records all day, and two channels whose streams are up without a picture yet, so that the next
// pass opens their files.
struct StartingRecordings
{
    FakeRecordDevice device;
    ZKLocalRecordFileInfosMng index;
    std::vector<std::unique_ptr<TestChannel>> channels;
    ZKRecordScheModelManager registry;
    QDateTime now{QDate(2026, 3, 2), QTime(7, 0)};
    // Declared last and so destroyed first: it was given pointers to the registry, the device and
    // the index above, which must still exist while it goes.
    std::unique_ptr<ZKLocalRecordOperator> engine;

    StartingRecordings()
    {
        engine = std::make_unique<ZKLocalRecordOperator>(&registry, &device, &index);
        // The engine's clock stands still at 07:00, so no schedule or file boundary passes while a
        // test holds a thread.
        engine->setClock([this] { return now; });
        ZKLocalRecordStrategy *strategy = registry.newStrategy(QStringLiteral("All day"));
        auto *times = new ZKLocalRecordStrategyTime;
        times->weekDay = 0;
        // Every half hour of the day is set, so the strategy asks for recording whatever the clock
        // says.
        times->NomalRecord = QBitArray(ZKLocalRecordStrategyTime::kHalfHours, true);
        times->StrategyID = strategy->ID;
        registry.addTime(times);
        for (ushort no : {0, 1}) {
            // The numbers keep the two channels apart: Dev0 gets 10, 100 and 0, Dev1 gets 11, 101
            // and 1.
            auto ch = std::make_unique<TestChannel>(QStringLiteral("Dev%1").arg(no), 10 + no, 100 + no, no, 0);
            ch->device->setStatus(ZKDevice::Online);
            ch->channel->recordStrategy = strategy;
            ch->channel->scheduleStarted = true;
            ch->channel->scheduleChecked = true;
            strategy->appendChannel(ch->channel);
            channels.push_back(std::move(ch));
        }
        // The first pass runs with the played time at 0, which stands for no picture yet: the
        // previews come up but no file is opened. Setting the time to the engine's now afterwards
        // makes the next pass, the one a test runs on its own thread, the pass that opens files.
        device.played = 0;
        engine->recordOperMng();
        device.played = FileSearch::dateTimeToMicroseconds(now);
    }
    // True when every channel has its preview. The tests check it first, as a channel without one
    // would open no file for a reason of its own.
    bool streamsUp() const
    {
        for (const auto &ch : channels)
            if (!engine->hasPreview(ch->channel))
                return false;
        return true;
    }
};
} // namespace

// The rows differ in where the pass is held: at the reading of the device's time, before a file is
// begun, or inside the opening of the file. In the first case no file may appear, in the second
// exactly one.
void TestWindowMain::yesRefusesRecordingsBeforeTheQuestionGoes_data()
{
    QTest::addColumn<bool>("opening"); // held inside the player's opening of the file
    QTest::newRow("held before its file is named") << false;
    QTest::newRow("held while the player opens its file") << true;
}

// A busy machine: a channel's start has passed its check of the closing mark, and goes on only
// once the exit question's window has gone, before the exit's steps begin. Yes, pressed on the
// question's own button, has refused new recordings already: the held start opens no file, nor
// does the channel after it. A file the player was opening at the answer opens, without the
// answer waiting for it, and the exit closes it with its row.
void TestWindowMain::yesRefusesRecordingsBeforeTheQuestionGoes()
{
    QFETCH(bool, opening);
    RecordTestDatabase db;
    QVERIFY(db.create());
    TestSavePaths paths;
    Window_Main window;
    window.show();
    // Built after the window so that this engine is the one in charge when the exit is answered,
    // and gone before the window at the end of the test.
    StartingRecordings recordings;
    QVERIFY(recordings.streamsUp());

    // Shared between the pass thread, which sets held and waits for released, and this thread,
    // which does the opposite.
    std::atomic<bool> held{false};
    std::atomic<bool> released{false};
    std::atomic<bool> releasedInTime{false};
    const auto hold = [&] {
        // Only the first call waits. The second channel reaches the same hook later and must run
        // through, or the pass would stop twice.
        if (held.exchange(true))
            return;
        // Polled without an event loop: the pass holds the engine's locks here.
        QDeadlineTimer deadline(kEventWaitMs);
        while (!released && !deadline.hasExpired())
            QThread::msleep(1);
        // Tells a real release from a deadline that ran out. If the answer to the question waited
        // for the file, released would still be false here.
        releasedInTime = released.load();
    };
    if (opening)
        recordings.device.whileOpening = hold;
    else
        recordings.device.whileReadingTime = hold;
    // Created here but started in the answer below, so that the pass begins while the question is
    // already open.
    const std::unique_ptr<QThread> pass(QThread::create([&] { recordings.engine->recordOperMng(); }));
    // Covers the early return of a failed check: the held thread is let go and waited for before
    // the objects it uses are destroyed. A thread that was not started makes wait() return at
    // once.
    const auto ended = qScopeGuard([&] {
        released = true;
        pass->wait();
    });

    // While the question is open a pass begins and is held; when the question's window goes,
    // the held start goes on to its end before anything else.
    bool markedWhenGone = false;
    // The -1 means that the window has not been hidden, and it matches neither expected value.
    int filesWhenGone = -1;
    struct WhenHidden : QObject
    {
        std::function<void()> then;
        bool eventFilter(QObject *, QEvent *event) override
        {
            // The callback is taken out before it is called, so a second Hide event finds nothing
            // to run. Returning false lets the event go on to the window as usual.
            if (event->type() == QEvent::Hide && then)
                std::exchange(then, nullptr)();
            return false;
        }
    } whenHidden;
    // Runs while the question's window is being hidden, which is before the exit's own steps. It
    // notes the closing mark, lets the held pass run to its end and counts the files. A mark set
    // any later than this would let the pass open files.
    whenHidden.then = [&] {
        markedWhenGone = recordings.engine->closing();
        released = true;
        pass->wait(QDeadlineTimer(kEventWaitMs));
        filesWhenGone = recordings.device.filesStarted;
    };
    bool heldWhenAnswered = false;
    WhenAsked asked([&](Widget_ConfirmBox *box) {
        pass->start();
        // Polled without the event loop: nothing that runs in it may end the question.
        QDeadlineTimer deadline(kEventWaitMs);
        while (!held && !deadline.hasExpired())
            QThread::msleep(1);
        heldWhenAnswered = held;
        // Installed on the frame around the box, as that is the window that goes. It comes after
        // the hold and before the click, so the Hide that the click causes is the one seen.
        box->window()->installEventFilter(&whenHidden);
        QTest::mouseClick(box->yesButton(), Qt::LeftButton);
    });
    QSignalSpy accepted(&window, &Window_Main::exitAccepted);
    QVERIFY(window.close());
    QVERIFY(asked.asked);
    QCOMPARE(accepted.count(), 1);
    QVERIFY(heldWhenAnswered);
    QVERIFY(releasedInTime); // the answer waited for no file
    QVERIFY(pass->isFinished());
    // Only the file the player was opening at the answer, and nothing after.
    const int expected = opening ? 1 : 0;
    // Counted twice: when the window went, and again after the exit. Equal numbers show that the
    // exit's steps opened nothing more.
    QCOMPARE(filesWhenGone, expected);
    QCOMPARE(recordings.device.filesStarted.load(), expected);
    QVERIFY(markedWhenGone);
    const QList<ZKLocalRecordFileInfo *> files = recordings.index.fileInfos();
    QCOMPARE(files.size(), expected);
    // In the row with one file this shows that the exit closed it and gave it an end time. With no
    // file the loop has nothing to check.
    for (const ZKLocalRecordFileInfo *info : files)
        QVERIFY(info->closed && info->EndTime.isValid());
    QVERIFY(!recordings.device.leftFileOpen());
}

void TestWindowMain::dockKeepsItsHeightOnResize()
{
    Window_Main window;
    window.show();
    window.resize(1280, 1024);
    // The dock follows the resize through events, so its place is waited for. The expected
    // rectangle comes from the dock's own function for the same size.
    QTRY_COMPARE_WITH_TIMEOUT(window.dock()->geometry(), ZkDockWidget::dockRect(QSize(1280, 1024), true), kEventWaitMs);
    QCOMPARE(window.dock()->height(), 30);
}

void TestWindowMain::recordingOpensThePlayerInFrontOfTheMainWindow()
{
    QString opened;
    FeatureDialogs::Dialog player;
    player.create = [] {
        auto *content = new Widget_DialogBase;
        content->setFixedSize(400, 300);
        return content;
    };
    // Notes the path instead of playing it. The lambda refers to the local string, which is
    // declared before the guard below, so the dialog is unregistered before the string goes.
    player.openFile = [&opened](QWidget *, const QString &path, quint64) { opened = path; };
    FeatureDialogs::registerDialog(FeatureDialogs::FilePlayer, player);
    auto unregister = qScopeGuard([] { FeatureDialogs::unregisterDialog(FeatureDialogs::FilePlayer); });
    Window_Main::setExitQuestionHandler([](int) { return 0; });

    Window_Main window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, kEventWaitMs));
    // Maximised, the main window covers the screen, so a player behind it could not be seen at
    // all.
    window.showFullScreenResponse();
    // Asks for the focus and waits until the window has it. Without this a check that the player
    // is active could pass on a focus left over from the step before.
    const auto activateMain = [&window] {
        window.activateWindow();
        return QTest::qWaitFor([&window] { return QApplication::activeWindow() == &window; }, kEventWaitMs);
    };
    // The offscreen platform activates whatever it shows: the main window has the focus first.
    QVERIFY(activateMain());

    // What a double-click on a recording of the file page does.
    Window_Main::openVideoFile(QStringLiteral("/x/clip.rf"));
    Dialog_Base *frame = Window_Main::playerDialog();
    QVERIFY(frame && frame->isVisible());
    QCOMPARE(opened, QStringLiteral("/x/clip.rf"));
    // A window has a handle only once its native window exists, and the next check needs it.
    QVERIFY(frame->windowHandle());
    // The transient parent is what tells a window manager to keep the player above the main
    // window.
    QCOMPARE(frame->windowHandle()->transientParent(), window.windowHandle());
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), frame, kEventWaitMs);

    // The next recording, with the player still open behind the main window.
    QVERIFY(activateMain());
    // The same frame is used again: it must take the new path and come to the front, although it
    // was visible all the time.
    Window_Main::openVideoFile(QStringLiteral("/x/next.rf"));
    QCOMPARE(opened, QStringLiteral("/x/next.rf"));
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), frame, kEventWaitMs);
    frame->hide();
    QVERIFY(window.close());
}

// Four of the names have a branch of their own in the test. "reopened from home" has none: nothing
// is closed there, and the second request for the log meets a window that is still open.
void TestWindowMain::everyWayADraggedOutPageGoesLeavesASafeExit_data()
{
    QTest::addColumn<QString>("how");
    for (const char *how : {"window manager close", "title bar close", "tab close", "reopened from home",
                            "dragged back"})
        QTest::newRow(how) << QString::fromLatin1(how);
}

// The log page dragged out into a window of its own, then that window or the page goes, then
// Home > Log, then the exit: the exit meets only live pages, saves them and ends.
void TestWindowMain::everyWayADraggedOutPageGoesLeavesASafeExit()
{
    QFETCH(QString, how);
    registerKinds();
    Window_Main::setExitQuestionHandler([](int) { return 0; });
    Window_Main window;
    window.show();
    // The signal that the home page sends for its log entry, emitted directly instead of clicking.
    emit window.homePage()->logRequest();
    QWidget *log = currentPage(&window);
    QCOMPARE(log->objectName(), QStringLiteral("log"));
    // With false the page survives its removal and moves to the new window on the next line.
    window.tabWidget()->removeTab(window.tabBar()->indexOfPage(log), false);
    // Guarded pointers for the window and the page, since some of the ways below delete one or
    // both. They turn null by themselves and can be tested afterwards.
    QPointer<Window_Base> second = Window_Base::openInNewWindow(log, QIcon(), QStringLiteral("Log"), QPoint(100, 100));
    QPointer<QWidget> page = log;

    if (how == QLatin1String("window manager close")) {
        QVERIFY(second->close());
    } else if (how == QLatin1String("title bar close")) {
        second->titleBar()->closeButton()->click();
    } else if (how == QLatin1String("tab close")) {
        // The window holds a single tab, so index 0 is the log page, and closing it leaves the
        // window empty.
        emit second->tabBar()->tabCloseRequested(0);
    } else if (how == QLatin1String("dragged back")) {
        // As the drag does: the tab leaves, the emptied window closes, the main window's bar
        // takes the drop before the window is deleted. The page is not told of its new window.
        second->tabWidget()->removeTab(0, false);
        second->close();
        window.tabWidget()->insertTab(-1, page, QIcon(), QStringLiteral("Log"));
    }
    // Deletions asked for with deleteLater() are carried out now. Until then the window's list
    // might hold a page that is only about to go, and the check below would prove nothing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The pointers are compared with Qt's list of living widgets and not followed, so a page
    // already deleted gives a failed check and not a crash.
    for (QWidget *listed : window.pageList())
        QVERIFY2(QApplication::allWidgets().contains(listed), qPrintable(how));

    // Depending on the way taken, this opens a new log page or finds the one that is still there.
    // In both cases the list must hold exactly one.
    emit window.homePage()->logRequest();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int logs = 0;
    for (QWidget *listed : window.pageList())
        logs += listed && listed->objectName() == QLatin1String("log");
    QCOMPARE(logs, 1);
    // The log is shown where it sits, and no window stays behind empty.
    for (Window_Base *w : Window_Base::windows())
        QVERIFY2(w->tabWidget()->pageStack()->count() > 0, qPrintable(how));
    const bool stayed = how == QLatin1String("reopened from home");
    // Both sides are negated to compare two booleans: the second window is gone in the four ways
    // that close it and still there in the fifth.
    QCOMPARE(!second, !stayed);
    if (stayed)
        QCOMPARE(currentPage(second), page.data());

    QSignalSpy accepted(&window, &Window_Main::exitAccepted);
    QVERIFY(window.close());
    QCOMPARE(accepted.count(), 1);
    // The exit must leave nothing on the screen, the secondary window of the fifth way included.
    for (Window_Base *w : Window_Base::windows())
        QVERIFY(!w->isVisible());
    std::unique_ptr<QSettings> settings(SavedWindows::openStatusSettings());
    const QList<WindowStatus> saved = SavedWindows::restoreWindowStatus(*settings);
    // Two windows are saved when the log stayed in its own window, one otherwise.
    QCOMPARE(saved.size(), stayed ? 2 : 1);
    int savedLogs = 0;
    for (const WindowStatus &status : saved)
        for (const ViewStatus &view : status.views)
            savedLogs += view.viewType == FeaturePages::Log;
    // Counted over all saved windows: the log must be neither lost nor saved twice, wherever it
    // sat at the exit.
    QCOMPARE(savedLogs, 1);
}

QTEST_MAIN(TestWindowMain)
#include "tst_window_main.moc"
