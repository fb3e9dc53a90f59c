// The 24-hour time line: geometry per zoom level, the time under a point, record bars from
// search entries, scrolling and the ruler-band drag, clicks that move playback, and a ruler too
// narrow for its scale.
#include "common/uitexttable.h"
#include "liveview/livesupport.h"
#include "playback/recordsegment.h"
#include "playback/widget_playback_timectrl.h"
#include "programdir.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>
#include <QTimeZone>

namespace {

// Each side of the scale takes 80 pixels, so (1000 - 160) / 12 gives exactly 70 per unit with
// nothing left over. The pixel positions written out in the tests below depend on this width.
constexpr int kWidth = 1000; // 840 pixels of scale: 70 per unit, right margin 80
// Any valid date would do, as the control's results are compared as times of day. Start and end of
// an entry must share it, though.
const QDate kDay(2026, 3, 14);

// Text that does not match the format gives an invalid QTime instead of an error, so a typing slip
// in a test spec shows up only later, as an entry that cannot be read back.
QTime hms(const QString &text)
{
    return QTime::fromString(text, QStringLiteral("HH:mm:ss"));
}

// "01:00:00-02:00:00/1" → a segment of that span and record type, built from a search entry.
RecordSegment segmentOf(const QString &spec, QRgb colour = 0xff10aa10)
{
    // The type may be left out: without a slash, value(1, ...) falls back to "1". The dash between
    // the two times is required, because times[1] is read without a check.
    const QStringList typeSplit = spec.split(QLatin1Char('/'));
    const QStringList times = typeSplit[0].split(QLatin1Char('-'));
    RecordFileEntry e;
    e.channel = 0;
    // UTC has no clock changes, so every time of the day exists once and the result does not
    // depend on the machine's zone.
    e.start = QDateTime(kDay, hms(times[0]), Qt::UTC);
    e.end = QDateTime(kDay, hms(times[1]), Qt::UTC);
    e.recordType = typeSplit.value(1, QStringLiteral("1")).toInt();
    e.size = 1234;
    RecordFileEntry parsed;
    // The entry goes through its byte form and back, so the segments used by the tests are limited
    // to what a real search entry can carry. If the bytes are refused, a default segment is
    // returned, and the test's later comparisons then fail.
    if (!RecordFileEntry::fromBytes(e.toBytes(), &parsed))
        return {};
    RecordSegment s;
    s.colour = colour;
    s.entry = parsed;
    return s;
}

void sendMouse(QWidget *w, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons = Qt::LeftButton)
{
    // Qt's convention is that a move names no button as its cause and reports held buttons only in
    // the buttons argument. A release likewise no longer lists the released button, which is why
    // callers pass Qt::NoButton for it.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    // sendEvent delivers at once, so the event can live on the stack and the control's new state
    // can be checked on the next line.
    QApplication::sendEvent(w, &e);
}

// Press and release fall on the same point with no move in between, so this also covers a control
// that has seen no earlier hover.
void click(QWidget *w, QPoint pos)
{
    sendMouse(w, QEvent::MouseButtonPress, pos);
    sendMouse(w, QEvent::MouseButtonRelease, pos, Qt::NoButton);
}

// Gives a y 12 pixels below the top of a row, well inside it. The argument is the row's place on
// screen, not the cell number: with nine cells only row 0 exists, whichever cell it shows.
int rowY(int position)
{
    return Widget_Playback_TimeCtrl::kHeadHeight + Widget_Playback_TimeCtrl::kRowHeight * position + 12;
}

// Owns a parentless control by value, so each test starts from level 0 with no records and the
// widget goes away at the end of the test.
struct Ruler
{
    Widget_Playback_TimeCtrl ctrl{nullptr, 4};
    explicit Ruler(int width = kWidth, int windows = 4)
    {
        // The window count comes first because it sets the height, which the resize then reads
        // back and keeps. Showing comes last: Qt holds back the resize event of a hidden widget
        // until it is shown, and later resizes then take effect at once.
        ctrl.setWindowCount(windows);
        ctrl.resize(width, ctrl.height());
        ctrl.show();
    }
};

} // namespace

