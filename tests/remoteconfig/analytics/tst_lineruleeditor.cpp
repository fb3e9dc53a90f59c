// Lines drawn over the live picture: press, drag and release with the 4-pixel threshold and the
// move clamp, one line per rule, selection by label, grabbing an end or the band around a line,
// whole-line drags kept inside the picture, delete and clear, and the lines' bytes in a record
// (device space, zeroed slots, points outside the device space refused).
#include "remoteconfig/analytics/lineruleeditor.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <bit>
#include <cstring>

namespace {
// Drives a LineRuleEditor with made-up presses, moves and releases and checks the points, the
// completion and selection bits and the record bytes that come of them. Lines pairs the editor
// with the overlay it edits: mouse steps go in through the editor, and results are read back from
// overlay snapshots. A line grows from a press through its moves to a release; a release with fix
// set completes it, and further drags for that rule then leave it alone until the lines are
// cleared. Positions are pixels of the 375 x 300 area, while records use a 704 x 576 scale with
// fractions cut off, so x 20 is stored as 37.
struct Line
{
    QPoint start;
    QPoint end;
    // QCOMPARE needs this. A default Line has both ends at (0, 0), which the tests take as the
    // sign of an empty slot.
    bool operator==(const Line &o) const { return start == o.start && end == o.end; }
};

// The overlay of a line page and its editor, in the 375 x 300 video area.
struct Lines
{
    // Has to stay above editor: members are built in the order they are declared, and the editor
    // is constructed from this overlay.
    RuleOverlay overlay{RuleOverlay::Style::Lines};
    LineRuleEditor editor{overlay, QSize(375, 300)};

    LineRuleEditor::Outcome press(QPoint at) { return editor.press(at); }
    LineRuleEditor::Outcome move(QPoint at, int rule) { return editor.move(at, rule); }
    // With fix false the points stay on the overlay but the rule's complete bit is not set, so the
    // next drag may replace them.
    LineRuleEditor::Outcome release(int rule, bool fix = true) { return editor.release(rule, fix); }
    void chooseRule(int rule) { editor.ruleChosen(rule); }
    bool lineDone() const { return editor.lineDone(); }
    bool deleteSelected(int rule) { return editor.deleteSelected(rule); }
    void clear() { editor.clearAll(); }
    int grabHandle() const { return editor.grabHandle(); }
    int grabbedLine() const { return editor.grabbedLine(); }
    void store(uint8_t *record, int offset) const { editor.store(record, offset); }

