/*
 * Turns presses, moves and releases into an outline of six vertices, converts it to and from the
 * record's bytes, and paints it. press, move, selectAll and load finish with settle, which derives
 * the placed mask and the number box that paint and later presses use. Two threads share the
 * state: one lock guards the selection flags, the other the vertices, and no method holds both at
 * once. load sets the baseline by which problem and store tell whether there is anything to write,
 * so it comes before them.
 */
#include "pirarea.h"
#include "rulecolors.h"

#include "ruleoverlay.h"

#include "protocol/pirparams.h"

#include <QColor>
#include <QDebug>
#include <QFont>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace rp = orvadex::rec::PirParam;

namespace {
// Reads two bytes in the host's byte order. An offset outside the record gives 0, which counts as
// an unset coordinate, so a short record loads as an empty area.
uint16_t u16(const QByteArray &r, int at)
{
    uint16_t v = 0;
    if (at >= 0 && at + 2 <= r.size())
        std::memcpy(&v, r.constData() + at, 2);
    return v;
}

void setU16(QByteArray &r, int at, int value)
{
    // Both bytes must fit or nothing is written; the record never grows here.
    if (at < 0 || at + 2 > r.size())
        return;
    const uint16_t v = uint16_t(value);
    std::memcpy(r.data() + at, &v, 2);
}

// Coordinate 0 means unset, so a press on the first column or row moves to 1: (0, 40) becomes (1,
// 40).
QPoint nonZero(QPoint p)
{
    return QPoint(p.x() == 0 ? 1 : p.x(), p.y() == 0 ? 1 : p.y());
}

// Decides whether the outline goes on through vertex k. It looks at coordinates, not at the placed
// mask, so the line can follow the pointer to a vertex not yet clicked. The whole picture vouches
// for vertices up to 5; 6 and 7 still need coordinates of their own.
bool qualifies(const PirArea::State &s, int k)
{
    const QPoint v = s.vertices[size_t(k)];
    return (v.x() > 0 && v.y() > 0) || (s.wholePicture && k < PirArea::kEdited);
}

// The outline is painted at all: something placed, and vertex 1 there or the whole picture.
bool painted(const PirArea::State &s, bool available)
{
    return s.placed != 0 && available && (s.vertices[1].y() > 0 || s.wholePicture);
}

// The placed vertices as a record would hold them: unplaced ones count as unset.
std::array<QPoint, PirArea::kEdited> effective(const PirArea::State &s)
{
    std::array<QPoint, PirArea::kEdited> out{};
    for (int i = 0; i < PirArea::kEdited; ++i)
        if (s.placed & (1u << i))
            out[size_t(i)] = s.vertices[size_t(i)];
    return out;
}
} // namespace

PirArea::PirArea(QSize area) : m_size(area) {}

PirArea::State PirArea::snapshot() const
{
    State s;
    {
        std::lock_guard lock(m_selectionLock);
        s.wholePicture = m_state.wholePicture;
        s.selected = m_state.selected;
    }
    std::lock_guard lock(m_areaLock);
    s.vertices = m_state.vertices;
    s.placed = m_state.placed;
    s.numberBox = m_state.numberBox;
    return s;
}

QPoint PirArea::toDevice(QPoint a, QSize size)
{
    if (size.width() <= 0 || size.height() <= 0)
        return {};
    // On an area wider than the device space truncation would turn 1 into 0, which reads as unset,
    // so 1 is kept. With a 375 x 300 area, x = 100 gives 100 * 704 / 375 = 187 and y = 100 gives
    // 192.
    const int x = a.x() == 1 ? 1 : int(std::trunc(a.x() * double(rp::kDeviceWidth) / size.width()));
    const int y = a.y() == 1 ? 1 : int(std::trunc(a.y() * double(rp::kDeviceHeight) / size.height()));
    return QPoint(x, y);
}