// Qt Test runs the private slots as tests and calls a slot once for each row of its matching _data
// slot. Tests of the control build their own Ruler, so they share only process-wide state: the
// loaded text table and the notice sink.
class TestPlaybackTimeCtrl : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void entriesReadBackWhole_data();
    void entriesReadBackWhole();
    void geometryPerZoomLevel_data();
    void geometryPerZoomLevel();
    void heightFollowsTheCellCount();
    void wholeDayTicksAtLevelZero();
    void scrollingStopsAtTheDayEnds();
    void zoomKeepsTheLeftEnd_data();
    void zoomKeepsTheLeftEnd();
    void rulerDragPansTheView();
    void barsFromSearchEntries_data();
    void barsFromSearchEntries();
    void oneRowShowsTheCurrentCell();
    void clickInARowMovesPlayback_data();
    void clickInARowMovesPlayback();
    void synchronousClickUsesTheLatestEnd();
    void hoverTextFollowsTheMouse();
    void dragOfTheHeadLeavesNoHoverTime();
    void seekIntoAGapIsRefusedWithAWord();
    void narrowRulerStaysQuiet();
    void pointerFollowsThePlayTime();
};

void TestPlaybackTimeCtrl::initTestCase()
{
    // Runs once before the other slots. The gap test compares a notice with text 8007, so the
    // table has to be loaded by then.
    loadUiTextTable((orvadexProgramDir() + QStringLiteral("/Language/ENU.xml")));
}

void TestPlaybackTimeCtrl::entriesReadBackWhole_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("ok");
    RecordFileEntry e;
    e.channel = 3;
    e.start = QDateTime(kDay, QTime(10, 0), Qt::UTC);
    e.end = QDateTime(kDay, QTime(10, 20), Qt::UTC);
    e.recordType = 4;
    e.size = 39337616;
    const QByteArray good = e.toBytes();
    QTest::newRow("whole entry") << good << true;
    // A whole entry is 28 bytes. The reader must refuse both 27 and 29, so the length has to match
    // exactly and a longer buffer is not cut down to fit.
    QTest::newRow("one byte short") << good.left(27) << false;
    QTest::newRow("one byte long") << good + QByteArray(1, '\0') << false;
    QByteArray badMonth = good;
    // Length and all other fields stay good here, so only a range check on the month can refuse
    // the entry. The hour row below does the same with 24, one past the last valid hour.
    badMonth[6] = char(13);
    QTest::newRow("month 13") << badMonth << false;
    QByteArray badHour = good;
    badHour[20 - 4] = char(24); // end hour
    QTest::newRow("hour 24") << badHour << false;
}

void TestPlaybackTimeCtrl::entriesReadBackWhole()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, ok);
    RecordFileEntry out;
    // A marker that no row's entry contains. If it survives a refused read, the output was left
    // alone rather than filled in part before the bad field was found.
    out.recordType = -7;
    QCOMPARE(RecordFileEntry::fromBytes(bytes, &out), ok);
    if (ok) {
        QCOMPARE(out.channel, 3);
        QCOMPARE(out.start.time(), QTime(10, 0));
        QCOMPARE(out.end.time(), QTime(10, 20));
        QCOMPARE(out.recordType, 4);
        QCOMPARE(out.size, 39337616u);
    } else {
        QCOMPARE(out.recordType, -7); // nothing taken from a bad entry
    }
}

void TestPlaybackTimeCtrl::geometryPerZoomLevel_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("units");
    QTest::addColumn<QString>("halfUnit");  // time half a unit right of the scale's left end
    QTest::addColumn<QString>("lastPixel"); // time at the scale's last pixel
    QTest::addColumn<QString>("centre");
    // Units are 1440 minutes divided by the unit length, and 12 of them are visible. The last
    // pixel is 839/840 of the span: at level 0 that is 86297.1 seconds, or 23:58:17.
    QTest::newRow("level 0: the whole day") << 0 << 120 << 12 << "01:00:00" << "23:58:17" << "12:00:00";
    QTest::newRow("level 1: 12 hours") << 1 << 60 << 24 << "00:30:00" << "11:59:08" << "06:00:00";
    QTest::newRow("level 2: 6 hours") << 2 << 30 << 48 << "00:15:00" << "05:59:34" << "03:00:00";
    QTest::newRow("level 3: 3 hours") << 3 << 15 << 96 << "00:07:30" << "02:59:47" << "01:30:00";
    QTest::newRow("level 4: 2 hours") << 4 << 10 << 144 << "00:05:00" << "01:59:51" << "01:00:00";
    // The last pixel is at 839/840 of 3600 seconds, which is 3595.7. The expected 00:59:55 shows
    // that timeAt drops the fraction and does not round.
    QTest::newRow("level 5: 1 hour") << 5 << 5 << 288 << "00:02:30" << "00:59:55" << "00:30:00";
}

