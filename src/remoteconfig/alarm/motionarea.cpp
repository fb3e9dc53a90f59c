/*
 * Keeps the copy of a channel's motion area that two threads share, and paints it over the live
 * picture as filled grid cells or as up to four numbered rectangles. Rectangles go in through
 * loadRects and come out through storeRects in device units; toPicture and toDevice convert them
 * to and from the pixels of mouse and painter. A new rectangle takes press, then at least one
 * counted move, then release, which puts it in the first free slot. No method holds two of the
 * three locks at once, so there is no lock order to keep.
 */
#include "motionarea.h"

#include <QFont>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cstring>

namespace mo = orvadex::rec::MotionParam;

namespace {
// Uses memcpy because a record offset need not be aligned for int16_t; the bytes are taken in the
// machine's own order. A value that would run past the end reads as 0: in an 80-byte record offset
// 78 is read, offset 79 is not.
int16_t i16At(const QByteArray &record, int offset)
{
    int16_t v = 0;
    if (offset >= 0 && offset + 2 <= record.size())
        std::memcpy(&v, record.constData() + offset, 2);
    return v;
}

// Same bounds as i16At: a value that does not fit whole is dropped, and the record never grows.
void setI16(QByteArray &record, int offset, int16_t value)
{
    if (offset >= 0 && offset + 2 <= record.size())
        std::memcpy(record.data() + offset, &value, 2);
}
} // namespace

MotionArea::MotionArea(QSize picture)
    : m_picture(picture)
{
}

void MotionArea::setGrid(int rows, int columns)
{
    m_rows.store(rows);
    m_columns.store(columns);
}

bool MotionArea::rectangleMode() const
{
    return mo::isRectangleGrid(m_rows.load(), m_columns.load());
}

// Copies kCellBytes bytes whatever the grid's size, so bits must point at that many; null empties
// the area. Because of the copy the caller may change its bitmap while draw runs.
void MotionArea::setCells(const uint8_t *bits)
{
    const std::lock_guard lock(m_cellMutex);
    if (bits)
        std::copy(bits, bits + kCellBytes, m_cells.begin());
    else
        m_cells.fill(0);
}

// The raw present byte is kept beside the mask. Present bytes 1, 0, 1, 2 give mask 0b0101 = 5:
// slot 3 is neither drawn nor hit and counts as free, yet storeRects writes its 2 back.
void MotionArea::loadRects(const QByteArray &record)
{
    const std::lock_guard lock(m_rectMutex);
    m_mask = 0;
    for (int i = 0; i < kSlots; ++i) {
        const int at = mo::RectPresent + i;
        m_present[size_t(i)] = at < record.size() ? uint8_t(record.at(at)) : 0;
        const int r = mo::Rects + i * mo::RectSize;
        m_rects[size_t(i)] = Rect{i16At(record, r), i16At(record, r + 2), i16At(record, r + 4), i16At(record, r + 6)};
        if (m_present[size_t(i)] == 1)
            m_mask |= uint8_t(1u << i);
    }
}

void MotionArea::storeRects(QByteArray &record) const
{
    // Checked for the whole block before the first write, so a short record stays untouched
    // instead of half written.
    if (record.size() < mo::Rects + kSlots * mo::RectSize)
        return;
    const std::lock_guard lock(m_rectMutex);
    for (int i = 0; i < kSlots; ++i) {
        record[mo::RectPresent + i] = char(m_present[size_t(i)]);
        const int r = mo::Rects + i * mo::RectSize;
        const Rect &rect = m_rects[size_t(i)];
        setI16(record, r, rect.x);
        setI16(record, r + 2, rect.y);
        setI16(record, r + 4, rect.width);
        setI16(record, r + 6, rect.height);
    }
}

void MotionArea::clearRects()
{
    const std::lock_guard lock(m_rectMutex);
    m_rects.fill(Rect{});
    m_present.fill(0);
    m_mask = 0;
}

int MotionArea::deleteSelected()
{
    const std::lock_guard lock(m_rectMutex);
    int removed = 0;
    for (int i = 0; i < kSlots; ++i) {
        if (!m_selected[size_t(i)])
            continue;
        m_selected[size_t(i)] = false;
        m_present[size_t(i)] = 0;
        m_rects[size_t(i)] = Rect{};
        ++removed;
    }
    // The mask is rebuilt from the present bytes rather than patched, so the two agree again
    // before the lock is released.
    m_mask = 0;
    for (int i = 0; i < kSlots; ++i)
        if (m_present[size_t(i)] == 1)
            m_mask |= uint8_t(1u << i);
    return removed;
}

