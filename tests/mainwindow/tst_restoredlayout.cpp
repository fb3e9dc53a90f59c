// The main window over a saved layout the console did not write: it starts with its home page,
// its menu bar on the screen, and tells the operator when the layout was dropped.
#include "layouttext.h"
#include "common/appconfig.h"
#include "common/uitexttable.h"
#include "mainwindow/mainwindow_featurepages.h"
#include "mainwindow/mainwindow_savedwindows.h"
#include "mainwindow/widget_tabwidget.h"
#include "mainwindow/window_main.h"
#include "programdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QTest>

#include <memory>

namespace {

// The path is taken from the settings object that SavedWindows opens, so the tests write their
// layout where that object points. The unique_ptr closes the object before the caller touches the
// file.
QString layoutFile()
{
    std::unique_ptr<QSettings> settings(SavedWindows::openStatusSettings());
    return settings->fileName();
}

// Names are listed in the order pages() gives them, so comparing the result checks both which tabs
// exist and how they are arranged.
QStringList tabKinds(Window_Base *window)
{
    QStringList kinds;
    QList<QWidget *> pages;
    window->tabWidget()->pages(pages);
    for (QWidget *page : pages)
        kinds << page->objectName();
    return kinds;
}

// One main window of the given keys with one page of the given keys.
QByteArray layout(const QByteArray &window, const QByteArray &page)
{
    return oneWindowLayout("isMainWindow=true\n" + window, page);
}

} // namespace

// QtTest calls initTestCase() once, and init() and cleanup() around each data row, so a row starts
// from freshly registered page kinds and a cleared layout.
class TestRestoredLayout : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void mainWindowStartsWithHomeOnScreen_data();
    void mainWindowStartsWithHomeOnScreen();
};

void TestRestoredLayout::initTestCase()
{
    loadUiTextTable((orvadexProgramDir() + QStringLiteral("/Language/ENU.xml")));
    // A failed check here keeps the rows from running at all.
    QVERIFY(AppConfig::instance());
}

void TestRestoredLayout::init()
{
    // The registry outlives a row, so it is emptied before playback is registered. The
    // controlpanel tab that the rows expect is not registered by this test.
    FeaturePages::clear();
    FeaturePageKind playback;
    playback.objectName = QStringLiteral("playback");
    playback.create = [](QWidget *parent) { return new QWidget(parent); };
    QVERIFY(FeaturePages::registerKind(playback));
    // A copy left by an earlier row would make aside.exists() true for a row whose layout is kept.
    QFile::remove(layoutFile() + QStringLiteral(".damaged"));
}

void TestRestoredLayout::cleanup()
{
    FeaturePages::clear();
    // The Window_Main of a row lives on the test function's stack and is gone by now. Secondary
    // windows are heap objects, so they are deleted here, also after a failed check.
    for (Window_Base *window : Window_Base::windows())
        if (window->isSecondary())
            delete window;
    std::unique_ptr<QSettings> settings(SavedWindows::openStatusSettings());
    settings->clear();
    settings->sync();
}

void TestRestoredLayout::mainWindowStartsWithHomeOnScreen_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("tabs");
    QTest::addColumn<bool>("dropped");
    // Both texts are in range, so a row that pairs one of them with an odd value is dropped for
    // that value alone.
    const QByteArray home = "viewType=0\norder=0\nisCurView=true\n";
    const QByteArray place = "windowGeometry=@Rect(10 10 1024 768)\nmaxTabIndex=0\n";
    const QStringList onlyHome{QStringLiteral("controlpanel")};
    // Sane array sizes, absurd values.
    QTest::newRow("absurd values")
        << layout("windowGeometry=@Rect(0 0 9999999 9999999)\nmaxTabIndex=2147483647\n",
                  "viewType=77\norder=-5\nisCurView=true\n")
        << onlyHome << true;
    // The geometry of this row is valid, yet it is not used either: one bad value drops the whole
    // layout.
    QTest::newRow("unknown page kind only") << layout(place, "viewType=77\norder=0\n") << onlyHome << true;
    QTest::newRow("page order -5") << layout(place, "viewType=2\norder=-5\n") << onlyHome << true;
    QTest::newRow("tab index at the int limit")
        << layout("windowGeometry=@Rect(10 10 1024 768)\nmaxTabIndex=2147483647\n", home) << onlyHome << true;
    QTest::newRow("window 9999999 wide")
        << layout("windowGeometry=@Rect(0 0 9999999 768)\nmaxTabIndex=0\n", home) << onlyHome << true;
    QTest::newRow("window 9999999 to the left")
        << layout("windowGeometry=@Rect(-9999999 0 1024 768)\nmaxTabIndex=0\n", home) << onlyHome << true;
    // Within range: kept, and still reachable.
    QTest::newRow("playback page without home")
        << layout(place, "viewType=2\norder=0\nisCurView=true\n")
        << QStringList{QStringLiteral("playback"), QStringLiteral("controlpanel")} << false;
    QTest::newRow("menu bar above the screen")
        << layout("windowGeometry=@Rect(40 -300 1024 768)\nmaxTabIndex=0\n", home) << onlyHome << false;
    QTest::newRow("left of the screen")
        << layout("windowGeometry=@Rect(-700 20 1024 768)\nmaxTabIndex=0\n", home) << onlyHome << false;
}

void TestRestoredLayout::mainWindowStartsWithHomeOnScreen()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, tabs);
    QFETCH(bool, dropped);
    const QString path = layoutFile();
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    {
        // The file closes at the end of this block, which flushes it before Window_Main reads the
        // layout.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(file), file.size());
    }
    // The message has to be announced before the window is built. QtTest fails the row if it does
    // not arrive, so this checks the warning as well as silencing it.
    if (dropped)
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("window layout file \".*\" was damaged. It was kept as "
                                                               "\".*\\.damaged\"")));

    Window_Main window;
    QCOMPARE(tabKinds(&window), tabs);
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (dropped) // placed as on a first start
        QCOMPARE(window.geometry(), SavedWindows::firstStartGeometry(screen->availableGeometry()));
    else
        QVERIFY2(screen->availableGeometry().contains(window.geometry()),
                 qPrintable(QStringLiteral("window at %1, %2, %3 x %4")
                                .arg(window.x()).arg(window.y()).arg(window.width()).arg(window.height())));
    QFile aside(path + QStringLiteral(".damaged"));
    QCOMPARE(aside.exists(), dropped);
    if (dropped) {
        QVERIFY(aside.open(QIODevice::ReadOnly));
        // The copy must match byte for byte, so nothing of the dropped layout is lost.
        QCOMPARE(aside.readAll(), file);
    }
}

QTEST_MAIN(TestRestoredLayout)
#include "tst_restoredlayout.moc"