void TestPlaybackTimeCtrl::geometryPerZoomLevel()
{
    QFETCH(int, level);
    QFETCH(int, minutes);
    QFETCH(int, units);
    QFETCH(QString, halfUnit);
    QFETCH(QString, lastPixel);
    QFETCH(QString, centre);
    Ruler r;
    // Clicking the real button also checks that it is connected; other tests call btnZoomOut
    // directly. Despite its name, each step raises the level and shows a shorter span.
    for (int i = 0; i < level; ++i)
        r.ctrl.zoomOutButton()->click();
    QCOMPARE(r.ctrl.zoomLevel(), level);
    QCOMPARE(r.ctrl.unitWidth(), 70);
    QCOMPARE(r.ctrl.rightMargin(), 80);
    QCOMPARE(r.ctrl.unitMinutes(), minutes);
    QCOMPARE(r.ctrl.unitCount(), units);
    QCOMPARE(r.ctrl.firstUnit(), 0);
    QCOMPARE(r.ctrl.lastUnit(), 12);
    // x = 80 is the scale's left end. The scale is half open: pixel 80 has a time, while 80 + 840
    // = 920 already lies outside, as the checks below confirm.
    QCOMPARE(r.ctrl.timeAt(80), QTime(0, 0));
    QCOMPARE(r.ctrl.timeAt(80 + 35).toString(QStringLiteral("HH:mm:ss")), halfUnit);
    QCOMPARE(r.ctrl.timeAt(80 + 12 * 70 - 1).toString(QStringLiteral("HH:mm:ss")), lastPixel);
    QCOMPARE(r.ctrl.centreTime().toString(QStringLiteral("HH:mm:ss")), centre);
    // Off the scale on both sides there is no time.
    QVERIFY(!r.ctrl.timeAt(79).isValid());
    QVERIFY(!r.ctrl.timeAt(80 + 12 * 70).isValid());
    // The ruler buttons sit in the ruler band.
    QCOMPARE(r.ctrl.leftButton()->geometry(), QRect(48, 5, 20, 20));
    QCOMPARE(r.ctrl.rightButton()->geometry(), QRect(kWidth - 72, 5, 20, 20));
    QCOMPARE(r.ctrl.zoomOutButton()->geometry(), QRect(kWidth - 48, 5, 20, 20));
    QCOMPARE(r.ctrl.zoomInButton()->geometry(), QRect(kWidth - 24, 5, 20, 20));
}

void TestPlaybackTimeCtrl::heightFollowsTheCellCount()
{
    Ruler r;
    // Four cells give four rows, while nine cells and one cell both give a single row. The
    // difference of 75 pixels is three rows of 25.
    QCOMPARE(r.ctrl.height(), 130);
    r.ctrl.setWindowCount(9);
    QCOMPARE(r.ctrl.height(), 55);
    r.ctrl.setWindowCount(1);
    QCOMPARE(r.ctrl.height(), 55);
    // A width that does not divide by 12 leaves the rest on the right.
    r.ctrl.resize(1005, 55);
    QCOMPARE(r.ctrl.unitWidth(), 70);
    // 1005 - 160 leaves 845, which is 12 units of 70 and 5 over. The right margin grows to 85 and
    // the scale's left end stays at 80.
    QCOMPARE(r.ctrl.rightMargin(), 85);
}

