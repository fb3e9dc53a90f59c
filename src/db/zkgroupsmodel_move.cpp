// Drag-and-drop moves inside the device tree.
#include "zkgroupsmodel.h"
#include "common/zklogcategories.h"

#include "zkgroup.h"
#include "zkgroupchannel.h"
#include "zkgroupdevice.h"
#include "zkgrouptables.h"

#include "common/uitexttable.h"
#include "log/zklog.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDebug>
#include <QIODevice>
#include <QMimeData>

namespace {
// Text numbers for uiText; the two are shown when a move is refused.
constexpr int kGroupNotFoundText = 491;
constexpr int kDeviceInGroupText = 492;
}

// Takes the item out of its list at `row` and puts it where Qt's move places it.
template <typename T>
static void moveInList(QList<T *> &from, int row, QList<T *> &to, int position, bool sameParent)
{
    // Taking the item out first shifts the rows behind it down by one, which the next step has to
    // allow for.
    T *item = from.takeAt(row);
    // Qt counts the target position before the removal. In A B C D, moving row 0 to position 2
    // means "in front of C"; once A is out that place is 1, giving B A C D. Between two different
    // lists nothing shifts, so the position stays as it is.
    if (sameParent && position > row)
        --position;
    to.insert(qBound(0, position, int(to.size())), item);
}

// Announces the move of one row. On true the caller has to change its list and then call
// endMoveRows; on false no move was begun and endMoveRows must not be called. Qt refuses a move
// that changes nothing: within one parent, a position equal to row or to row + 1.
bool ZKGroupsModel::moveRow(const QModelIndex &sourceParent, int row, const QModelIndex &destParent, int position)
{
    return beginMoveRows(sourceParent, row, row, destParent, position);
}

// Passes the move on by the kind of the dragged item. The result is 1 after a move, -2 without a
// valid destination and -1 for the other refusals.
int ZKGroupsModel::moveItem(const QModelIndex &source, const QModelIndex &destination, bool above)
{
    if (!source.isValid())
        return -1;
    if (!destination.isValid())
        return -2;
    void *item = source.internalPointer();
    switch (itemType(source)) {
    case GroupItem:
        return moveGroup(static_cast<ZKGroup *>(item), destination, above);
    case GroupDeviceItem:
        return moveGroupDevice(static_cast<ZKGroupDevice *>(item), destination, above);
    case ChannelItem:
        return moveChannel(static_cast<ZKGroupChannel *>(item), destination, above);
    default:
        return -1;
    }
}

// Positions are gaps counted with the dragged group still in the list, as beginMoveRows wants
// them. With groups A B C, dropping A on the lower half of B gives position 2; moveInList turns
// that into 1 and the order becomes B A C.
int ZKGroupsModel::moveGroup(ZKGroup *group, const QModelIndex &destination, bool above)
{
    const int r = rowOfGroup(group);
    const int groups = int(m_groups.size());
    int position = -1;
    switch (itemType(destination)) {
    case GroupItem:
        // A group dropped on itself yields its own row or the one after it, which moveRow refuses,
        // so nothing is stored.
        position = destination.row() + (above ? 0 : 1);
        break;
    // A group can't land inside another one. On a device or a channel it goes directly below the
    // group that holds that item, whichever half was hit.
    case GroupDeviceItem: {
        ZKGroup *g = groupOf(static_cast<ZKGroupDevice *>(destination.internalPointer()));
        const int gr = g ? rowOfGroup(g) : -1;
        if (gr < 0) {
            showText(uiText(kGroupNotFoundText));
            return -1;
        }
        position = qMin(gr + 1, groups);
        break;
    }
    case ChannelItem: {
        ZKGroupDevice *gd = groupDeviceOf(static_cast<ZKGroupChannel *>(destination.internalPointer()));
        const int gr = gd && groupOf(gd) ? rowOfGroup(groupOf(gd)) : -1;
        if (gr < 0)
            return -1;
        position = qMin(gr + 1, groups);
        break;
    }
    default:
        return -1;
    }
    // The invalid index on both sides stands for the top level, where the groups are.
    if (!moveRow({}, r, {}, position)) {
        qCDebug(lcDatabase) << "beginMoveRows fail";
        return -1;
    }
    // The list may change only between beginMoveRows and endMoveRows, and to the same order that
    // was announced; otherwise the views' persistent indexes point at wrong rows.
    moveInList(m_groups, r, m_groups, position, true);
    endMoveRows();
    storeOrder();
    return 1;
}

