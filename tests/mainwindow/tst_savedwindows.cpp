/*
 * Checks that window layouts survive a trip through an ini file, that layouts with values out of
 * range are refused, and that restored windows land on a screen. The round-trip tests save records
 * through one QSettings object, read them back through another on the same path and compare. The
 * range and home page tests write raw ini text instead, which lets them hold malformed values. The
 * placement tests work on rectangles passed in and touch no file. All files share one temporary
 * directory, so each test has its own file name, and tests with data rows build it from the row's
 * tag.
 */
#include "layouttext.h"
#include "common/uitexttable.h"
#include "mainwindow/mainwindow_featurepages.h"
#include "mainwindow/mainwindow_savedwindows.h"
#include "programdir.h"

#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

// QtTest runs the private slots as tests and feeds each one from the slot of the same name ending
// in _data, if there is one. file() stands in the plain private section, so it is not taken for a
// test.
class TestSavedWindows : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void twoWindowsWithTabsOrdersAndCurrentTabsComeBack();
    void liveStateAndMapIdsComeBack();
    void emptyPaneListIsAnArrayOfSizeZero();
    void nothingSavedGivesNoRecords();
    void savingAgainReplacesTheLayout();
    void missingValuesReadAsEmptyValues();
    void viewsAreSortedByOrder_data();
    void viewsAreSortedByOrder();
    void firstStartCentresTheWindowOnTheFreeArea_data();
    void firstStartCentresTheWindowOnTheFreeArea();
    void restoredSizeIsTheSavedOne_data();
    void restoredSizeIsTheSavedOne();
    void windowIsKeptReachable_data();
    void windowIsKeptReachable();
    void outOfRangeLayoutIsDroppedAndKeptAside_data();
    void outOfRangeLayoutIsDroppedAndKeptAside();
    void everyPageKindAndSaneValueIsKept();
    void homePageIsAlwaysThere_data();
    void homePageIsAlwaysThere();

private:
    // The directory and everything in it, the .damaged copies included, is removed together with
    // the test object.
    QTemporaryDir m_dir;
    QString file(const QString &name) const { return m_dir.filePath(name); }
};

namespace {

// The live states and map ids keep their defaults; a test that needs them fills them in
// afterwards.
ViewStatus view(int type, int order, bool current)
{
    ViewStatus v;
    v.viewType = type;
    v.order = order;
    v.isCurView = current;
    return v;
}

// Reduces views to their order values. The orders within a row differ from each other, so the list
// still tells which view ended up where.
QList<int> orders(const QList<ViewStatus> &views)
{
    QList<int> result;
    for (const ViewStatus &v : views)
        result.append(v.order);
    return result;
}

} // namespace

void TestSavedWindows::initTestCase()
{
    loadUiTextTable(orvadexProgramDir() + QStringLiteral("/Language/ENU.xml"));
    // The pointer is tested before count() is called, so a table that did not load ends the run
    // here instead of being dereferenced.
    QVERIFY(uiTextTable() && uiTextTable()->count() > 0);
}

void TestSavedWindows::twoWindowsWithTabsOrdersAndCurrentTabsComeBack()
{
    WindowStatus main;
    main.windowGeometry = QRect(40, 30, 1280, 1024);
    main.isMainWindow = true;
    main.isCurWindow = true;
    // The orders below run 0, 1, 2 and the last tab index is 1, so the view with order 2 lies past
    // the tabs. Nothing else marks it as hidden.
    main.maxTabIndex = 1;
    main.views = {view(0, 0, false), view(2, 1, true), view(4, 2, false)}; // the log page hidden
    WindowStatus second;
    second.windowGeometry = QRect(1300, 100, 1024, 768);
    second.maxTabIndex = 0;
    second.views = {view(1, 0, true)};

    {
        // The writer goes out of scope before the reader is opened. Its destructor writes pending
        // changes to the file, so the reader finds a finished layout.
        QSettings settings(file(QStringLiteral("a.ini")), QSettings::IniFormat);
        SavedWindows::saveWindowStatus(settings, {main, second});
    }
    QSettings settings(file(QStringLiteral("a.ini")), QSettings::IniFormat);
    const QList<WindowStatus> back = SavedWindows::restoreWindowStatus(settings);
    QCOMPARE(back.size(), 2);
    // Records come back in the order they were saved, so each one can be compared by position.
    QCOMPARE(back.at(0), main);
    QCOMPARE(back.at(1), second);
    QVERIFY(back.at(0).views.at(2).order > back.at(0).maxTabIndex); // comes back hidden
}