QPoint PirArea::toArea(QPoint d, QSize size)
{
    // The way back can lose a pixel: 187 * 375 / 704 is 99, not the 100 it came from.
    const int x = d.x() == 1 ? 1 : int(std::trunc(size.width() * double(d.x()) / rp::kDeviceWidth));
    const int y = d.y() == 1 ? 1 : int(std::trunc(size.height() * double(d.y()) / rp::kDeviceHeight));
    return QPoint(x, y);
}

// Counts the edges crossed by a ray running right from p; an odd count means inside.
bool PirArea::pointInArea(QPoint p, const Vertices &v)
{
    int crossings = 0;
    for (int i = 0; i < kEdited; ++i) {
        const QPoint a = v[size_t(i)], b = v[size_t((i + 1) % kEdited)];
        // A level edge has no single crossing, and the division below would be by zero.
        if (a.y() == b.y())
            continue;
        if (p.y() < std::min(a.y(), b.y()) || p.y() > std::max(a.y(), b.y()))
            continue;
        // Where the edge stands at p's height: from (10, 0) to (30, 40), height 10 gives 20 * 10 /
        // 40 + 10 = 15, so a p left of 15 counts it.
        const double x = double(b.x() - a.x()) * (p.y() - a.y()) / double(b.y() - a.y()) + a.x();
        if (p.x() < x)
            ++crossings;
    }
    return crossings % 2 == 1;
}

// Puts the box on the side of vertex 0 that faces vertex 2, with the circle and the number beyond
// it.
PirArea::Label PirArea::label(QPoint v0, QPoint v2)
{
    Label l;
    const int x0 = v0.x(), y0 = v0.y();
    // Level or upright pairs do not tell which side faces the area, so placed stays false and
    // callers must test it.
    if (x0 == v2.x() || y0 == v2.y())
        return l;
    l.placed = true;
    const bool left = x0 < v2.x(), top = y0 < v2.y();
    auto corners = [](int a, int b, int c, int d) { return QRect(QPoint(a, b), QPoint(c, d)); };
    if (left && top) {
        l.box = QRect(x0, y0, 17, 17);
        l.circle = QRect(x0 + 17, y0, 16, 16);
        l.disc = QRect(x0 + 18, y0 + 1, 15, 15);
        l.text = QPoint(x0 + 20, y0 + 1);
        l.hit = corners(x0 + 1, y0, x0 + 17, y0 + 16);
    } else if (!left && top) {
        // Vertex 0 at (100, 50) with vertex 2 at (40, 120) ends here: box and hit both cover x 83
        // to 99 and y 50 to 66.
        l.box = QRect(x0 - 17, y0, 17, 17);
        l.circle = QRect(x0 - 34, y0, 16, 16);
        l.disc = QRect(x0 - 35, y0 + 1, 15, 15);
        l.text = QPoint(x0 - 33, y0 - 1);
        l.hit = corners(x0 - 17, y0, x0 - 1, y0 + 16);
    } else if (left) {
        l.box = QRect(x0, y0 - 17, 17, 17);
        l.circle = QRect(x0 + 17, y0 - 17, 16, 16);
        l.disc = QRect(x0 + 17, y0 - 17, 15, 15);
        l.text = QPoint(x0 + 19, y0 - 17);
        l.hit = corners(x0, y0 - 17, x0 + 16, y0 - 1);
    } else {
        l.box = QRect(x0 - 17, y0 - 17, 17, 17);
        l.circle = QRect(x0 - 34, y0 - 17, 16, 16);
        l.disc = QRect(x0 - 34, y0 - 17, 15, 15);
        l.text = QPoint(x0 - 33, y0 - 17);
        l.hit = corners(x0 - 17, y0 - 17, x0 - 1, y0 - 1);
    }
    return l;
}

bool PirArea::closes(const State &s)
{
    // The first vertex that does not qualify decides: if it is 6 or 7, vertices 1 to 5 are all
    // there. If even 6 and 7 qualify, the loop runs out and the outline counts as open.
    for (int k = 1; k < kVertices; ++k)
        if (!qualifies(s, k))
            return k >= kEdited;
    return false;
}

