// Windows across a restart on a small screen (1280 x 720): each main window is closed, which
// writes the window layout, and a new one is built from it. The windows come back with the size,
// place, maximised state, tab order and tab in use they were left with, and wholly on the screen.
#include "layouttext.h"
#include "offscreenscreens.h"
#include "common/appconfig.h"
#include "common/uitexttable.h"
#include "mainwindow/mainwindow_featurepages.h"
#include "mainwindow/mainwindow_savedwindows.h"
#include "mainwindow/widget_tabwidget.h"
#include "mainwindow/window_main.h"
#include "programdir.h"
#include "testwait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMap>
#include <QScreen>
#include <QSettings>
#include <QStackedWidget>
#include <QTest>
#include <QWindow>

#include <memory>

namespace {

const QRect kScreen(0, 0, 1280, 720);

// Nine page kinds besides the home page: ten tabs, more than a window narrower than the screen
// shows in its bar.
const QStringList kKinds{QStringLiteral("playback"), QStringLiteral("import"), QStringLiteral("log"),
                         QStringLiteral("account"), QStringLiteral("device"), QStringLiteral("file"),
                         QStringLiteral("localplayback"), QStringLiteral("localrecordschedule"),
                         QStringLiteral("alarmconfig")};

QString layoutFile()
{
    std::unique_ptr<QSettings> settings(SavedWindows::openStatusSettings());
    return settings->fileName();
}

void clearSavedLayout()
{
    std::unique_ptr<QSettings> settings(SavedWindows::openStatusSettings());
    settings->clear();
    settings->sync();
}

// Every page of the window in its tab order: the bar's, then the hidden-pages menu's.
QStringList tabOrder(Window_Base &window)
{
    QList<QWidget *> pages;
    window.tabWidget()->pages(pages);
    QMap<int, QString> byIndex;
    for (QWidget *page : pages)
        byIndex.insert(window.tabWidget()->indexOf(page), page->objectName());
    return byIndex.values();
}

QString currentKind(Window_Base &window)
{
    QWidget *page = window.tabWidget()->pageStack()->currentWidget();
    return page ? page->objectName() : QString();
}

Window_Base *secondaryWindow()
{
    for (Window_Base *window : Window_Base::windows())
        if (window->isSecondary())
            return window;
    return nullptr;
}

QWidget *pageOf(Window_Base &window, const QString &kind)
{
    QList<QWidget *> pages;
    window.tabWidget()->pages(pages);
    for (QWidget *page : pages)
        if (page->objectName() == kind)
            return page;
    return nullptr;
}

} // namespace

class TestWindowRestart : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstStartFitsTheScreen();
    void windowsComeBackAsTheyWereLeft_data();
    void windowsComeBackAsTheyWereLeft();
    void tabOrderAndTabInUseSurviveRestartsInANarrowWindow();
    void savedWindowsOpenWholeOnTheScreen_data();
    void savedWindowsOpenWholeOnTheScreen();
    void draggedOutWindowIsAWindowOfItsOwn();
    void draggedOutWindowIsNeverNarrowerThanItsPage();
};

void TestWindowRestart::initTestCase()
{
    loadUiTextTable((orvadexProgramDir() + QStringLiteral("/Language/ENU.xml")));
    QVERIFY(AppConfig::instance());
    AppConfig::instance()->autoLive.setValue(false);
    QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), kScreen);
    Window_Main::setExitQuestionHandler([](int) { return 0; });
}

void TestWindowRestart::init()
{
    FeaturePages::clear();
    for (const QString &name : kKinds) {
        FeaturePageKind kind;
        kind.objectName = name;
        kind.create = [](QWidget *parent) { return new QWidget(parent); };
        QVERIFY(FeaturePages::registerKind(kind));
    }
    clearSavedLayout();
}

void TestWindowRestart::cleanup()
{
    FeaturePages::clear();
    for (Window_Base *window : Window_Base::windows())
        if (window->isSecondary())
            delete window;
    clearSavedLayout();
}

void TestWindowRestart::firstStartFitsTheScreen()
{
    Window_Main window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, kEventWaitMs));
    // The status bar with the Alarm button is on the screen.
    QVERIFY2(kScreen.contains(window.geometry()), qPrintable(QStringLiteral("%1 x %2 at %3, %4")
                                                                 .arg(window.width()).arg(window.height())
                                                                 .arg(window.x()).arg(window.y())));
    QCOMPARE(window.geometry(), QRect(128, 0, 1024, 720));
}

void TestWindowRestart::windowsComeBackAsTheyWereLeft_data()
{
    QTest::addColumn<bool>("byWindowManager");
    QTest::newRow("maximised by its title bar") << false;
    QTest::newRow("maximised by the window manager") << true;
}

