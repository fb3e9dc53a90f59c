// The geometry of the analytics rules: conversions between the video area and the device space,
// the shape test of a four-cornered rule, the hit tests, where marks, labels and arrows go, the
// size references, and the function groups that must not run together.
#include "remoteconfig/analytics/analyticsgeometry.h"
#include "remoteconfig/analyticsfunctions.h"

#include <QTest>

#include <cstring>

using namespace AnalyticsGeometry;

namespace {
// The expected values below work out for an area of 375 by 300 with fractions dropped, so a change
// of the area constants moves nearly all the conversion and size rows.
const QSize kArea(kAreaWidth, kAreaHeight);

// The switched mask goes in through the library's own setter, so the tests need not know where the
// word sits in the 288 bytes.
QByteArray functionRecord(uint32_t switched)
{
    QByteArray r(288, '\0');
    Analytics::setSwitchedFunctions(r, switched);
    return r;
}

// Byte 8 is the switch, the same offset that groupsConflictOnIpChannels passes to
// conflictingChannel. It takes a byte rather than a bool so that values other than 0 and 1 can be
// tried.
QByteArray ruleRecord(uint8_t on)
{
    QByteArray r(328, '\0');
    r[8] = char(on);
    return r;
}
} // namespace

// Qt Test pairs the slots by name: a slot ending in _data fills the table and the slot without the
// suffix runs once per row. Renaming one of a pair, or a column without its QFETCH, breaks the
// link at run time rather than at compile time. The slots share no state, so their order does not
// matter.
class TestAnalyticsGeometry : public QObject
{
    Q_OBJECT
private slots:
    void conversionsKeepTheSmallestPoint_data();
    void conversionsKeepTheSmallestPoint();
    void shapeValidity_data();
    void shapeValidity();
    void segmentsMeetWhenTheyTouch_data();
    void segmentsMeetWhenTheyTouch();
    void pointInRuleByRayCasting_data();
    void pointInRuleByRayCasting();
    void markPointsOfEdges_data();
    void markPointsOfEdges();
    void lineSidesDoNotDependOnDrawingDirection_data();
    void lineSidesDoNotDependOnDrawingDirection();
    void arrowHeadUsesTheDeviceRotation();
    void labelFollowsTheQuadrant_data();
    void labelFollowsTheQuadrant();
    void sizeReferences_data();
    void sizeReferences();
    void faceSquares_data();
    void faceSquares();
    void devicePointsOutsideTheSpace_data();
    void devicePointsOutsideTheSpace();
    void groupsConflictOnIpChannels_data();
    void groupsConflictOnIpChannels();
    void pendingPagesConflict_data();
    void pendingPagesConflict();
};

void TestAnalyticsGeometry::conversionsKeepTheSmallestPoint_data()
{
    QTest::addColumn<QPoint>("device");
    QTest::addColumn<QPoint>("area");
    QTest::addColumn<QPoint>("storedAgain");
    // Device 1 reads as 2, so a video-area 1 survives a store-and-show cycle.
    QTest::newRow("smallest point") << QPoint(1, 1) << QPoint(1, 1) << QPoint(1, 1);
    // Both directions drop the fraction: 703 * 375 / 704 is 374.5 and becomes 374, and 374 * 704 /
    // 375 is 702.1 and becomes 702. A cycle may therefore lose one device unit, which the third
    // column accepts.
    QTest::newRow("far corner") << QPoint(703, 575) << QPoint(374, 299) << QPoint(702, 574);
    // Zero has to stay zero both ways, or a corner that was never set would turn into a real
    // point.
    QTest::newRow("unset") << QPoint(0, 0) << QPoint(0, 0) << QPoint(0, 0);
    // The axes round separately: x goes 352, 187.5, 187, 351, while y goes 288, 150, 288 without
    // loss.
    QTest::newRow("middle") << QPoint(352, 288) << QPoint(187, 150) << QPoint(351, 288);
}