void TestPlaybackTimeCtrl::wholeDayTicksAtLevelZero()
{
    Ruler r;
    const QStringList labels = r.ctrl.tickLabels();
    // Twelve units have thirteen tick marks, since both ends are labelled. The last one is
    // midnight again and reads 00:00, not 24:00.
    QCOMPARE(labels.size(), 13);
    QCOMPARE(labels.first(), QStringLiteral("00:00"));
    QCOMPARE(labels[1], QStringLiteral("02:00"));
    QCOMPARE(labels[11], QStringLiteral("22:00"));
    QCOMPARE(labels.last(), QStringLiteral("00:00"));
    // Level 0 cannot scroll.
    r.ctrl.rightButton()->click();
    r.ctrl.leftButton()->click();
    // A null QTime does not equal QTime(0, 0). The test accepts either form for a view that starts
    // at midnight.
    QCOMPARE(r.ctrl.viewStart().isValid() ? r.ctrl.viewStart() : QTime(0, 0), QTime(0, 0));
    QCOMPARE(r.ctrl.firstUnit(), 0);
    QVERIFY(!r.ctrl.grab().isNull());
}

void TestPlaybackTimeCtrl::scrollingStopsAtTheDayEnds()
{
    Ruler r;
    r.ctrl.btnZoomOut();
    QCOMPARE(r.ctrl.tickLabels().first(), QStringLiteral("00:00"));
    QCOMPARE(r.ctrl.tickLabels().last(), QStringLiteral("12:00"));
    // Twenty steps are more than the twelve that fit. A 12-hour view can start no later than
    // 12:00, so the surplus steps must have no effect; the loop further down does the same at the
    // other end.
    for (int i = 0; i < 20; ++i)
        r.ctrl.btnForward();
    QCOMPARE(r.ctrl.viewStart(), QTime(12, 0));
    QCOMPARE(r.ctrl.firstUnit(), 12);
    QCOMPARE(r.ctrl.lastUnit(), 24);
    QCOMPARE(r.ctrl.tickLabels().last(), QStringLiteral("00:00"));
    QCOMPARE(r.ctrl.timeAt(80 + 12 * 70 - 1), QTime(23, 59, 8));
    // btnNext goes to earlier times and btnForward to later ones, one unit per call.
    r.ctrl.btnNext();
    QCOMPARE(r.ctrl.viewStart(), QTime(11, 0));
    for (int i = 0; i < 20; ++i)
        r.ctrl.btnNext();
    QCOMPARE(r.ctrl.viewStart(), QTime(0, 0));
    QCOMPARE(r.ctrl.firstUnit(), 0);
}

void TestPlaybackTimeCtrl::zoomKeepsTheLeftEnd_data()
{
    QTest::addColumn<int>("forwardAtLevel1");
    QTest::addColumn<int>("finerSteps");
    QTest::addColumn<QTime>("viewStart");
    QTest::addColumn<int>("firstUnit");
    // Ten one-hour steps put the left end at 10:00. The unit then shrinks to 30 minutes, so the
    // same time becomes unit 20. In the next row four steps reach 5-minute units, and 12:00 is 720
    // / 5 = 144.
    QTest::newRow("10:00 to 6 hours") << 10 << 1 << QTime(10, 0) << 20;
    QTest::newRow("12:00 to 1 hour") << 12 << 4 << QTime(12, 0) << 144;
    // The whole day has only one possible start, so zooming back to level 0 must drop the 12:00
    // start instead of keeping it.
    QTest::newRow("12:00 back to the whole day") << 12 << -1 << QTime(0, 0) << 0;
}

void TestPlaybackTimeCtrl::zoomKeepsTheLeftEnd()
{
    QFETCH(int, forwardAtLevel1);
    QFETCH(int, finerSteps);
    QFETCH(QTime, viewStart);
    QFETCH(int, firstUnit);
    Ruler r;
    r.ctrl.btnZoomOut();
    for (int i = 0; i < forwardAtLevel1; ++i)
        r.ctrl.btnForward();
    for (int i = 0; i < std::abs(finerSteps); ++i) {
        if (finerSteps > 0)
            r.ctrl.btnZoomOut();
        else
            r.ctrl.btnZoomIn();
    }
    QCOMPARE(r.ctrl.viewStart(), viewStart);
    QCOMPARE(r.ctrl.firstUnit(), firstUnit);
    QCOMPARE(r.ctrl.lastUnit(), firstUnit + 12);
    QCOMPARE(r.ctrl.offset(), 0);
}