void TestSavedWindows::liveStateAndMapIdsComeBack()
{
    ViewStatus live = view(1, 0, true);
    // The first channel id is 2 to the power 40, that is 1099511627776. Cut to 32 bits it would
    // come back as 0, so the check below fails if the id passes through an int on its way.
    QVariantMap state{{QStringLiteral("screenIndex"), 3},
                      {QStringLiteral("isScreenEnlarge"), true},
                      {QStringLiteral("stream_status"),
                       QVariantList{QVariantMap{{QStringLiteral("groupChannelID"), qint64(1) << 40},
                                                {QStringLiteral("videoIndex"), 2}},
                                    QVariantMap{{QStringLiteral("groupChannelID"), 7},
                                                {QStringLiteral("videoIndex"), 5}}}}};
    live.mainViewStates = {state};
    ViewStatus map = view(8, 1, false);
    map.emapIds = {12};
    WindowStatus window;
    window.isMainWindow = true;
    window.maxTabIndex = 1;
    // This main window is saved without a home page, and homePageIsAlwaysThere() expects one to be
    // appended in that case. The checks therefore address the views from the front and do not
    // compare their number with the two saved here.
    window.views = {live, map};
    {
        QSettings settings(file(QStringLiteral("b.ini")), QSettings::IniFormat);
        SavedWindows::saveWindowStatus(settings, {window});
    }
    QSettings settings(file(QStringLiteral("b.ini")), QSettings::IniFormat);
    const QList<WindowStatus> back = SavedWindows::restoreWindowStatus(settings);
    QCOMPARE(back.size(), 1);
    // An ini file holds numbers and flags as text, so each value is converted before it is
    // compared. Comparing the whole map with the saved one could fail on types alone.
    const QVariantMap got = back.first().views.first().mainViewStates.first();
    QCOMPARE(got.value(QStringLiteral("screenIndex")).toInt(), 3);
    QCOMPARE(got.value(QStringLiteral("isScreenEnlarge")).toBool(), true);
    const QVariantList panes = got.value(QStringLiteral("stream_status")).toList();
    QCOMPARE(panes.size(), 2);
    QCOMPARE(panes.at(0).toMap().value(QStringLiteral("groupChannelID")).toLongLong(), qint64(1) << 40);
    QCOMPARE(panes.at(1).toMap().value(QStringLiteral("videoIndex")).toInt(), 5);
    QCOMPARE(back.first().views.at(1).emapIds, QList<int>{12});
}

// A live page whose cells were all empty, in a window without other pages.
void TestSavedWindows::emptyPaneListIsAnArrayOfSizeZero()
{
    ViewStatus live = view(1, 0, true);
    live.mainViewStates = {QVariantMap{{QStringLiteral("screenIndex"), 1}, {QStringLiteral("stream_status"), QVariantList()}}};
    WindowStatus window;
    window.views = {live};
    // A second record with no views at all, to see an empty array one level higher than the empty
    // pane list.
    WindowStatus bare;
    {
        QSettings settings(file(QStringLiteral("e.ini")), QSettings::IniFormat);
        SavedWindows::saveWindowStatus(settings, {window, bare});
    }
    QSettings settings(file(QStringLiteral("e.ini")), QSettings::IniFormat);
    // QSettings counts array entries from 1 in its keys, so window_status/1 is the first window of
    // the list and window_status/2 is the bare one.
    const QString live1 = QStringLiteral("window_status/1/view_status/1/mainview_status/1/");
    QCOMPARE(settings.value(live1 + QStringLiteral("stream_status/size")).toString(), QStringLiteral("0"));
    // The list has to be stored as an array with a size key. A plain value under the same name
    // would mean it was written as one single entry.
    QVERIFY(!settings.contains(live1 + QStringLiteral("stream_status")));
    QCOMPARE(settings.value(QStringLiteral("window_status/2/view_status/size")).toString(), QStringLiteral("0"));
    const QList<WindowStatus> back = SavedWindows::restoreWindowStatus(settings);
    QCOMPARE(back.size(), 2);
    const QVariantMap got = back.first().views.first().mainViewStates.first();
    // The type is checked first because toList() gives an empty list for an invalid QVariant too.
    // Without this line a lost pane list would look the same as a saved empty one.
    QCOMPARE(got.value(QStringLiteral("stream_status")).typeId(), int(QMetaType::QVariantList));
    QVERIFY(got.value(QStringLiteral("stream_status")).toList().isEmpty());
    // Neither window is a main window, so no home page is expected to be added to the empty one.
    QVERIFY(back.at(1).views.isEmpty());
}