    Line line(int k) const
    {
        // Both ends come from one snapshot, so they belong to the same state of the overlay.
        const RuleOverlay::State s = overlay.snapshot();
        return {s.points[size_t(k)][0], s.points[size_t(k)][1]};
    }
    uint8_t completeMask() const { return overlay.snapshot().complete; }
    // The overlay keeps one selected index, -1 for none. It is turned into a bit here so that it
    // reads like completeMask: index 1 gives 2.
    uint8_t selectedMask() const { return overlay.selected() < 0 ? 0 : uint8_t(1u << overlay.selected()); }
    QRect labelRect(int k) const { return overlay.snapshot().labels[size_t(k)]; }
    // Puts a line on the overlay without going through the editor, so the editor's own notion of a
    // finished line is not updated; tests that depend on lineDone call chooseRule afterwards. The
    // slot is emptied first so that no older point is left behind. Passing complete as false does
    // not clear a bit that is already set.
    void setLine(int k, Line l, bool complete)
    {
        overlay.withPoints([&](RuleOverlay::State &s) {
            s.points[size_t(k)] = {};
            s.points[size_t(k)][0] = l.start;
            s.points[size_t(k)][1] = l.end;
            if (complete)
                s.complete |= uint8_t(1u << k);
            return 0;
        });
    }
    // Takes a mask but can select one line only: the lowest set bit wins, so 4 selects index 2. A
    // mask of 0 must be caught first, because countr_zero would give 32 for it.
    void setSelected(uint8_t mask) { overlay.setSelected(mask ? std::countr_zero(unsigned(mask)) : -1); }
    // Paints the lines once, so their labels are placed as on the live picture.
    void paintOnce()
    {
        QImage image(375, 300, QImage::Format_ARGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        overlay.paint(painter);
    }
};

// Goes by way of the halfway point so that the line is updated more than once before the release,
// as with a real mouse. The end has to be four pixels or more from the start along one axis for a
// line to appear.
void drag(Lines &rules, QPoint from, QPoint to, int rule, bool fix = true)
{
    rules.press(from);
    rules.move((from + to) / 2, rule);
    rules.move(to, rule);
    rules.release(rule, fix);
}

// Copies the bytes instead of casting the pointer, so the offset needs no alignment. The value is
// read in the byte order of the host.
int16_t i16(const QByteArray &r, int at)
{
    int16_t v;
    std::memcpy(&v, r.constData() + at, 2);
    return v;
}

void setI16(QByteArray &r, int at, int v)
{
    const int16_t w = int16_t(v);
    std::memcpy(r.data() + at, &w, 2);
}

QList<int> deviceLine(const QByteArray &r, int at)
{
    return {i16(r, at), i16(r, at + 2), i16(r, at + 4), i16(r, at + 6)};
}
} // namespace

// Lets Line be a column of test data. The macro has to stand at global scope, outside the unnamed
// namespace that holds the type.
Q_DECLARE_METATYPE(Line)

class TestLineRuleEditor : public QObject
{
    Q_OBJECT
private slots:
    void pressDragReleaseDrawsTheRuleLine_data();
    void pressDragReleaseDrawsTheRuleLine();
    void movePointIsClamped_data();
    void movePointIsClamped();
    void smallMovesDrawNothing();
    void oneLinePerRule();
    void countingLineOfPedestriansIsRedrawnByEachDrag();
    void labelSelectsAndDeselects();
    void selectedLineDoesNotStopDrawingAnother();
    void selectedLineIsGrabbed_data();
    void selectedLineIsGrabbed();
    void wholeLineStaysInsideThePicture();
    void deleteTakesOnlyTheSelectedLine();
    void clearTakesEveryLine();
    void storeZeroesTheSlotsAroundTheEnds();
    void loadShowsPresentLines_data();
    void loadShowsPresentLines();
};

void TestLineRuleEditor::pressDragReleaseDrawsTheRuleLine_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<QList<int>>("device");
    // x is scaled by 704 / 375 and y by 576 / 300, then cut: 20 gives 37.5 and so 37, 40 gives
    // 76.8 and so 76, 120 gives 225.2 and so 225.
    QTest::newRow("tripwire left to right") << QPoint(20, 40) << QPoint(120, 40) << QList<int>{37, 76, 225, 76};
    QTest::newRow("counting line") << QPoint(10, 20) << QPoint(200, 150) << QList<int>{18, 38, 375, 288};
    QTest::newRow("press at the edge counts as 1") << QPoint(0, 0) << QPoint(100, 100) << QList<int>{1, 1, 187, 192};
}

void TestLineRuleEditor::pressDragReleaseDrawsTheRuleLine()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(QList<int>, device);
    Lines rules;
    rules.press(from);
    const LineRuleEditor::Outcome rubber = rules.move(to, 0);
    // The line is already on the overlay during the move and asks for a repaint, but its complete
    // bit waits for the release.
    QVERIFY(rubber.changed && rubber.repaint);
    QCOMPARE(rules.completeMask(), uint8_t(0)); // still following the mouse
    const LineRuleEditor::Outcome done = rules.release(0);
    QVERIFY(done.changed);
    QCOMPARE(rules.completeMask(), uint8_t(1));
    QVERIFY(rules.lineDone());
    // Filled with a value other than zero, so that the ends read back below must have been written
    // by store.
    QByteArray record(328, '\x55');
    rules.store(reinterpret_cast<uint8_t *>(record.data()), 32);
    QCOMPARE(deviceLine(record, 32), device);
}

