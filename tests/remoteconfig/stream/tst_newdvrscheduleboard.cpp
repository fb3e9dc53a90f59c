// The week schedule board: which cells a drag flips, in which band each type is drawn, and
// when it tells its page about a change.
#include "../remoteconfigtestsupport.h"

#include "remoteconfig/stream/capturerecords.h"
#include "remoteconfig/stream/newdvrscheduleboard.h"
#include "remoteconfig/stream/newdvrscheduleframe.h"

#include <QMouseEvent>
#include <QTest>

#include <cstring>
#include "testwait.h"

namespace {

// The expected cells and pixel positions below are worked out from this size. Rig fixes the frame,
// not the board, so dragFlipsTheCellsItSpans checks that the board really comes out at 520 x 270.
constexpr int kBoardWidth = 520;
constexpr int kBoardHeight = 270;

// Delivers one mouse event directly to the widget. sendEvent returns only after the handler has
// run, so the caller can look at the result at once.
void mouse(QWidget *w, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton)
{
    // The button fields follow Qt's own convention: a release no longer lists its button as held,
    // and a move lists the held button but names none as its cause.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), type == QEvent::MouseMove ? Qt::NoButton : button,
                  held, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// With move false this is a click: press and release both happen at from, and to is not used.
void drag(QWidget *w, QPoint from, QPoint to, bool move = true)
{
    mouse(w, QEvent::MouseButtonPress, from);
    if (move)
        mouse(w, QEvent::MouseMove, to);
    mouse(w, QEvent::MouseButtonRelease, move ? to : from);
}

// A record whose every cell has bit 3 set and every third cell the painted type too; the
// device's own row (7) carries its own pattern.
CapturePlanParam patternRecord(int type)
{
    CapturePlanParam r{};
    // A non-zero header makes a write that lands in front of the schedule show up in the
    // comparison.
    std::memset(r.header, 0x77, sizeof r.header);
    // For type 0 the cells run 0x09, 0x08, 0x08, 0x09 and so on. A drag over several columns
    // therefore meets cells that must be cleared as well as cells that must be set, and bit 3
    // shows whether a neighbouring bit was touched.
    for (int d = 0; d < 7; ++d)
        for (int c = 0; c < 48; ++c)
            r.schedule[d][c] = uint8_t(0x08 | (((d * 48 + c) % 3 == 0) ? (1u << type) : 0u));
    for (int c = 0; c < 48; ++c)
        r.schedule[7][c] = uint8_t(0xC3);
    return r;
}

// A board inside a page stand-in inside a dialog stand-in, 520 x 270 like on the pages.
struct Rig
{
    // Holds the widgets a test needs. Only the shell is a member by value; page and frame are made
    // with new and handed shell and page, and nothing in Rig deletes them.
    FakeShell shell;
    FakePage *page = nullptr;
    NewDVRScheduleFrame *frame = nullptr;

    explicit Rig(uchar typeSet)
    {
        // 50 is the page number under which the report test later looks in pageModified.
        page = new FakePage(&shell, 50);
        page->resize(600, 350);
        frame = new NewDVRScheduleFrame(page, typeSet);
        frame->setFixedSize(550, 300);
        // The result of the wait is dropped, so a window that is not exposed in time does not fail
        // a test by itself.
        shell.show();
        (void)QTest::qWaitForWindowExposed(&shell, kEventWaitMs);
    }
    NewDVRScheduleBoard *board() const { return frame->board(); }
};

} // namespace

// Each test builds a fresh Rig, binds a local CapturePlanParam through the frame, and then either
// sends mouse events and compares the record's bytes, or grabs the board and compares pixels. The
// record is edited in place, so no step is needed to read the cells back.
class TestNewDVRScheduleBoard : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { initWidgetTestEnvironment(); }
    // Qt Test runs this before each test function and each data row. Two tests leave the global
    // editArmed set, and this is the one step between tests that can clear it.
    void init() { RemoteConfig::resetFlags(); }
    void dragFlipsTheCellsItSpans_data();
    void dragFlipsTheCellsItSpans();
    void typeSetChoosesTheBands_data();
    void typeSetChoosesTheBands();
    void typeColoursAreTheBoardsOwn_data();
    void typeColoursAreTheBoardsOwn();
    void oneReportPerArmingAndClicksReportToo();
    void unboundBoardIgnoresTheMouse();
    void emailLayoutAndAnalysisDrawing_data();
    void emailLayoutAndAnalysisDrawing();
};

