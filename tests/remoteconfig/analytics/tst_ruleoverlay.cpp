// The rule overlay painted on an offscreen picture (outlines, labels, "A"/"B" marks, arrows, the
// selection tick, tripwire lines), the four-click editing of a rule with its shape warning,
// selection by label, corner and whole-rule drags, delete and clear, and the render thread
// painting while the GUI thread edits.
#include "remoteconfig/analytics/analyticsgeometry.h"
#include "remoteconfig/analytics/quadruleeditor.h"
#include "remoteconfig/analytics/ruleoverlay.h"

#include <QImage>
#include <QPainter>
#include <QScopeGuard>
#include <QTest>

#include <atomic>
#include <thread>
#include "testwait.h"

namespace {
const QSize kArea(AnalyticsGeometry::kAreaWidth, AnalyticsGeometry::kAreaHeight);
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kYellow = qRgb(255, 255, 0);
const QRgb kArrow = qRgb(80, 241, 241);

QImage painted(RuleOverlay &overlay)
{
    QImage picture(kArea, QImage::Format_RGB32);
    picture.fill(Qt::black);
    QPainter painter(&picture);
    overlay.paint(painter);
    painter.end();
    return picture;
}

int count(const QImage &picture, const QRect &rect, QRgb colour)
{
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (picture.rect().contains(x, y) && picture.pixel(x, y) == colour)
                ++n;
    return n;
}

void setSquare(RuleOverlay &overlay, int rule, QRect r, uint8_t codes = 0)
{
    overlay.withPoints([&](RuleOverlay::State &s) {
        s.points[size_t(rule)] = {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()};
        s.complete |= uint8_t(1u << rule);
        s.codes = codes;
    });
}

// The operator clicks the four corners of rule n.
QuadRuleEditor::Outcome clickCorners(QuadRuleEditor &editor, const QList<QPoint> &corners, int rule = 0)
{
    QuadRuleEditor::Outcome last;
    for (const QPoint &p : corners) {
        last = editor.press(p, rule);
        editor.release();
    }
    return last;
}
} // namespace

class TestRuleOverlay : public QObject
{
    Q_OBJECT
private slots:
    void quadGetsLabelMarksAndArrow_data();
    void quadGetsLabelMarksAndArrow();
    void openRuleHasNoLabelNorMarks();
    void selectedRuleIsRedWithTick();
    void lineGetsSidesAndArrow_data();
    void lineGetsSidesAndArrow();
    void fourthClickChecksTheShape_data();
    void fourthClickChecksTheShape();
    void nextCornerFollowsTheMouse();
    void labelSelectsAndDeselects();
    void draggedCornerStaysOnThePicture();
    void wholeRuleMoveStopsAtTheEdge();
    void deleteAndClearForgetLabels();
    void paintRunsBesideEdits();
};

void TestRuleOverlay::quadGetsLabelMarksAndArrow_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("towardB");
    QTest::addColumn<bool>("towardA");
    QTest::newRow("A->B") << 0 << true << false;
    QTest::newRow("B->A") << 1 << false << true;
    QTest::newRow("A<-->B") << 2 << true << true;
    QTest::newRow("no arrow") << 3 << false << false;
}

void TestRuleOverlay::quadGetsLabelMarksAndArrow()
{
    QFETCH(int, code);
    QFETCH(bool, towardB);
    QFETCH(bool, towardA);
    RuleOverlay overlay(RuleOverlay::Style::QuadsWithMarks);
    setSquare(overlay, 0, QRect(QPoint(100, 100), QPoint(200, 200)), uint8_t(code));
    const QImage picture = painted(overlay);
    // Yellow outline, the red label box at corner 1 (corner 3 lies lower right).
    QCOMPARE(picture.pixel(130, 200), kYellow);
    QCOMPARE(picture.pixel(100, 130), kYellow);
    QVERIFY(count(picture, QRect(105, 115, 6, 4), kRed) > 0);
    QCOMPARE(overlay.labelAt(QPoint(105, 105)), 0);
    QCOMPARE(overlay.labelAt(QPoint(117, 117)), -1);
    // The top edge: "B" 30 above its midpoint (150, 100), "A" 30 below.
    QVERIFY(count(picture, QRect(151, 71, 14, 18), kYellow) > 0);
    QVERIFY(count(picture, QRect(151, 131, 14, 18), kYellow) > 0);
    // Arrows from the midpoint: up towards B, down towards A.
    QCOMPARE(count(picture, QRect(149, 72, 3, 25), kArrow) > 0, towardB);
    QCOMPARE(count(picture, QRect(149, 104, 3, 25), kArrow) > 0, towardA);
    // The left edge (vertical): B 30 to the right of (100, 150), A to the left.
    QVERIFY(count(picture, QRect(131, 151, 14, 18), kYellow) > 0);
    QVERIFY(count(picture, QRect(71, 151, 14, 18), kYellow) > 0);
}