void TestSavedWindows::nothingSavedGivesNoRecords()
{
    // No test writes this file. QSettings treats a missing file as one without keys, and that must
    // give an empty list, not one default record.
    QSettings settings(file(QStringLiteral("empty.ini")), QSettings::IniFormat);
    QVERIFY(SavedWindows::restoreWindowStatus(settings).isEmpty());
}

void TestSavedWindows::savingAgainReplacesTheLayout()
{
    // Both saves go through the same object, so the second has to get rid of what the first
    // stored. Two windows must shrink to one, and the three views of the first window to one; a
    // size left over from the first save would bring old entries back.
    QSettings settings(file(QStringLiteral("c.ini")), QSettings::IniFormat);
    WindowStatus a;
    a.views = {view(0, 0, true), view(2, 1, false), view(4, 2, false)};
    WindowStatus b;
    b.views = {view(1, 0, true)};
    SavedWindows::saveWindowStatus(settings, {a, b});
    WindowStatus only;
    only.isMainWindow = true;
    // The page saved here is a home page, so none is added on reading and the count stays at 1.
    only.views = {view(0, 0, true)};
    SavedWindows::saveWindowStatus(settings, {only});
    const QList<WindowStatus> back = SavedWindows::restoreWindowStatus(settings);
    QCOMPARE(back.size(), 1);
    QCOMPARE(back.first().views.size(), 1);
}

void TestSavedWindows::missingValuesReadAsEmptyValues()
{
    {
        QSettings settings(file(QStringLiteral("d.ini")), QSettings::IniFormat);
        // The arrays are written by hand because the test needs a record with keys left out: one
        // window with one view, which has nothing but its order.
        settings.beginWriteArray(QStringLiteral("window_status"), 1);
        settings.setArrayIndex(0);
        settings.beginWriteArray(QStringLiteral("view_status"), 1);
        settings.setArrayIndex(0);
        settings.setValue(QStringLiteral("order"), 0);
        settings.endArray();
        settings.endArray();
    }
    QSettings settings(file(QStringLiteral("d.ini")), QSettings::IniFormat);
    const QList<WindowStatus> back = SavedWindows::restoreWindowStatus(settings);
    QCOMPARE(back.size(), 1);
    QCOMPARE(back.first().isMainWindow, false); // becomes a secondary window
    // A null rectangle is a legal result here; restoredSize() then falls back to 1024 x 768, as
    // its own rows show.
    QCOMPARE(back.first().windowGeometry, QRect());
    // A missing view type is accepted and reads as 0, whereas one that is present but unreadable
    // drops the layout, as the row with "home" in outOfRangeLayoutIsDroppedAndKeptAside_data()
    // expects.
    QCOMPARE(back.first().views.first().viewType, 0); // a home page
}

void TestSavedWindows::viewsAreSortedByOrder_data()
{
    QTest::addColumn<QList<int>>("given");
    QTest::addColumn<QList<int>>("sorted");
    QTest::newRow("shuffled") << QList<int>{2, 0, 1} << QList<int>{0, 1, 2};
    QTest::newRow("already in order") << QList<int>{0, 1, 2, 3} << QList<int>{0, 1, 2, 3};
    QTest::newRow("hidden ones after") << QList<int>{4, 0, 3, 1, 2} << QList<int>{0, 1, 2, 3, 4};
    // This is not a plain sort by value, which would give 0, 2, 5. Orders 0 and 2 go to positions
    // 0 and 2. Order 5 has no position among three views, so it fills the gap at 1 that no view
    // claims.
    QTest::newRow("missing value keeps its view") << QList<int>{5, 0, 2} << QList<int>{0, 5, 2};
}

void TestSavedWindows::viewsAreSortedByOrder()
{
    QFETCH(QList<int>, given);
    QFETCH(QList<int>, sorted);
    QList<ViewStatus> views;
    // The views differ in nothing but their order, so the order list alone describes the result.
    for (int order : given)
        views.append(view(2, order, false));
    SavedWindows::sortViewsByOrder(views);
    QCOMPARE(orders(views), sorted);
}