void TestNewDVRScheduleBoard::dragFlipsTheCellsItSpans_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<bool>("move");
    QTest::addColumn<QRect>("cells"); // columns x..x+w-1, rows y..y+h-1; empty: none
    // Cell width 519 / 48 = 10.81, row height 269 / 7 = 38.43.
    QTest::newRow("inside") << 0 << QPoint(15, 45) << QPoint(50, 100) << true << QRect(1, 1, 4, 2);
    // Pixels 15 and 50 fall in columns 1 and 4 (15 / 10.81 = 1.39, 50 / 10.81 = 4.62), and 45 and
    // 100 in rows 1 and 2. Swapping the two ends must give the same four by two cells.
    QTest::newRow("backwards drag") << 1 << QPoint(50, 100) << QPoint(15, 45) << true << QRect(1, 1, 4, 2);
    // The drag starts in column 46, row 6. The end point lies outside and is held to column 47 and
    // row 6, which leaves two cells.
    QTest::newRow("past right and bottom") << 2 << QPoint(500, 250) << QPoint(700, 400) << true << QRect(46, 6, 2, 1);
    QTest::newRow("past left and top") << 7 << QPoint(30, 60) << QPoint(-40, -30) << true << QRect(0, 0, 3, 2);
    // 519 / 10.81 is exactly 48 and 269 / 38.43 exactly 7, one past the last column and row, so
    // the end point has to be held to 47 and 6.
    QTest::newRow("whole board") << 0 << QPoint(0, 0) << QPoint(519, 269) << true << QRect(0, 0, 48, 7);
    // Runs out at the left and at the bottom in one drag: column 24 back to 0 gives 25 columns,
    // row 3 down to 6 gives 4 rows.
    QTest::newRow("far past every edge") << 1 << QPoint(260, 130) << QPoint(-900, 900) << true << QRect(0, 3, 25, 4);
    QTest::newRow("click") << 0 << QPoint(100, 100) << QPoint(100, 100) << false << QRect(9, 2, 1, 1);
    QTest::newRow("click on the top-left pixel") << 7 << QPoint(0, 0) << QPoint(0, 0) << false << QRect(0, 0, 1, 1);
    // The last pixel that still divides into the last cell: 518 / 10.81 = 47.9 and 268 / 38.43 =
    // 6.97.
    QTest::newRow("click on the last cell") << 2 << QPoint(518, 268) << QPoint(518, 268) << false << QRect(47, 6, 1, 1);
}

void TestNewDVRScheduleBoard::dragFlipsTheCellsItSpans()
{
    QFETCH(int, type);
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(bool, move);
    QFETCH(QRect, cells);
    // 0x87 has bits 0, 1, 2 and 7 set, which covers each type the data rows paint with.
    Rig rig(0x87);
    QCOMPARE(rig.board()->size(), QSize(kBoardWidth, kBoardHeight));
    CapturePlanParam record = patternRecord(type);
    const CapturePlanParam before = record;
    rig.frame->setScheduleData(&record.schedule[0][0]);
    rig.frame->setCurType(type);
    drag(rig.board(), from, to, move);

    QVERIFY(std::memcmp(record.header, before.header, sizeof record.header) == 0);
    const uint8_t bit = uint8_t(1u << type);
    // Goes over all eight rows, not just the seven drawn ones, so a drag past the bottom that
    // reached the device's own row would be caught.
    for (int d = 0; d < 8; ++d)
        for (int c = 0; c < 48; ++c) {
            const bool inside = d < 7 && cells.contains(c, d);
            // A drag inverts the current type's bit in each cell rather than setting it. For type
            // 0 a spanned 0x09 becomes 0x08 and a spanned 0x08 becomes 0x09.
            const uint8_t expected = uint8_t(before.schedule[d][c] ^ (inside ? bit : 0));
            // Compared by hand so that a failure names the column and row.
            if (record.schedule[d][c] != expected)
                QFAIL(qPrintable(QStringLiteral("cell column %1 row %2: %3, expected %4")
                                     .arg(c).arg(d).arg(record.schedule[d][c]).arg(expected)));
        }
}

