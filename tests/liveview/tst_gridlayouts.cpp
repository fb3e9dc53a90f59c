// The eighteen grid layouts: sizes, pane counts, merges and refused merges, pane numbering and
// the choice of a layout by pane count; the layout chooser popup and the date display.
#include "livetestsupport.h"
#include "testwait.h"

#include "liveview/widget_mainview_date.h"
#include "liveview/widget_mainview_layoutmenu.h"
#include "liveview/zkvideoscreenlayout.h"

#include <QLabel>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

namespace {

// Reads the spans row by row, so cell (r, c) lands at index r * columns + c: in a 4 x 4 grid, (2,
// 2) is entry 10. Comparing two such lists catches a change to a single cell, including one left
// by a merge that stopped halfway.
QVector<quint8> cellsOf(const ZKVideoScreenLayout &layout)
{
    QVector<quint8> out;
    for (int r = 0; r < layout.rows(); ++r)
        for (int c = 0; c < layout.columns(); ++c)
            out << layout.cellSpan(r, c);
    return out;
}

} // namespace

// Qt Test runs the private slots in the order declared and calls a slot's _data partner first to
// build its rows. Tests that merge cells build their own ZKVideoScreenLayout; the others only read
// the manager's shared layouts, so no test depends on what another did.
class TestGridLayouts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { loadLiveTexts(); }
    void builtInLayouts_data();
    void builtInLayouts();
    void mergedPanesCoverTheirBlocks();
    void refusedMergeLeavesCellsUnchanged_data();
    void refusedMergeLeavesCellsUnchanged();
    void mergeGrowsAnExistingPane();
    void cellSpanOutsideGridIsZero();
    void panesAreNumberedInReadingOrder();
    void layoutForPaneCount_data();
    void layoutForPaneCount();
    void chooserReportsEveryIndex();
    void chooserTextsAndNames();
    void chooserStaysOpenUntilAClickOutside();
    void dateTexts_data();
    void dateTexts();
    void dateFollowsTheClockWithinASecond();
};

void TestGridLayouts::builtInLayouts_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("grid");
    QTest::addColumn<int>("panes");
    // Both arrays are indexed by layout number and must stay in step. A pane of span s hides s * s
    // - 1 cells, which ties the two together: layout 2 has 9 - 3 = 6 panes, layout 15 has 49 - 3 *
    // 3 - 8 = 32.
    const int grids[] = {1, 2, 3, 4, 3, 4, 5, 4, 5, 5, 4, 5, 5, 5, 5, 7, 8, 12};
    const int panes[] = {1, 4, 6, 8, 9, 10, 10, 13, 13, 14, 16, 17, 19, 22, 25, 32, 64, 128};
    for (int i = 0; i < 18; ++i)
        QTest::addRow("layout %d", i) << i << grids[i] << panes[i];
}

void TestGridLayouts::builtInLayouts()
{
    QFETCH(int, index);
    QFETCH(int, grid);
    QFETCH(int, panes);
    auto *manager = ZKVideoScreenLayoutManager::instance();
    // Adding a layout fails every row here until the count, the two arrays and the loop in the
    // data function are extended together.
    QCOMPARE(manager->layoutCount(), 18);
    const ZKVideoScreenLayout *layout = manager->layout(index);
    QVERIFY(layout);
    quint8 rows = 0, columns = 0;
    layout->getSize(rows, columns);
    // Cast to int because QCOMPARE wants the same type on both sides.
    QCOMPARE(int(rows), grid);
    QCOMPARE(int(columns), grid);
    QCOMPARE(layout->videoCount(), panes);
    QCOMPARE(layout->panes().size(), panes);
}

