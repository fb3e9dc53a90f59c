/*
 * Turns pointer events into a hover row kept twice: in the model, which answers the colours, and
 * in the view, which must know the old row to repaint it. Moves and wheel turns go through
 * setHoverRow, leaving the table or entering its header through clearHover. With a model of
 * another kind the hover row is never set.
 */
#include "zktableview.h"

#include "zktablemodel.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QWheelEvent>

ZkTableView::ZkTableView(QWidget *parent)
    : QTableView(parent)
{
    setAttribute(Qt::WA_MouseTracking);
    setMouseTracking(true);
    horizontalHeader()->setAttribute(Qt::WA_MouseTracking);
    horizontalHeader()->setMouseTracking(true);
    horizontalHeader()->installEventFilter(this);
}

ZkTableModel *ZkTableView::tableModel() const
{
    // Any other model is left alone: the view only writes the hover row of its own kind.
    return qobject_cast<ZkTableModel *>(model());
}

void ZkTableView::updateRow(int row)
{
    if (!model() || row < 0)
        return;
    for (int column = model()->columnCount() - 1; column >= 0; --column)
        update(model()->index(row, column));
}

void ZkTableView::setHoverRow(int row)
{
    ZkTableModel *m = tableModel();
    if (row == m_hoverRow || !m)
        return;
    m->hoverRow = row;
    // The old row is still needed in this loop, so m_hoverRow changes after it.
    for (int column = m->columnCount() - 1; column >= 0; --column) {
        if (m_hoverRow >= 0)
            update(m->index(m_hoverRow, column));
        if (row >= 0)
            update(m->index(row, column));
    }
    m_hoverRow = row;
}

void ZkTableView::clearHover()
{
    ZkTableModel *m = tableModel();
    if (!m)
        return;
    m->hoverRow = -1;
    updateRow(m_hoverRow);
    m_hoverRow = -1;
}

void ZkTableView::mouseMoveEvent(QMouseEvent *event)
{
    const int row = indexAt(event->position().toPoint()).row();
    // Over the empty space below the last row the highlight stays where it was.
    if (row == -1)
        return;
    setHoverRow(row);
    QTableView::mouseMoveEvent(event);
}

void ZkTableView::wheelEvent(QWheelEvent *event)
{
    // The base class scrolls first; only then does indexAt find the row now under the resting
    // pointer.
    QTableView::wheelEvent(event);
    setHoverRow(indexAt(event->position().toPoint()).row());
}

void ZkTableView::leaveEvent(QEvent *event)
{
    if (!tableModel())
        return;
    clearHover();
    QTableView::leaveEvent(event);
}

bool ZkTableView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == horizontalHeader() && event->type() == QEvent::Enter)
        clearHover();
    return QTableView::eventFilter(watched, event);
}