void TestNewDVRScheduleBoard::typeSetChoosesTheBands_data()
{
    QTest::addColumn<int>("typeSet");
    QTest::addColumn<QList<int>>("bands"); // band of types 0, 1, 2, 7 (-1: not shown)
    QTest::newRow("0x01") << 0x01 << QList<int>{0, -1, -1, -1};
    QTest::newRow("0x03") << 0x03 << QList<int>{0, 1, -1, -1};
    QTest::newRow("0x07") << 0x07 << QList<int>{0, 1, 2, -1};
    // Bands are packed without gaps: with type 2 absent, type 7 moves up from band 3 to band 2.
    QTest::newRow("0x83") << 0x83 << QList<int>{0, 1, -1, 2};
    QTest::newRow("0x87") << 0x87 << QList<int>{0, 1, 2, 3};
}

void TestNewDVRScheduleBoard::typeSetChoosesTheBands()
{
    QFETCH(int, typeSet);
    QFETCH(QList<int>, bands);
    Rig rig{uchar(typeSet)};
    NewDVRScheduleBoard *board = rig.board();
    // Same order as the bands column; the two lists are read with one index.
    const int types[] = {0, 1, 2, 7};
    int shown = 0;
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(board->bandOf(types[i]), bands.at(i));
        shown += bands.at(i) >= 0 ? 1 : 0;
    }
    QCOMPARE(board->typeCount(), shown);

    // Every cell on in every type: each shown type fills its own band with its colour; the
    // bits of types the board does not show are never drawn.
    CapturePlanParam record{};
    std::memset(record.schedule, 0xFF, sizeof record.schedule);
    rig.frame->setScheduleData(&record.schedule[0][0]);
    const QImage picture = board->grab().toImage();
    // A day row is shared equally by the shown types: three types give 270 / 21 = 12.86 pixels
    // each, one type gets the whole row.
    const double band = kBoardHeight / (7.0 * shown);
    for (int i = 0; i < 4; ++i) {
        if (bands.at(i) < 0)
            continue;
        // Samples the middle of the band, away from its edges. Column 9 spans about x 97 to 108,
        // so x = 105 is also inside a cell. For band 2 of three, y is 76.86 + 12.86 * 2.5, cut to
        // 109.
        const int y = int(38.43 * 2 + band * (bands.at(i) + 0.5)); // third day row
        QCOMPARE(picture.pixelColor(105, y).rgb(), board->typeColour(types[i]).rgb());
    }
}

void TestNewDVRScheduleBoard::typeColoursAreTheBoardsOwn_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("type 0") << 0 << QColor(0, 150, 30);
    QTest::newRow("type 1") << 1 << QColor(180, 150, 0);
    QTest::newRow("type 2") << 2 << QColor(200, 0, 0);
    // Type 3 is not in the 0x87 set, so this row checks only the colour lookup and stops before
    // the drawing part.
    QTest::newRow("type 3") << 3 << QColor(50, 160, 225);
    // Violet for type 7 on every schedule page that uses the board.
    QTest::newRow("type 7") << 7 << QColor(153, 51, 255);
}

// Each type's cells are painted in the board's colour of that type, fully opaque.
void TestNewDVRScheduleBoard::typeColoursAreTheBoardsOwn()
{
    QFETCH(int, type);
    QFETCH(QColor, colour);
    Rig rig{uchar(0x87)};
    NewDVRScheduleBoard *board = rig.board();
    // rgba() includes alpha, so a translucent colour with the right red, green and blue would fail
    // here.
    QCOMPARE(board->typeColour(type).rgba(), colour.rgba());
    const int band = board->bandOf(type);
    if (band < 0)
        return; // not a band of this board
    CapturePlanParam record{};
    std::memset(record.schedule, 0xFF, sizeof record.schedule);
    rig.frame->setScheduleData(&record.schedule[0][0]);
    const QImage picture = board->grab().toImage();
    const double height = kBoardHeight / (7.0 * board->typeCount());
    // With four types a band is 9.64 pixels high, so type 7 in band 3 is sampled at 76.86 + 9.64 *
    // 3.5, cut to 110.
    const int y = int(38.43 * 2 + height * (band + 0.5));
    QCOMPARE(picture.pixelColor(105, y).rgb(), colour.rgb());
}