void TestSavedWindows::firstStartCentresTheWindowOnTheFreeArea_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QRect>("geometry");
    // Half of the space left over goes before the window: (1920 - 1024) / 2 = 448 across and (1080
    // - 768) / 2 = 156 down.
    QTest::newRow("1920x1080") << QRect(0, 0, 1920, 1080) << QRect(448, 156, 1024, 768);
    // One spare pixel each way halves to 0 in integer division, so the window sits at the corner.
    QTest::newRow("1025x769 truncates") << QRect(0, 0, 1025, 769) << QRect(0, 0, 1024, 768);
    // Never larger than the free area: its bottom (status bar, Alarm button) stays on it.
    QTest::newRow("lower than 768") << QRect(0, 0, 1280, 700) << QRect(128, 0, 1024, 700);
    QTest::newRow("1280x720") << QRect(0, 0, 1280, 720) << QRect(128, 0, 1024, 720);
    // Both sides are below the default size, so the window takes the whole area and no space is
    // left to centre in.
    QTest::newRow("narrower than 1024") << QRect(0, 0, 801, 600) << QRect(0, 0, 801, 600);
    // The area's own origin counts: it starts at y = 30 and is 690 high, so the window starts at
    // 30 and is cut to 690.
    QTest::newRow("below a panel") << QRect(0, 30, 1280, 690) << QRect(128, 30, 1024, 690);
    // The offset is added to the screen's left edge: 1920 + (1280 - 1024) / 2 = 2048.
    QTest::newRow("second screen") << QRect(1920, 0, 1280, 1024) << QRect(2048, 128, 1024, 768);
}

void TestSavedWindows::firstStartCentresTheWindowOnTheFreeArea()
{
    QFETCH(QRect, area);
    QFETCH(QRect, geometry);
    QCOMPARE(SavedWindows::firstStartGeometry(area), geometry);
}

void TestSavedWindows::restoredSizeIsTheSavedOne_data()
{
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<bool>("fullScreen");
    QTest::addColumn<QSize>("size");
    // This row and the next differ by one pixel in height, and both sizes come back as saved:
    // nothing is rounded to a standard size.
    QTest::newRow("exactly 1280x1024") << QRect(10, 10, 1280, 1024) << false << QSize(1280, 1024);
    QTest::newRow("1280x1023") << QRect(10, 10, 1280, 1023) << false << QSize(1280, 1023);
    QTest::newRow("odd size") << QRect(10, 10, 1500, 900) << false << QSize(1500, 900);
    // A height of 480 is below the default 768 and is still kept. The default replaces a missing
    // size and is not a minimum.
    QTest::newRow("dragged-out window") << QRect(500, 380, 1000, 480) << false << QSize(1000, 480);
    // Full screen goes back to the saved size.
    QTest::newRow("full screen") << QRect(0, 0, 1000, 700) << true << QSize(1000, 700);
    QTest::newRow("no size saved") << QRect() << false << QSize(1024, 768);
    // A size with one empty side is no size at all, so the saved height of 500 is given up as well
    // and both sides take the default.
    QTest::newRow("no width saved") << QRect(10, 10, 0, 500) << false << QSize(1024, 768);
}

void TestSavedWindows::restoredSizeIsTheSavedOne()
{
    QFETCH(QRect, geometry);
    QFETCH(bool, fullScreen);
    QFETCH(QSize, size);
    WindowStatus window;
    window.windowGeometry = geometry;
    window.isFullScreen = fullScreen;
    QCOMPARE(SavedWindows::restoredSize(window), size);
}