void TestGridLayouts::mergedPanesCoverTheirBlocks()
{
    // Layout 15: three 2 x 2 panes and a 3 x 3 pane at (2, 2).
    const ZKVideoScreenLayout *l15 = ZKVideoScreenLayoutManager::instance()->layout(15);
    QCOMPARE(l15->cellSpan(0, 0), quint8(2));
    QCOMPARE(l15->cellSpan(0, 2), quint8(2));
    QCOMPARE(l15->cellSpan(2, 0), quint8(2));
    QCOMPARE(l15->cellSpan(2, 2), quint8(3));
    // The pane at (2, 2) covers rows and columns 2 to 4. Only its top left cell holds the span;
    // the cells it covers read 0, and (2, 5) just right of it is a single pane again.
    QCOMPARE(l15->cellSpan(4, 4), quint8(0));
    QCOMPARE(l15->cellSpan(2, 5), quint8(1));
    // Layout 17: 144 cells, two 3 x 3 panes side by side.
    const ZKVideoScreenLayout *l17 = ZKVideoScreenLayoutManager::instance()->layout(17);
    QCOMPARE(cellsOf(*l17).size(), 144);
    QCOMPARE(l17->cellSpan(0, 0), quint8(3));
    QCOMPARE(l17->cellSpan(0, 3), quint8(3));
    // The last cell of the second pane, which covers rows 0 to 2 and columns 3 to 5.
    QCOMPARE(l17->cellSpan(2, 5), quint8(0));
    QCOMPARE(l17->cellSpan(3, 0), quint8(1));
}

// The rows apply to the 4 x 4 grid the test builds, with 2 x 2 panes at (0, 0) and (2, 2).
void TestGridLayouts::refusedMergeLeavesCellsUnchanged_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("size");
    // Cell (0, 2) is a free single cell, so only the size can be the ground for refusing.
    QTest::newRow("size 1") << 0 << 2 << 1;
    QTest::newRow("size 0") << 0 << 2 << 0;
    QTest::newRow("covered cell") << 1 << 1 << 2;
    // Row 3 plus size 2 would need a row 4, but the last one is 3.
    QTest::newRow("block leaves the grid") << 3 << 1 << 2;
    QTest::newRow("start outside") << 4 << 0 << 2;
    // The block would take rows 1 to 2 and columns 2 to 3, and so the top left cell of the pane at
    // (2, 2).
    QTest::newRow("block reaches a merged pane") << 1 << 2 << 2;
    // The first band of the grown pane fits; a later one reaches the pane at (2, 2).
    QTest::newRow("grown pane reaches another") << 0 << 0 << 4;
    QTest::newRow("same size again") << 0 << 0 << 2;
    QTest::newRow("smaller than now") << 2 << 2 << 1;
}

void TestGridLayouts::refusedMergeLeavesCellsUnchanged()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, size);
    ZKVideoScreenLayout layout(4, 4);
    layout.mergeCells(0, 0, 2);
    layout.mergeCells(2, 2, 2);
    // Two merges hide 3 cells each: 16 - 6 = 10. This proves the starting panes exist before the
    // refused merge is tried.
    QCOMPARE(layout.videoCount(), 10);
    const QVector<quint8> before = cellsOf(layout);
    layout.mergeCells(row, column, size);
    QCOMPARE(cellsOf(layout), before);
}

// A merged pane may grow from its own top left cell but not shrink. Growing from 2 to 3 takes the
// count from 13 to 16 - 8 = 8, and (2, 2), a single pane before, becomes covered.
void TestGridLayouts::mergeGrowsAnExistingPane()
{
    ZKVideoScreenLayout grow(4, 4);
    grow.mergeCells(0, 0, 2);
    grow.mergeCells(0, 0, 3);
    QCOMPARE(grow.videoCount(), 8);
    QCOMPARE(grow.cellSpan(0, 0), quint8(3));
    QCOMPARE(grow.cellSpan(2, 2), quint8(0));

    ZKVideoScreenLayout shrink(4, 4);
    shrink.mergeCells(0, 0, 3);
    const QVector<quint8> before = cellsOf(shrink);
    shrink.mergeCells(0, 0, 2);
    QCOMPARE(cellsOf(shrink), before);
    QCOMPARE(shrink.videoCount(), 8);
}