// Tests the slots in ascending order, so where rectangles overlap the lowest slot is toggled and
// the others are not reached. A drag starts only on a point outside all of them and only while a
// slot is free.
MotionArea::Press MotionArea::press(QPoint point)
{
    {
        const std::lock_guard lock(m_rectMutex);
        for (int i = 0; i < kSlots; ++i) {
            if (m_present[size_t(i)] != 1)
                continue;
            const QRect on = toPicture(m_rects[size_t(i)], m_picture);
            // Right and bottom edges are exclusive: a rectangle at x 10 with width 50 is hit from
            // 10 to 59. One with zero width or height can't be hit.
            if (point.x() >= on.x() && point.x() <= on.x() + on.width() - 1 && point.y() >= on.y()
                && point.y() <= on.y() + on.height() - 1) {
                m_selected[size_t(i)] = !m_selected[size_t(i)];
                return Press::Selected;
            }
        }
        // A fifth rectangle has no slot: no drag starts.
        if (m_mask == (1u << kSlots) - 1)
            return Press::Full;
    }
    const std::lock_guard lock(m_dragMutex);
    m_from = point;
    m_to = point;
    m_moved = false;
    // Set after the corners, so whoever sees the flag finds this drag's corners and not the last
    // one's.
    m_dragActive.store(true);
    return Press::DragStarted;
}

bool MotionArea::move(QPoint point)
{
    if (!m_dragActive.load())
        return false;
    const std::lock_guard lock(m_dragMutex);
    // Both axes must be within the slack to be ignored: from (10, 10), a move to (13, 13) does not
    // count, one to (14, 10) does. An ignored move leaves m_to as it was.
    if (std::abs(point.x() - m_from.x()) <= kDragSlack && std::abs(point.y() - m_from.y()) <= kDragSlack)
        return false;
    // Keeps the corner on the picture when the pointer leaves it: for a width of 375, x stays
    // within 0 to 374.
    m_to = QPoint(std::clamp(point.x(), 0, m_picture.width() - 1), std::clamp(point.y(), 0, m_picture.height() - 1));
    m_moved = true;
    return true;
}

// Ends the drag in every case, but stores a rectangle only if a move counted. A plain click
// therefore leaves no rectangle behind.
bool MotionArea::release()
{
    if (!m_dragActive.load())
        return false;
    QPoint from;
    QPoint to;
    bool moved;
    {
        const std::lock_guard lock(m_dragMutex);
        from = m_from;
        to = m_to;
        moved = m_moved;
        m_moved = false;
        m_dragActive.store(false);
    }
    if (!moved)
        return false;
    // Sorting the corners lets the drag run in any direction. From x 60 to x 10 gives left 10 and
    // right 60, hence a stored width of 50, where QRect::width() would say 51.
    const QRect spanned(QPoint(std::min(from.x(), to.x()), std::min(from.y(), to.y())),
                        QPoint(std::max(from.x(), to.x()), std::max(from.y(), to.y())));
    // Width and height run from the left to the right edge, as the device counts them.
    const QRect picture(spanned.x(), spanned.y(), spanned.right() - spanned.left(), spanned.bottom() - spanned.top());
    const std::lock_guard lock(m_rectMutex);
    for (int i = 0; i < kSlots; ++i) {
        // Looked up again because loadRects may have filled the slots since press; with none free
        // the drag is dropped and the result is false.
        if (m_mask & (1u << i))
            continue;
        m_rects[size_t(i)] = toDevice(picture, m_picture);
        m_present[size_t(i)] = 1;
        m_mask |= uint8_t(1u << i);
        return true;
    }
    return false;
}

uint8_t MotionArea::mask() const
{
    const std::lock_guard lock(m_rectMutex);
    return m_mask;
}

bool MotionArea::selected(int slot) const
{
    const std::lock_guard lock(m_rectMutex);
    return slot >= 0 && slot < kSlots && m_selected[size_t(slot)];
}

// A slot outside the array gives an empty Rect instead of an out-of-range read.
MotionArea::Rect MotionArea::rect(int slot) const
{
    const std::lock_guard lock(m_rectMutex);
    return slot >= 0 && slot < kSlots ? m_rects[size_t(slot)] : Rect{};
}