void TestRuleOverlay::openRuleHasNoLabelNorMarks()
{
    RuleOverlay overlay(RuleOverlay::Style::QuadsWithMarks);
    overlay.withPoints([](RuleOverlay::State &s) { s.points[0] = {QPoint(50, 50), QPoint(150, 50)}; });
    const QImage picture = painted(overlay);
    QCOMPARE(picture.pixel(100, 50), kYellow);
    QCOMPARE(overlay.labelAt(QPoint(55, 55)), -1);
    QCOMPARE(count(picture, picture.rect(), kArrow), 0);
    QCOMPARE(count(picture, picture.rect(), kRed), 0);
}

void TestRuleOverlay::selectedRuleIsRedWithTick()
{
    RuleOverlay overlay(RuleOverlay::Style::Quads);
    setSquare(overlay, 1, QRect(QPoint(100, 100), QPoint(200, 200)), 0);
    painted(overlay); // records the label
    overlay.setSelected(1);
    const QImage picture = painted(overlay);
    QCOMPARE(picture.pixel(130, 200), kRed);
    // The tick inside the label rectangle (100, 100)-(116, 116), drawn yellow over the white disc
    // side of the label.
    QVERIFY(count(picture, QRect(101, 101, 15, 15), kYellow) > 0);
    // No direction marks on this style.
    QCOMPARE(count(picture, picture.rect(), kArrow), 0);
}

void TestRuleOverlay::lineGetsSidesAndArrow_data()
{
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<QPoint>("end");
    QTest::newRow("left to right") << QPoint(20, 40) << QPoint(120, 40);
    QTest::newRow("right to left") << QPoint(120, 40) << QPoint(20, 40);
}

void TestRuleOverlay::lineGetsSidesAndArrow()
{
    QFETCH(QPoint, start);
    QFETCH(QPoint, end);
    RuleOverlay overlay(RuleOverlay::Style::Lines);
    overlay.withPoints([&](RuleOverlay::State &s) {
        s.points[0][0] = start;
        s.points[0][1] = end;
        s.complete = 1;
        s.codes = RuleOverlay::AToB;
    });
    const QImage picture = painted(overlay);
    QCOMPARE(picture.pixel(50, 40), kYellow);
    // "A->B": the arrow points up from the midpoint, to "B" above the line.
    QVERIFY(count(picture, QRect(69, 12, 3, 25), kArrow) > 0);
    QCOMPARE(count(picture, QRect(69, 44, 3, 25), kArrow), 0);
    // The label at the start, on its lower right.
    QCOMPARE(overlay.labelAt(start + QPoint(3, 3)), 0);
}

void TestRuleOverlay::fourthClickChecksTheShape_data()
{
    QTest::addColumn<QList<QPoint>>("corners");
    QTest::addColumn<bool>("bad");
    QTest::newRow("convex") << QList<QPoint>{{10, 10}, {100, 10}, {100, 100}, {10, 100}} << false;
    QTest::newRow("bow-tie") << QList<QPoint>{{10, 10}, {100, 100}, {100, 10}, {10, 100}} << true;
    QTest::newRow("corner inside") << QList<QPoint>{{10, 10}, {100, 10}, {50, 100}, {50, 40}} << true;
    QTest::newRow("three in a line") << QList<QPoint>{{10, 10}, {50, 10}, {100, 10}, {50, 80}} << true;
}

void TestRuleOverlay::fourthClickChecksTheShape()
{
    QFETCH(QList<QPoint>, corners);
    QFETCH(bool, bad);
    RuleOverlay overlay;
    QuadRuleEditor editor(overlay, kArea);
    const QuadRuleEditor::Outcome out = clickCorners(editor, corners);
    QCOMPARE(out.badShape, bad);
    QVERIFY(out.changed);
    // The rule is complete either way; the page refuses to save a bad one.
    const RuleOverlay::State s = overlay.snapshot();
    QCOMPARE(s.complete, uint8_t(1));
    QCOMPARE(s.points[0][3], corners.at(3));
    QCOMPARE(editor.fixedMask(), uint8_t(0x0F));
    // A fifth click changes nothing.
    QVERIFY(!editor.press(QPoint(200, 200), 0).changed);
}

void TestRuleOverlay::nextCornerFollowsTheMouse()
{
    RuleOverlay overlay;
    QuadRuleEditor editor(overlay, kArea);
    // A press at x 0 is kept as 1, so the point counts as set.
    editor.press(QPoint(0, 50), 0);
    editor.release();
    QCOMPARE(overlay.snapshot().points[0][0], QPoint(1, 50));
    // Moves within 3 pixels of the press are ignored; further ones move corner 2.
    QVERIFY(!editor.move(QPoint(3, 53), 0).changed);
    QuadRuleEditor::Outcome out = editor.move(QPoint(60, 52), 0);
    QVERIFY(out.changed);
    QVERIFY(out.repaint);
    QCOMPARE(overlay.snapshot().points[0][1], QPoint(60, 52));
    QCOMPARE(editor.fixedMask(), uint8_t(1));
}