void TestAnalyticsGeometry::conversionsKeepTheSmallestPoint()
{
    QFETCH(QPoint, device);
    QFETCH(QPoint, area);
    QFETCH(QPoint, storedAgain);
    QCOMPARE(toArea(device, kArea), area);
    // The way back starts from the expected area point, not from the result of toArea, so each
    // direction is held to its own value.
    QCOMPARE(toDevice(area, kArea), storedAgain);
}

void TestAnalyticsGeometry::shapeValidity_data()
{
    QTest::addColumn<QPoint>("p0");
    QTest::addColumn<QPoint>("p1");
    QTest::addColumn<QPoint>("p2");
    QTest::addColumn<QPoint>("p3");
    QTest::addColumn<bool>("valid");
    QTest::newRow("convex square") << QPoint(10, 10) << QPoint(100, 10) << QPoint(100, 100) << QPoint(10, 100) << true;
    // The opposite winding flips the sign of every turn, so the test may ask for equal signs but
    // not for a particular one.
    QTest::newRow("convex, drawn the other way") << QPoint(10, 10) << QPoint(10, 100) << QPoint(100, 100) << QPoint(100, 10) << true;
    QTest::newRow("convex trapezium") << QPoint(50, 20) << QPoint(150, 20) << QPoint(200, 120) << QPoint(10, 120) << true;
    // Here the first and third edges cross at (55, 55); in the next row it is the second and
    // fourth. Both pairs of opposite edges need checking.
    QTest::newRow("bow-tie") << QPoint(10, 10) << QPoint(100, 100) << QPoint(100, 10) << QPoint(10, 100) << false;
    QTest::newRow("other bow-tie") << QPoint(10, 10) << QPoint(100, 10) << QPoint(10, 100) << QPoint(100, 100) << false;
    // No edges cross here, as (50, 40) lies within the triangle of the other three corners. A
    // crossing test alone would accept this dented shape; the turn direction at the corners tells
    // it apart.
    QTest::newRow("corner inside the others") << QPoint(50, 40) << QPoint(10, 10) << QPoint(100, 10) << QPoint(50, 100) << false;
    QTest::newRow("last corner inside") << QPoint(10, 10) << QPoint(100, 10) << QPoint(50, 100) << QPoint(50, 40) << false;
    // The first three corners share y = 10, so the turn at the second is zero. Zero counts as
    // invalid, not as agreeing with either sign.
    QTest::newRow("three in a line") << QPoint(10, 10) << QPoint(50, 10) << QPoint(100, 10) << QPoint(50, 80) << false;
    QTest::newRow("two corners on one spot") << QPoint(10, 10) << QPoint(10, 10) << QPoint(100, 100) << QPoint(10, 100) << false;
}

void TestAnalyticsGeometry::shapeValidity()
{
    QFETCH(QPoint, p0);
    QFETCH(QPoint, p1);
    QFETCH(QPoint, p2);
    QFETCH(QPoint, p3);
    QFETCH(bool, valid);
    QCOMPARE(isRuleShapeValid(p0, p1, p2, p3), valid);
}

void TestAnalyticsGeometry::segmentsMeetWhenTheyTouch_data()
{
    QTest::addColumn<QPoint>("a");
    QTest::addColumn<QPoint>("b");
    QTest::addColumn<QPoint>("c");
    QTest::addColumn<QPoint>("d");
    QTest::addColumn<bool>("meet");
    QTest::newRow("crossing") << QPoint(0, 0) << QPoint(10, 10) << QPoint(0, 10) << QPoint(10, 0) << true;
    // The segments share just the end (10, 10), so the comparison has to include equality.
    QTest::newRow("touching at an end") << QPoint(0, 0) << QPoint(10, 10) << QPoint(10, 10) << QPoint(20, 0) << true;
    QTest::newRow("apart") << QPoint(0, 0) << QPoint(10, 0) << QPoint(0, 5) << QPoint(10, 5) << false;
    // The boxes overlap for x 6 to 10 and y 0 to 3, but both ends of the second segment lie on one
    // side of the line y = x. An overlap of boxes is thus a first filter and no proof of meeting.
    QTest::newRow("boxes overlap, lines miss") << QPoint(0, 0) << QPoint(10, 10) << QPoint(6, 0) << QPoint(10, 3) << false;
    // Both sides of this cross product are 60000 long, and 60000 * 60000 = 3,600,000,000 exceeds a
    // signed 32-bit integer. The products need a wider type, or the sign comes out wrong.
    QTest::newRow("far apart, large products") << QPoint(-30000, -30000) << QPoint(30000, 30000) << QPoint(-30000, 30000)
                                                << QPoint(30000, -30000) << true;
}