// Layout 1 is 2 x 2, so index 2 is the first one outside and (1, 1) the last one inside. Zero thus
// means that no pane starts at the position, whether it is covered or outside the grid.
void TestGridLayouts::cellSpanOutsideGridIsZero()
{
    const ZKVideoScreenLayout *l = ZKVideoScreenLayoutManager::instance()->layout(1);
    QCOMPARE(l->cellSpan(2, 0), quint8(0));
    QCOMPARE(l->cellSpan(0, 2), quint8(0));
    QCOMPARE(l->cellSpan(-1, 0), quint8(0));
    QCOMPARE(l->cellSpan(1, 1), quint8(1));
}

// Panes are ordered by the row, then the column, of their top left cell. The 2 x 2 pane comes
// first, and the cells it covers, such as (1, 0), get no entry.
void TestGridLayouts::panesAreNumberedInReadingOrder()
{
    const auto panes = ZKVideoScreenLayoutManager::instance()->layout(2)->panes();
    // A failed QCOMPARE returns from the function, so a shorter list never reaches the indexing
    // below.
    QCOMPARE(panes.size(), 6);
    const int expected[6][3] = {{0, 0, 2}, {0, 2, 1}, {1, 2, 1}, {2, 0, 1}, {2, 1, 1}, {2, 2, 1}};
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(panes[i].row, expected[i][0]);
        QCOMPARE(panes[i].column, expected[i][1]);
        QCOMPARE(panes[i].span, expected[i][2]);
    }
}

// The expected layout is the first with at least the wanted number of panes: 5 gives layout 2 with
// its 6 panes, and 10 gives layout 5 rather than 6, which has as many. Past the largest count the
// last layout is used.
void TestGridLayouts::layoutForPaneCount_data()
{
    QTest::addColumn<int>("wanted");
    QTest::addColumn<int>("index");
    QTest::newRow("1") << 1 << 0;
    QTest::newRow("5") << 5 << 2;
    QTest::newRow("10 first arrangement") << 10 << 5;
    QTest::newRow("13 first arrangement") << 13 << 7;
    QTest::newRow("64") << 64 << 16;
    QTest::newRow("65") << 65 << 17;
    QTest::newRow("more than 128") << 200 << 17;
}

void TestGridLayouts::layoutForPaneCount()
{
    QFETCH(int, wanted);
    QFETCH(int, index);
    QCOMPARE(ZKVideoScreenLayoutManager::instance()->layoutIndexForPanes(wanted), index);
}

void TestGridLayouts::chooserReportsEveryIndex()
{
    Widget_MainView_LayoutMenu menu;
    QSignalSpy spy(&menu, &Widget_MainView_LayoutMenu::currentIndexChanged);
    for (int i = 0; i < Widget_MainView_LayoutMenu::kButtons; ++i)
        menu.button(i)->click();
    // Checked before the loop indexes the spy; each click must report exactly once.
    QCOMPARE(spy.size(), 18);
    for (int i = 0; i < 18; ++i)
        QCOMPARE(spy.at(i).at(0).toInt(), i);
    menu.button(3)->click(); // the current layout again
    QCOMPARE(spy.last().at(0).toInt(), 3);
}