void TestPlaybackTimeCtrl::rulerDragPansTheView()
{
    Ruler r;
    // At level 0 the drag does nothing.
    sendMouse(&r.ctrl, QEvent::MouseButtonPress, {500, 15});
    sendMouse(&r.ctrl, QEvent::MouseMove, {560, 15});
    sendMouse(&r.ctrl, QEvent::MouseButtonRelease, {560, 15}, Qt::NoButton);
    QCOMPARE(r.ctrl.offset(), 0);

    r.ctrl.btnZoomOut();
    r.ctrl.btnForward();
    r.ctrl.btnForward(); // 02:00 to 14:00
    sendMouse(&r.ctrl, QEvent::MouseButtonPress, {500, 15});
    sendMouse(&r.ctrl, QEvent::MouseMove, {530, 15});
    QCOMPARE(r.ctrl.offset(), 30);
    QCOMPARE(r.ctrl.viewStart(), QTime(2, 0));
    // With the scale shifted 30 pixels to the right, the thirteenth tick falls beyond its right
    // end, so one label fewer than usual remains.
    QCOMPARE(r.ctrl.tickLabels().size(), 12);
    // The scale's left end lies 30/70 of an hour before 02:00.
    QCOMPARE(r.ctrl.viewStartSeconds(), int(7200 - 30.0 / 70 * 3600 + 0.5));
    // A further 50 pixels passes a whole unit: the view start moves an hour earlier.
    sendMouse(&r.ctrl, QEvent::MouseMove, {580, 15});
    QCOMPARE(r.ctrl.viewStart(), QTime(1, 0));
    QCOMPARE(r.ctrl.firstUnit(), 1);
    // 30 + 50 = 80 pixels is one unit of 70 and 10 over. The whole unit goes into the view start
    // and the rest stays as the offset, so the offset stays below one unit.
    QCOMPARE(r.ctrl.offset(), 10);
    // Dragging left past the offset moves the view an hour later again.
    sendMouse(&r.ctrl, QEvent::MouseMove, {560, 15});
    QCOMPARE(r.ctrl.viewStart(), QTime(2, 0));
    // 10 - 20 would be -10, so a unit is borrowed: the view start goes back to 02:00 and the
    // offset becomes 60. This equals the total drag from 500 to 560.
    QCOMPARE(r.ctrl.offset(), 60);
    sendMouse(&r.ctrl, QEvent::MouseButtonRelease, {560, 15}, Qt::NoButton);
    // Without the button down a move only shows the time.
    sendMouse(&r.ctrl, QEvent::MouseMove, {600, 15});
    QCOMPARE(r.ctrl.viewStart(), QTime(2, 0));
}

void TestPlaybackTimeCtrl::barsFromSearchEntries_data()
{
    QTest::addColumn<QStringList>("segments");
    QTest::addColumn<QList<int>>("bars"); // x1, x2 pairs
    // At level 0, 35 pixels an hour from x = 80.
    QTest::newRow("one hour") << QStringList{"01:00:00-02:00:00/1"} << QList<int>{115, 150};
    QTest::newRow("an overlapping later segment starts at the earlier end")
        << QStringList{"01:00:00-02:00:00/1", "01:30:00-03:00:00/4"} << QList<int>{115, 150, 150, 185};
    QTest::newRow("a segment inside the earlier one is not drawn")
        << QStringList{"01:00:00-03:00:00/1", "02:10:00-02:50:00/1", "04:00:00-05:00:00/1"}
        << QList<int>{115, 185, 220, 255};
    QTest::newRow("a short alarm keeps its pixel against a later plain recording")
        << QStringList{"04:00:00-04:00:10/2", "04:00:10-04:30:00/1"} << QList<int>{220, 221, 221, 238};
    QTest::newRow("a plain recording may be covered by a later alarm")
        << QStringList{"04:00:00-04:00:10/1", "04:00:10-04:30:00/2"} << QList<int>{220, 221, 220, 238};
    QTest::newRow("the day's last recording ends at the scale's end")
        << QStringList{"23:00:00-23:59:59/1"} << QList<int>{885, 920};
}