// Works out a target group and a gap in its device list, then moves the device there. Checks that
// can refuse come before beginMoveRows, so a refusal leaves lists, connections and database as
// they were.
int ZKGroupsModel::moveGroupDevice(ZKGroupDevice *groupDevice, const QModelIndex &destination, bool above)
{
    ZKGroup *source = groupOf(groupDevice);
    if (!source)
        return -1;
    const int r = int(source->devices().indexOf(groupDevice));
    ZKGroup *target = nullptr;
    int position = 0;
    const int kind = itemType(destination);
    const char *trace = "";
    switch (kind) {
    case GroupItem: {
        auto *g = static_cast<ZKGroup *>(destination.internalPointer());
        // The gap above a group's row belongs to the group before it, so the device is appended
        // there. Without a previous group there is no such place and the move is refused.
        if (above) {
            target = previousGroup(g);
            if (!target)
                return -1;
            position = int(target->devices().size());
        } else {
            // The lower half of a group's row means the place right below it, in front of its
            // first device.
            target = g;
            position = 0;
        }
        trace = "dest is group ,move fail";
        break;
    }
    case GroupDeviceItem: {
        auto *e = static_cast<ZKGroupDevice *>(destination.internalPointer());
        target = groupOf(e);
        const int er = target ? int(target->devices().indexOf(e)) : -1;
        if (er < 0)
            return -1;
        // With the target at row 2, the upper half gives position 2 and the lower half 3. The row
        // is counted before the removal, even when the dragged device stands earlier in the same
        // list.
        position = qMin(er + (above ? 0 : 1), int(target->devices().size()));
        trace = "dest is device ,move fail";
        break;
    }
    case ChannelItem: {
        ZKGroupDevice *f = groupDeviceOf(static_cast<ZKGroupChannel *>(destination.internalPointer()));
        target = groupOf(f);
        const int fr = target ? int(target->devices().indexOf(f)) : -1;
        if (fr < 0)
            return -1;
        // A device can't stand among channels, so it goes after the device that owns the channel.
        position = qMin(fr + 1, int(target->devices().size()));
        trace = "dest channel move fail";
        break;
    }
    default:
        return -1;
    }
    if (target->findDeviceConflict(groupDevice, 0) == 1) {
        showText(uiText(kDeviceInGroupText));
        return -1;
    }
    if (!moveRow(indexOfGroup(source), r, indexOfGroup(target), position)) {
        qCDebug(lcDatabase) << trace;
        return -1;
    }
    // Only a move inside one group needs the correction for the removed row; two groups have
    // separate lists.
    moveInList(source->devices(), r, target->devices(), position, source == target);
    // The signals have to follow the device to its new group. Within one group the connections
    // stay: connecting again would run the group's slots twice per signal.
    if (source != target) {
        disconnect(groupDevice, nullptr, source, nullptr);
        connect(groupDevice, &ZKModel_Base::destroyedRequest, target, &ZKGroup::destroyedResponse);
        connect(groupDevice, &ZKGroupDevice::checkStateChange, target, &ZKGroup::checkStateChangeResponse);
    }
    // Parent and GroupID change before endMoveRows, so views that react to the finished move
    // already find the device under its new group.
    groupDevice->setParent(target);
    groupDevice->GroupID = target->ID;
    endMoveRows();
    // A drop onto a device of the same group leaves GroupID unchanged and skips this write; for
    // that case storeOrder below is enough.
    if (kind != GroupDeviceItem || source != target) {
        ZKGroupDeviceTable table;
        table.updateGroupDevice(groupDevice);
    }
    logGroupDeviceChanged(groupDevice);
    storeOrder();
    return 1;
}

