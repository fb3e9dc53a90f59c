/*
 * Lets the user start a drag from a channel row. The press handler stores where the left button
 * went down, and the move handler starts the drag once the cursor has travelled far enough from
 * there. Both the permission test and the payload use the row under the stored press point, not
 * the row the cursor has reached since.
 */
#include "zkemaptreeview.h"

#include "widget_emap.h"
#include "zkeditemapwidget.h"

#include "common/model_servicelocator.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupsmodel.h"

#include <QApplication>
#include <QDataStream>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>

ZKEmapTreeView::ZKEmapTreeView(QWidget *parent)
    : QTreeView(parent)
{
}

QByteArray ZKEmapTreeView::payloadOf(qint64 channelId)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // QDataStream writes a qint64 as eight big-endian bytes, so the receiver must read a qint64
    // too: ID 5 becomes seven zero bytes and then 05.
    out << channelId;
    return bytes;
}

void ZKEmapTreeView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressX = event->position().toPoint().x();
        m_pressY = event->position().toPoint().y();
    }
    QTreeView::mousePressEvent(event);
}

bool ZKEmapTreeView::mayDragAt(const QPoint &pos) const
{
    const QModelIndex index = indexAt(pos);
    auto *groups = qobject_cast<ZKGroupsModel *>(model());
    // The item type has to be tested before the internal pointer is cast, since only a channel row
    // is known to hold a ZKGroupChannel.
    if (!index.isValid() || !groups || groups->itemType(index) != ZKGroupsModel::ChannelItem)
        return false;
    auto *channel = static_cast<ZKGroupChannel *>(index.internalPointer());
    ZKEditEmapWidget *canvas = m_page ? m_page->editor() : nullptr;
    // With no page or no open canvas nothing counts as placed, so the channel may be dragged.
    return channel && !(canvas && canvas->hasChannel(int(channel->ID)));
}

void ZKEmapTreeView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if ((event->buttons() & Qt::LeftButton)
        && (pos - QPoint(m_pressX, m_pressY)).manhattanLength() >= QApplication::startDragDistance()) {
        const QPoint press(m_pressX, m_pressY);
        if (mayDragAt(press)) {
            auto *channel = static_cast<ZKGroupChannel *>(indexAt(press).internalPointer());
            auto *data = new QMimeData;
            data->setData(QString::fromLatin1(ZKEditEmapWidget::kDragFormat), payloadOf(channel->ID));
            auto *drag = new QDrag(this);
            drag->setMimeData(data);
            drag->setPixmap(QPixmap(Model_ServiceLocator::iconPath(QStringLiteral("channel")))
                                .scaled(16, 16, Qt::IgnoreAspectRatio, Qt::FastTransformation));
            drag->exec(Qt::MoveAction);
        }
    }
    QTreeView::mouseMoveEvent(event);
}