void TestPlaybackTimeCtrl::barsFromSearchEntries()
{
    QFETCH(QStringList, segments);
    QFETCH(QList<int>, bars);
    Ruler r;
    for (const QString &s : segments)
        r.ctrl.addRecord(2, segmentOf(s));
    // Counts the stored segments, not the bars: in the row with a hidden segment this is 3
    // although only two bars come out.
    QCOMPARE(r.ctrl.recordCount(2), segments.size());
    QList<int> got;
    for (const auto &b : r.ctrl.barsOfRow(2))
        got << b.x1 << b.x2;
    QCOMPARE(got, bars);
    // The bars carry their segments' colours and the row paints.
    QVERIFY(!r.ctrl.grab().isNull());
    r.ctrl.clearRecords(2);
    QCOMPARE(r.ctrl.recordCount(2), 0);
    QVERIFY(r.ctrl.barsOfRow(2).isEmpty());
}

void TestPlaybackTimeCtrl::oneRowShowsTheCurrentCell()
{
    Ruler r(kWidth, 9);
    r.ctrl.addRecord(2, segmentOf(QStringLiteral("06:00:00-08:00:00/1"), 0xffff0000));
    r.ctrl.setCurrentWindow(2);
    const QImage shot = r.ctrl.grab().toImage();
    // The bar of the current cell's row is drawn on the one row (top of the bar in red).
    const QColor top = shot.pixelColor(80 + 6 * 35 + 10, 32);
    QVERIFY2(top.red() > 200 && top.green() < 60, qPrintable(top.name()));
    QSignalSpy spy(&r.ctrl, &Widget_Playback_TimeCtrl::SendChangePos);
    click(&r.ctrl, {80 + 7 * 35, rowY(0)});
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy[0][0].toTime(), QTime(7, 0));
    // The click lands on screen row 0, but the signal must name cell 2, the one that row currently
    // stands for.
    QCOMPARE(spy[0][1].toInt(), 2);
    // Without a current cell nothing is drawn and nothing is asked.
    r.ctrl.setCurrentWindow(-1);
    QVERIFY(!r.ctrl.grab().isNull());
    click(&r.ctrl, {80 + 7 * 35, rowY(0)});
    QCOMPARE(spy.size(), 1);
}

void TestPlaybackTimeCtrl::clickInARowMovesPlayback_data()
{
    QTest::addColumn<int>("pressRow");
    QTest::addColumn<int>("pressX");
    QTest::addColumn<int>("releaseRow");
    QTest::addColumn<int>("releaseX");
    QTest::addColumn<int>("signalRow"); // -2: no signal
    QTest::addColumn<QTime>("time");
    QTest::newRow("click inside the recordings") << 1 << 150 << 1 << 150 << 1 << QTime(2, 0);
    // The press is at 02:00 and the release at 03:00. The expected 03:00 shows that the release
    // point decides the time.
    QTest::newRow("drag along the row") << 1 << 150 << 1 << 185 << 1 << QTime(3, 0);
    // x = 255 is 05:00, an hour after the row's last segment ends, so there is nothing to play
    // from there.
    QTest::newRow("click after the last segment") << 1 << 80 + 5 * 35 << 1 << 80 + 5 * 35 << -2 << QTime();
    QTest::newRow("drag into another row") << 1 << 150 << 2 << 150 << -2 << QTime();
    QTest::newRow("row without segments") << 3 << 150 << 3 << 150 << -2 << QTime();
}

void TestPlaybackTimeCtrl::clickInARowMovesPlayback()
{
    QFETCH(int, pressRow);
    QFETCH(int, pressX);
    QFETCH(int, releaseRow);
    QFETCH(int, releaseX);
    QFETCH(int, signalRow);
    QFETCH(QTime, time);
    Ruler r;
    r.ctrl.addRecord(1, segmentOf(QStringLiteral("01:00:00-04:00:00/1")));
    r.ctrl.addRecord(2, segmentOf(QStringLiteral("01:00:00-04:00:00/1")));
    QSignalSpy spy(&r.ctrl, &Widget_Playback_TimeCtrl::SendChangePos);
    sendMouse(&r.ctrl, QEvent::MouseButtonPress, {pressX, rowY(pressRow)});
    // This holds for every data row, including the row without segments: a press in a row starts a
    // drag, and whether a seek is possible is decided later.
    QVERIFY(r.ctrl.isDragging());
    sendMouse(&r.ctrl, QEvent::MouseMove, {releaseX, rowY(releaseRow)});
    // Moving into another row ends the drag straight away, before the button is released, so the
    // release that follows has nothing to send.
    QCOMPARE(r.ctrl.isDragging(), releaseRow == pressRow);
    sendMouse(&r.ctrl, QEvent::MouseButtonRelease, {releaseX, rowY(releaseRow)}, Qt::NoButton);
    QVERIFY(!r.ctrl.isDragging());
    if (signalRow == -2) {
        QCOMPARE(spy.size(), 0);
    } else {
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy[0][0].toTime(), time);
        QCOMPARE(spy[0][1].toInt(), signalRow);
    }
}

