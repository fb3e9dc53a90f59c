/*
 * Shows a week as a grid of on/off cells and lets a mouse drag invert a rectangle of them. The
 * cells are one flat byte block, row after row, which setSchedule and a finished drag change
 * before having the pixmap drawn again. paintEvent then lays that pixmap over the hour marks and
 * day names and puts the rectangle of a running drag on top. Cell sizes follow the widget's size,
 * so a resize computes them first, then replaces the pixmap and fills it.
 */
#include "alarmkitsub2.h"

#include "common/uitexttable.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
const QColor kMarkColour(72, 72, 72, 200);
const QColor kOnColour(255, 0, 0, 255);
const QColor kMajorLineColour(100, 100, 100, 200);
const QColor kMinorLineColour(100, 100, 100, 80);
const QColor kDragOutline(0, 85, 225, 255);
const QColor kDragFill(0, 85, 255, 85);
constexpr int kHourStep = 4; // four columns: a major line and an hour mark every two hours
// The 30 pixel band plus one pixel, so that the last line still falls inside the widget: at width
// 511 a cell is 10 wide and the line after column 48 is at x = 510.
constexpr int kGap = 31;     // the bands and the closing line
} // namespace

AlarmKitSub2::AlarmKitSub2(QWidget *parent)
    : QFrame(parent)
    , m_cells(kBlockSize, '\0')
{
    for (int id : kDayTexts)
        m_dayNames << uiText(id);
    updateGeometryValues(width(), height());
}

void AlarmKitSub2::setSchedule(const QByteArray &block)
{
    m_cells.fill('\0');
    // The smaller size bounds the copy: a longer block is cut at 384 bytes, a shorter one leaves
    // the zeros filled in above.
    std::memcpy(m_cells.data(), block.constData(), size_t(std::min<qsizetype>(block.size(), kBlockSize)));
    rebuildPixmap();
}

bool AlarmKitSub2::cell(int row, int column) const
{
    if (row < 0 || row >= kRows || column < 0 || column >= kColumns)
        return false;
    return m_cells.at(row * kColumns + column) != 0;
}

// Sizes stay fractional so that rounding does not add up across the columns. A side under 31
// pixels gives a negative cell size, which invertCovered refuses.
void AlarmKitSub2::updateGeometryValues(int width, int height)
{
    m_width = width;
    m_height = height;
    m_cellWidth = double(width - kGap) / kColumns;
    m_cellHeight = double(height - kGap) / kDays;
}

// The points may come in either order. With cells 10 wide, a drag from x = 72 to x = 45 gives
// firstColumn int(1.5) = 1 and endColumn int(5.2) = 5, so columns 1 to 4 change; a plain click
// changes one cell.
void AlarmKitSub2::invertCovered(QPoint from, QPoint to)
{
    if (m_cellWidth <= 0 || m_cellHeight <= 0)
        return;
    // Truncation towards zero, as the grid's arithmetic has it; the ranges end exclusive.
    const int firstColumn = std::max(0, int((std::min(from.x(), to.x()) - kBand) / m_cellWidth));
    const int endColumn = std::min(kColumns, int((std::max(from.x(), to.x()) - kBand) / m_cellWidth + 1));
    const int firstRow = std::max(0, int((std::min(from.y(), to.y()) - kBand) / m_cellHeight));
    // Limited by kDays, not kRows, which keeps the eighth row out of reach of the mouse.
    const int endRow = std::min(kDays, int((std::max(from.y(), to.y()) - kBand) / m_cellHeight + 1));
    if (firstRow >= endRow)
        return;
    for (int r = firstRow; r < endRow; ++r)
        for (int c = firstColumn; c < endColumn; ++c) {
            char &v = m_cells[r * kColumns + c];
            v = v != 0 ? 0 : 1;
        }
}

void AlarmKitSub2::rebuildPixmap()
{
    // Until the first resize there is no pixmap to paint on; the resize itself calls here again.
    if (m_pixmap.isNull()) {
        update();
        return;
    }
    m_pixmap.fill(Qt::transparent);
    QPainter p(&m_pixmap);
    p.setPen(Qt::NoPen);
    p.setBrush(kOnColour);
    for (int r = 0; r < kDays; ++r)
        for (int c = 0; c < kColumns; ++c)
            if (m_cells.at(r * kColumns + c) != 0)
                p.drawRect(int(kBand + c * m_cellWidth), int(kBand + r * m_cellHeight), int(m_cellWidth + 0.5),
                           int(m_cellHeight + 0.5));
    p.setBrush(Qt::NoBrush);
    p.setPen(kMinorLineColour);
    for (int i = 0; i <= kColumns; ++i) {
        // Left to the next loop: these colours are translucent, and a line drawn twice would come
        // out darker.
        if (i % kHourStep == 0)
            continue;
        const int x = int(i * m_cellWidth) + kBand;
        p.drawLine(x, 0, x, m_height);
    }
    p.setPen(kMajorLineColour);
    for (int i = 0; i <= kColumns / kHourStep; ++i) {
        const int x = int(kHourStep * i * m_cellWidth) + kBand;
        p.drawLine(x, 0, x, m_height);
    }
    for (int i = 0; i <= kDays; ++i) {
        const int y = int(i * m_cellHeight) + kBand;
        p.drawLine(0, y, m_width, y);
    }
    p.end();
    update();
}

void AlarmKitSub2::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter p(this);
    p.setPen(kMarkColour);
    for (int i = 0; i <= kColumns; ++i) {
        const int x = int(i * m_cellWidth + kBand);
        if (i % kHourStep != 0) {
            p.drawLine(x, 25, x, 30);
        } else {
            // The closing mark at column 48 gets no number; column 44 is labelled 22.
            if (i < kColumns)
                p.drawText(QPoint(x - 4, 15), QString::number(i / 2));
            p.drawLine(x, 20, x, 30);
        }
    }
    for (int j = 0; j < kDays; ++j) {
        const int y = int((j + 1) * m_cellHeight + kBand);
        p.drawText(QPoint(0, y - 5), m_dayNames.value(j));
        p.drawLine(0, y, kBand, y);
    }
    p.drawPixmap(0, 0, m_pixmap);
    if (m_recorded) {
        p.setPen(QPen(kDragOutline, 1, Qt::SolidLine));
        p.setBrush(kDragFill);
        // A drag may run up or to the left, so the corner is the minimum and the size the absolute
        // difference.
        p.drawRect(std::min(m_start.x(), m_current.x()), std::min(m_start.y(), m_current.y()),
                   std::abs(m_current.x() - m_start.x()), std::abs(m_current.y() - m_start.y()));
    }
}

void AlarmKitSub2::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    updateGeometryValues(event->size().width(), event->size().height());
    m_pixmap = QPixmap(event->size());
    rebuildPixmap();
}

void AlarmKitSub2::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_start = event->position().toPoint();
    m_current = m_start;
    m_recorded = true;
    event->accept();
}

void AlarmKitSub2::mouseMoveEvent(QMouseEvent *event)
{
    m_current = event->position().toPoint();
    update();
    event->accept();
}

void AlarmKitSub2::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_recorded) {
        m_current = event->position().toPoint();
        invertCovered(m_start, m_current);
    }
    // Only schedules a repaint, so the drag state cleared below is already gone when paintEvent
    // runs.
    rebuildPixmap();
    m_start = QPoint();
    m_current = QPoint();
    m_recorded = false;
    event->accept();
}