// Call it with neither lock held: a std::mutex must not be locked twice by the same thread.
void PirArea::settle()
{
    bool whole, selected;
    {
        std::lock_guard lock(m_selectionLock);
        whole = m_state.wholePicture;
        selected = m_state.selected;
    }
    std::lock_guard lock(m_areaLock);
    // Comes before the painted test, which needs a nonzero mask; selectAll sets no bits itself and
    // relies on this.
    if (whole)
        m_state.placed = kAllPlaced;
    State s = m_state;
    s.wholePicture = whole;
    s.selected = selected;
    if (!painted(s, available()))
        return;
    // When vertices 0 and 2 share a row or column, label gives no box and the earlier one stays.
    if (closes(s)) {
        const Label l = label(s.vertices[0], s.vertices[2]);
        if (l.placed)
            m_state.numberBox = l.hit;
    }
    // A selected outline is complete: the vertex that followed the pointer stays where it is.
    if (selected)
        m_state.placed = kAllPlaced;
}

// Sorts the corners first, so a drag in any direction gives the same order: (50, 60) and (10, 20)
// give (10, 20), (10, 60), (30, 60), (50, 60), (50, 20), (30, 20). release relies on vertex 0
// being the top left and vertex 3 the bottom right.
std::array<QPoint, PirArea::kEdited> PirArea::rectangleOutline(QPoint a, QPoint b)
{
    const int l = std::min(a.x(), b.x()), r = std::max(a.x(), b.x());
    const int t = std::min(a.y(), b.y()), btm = std::max(a.y(), b.y());
    const int middle = (l + r) / 2;
    return {QPoint(l, t), QPoint(l, btm), QPoint(middle, btm), QPoint(r, btm), QPoint(r, t), QPoint(middle, t)};
}

bool PirArea::press(QPoint at, bool leftButton)
{
    if (!available())
        return false;
    m_droppedThin = false;
    m_rectangleArmed = false;
    m_rectangle = false;
    bool changed = false;
    if (leftButton)
        m_buttonHeld = true;
    QRect box;
    {
        std::lock_guard lock(m_areaLock);
        box = m_state.numberBox;
    }
    bool selected;
    {
        std::lock_guard lock(m_selectionLock);
        if (!box.isNull() && box.contains(at)) {
            // A hit with any button takes the value waiting in m_selectNext and flips it for the
            // next hit, so the box works as a toggle.
            m_state.selected = m_selectNext;
            m_selectNext = !m_selectNext;
            changed = true;
        }
        // Read after the toggle, so the press that selects the area can go straight on into a
        // drag.
        selected = m_state.selected;
    }
    const QPoint start = nonZero(at);
    {
        std::lock_guard lock(m_areaLock);
        // Vertices are placed in ascending order, so bit 5 stands for all six.
        if ((m_state.placed & (1u << 5)) && m_buttonHeld && selected) {
            m_lastMove = start;
            m_dragArmed = true;
            m_checkedPoint = -1;
            for (int i = 0; i < kEdited; ++i) {
                const QPoint v = m_state.vertices[size_t(i)];
                // A square of 12 x 12 pixels, from 6 before the vertex to 5 past it, just as large
                // as the disc that paint draws. Where two overlap, the lower index wins.
                if (QRect(QPoint(v.x() - kHandle, v.y() - kHandle), QPoint(v.x() + kHandle - 1, v.y() + kHandle - 1)).contains(at)) {
                    m_checkedPoint = i;
                    break;
                }
            }
            // Off every handle but inside the outline: kEdited then stands for the whole area.
            if (m_checkedPoint < 0 && pointInArea(at, m_state.vertices))
                m_checkedPoint = kEdited;
        } else if (!selected) {
            const bool empty = m_state.placed == 0;
            // Fills the lowest free vertex; with all six placed, nothing is added.
            for (int i = 0; i < kEdited; ++i) {
                if (m_state.placed & (1u << i))
                    continue;
                m_state.vertices[size_t(i)] = start;
                m_state.placed |= uint8_t(1u << i);
                changed = true;
                break;
            }
            // Vertex 0 of an empty area: held and moved, the press draws a rectangle from here.
            if (empty && leftButton && m_state.placed == 1) {
                m_rectangleArmed = true;
                m_rectangleFrom = start;
            }
        }
    }
    settle();
    return changed;
}