void TestGridLayouts::chooserTextsAndNames()
{
    Widget_MainView_LayoutMenu menu;
    QCOMPARE(menu.objectName(), QStringLiteral("Widget_MainView_LayoutMenu"));
    QCOMPARE(menu.size(), QSize(255, 140));
    QVERIFY(menu.windowFlags() & Qt::Popup);
    for (int i = 0; i < 18; ++i) {
        QCOMPARE(menu.button(i)->objectName(), QStringLiteral("toolbutton"));
        QCOMPARE(menu.button(i)->iconSize(), QSize(24, 24));
        QCOMPARE(menu.button(i)->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    }
    // The second arrangements keep their form numbers and read like the first ones.
    QCOMPARE(menu.button(6)->text(), QStringLiteral("10"));
    QCOMPARE(menu.button(8)->text(), QStringLiteral("13"));
    // Buttons 5 and 7 take their captions from the text table, while 6 and 8, with the same pane
    // counts, are compared with plain numbers.
    QCOMPARE(menu.button(5)->text(), uiText(1607));
    QCOMPARE(menu.button(7)->text(), uiText(1608));
    QCOMPARE(menu.button(17)->text(), uiText(1617));
}

void TestGridLayouts::chooserStaysOpenUntilAClickOutside()
{
    Widget_MainView_LayoutMenu menu;
    menu.show();
    QVERIFY(QTest::qWaitForWindowExposed(&menu, kEventWaitMs));
    // Real mouse events are used from here on, unlike click() in the tests above, because staying
    // open depends on how the popup handles them.
    QSignalSpy chosen(&menu, &Widget_MainView_LayoutMenu::currentIndexChanged);
    QTest::mouseClick(menu.button(10), Qt::LeftButton);
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(chosen.last().at(0).toInt(), 10);
    QVERIFY(menu.isVisible());
    // The current layout's button, clicked again, reports it again and still leaves the popup open.
    QTest::mouseClick(menu.button(10), Qt::LeftButton);
    QCOMPARE(chosen.size(), 2);
    QCOMPARE(chosen.last().at(0).toInt(), 10);
    QVERIFY(menu.isVisible());
    // A click outside the popup closes it without a choice.
    QTest::mouseClick(&menu, Qt::LeftButton, {}, QPoint(menu.width() + 20, menu.height() + 20));
    // The click lies 20 pixels beyond the bottom right corner in the popup's own coordinates. The
    // check polls, as hiding may need the event loop.
    QTRY_VERIFY(!menu.isVisible());
    QCOMPARE(chosen.size(), 2);
}

// Month texts are numbered 1552 + month, so March is 1555. Weekday texts are 1532 + dayOfWeek() %
// 7: Qt counts Sunday as 7, which gives 1532, and Saturday as 6, which gives 1538.
void TestGridLayouts::dateTexts_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("month");
    QTest::addColumn<QString>("day");
    QTest::addColumn<int>("weekday");
    QTest::newRow("first of a month, no leading zero") << QDate(2026, 3, 1) << 1555 << QStringLiteral("1") << 1532;
    QTest::newRow("Sunday is the lowest weekday text") << QDate(2026, 12, 13) << 1564 << QStringLiteral("13") << 1532;
    QTest::newRow("Monday") << QDate(2026, 1, 5) << 1553 << QStringLiteral("5") << 1533;
    QTest::newRow("Saturday") << QDate(2026, 12, 12) << 1564 << QStringLiteral("12") << 1538;
}

void TestGridLayouts::dateTexts()
{
    QFETCH(QDate, date);
    QFETCH(int, month);
    QFETCH(QString, day);
    QFETCH(int, weekday);
    // The list order is fixed: month, day, weekday, year.
    const QStringList texts = Widget_MainView_Date::textsFor(date);
    QCOMPARE(texts.at(0), uiText(month));
    QCOMPARE(texts.at(1), day);
    QCOMPARE(texts.at(2), uiText(weekday));
    QCOMPARE(texts.at(3), QString::number(date.year()));
}

void TestGridLayouts::dateFollowsTheClockWithinASecond()
{
    QDate today(2026, 12, 31);
    // Installed before the display is built so that its first texts already show the test's date.
    // The lambda reads the local variable by reference, so changing today moves the clock.
    Widget_MainView_Date::setToday([&] { return today; });
    Widget_MainView_Date display;
    QCOMPARE(display.yearLabel()->text(), QStringLiteral("2026"));
    QCOMPARE(display.dayLabel()->text(), QStringLiteral("31"));
    QCOMPARE(display.width(), 100);
    today = QDate(2027, 1, 1); // midnight
    // Nothing tells the display of the new date; it has to notice while this wait runs the event
    // loop. The labels below are compared without waiting, so they must change in the same update
    // as the year.
    QTRY_COMPARE_WITH_TIMEOUT(display.yearLabel()->text(), QStringLiteral("2027"), kEventWaitMs);
    QCOMPARE(display.dayLabel()->text(), QStringLiteral("1"));
    QCOMPARE(display.monthLabel()->text(), uiText(1553));
    QCOMPARE(display.weekLabel()->text(), uiText(1537)); // a Friday
    // The lambda refers to a local variable and must not stay installed after this function
    // returns.
    Widget_MainView_Date::setToday(nullptr);
}

// The .moc include has to follow, because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(TestGridLayouts)
#include "tst_gridlayouts.moc"
