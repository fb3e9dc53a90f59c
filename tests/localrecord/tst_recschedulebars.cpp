// The day bars of the strategy editor: mouse drags turned into half-hour masks, the scale, and
// the disabled state.
#include "localrecord/ui/recscheduleboard.h"
#include "testwait.h"
#include "localrecord/ui/widget_recordsche_time.h"

#include <QApplication>
#include <QMouseEvent>
#include <QtTest>

namespace {
// 48 cells of 10 pixels: cell i spans x = 10 i .. 10 i + 9.
constexpr int kBoardWidth = 481;
// Even, so that half of it, 10, is a whole pixel row inside the board; the mouse events below are
// sent at that height.
constexpr int kBoardHeight = 20;

// Gives a mask of full length with just the listed half-hours on. QBitArray equality compares the
// length too, so a result only matches when it has kCells bits. Cell 3, for instance, is 01:30 to
// 02:00, and an empty list gives an all-clear mask.
QBitArray mask(std::initializer_list<int> set)
{
    QBitArray bits(RecScheduleBoard::kCells);
    for (int b : set)
        bits.setBit(b);
    return bits;
}

// Both ends are included: range(16, 21) sets six cells. Bits already set in the mask passed in
// stay set, and the caller's own mask is not changed.
QBitArray range(int first, int last, QBitArray bits = QBitArray(RecScheduleBoard::kCells))
{
    for (int i = first; i <= last; ++i)
        bits.setBit(i);
    return bits;
}

// Delivered synchronously, so the board has handled the event when this returns. `button` is the
// one that changed and `held` the state after the event: a press lists its own button in `held`, a
// release does not. Nothing clips x, so it may lie outside the widget, as a drag past an edge
// does.
void send(QWidget *w, QEvent::Type type, int x, Qt::MouseButton button, Qt::MouseButtons held)
{
    const QPointF local(x, kBoardHeight / 2);
    QMouseEvent event(type, local, w->mapToGlobal(local), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// A press at the first x, moves through the others with the button held, a release at the last.
void drag(QWidget *w, const QList<int> &xs, Qt::MouseButton button = Qt::LeftButton)
{
    send(w, QEvent::MouseButtonPress, xs.first(), button, button);
    // A list with a single x sends no move at all, which makes it a plain click.
    for (int x : xs.mid(1))
        send(w, QEvent::MouseMove, x, Qt::NoButton, button);
    send(w, QEvent::MouseButtonRelease, xs.last(), button, Qt::NoButton);
}
} // namespace

// The first two tests drive a bare board of fixed width, so pixel positions can be written down.
// The later ones use the whole bar, where the board's width is not fixed, and work from
// cellWidth() and cellX() instead. Each test builds its own widget.
class tst_RecScheduleBars : public QObject
{
    Q_OBJECT

private slots:
    // The cell under the press decides the whole drag: clear means set, set means clear. The range
    // then runs from that cell to the one under the release, both included, with x / 10 as the
    // cell.
    void dragsBecomeMasks_data()
    {
        QTest::addColumn<QBitArray>("before");
        QTest::addColumn<QList<int>>("xs");
        QTest::addColumn<int>("button");
        QTest::addColumn<QBitArray>("after");

        const QBitArray empty(RecScheduleBoard::kCells);
        QTest::newRow("click sets the clear cell") << empty << QList<int>{35} << int(Qt::LeftButton) << mask({3});
        QTest::newRow("click clears the set cell") << mask({3, 4}) << QList<int>{35} << int(Qt::LeftButton) << mask({4});
        QTest::newRow("drag from a clear cell sets the range")
            << mask({20}) << QList<int>{165, 190, 215} << int(Qt::LeftButton) << range(16, 21);
        // The parentheses are needed, as << binds tighter than |=. The press at 165 hits cell 16,
        // which is set, so 16 to 30 are cleared, with 18 among them, which was clear already.
        QTest::newRow("drag from a set cell clears the range, whatever it held")
            << (range(16, 17) |= mask({19, 30})) << QList<int>{165, 250, 305} << int(Qt::LeftButton) << mask({});
        QTest::newRow("past the left end stops at 00:00")
            << empty << QList<int>{45, 10, -40} << int(Qt::LeftButton) << range(0, 4);
        QTest::newRow("past the right end stops at 23:30")
            << empty << QList<int>{455, 600} << int(Qt::LeftButton) << range(45, 47);
        // x = 480 divides to cell 48, one past the end, so it has to be held at 47.
        QTest::newRow("the right-most pixel is the last cell")
            << empty << QList<int>{kBoardWidth - 1} << int(Qt::LeftButton) << mask({47});
        QTest::newRow("dragging back shrinks the range")
            << empty << QList<int>{100, 200, 300, 125} << int(Qt::LeftButton) << range(10, 12);
        QTest::newRow("dragging back past the press point turns the range round")
            << empty << QList<int>{200, 300, 150} << int(Qt::LeftButton) << range(15, 20);
        QTest::newRow("right button changes nothing")
            << mask({5}) << QList<int>{55, 200} << int(Qt::RightButton) << mask({5});
    }

    void dragsBecomeMasks()
    {
        QFETCH(QBitArray, before);
        QFETCH(QList<int>, xs);
        QFETCH(int, button);
        QFETCH(QBitArray, after);

        RecScheduleBoard board;
        board.resize(kBoardWidth, kBoardHeight);
        board.show();
        QVERIFY(QTest::qWaitForWindowExposed(&board, kEventWaitMs));
        // Every x in the rows relies on this width.
        QCOMPARE(board.cellWidth(), 10.0);
        board.setSchedule(before);
        drag(&board, xs, Qt::MouseButton(button));
        QCOMPARE(board.schedule(), after);
        QVERIFY(board.pendingRect().isNull());
    }

    // While the button is held the range shows as it will be, and nothing is stored yet.
    void dragShowsItsRangeBeforeRelease()
    {
        RecScheduleBoard board;
        board.resize(kBoardWidth, kBoardHeight);
        board.show();
        QVERIFY(QTest::qWaitForWindowExposed(&board, kEventWaitMs));
        send(&board, QEvent::MouseButtonPress, 25, Qt::LeftButton, Qt::LeftButton);
        send(&board, QEvent::MouseMove, 65, Qt::NoButton, Qt::LeftButton);
        QVERIFY(board.setMode());
        // QRect built from two points includes both: cells 2 to 6 start at x = 20 and end on the
        // left edge of cell 7, x = 70.
        QCOMPARE(board.pendingRect(), QRect(QPoint(20, 0), QPoint(70, kBoardHeight - 1)));
        QCOMPARE(board.schedule(), QBitArray(RecScheduleBoard::kCells));
        send(&board, QEvent::MouseButtonRelease, 65, Qt::LeftButton, Qt::NoButton);
        QCOMPARE(board.schedule(), range(2, 6));
        QCOMPARE(board.onRegion().boundingRect(), QRect(QPoint(20, 0), QPoint(70, kBoardHeight - 1)));
    }

    void scaleReadsEveryTwoHoursFromMidnightToMidnight()
    {
        const QStringList labels = RecScheduleWidget::hourLabels();
        // Label i stands for hour 2 i, so 13 labels reach hour 24, which is written as 0 again.
        QCOMPARE(labels.size(), 13);
        QCOMPARE(labels.first(), QStringLiteral("0"));
        QCOMPARE(labels.last(), QStringLiteral("0"));
        QCOMPARE(labels.at(6), QStringLiteral("12"));
        QCOMPARE(labels.at(11), QStringLiteral("22"));
    }

    void resizingKeepsTheCells()
    {
        Widget_RecordSche_time bar;
        bar.resize(600, 60);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar, kEventWaitMs));
        bar.setSchedule(mask({0, 17, 47}));
        const double before = bar.board()->cellWidth();
        bar.resize(900, 60);
        QTRY_VERIFY_WITH_TIMEOUT(bar.board()->cellWidth() > before, kEventWaitMs);
        QCOMPARE(bar.schedule(), mask({0, 17, 47}));
        const RecScheduleBoard *board = bar.board();
        // right() is the last pixel inside the region. With cell 47 set, that is the edge that
        // closes the last cell.
        QCOMPARE(board->onRegion().boundingRect().right(), board->cellX(48));
    }

