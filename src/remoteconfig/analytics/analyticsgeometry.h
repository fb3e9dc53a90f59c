#pragma once
// Geometry of the analytics rules: conversions between the 704 x 576 device space the records
// carry and the video area's pixels, the shape test of a four-cornered rule, the hit tests of the
// mouse editing, and where the overlay puts its labels, side marks, arrows and size references.
// Everything is in integer pixels of the video area unless said otherwise.
#include <QPoint>
#include <QRect>
#include <QSize>

#include <array>

namespace AnalyticsGeometry {

constexpr int kDeviceWidth = 704;
constexpr int kDeviceHeight = 576;
constexpr int kAreaWidth = 375;
constexpr int kAreaHeight = 300;
// Distance of the "A" and "B" marks from an edge's midpoint.
constexpr int kMarkDistance = 30;
// Half the side of a corner's grab square and disc.
constexpr int kHandle = 6;

// A point is set when both coordinates are above 0 (in either space).
inline bool isSet(QPoint p) { return p.x() > 0 && p.y() > 0; }

// Video area to device: truncated toward zero; an unset point stays (0, 0).
QPoint toDevice(QPoint area, QSize areaSize);
// Device to video area: a device value of 1 is taken as 2 first, so the smallest set value
// survives a store-and-show cycle.
QPoint toArea(QPoint device, QSize areaSize);
// True when a device point lies in the device space (0 .. 703, 0 .. 575).
bool inDeviceSpace(QPoint device);
// A device point moved into the device space.
QPoint clampToDeviceSpace(QPoint device);

// Segment a-b against c-d; touching counts as meeting.
bool segmentsMeet(QPoint a, QPoint b, QPoint c, QPoint d);
// True for a convex quadrilateral P0 P1 P2 P3: no crossed sides, no corner inside or on the
// triangle of the other three (so three corners on a line are refused too).
bool isRuleShapeValid(QPoint p0, QPoint p1, QPoint p2, QPoint p3);
// Ray casting over the edges P0-P1, P1-P2, P2-P3, P3-P0.
bool pointInRule(QPoint p, QPoint p0, QPoint p1, QPoint p2, QPoint p3);
// The 12 x 12 grab square of a corner contains p.
bool onHandle(QPoint corner, QPoint p);

// (x, y) rotated about (cx, cy) by degrees, with the device's constant 3.1415 for pi.
QPoint PointRotate(QPoint p, QPoint centre, double degrees);

// Mark points of an edge from F to T: B 30 pixels to one side of the midpoint, A to the other
// (vertical edge: B right, A left; horizontal edge: B above, A below).
struct MarkPoints
{
    QPoint mid;
    QPoint b;
    QPoint a;
};
MarkPoints directionMarkPoints(QPoint from, QPoint to);
// The marks of a tripwire line: "A" on the lower side (the left side of a vertical line),
// whichever way the line was drawn.
MarkPoints lineSideMarks(QPoint start, QPoint end);

// An arrow from m to tip e: its two head points, one eighth of the shaft back from the tip, 45
// degrees either side.
std::array<QPoint, 2> arrowHead(QPoint m, QPoint e);

// The numbered label of a rule: a box, a circle with a white disc and the number.
struct LabelPlacement
{
    bool placed = false;
    QRect box;       // outline, x, y, 17, 17
    QRect circle;    // outline, 16 x 16
    QRect disc;      // white, 15 x 15
    QPoint text;     // top left of the number
    QRect hit;       // the label rectangle the mouse selects the rule by (inclusive corners)
};
// At corner 1 of a closed rule, on the side away from corner 3; none when they share an x or a y.
LabelPlacement quadLabel(QPoint p0, QPoint p2);
// At the start of a line, always on its lower right.
LabelPlacement lineLabel(QPoint start);
// The selection tick inside a label rectangle: two lines, (first, corner) and (corner, last).
std::array<QPoint, 3> tickPoints(const QRect &hit);

// The grab band of a line (a quadrilateral 7 pixels either side), for pointInRule.
std::array<QPoint, 4> lineGrabBand(QPoint start, QPoint end);

// The pedestrian page's two size references for scene 0 .. 2, inclusive corners from (1, 1).
std::array<QRect, 2> sizeBoxes(int scene, QSize areaSize);
// The face page's size square for size class 0 .. 2: its side in pixels; 0 for a value outside
// the list (nothing drawn).
int faceSquareSide(int sizeClass);

} // namespace AnalyticsGeometry