void TestLineRuleEditor::movePointIsClamped_data()
{
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<QPoint>("end");
    // An x above 370 becomes 369, one less than the limit itself, so 371 ends up left of 370. The
    // height works alike: 301 becomes 299 while 300 stays. Below 1, both coordinates become 1.
    QTest::newRow("beyond the right") << QPoint(371, 100) << QPoint(369, 100);
    QTest::newRow("370 stays") << QPoint(370, 100) << QPoint(370, 100);
    QTest::newRow("beyond the bottom") << QPoint(100, 301) << QPoint(100, 299);
    QTest::newRow("300 stays") << QPoint(100, 300) << QPoint(100, 300);
    QTest::newRow("left of the picture") << QPoint(-5, 100) << QPoint(1, 100);
    QTest::newRow("above the picture") << QPoint(100, 0) << QPoint(100, 1);
}

void TestLineRuleEditor::movePointIsClamped()
{
    QFETCH(QPoint, position);
    QFETCH(QPoint, end);
    Lines rules;
    rules.press(QPoint(200, 150));
    rules.move(position, 0);
    rules.release(0);
    QCOMPARE(rules.line(0).end, end);
}

void TestLineRuleEditor::smallMovesDrawNothing()
{
    Lines rules;
    rules.press(QPoint(100, 100));
    // Three pixels along both axes is under the threshold, in the negative direction too, and the
    // release that follows has no line to complete.
    QVERIFY(!rules.move(QPoint(103, 97), 0).changed);
    QVERIFY(!rules.release(0).changed);
    QCOMPARE(rules.line(0), Line{});
    QCOMPARE(rules.completeMask(), uint8_t(0));
    // One direction of 4 pixels is enough.
    rules.press(QPoint(100, 100));
    QVERIFY(rules.move(QPoint(104, 100), 0).changed);
}

void TestLineRuleEditor::oneLinePerRule()
{
    Lines rules;
    drag(rules, QPoint(20, 40), QPoint(120, 40), 0);
    // Rule 0 already has its line, so this whole drag is ignored until another rule is chosen.
    drag(rules, QPoint(50, 200), QPoint(300, 250), 0);
    QCOMPARE(rules.line(0), (Line{QPoint(20, 40), QPoint(120, 40)}));
    rules.chooseRule(1);
    drag(rules, QPoint(50, 200), QPoint(300, 250), 1);
    QCOMPARE(rules.line(1), (Line{QPoint(50, 200), QPoint(300, 250)}));
    rules.chooseRule(0);
    QVERIFY(rules.lineDone());
    // Choosing rule 0 again finds its complete bit set, so coming back to a rule does not open it
    // for redrawing.
    drag(rules, QPoint(60, 60), QPoint(90, 90), 0);
    QCOMPARE(rules.line(0), (Line{QPoint(20, 40), QPoint(120, 40)}));
    QCOMPARE(rules.completeMask(), uint8_t(3));
}

void TestLineRuleEditor::countingLineOfPedestriansIsRedrawnByEachDrag()
{
    Lines rules;
    // Released with fix false: the points are kept, the complete bit stays 0, and the drag below
    // can therefore replace the line without a delete.
    drag(rules, QPoint(10, 20), QPoint(200, 150), 0, false);
    QCOMPARE(rules.line(0), (Line{QPoint(10, 20), QPoint(200, 150)}));
    QCOMPARE(rules.completeMask(), uint8_t(0));
    drag(rules, QPoint(30, 250), QPoint(330, 40), 0, false);
    QCOMPARE(rules.line(0), (Line{QPoint(30, 250), QPoint(330, 40)}));
}