bool PirArea::move(QPoint at)
{
    if (!available())
        return false;
    const QPoint p = nonZero(at);
    const int right = m_size.width() - 1, bottom = m_size.height() - 1;
    if (m_rectangleArmed && m_buttonHeld) {
        const QPoint to(std::clamp(p.x(), 1, right), std::clamp(p.y(), 1, bottom));
        // Below the slack the press remains a single click. Once m_rectangle is set the test is
        // skipped, so a drag may shrink again and still be followed.
        if (!m_rectangle && std::abs(to.x() - m_rectangleFrom.x()) < kMoveSlack
            && std::abs(to.y() - m_rectangleFrom.y()) < kMoveSlack)
            return false;
        m_rectangle = true;
        const auto outline = rectangleOutline(m_rectangleFrom, to);
        {
            std::lock_guard lock(m_areaLock);
            // The placed mask still holds vertex 0 alone during the drag; release completes it.
            for (int i = 0; i < kEdited; ++i)
                m_state.vertices[size_t(i)] = outline[size_t(i)];
        }
        m_lastMove = p;
        settle();
        return true;
    }
    // Measured from the last move that counted: after (100, 100), a move to (103, 98) is ignored
    // and one to (104, 100) counts.
    if (std::abs(p.x() - m_lastMove.x()) < kMoveSlack && std::abs(p.y() - m_lastMove.y()) < kMoveSlack) {
        return false;
    }
    {
        std::lock_guard lock(m_areaLock);
        // The next free vertex trails the pointer without its placed bit, so it can be drawn but
        // is not part of the area until a press places it.
        for (int i = 0; i < kEdited; ++i)
            if (!(m_state.placed & (1u << i))) {
                m_state.vertices[size_t(i)] = p;
                break;
            }
        if (m_checkedPoint == kEdited && m_dragArmed) {
            const QPoint d = p - m_lastMove;
            // All six are tested before the first is moved. A refusal leaves m_lastMove alone too,
            // so the next move is measured from the last accepted position and the area keeps its
            // distance to the pointer.
            for (int i = 0; i < kEdited; ++i) {
                const QPoint v = m_state.vertices[size_t(i)] + d;
                if (v.x() <= 1 || v.x() >= right || v.y() <= 1 || v.y() >= bottom)
                    return false; // the whole area stays inside, or it does not move
            }
            for (int i = 0; i < kEdited; ++i)
                m_state.vertices[size_t(i)] += d;
        } else if (m_checkedPoint >= 0 && m_checkedPoint < kEdited && m_dragArmed) {
            // A single vertex stops at the edge where a whole area would be refused. The lower
            // limit is 1 because 0 would unset it.
            const QPoint v(std::clamp(p.x(), 1, right), std::clamp(p.y(), 1, bottom));
            m_state.vertices[size_t(m_checkedPoint)] = v;
        }
    }
    m_lastMove = p;
    settle();
    return true;
}

bool PirArea::release()
{
    bool changed = false;
    if (m_rectangle) {
        std::lock_guard lock(m_areaLock);
        const QPoint topLeft = m_state.vertices[0], bottomRight = m_state.vertices[3];
        // A drag from (10, 10) to (60, 12) is 2 high, below kMinSide, and is dropped.
        if (bottomRight.x() - topLeft.x() < kMinSide || bottomRight.y() - topLeft.y() < kMinSide) {
            // A line, not an area: the picture is empty again, as before the press.
            m_state.vertices = {};
            m_state.placed = 0;
            m_droppedThin = true;
        } else {
            m_state.placed = kAllPlaced;
        }
        changed = true;
    }
    m_rectangle = false;
    m_rectangleArmed = false;
    m_buttonHeld = false;
    m_dragArmed = false;
    // Stands outside the block above because settle needs the lock held there. Dragging a vertex
    // or the whole area was already reported by move and ends here with false.
    if (changed)
        settle();
    return changed;
}