void TestPlaybackTimeCtrl::synchronousClickUsesTheLatestEnd()
{
    Ruler r;
    r.ctrl.addRecord(0, segmentOf(QStringLiteral("01:00:00-02:00:00/1")));
    r.ctrl.addRecord(3, segmentOf(QStringLiteral("01:00:00-06:00:00/1")));
    r.ctrl.setPlaying(0, true, true);
    QVERIFY(r.ctrl.isSync());
    QSignalSpy spy(&r.ctrl, &Widget_Playback_TimeCtrl::SendChangePos);
    click(&r.ctrl, {80 + 5 * 35, rowY(0)}); // 05:00, after row 0's end but before row 3's
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy[0][0].toTime(), QTime(5, 0));
    // In synchronous mode the signal carries -1 in place of a row, because the seek applies to all
    // cells together. Which row was clicked no longer matters.
    QCOMPARE(spy[0][1].toInt(), -1);
    click(&r.ctrl, {80 + 7 * 35, rowY(2)}); // 07:00: after every row's end
    QCOMPARE(spy.size(), 1);
    r.ctrl.setPlayTime(0, 3, 0, 0, true);
    QCOMPARE(r.ctrl.syncTime(), QTime(3, 0));
    QCOMPARE(r.ctrl.playTime(0), QTime()); // the rows keep their own times
}

void TestPlaybackTimeCtrl::hoverTextFollowsTheMouse()
{
    Ruler r;
    sendMouse(&r.ctrl, QEvent::MouseMove, {150, 10}, Qt::NoButton);
    QCOMPARE(r.ctrl.hoverText(), QStringLiteral("02:00:00"));
    // x = 885 is 805 pixels into the scale, and at 35 pixels an hour that is 23:00. The hover time
    // depends on x alone, so a row without records shows it as well.
    sendMouse(&r.ctrl, QEvent::MouseMove, {80 + 11 * 70 + 35, rowY(3)}, Qt::NoButton);
    QCOMPARE(r.ctrl.hoverText(), QStringLiteral("23:00:00"));
    sendMouse(&r.ctrl, QEvent::MouseMove, {20, rowY(1)}, Qt::NoButton);
    QCOMPARE(r.ctrl.hoverText(), QString());
    sendMouse(&r.ctrl, QEvent::MouseMove, {150, 10}, Qt::NoButton);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&r.ctrl, &leave);
    QCOMPARE(r.ctrl.hoverText(), QString());
}

void TestPlaybackTimeCtrl::dragOfTheHeadLeavesNoHoverTime()
{
    Ruler r;
    r.ctrl.btnZoomIn();
    sendMouse(&r.ctrl, QEvent::MouseMove, {150, 10}, Qt::NoButton);
    QVERIFY(!r.ctrl.hoverText().isEmpty());
    // While the head is dragged the scale moves under the pointer: no second red time.
    sendMouse(&r.ctrl, QEvent::MouseButtonPress, {150, 10});
    sendMouse(&r.ctrl, QEvent::MouseMove, {190, 10});
    QCOMPARE(r.ctrl.hoverText(), QString());
    sendMouse(&r.ctrl, QEvent::MouseMove, {120, 10});
    QCOMPARE(r.ctrl.hoverText(), QString());
    sendMouse(&r.ctrl, QEvent::MouseButtonRelease, {120, 10}, Qt::NoButton);
    QCOMPARE(r.ctrl.hoverText(), QString());
    // A plain move afterwards names the time under the pointer again.
    sendMouse(&r.ctrl, QEvent::MouseMove, {150, 10}, Qt::NoButton);
    QVERIFY(!r.ctrl.hoverText().isEmpty());
}