void TestSavedWindows::windowIsKeptReachable_data()
{
    QTest::addColumn<QRect>("saved");
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<QRect>("placed");
    // Two screens side by side: x = 1919 is the last column of the first and x = 1920 the first
    // column of the second.
    const QList<QRect> two{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1920, 1080)};
    const QList<QRect> narrow{QRect(0, 0, 800, 600)};
    QTest::newRow("on the screen") << QRect(100, 100, 1024, 768) << two << QRect(100, 100, 1024, 768);
    // Wholly on the screen its top-left corner is on.
    QTest::newRow("right part off the screen") << QRect(1500, 100, 1024, 768) << two << QRect(896, 100, 1024, 768);
    QTest::newRow("on the second screen") << QRect(2000, 50, 1024, 768) << two << QRect(2000, 50, 1024, 768);
    QTest::newRow("1000x480 on a 900-pixel screen") << QRect(500, 380, 1000, 480) << QList<QRect>{QRect(0, 0, 1600, 900)}
                                                    << QRect(500, 380, 1000, 480);
    // The window is moved back just far enough to fit: 1280 - 1000 = 280 and 720 - 480 = 240. Its
    // size stays, since it is smaller than the screen.
    QTest::newRow("bottom below a 720-pixel screen") << QRect(500, 380, 1000, 480) << QList<QRect>{QRect(0, 0, 1280, 720)}
                                                     << QRect(280, 240, 1000, 480);
    // Moving cannot help when the window is higher than the screen, so its height is cut from 768
    // to 720.
    QTest::newRow("1024x768 on a 1280x720 screen") << QRect(0, 0, 1024, 768) << QList<QRect>{QRect(0, 0, 1280, 720)}
                                                   << QRect(0, 0, 1024, 720);
    // Larger than its screen: shrunk to it.
    QTest::newRow("wider than a narrow screen, centred") << QRect(-112, 16, 1024, 768) << narrow
                                                          << QRect(0, 0, 800, 600);
    QTest::newRow("larger than the second screen") << QRect(2000, 0, 2500, 1200) << two << QRect(1920, 0, 1920, 1080);
    // Saved on a second screen that is gone, or with the menu bar off a screen: moved fully
    // onto the screen it overlaps most, else the nearest one.
    QTest::newRow("on a removed screen") << QRect(4500, 200, 1024, 768) << two << QRect(2816, 200, 1024, 768);
    // The top edge is 300 above the screen. Only y changes, from -300 to 0, because the window
    // already fits between the left and right edges.
    QTest::newRow("menu bar above the screen") << QRect(300, -300, 1024, 768) << two << QRect(300, 0, 1024, 768);
    QTest::newRow("left of the screen") << QRect(-700, 20, 1024, 768) << two << QRect(0, 20, 1024, 768);
    QTest::newRow("left part off a narrow screen") << QRect(-300, 16, 1024, 768) << narrow << QRect(0, 0, 800, 600);
    QTest::newRow("below the second screen's top") << QRect(2000, -5, 1024, 768) << two << QRect(2000, 0, 1024, 768);
    QTest::newRow("taller than the screen") << QRect(100, -50, 1280, 1024) << two << QRect(100, 0, 1280, 1024);
    // The top-left corner (1800, -100) is on no screen, so the overlap decides: 120 columns lie on
    // the first screen and 904 on the second. The row at x = 1500 goes the other way. Its corner
    // is on the first screen, so it stays there although 604 of its 1024 columns are on the
    // second.
    QTest::newRow("mostly on the second screen") << QRect(1800, -100, 1024, 768) << two << QRect(1920, 0, 1024, 768);
}

void TestSavedWindows::windowIsKeptReachable()
{
    QFETCH(QRect, saved);
    QFETCH(QList<QRect>, screens);
    QFETCH(QRect, placed);
    QCOMPARE(SavedWindows::keepOnScreens(saved, screens), placed);
}

namespace {

// Both texts hold values in range, so a row that puts one odd value beside them can be refused for
// that value alone.
const QByteArray kSaneWindow = "windowGeometry=@Rect(10 10 1024 768)\nisMainWindow=true\nmaxTabIndex=0\n";
const QByteArray kHomePage = "viewType=0\norder=0\nisCurView=true\n";

} // namespace

