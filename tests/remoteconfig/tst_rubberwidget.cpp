/*
 * Drives a RubberWidget with synthetic mouse events and compares the selected cells, the packed
 * bits and the emitted signals with hand-worked values. Tests that use the mouse start from a
 * fresh Grid, so no selection carries over from one to the next. Cells are numbered row by row
 * from the top left, and rows that supply data run their test once per row.
 */
#include "remoteconfig/rubberwidget.h"

#include <QSignalSpy>
#include <QTest>

namespace {

struct Grid
{
    // 300 / 15 columns and 240 / 12 rows give cells of 20 x 20 pixels, which centre() relies on;
    // change the size and the counts together.
    RubberWidget w{nullptr, 12, 15};
    Grid() { w.resize(300, 240); }
    // Cell centres of the 20 x 20 cells.
    static QPoint centre(int cell) { return QPoint((cell % 15) * 20 + 10, (cell / 15) * 20 + 10); }
    void press(QPoint p) { QTest::mousePress(&w, Qt::LeftButton, {}, p); }
    void release(QPoint p) { QTest::mouseRelease(&w, Qt::LeftButton, {}, p); }
    void move(QPoint p)
    {
        // A move has no button of its own, so the held left button goes in the buttons argument.
        // sendEvent() delivers synchronously, so the selection can be checked straight after.
        QMouseEvent e(QEvent::MouseMove, p, w.mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &e);
    }
    QList<int> selected() const
    {
        QList<int> out;
        // 180 is 12 x 15, so the result is in ascending order and covers just the starting grid.
        for (int c = 0; c < 180; ++c)
            if (w.cellSelected(c))
                out << c;
        return out;
    }
};

} // namespace

class TestRubberWidget : public QObject
{
    Q_OBJECT
private slots:
    void clickTogglesCell_data();
    void clickTogglesCell();
    void dragGrowsShrinksAndRegrows();
    void setAreaBitsCopiesWhatTheGridHolds();
    void reservedSizesIgnoreTheMouse();
    void oversizeGridsAreRefused_data();
    void oversizeGridsAreRefused();
    void dragAfterSelectAllClearsCells();
};

void TestRubberWidget::clickTogglesCell_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<int>("cell");
    // Column 1 and row 1 give 1 * 15 + 1 = 16. In the rows below, -1 means that the click must
    // select nothing.
    QTest::newRow("(30, 30)") << QPoint(30, 30) << 16;
    QTest::newRow("left edge") << QPoint(0, 30) << -1;
    QTest::newRow("top edge") << QPoint(30, 0) << -1;
    // The last pixel falls in column 14 and row 11: 11 * 15 + 14 = 179.
    QTest::newRow("bottom-right") << QPoint(299, 239) << 179;
    QTest::newRow("first cell") << QPoint(1, 1) << 0;
    QTest::newRow("cell border belongs to the left cell") << QPoint(20, 20) << 0;
}

void TestRubberWidget::clickTogglesCell()
{
    QFETCH(QPoint, point);
    QFETCH(int, cell);
    Grid g;
    QSignalSpy clicks(&g.w, &RubberWidget::CellClicked);
    g.press(point);
    g.release(point);
    QCOMPARE(g.selected(), cell < 0 ? QList<int>() : QList<int>{cell});
    // The page learns of the toggled cell at once: a click is an edit.
    QCOMPARE(clicks.count(), cell < 0 ? 0 : 1);
    // Bits are packed lowest first, so cell 16 is bit 0 of byte 2.
    if (cell == 16)
        QCOMPARE(int(g.w.areaBits()[2]), 1);
}