void TestAnalyticsGeometry::segmentsMeetWhenTheyTouch()
{
    QFETCH(QPoint, a);
    QFETCH(QPoint, b);
    QFETCH(QPoint, c);
    QFETCH(QPoint, d);
    QFETCH(bool, meet);
    QCOMPARE(segmentsMeet(a, b, c, d), meet);
    // Swapping the segments must not change the answer, which catches a test that checks the ends
    // of just one segment against the other line.
    QCOMPARE(segmentsMeet(c, d, a, b), meet);
}

void TestAnalyticsGeometry::pointInRuleByRayCasting_data()
{
    QTest::addColumn<QPoint>("p");
    QTest::addColumn<bool>("inside");
    QTest::newRow("centre") << QPoint(55, 55) << true;
    // Of the points left and right of the square, a horizontal ray meets two edges from one and
    // none from the other. Both counts are even and mean outside; the centre meets one edge.
    QTest::newRow("left of it") << QPoint(5, 55) << false;
    QTest::newRow("right of it") << QPoint(105, 55) << false;
    QTest::newRow("above it") << QPoint(55, 5) << false;
}

void TestAnalyticsGeometry::pointInRuleByRayCasting()
{
    QFETCH(QPoint, p);
    QFETCH(bool, inside);
    QCOMPARE(pointInRule(p, QPoint(10, 10), QPoint(100, 10), QPoint(100, 100), QPoint(10, 100)), inside);
}

void TestAnalyticsGeometry::markPointsOfEdges_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<QPoint>("b");
    QTest::addColumn<QPoint>("a");
    // Vertical edges: B 30 to the right, A 30 to the left, whatever the direction.
    QTest::newRow("vertical down") << QPoint(100, 10) << QPoint(100, 110) << QPoint(130, 60) << QPoint(70, 60);
    QTest::newRow("vertical up") << QPoint(100, 110) << QPoint(100, 10) << QPoint(130, 60) << QPoint(70, 60);
    // Horizontal edges: B above, A below.
    QTest::newRow("horizontal right") << QPoint(20, 40) << QPoint(120, 40) << QPoint(70, 10) << QPoint(70, 70);
    QTest::newRow("horizontal left") << QPoint(120, 40) << QPoint(20, 40) << QPoint(70, 10) << QPoint(70, 70);
    // A diagonal: the angle of (F - T) in single precision, sin to x and cos to y.
    QTest::newRow("diagonal") << QPoint(0, 0) << QPoint(100, 100) << QPoint(28, 71) << QPoint(71, 28);
}

void TestAnalyticsGeometry::markPointsOfEdges()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(QPoint, b);
    QFETCH(QPoint, a);
    // Marks are taken at the middle of the edge, 30 pixels out. For the diagonal the middle is
    // (50, 50) and 30 * sin 45° is 21.2, so 28.8 and 71.2 are cut to 28 and 71.
    const MarkPoints m = directionMarkPoints(from, to);
    QCOMPARE(m.b, b);
    QCOMPARE(m.a, a);
}

void TestAnalyticsGeometry::lineSidesDoNotDependOnDrawingDirection_data()
{
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<QPoint>("end");
    QTest::addColumn<QPoint>("a");
    QTest::addColumn<QPoint>("b");
    // The columns here run A then B, the reverse of the edge table above, so rows cannot be copied
    // between the two without swapping the points.
    QTest::newRow("left to right") << QPoint(20, 40) << QPoint(120, 40) << QPoint(70, 70) << QPoint(70, 10);
    QTest::newRow("right to left") << QPoint(120, 40) << QPoint(20, 40) << QPoint(70, 70) << QPoint(70, 10);
    QTest::newRow("vertical, A on the left") << QPoint(100, 10) << QPoint(100, 110) << QPoint(70, 60) << QPoint(130, 60);
    QTest::newRow("vertical drawn up") << QPoint(100, 110) << QPoint(100, 10) << QPoint(70, 60) << QPoint(130, 60);
}

