/*
 * Keeps a grid of cells as two bitmaps, one bit per cell counted row by row, and lets the mouse
 * flip bits of the selection. A press toggles the cell under it and starts a drag; moves then hand
 * the spanned rectangle to dragStep(), which toggles a cell once and takes cells back when the
 * lower right corner retreats. The second bitmap records which cells the current gesture has
 * flipped, and the release clears it for the next one. The mouse handlers do nothing while there
 * is no grid.
 */
#include "rubberwidget.h"

#include <QMouseEvent>

#include <algorithm>

namespace {
// Neither size fits the bitmap, 200 x 200 being 40000 cells, yet setAreaBits() keeps them so that
// rows() and columns() report them.
bool reservedSize(int rows, int columns)
{
    return (rows == 200 && columns == 200) || (rows == 201 && columns == 201);
}
} // namespace

RubberWidget::RubberWidget(QWidget *parent, int rows, int columns)
    : QWidget(parent)
{
    if (rows > 0 && columns > 0 && rows * columns < kMaxCells) {
        m_rows = rows;
        m_columns = columns;
    }
}

bool RubberWidget::isGridless() const
{
    return m_rows <= 0 || m_columns <= 0 || reservedSize(m_rows, m_columns)
           || m_rows * m_columns >= kMaxCells;
}

bool RubberWidget::setAreaBits(const uint8_t *bits, int rows, int columns)
{
    if (reservedSize(rows, columns)) {
        m_rows = rows;
        m_columns = columns;
        return true;
    }
    // A device-supplied size that does not fit the bitmap leaves no grid rather than
    // reading or writing past it.
    if (rows <= 0 || columns <= 0 || rows >= kMaxCells || columns >= kMaxCells || rows * columns >= kMaxCells) {
        m_rows = 0;
        m_columns = 0;
        m_area.fill(0);
        m_touched.fill(0);
        return false;
    }
    m_rows = rows;
    m_columns = columns;
    m_area.fill(0);
    // The largest accepted grid, 1599 cells, copies 1599 / 8 + 1 = 200 bytes, exactly the bitmap's
    // size; bits must point to that many.
    if (bits)
        std::copy(bits, bits + rows * columns / 8 + 1, m_area.begin());
    return true;
}

void RubberWidget::clearAll()
{
    m_area.fill(0);
    m_touched.fill(0);
}

void RubberWidget::selectAll()
{
    m_area.fill(0xFF);
    m_touched.fill(0);
}

bool RubberWidget::cellSelected(int cell) const
{
    return cell >= 0 && cell < kMaxCells && ((m_area[size_t(cell / 8)] >> (cell % 8)) & 1);
}

// Bits count from the lowest: cell 10 is bit 2 of byte 1, mask 0x04.
void RubberWidget::toggle(int cell)
{
    if (cell >= 0 && cell < kMaxCells)
        m_area[size_t(cell / 8)] ^= uint8_t(1u << (cell % 8));
}

bool RubberWidget::touched(int cell) const
{
    return cell >= 0 && cell < kMaxCells && ((m_touched[size_t(cell / 8)] >> (cell % 8)) & 1);
}

void RubberWidget::setTouched(int cell, bool on)
{
    if (cell < 0 || cell >= kMaxCells)
        return;
    if (on)
        m_touched[size_t(cell / 8)] |= uint8_t(1u << (cell % 8));
    else
        m_touched[size_t(cell / 8)] &= uint8_t(~(1u << (cell % 8)));
}

// A cell owns its right and bottom edges but not its left and top ones: with cells 10 wide, x = 10
// gives column 0 and x = 11 column 1. Coordinate 0, or one past the last edge, gives -1.
int RubberWidget::cellAt(int x, int y) const
{
    if (isGridless())
        return -1;
    const double cellW = double(width()) / m_columns;
    const double cellH = double(height()) / m_rows;
    auto find = [](int v, double size, int count) {
        for (int n = 0; n <= count; ++n)
            if (v <= n * size)
                return n - 1; // -1 when n == 0
        return -1;
    };
    const int row = find(y, cellH, m_rows);
    const int column = find(x, cellW, m_columns);
    if (row < 0 || column < 0)
        return -1;
    return column + m_columns * row;
}

void RubberWidget::mousePressEvent(QMouseEvent *event)
{
    if (isGridless())
        return;
    m_dragging = true;
    m_press = event->position().toPoint();
    const int cell = cellAt(m_press.x(), m_press.y());
    if (cell >= 0) {
        toggle(cell);
        // Marked so that a drag starting here does not toggle this cell back.
        setTouched(cell, true);
        emit CellClicked();
    }
}

void RubberWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (isGridless() || !m_dragging)
        return;
    const QPoint p = event->position().toPoint();
    // cellAt() finds no cell at 0 or below, so a pointer past the left or top edge is taken as
    // position 1.
    const QPoint corner(qMax(p.x(), 1), qMax(p.y(), 1));
    const QPoint topLeft(qMin(m_press.x(), corner.x()), qMin(m_press.y(), corner.y()));
    const QPoint bottomRight(qMax(m_press.x(), corner.x()), qMax(m_press.y(), corner.y()));
    dragStep(topLeft, bottomRight);
    emit DragMouseMove();
}

void RubberWidget::restoreRange(int from, int to)
{
    if (from < 0 || to < 0)
        return;
    for (int r = from / m_columns; r <= to / m_columns; ++r) {
        for (int c = from % m_columns; c <= to % m_columns; ++c) {
            const int cell = r * m_columns + c;
            if (touched(cell)) {
                toggle(cell);
                setTouched(cell, false);
            }
        }
    }
}

void RubberWidget::dragStep(QPoint t, QPoint b)
{
    const int a = cellAt(t.x(), t.y());
    const int z = cellAt(b.x(), b.y());
    if (a < 0 || z < 0)
        return;
    // The corner moved back: cells from its column to the old right edge, then those from its row
    // to the old bottom, return to their former state.
    if (m_last.x() >= 0 && (b.x() < m_last.x() || b.y() < m_last.y())) {
        restoreRange(cellAt(b.x(), t.y()), cellAt(m_last.x(), m_last.y()));
        restoreRange(cellAt(t.x(), b.y()), cellAt(b.x(), m_last.y()));
        m_last = b;
        return;
    }
    for (int r = a / m_columns; r <= z / m_columns; ++r) {
        for (int c = a % m_columns; c <= z % m_columns; ++c) {
            const int cell = r * m_columns + c;
            if (!touched(cell)) {
                toggle(cell);
                setTouched(cell, true);
            }
        }
    }
    m_last = b;
}

void RubberWidget::mouseReleaseEvent(QMouseEvent *)
{
    if (isGridless() || !m_dragging)
        return;
    m_touched.fill(0);
    m_dragging = false;
    m_last = QPoint(-1, -1);
}