void TestSavedWindows::outOfRangeLayoutIsDroppedAndKeptAside_data()
{
    QTest::addColumn<QByteArray>("layout");
    // The number of windows expected back. 0 means the whole layout is refused, and the test
    // derives its other expectations from it.
    QTest::addColumn<int>("windows");
    // QSettings separates nested keys by a backslash inside an ini section, and that backslash is
    // doubled in the source.
    const QByteArray window = "1\\windowGeometry=@Rect(10 10 1024 768)\n1\\isMainWindow=true\n";
    QTest::newRow("two windows read back") << QByteArray("[window_status]\n" + window
                                                          + "2\\isMainWindow=false\nsize=2\n") << 2;
    // beginReadArray() returns the size key as it stands, however many entries exist. A reader
    // that trusted it would go on to make two billion records from a file of a few lines.
    QTest::newRow("two billion windows") << QByteArray("[window_status]\n" + window + "size=2000000000\n") << 0;
    // This count is far from any integer limit, so the accepted number of windows must have a
    // bound of its own.
    QTest::newRow("two hundred windows") << QByteArray("[window_status]\n" + window + "size=200\n") << 0;
    QTest::newRow("negative window count") << QByteArray("[window_status]\n" + window + "size=-3\n") << 0;
    QTest::newRow("two billion pages") << QByteArray("[window_status]\n" + window
                                                     + "1\\view_status\\size=2000000000\nsize=1\n") << 0;
    QTest::newRow("two billion live entries")
        << QByteArray("[window_status]\n" + window
                      + "1\\view_status\\1\\mainview_status\\size=2000000000\n1\\view_status\\size=1\nsize=1\n")
        << 0;
    // The bad size sits at the deepest level. The arrays around it have size 1, so the reader gets
    // down to it instead of stopping at an outer level.
    QTest::newRow("two billion cells")
        << QByteArray("[window_status]\n" + window
                      + "1\\view_status\\1\\mainview_status\\1\\stream_status\\size=2000000000\n"
                        "1\\view_status\\1\\mainview_status\\size=1\n1\\view_status\\size=1\nsize=1\n")
        << 0;
    QTest::newRow("two billion maps")
        << QByteArray("[window_status]\n" + window
                      + "1\\view_status\\1\\Emap_status\\size=2000000000\n1\\view_status\\size=1\nsize=1\n")
        << 0;

    // Sane sizes, absurd values.
    QTest::newRow("all at once")
        << oneWindowLayout("windowGeometry=@Rect(0 0 9999999 9999999)\nisMainWindow=true\nmaxTabIndex=2147483647\n",
                     "viewType=77\norder=-5\nisCurView=true\n")
        << 0;
    QTest::newRow("page kind 77") << oneWindowLayout(kSaneWindow, "viewType=77\norder=0\n") << 0;
    // Kinds are accepted up to DeviceInfo, as everyPageKindAndSaneValueIsKept() shows; 13 is
    // refused just as 77 is.
    QTest::newRow("page kind 13") << oneWindowLayout(kSaneWindow, "viewType=13\norder=0\n") << 0;
    QTest::newRow("page kind -1") << oneWindowLayout(kSaneWindow, "viewType=-1\norder=0\n") << 0;
    // toInt() returns 0 for a word, and 0 is the home page. The failed conversion itself has to be
    // noticed, or this page would quietly turn into a home page.
    QTest::newRow("page kind not a number") << oneWindowLayout(kSaneWindow, "viewType=home\norder=0\n") << 0;
    // 4294967296 is 2 to the power 32. Its lower 32 bits are all zero, so a value cut to int would
    // pass as a home page too.
    QTest::newRow("page kind past the int range") << oneWindowLayout(kSaneWindow, "viewType=4294967296\norder=0\n") << 0;
    // QSettings reads an unquoted comma as a separator, so this value arrives as a list of two
    // strings and not as a number.
    QTest::newRow("page kind a list") << oneWindowLayout(kSaneWindow, "viewType=0, 1\norder=0\n") << 0;
    QTest::newRow("order -5") << oneWindowLayout(kSaneWindow, "viewType=0\norder=-5\n") << 0;
    QTest::newRow("order 2147483647") << oneWindowLayout(kSaneWindow, "viewType=0\norder=2147483647\n") << 0;
    QTest::newRow("tab index 2147483647")
        << oneWindowLayout("isMainWindow=true\nmaxTabIndex=2147483647\n", kHomePage) << 0;
    // The value -1 is legal and stands for a window without tabs, so -2 is the first one below the
    // range.
    QTest::newRow("tab index -2") << oneWindowLayout("isMainWindow=true\nmaxTabIndex=-2\n", kHomePage) << 0;
    // The tab index is left out in the geometry rows. A missing value is accepted, so the
    // rectangle remains the sole reason to refuse.
    QTest::newRow("window 9999999 wide")
        << oneWindowLayout("windowGeometry=@Rect(0 0 9999999 768)\nisMainWindow=true\n", kHomePage) << 0;
    QTest::newRow("window 9999999 high")
        << oneWindowLayout("windowGeometry=@Rect(0 0 1024 9999999)\nisMainWindow=true\n", kHomePage) << 0;
    QTest::newRow("window 9999999 to the left")
        << oneWindowLayout("windowGeometry=@Rect(-9999999 0 1024 768)\nisMainWindow=true\n", kHomePage) << 0;
    QTest::newRow("window 9999999 down")
        << oneWindowLayout("windowGeometry=@Rect(0 9999999 1024 768)\nisMainWindow=true\n", kHomePage) << 0;
    // A width of 0 is accepted as no size saved, but a negative one is refused.
    QTest::newRow("negative width")
        << oneWindowLayout("windowGeometry=@Rect(10 10 -1024 768)\nisMainWindow=true\n", kHomePage) << 0;
    // Without the @Rect(...) form QSettings returns plain text. toRect() would make a null
    // rectangle of it, which looks the same as a geometry that was never saved.
    QTest::newRow("geometry not a rectangle")
        << oneWindowLayout("windowGeometry=10 10 1024 768\nisMainWindow=true\n", kHomePage) << 0;
    // QVariant turns nearly any non-empty text into true, so a flag has to be checked as text
    // before it is converted.
    QTest::newRow("flag neither true nor false") << oneWindowLayout("isMainWindow=perhaps\n", kHomePage) << 0;
    QTest::newRow("page flag neither true nor false")
        << oneWindowLayout(kSaneWindow, "viewType=0\norder=0\nisCurView=2\n") << 0;
    QTest::newRow("map id not a number")
        << oneWindowLayout(kSaneWindow, "viewType=8\norder=0\nEmap_status\\1\\emapIDIndex=north\nEmap_status\\size=1\n") << 0;
    // Each value is fine by itself here; the layout is refused because two windows claim to be the
    // main one.
    QTest::newRow("two main windows")
        << QByteArray("[window_status]\n1\\isMainWindow=true\n2\\isMainWindow=true\nsize=2\n") << 0;
}