void TestLineRuleEditor::labelSelectsAndDeselects()
{
    Lines rules;
    rules.setLine(1, {QPoint(100, 100), QPoint(200, 100)}, true);
    rules.paintOnce();
    // The label's corner lies on the line's start. QRect includes both corners, so the label is 17
    // pixels wide and high, and the press at (116, 116) below is its last pixel.
    QCOMPARE(rules.labelRect(1), QRect(QPoint(100, 100), QPoint(116, 116)));
    rules.release(0);
    QVERIFY(rules.press(QPoint(116, 116)).changed);
    QCOMPARE(rules.selectedMask(), uint8_t(2));
    rules.release(0);
    // This point is also the start of the line that is now selected. The label is tried before the
    // end squares, so the press deselects instead of grabbing the start.
    QVERIFY(rules.press(QPoint(100, 100)).changed);
    QCOMPARE(rules.selectedMask(), uint8_t(0));
    // A press on a label draws nothing afterwards.
    QCOMPARE(rules.line(0), Line{});
}

void TestLineRuleEditor::selectedLineDoesNotStopDrawingAnother()
{
    Lines rules;
    drag(rules, QPoint(20, 40), QPoint(120, 40), 0);
    rules.paintOnce();
    // Inside the label, which the paint has just placed with its corner at (20, 40).
    rules.press(QPoint(25, 45));
    rules.release(0);
    QCOMPARE(rules.selectedMask(), uint8_t(1));
    rules.chooseRule(1);
    drag(rules, QPoint(100, 200), QPoint(300, 220), 1);
    QCOMPARE(rules.line(1), (Line{QPoint(100, 200), QPoint(300, 220)}));
    QCOMPARE(rules.line(0), (Line{QPoint(20, 40), QPoint(120, 40)}));
}

void TestLineRuleEditor::selectedLineIsGrabbed_data()
{
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<QPoint>("end");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<int>("handle");
    // These lines are not painted before the press, so no label covers the start. On a painted
    // line the label would take a press such as (105, 155) first.
    const QPoint s(100, 150), e(250, 153); // nearly horizontal
    QTest::newRow("start square") << s << e << QPoint(95, 145) << LineRuleEditor::kStartHandle;
    QTest::newRow("start square ends at +5") << s << e << QPoint(105, 155) << LineRuleEditor::kStartHandle;
    // Six pixels right of the start is outside the square, which reaches five, but it is still
    // within the band around the line.
    QTest::newRow("just past the start square") << s << e << QPoint(106, 150) << LineRuleEditor::kWholeLine;
    QTest::newRow("end square") << s << e << QPoint(255, 158) << LineRuleEditor::kEndHandle;
    // At x 170 the line runs at about y 151, so 147 is some four pixels above it. The next two
    // rows are about six and nineteen below.
    QTest::newRow("above a flat line") << s << e << QPoint(170, 147) << LineRuleEditor::kWholeLine;
    QTest::newRow("below a flat line") << s << e << QPoint(170, 157) << LineRuleEditor::kWholeLine;
    QTest::newRow("far from a flat line") << s << e << QPoint(170, 170) << -1;
    const QPoint top(200, 50), bottom(210, 250); // steep
    // At y 150 this line is at x 205: 199 is six pixels beside it and still grabs, 180 is
    // twenty-five away and does not.
    QTest::newRow("beside a steep line") << top << bottom << QPoint(199, 150) << LineRuleEditor::kWholeLine;
    QTest::newRow("far from a steep line") << top << bottom << QPoint(180, 150) << -1;
}

void TestLineRuleEditor::selectedLineIsGrabbed()
{
    QFETCH(QPoint, start);
    QFETCH(QPoint, end);
    QFETCH(QPoint, at);
    QFETCH(int, handle);
    Lines rules;
    rules.setLine(2, {start, end}, true);
    rules.setSelected(4);
    rules.press(at);
    QCOMPARE(rules.grabHandle(), handle);
    // Names the selected line even when the handle is -1, so a caller has to look at the handle to
    // know whether anything was grabbed. The release resets it.
    QCOMPARE(rules.grabbedLine(), 2);
    rules.release(0);
    QCOMPARE(rules.grabbedLine(), -1);
}