void PirArea::selectAll()
{
    {
        std::lock_guard lock(m_selectionLock);
        m_state.wholePicture = true;
        m_state.selected = false;
    }
    if (available()) {
        const int w = m_size.width(), h = m_size.height();
        std::lock_guard lock(m_areaLock);
        // Vertex 2 on h - 1 like its neighbours: h itself is past the picture's last row.
        const QPoint hexagon[kEdited] = {{1, 1}, {1, h - 1}, {w / 2, h - 1}, {w - 1, h - 1}, {w - 1, 1}, {w / 2, 1}};
        // Writes coordinates only; the placed bits follow in settle. On 375 x 300 the middle is at
        // 187 and the far corner at (374, 299).
        for (int i = 0; i < kEdited; ++i)
            m_state.vertices[size_t(i)] = hexagon[i];
        // Remains in force if settle finds the outline not closed, as when vertices 6 and 7 are
        // both set; otherwise settle replaces it with the hit rectangle from label.
        m_state.numberBox = QRect(QPoint(1, 1), QPoint(17, 17));
    }
    // Choosing the whole picture is an edit even when the coordinates equal the loaded ones.
    m_forceStore = true;
    settle();
}

void PirArea::clear()
{
    {
        std::lock_guard lock(m_selectionLock);
        m_state.wholePicture = false;
        m_state.selected = false;
        m_selectNext = false;
    }
    {
        std::lock_guard lock(m_areaLock);
        m_state.placed = 0;
        m_state.vertices = {};
    }
    // Clearing counts as an edit even if nothing was placed at load; store then writes six zero
    // vertices.
    m_forceStore = true;
}

bool PirArea::halfDrawn() const
{
    const State s = snapshot();
    return !s.wholePicture && s.placed != 0 && s.placed != kAllPlaced;
}

int PirArea::placedCount() const
{
    const State s = snapshot();
    return s.wholePicture ? kEdited : std::popcount(unsigned(s.placed & kAllPlaced));
}

PirArea::Problem PirArea::problem() const
{
    if (!changedSinceLoad())
        return Problem::None;
    const State s = snapshot();
    if (s.wholePicture || s.placed == 0)
        return Problem::None;
    if (s.placed != kAllPlaced)
        return Problem::HalfDrawn;
    const int right = m_size.width() - 1, bottom = m_size.height() - 1;
    double twice = 0; // twice the signed surface (shoelace)
    for (int i = 0; i < kEdited; ++i) {
        const QPoint a = s.vertices[size_t(i)], b = s.vertices[size_t((i + 1) % kEdited)];
        if (a.x() < 1 || a.y() < 1 || a.x() > right || a.y() > bottom)
            return Problem::OutsidePicture;
        // Opposite turns cancel out, so an outline that crosses itself into two equal halves has
        // no surface.
        twice += double(a.x()) * b.y() - double(b.x()) * a.y();
    }
    // The sum is double the surface, hence the factor 2. The limit is 32: a 4 x 4 square gives
    // exactly that and passes.
    if (std::abs(twice) < 2.0 * kMinSide * kMinSide)
        return Problem::NoSurface;
    return Problem::None;
}

void PirArea::load(const QByteArray &record)
{
    {
        std::lock_guard lock(m_selectionLock);
        m_state.selected = false;
    }
    // With vertices placed in order, a set vertex 5 marks a complete area.
    const QPoint last(u16(record, rp::vertexAt(5)), u16(record, rp::vertexAt(5) + 2));
    bool clamped = false;
    {
        std::lock_guard lock(m_areaLock);
        if (last.x() > 0 && last.y() > 0) {
            // Reads all eight although six are edited, since closes and paint also look at 6 and
            // 7.
            for (int k = 0; k < kVertices; ++k) {
                QPoint d(u16(record, rp::vertexAt(k)), u16(record, rp::vertexAt(k) + 2));
                // A device value past the picture would be drawn outside the area.
                if (!rp::vertexInSpace(d.x(), d.y())) {
                    // Holding (704, 576) to (703, 575) puts the vertex on (374, 299), the last
                    // pixel of a 375 x 300 area.
                    d = QPoint(qMin(d.x(), rp::kDeviceWidth - 1), qMin(d.y(), rp::kDeviceHeight - 1));
                    clamped = true;
                }
                m_state.vertices[size_t(k)] = d.isNull() ? QPoint() : toArea(d, m_size);
            }
            m_state.placed = kAllPlaced;
        } else {
            // No complete area on the device: nothing is placed, whatever the channel shown before had.
            m_state.vertices = {};
            m_state.placed = 0;
        }
    }
    m_buttonHeld = false;
    m_dragArmed = false;
    m_checkedPoint = -1;
    settle();
    // Taken after settle, so the mask derived there belongs to the baseline and does not show up
    // as a change.
    m_loaded = snapshot();
    m_clampedOnLoad = clamped;
    m_forceStore = clamped;
}