void TestRubberWidget::dragGrowsShrinksAndRegrows()
{
    Grid g;
    QSignalSpy moves(&g.w, &RubberWidget::DragMouseMove);
    g.press(Grid::centre(0));
    g.move(Grid::centre(17));
    QCOMPARE(g.selected(), (QList<int>{0, 1, 2, 15, 16, 17}));
    g.move(Grid::centre(18));
    QCOMPARE(g.selected(), (QList<int>{0, 1, 2, 3, 15, 16, 17, 18}));
    // Shrinking back to cell 17 expects just 0 and 1; the next move, one pixel on in the same
    // cell, brings the full rectangle back.
    g.move(Grid::centre(17));
    QCOMPARE(g.selected(), (QList<int>{0, 1}));
    g.move(Grid::centre(17) + QPoint(1, 1));
    QCOMPARE(g.selected(), (QList<int>{0, 1, 2, 15, 16, 17}));
    g.release(Grid::centre(17));
    QCOMPARE(moves.count(), 4);
    // A new drag toggles cells anew.
    g.press(Grid::centre(1));
    // Cells 1 and 2 were selected by the first drag, so this one switches them off.
    g.move(Grid::centre(2));
    QCOMPARE(g.selected(), (QList<int>{0, 15, 16, 17}));
    g.release(Grid::centre(2));
}

void TestRubberWidget::setAreaBitsCopiesWhatTheGridHolds()
{
    RubberWidget w(nullptr, 12, 15);
    uint8_t source[200];
    std::fill(std::begin(source), std::end(source), 0xFF);
    QVERIFY(w.setAreaBits(source, 22, 18));
    int copied = 0;
    while (copied < 200 && w.areaBits()[copied] == 0xFF)
        ++copied;
    // 22 x 18 is 396 bits, rounded up to 50 whole bytes.
    QCOMPARE(copied, 50);
    QCOMPARE(w.rows(), 22);
}

void TestRubberWidget::reservedSizesIgnoreTheMouse()
{
    Grid g;
    // Only the first byte is 0xFF; the rest are zero, so loading it later selects cells 0 to 7.
    uint8_t source[200] = {0xFF};
    g.w.clearAll();
    QVERIFY(g.w.setAreaBits(source, 200, 200));
    QVERIFY(g.w.isGridless());
    QCOMPARE(int(g.w.areaBits()[0]), 0); // nothing copied
    g.press(QPoint(30, 30));
    g.release(QPoint(30, 30));
    QVERIFY(g.selected().isEmpty());
    QVERIFY(g.w.setAreaBits(source, 12, 15));
    g.press(QPoint(30, 30));
    g.release(QPoint(30, 30));
    // Cell 16 comes from the second click alone; the click made while gridless left nothing
    // behind.
    QCOMPARE(g.selected(), (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 16}));
}

void TestRubberWidget::oversizeGridsAreRefused_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    // 1600 cells is the smallest product refused here, one above the 39 x 41 accepted at the end
    // of the test.
    QTest::newRow("40 x 40") << 40 << 40;
    QTest::newRow("1 x 1600") << 1 << 1600;
    QTest::newRow("250 x 250") << 250 << 250;
    QTest::newRow("zero rows") << 0 << 15;
    QTest::newRow("negative") << -3 << 15;
    // The product is 2^32, which would wrap to 0 in 32 bits and slip past a check on the product
    // alone.
    QTest::newRow("overflowing product") << 65536 << 65536;
}

void TestRubberWidget::oversizeGridsAreRefused()
{
    QFETCH(int, rows);
    QFETCH(int, columns);
    Grid g;
    static uint8_t source[1 << 16];
    QVERIFY(!g.w.setAreaBits(source, rows, columns));
    QVERIFY(g.w.isGridless());
    g.press(QPoint(30, 30));
    g.move(QPoint(200, 200));
    g.release(QPoint(200, 200));
    QVERIFY(g.selected().isEmpty());
    // 39 x 41 = 1599 cells still fits.
    QVERIFY(g.w.setAreaBits(source, 39, 41));
    QVERIFY(!g.w.isGridless());
}

void TestRubberWidget::dragAfterSelectAllClearsCells()
{
    Grid g;
    g.w.selectAll();
    g.press(Grid::centre(0));
    g.move(Grid::centre(16));
    g.release(Grid::centre(16));
    const QList<int> sel = g.selected();
    // The drag covers a 2 x 2 block, leaving 180 - 4 = 176 cells.
    QCOMPARE(sel.size(), 176);
    for (int c : {0, 1, 15, 16})
        QVERIFY(!sel.contains(c));
}

QTEST_MAIN(TestRubberWidget)
#include "tst_rubberwidget.moc"