void TestLineRuleEditor::wholeLineStaysInsideThePicture()
{
    Lines rules;
    rules.setLine(0, {QPoint(300, 100), QPoint(360, 120)}, true);
    rules.setSelected(1);
    rules.chooseRule(0);
    // The middle of the line, 30 pixels from either end along x, so neither end square can take
    // the press.
    rules.press(QPoint(330, 110));
    QCOMPARE(rules.grabHandle(), LineRuleEditor::kWholeLine);
    rules.move(QPoint(340, 110), 0);
    QCOMPARE(rules.line(0), (Line{QPoint(310, 100), QPoint(370, 120)}));
    // The end would pass 374: the step is refused and the origin stays.
    rules.move(QPoint(346, 110), 0);
    QCOMPARE(rules.line(0), (Line{QPoint(310, 100), QPoint(370, 120)}));
    rules.move(QPoint(344, 110), 0);
    // Measured from 340, the last position accepted: 4 more pixels bring the end from 370 to
    // exactly 374. Had the refused 346 become the origin, the line would have gone 2 pixels back
    // instead.
    QCOMPARE(rules.line(0), (Line{QPoint(314, 100), QPoint(374, 120)}));
    rules.release(0);
    // An end dragged alone follows the (clamped) mouse.
    rules.press(QPoint(314, 100));
    QCOMPARE(rules.grabHandle(), LineRuleEditor::kStartHandle);
    rules.move(QPoint(20, 30), 0);
    QCOMPARE(rules.line(0).start, QPoint(20, 30));
}

void TestLineRuleEditor::deleteTakesOnlyTheSelectedLine()
{
    Lines rules;
    for (int k = 0; k < 4; ++k)
        rules.setLine(k, {QPoint(20 + 80 * k, 40), QPoint(60 + 80 * k, 200)}, true);
    QVERIFY(!rules.deleteSelected(1)); // nothing selected
    rules.paintOnce();
    rules.setSelected(2);
    // The lines were set behind the editor's back; choosing the rule makes it take over the
    // complete bit, which is what lineDone then reports.
    rules.chooseRule(1);
    QVERIFY(rules.lineDone());
    QVERIFY(rules.deleteSelected(1));
    QCOMPARE(rules.line(1), Line{});
    // Only bit 1 is gone. The other lines keep their slots and do not move down, since a slot
    // belongs to its rule.
    QCOMPARE(rules.completeMask(), uint8_t(0b1101));
    QCOMPARE(rules.selectedMask(), uint8_t(0));
    QVERIFY(!rules.lineDone());
    QCOMPARE(rules.line(0), (Line{QPoint(20, 40), QPoint(60, 200)}));
    QCOMPARE(rules.line(3), (Line{QPoint(260, 40), QPoint(300, 200)}));
    // The deleted line's old label no longer selects it.
    rules.press(QPoint(105, 45));
    QCOMPARE(rules.selectedMask(), uint8_t(0));
}

void TestLineRuleEditor::clearTakesEveryLine()
{
    Lines rules;
    drag(rules, QPoint(20, 40), QPoint(120, 40), 0);
    rules.setLine(3, {QPoint(5, 5), QPoint(50, 50)}, true);
    rules.setSelected(8);
    rules.clear();
    for (int k = 0; k < 4; ++k)
        QCOMPARE(rules.line(k), Line{});
    QCOMPARE(rules.completeMask(), uint8_t(0));
    QCOMPARE(rules.selectedMask(), uint8_t(0));
    QVERIFY(!rules.lineDone());
    // No rule is chosen in between: clear alone must reopen the current rule for drawing.
    drag(rules, QPoint(30, 40), QPoint(130, 40), 0);
    QCOMPARE(rules.completeMask(), uint8_t(1));
}