void TestNewDVRScheduleBoard::oneReportPerArmingAndClicksReportToo()
{
    Rig rig(0x03);
    CapturePlanParam record{};
    rig.frame->setScheduleData(&record.schedule[0][0]);

    // Not armed (the page is filling its form): nothing is reported, the cells still change.
    drag(rig.board(), QPoint(20, 20), QPoint(60, 60));
    // Pending events are delivered before counting; otherwise a report still in the queue would be
    // missed and the zero would prove nothing.
    drainPostedEvents();
    QCOMPARE(rig.page->edits, 0);
    // The drag covers columns 1 to 5 of rows 0 and 1. No type was chosen, so this also shows that
    // a new board paints type 0.
    QVERIFY(record.schedule[0][1] & 0x01);

    editArmed = true;
    drag(rig.board(), QPoint(20, 20), QPoint(60, 60));
    drag(rig.board(), QPoint(200, 200), QPoint(260, 250));
    drainPostedEvents();
    // Two drags changed cells, but only the first is reported until setReported(false) arms the
    // board again.
    QCOMPARE(rig.page->edits, 1);
    QCOMPARE(rig.shell.reports, 1);
    QVERIFY(pageModified[50]);

    // Re-armed after a save: a plain click reports, also on the top-left pixel.
    rig.frame->setReported(false);
    drag(rig.board(), QPoint(0, 0), QPoint(0, 0), false);
    drainPostedEvents();
    QCOMPARE(rig.page->edits, 2);
    // Neither earlier drag reached column 0, so this click turns the cell on.
    QCOMPARE(record.schedule[0][0] & 0x01, 0x01);
    // A second click without arming again must leave the count at 2.
    drag(rig.board(), QPoint(0, 0), QPoint(0, 0), false);
    drainPostedEvents();
    QCOMPARE(rig.page->edits, 2);

    // A right button paints nothing and reports nothing.
    rig.frame->setReported(false);
    const CapturePlanParam before = record;
    mouse(rig.board(), QEvent::MouseButtonPress, QPoint(300, 100), Qt::RightButton);
    mouse(rig.board(), QEvent::MouseButtonRelease, QPoint(300, 100), Qt::RightButton);
    drainPostedEvents();
    QCOMPARE(rig.page->edits, 2);
    // Compares the whole record, header included, with the copy taken just before the press.
    QVERIFY(std::memcmp(&record, &before, sizeof record) == 0);
}

void TestNewDVRScheduleBoard::unboundBoardIgnoresTheMouse()
{
    Rig rig(0x87);
    // Armed on purpose, so that the missing schedule is the only thing left to hold a report back.
    editArmed = true;
    drag(rig.board(), QPoint(20, 20), QPoint(300, 200));
    drainPostedEvents();
    QCOMPARE(rig.page->edits, 0);
    // A drag without a schedule must not use up the one report either, or the first real change
    // after binding would go unnoticed.
    QVERIFY(!rig.board()->reported());
    // Bound and unbound again: the bytes are no longer touched.
    CapturePlanParam record{};
    rig.frame->setScheduleData(&record.schedule[0][0]);
    // A null pointer unbinds the board.
    rig.frame->setScheduleData(nullptr);
    drag(rig.board(), QPoint(20, 20), QPoint(300, 200));
    const CapturePlanParam zero{};
    QVERIFY(std::memcmp(&record, &zero, sizeof record) == 0);
}

