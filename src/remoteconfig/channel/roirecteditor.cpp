/*
 * Turns mouse drags into a rectangle in area pixels and converts it to and from device
 * coordinates. show sets the state for a region; press then picks what is held, move shifts the
 * edges and release puts them in order and completes a new rectangle. The edges are guarded by
 * m_mutex because draw runs on another thread, and deviceRect reads the result back.
 */
#include "roirecteditor.h"

#include "pagepreview.h"

#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace {
// A rectangle whose right edge lies left of its left edge (drawn leftwards or upwards, or an
// edge dragged across the other) turned the right way round, covering the same pixels.
void normalise(RoiRectEditor::Edges &e)
{
    // Edges are inclusive, so right equal to left - 1 means zero width and is left alone. Drawing
    // from x = 100 back to x = 40 gives left 100 and right 39, which becomes left 40 and right 99,
    // 60 pixels wide.
    if (e.right < e.left - 1) {
        const int left = e.right + 1;
        e.right = e.left - 1;
        e.left = left;
    }
    if (e.bottom < e.top - 1) {
        const int top = e.bottom + 1;
        e.bottom = e.top - 1;
        e.top = top;
    }
}
} // namespace

RoiRectEditor::RoiRectEditor(QSize area)
    : m_area(area)
{
}

RoiRectEditor::Edges RoiRectEditor::toArea(const std::array<int32_t, 4> &d, QSize area)
{
    // The products are formed in 64 bits so that large device values cannot overflow an int.
    const int64_t w = area.width(), h = area.height();
    Edges e;
    e.left = int(w * d[0] / PagePreview::kDeviceWidth);
    e.top = int(h * d[1] / PagePreview::kDeviceHeight);
    // The last pixel is start plus size minus 1; a size of 0 thus gives right = left - 1 and
    // width() returns 0.
    e.right = int(w * d[2] / PagePreview::kDeviceWidth) + e.left - 1;
    e.bottom = int(h * d[3] / PagePreview::kDeviceHeight) + e.top - 1;
    return e;
}

std::array<int32_t, 4> RoiRectEditor::toDevice(const Edges &e, QSize area)
{
    // An area without width or height counts as 1, which avoids a division by zero.
    const int64_t w = std::max(1, area.width()), h = std::max(1, area.height());
    return {int32_t(int64_t(e.left) * PagePreview::kDeviceWidth / w), int32_t(int64_t(e.top) * PagePreview::kDeviceHeight / h),
            int32_t(int64_t(e.width()) * PagePreview::kDeviceWidth / w),
            int32_t(int64_t(e.height()) * PagePreview::kDeviceHeight / h)};
}

void RoiRectEditor::show(const std::array<int32_t, 4> &device)
{
    std::lock_guard lock(m_mutex);
    m_device = device;
    m_edges = toArea(device, m_area);
    m_hasRect = device[2] != 0 || device[3] != 0;
    m_changed = false;
    m_hold = HoldNone;
}

std::array<int32_t, 4> RoiRectEditor::deviceRect() const
{
    std::lock_guard lock(m_mutex);
    // Both conversions round by integer division, so converting an untouched rectangle there and
    // back could shift it slightly. The original is returned instead.
    if (!m_changed)
        return m_device;
    return toDevice(m_edges, m_area);
}

RoiRectEditor::Edges RoiRectEditor::edges() const
{
    std::lock_guard lock(m_mutex);
    return m_edges;
}

bool RoiRectEditor::press(QPoint p)
{
    m_last = p;
    m_hold = HoldNone;
    // Takes a copy through edges(), which locks the mutex and releases it again; the mutex is not
    // recursive, so it must not be held here.
    const Edges e = edges();
    if (!m_hasRect || p.x() < e.left || p.x() > e.right || p.y() < e.top || p.y() > e.bottom)
        return false;
    // The bits add up to a corner: with left and top at 50, a press at (55, 58) gives HoldLeft |
    // HoldTop = 3. If no edge is near, 0 remains, which is HoldMove.
    int hold = 0;
    if (p.x() - e.left <= kEdgeReach)
        hold |= HoldLeft;
    if (p.y() - e.top <= kEdgeReach)
        hold |= HoldTop;
    if (e.right - p.x() + 1 <= kEdgeReach)
        hold |= HoldRight;
    if (e.bottom - p.y() + 1 <= kEdgeReach)
        hold |= HoldBottom;
    m_hold = hold;
    return true;
}