// The main window maximised with ten tabs, the seventh in use; a page dragged out into a window
// of a size the operator chose.
void TestWindowRestart::windowsComeBackAsTheyWereLeft()
{
    QFETCH(bool, byWindowManager);
    const QRect secondGeometry(200, 150, 1000, 480);
    QStringList savedOrder;
    QRect normal;
    {
        Window_Main window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, kEventWaitMs));
        normal = window.geometry();
        for (const QString &name : kKinds)
            QVERIFY(window.pageOpener()->openPage(name));
        QWidget *out = pageOf(window, QStringLiteral("alarmconfig"));
        QVERIFY(out);
        window.tabWidget()->removeTab(window.tabBar()->indexOfPage(out), false);
        Window_Base *second = Window_Base::openInNewWindow(out, QIcon(), QStringLiteral("alarm"), secondGeometry.topLeft());
        second->setGeometry(secondGeometry); // the size the operator gave it
        QCOMPARE(second->geometry(), secondGeometry);
        QVERIFY(window.pageOpener()->openPage(QStringLiteral("log")));
        if (byWindowManager)
            window.setWindowState(Qt::WindowMaximized);
        else
            window.showFullScreenResponse();
        QTRY_COMPARE_WITH_TIMEOUT(window.geometry(), kScreen, kEventWaitMs);
        savedOrder = tabOrder(window);
        QCOMPARE(savedOrder.size(), 9);
        QVERIFY(window.close());
    }

    Window_Main window;
    QVERIFY(QTest::qWaitForWindowExposed(&window, kEventWaitMs));
    QVERIFY(window.isMaximised());
    QCOMPARE(window.geometry(), kScreen);
    QCOMPARE(tabOrder(window), savedOrder);
    QCOMPARE(currentKind(window), QStringLiteral("log"));
    Window_Base *second = secondaryWindow();
    QVERIFY(second);
    QCOMPARE(second->geometry(), secondGeometry);
    QCOMPARE(tabOrder(*second), QStringList{QStringLiteral("alarmconfig")});
    // Out of full screen: the size it had before.
    window.showFullScreenResponse();
    QVERIFY(!window.isMaximised());
    QCOMPARE(window.geometry(), normal);
    QVERIFY(window.close());
}

// Ten tabs left in a wide window, the seventh in use, coming back in a window too narrow for
// them (from a larger screen, or not maximised): the tab in use stays in the bar, further right
// than the bar reaches with the tabs before it. The order and the tab in use come back unchanged,
// restart after restart.
void TestWindowRestart::tabOrderAndTabInUseSurviveRestartsInANarrowWindow()
{
    QStringList savedOrder;
    {
        Window_Main window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, kEventWaitMs));
        for (const QString &name : kKinds)
            QVERIFY(window.pageOpener()->openPage(name));
        window.showFullScreenResponse(); // room for the tabs while they are arranged
        QList<QWidget *> pages;
        window.tabWidget()->pages(pages);
        for (QWidget *page : pages)
            if (window.tabWidget()->isHidden(page))
                window.tabWidget()->addTab(page, QIcon(), page->objectName());
        QVERIFY(window.tabBar()->count() >= 7);
        window.tabBar()->setCurrentIndex(6);
        savedOrder = tabOrder(window);
        QCOMPARE(savedOrder.size(), 10);
        QVERIFY(window.close());
    }
    {
        // Not maximised at the next start: the window has its first-start width.
        std::unique_ptr<QSettings> settings(SavedWindows::openStatusSettings());
        QList<WindowStatus> saved = SavedWindows::restoreWindowStatus(*settings);
        QCOMPARE(saved.size(), 1);
        QVERIFY(saved.first().isFullScreen);
        saved.first().isFullScreen = false;
        SavedWindows::saveWindowStatus(*settings, saved);
    }
    const QString inUse = savedOrder.at(6);
    for (int restart = 1; restart <= 3; ++restart) {
        Window_Main window;
        QVERIFY(QTest::qWaitForWindowExposed(&window, kEventWaitMs));
        QVERIFY(!window.isMaximised());
        QVERIFY2(!window.tabWidget()->hiddenPages().isEmpty(), "the window shows every tab: not narrow enough");
        QVERIFY2(window.tabBar()->currentIndex() < 6, "the tab in use is where the bar reaches: nothing to show");
        QCOMPARE(currentKind(window), inUse);
        QCOMPARE(window.tabBar()->pageAt(window.tabBar()->currentIndex())->objectName(), inUse);
        QCOMPARE(tabOrder(window), savedOrder);
        QVERIFY(window.close());
    }
    // Wide again, the bar shows the tabs in that order.
    Window_Main window;
    QVERIFY(QTest::qWaitForWindowExposed(&window, kEventWaitMs));
    window.showFullScreenResponse();
    QTRY_COMPARE_WITH_TIMEOUT(window.geometry(), kScreen, kEventWaitMs);
    QStringList bar;
    for (int i = 0; i < window.tabBar()->count(); ++i)
        bar << window.tabBar()->pageAt(i)->objectName();
    QCOMPARE(bar, savedOrder.mid(0, bar.size()));
    QCOMPARE(tabOrder(window), savedOrder);
    QVERIFY(window.close());
}

