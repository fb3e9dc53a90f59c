// The siren's week schedule of the alarm kit page, without a device: the cell arithmetic of a
// click and of drags that run past the grid's edges, inverting rather than setting, the eighth
// row that belongs to the device, and the cell size of the panel.
#include "../../widgets/widgettestsupport.h"

#include "remoteconfig/alarm/alarmkitsub2.h"

#include <QTest>
#include "testwait.h"

namespace {

// The pixel positions in the drag table are worked out for this panel size and have to be
// recalculated if it changes.
constexpr int kWidth = 600;
constexpr int kHeight = 400;

// The middle of a cell in panel coordinates.
QPoint cellCentre(const AlarmKitSub2 &grid, int row, int column)
{
    // The grid starts 30 pixels in from the left and the top. At 600 x 400, row 3 and column 20
    // give x = 30 + 20.5 * 11.85 = 273 and y = 30 + 3.5 * 52.7 = 214.
    return QPoint(int(30 + (column + 0.5) * grid.cellWidth()), int(30 + (row + 0.5) * grid.cellHeight()));
}

QByteArray cellsOn(std::initializer_list<std::pair<int, int>> cells)
{
    // The block is stored row by row, one byte per cell, and includes the eighth row, which stays
    // zero here.
    QByteArray block(AlarmKitSub2::kBlockSize, '\0');
    for (auto [row, column] : cells)
        block[row * AlarmKitSub2::kColumns + column] = 1;
    return block;
}

// The move to the midpoint gives the grid an intermediate area. However many moves a drag has,
// each cell of the final area must flip just once. The end point may lie outside the widget.
void drag(AlarmKitSub2 *grid, QPoint from, QPoint to)
{
    QTest::mousePress(grid, Qt::LeftButton, {}, from);
    QTest::mouseMove(grid, (from + to) / 2);
    QTest::mouseMove(grid, to);
    QTest::mouseRelease(grid, Qt::LeftButton, {}, to);
}

// Counts only bytes equal to 1. Other non-zero values from a device show as on but are not
// counted.
int onCount(const QByteArray &block)
{
    return int(block.count('\1'));
}

} // namespace

// Each test gets a fresh grid of the same size, created and shown in init() and destroyed in
// cleanup(), so no schedule or unfinished drag carries over.
class TestSirenSchedule : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { initWidgetTestEnvironment(); }
    void init()
    {
        m_grid = std::make_unique<AlarmKitSub2>();
        m_grid->resize(kWidth, kHeight);
        m_grid->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_grid.get(), kEventWaitMs));
    }
    void cleanup() { m_grid.reset(); }

    void cellsFollowThePanelSize();
    void clickFlipsOneCell_data();
    void clickFlipsOneCell();
    void dragsClampAtTheEdges_data();
    void dragsClampAtTheEdges();
    void mixedAreaFlipsEachCell();
    void eighthRowReturnedUnchanged();
    void otherButtonsDrawNothing();

private:
    std::unique_ptr<AlarmKitSub2> m_grid;
};

// Of the width and the height, 31 pixels do not belong to cells. The rest is shared by 48 columns
// and 7 rows as fractions, so the size must be kept as a double and follow each resize.
void TestSirenSchedule::cellsFollowThePanelSize()
{
    QCOMPARE(m_grid->cellWidth(), (600.0 - 31) / 48);
    QCOMPARE(m_grid->cellHeight(), (400.0 - 31) / 7);
    m_grid->resize(800, 500);
    QCOMPARE(m_grid->cellWidth(), (800.0 - 31) / 48);
    QCOMPARE(m_grid->cellHeight(), (500.0 - 31) / 7);
}

void TestSirenSchedule::clickFlipsOneCell_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("wasOn");
    QTest::newRow("first cell") << 0 << 0 << false;
    QTest::newRow("last cell of the week") << 6 << 47 << false;
    QTest::newRow("a cell that was on") << 3 << 20 << true;
}

void TestSirenSchedule::clickFlipsOneCell()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(bool, wasOn);
    // Cell 0, 1 is on in each case as a bystander: a click that cleared or set more than its own
    // cell would change it.
    const QByteArray before = wasOn ? cellsOn({{row, column}, {0, 1}}) : cellsOn({{0, 1}});
    m_grid->setSchedule(before);
    const QPoint at = cellCentre(*m_grid, row, column);
    QTest::mouseClick(m_grid.get(), Qt::LeftButton, {}, at);
    QByteArray expected = before;
    expected[row * 48 + column] = wasOn ? 0 : 1;
    QCOMPARE(m_grid->schedule(), expected);
    QVERIFY(!m_grid->dragging());
}

