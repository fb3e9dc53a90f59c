/*
 * Stateless arithmetic on points and rectangles: results depend on the arguments alone, so no call
 * order is needed. Rules are edited in video-area pixels and stored in device units, and toDevice
 * and toArea carry points between the two, truncating toward zero. The shape test combines
 * segmentsMeet with triangle areas, lineSideMarks reorders what directionMarkPoints returns, and
 * arrowHead turns a point on the shaft with PointRotate. The label, tick and band functions return
 * positions for a caller to draw or hit-test.
 */
#include "analyticsgeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace AnalyticsGeometry {

namespace {
constexpr double kDevicePi = 3.1415;
constexpr int kLabelSide = 17;
constexpr int kCircleSide = 16;
constexpr int kDiscSide = 15;
constexpr int kBand = 7;
constexpr int kSteepLine = 6;

// Cuts the fraction toward zero, then keeps the low 16 bits: 187.7 gives 187 and -0.5 gives 0. The
// value must fit an int32_t first; beyond 32767 the result wraps.
int16_t narrow(double v)
{
    return int16_t(int32_t(std::trunc(v)));
}

// Twice the area of triangle a b c.
int64_t twiceArea(QPoint a, QPoint b, QPoint c)
{
    // Leaving the area doubled keeps it an integer, so isRuleShapeValid can compare sums exactly.
    // Widening the first factor makes each product 64-bit.
    return std::llabs(int64_t(b.y() - c.y()) * (a.x() - c.x()) - int64_t(a.y() - c.y()) * (b.x() - c.x()));
}

// Both corners belong to the rectangle, so corners(0, 0, 16, 16) is 17 pixels wide.
QRect corners(int l, int t, int r, int b)
{
    return QRect(QPoint(l, t), QPoint(r, b));
}
} // namespace

QPoint toDevice(QPoint area, QSize areaSize)
{
    // An empty area would mean dividing by zero; the (0, 0) returned instead counts as unset.
    if (areaSize.width() <= 0 || areaSize.height() <= 0)
        return {};
    // In a 375 x 300 area, (100, 100) gives 187.7 and 192, stored as (187, 192).
    return QPoint(narrow(area.x() * double(kDeviceWidth) / areaSize.width()),
                  narrow(area.y() * double(kDeviceHeight) / areaSize.height()));
}

QPoint toArea(QPoint device, QSize areaSize)
{
    // For a width of 375, device 1 would give 0.53 and truncate to 0, which means unset; 2 gives
    // 1.07 and stays at 1.
    const int x = device.x() == 1 ? 2 : device.x();
    const int y = device.y() == 1 ? 2 : device.y();
    return QPoint(narrow(x * double(areaSize.width()) / kDeviceWidth), narrow(y * double(areaSize.height()) / kDeviceHeight));
}

bool inDeviceSpace(QPoint d)
{
    return d.x() >= 0 && d.x() < kDeviceWidth && d.y() >= 0 && d.y() < kDeviceHeight;
}

QPoint clampToDeviceSpace(QPoint d)
{
    return QPoint(std::clamp(d.x(), 0, kDeviceWidth - 1), std::clamp(d.y(), 0, kDeviceHeight - 1));
}

bool segmentsMeet(QPoint a, QPoint b, QPoint c, QPoint d)
{
    // Separated bounding boxes cannot meet. This test also decides for segments on one common
    // line, where the cross products below are zero.
    if (std::max(a.x(), b.x()) < std::min(c.x(), d.x()) || std::max(c.x(), d.x()) < std::min(a.x(), b.x())
        || std::max(a.y(), b.y()) < std::min(c.y(), d.y()) || std::max(c.y(), d.y()) < std::min(a.y(), b.y()))
        return false;
    // s2 has its sign reversed against s1, so a negative product means c and d lie strictly on the
    // same side of line a-b. Zero means touching and passes.
    const double s1 = double(c.x() - a.x()) * (b.y() - a.y()) - double(c.y() - a.y()) * (b.x() - a.x());
    const double s2 = double(d.y() - a.y()) * (b.x() - a.x()) - double(d.x() - a.x()) * (b.y() - a.y());
    if (s1 * s2 < 0)
        return false;
    const double t1 = double(a.x() - c.x()) * (d.y() - c.y()) - double(a.y() - c.y()) * (d.x() - c.x());
    const double t2 = double(b.y() - c.y()) * (d.x() - c.x()) - double(b.x() - c.x()) * (d.y() - c.y());
    return !(t1 * t2 < 0);
}