void TestAnalyticsGeometry::lineSidesDoNotDependOnDrawingDirection()
{
    QFETCH(QPoint, start);
    QFETCH(QPoint, end);
    QFETCH(QPoint, a);
    QFETCH(QPoint, b);
    // Each pair of rows swaps start and end and expects the same marks. If the sides followed the
    // drawing direction, redrawing a line backwards would exchange the meaning of A and B.
    const MarkPoints m = lineSideMarks(start, end);
    QCOMPARE(m.a, a);
    QCOMPARE(m.b, b);
}

void TestAnalyticsGeometry::arrowHeadUsesTheDeviceRotation()
{
    // A 30-pixel shaft upwards: the head 3 to 4 pixels back from the tip, either side of it.
    const auto head = arrowHead(QPoint(70, 40), QPoint(70, 10));
    // The two points look uneven, 2 to the right and 3 to the left of the tip. That fits equal
    // offsets between 2 and 3 pixels whose final coordinates are cut, not rounded: 72.x gives 72
    // and 67.x gives 67.
    QCOMPARE(head[0], QPoint(72, 12));
    QCOMPARE(head[1], QPoint(67, 12));
    // The device's rotation keeps 3.1415 for pi: a half turn lands off the exact point.
    QCOMPARE(PointRotate(QPoint(10000, 0), QPoint(0, 0), 180), QPoint(-9999, 0));
    // With 3.1415 the sine of a quarter turn is just under 1, so 10 times it is 9.99999999 and is
    // cut to 9. Rounding the result, using a more exact pi or taking the sine in single precision
    // would give -10.
    QCOMPARE(PointRotate(QPoint(10, 0), QPoint(0, 0), 90), QPoint(0, -9));
}

void TestAnalyticsGeometry::labelFollowsTheQuadrant_data()
{
    QTest::addColumn<QPoint>("p0");
    QTest::addColumn<QPoint>("p2");
    QTest::addColumn<bool>("placed");
    QTest::addColumn<QRect>("box");
    QTest::addColumn<QPoint>("text");
    QTest::addColumn<QRect>("hit");
    // The box is given by its size and the hit area by its corners. QRect counts both corners as
    // inside, so 50 to 66 is 17 pixels and the two rectangles are equal.
    QTest::newRow("corner 3 lower right") << QPoint(50, 50) << QPoint(90, 90) << true << QRect(50, 50, 17, 17)
                                          << QPoint(70, 51) << QRect(QPoint(50, 50), QPoint(66, 66));
    // To the left the box ends beside the corner: 50 - 17 = 33. The text then starts 16 pixels
    // left of the box, where on the right it starts 19 or 20 pixels from the corner.
    QTest::newRow("corner 3 lower left") << QPoint(50, 50) << QPoint(10, 90) << true << QRect(33, 50, 17, 17)
                                         << QPoint(17, 51) << QRect(QPoint(33, 50), QPoint(49, 66));
    QTest::newRow("corner 3 upper right") << QPoint(50, 50) << QPoint(90, 10) << true << QRect(50, 33, 17, 17)
                                          << QPoint(69, 33) << QRect(QPoint(50, 33), QPoint(66, 49));
    QTest::newRow("corner 3 upper left") << QPoint(50, 50) << QPoint(10, 10) << true << QRect(33, 33, 17, 17)
                                         << QPoint(17, 33) << QRect(QPoint(33, 33), QPoint(49, 49));
    // Equal x or equal y puts corner 3 in no quadrant. The placement must then be empty as well as
    // marked unplaced, so no stale hit area can catch a click.
    QTest::newRow("same column: no label") << QPoint(50, 50) << QPoint(50, 90) << false << QRect() << QPoint() << QRect();
    QTest::newRow("same row: no label") << QPoint(50, 50) << QPoint(90, 50) << false << QRect() << QPoint() << QRect();
}

