/*
 * Draws and edits a row of schedule cells with the mouse. The bits in m_cells are the truth, and
 * m_onRegion is the same state as pixels, rebuilt after a resize or a new schedule. During a drag
 * only m_pendingRect changes; the release writes the range into both the bits and the region.
 */
#include "recscheduleboard.h"

#include <QMouseEvent>
#include <QPainter>

RecScheduleBoard::RecScheduleBoard(QWidget *parent)
    : QFrame(parent)
{
    connect(this, &RecScheduleBoard::checkStatusRequest, this, &RecScheduleBoard::doCheckStatus);
    rebuildRegion();
}

void RecScheduleBoard::setSchedule(const QBitArray &cells)
{
    QBitArray mask(kCells);
    for (int i = 0; i < kCells && i < cells.size(); ++i)
        mask.setBit(i, cells.testBit(i));
    m_cells = mask;
    rebuildRegion();
}

QRect RecScheduleBoard::rangeRect(int first, int last) const
{
    // Both corners belong to the QRect, so it reaches the left edge of the next cell. At a width
    // of 481 a cell is 10 pixels wide and rangeRect(2, 3) covers x 20 to 40.
    return QRect(QPoint(cellX(first), 0), QPoint(cellX(last + 1), int(m_cellHeight)));
}

void RecScheduleBoard::rebuildRegion()
{
    m_onRegion = QRegion();
    for (int i = 0; i < kCells; ++i)
        if (m_cells.testBit(i))
            m_onRegion += rangeRect(i, i);
    update();
}

int RecScheduleBoard::columnAt(double x) const
{
    if (m_cellWidth <= 0)
        return 0;
    // The right edge needs the clamp: at 10 pixels a cell, x = 480 divides to 48, one past the
    // last bit.
    return qBound(0, int(x / m_cellWidth), kCells - 1);
}

void RecScheduleBoard::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressRow = m_currentRow = 0;
    m_pressColumn = m_currentColumn = columnAt(event->position().x());
    // The first cell fixes the mode for the whole drag, whatever the cells passed on the way hold.
    m_setMode = !m_cells.testBit(m_pressColumn);
    m_dragging = true;
    emit checkStatusRequest();
    event->accept();
}

void RecScheduleBoard::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        event->ignore();
        return;
    }
    const int column = columnAt(event->position().x());
    if (column != m_currentColumn) {
        m_currentColumn = column;
        emit checkStatusRequest();
    }
    event->accept();
}

void RecScheduleBoard::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_dragging) {
        event->ignore();
        return;
    }
    m_dragging = false;
    const int first = qMin(m_pressColumn, m_currentColumn);
    const int last = qMax(m_pressColumn, m_currentColumn);
    for (int i = first; i <= last; ++i)
        m_cells.setBit(i, m_setMode);
    if (m_setMode)
        m_onRegion += m_pendingRect;
    else
        m_onRegion -= m_pendingRect;
    m_pendingRect = QRect();
    m_previousRect = QRect();
    event->accept();
}

void RecScheduleBoard::doCheckStatus()
{
    const int first = qMin(m_pressColumn, m_currentColumn);
    const int last = qMax(m_pressColumn, m_currentColumn);
    m_previousRect = m_pendingRect;
    m_pendingRect = rangeRect(first, last);
    // Only the strip that changed is drawn again.
    update(QRegion(m_pendingRect).xored(QRegion(m_previousRect)));
}

void RecScheduleBoard::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    // The dragged range is left out here so that a clearing drag shows its cells as already empty
    // while their bits are still set.
    for (const QRect &r : m_onRegion.subtracted(QRegion(m_pendingRect)))
        painter.fillRect(r, m_cellColor);
    if (!m_pendingRect.isNull())
        painter.fillRect(m_pendingRect, m_setMode ? m_cellColor : QColor(Qt::transparent));

    QPen pen(m_gridColor, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    painter.setPen(pen);
    const int bottom = int(m_cellHeight);
    painter.drawLine(0, 0, width(), 0);
    painter.drawLine(0, bottom, width(), bottom);
    for (int k = 0; k <= kCells; k += kCellsPerMark)
        painter.drawLine(cellX(k), 0, cellX(k), height());
}

void RecScheduleBoard::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // One pixel is kept back for the last grid line: 481 pixels give 10 a cell and the line at x =
    // 480, still inside the widget.
    m_cellWidth = (width() - 1) / double(kCells);
    m_cellHeight = height() - 1;
    rebuildRegion();
}