void TestNewDVRScheduleBoard::emailLayoutAndAnalysisDrawing_data()
{
    QTest::addColumn<int>("typeSet");
    QTest::addColumn<bool>("email");
    QTest::addColumn<bool>("analysisBit0");
    QTest::addColumn<QList<int>>("bands"); // band of types 0, 1, 2, 3, 7 (-1: not shown)
    QTest::addColumn<QList<int>>("bits");  // the bit each type is drawn from
    const QList<int> plain{0, 1, 2, 3, 7};
    // In the e-mail layout type 7 is drawn from bit 5; the other types keep the bit of their own
    // number.
    const QList<int> email{0, 1, 2, 3, 5};
    QTest::newRow("e-mail 0 2") << 0x05 << true << false << QList<int>{0, -1, 1, -1, -1} << email;
    QTest::newRow("e-mail 0 2 3") << 0x0D << true << false << QList<int>{0, -1, 1, 2, -1} << email;
    QTest::newRow("e-mail 0 2 7") << 0x85 << true << false << QList<int>{0, -1, 1, -1, 2} << email;
    // In this layout type 2 comes before type 1, so the bands do not follow the type numbers as
    // they do in the record row with the same set.
    QTest::newRow("e-mail 0 1 2 7") << 0x87 << true << false << QList<int>{0, 2, 1, -1, 3} << email;
    QTest::newRow("e-mail 0 1 2 3") << 0x0F << true << false << QList<int>{0, 2, 1, 3, -1} << email;
    QTest::newRow("e-mail 0 2 3 7") << 0x8D << true << false << QList<int>{0, -1, 1, 2, 3} << email;
    // With all five types shown, the order is by type number again.
    QTest::newRow("e-mail every type") << 0x8F << true << false << QList<int>{0, 1, 2, 3, 4} << email;
    QTest::newRow("record 0 1 2 7") << 0x87 << false << false << QList<int>{0, 1, 2, -1, 3} << plain;
    QTest::newRow("analysis from bit 3") << 0x08 << false << false << QList<int>{-1, -1, -1, 0, -1} << plain;
    // The flag moves only type 3, from bit 3 to bit 0; its band stays the same.
    QTest::newRow("analysis from bit 0") << 0x08 << false << true << QList<int>{-1, -1, -1, 0, -1}
                                         << QList<int>{0, 1, 2, 0, 7};
}

void TestNewDVRScheduleBoard::emailLayoutAndAnalysisDrawing()
{
    QFETCH(int, typeSet);
    QFETCH(bool, email);
    QFETCH(bool, analysisBit0);
    QFETCH(QList<int>, bands);
    QFETCH(QList<int>, bits);
    Rig rig{uchar(typeSet)};
    NewDVRScheduleBoard *board = rig.board();
    // Set after construction but before bandOf is asked, since the layout decides the bands.
    rig.frame->setEmailLayout(email);
    const int types[] = {0, 1, 2, 3, 7};
    int shown = 0;
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(board->bandOf(types[i]), bands.at(i));
        shown += bands.at(i) >= 0 ? 1 : 0;
    }
    QCOMPARE(board->typeCount(), shown);
    // Day row 2 of each shown type carries only its drawing bit; row 4 every other bit. The
    // type's band is filled in row 2 and left empty in row 4.
    const double band = kBoardHeight / (7.0 * shown);
    for (int i = 0; i < 5; ++i) {
        if (bands.at(i) < 0)
            continue;
        CapturePlanParam only{};
        for (int c = 0; c < 48; ++c) {
            // For type 7 in the e-mail layout row 2 holds 0x20 and row 4 holds 0xDF. A board
            // reading bit 7 instead would leave row 2 empty and fill row 4, failing both checks.
            only.schedule[2][c] = uint8_t(1u << bits.at(i));
            only.schedule[4][c] = uint8_t(~(1u << bits.at(i)));
        }
        rig.frame->setScheduleData(&only.schedule[0][0], analysisBit0);
        const QImage picture = board->grab().toImage();
        const double rowHeight = (kBoardHeight - 1) / 7.0;
        // Offset within a day row; the row's own top is added for each of the two samples.
        const int y = int(band * (bands.at(i) + 0.5));
        QCOMPARE(picture.pixelColor(105, int(rowHeight * 2) + y).rgb(), board->typeColour(types[i]).rgb());
        QVERIFY(picture.pixelColor(105, int(rowHeight * 4) + y).rgb() != board->typeColour(types[i]).rgb());
    }
}

// The test class is declared in this .cpp, so its moc output has to be included here as well.
QTEST_MAIN(TestNewDVRScheduleBoard)
#include "tst_newdvrscheduleboard.moc"