void TestPlaybackTimeCtrl::seekIntoAGapIsRefusedWithAWord()
{
    Ruler r;
    r.ctrl.addRecord(1, segmentOf(QStringLiteral("01:00:00-02:00:00/1")));
    r.ctrl.addRecord(1, segmentOf(QStringLiteral("03:00:00-04:00:00/1")));
    QStringList notices;
    LiveNotice::setSink([&notices](const QString &text, int) { notices << text; });
    // The sink is process-wide and refers to the local list. A failing QCOMPARE returns from the
    // function early, so the reset is tied to the scope. Being declared after the list, the guard
    // runs before the list is destroyed.
    const auto unsink = qScopeGuard([] { LiveNotice::setSink(nullptr); });
    QSignalSpy spy(&r.ctrl, &Widget_Playback_TimeCtrl::SendChangePos);
    click(&r.ctrl, {80 + 2 * 35 + 17, rowY(1)}); // about 02:30, between the two recordings
    QCOMPARE(spy.size(), 0);
    QCOMPARE(notices.size(), 1);
    // The text holds a placeholder that is filled in when the notice is sent, so only the part
    // before the first percent sign can be compared.
    QVERIFY(notices.first().startsWith(uiText(8007).section(QLatin1Char('%'), 0, 0)));
    click(&r.ctrl, {80 + 3 * 35, rowY(1)}); // 03:00, inside the second
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy[0][0].toTime(), QTime(3, 0));
    QCOMPARE(notices.size(), 1);
}

void TestPlaybackTimeCtrl::narrowRulerStaysQuiet()
{
    Ruler r(150);
    // 150 pixels are less than the two 80-pixel margins, so no room is left for the scale and the
    // unit width is 0 rather than negative. The calls that follow go through paths that work with
    // that width and must yield no time, bar or signal.
    QCOMPARE(r.ctrl.unitWidth(), 0);
    r.ctrl.addRecord(0, segmentOf(QStringLiteral("01:00:00-02:00:00/1")));
    r.ctrl.setPlaying(0, true, false);
    r.ctrl.setPlayTime(0, 1, 30, 0, false);
    QVERIFY(!r.ctrl.timeAt(80).isValid());
    QVERIFY(r.ctrl.barsOfRow(0).isEmpty());
    r.ctrl.btnZoomOut();
    r.ctrl.btnForward();
    r.ctrl.btnNext();
    QSignalSpy spy(&r.ctrl, &Widget_Playback_TimeCtrl::SendChangePos);
    sendMouse(&r.ctrl, QEvent::MouseButtonPress, {100, 15});
    sendMouse(&r.ctrl, QEvent::MouseMove, {130, 15});
    sendMouse(&r.ctrl, QEvent::MouseButtonRelease, {130, 15}, Qt::NoButton);
    click(&r.ctrl, {100, rowY(0)});
    QCOMPARE(spy.size(), 0);
    QCOMPARE(r.ctrl.hoverText(), QString());
    QVERIFY(!r.ctrl.grab().isNull());
    // Widened, it works again.
    r.ctrl.resize(kWidth, r.ctrl.height());
    QCOMPARE(r.ctrl.unitWidth(), 70);
    QVERIFY(r.ctrl.timeAt(80).isValid());
}

void TestPlaybackTimeCtrl::pointerFollowsThePlayTime()
{
    Ruler r;
    r.ctrl.setPlaying(1, true, false);
    r.ctrl.setPlayTime(1, 12, 0, 0, false);
    const QImage shot = r.ctrl.grab().toImage();
    const int x = 80 + r.ctrl.xOfSeconds(12 * 3600);
    // Noon is half of the 840 pixels, so xOfSeconds gives 420. It counts from the scale's left
    // end, and the margin of 80 has to be added to get a widget position.
    QCOMPARE(x, 500);
    QCOMPARE(shot.pixelColor(x, rowY(1)), QColor(Qt::white));
    r.ctrl.setPlayTime(7, 1, 0, 0, false); // no such row: ignored
    r.ctrl.setPlaying(1, false, false);
    QVERIFY(!r.ctrl.isPlaying(1));
    // The same pixel was white while the row was playing, so a different colour now means that
    // stopping playback removes the pointer.
    QVERIFY(r.ctrl.grab().toImage().pixelColor(x, rowY(1)) != QColor(Qt::white));
}

// Supplies main with a QApplication, which the widgets need. The moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestPlaybackTimeCtrl)
#include "tst_playbacktimectrl.moc"