void RoiRectEditor::move(QPoint p)
{
    const int w = m_area.width(), h = m_area.height();
    // A pointer outside is ignored and m_last stays, so the next move inside covers the whole
    // distance. x equal to w is accepted because drawing uses x - 1, the last pixel.
    if (p.x() < 0 || p.x() > w || p.y() < 0 || p.y() > h)
        return;
    std::lock_guard lock(m_mutex);
    Edges &e = m_edges;
    if (!m_hasRect) {
        // Drawing: the press point stays one corner, the pointer gives the other.
        e.left = m_last.x();
        e.top = m_last.y();
        e.right = p.x() - 1;
        e.bottom = p.y() - 1;
        return;
    }
    const Edges before = e;
    int dx = p.x() - m_last.x();
    int dy = p.y() - m_last.y();
    switch (m_hold) {
    case HoldMove: {
        // The whole rectangle moves and stops at the area's edges, keeping its size.
        const auto limit = [](int d, int low, int high) { return low > high ? 0 : std::clamp(d, low, high); };
        // With w = 375, left 10 and right 109, dx is kept between -10 and 265. A rectangle that
        // reaches past both sides does not move along that axis.
        dx = limit(dx, -e.left, w - 1 - e.right);
        dy = limit(dy, -e.top, h - 1 - e.bottom);
        e.left += dx;
        e.right += dx;
        e.top += dy;
        e.bottom += dy;
        break;
    }
    case HoldLeft: e.left += dx; break;
    case HoldTop: e.top += dy; break;
    case HoldRight: e.right += dx; break;
    case HoldBottom: e.bottom += dy; break;
    case HoldLeft | HoldTop: e.left += dx; e.top += dy; break;
    case HoldTop | HoldRight: e.top += dy; e.right += dx; break;
    case HoldRight | HoldBottom: e.right += dx; e.bottom += dy; break;
    case HoldLeft | HoldBottom: e.left += dx; e.bottom += dy; break;
    default: break; // no hold, or opposite edges of a narrow rectangle
    }
    e.left = std::max(e.left, 0);
    e.top = std::max(e.top, 0);
    e.right = std::min(e.right, w - 1);
    e.bottom = std::min(e.bottom, h - 1);
    // Compared after the limits, so pushing against the border without moving an edge does not
    // count as a change.
    if (!(e == before))
        m_changed = true;
    m_last = p;
}

bool RoiRectEditor::release()
{
    m_hold = HoldNone;
    std::lock_guard lock(m_mutex);
    normalise(m_edges);
    if (m_hasRect)
        return false;
    // A click or a line is no rectangle: the next drag draws anew.
    const int w = m_edges.width(), h = m_edges.height();
    // A press without movement has zero width and height and is refused, as is a single pixel; 1
    // by 5 pixels is accepted.
    if (w < 1 || h < 1 || (w <= 1 && h <= 1))
        return false;
    m_hasRect = true;
    m_changed = true;
    return true;
}

void RoiRectEditor::draw(QPainter &painter) const
{
    Edges e;
    {
        std::lock_guard lock(m_mutex);
        e = m_edges;
    }
    const int w = e.width(), h = e.height();
    if (w == 0 || h == 0)
        return;
    // During a leftward or upward drag the size is still negative: left 100 and right 39 are
    // painted from 40 with a width of 60.
    const QRect r(w > 0 ? e.left : e.right + 1, h > 0 ? e.top : e.bottom + 1, std::abs(w), std::abs(h));
    const QColor colour = QColor::fromRgba(kColour);
    painter.setPen(QPen(colour, 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(r);
    painter.fillRect(r, colour);
}
