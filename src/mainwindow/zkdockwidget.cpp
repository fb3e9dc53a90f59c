/*
 * Stacks two widgets in a column without margins or gaps and signals when the mouse crosses the
 * frame's edge. The frame doesn't move or resize itself: dockRect only computes a rectangle for
 * the caller to apply.
 */
#include "zkdockwidget.h"

#include <QEnterEvent>
#include <QVBoxLayout>

ZkDockWidget::ZkDockWidget(QWidget *parent)
    : QFrame(parent)
    , m_pColumn(new QVBoxLayout(this))
{
    m_pColumn->setContentsMargins(0, 0, 0, 0);
    m_pColumn->setSpacing(0);
}

void ZkDockWidget::setTopWidget(QWidget *widget)
{
    // removeWidget only takes the old widget out of the layout; it is neither deleted nor hidden.
    if (m_pTop)
        m_pColumn->removeWidget(m_pTop);
    m_pColumn->insertWidget(0, widget);
    m_pTop = widget;
}

void ZkDockWidget::setBodyWidget(QWidget *widget)
{
    if (m_pBody)
        m_pColumn->removeWidget(m_pBody);
    m_pColumn->addWidget(widget);
    m_pBody = widget;
}

QRect ZkDockWidget::dockRect(const QSize &windowSize, bool collapsed)
{
    const int w = windowSize.width();
    const int h = windowSize.height();
    // QRect includes both corners: for h = 800, collapsed covers rows 769 to 798, 30 high, leaving
    // row 799 free.
    if (collapsed)
        return QRect(QPoint(0, h - 31), QPoint(w - 1, h - 2));
    return QRect(QPoint(0, h - 230), QPoint(w - 1, h - 1));
}

void ZkDockWidget::enterEvent(QEnterEvent *event)
{
    // The class's own signal, not QWidget::hide(); nothing is hidden here.
    emit hide(false);
    QFrame::enterEvent(event);
}

void ZkDockWidget::leaveEvent(QEvent *event)
{
    emit hide(true);
    QFrame::leaveEvent(event);
}

void ZkDockWidget::resizeEvent(QResizeEvent *event)
{
    // Keeps the button row above the lists.
    if (m_pTop) {
        // Appending the top, then the body, gives the same order whichever was set first.
        m_pColumn->removeWidget(m_pTop);
        m_pColumn->addWidget(m_pTop);
    }
    if (m_pBody) {
        m_pColumn->removeWidget(m_pBody);
        m_pColumn->addWidget(m_pBody);
    }
    QWidget::resizeEvent(event);
}