bool PirArea::changedSinceLoad() const
{
    const State now = snapshot();
    // Compares placed vertices only: selecting the area, or a vertex trailing the pointer, is no
    // change.
    return m_forceStore || effective(now) != effective(m_loaded) || now.wholePicture != m_loaded.wholePicture;
}

void PirArea::store(QByteArray &record) const
{
    if (record.size() < rp::kSize || problem() != Problem::None || !changedSinceLoad())
        return;
    const State s = snapshot();
    const auto placed = effective(s);
    for (int k = 0; k < kEdited; ++k) {
        const QPoint a = placed[size_t(k)];
        // An unplaced vertex goes out as (0, 0), so a cleared area overwrites the old one.
        // Vertices 6 and 7 keep their bytes.
        const QPoint d = a.x() > 0 || a.y() > 0 ? toDevice(a, m_size) : QPoint();
        setU16(record, rp::vertexAt(k), d.x());
        setU16(record, rp::vertexAt(k) + 2, d.y());
    }
}

void PirArea::paint(QPainter &painter) const
{
    m_paints.fetch_add(1);
    State s;
    {
        // The state is copied under the locks and painted after their release, so drawing does not
        // hold up the mouse handling.
        std::lock_guard lock(m_selectionLock);
        s.wholePicture = m_state.wholePicture;
        s.selected = m_state.selected;
    }
    {
        std::lock_guard lock(m_areaLock);
        s.vertices = m_state.vertices;
        s.placed = m_state.placed;
        s.numberBox = m_state.numberBox;
    }
    // Set on the copy, because the flag may be seen before settle has completed the shared mask.
    if (s.wholePicture)
        s.placed = kAllPlaced;
    if (!painted(s, available()))
        return;
    painter.save();
    QFont font = painter.font();
    font.setPointSize(12);
    painter.setFont(font);
    const QPen outline(argb(s.selected ? kRed : kYellow), 2.0);
    QPoint previous = s.vertices[0];
    // Leaves the painter without a pen, so the outline pen is set anew before each line.
    auto disc = [&](QPoint v) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(argb(kRed));
        painter.drawEllipse(QRect(v.x() - kHandle, v.y() - kHandle, 2 * kHandle, 2 * kHandle));
        painter.setBrush(Qt::NoBrush);
    };
    for (int k = 1; k < kVertices; ++k) {
        const QPoint v = s.vertices[size_t(k)];
        if (qualifies(s, k)) {
            if (s.selected)
                disc(v);
            painter.setPen(outline);
            painter.drawLine(previous, v);
            previous = v;
            continue;
        }
        // Only a gap after vertex 5 closes the line back to vertex 0; an earlier gap leaves it
        // open and without a label.
        if (k >= kEdited) {
            painter.setPen(outline);
            painter.drawLine(previous, s.vertices[0]);
            if (s.selected)
                disc(s.vertices[0]);
            const Label l = label(s.vertices[0], s.vertices[2]);
            if (l.placed)
                RuleOverlay::paintLabel(painter, l.box, l.circle, l.disc, l.text, 1);
        }
        break;
    }
    if (s.selected && !s.numberBox.isNull())
        RuleOverlay::paintTick(painter, s.numberBox);
    painter.restore();
}