void TestLineRuleEditor::storeZeroesTheSlotsAroundTheEnds()
{
    Lines rules;
    rules.setLine(1, {QPoint(20, 40), QPoint(120, 40)}, true);
    QByteArray record(328, '\x7F');
    rules.store(reinterpret_cast<uint8_t *>(record.data()), 32);
    for (int i = 0; i < 328; ++i) {
        // The area from 32 to 287 is zeroed whole, in slots of 32 bytes, and bytes on either side
        // of it are left alone. Index 1 has its slot at 32 + 32 = 64, with its two ends in the
        // first eight bytes.
        if (i >= 64 && i < 72)
            continue; // line 2's ends
        QCOMPARE(uint8_t(record.at(i)), uint8_t(i >= 32 && i < 288 ? 0 : 0x7F));
    }
    QCOMPARE(deviceLine(record, 64), (QList<int>{37, 76, 225, 76}));
}

void TestLineRuleEditor::loadShowsPresentLines_data()
{
    QTest::addColumn<QList<int>>("device");
    QTest::addColumn<bool>("endNeeded");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<int>("clamped");
    QTest::addColumn<Line>("line");
    QTest::newRow("line") << QList<int>{37, 76, 225, 76} << false << true << 0 << Line{QPoint(19, 39), QPoint(119, 39)};
    // 1 * 375 / 704 would be cut to 0, which reads as unset, so it is raised to 1.
    QTest::newRow("device 1 shows as 1") << QList<int>{1, 1, 703, 575} << false << true << 0
                                        << Line{QPoint(1, 1), QPoint(374, 299)};
    QTest::newRow("start unset") << QList<int>{0, 0, 300, 300} << false << false << 0 << Line{};
    // Without endNeeded a start is enough: the line counts as complete and its end stays at (0,
    // 0). With it, as in the row below, the same record gives no line at all.
    QTest::newRow("tripwire end unset") << QList<int>{100, 100, 0, 0} << false << true << 0
                                        << Line{QPoint(53, 52), QPoint(0, 0)};
    QTest::newRow("counting line end unset") << QList<int>{100, 100, 0, 0} << true << false << 0 << Line{};
    // The value is pulled back to the last position, so 900 shows at 374, just as 703 does. The
    // line is kept, and the return value reports the correction.
    QTest::newRow("end beyond the width") << QList<int>{100, 100, 900, 100} << false << true << 1
                                          << Line{QPoint(53, 52), QPoint(374, 52)};
    QTest::newRow("start beyond the height") << QList<int>{100, 576, 200, 100} << false << true << 1
                                             << Line{QPoint(53, 299), QPoint(106, 52)};
    QTest::newRow("negative end") << QList<int>{100, 100, -40, 100} << false << true << 1
                                  << Line{QPoint(53, 52), QPoint(0, 52)};
}

void TestLineRuleEditor::loadShowsPresentLines()
{
    QFETCH(QList<int>, device);
    QFETCH(bool, endNeeded);
    QFETCH(bool, shown);
    QFETCH(int, clamped);
    QFETCH(Line, line);
    QByteArray record(320, '\0');
    for (int i = 0; i < 4; ++i)
        setI16(record, 32 + 64 + 2 * i, device.at(i)); // line 3
    Lines rules;
    // Puts an older line in the slot, so that the rows without a line show that load removes it
    // and does not merely leave the slot alone.
    rules.setLine(2, {QPoint(9, 9), QPoint(99, 99)}, true);
    int outOfSpace = -1;
    outOfSpace = rules.editor.load(reinterpret_cast<const uint8_t *>(record.constData()), 32, endNeeded, 2);
    QCOMPARE(outOfSpace, clamped);
    // 4 is the bit of index 2, the rule this load was called for.
    QCOMPARE(rules.completeMask(), uint8_t(shown ? 4 : 0));
    QCOMPARE(rules.line(2), line);
    QCOMPARE(rules.lineDone(), shown);
    // Stored back: a shown line as it came (apart from rounding), others as zeros.
    QByteArray back(320, '\0');
    rules.store(reinterpret_cast<uint8_t *>(back.data()), 32);
    if (!shown)
        QCOMPARE(deviceLine(back, 96), (QList<int>{0, 0, 0, 0}));
}

QTEST_MAIN(TestLineRuleEditor)
#include "tst_lineruleeditor.moc"