// The end values are exclusive. With the origin at 30, x 70 is (70 - 30) / 11.85 = 3.4, so column
// 3 is the last and the end is 4. Points left of or above the grid count from the first cell.
void TestSirenSchedule::dragsClampAtTheEdges_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<int>("firstRow");
    QTest::addColumn<int>("endRow");
    QTest::addColumn<int>("firstColumn");
    QTest::addColumn<int>("endColumn");
    // Cells are about 11.85 x 52.7 pixels.
    QTest::newRow("from the day names") << QPoint(5, 60) << QPoint(70, 60) << 0 << 1 << 0 << 4;
    QTest::newRow("past the right edge") << QPoint(560, 100) << QPoint(900, 100) << 1 << 2 << 44 << 48;
    QTest::newRow("past the bottom") << QPoint(100, 350) << QPoint(100, 700) << 6 << 7 << 5 << 6;
    QTest::newRow("from above the grid") << QPoint(100, 2) << QPoint(100, 100) << 0 << 2 << 5 << 6;
    // x 150 is column 10 and x 100 column 5; y 200 is row 3 and y 100 row 1. The corners must be
    // put in order first, or the area would be empty.
    QTest::newRow("dragged backwards") << QPoint(150, 200) << QPoint(100, 100) << 1 << 4 << 5 << 11;
    // Both x values lie left of 30. The drag covers rows 1 to 3 but no column, so clamping must
    // not turn it into column 0.
    QTest::newRow("inside the left band only") << QPoint(5, 100) << QPoint(20, 200) << 1 << 4 << 0 << 0;
}

void TestSirenSchedule::dragsClampAtTheEdges()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(int, firstRow);
    QFETCH(int, endRow);
    QFETCH(int, firstColumn);
    QFETCH(int, endColumn);
    // An empty block is padded with zeros, which switches all cells off.
    m_grid->setSchedule(QByteArray());
    drag(m_grid.get(), from, to);
    const QByteArray cells = m_grid->schedule();
    for (int r = 0; r < AlarmKitSub2::kRows; ++r)
        for (int c = 0; c < AlarmKitSub2::kColumns; ++c) {
            const bool inside = r >= firstRow && r < endRow && c >= firstColumn && c < endColumn;
            QVERIFY2(m_grid->cell(r, c) == inside, qPrintable(QStringLiteral("row %1 column %2").arg(r).arg(c)));
        }
    // Counts over the whole block, so a cell switched on outside the expected area is caught here
    // too.
    QCOMPARE(onCount(cells), (endRow - firstRow) * (endColumn - firstColumn));
}

void TestSirenSchedule::mixedAreaFlipsEachCell()
{
    m_grid->setSchedule(cellsOn({{2, 10}}));
    // The area covers one cell that is on and one that is off. Setting the area would leave both
    // on; inverting it leaves only the second.
    drag(m_grid.get(), cellCentre(*m_grid, 2, 10), cellCentre(*m_grid, 2, 11));
    QVERIFY(!m_grid->cell(2, 10));
    QVERIFY(m_grid->cell(2, 11));
    QCOMPARE(onCount(m_grid->schedule()), 1);
    // The same drag again brings the first state back.
    drag(m_grid.get(), cellCentre(*m_grid, 2, 10), cellCentre(*m_grid, 2, 11));
    QCOMPARE(m_grid->schedule(), cellsOn({{2, 10}}));
}

void TestSirenSchedule::eighthRowReturnedUnchanged()
{
    QByteArray block(AlarmKitSub2::kBlockSize, '\0');
    // The eighth row is bytes 7 * 48 = 336 to 383. Its values run from 0x40 to 0x71, never 0 or 1,
    // so a flipped or cleared byte cannot pass for the original.
    for (int i = 336; i < 384; ++i)
        block[i] = char(0x40 + i % 50);
    block[5] = char(0x7F); // a device value in a day row: shown as on, kept until flipped
    m_grid->setSchedule(block);
    // A drag over the whole grid and beyond it.
    // (QTest takes the point 0, 0 for "the centre".)
    drag(m_grid.get(), QPoint(1, 1), QPoint(kWidth + 50, kHeight + 50));
    const QByteArray after = m_grid->schedule();
    QCOMPARE(after.mid(336), block.mid(336));
    QCOMPARE(uint8_t(after.at(5)), uint8_t(0));
    // All 336 day cells were flipped. Byte 5 held 0x7F and went to 0, and the other 335 went from
    // 0 to 1.
    QCOMPARE(onCount(after.left(336)), 335);
    // A short block is padded with zeros.
    m_grid->setSchedule(QByteArray(10, '\1'));
    QCOMPARE(m_grid->schedule().size(), AlarmKitSub2::kBlockSize);
    QCOMPARE(onCount(m_grid->schedule()), 10);
}

// Only the left button starts a drag. Both the press and the release of the right button must
// leave the schedule as it was.
void TestSirenSchedule::otherButtonsDrawNothing()
{
    m_grid->setSchedule(QByteArray());
    const QPoint at = cellCentre(*m_grid, 1, 1);
    QTest::mousePress(m_grid.get(), Qt::RightButton, {}, at);
    QVERIFY(!m_grid->dragging());
    QTest::mouseRelease(m_grid.get(), Qt::RightButton, {}, at);
    QCOMPARE(onCount(m_grid->schedule()), 0);
}

QTEST_MAIN(TestSirenSchedule)
#include "tst_sirenschedule.moc"