void TestRuleOverlay::labelSelectsAndDeselects()
{
    RuleOverlay overlay;
    QuadRuleEditor editor(overlay, kArea);
    setSquare(overlay, 2, QRect(QPoint(100, 100), QPoint(200, 200)));
    painted(overlay);
    QVERIFY(editor.press(QPoint(104, 104), 1).changed);
    editor.release();
    QCOMPARE(overlay.selected(), 2);
    // With a selection, a click elsewhere adds no corner to the rule being drawn.
    editor.press(QPoint(300, 50), 1);
    editor.release();
    QCOMPARE(overlay.snapshot().points[1][0], QPoint());
    editor.press(QPoint(104, 104), 1);
    editor.release();
    QCOMPARE(overlay.selected(), -1);
}

void TestRuleOverlay::draggedCornerStaysOnThePicture()
{
    RuleOverlay overlay;
    QuadRuleEditor editor(overlay, kArea);
    setSquare(overlay, 0, QRect(QPoint(100, 100), QPoint(200, 200)));
    painted(overlay);
    overlay.setSelected(0);
    editor.press(QPoint(201, 199), 3);
    QCOMPARE(editor.dragHandle(), 2);
    // Dragged past the top left of the picture, the corner stops at (1, 1) and stays set.
    editor.move(QPoint(-40, -30), 3);
    editor.release();
    QCOMPARE(overlay.snapshot().points[0][2], QPoint(1, 1));
    QVERIFY(AnalyticsGeometry::isSet(overlay.snapshot().points[0][2]));
}

void TestRuleOverlay::wholeRuleMoveStopsAtTheEdge()
{
    RuleOverlay overlay;
    QuadRuleEditor editor(overlay, kArea);
    setSquare(overlay, 0, QRect(QPoint(100, 100), QPoint(200, 200)));
    overlay.setSelected(0);
    editor.press(QPoint(150, 150), 3);
    QCOMPARE(editor.dragHandle(), QuadRuleEditor::kWholeRule);
    QVERIFY(editor.move(QPoint(170, 160), 3).changed);
    QCOMPARE(overlay.snapshot().points[0][0], QPoint(120, 110));
    // A step that would take a corner past x 374 is refused; the next is measured from the last
    // accepted position.
    editor.move(QPoint(350, 160), 3);
    QCOMPARE(overlay.snapshot().points[0][0], QPoint(120, 110));
    editor.move(QPoint(180, 160), 3);
    QCOMPARE(overlay.snapshot().points[0][0], QPoint(130, 110));
    editor.release();
    QCOMPARE(editor.dragRule(), -1);
}

void TestRuleOverlay::deleteAndClearForgetLabels()
{
    RuleOverlay overlay;
    QuadRuleEditor editor(overlay, kArea);
    QVERIFY(!editor.deleteSelected(0)); // nothing selected: nothing happens
    setSquare(overlay, 0, QRect(QPoint(100, 100), QPoint(200, 200)));
    setSquare(overlay, 1, QRect(QPoint(20, 20), QPoint(60, 60)));
    painted(overlay);
    overlay.setSelected(0);
    QVERIFY(editor.deleteSelected(0));
    QCOMPARE(overlay.snapshot().complete, uint8_t(2));
    QCOMPARE(overlay.snapshot().points[0][0], QPoint());
    // The deleted rule's old label selects nothing any more.
    QCOMPARE(overlay.labelAt(QPoint(104, 104)), -1);
    QCOMPARE(editor.fixedMask(), uint8_t(0));
    editor.clearAll();
    QCOMPARE(overlay.snapshot().complete, uint8_t(0));
    QCOMPARE(overlay.labelAt(QPoint(24, 24)), -1);
}

void TestRuleOverlay::paintRunsBesideEdits()
{
    RuleOverlay overlay(RuleOverlay::Style::QuadsWithMarks);
    QuadRuleEditor editor(overlay, kArea);
    std::atomic<bool> stop{false};
    std::thread render([&] {
        QImage picture(kArea, QImage::Format_RGB32);
        while (!stop.load()) {
            QPainter painter(&picture);
            overlay.paint(painter);
            painter.end();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    // Stopped and joined on every way out: a failed check returns early.
    const auto stopRender = qScopeGuard([&] {
        stop.store(true);
        if (render.joinable())
            render.join();
    });
    for (int round = 0; round < 60; ++round) {
        const int d = round % 20;
        clickCorners(editor, {{20 + d, 20}, {120, 20 + d}, {120, 120}, {20, 120 - d}}, round % 4);
        overlay.setSelected(round % 4);
        editor.press(QPoint(60, 60), round % 4);
        editor.move(QPoint(70 + d, 70), round % 4);
        editor.release();
        if (round % 3 == 0)
            editor.deleteSelected(round % 4);
        if (round % 7 == 0)
            editor.clearAll();
        editor.ruleChosen((round + 1) % 4);
        QTest::qWait(1);
    }
    QTRY_VERIFY_WITH_TIMEOUT(overlay.paintCount() > 5, kEventWaitMs);
    stop.store(true);
    render.join();
}

QTEST_MAIN(TestRuleOverlay)
#include "tst_ruleoverlay.moc"