void TestSavedWindows::outOfRangeLayoutIsDroppedAndKeptAside()
{
    QFETCH(QByteArray, layout);
    QFETCH(int, windows);
    // With the tag in the name, a row cannot find the file or the .damaged copy of another row.
    const QString path = file(QStringLiteral("%1.ini").arg(QString::fromLatin1(QTest::currentDataTag())));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(layout);
    }
    QString warning;
    {
        // The settings object is destroyed before the files are looked at. If its destructor wrote
        // a dropped layout back, the file would exist again and the check on path below would
        // fail.
        QSettings settings(path, QSettings::IniFormat);
        if (windows == 0)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("layout file .* dropped")));
        QCOMPARE(SavedWindows::restoreWindowStatus(settings, &warning).size(), windows);
    }
    // A dropped file is kept beside, whole, as a damaged settings file is, and the operator told.
    const QString kept = windows == 0 ? path + QStringLiteral(".damaged") : path;
    // A dropped file is moved, not copied, so nothing may remain under its old name and the next
    // start finds no layout.
    QCOMPARE(QFile::exists(path), windows > 0);
    QFile f(kept);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // This holds for an accepted layout as well: reading it must leave the file unchanged.
    QCOMPARE(f.readAll(), layout);
    if (windows > 0) {
        QCOMPARE(warning, QString());
    } else {
        // The warning has to name both paths, the one that was read and the one where the copy now
        // lies.
        QVERIFY2(warning.contains(QStringLiteral("\"%1\" was damaged").arg(path)), qPrintable(warning));
        QVERIFY2(warning.contains(QStringLiteral("kept as \"%1\"").arg(kept)), qPrintable(warning));
    }
}