// Each axis has its own scale, so the picture need not have the device's proportions.
QRect MotionArea::toPicture(const Rect &d, QSize picture)
{
    const int w = picture.width(), h = picture.height();
    return QRect(mo::toPicture(d.x, w, mo::kDeviceWidth), mo::toPicture(d.y, h, mo::kDeviceHeight),
                 mo::toPicture(d.width, w, mo::kDeviceWidth), mo::toPicture(d.height, h, mo::kDeviceHeight));
}

MotionArea::Rect MotionArea::toDevice(QRect p, QSize picture)
{
    const int w = picture.width(), h = picture.height();
    return Rect{int16_t(mo::toDevice(p.x(), w, mo::kDeviceWidth)), int16_t(mo::toDevice(p.y(), h, mo::kDeviceHeight)),
                int16_t(mo::toDevice(p.width(), w, mo::kDeviceWidth)),
                int16_t(mo::toDevice(p.height(), h, mo::kDeviceHeight))};
}

// Each way out calls painter.restore() itself to match the save() at the top; a new early return
// needs one too.
void MotionArea::draw(QPainter &painter, int width, int height, int left, int top) const
{
    m_draws.fetch_add(1);
    painter.save();
    if (rectangleMode()) {
        QFont font(QStringLiteral("黑体"));
        font.setStyleHint(QFont::SansSerif);
        font.setPointSize(9);
        painter.setFont(font);
        painter.setBrush(Qt::NoBrush);
        {
            const std::lock_guard lock(m_rectMutex);
            for (int i = 0; i < kSlots; ++i) {
                if (!(m_mask & (1u << i)) || m_present[size_t(i)] == 0)
                    continue;
                const QRect on = toPicture(m_rects[size_t(i)], m_picture);
                painter.setPen(QPen(QColor::fromRgba(m_selected[size_t(i)] ? kSelectedColour : kPlainColour), 1.0));
                painter.drawRect(on);
                painter.setPen(QColor::fromRgba(kSelectedColour));
                painter.drawText(QRect(on.topLeft(), QSize(30, 16)), Qt::AlignLeft | Qt::AlignTop,
                                 QString::number(i + 1) + QLatin1Char(' '));
            }
        }
        if (m_dragActive.load()) {
            const std::lock_guard lock(m_dragMutex);
            painter.setPen(QPen(QColor::fromRgba(kPlainColour), 1.0));
            painter.drawRect(QRect(QPoint(std::min(m_from.x(), m_to.x()), std::min(m_from.y(), m_to.y())),
                                   QSize(std::abs(m_to.x() - m_from.x()), std::abs(m_to.y() - m_from.y()))));
        }
        painter.restore();
        return;
    }
    // Read once into locals, so the check, the divisions and the loops use the same numbers even
    // if setGrid runs meanwhile.
    const int rows = m_rows.load();
    const int columns = m_columns.load();
    if (!mo::isCellGrid(rows, columns) || width <= 0 || height <= 0) {
        painter.restore();
        return;
    }
    const double cellWidth = double(width) / columns;
    const double cellHeight = double(height) / rows;
    painter.setPen(QPen(QColor::fromRgba(kGridColour), 1.0));
    for (int i = 0; i < columns; ++i) {
        const int x = int(i * cellWidth);
        painter.drawLine(x, top, x, height);
    }
    for (int j = 0; j < rows; ++j) {
        const int y = int(j * cellHeight);
        painter.drawLine(left, y, width, y);
    }
    QRegion region;
    {
        const std::lock_guard lock(m_cellMutex);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                // Cells are numbered row by row, lowest bit first. With 15 columns, row 2 and
                // column 3 give k = 33, which is bit 1 of byte 4.
                const int k = r * columns + c;
                if ((m_cells[size_t(k / 8)] >> (k % 8)) & 1)
                    region += QRect(int(c * cellWidth), int(r * cellHeight), int(cellWidth), int(cellHeight));
            }
    }
    if (!region.isEmpty()) {
        // All set cells become one clip region and are filled in a single pass, so the translucent
        // colour is laid on once per pixel.
        painter.setClipRegion(region);
        painter.fillRect(QRect(0, 0, width, height), QColor::fromRgba(kCellFill));
    }
    painter.restore();
}