// A channel can only be reordered within its own group device. The destination is accepted when it
// marks a gap in that device's channel list, including the gap after the last channel, which the
// view shows as the top edge of the row that follows.
int ZKGroupsModel::moveChannel(ZKGroupChannel *channel, const QModelIndex &destination, bool above)
{
    ZKGroupDevice *p = groupDeviceOf(channel);
    ZKGroup *pg = groupOf(p);
    if (!p || !pg)
        return -1;
    const int r = int(p->channels().indexOf(channel));
    const int count = int(p->channels().size());
    int position = -1;
    const char *trace = "";
    switch (itemType(destination)) {
    case ChannelItem: {
        auto *c2 = static_cast<ZKGroupChannel *>(destination.internalPointer());
        const int c2r = int(p->channels().indexOf(c2));
        // The destination channel isn't in this device's list, so the drop would change the owner.
        if (c2r < 0)
            return -1;
        position = qMin(c2r + (above ? 0 : 1), count);
        trace = "dest is channel move fail";
        break;
    }
    case GroupDeviceItem: {
        auto *e = static_cast<ZKGroupDevice *>(destination.internalPointer());
        // On its own device the lower half means the first channel place; the upper half lies
        // outside the channel list.
        if (e == p) {
            if (above)
                return -1;
            position = 0;
            trace = "dest is device move fail!";
        } else {
            if (!above)
                return -1;
            ZKGroup *eg = groupOf(e);
            // Only the device directly below p in the same group borders on p's last channel. The
            // group comparison matters: if p isn't in eg's list, indexOf gives -1 and -1 + 1 = 0
            // would match eg's first device.
            if (!eg || eg->devices().indexOf(e) != eg->devices().indexOf(p) + 1 || eg != pg)
                return -1;
            position = count;
            trace = "dest is next device move fail!";
        }
        break;
    }
    case GroupItem: {
        auto *g = static_cast<ZKGroup *>(destination.internalPointer());
        if (!above)
            return -1;
        // The upper edge of the next group borders on p's channels only when p is the last device
        // of its own group.
        if (rowOfGroup(g) != rowOfGroup(pg) + 1 || lastGroupDevice(pg) != p)
            return -1;
        position = count;
        break;
    }
    default:
        return -1;
    }
    // Source and destination parent are the same index, so moveInList has to correct for the
    // removed row.
    const QModelIndex parentIndex = indexOfGroupDevice(p);
    if (!moveRow(parentIndex, r, parentIndex, position)) {
        if (*trace)
            qCDebug(lcDatabase) << trace;
        return -1;
    }
    moveInList(p->channels(), r, p->channels(), position, true);
    endMoveRows();
    storeOrder();
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Drag data: the process and the item's kind and database ID; never a pointer.

QStringList ZKGroupsModel::mimeTypes() const
{
    return {QString::fromLatin1(kItemMimeType)};
}

// Describes only the first index, so one item is dragged at a time. The caller owns the returned
// object; null means there is nothing to drag.
QMimeData *ZKGroupsModel::mimeData(const QModelIndexList &indexes) const
{
    if (indexes.isEmpty())
        return nullptr;
    const QModelIndex index = indexes.first();
    const int kind = itemType(index);
    if (kind == NoItem)
        return nullptr;
    qint64 id = -1;
    const void *p = index.internalPointer();
    if (kind == GroupItem)
        id = static_cast<const ZKGroup *>(p)->ID;
    else if (kind == GroupDeviceItem)
        id = static_cast<const ZKGroupDevice *>(p)->ID;
    else
        id = static_cast<const ZKGroupChannel *>(p)->ID;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // readDragItem has to read the same fields in the same order and width: 8 bytes process, 4
    // bytes kind, 8 bytes ID, together 20.
    out << qint64(QCoreApplication::applicationPid()) << qint32(kind) << id;
    auto *mime = new QMimeData;
    mime->setData(QString::fromLatin1(kItemMimeType), bytes);
    return mime;
}

namespace {
struct DragItem
{
    int kind = 0;
    qint64 id = -1;
};

// Reads the drag data; only data made by this very process is accepted.
bool readDragItem(const QMimeData *data, DragItem &item)
{
    if (!data || !data->hasFormat(QString::fromLatin1(ZKGroupsModel::kItemMimeType)))
        return false;
    QByteArray bytes = data->data(QString::fromLatin1(ZKGroupsModel::kItemMimeType));
    QDataStream in(&bytes, QIODevice::ReadOnly);
    qint64 pid = 0;
    qint32 kind = 0;
    in >> pid >> kind >> item.id;
    item.kind = kind;
    // Data that is too short sets the stream's status, data that is too long fails atEnd. The
    // range test relies on the kinds lying between GroupItem and ChannelItem in the enum's order.
    return in.status() == QDataStream::Ok && in.atEnd() && pid == QCoreApplication::applicationPid()
        && kind >= ZKGroupsModel::GroupItem && kind <= ZKGroupsModel::ChannelItem;
}
}

// Looks at the action and the data only. Whether the place itself is possible is decided in
// moveItem, so a drop allowed here can still leave the tree unchanged.
bool ZKGroupsModel::canDropMimeData(const QMimeData *data, Qt::DropAction action, int, int,
                                    const QModelIndex &) const
{
    DragItem item;
    return action == Qt::MoveAction && readDragItem(data, item);
}

// Finds the dragged item again by its ID, because the tree may have changed since the drag began,
// then turns Qt's drop place into a destination item and a half for moveItem.
bool ZKGroupsModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int,
                                 const QModelIndex &parent)
{
    DragItem item;
    if (action != Qt::MoveAction || !readDragItem(data, item))
        return false;
    QModelIndex source;
    for (ZKGroup *group : std::as_const(m_groups)) {
        // The kind picks which IDs are compared, so a group and a channel with the same number
        // aren't mixed up.
        if (item.kind == GroupItem && group->ID == item.id)
            source = indexOfGroup(group);
        for (ZKGroupDevice *gd : std::as_const(group->devices())) {
            if (item.kind == GroupDeviceItem && gd->ID == item.id)
                source = indexOfGroupDevice(gd);
            if (item.kind == ChannelItem)
                for (ZKGroupChannel *c : std::as_const(gd->channels()))
                    if (c->ID == item.id)
                        source = indexOfChannel(c);
            if (source.isValid())
                break;
        }
        if (source.isValid())
            break;
    }
    // The item has left the tree during the drag.
    if (!source.isValid())
        return false;
    // A drop between rows lands above the row after the gap (below the last row at the end);
    // a drop onto a row uses the half the view reported.
    QModelIndex destination = parent;
    bool above = m_bDropAbove;
    // With three rows, a drop at row 1 becomes "above row 1" and a drop at row 3 becomes "below
    // row 2". A parent without rows stays the destination itself, with the half the view reported.
    if (row >= 0) {
        const int rows = rowCount(parent);
        if (row < rows) {
            destination = index(row, 0, parent);
            above = true;
        } else if (rows > 0) {
            destination = index(rows - 1, 0, parent);
            above = false;
        }
    }
    // Cleared before the move, so it doesn't keep a row number from the old order.
    m_dropIndex = QModelIndex();
    // The model has moved the row itself; the view must not remove the source afterwards.
    moveItem(source, destination, above);
    return false;
}