    void fillAndClear()
    {
        Widget_RecordSche_time bar;
        QBitArray all(RecScheduleBoard::kCells, true);
        bar.setSchedule(all);
        QCOMPARE(bar.schedule(), all);
        bar.clearSchedule();
        QCOMPARE(bar.schedule(), QBitArray(RecScheduleBoard::kCells));
        // A stored mask of another length still gives 48 cells.
        bar.setSchedule(QBitArray(60, true));
        QCOMPARE(bar.schedule(), all);
    }

    void disabledBarShowsItsCellsButIgnoresTheMouse()
    {
        Widget_RecordSche_time bar;
        bar.resize(600, 60);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar, kEventWaitMs));
        QVERIFY(!bar.isDayDisabled());
        bar.setSchedule(mask({4}));
        bar.setDisabled(true);
        QVERIFY(bar.isDayDisabled());
        QVERIFY(!bar.isEnabled());
        // Ten and a half cell widths is the middle of cell 10, whatever width the board was given.
        QTest::mouseClick(bar.board(), Qt::LeftButton, {}, QPoint(int(bar.board()->cellWidth() * 10.5), 5));
        QCOMPARE(bar.schedule(), mask({4}));
        QVERIFY(!bar.board()->onRegion().isEmpty());
        bar.setDisabled(false);
        // The same click now takes effect, which shows the earlier one was ignored for the
        // disabled state and did not simply miss the cell.
        QTest::mouseClick(bar.board(), Qt::LeftButton, {}, QPoint(int(bar.board()->cellWidth() * 10.5), 5));
        QCOMPARE(bar.schedule(), mask({4, 10}));
    }
};

QTEST_MAIN(tst_RecScheduleBars)
#include "tst_recschedulebars.moc"