void TestAnalyticsGeometry::labelFollowsTheQuadrant()
{
    QFETCH(QPoint, p0);
    QFETCH(QPoint, p2);
    QFETCH(bool, placed);
    QFETCH(QRect, box);
    QFETCH(QPoint, text);
    QFETCH(QRect, hit);
    // Only the first and third corners decide the placement; the other two play no part.
    const LabelPlacement l = quadLabel(p0, p2);
    QCOMPARE(l.placed, placed);
    QCOMPARE(l.box, box);
    QCOMPARE(l.text, text);
    QCOMPARE(l.hit, hit);
}

void TestAnalyticsGeometry::sizeReferences_data()
{
    QTest::addColumn<int>("scene");
    QTest::addColumn<QSize>("inner");
    QTest::addColumn<QSize>("outer");
    // The sizes form a chain: the outer box of one scene is the inner box of the next, 19 by 54
    // and then 24 by 67. Changing one value means changing two rows.
    QTest::newRow("small") << 0 << QSize(16, 45) << QSize(19, 54);
    QTest::newRow("medium") << 1 << QSize(19, 54) << QSize(24, 67);
    QTest::newRow("large") << 2 << QSize(24, 67) << QSize(32, 89);
    QTest::newRow("past the list: none") << 3 << QSize(0, 0) << QSize(0, 0);
}

void TestAnalyticsGeometry::sizeReferences()
{
    QFETCH(int, scene);
    QFETCH(QSize, inner);
    QFETCH(QSize, outer);
    const auto boxes = sizeBoxes(scene, kArea);
    QCOMPARE(boxes[0].size(), inner);
    QCOMPARE(boxes[1].size(), outer);
    // A null box has its top left at (0, 0), so the position is checked for real boxes alone.
    if (!boxes[0].isNull())
        QCOMPARE(boxes[0].topLeft(), QPoint(1, 1));
}

void TestAnalyticsGeometry::faceSquares_data()
{
    QTest::addColumn<int>("sizeClass");
    QTest::addColumn<int>("side");
    // The sides fit 32 / 0.85^n with the fraction dropped, plus one: 32 gives 33, 37.6 gives 38
    // and 44.3 gives 45.
    QTest::newRow("small") << 0 << 33;
    QTest::newRow("medium") << 1 << 38;
    QTest::newRow("large") << 2 << 45;
    // A device byte past the list draws nothing instead of a square of 32 / 0.85^255 pixels.
    QTest::newRow("byte 255") << 255 << 0;
    QTest::newRow("byte 3") << 3 << 0;
}

void TestAnalyticsGeometry::faceSquares()
{
    QFETCH(int, sizeClass);
    QFETCH(int, side);
    QCOMPARE(faceSquareSide(sizeClass), side);
}

void TestAnalyticsGeometry::devicePointsOutsideTheSpace_data()
{
    QTest::addColumn<QPoint>("device");
    QTest::addColumn<bool>("inside");
    QTest::addColumn<QPoint>("clamped");
    QTest::newRow("far corner") << QPoint(703, 575) << true << QPoint(703, 575);
    // Valid x runs from 0 to 703, so 704 is the first value out. Each coordinate is clamped by
    // itself, and y keeps its 100.
    QTest::newRow("past the width") << QPoint(704, 100) << false << QPoint(703, 100);
    QTest::newRow("past the height") << QPoint(100, 9000) << false << QPoint(100, 575);
    QTest::newRow("negative") << QPoint(-5, 10) << false << QPoint(0, 10);
}

void TestAnalyticsGeometry::devicePointsOutsideTheSpace()
{
    QFETCH(QPoint, device);
    QFETCH(bool, inside);
    QFETCH(QPoint, clamped);
    QCOMPARE(inDeviceSpace(device), inside);
    QCOMPARE(clampToDeviceSpace(device), clamped);
}