void TestWindowRestart::savedWindowsOpenWholeOnTheScreen_data()
{
    QTest::addColumn<QByteArray>("window");
    QTest::addColumn<QRect>("geometry");
    // Saved on a taller screen: the size comes back, its bottom moved up onto this one.
    QTest::newRow("dragged-out 1000x480 low on a 900-pixel screen")
        << QByteArray("windowGeometry=@Rect(500 380 1000 480)\nisMainWindow=false\n") << QRect(280, 240, 1000, 480);
    QTest::newRow("dragged-out window of its own size")
        << QByteArray("windowGeometry=@Rect(40 60 700 500)\nisMainWindow=false\n") << QRect(40, 60, 700, 500);
    QTest::newRow("main window 1024x768 at the corner")
        << QByteArray("windowGeometry=@Rect(0 0 1024 768)\nisMainWindow=true\n") << QRect(0, 0, 1024, 720);
    QTest::newRow("main window from a larger screen")
        << QByteArray("windowGeometry=@Rect(300 200 1280 1024)\nisMainWindow=true\n") << kScreen;
    QTest::newRow("main window on a removed second screen")
        << QByteArray("windowGeometry=@Rect(2000 100 1000 600)\nisMainWindow=true\n") << QRect(280, 100, 1000, 600);
}

void TestWindowRestart::savedWindowsOpenWholeOnTheScreen()
{
    QFETCH(QByteArray, window);
    QFETCH(QRect, geometry);
    const QString path = layoutFile();
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QByteArray text = oneWindowLayout(window + "maxTabIndex=0\n", "viewType=2\norder=0\nisCurView=true\n");
        QCOMPARE(f.write(text), text.size());
    }
    Window_Main main;
    Window_Base *restored = window.contains("isMainWindow=true") ? static_cast<Window_Base *>(&main) : secondaryWindow();
    QVERIFY(restored);
    QCOMPARE(restored->geometry(), geometry);
    QVERIFY(kScreen.contains(main.geometry()));
}

// A window a tab was dragged out into stands on its own: not a tool window of the application
// (which window managers minimise together with the main window), not transient for the main
// window.
void TestWindowRestart::draggedOutWindowIsAWindowOfItsOwn()
{
    Window_Main window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, kEventWaitMs));
    QVERIFY(window.pageOpener()->openPage(QStringLiteral("log")));
    QWidget *page = pageOf(window, QStringLiteral("log"));
    window.tabWidget()->removeTab(window.tabBar()->indexOfPage(page), false);
    Window_Base *second = Window_Base::openInNewWindow(page, QIcon(), QStringLiteral("log"), QPoint(100, 100));
    QVERIFY(QTest::qWaitForWindowExposed(second, kEventWaitMs));
    QCOMPARE(second->windowType(), Qt::Window);
    QVERIFY(second->windowHandle());
    QCOMPARE(second->windowHandle()->transientParent(), nullptr);
    QVERIFY(kScreen.contains(second->geometry()));
    second->showMinimized();
    QVERIFY(!window.isMinimized());
}

// Narrowed below what its page needs, a dragged-out window would cut its sides off (the tab
// strip, its title bar's buttons): it keeps the page's width, up to the screen's.
void TestWindowRestart::draggedOutWindowIsNeverNarrowerThanItsPage()
{
    Window_Main window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, kEventWaitMs));
    QVERIFY(window.pageOpener()->openPage(QStringLiteral("log")));
    QWidget *page = pageOf(window, QStringLiteral("log"));
    page->setMinimumWidth(900);
    window.tabWidget()->removeTab(window.tabBar()->indexOfPage(page), false);
    Window_Base *second = Window_Base::openInNewWindow(page, QIcon(), QStringLiteral("log"), QPoint(100, 100));
    QVERIFY(QTest::qWaitForWindowExposed(second, kEventWaitMs));
    second->resize(450, 480);
    QTRY_VERIFY_WITH_TIMEOUT(second->width() >= 900, kEventWaitMs);
    // Never wider than the screen, whatever the page asks.
    page->setMinimumWidth(3000);
    QTRY_COMPARE_WITH_TIMEOUT(second->minimumWidth(), kScreen.width(), kEventWaitMs);
    QCOMPARE(second->geometry().left(), kScreen.left());
    QVERIFY(kScreen.contains(second->geometry()));
}

ORVADEX_TEST_MAIN_ON_SCREENS(TestWindowRestart, kScreen)
#include "tst_windowrestart.moc"