// The edges of every range, as the console writes them: a closed home tab has order -1, a
// window without tabs maxTabIndex -1.
void TestSavedWindows::everyPageKindAndSaneValueIsKept()
{
    QByteArray text = "[window_status]\n1\\windowGeometry=@Rect(-32767 -200 32767 1024)\n1\\isMainWindow=true\n"
                      "1\\isFullScreen=false\n1\\isCurWindow=1\n1\\maxTabIndex=63\n";
    // Entry numbers start at 1 and kinds at 0, hence type + 1. Apart from home, orders fall as the
    // kind rises: 62 for kind 1, 61 for kind 2 and so on, which keeps them distinct and within the
    // 63 given as the last tab index.
    for (int type = FeaturePages::ControlPanel; type <= FeaturePages::DeviceInfo; ++type) {
        const QByteArray entry = "1\\view_status\\" + QByteArray::number(type + 1) + "\\";
        text += entry + "viewType=" + QByteArray::number(type) + '\n';
        text += entry + "order=" + QByteArray::number(type == 0 ? -1 : 63 - type) + '\n';
        text += entry + "isCurView=" + (type == 4 ? "true" : "false") + '\n';
    }
    // Entry 9 is the page of kind 8. Its map id is the largest int, which is still a valid id.
    text += "1\\view_status\\9\\Emap_status\\1\\emapIDIndex=2147483647\n1\\view_status\\9\\Emap_status\\size=1\n";
    text += "1\\view_status\\size=" + QByteArray::number(FeaturePages::DeviceInfo + 1) + "\n";
    text += "2\\windowGeometry=@Rect(0 0 0 0)\n2\\maxTabIndex=-1\n2\\view_status\\size=0\nsize=2\n";
    const QString path = file(QStringLiteral("edges.ini"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QSettings settings(path, QSettings::IniFormat);
    QString warning;
    const QList<WindowStatus> back = SavedWindows::restoreWindowStatus(settings, &warning);
    QCOMPARE(warning, QString());
    QCOMPARE(back.size(), 2);
    // The rectangle comes back as saved although it starts far left of any usual screen. Reading
    // does not move windows; keepOnScreens() is a separate step.
    QCOMPARE(back.first().windowGeometry, QRect(-32767, -200, 32767, 1024));
    QCOMPARE(back.first().isCurWindow, true);
    QCOMPARE(back.first().maxTabIndex, 63);
    // The home page counts as present even with order -1, so no second one is appended.
    QCOMPARE(back.first().views.size(), FeaturePages::DeviceInfo + 1);
    QCOMPARE(back.first().views.first().order, -1);
    // The views keep the order of the file, with DeviceInfo last although it has the lowest order
    // after home. Putting them in tab order is left to sortViewsByOrder().
    QCOMPARE(back.first().views.last().viewType, int(FeaturePages::DeviceInfo));
    QCOMPARE(back.first().views.at(4).isCurView, true);
    QCOMPARE(back.first().views.at(8).emapIds, QList<int>{2147483647});
    QCOMPARE(back.at(1).maxTabIndex, -1);
}

void TestSavedWindows::homePageIsAlwaysThere_data()
{
    QTest::addColumn<QByteArray>("layout");
    QTest::addColumn<int>("homeWindow");
    QTest::addColumn<QList<int>>("viewTypes"); // of that window
    // The added home page goes behind the saved ones, so playback keeps its place as the first
    // view.
    QTest::newRow("main window with a playback page")
        << oneWindowLayout(kSaneWindow, "viewType=2\norder=0\nisCurView=true\n") << 0 << QList<int>{2, 0};
    QTest::newRow("main window without pages")
        << QByteArray("[window_status]\n1\\isMainWindow=true\n1\\view_status\\size=0\nsize=1\n") << 0
        << QList<int>{0};
    // The page is added to the window marked as main, here the second in the file, and not simply
    // to the first one.
    QTest::newRow("second window is the main one")
        << QByteArray("[window_status]\n1\\view_status\\1\\viewType=4\n1\\view_status\\size=1\n"
                      "2\\isMainWindow=true\n2\\view_status\\1\\viewType=1\n2\\view_status\\size=1\nsize=2\n")
        << 1 << QList<int>{1, 0};
    // The main window stays without pages here, because the home page already exists in the other
    // window.
    QTest::newRow("home in a secondary window stays there")
        << QByteArray("[window_status]\n1\\isMainWindow=true\n1\\view_status\\size=0\n"
                      "2\\view_status\\1\\viewType=0\n2\\view_status\\size=1\nsize=2\n")
        << 1 << QList<int>{0};
}

void TestSavedWindows::homePageIsAlwaysThere()
{
    QFETCH(QByteArray, layout);
    QFETCH(int, homeWindow);
    QFETCH(QList<int>, viewTypes);
    const QString path = file(QStringLiteral("home-%1.ini").arg(QString::fromLatin1(QTest::currentDataTag())));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(layout);
    }
    QSettings settings(path, QSettings::IniFormat);
    const QList<WindowStatus> back = SavedWindows::restoreWindowStatus(settings);
    // Checked before at() is called, since a refused layout would give an empty list and an index
    // out of range.
    QVERIFY(homeWindow < back.size());
    QList<int> types;
    for (const ViewStatus &v : back.at(homeWindow).views)
        types << v.viewType;
    QCOMPARE(types, viewTypes);
    // The type list covers a single window. Counting over all windows also catches a second home
    // page that was added somewhere else.
    int homes = 0;
    for (const WindowStatus &w : back)
        for (const ViewStatus &v : w.views)
            homes += v.viewType == FeaturePages::ControlPanel ? 1 : 0;
    QCOMPARE(homes, 1);
}

// Runs with a QCoreApplication, so these tests need no display; rectangles and screens are passed
// in as plain values.
QTEST_GUILESS_MAIN(TestSavedWindows)
#include "tst_savedwindows.moc"