void TestAnalyticsGeometry::groupsConflictOnIpChannels_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<uint32_t>("switchedOnChannel3");
    QTest::addColumn<int>("switchByte");
    QTest::addColumn<int>("conflict");
    // Channels 0 and 1 are analog, 2 and 3 IP; the page's switch is on for channel 3.
    QTest::newRow("perimeter beside pedestrian") << int(Analytics::Perimeter) << 0x08u << 1 << 3;
    QTest::newRow("perimeter beside crossing count") << int(Analytics::Perimeter) << 0x20u << 1 << 3;
    QTest::newRow("perimeter beside line crossing") << int(Analytics::Perimeter) << 0x02u << 1 << -1;
    QTest::newRow("switch off") << int(Analytics::Perimeter) << 0x38u << 0 << -1;
    // On means exactly 1. A test for non-zero would report channel 3 here.
    QTest::newRow("switch byte 2 is not on") << int(Analytics::Perimeter) << 0x38u << 2 << -1;
    QTest::newRow("face beside stationary") << int(Analytics::Face) << 0x04u << 1 << 3;
    QTest::newRow("face beside pedestrian") << int(Analytics::Face) << 0x08u << 1 << -1;
}

void TestAnalyticsGeometry::groupsConflictOnIpChannels()
{
    QFETCH(int, function);
    QFETCH(uint32_t, switchedOnChannel3);
    QFETCH(int, switchByte);
    QFETCH(int, conflict);
    QList<QByteArray> records{ruleRecord(1), ruleRecord(0), ruleRecord(0), ruleRecord(uint8_t(switchByte))};
    // The analog channel 0 has everything on: analog channels are not examined.
    const QVector<QByteArray> functions{functionRecord(0x3F), functionRecord(0), functionRecord(0x3F),
                                        functionRecord(switchedOnChannel3)};
    // The arguments after the records are the switch offset 8, the function records, the first IP
    // channel 2 and the end 4. Channel 2 has all functions running but its page switch off, so it
    // must be passed over too.
    QCOMPARE(Analytics::conflictingChannel(function, records, 8, functions, 2, 4), conflict);
}

void TestAnalyticsGeometry::pendingPagesConflict_data()
{
    QTest::addColumn<QList<int>>("functionsAndChannels");
    QTest::addColumn<bool>("conflict");
    // Channels from 4 on are IP channels.
    QTest::newRow("perimeter and pedestrian on one IP channel") << QList<int>{0, 5, 3, 5} << true;
    QTest::newRow("on different channels") << QList<int>{0, 5, 3, 6} << false;
    QTest::newRow("same group") << QList<int>{0, 5, 1, 5} << false;
    QTest::newRow("on an analog channel") << QList<int>{2, 1, 4, 1} << false;
    // Channel -1 stands for a page whose switch is off. Functions 0 and 5 are of opposite groups,
    // yet nothing clashes.
    QTest::newRow("one switched off") << QList<int>{0, 5, 5, -1} << false;
    // The clash is between the second and third entries, both on channel 7, so comparing each
    // entry with the first would miss it.
    QTest::newRow("face after two others") << QList<int>{1, 4, 2, 7, 4, 7} << true;
}

void TestAnalyticsGeometry::pendingPagesConflict()
{
    QFETCH(QList<int>, functionsAndChannels);
    QFETCH(bool, conflict);
    QList<Analytics::PendingSwitch> pending;
    // Testing i + 1 keeps the second read inside the list when its length is odd.
    for (int i = 0; i + 1 < functionsAndChannels.size(); i += 2)
        pending << Analytics::PendingSwitch{functionsAndChannels.at(i), functionsAndChannels.at(i + 1)};
    QCOMPARE(Analytics::pendingGroupsConflict(pending, [](int c) { return c >= 4; }), conflict);
}

// QPoint, QRect and QSize belong to QtCore, so the test needs no GUI application and runs without
// a display.
QTEST_GUILESS_MAIN(TestAnalyticsGeometry)
#include "tst_analyticsgeometry.moc"
