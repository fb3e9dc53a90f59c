/*
 * Selects the pressed row and reports a row whose check box changes, by comparing its state before
 * and after the base class handles the release.
 */
#include "zkrightlistwidget.h"

#include <QMouseEvent>

ZkRightListWidget::ZkRightListWidget(QWidget *parent)
    : QListWidget(parent)
{
    setSelectionRectVisible(false);
}

void ZkRightListWidget::mousePressEvent(QMouseEvent *event)
{
    QListWidgetItem *item = itemAt(event->position().toPoint());
    if (item && item != currentItem())
        setCurrentItem(item);
    QListWidget::mousePressEvent(event);
}

void ZkRightListWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_mouseCheckable)
        return; // the delegate never sees the click, so no box changes
    QListWidgetItem *item = itemAt(event->position().toPoint());
    if (!item) {
        QListWidget::mouseReleaseEvent(event);
        return;
    }
    // The base class passes the release to the delegate, which toggles the box, so the old state
    // is read first.
    const Qt::CheckState before = item->checkState();
    QListWidget::mouseReleaseEvent(event);
    if (item->checkState() != before)
        emit itemStateChanged(item);
}