bool isRuleShapeValid(QPoint p0, QPoint p1, QPoint p2, QPoint p3)
{
    // Only the two pairs of opposite sides are tested; neighbouring sides share a corner and would
    // count as meeting.
    const bool crossed = segmentsMeet(p0, p1, p2, p3) || segmentsMeet(p0, p3, p1, p2);
    const int64_t t012 = twiceArea(p0, p1, p2), t023 = twiceArea(p0, p2, p3), t013 = twiceArea(p0, p1, p3),
                  t123 = twiceArea(p1, p2, p3);
    // A corner inside the triangle of the others splits it into three parts that add up to its
    // area; outside, the sum is larger. A square of side 10 gives 100 against 300 and passes,
    // while four equal points give 0 against 0 and are refused.
    if (t123 >= t012 + t023 + t013)
        return false; // P0 inside or on P1 P2 P3
    if (t023 >= t012 + t123 + t013)
        return false; // P1 inside or on P0 P2 P3
    if (t013 >= t012 + t023 + t123)
        return false; // P2 inside or on P0 P1 P3
    if (t012 >= t013 + t123 + t023)
        return false; // P3 inside or on P0 P1 P2
    return !crossed;
}

bool pointInRule(QPoint p, QPoint p0, QPoint p1, QPoint p2, QPoint p3)
{
    const QPoint c[4] = {p0, p1, p2, p3};
    int count = 0;
    for (int i = 0; i < 4; ++i) {
        const QPoint a = c[i], b = c[(i + 1) % 4];
        // A level edge has no single crossing with the ray's row, and the division below would be
        // by zero.
        if (a.y() == b.y())
            continue;
        if (p.y() < std::min(a.y(), b.y()) || p.y() > std::max(a.y(), b.y()))
            continue;
        // The ray runs to the right from p. In a square from (0, 0) to (10, 10), point (5, 5)
        // counts the edge at x = 10 but not the one at x = 0, so the count is odd.
        const double x = double(b.x() - a.x()) * (p.y() - a.y()) / double(b.y() - a.y()) + a.x();
        if (p.x() < x)
            ++count;
    }
    return count % 2 == 1;
}

bool onHandle(QPoint corner, QPoint p)
{
    // The range is one pixel shorter on the high side: a corner at 100 is grabbed from 94 to 105.
    return p.x() >= corner.x() - kHandle && p.x() <= corner.x() + kHandle - 1 && p.y() >= corner.y() - kHandle
           && p.y() <= corner.y() + kHandle - 1;
}

QPoint PointRotate(QPoint p, QPoint centre, double degrees)
{
    // With y growing downward, positive degrees turn counterclockwise on the screen: (10, 0) about
    // the origin by 90 ends at (0, -9), the -9.99 being truncated.
    const double r = degrees * kDevicePi / 180.0;
    const double dx = p.x() - centre.x(), dy = p.y() - centre.y();
    return QPoint(narrow(centre.x() + dx * std::cos(r) + dy * std::sin(r)),
                  narrow(centre.y() + dy * std::cos(r) - dx * std::sin(r)));
}

MarkPoints directionMarkPoints(QPoint f, QPoint t)
{
    MarkPoints m;
    m.mid = QPoint((f.x() + t.x()) / 2, (f.y() + t.y()) / 2);
    if (f.x() == t.x()) {
        m.b = m.mid + QPoint(kMarkDistance, 0);
        m.a = m.mid - QPoint(kMarkDistance, 0);
    } else if (f.y() == t.y()) {
        m.b = m.mid - QPoint(0, kMarkDistance);
        m.a = m.mid + QPoint(0, kMarkDistance);
    } else {
        // On a sloping edge the sides follow the drawing direction, so swapping f and t swaps a
        // and b. The two branches above do not depend on it.
        const float a = std::atan2(float(f.y() - t.y()), float(f.x() - t.x()));
        const float s = std::sin(a), c = std::cos(a);
        m.b = QPoint(int(std::trunc(m.mid.x() + kMarkDistance * s)), int(std::trunc(m.mid.y() - kMarkDistance * c)));
        m.a = QPoint(int(std::trunc(m.mid.x() - kMarkDistance * s)), int(std::trunc(m.mid.y() + kMarkDistance * c)));
    }
    return m;
}

MarkPoints lineSideMarks(QPoint start, QPoint end)
{
    const MarkPoints uv = directionMarkPoints(start, end);
    MarkPoints m;
    m.mid = uv.mid;
    // u is the mark 21.101 calls "B", v the other; "A" is the lower of the two, or the left one.
    const QPoint u = uv.b, v = uv.a;
    // A larger y is lower on the screen. A vertical line has equal heights and falls to the else
    // branch, where v is the left mark.
    if (u.y() > v.y()) {
        m.a = u;
        m.b = v;
    } else {
        m.a = v;
        m.b = u;
    }
    return m;
}

std::array<QPoint, 2> arrowHead(QPoint m, QPoint e)
{
    // From (0, 0) to (80, 0), q is (70, 0), and the two turns about the tip give (72, 7) and (72,
    // -7).
    const QPoint q(int(std::trunc(m.x() + (e.x() - m.x()) * 7 * 0.125)), int(std::trunc(m.y() + (e.y() - m.y()) * 7 * 0.125)));
    return {PointRotate(q, e, 45), PointRotate(q, e, 315)};
}

LabelPlacement quadLabel(QPoint p0, QPoint p2)
{
    LabelPlacement l;
    const int x0 = p0.x(), y0 = p0.y();
    if (x0 == p2.x() || y0 == p2.y())
        return l;
    l.placed = true;
    const bool left = x0 < p2.x(), top = y0 < p2.y();
    // The label lies on the side of P0 that faces P2, here to the right and below. The other
    // branches mirror it, with the circle beyond the box, and hit covers the box but not the
    // circle.
    if (left && top) {
        l.box = QRect(x0, y0, kLabelSide, kLabelSide);
        l.circle = QRect(x0 + 17, y0, kCircleSide, kCircleSide);
        l.disc = QRect(x0 + 18, y0 + 1, kDiscSide, kDiscSide);
        l.text = QPoint(x0 + 20, y0 + 1);
        l.hit = corners(x0, y0, x0 + 16, y0 + 16);
    } else if (!left && top) {
        l.box = QRect(x0 - 17, y0, kLabelSide, kLabelSide);
        l.circle = QRect(x0 - 34, y0, kCircleSide, kCircleSide);
        l.disc = QRect(x0 - 34, y0 + 1, kDiscSide, kDiscSide);
        l.text = QPoint(x0 - 33, y0 + 1);
        l.hit = corners(x0 - 17, y0, x0 - 1, y0 + 16);
    } else if (left && !top) {
        l.box = QRect(x0, y0 - 17, kLabelSide, kLabelSide);
        l.circle = QRect(x0 + 17, y0 - 17, kCircleSide, kCircleSide);
        l.disc = QRect(x0 + 17, y0 - 17, kDiscSide, kDiscSide);
        l.text = QPoint(x0 + 19, y0 - 17);
        l.hit = corners(x0, y0 - 17, x0 + 16, y0 - 1);
    } else {
        l.box = QRect(x0 - 17, y0 - 17, kLabelSide, kLabelSide);
        l.circle = QRect(x0 - 34, y0 - 17, kCircleSide, kCircleSide);
        l.disc = QRect(x0 - 34, y0 - 17, kDiscSide, kDiscSide);
        l.text = QPoint(x0 - 33, y0 - 17);
        l.hit = corners(x0 - 17, y0 - 17, x0 - 1, y0 - 1);
    }
    return l;
}

LabelPlacement lineLabel(QPoint s)
{
    LabelPlacement l;
    l.placed = true;
    l.box = QRect(s.x(), s.y(), kLabelSide, kLabelSide);
    l.circle = QRect(s.x() + 17, s.y(), kCircleSide, kCircleSide);
    l.disc = QRect(s.x() + 18, s.y() + 1, kDiscSide, kDiscSide);
    l.text = QPoint(s.x() + 20, s.y() + 1);
    l.hit = corners(s.x(), s.y(), s.x() + 16, s.y() + 16);
    return l;
}

std::array<QPoint, 3> tickPoints(const QRect &hit)
{
    const int l = hit.left(), t = hit.top(), r = hit.right(), b = hit.bottom();
    // A label rectangle from 0 to 16 gives (2, 8), (8, 14) and (14, 2).
    return {QPoint(l + 2, t + (b - t) / 2), QPoint(l + (r - l) / 2, b - 2), QPoint(r - 2, t + 2)};
}

std::array<QPoint, 4> lineGrabBand(QPoint s, QPoint e)
{
    // A line with at least 6 pixels of height is widened sideways, a flatter one up and down,
    // since shifting a level line sideways would give a band without height. The corners run round
    // the outline, as pointInRule needs.
    if (std::abs(s.y() - e.y()) >= kSteepLine)
        return {QPoint(s.x() - kBand, s.y()), QPoint(e.x() - kBand, e.y()), QPoint(e.x() + kBand, e.y()),
                QPoint(s.x() + kBand, s.y())};
    return {QPoint(s.x(), s.y() - kBand), QPoint(e.x(), e.y() - kBand), QPoint(e.x(), e.y() + kBand),
            QPoint(s.x(), s.y() + kBand)};
}

std::array<QRect, 2> sizeBoxes(int scene, QSize areaSize)
{
    if (scene < 0 || scene > 2)
        return {QRect(), QRect()};
    const int w = areaSize.width(), h = areaSize.height();
    // The larger divisor gives the smaller box. Scene 0 in a 375 x 300 area has divisors 6 and 5,
    // and far corners (16, 45) and (19, 54).
    const int inner = 6 - scene, outer = 5 - scene;
    return {corners(1, 1, w / (4 * inner) + 1, 8 * h / (9 * inner) + 1),
            corners(1, 1, w / (4 * outer) + 1, 8 * h / (9 * outer) + 1)};
}

int faceSquareSide(int sizeClass)
{
    if (sizeClass < 0 || sizeClass > 2)
        return 0;
    // Dividing by 0.85 once per class gives sides of 33, 38 and 45.
    double p = 1.0;
    for (int i = 0; i < sizeClass; ++i)
        p *= 0.85;
    return int(std::trunc(32 / p + 1));
}

} // namespace AnalyticsGeometry
