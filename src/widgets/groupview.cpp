/*
 * Lets the user edit the tree held by the groups model. Adding, renaming and deleting check the
 * user's right, run a modal dialog and then call the model; renaming and deleting hold their row
 * in a persistent index meanwhile. A drag passes from startDrag() through dragMoveEvent() to
 * dropEvent(), and both handlers ask dropPlace() for the landing place, so the line shown and the
 * move made follow the same rules. m_dragArrangement remembers which expanding or collapsing has
 * been done for dragging, so that it is not repeated on every mouse move.
 */
#include "groupview.h"
#include "common/zklogcategories.h"

#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkdevicetable.h"
#include "db/zkgroupdevice.h"
#include "db/zkgroupsmodel.h"
#include "db/zkrightactions.h"
#include "device/session/zkdevice.h"
#include "device/session/zksubsystemhooks.h"
#include "dialog_base.h"
#include "localrecord/zklocalrecordschedule.h"
#include "log/zklog.h"
#include "widget_confirmbox.h"
#include "widget_device_group_input.h"
#include "zkitemdelegate.h"

#include <QAction>
#include <QCursor>
#include <QDebug>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QScrollBar>

#include <optional>

namespace {
enum Half { Middle = 0, Upper = 1, Lower = 2 };

// Which half of a row a y coordinate falls in; an odd-height row's middle line is in neither.
Half halfOf(const QRect &rect, int y)
{
    // A row from 0 to 24 gives half = 12: 0 to 11 is Upper, 13 to 24 is Lower and 12 is Middle. A
    // row from 0 to 23 has no middle line. A y above the rectangle counts as Upper and one below
    // it as Lower, which dropPlace() relies on.
    const int half = (rect.bottom() - rect.top() + 1) / 2;
    if (y - rect.top() < half)
        return Upper;
    if (rect.bottom() - y < half)
        return Lower;
    return Middle;
}

GroupView::OpenChannels &openChannels()
{
    // One set shared by all views, built on first use with empty functions; deleteItem() therefore
    // tests each function before calling it.
    static GroupView::OpenChannels channels;
    return channels;
}

void toast(int textId)
{
    subsystemHooks()->toast(uiText(textId));
}

// Gives the entered name, or nothing when the dialog was not accepted. An accepted empty text is
// still a value, so refusing it is left to others.
std::optional<QString> runNameDialog(const QString &name, int titleText)
{
    // On the heap because the frame becomes its parent and deletes it.
    auto *input = new Widget_Device_Group_Input(name);
    Dialog_Base frame(input, uiText(titleText), nullptr, true);
    frame.raise();
    frame.activateWindow();
    input->setInputFocus();
    const int result = frame.exec();
    QObject *object = frame.resultObject();
    std::optional<QString> entered;
    if (result == ResultAccept) {
        if (auto *text = qobject_cast<ZkTextResult *>(object))
            entered = text->text();
    }
    // The frame only passes the result object on, so it is deleted here, after its text was
    // copied. Deleting null does nothing.
    delete object;
    return entered;
}
} // namespace

void GroupView::setOpenChannels(const OpenChannels &channels)
{
    openChannels() = channels;
}

GroupView::GroupView(QWidget *parent, ZKGroupsModel *model)
    : QTreeView(parent)
    , m_groupsModel(model ? model : Model_ServiceLocator::groupsModel())
    , m_menu(new QMenu(this))
{
    setHeaderHidden(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &GroupView::slotCustomContextMenu);

    m_expandAction = m_menu->addAction(uiText(kExpandText));
    m_collapseAction = m_menu->addAction(uiText(kCollapseText));
    m_menu->addSeparator();
    m_modifyAction = m_menu->addAction(uiText(kModifyText));
    m_deleteAction = m_menu->addAction(uiText(kDeleteText));
    connect(m_expandAction, &QAction::triggered, this, &GroupView::expandGroup);
    connect(m_collapseAction, &QAction::triggered, this, &GroupView::collapseGroup);
    connect(m_modifyAction, &QAction::triggered, this, qOverload<>(&GroupView::modifyItem));
    connect(m_deleteAction, &QAction::triggered, this, &GroupView::deleteItem);

    setDragEnabled(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
    setItemDelegate(new QIndicatorLineDelegate(this));
    setModel(m_groupsModel);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIconSize(QSize(25, 25));
    if (m_groupsModel) {
        // The menu actions work on the current row; choosing the first group gives them one from
        // the start.
        const QModelIndex first = m_groupsModel->firstGroupIndex();
        if (first.isValid())
            setCurrentIndex(first);
    }
    m_dragArrangement = NoArrangement;
}

void GroupView::refreshView()
{
    if (!m_groupsModel)
        return;
    m_groupsModel->sortGroupsByName();
    // reset() forgets the expanded rows, the selection and the current row, so the tree comes back
    // closed.
    reset();
    viewport()->update();
}

// ---- context menu, expanding ----

void GroupView::slotCustomContextMenu(const QPoint &)
{
    if (!m_groupsModel)
        return;
    // The menu serves the current row, not the clicked point, because its actions read
    // currentIndex() as well.
    const QModelIndex index = currentIndex();
    const int kind = m_groupsModel->itemType(index);
    if (index.isValid() && kind >= ZKGroupsModel::GroupItem && kind <= ZKGroupsModel::ChannelItem)
        m_menu->popup(QCursor::pos());
}

void GroupView::expandGroup()
{
    const QModelIndex index = currentIndex();
    if (!index.isValid() || !m_groupsModel)
        return;
    expand(index);
    // Expanding the group alone would show its devices but leave their channels closed.
    for (const QModelIndex &device : m_groupsModel->deviceIndexesUnder(index))
        expand(device);
}

void GroupView::collapseGroup()
{
    const QModelIndex index = currentIndex();
    if (!index.isValid() || !m_groupsModel)
        return;
    collapse(index);
    for (const QModelIndex &device : m_groupsModel->deviceIndexesUnder(index))
        collapse(device);
}

// The QTreeView handler is not called, so its doubleClicked signal and its own expanding do not
// happen; the row is renamed or toggled here instead.
void GroupView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    if (!viewport()->rect().contains(pos))
        return;
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return;
    // Without the right a double-click only opens or closes the row, as on any other tree.
    if (visualRect(index).contains(pos) && ZKRights::allows(ZKRights::GroupRename))
        modifyItem(index);
    else
        setExpanded(index, !isExpanded(index));
}

// ---- adding, renaming, deleting ----

void GroupView::addGroup()
{
    if (!m_groupsModel || !ZKRights::check(ZKRights::GroupAdd))
        return;
    const std::optional<QString> name = runNameDialog(QString(), kAddGroupTitle);
    if (!name)
        return;
    ZKGroup *group = m_groupsModel->addGroup(*name);
    if (!group)
        return;
    const QModelIndex index = m_groupsModel->indexOfGroup(group);
    if (index.isValid())
        setCurrentIndex(index);
}

void GroupView::modifyItem()
{
    modifyItem(currentIndex());
}

void GroupView::modifyItem(const QModelIndex &index)
{
    // Every way in (tree menu, toolbar, double-click) ends here: renaming is stored for everyone.
    if (!m_groupsModel || !index.isValid() || !ZKRights::check(ZKRights::GroupRename))
        return;
    const QString oldName = m_groupsModel->data(index, Qt::DisplayRole).toString();
    // The tree may change while the dialog runs (devices going away): keep the row, not the index.
    const QPersistentModelIndex row(index);
    const std::optional<QString> name = runNameDialog(oldName, kModifyText);
    if (!name || !row.isValid())
        return;
    const int kind = m_groupsModel->itemType(row);
    const int renamed = m_groupsModel->renameItem(row, *name);
    // A name the tree refused is not given to the device either.
    if (kind == ZKGroupsModel::GroupDeviceItem && renamed == 0)
        renameDevice(row, oldName, *name);
}

// Carries a rename already made in the tree over to the device and its stored row. The device
// object takes the new name before updateDevice() because that call is given the object to store.
// If storing fails, device and tree row get their former names back; otherwise the change is
// logged and refresh is emitted.
void GroupView::renameDevice(const QModelIndex &index, const QString &oldName, const QString &newName)
{
    // The cast holds only for a GroupDeviceItem row, the one kind modifyItem() calls this for.
    const auto *groupDevice = static_cast<const ZKGroupDevice *>(index.internalPointer());
    ZKDevice *device = subsystemHooks()->deviceById(groupDevice->DeviceID);
    if (!device)
        return;
    // Kept apart from oldName, since the tree row and the device each have a name and the two may
    // differ.
    const QString deviceName = device->Name;
    device->Name = newName;
    int stored = -1;
    {
        ZKDeviceTable table;
        stored = table.updateDevice(device);
    }
    if (stored != 0) {
        // The device row keeps its old name: so do the device and the tree row.
        device->Name = deviceName;
        m_groupsModel->renameItem(index, oldName);
        toast(kDeviceNotSaved);
        return;
    }
    logDeviceChanged(device->Name);
    emit refresh({device}, kRefreshRenamed);
}

// True only for ResultDone. The close button and Escape end the frame with ResultCancel and so
// count as a no.
bool GroupView::confirm(const QString &message)
{
    auto *box = new Widget_ConfirmBox(message);
    Dialog_Base frame(box, uiText(kConfirmTitle), nullptr, true);
    frame.activateWindow();
    return frame.exec() == ResultDone;
}

void GroupView::deleteItem()
{
    const QModelIndex index = currentIndex();
    if (!index.isValid() || !m_groupsModel) {
        toast(kNoItemText);
        return;
    }
    const int kind = m_groupsModel->itemType(index);
    if (kind == ZKGroupsModel::NoItem)
        return;
    // Deleting a device from its group also deletes every user's rights on its channels.
    if (!ZKRights::check(ZKRights::GroupDelete))
        return;
    const OpenChannels &open = openChannels();
    void *item = index.internalPointer();
    // An open device gets the same question as an open group; only a channel has its own.
    int message = kDeleteQuestion;
    if (kind == ZKGroupsModel::GroupItem && open.isGroupOpen && open.isGroupOpen(static_cast<ZKGroup *>(item)))
        message = kOpenGroupQuestion;
    else if (kind == ZKGroupsModel::GroupDeviceItem && open.isGroupDeviceOpen
             && open.isGroupDeviceOpen(static_cast<ZKGroupDevice *>(item)))
        message = kOpenGroupQuestion;
    else if (kind == ZKGroupsModel::ChannelItem && open.isChannelOpen
             && open.isChannelOpen(static_cast<ZKGroupChannel *>(item)))
        message = kOpenChannelQuestion;

    const QPersistentModelIndex row(index);
    if (!confirm(uiText(message)) || !row.isValid())
        return;
    // The row may have changed while the question was open.
    if (m_groupsModel->itemType(row) != kind || row.internalPointer() != item)
        return;
    // Closing comes before the removal because these functions are handed the item's pointer,
    // which must still be good then.
    if (kind == ZKGroupsModel::GroupItem && open.closeGroup)
        open.closeGroup(static_cast<ZKGroup *>(item));
    else if (kind == ZKGroupsModel::GroupDeviceItem && open.closeGroupDevice)
        open.closeGroupDevice(static_cast<ZKGroupDevice *>(item));
    else if (kind == ZKGroupsModel::ChannelItem && open.closeChannel)
        open.closeChannel(static_cast<ZKGroupChannel *>(item));
    // The close functions may change the tree too, so the row is tested once more.
    if (!row.isValid())
        return;
    // The recording worker runs its passes under this lock: it never sees half a removal.
    QMutexLocker lock(ZKRecordScheModelManager::getInstance()->mutex());
    // The lock was taken only after the question and the close functions, so neither runs while
    // holding it. It is released when the function returns.
    m_groupsModel->deleteItem(row);
}

// ---- drag and drop ----

QObject *GroupView::dragSource(const QDropEvent *event) const
{
    return event->source();
}

void GroupView::clearDropIndicator()
{
    if (m_groupsModel)
        m_groupsModel->m_dropIndex = QModelIndex();
}

// Needs a model; dragMoveEvent() gets here only after acceptsDrag() has returned true, which
// includes that test.
void GroupView::setDropIndicator(const QModelIndex &reference, bool above)
{
    m_groupsModel->m_dropIndex = reference;
    m_groupsModel->m_bDropAbove = above;
}

// The two output indexes have meaning only when this returns true; the early returns leave them
// untouched.
bool GroupView::acceptsDrag(const QDropEvent *event, QModelIndex &source, QModelIndex &target) const
{
    if (!m_groupsModel || dragSource(event) != this || !(event->possibleActions() & Qt::MoveAction))
        return false;
    // The drag data must come from this process: it names the item by kind and ID.
    if (!m_groupsModel->canDropMimeData(event->mimeData(), Qt::MoveAction, -1, -1, QModelIndex()))
        return false;
    const QPoint pos = event->position().toPoint();
    // With single selection the dragged row is the current one, so it is not read back from the
    // drag data.
    source = currentIndex();
    target = indexAt(pos);
    return source.isValid() && target.isValid() && viewport()->rect().contains(pos);
}

// Opens the groups that hold devices and closes the devices, which leaves only group and device
// rows for a dragged device to land between.
void GroupView::applyDeviceArrangement()
{
    for (const QModelIndex &group : m_groupsModel->groupIndexes())
        if (m_groupsModel->rowCount(group) > 0)
            expand(group);
    for (const QModelIndex &device : m_groupsModel->deviceIndexes())
        if (isExpanded(device))
            collapse(device);
}

// Move events keep coming during a drag, so m_dragArrangement stops the tree from being rearranged
// at each one. A channel drag matches neither branch and leaves the tree as it is.
void GroupView::applyArrangement(int kind)
{
    if (kind == ZKGroupsModel::GroupItem && m_dragArrangement != GroupArrangement) {
        for (const QModelIndex &group : m_groupsModel->groupIndexes())
            if (isExpanded(group))
                collapse(group);
        m_dragArrangement = GroupArrangement;
    } else if (kind == ZKGroupsModel::GroupDeviceItem && m_dragArrangement != DeviceArrangement) {
        applyDeviceArrangement();
        m_dragArrangement = DeviceArrangement;
    }
}

// Finds the row the drop is measured against, which is often not the one under the cursor; an
// invalid index means nothing can be dropped here. Groups land beside groups, devices beside
// devices or at a group row, and channels only among the channels of their own device.
QModelIndex GroupView::referenceRow(const QModelIndex &source, const QModelIndex &target, int y) const
{
    const int sourceKind = m_groupsModel->itemType(source);
    const int targetKind = m_groupsModel->itemType(target);
    using M = ZKGroupsModel;

    // A dragged group looks for the group the cursor is in: one step up from a device, two from a
    // channel.
    if (sourceKind == M::GroupItem) {
        if (targetKind == M::GroupItem)
            return target;
        if (targetKind == M::GroupDeviceItem)
            return target.parent();
        if (targetKind == M::ChannelItem)
            return target.parent().parent();
        return {};
    }
    if (sourceKind == M::GroupDeviceItem) {
        if (targetKind == M::ChannelItem) {
            const QModelIndex device = target.parent();
            if (!device.isValid())
                qCDebug(lcWidgets) << "drawLineIndex is valid for dev drag dev";
            return device;
        }
        const Half half = halfOf(visualRect(target), y);
        if (half == Middle)
            return {};
        if (targetKind == M::GroupItem) {
            // Above a group header is the end of the previous group. If that one is open with 3
            // devices, its row 2 is the reference; y lies below that row, so dropPlace() answers
            // "below". Above the first group there is no group to take the device.
            if (half == Upper) {
                if (target.row() == 0)
                    return {};
                const QModelIndex previous = m_groupsModel->index(target.row() - 1, 0);
                const int devices = m_groupsModel->rowCount(previous);
                if (devices > 0 && isExpanded(previous))
                    return m_groupsModel->index(devices - 1, 0, previous);
                return target;
            }
            // Below the header of an open group is the place before its first device: y lies above
            // that row, so dropPlace() answers "above".
            if (m_groupsModel->rowCount(target) > 0 && isExpanded(target))
                return m_groupsModel->index(0, 0, target);
            return target;
        }
        if (targetKind == M::GroupDeviceItem) {
            if (half == Upper && target.row() > 0) {
                // An open device above has its channels between itself and the target. Taking it
                // as reference turns "above this row" into "below that device".
                const QModelIndex previous = target.sibling(target.row() - 1, 0);
                if (isExpanded(previous))
                    return previous;
            }
            return target;
        }
        return {};
    }
    if (sourceKind == M::ChannelItem) {
        if (targetKind == M::ChannelItem && target.parent() == source.parent())
            return target;
        // Over its own device's row a channel goes to the top: y lies above the first channel,
        // which gives "above". That row exists, because the dragged channel is itself a child of
        // the device.
        if (targetKind == M::GroupDeviceItem && target == source.parent())
            return m_groupsModel->index(0, 0, target);
    }
    return {};
}

GroupView::DropPlace GroupView::dropPlace(const QModelIndex &source, const QModelIndex &target, int y) const
{
    DropPlace place;
    place.reference = referenceRow(source, target, y);
    if (!place.reference.isValid())
        return place;
    // A row inside a closed parent has no rectangle, and then there is no place to drop. The half
    // is taken from the reference's rectangle, not from that of the row under the cursor.
    const QRect rect = visualRect(place.reference);
    if (!rect.isValid())
        return place;
    const Half half = halfOf(rect, y);
    if (half == Middle)
        return place;
    place.above = half == Upper;
    place.valid = true;
    return place;
}

void GroupView::startDrag(Qt::DropActions supportedActions)
{
    // Refused when the drag starts, so no place is offered for a drop that would be refused.
    if (!ZKRights::check(ZKRights::GroupReorder))
        return;
    QTreeView::startDrag(supportedActions);
}

void GroupView::dragMoveEvent(QDragMoveEvent *event)
{
    // Refused until a place is found, so each early return leaves the drop refused.
    event->ignore();
    clearDropIndicator();
    QModelIndex source;
    QModelIndex target;
    if (!acceptsDrag(event, source, target)) {
        viewport()->update();
        return;
    }
    const int y = event->position().toPoint().y();
    const int sourceKind = m_groupsModel->itemType(source);
    applyArrangement(sourceKind);
    // Collapsing and expanding moved the rows: the cursor may be over another one now.
    target = indexAt(event->position().toPoint());
    if (!target.isValid()) {
        viewport()->update();
        return;
    }

    const DropPlace place = dropPlace(source, target, y);
    if (place.valid) {
        setDropIndicator(place.reference, place.above);
        event->setDropAction(Qt::MoveAction);
        event->accept();
    }

    const bool channelDrag = sourceKind == ZKGroupsModel::ChannelItem;
    // A group or device drag scrolls over any row; a channel drag only over its own device and
    // that device's channels.
    const bool scrolls = !channelDrag
        || (m_groupsModel->itemType(target) == ZKGroupsModel::ChannelItem && target.parent() == source.parent())
        || target == source.parent();
    if (scrolls) {
        scrollTo(target, QAbstractItemView::PositionAtCenter);
        // The bar follows the cursor's height: y = 200 gives 160 for a group or device and 190 for
        // a channel. QScrollBar limits values outside its range.
        verticalScrollBar()->setValue(y - (channelDrag ? 10 : 40));
    }
    viewport()->update();
}

void GroupView::dragLeaveEvent(QDragLeaveEvent *event)
{
    clearDropIndicator();
    viewport()->update();
    QTreeView::dragLeaveEvent(event);
}

void GroupView::dropEvent(QDropEvent *event)
{
    event->ignore();
    clearDropIndicator();
    QModelIndex source;
    QModelIndex target;
    if (!acceptsDrag(event, source, target)) {
        viewport()->update();
        return;
    }
    const int y = event->position().toPoint().y();
    // Worked out again from the drop position instead of reusing the indicator, which was cleared
    // above.
    const DropPlace place = dropPlace(source, target, y);
    // The new order is stored and every page shows it.
    if (place.valid && !ZKRights::check(ZKRights::GroupReorder)) {
        viewport()->update();
        return;
    }
    if (place.valid) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
        // Kinds and persistent indexes are taken before moveItem(), because the plain indexes may
        // no longer fit once rows have moved.
        const int sourceKind = m_groupsModel->itemType(source);
        const int targetKind = m_groupsModel->itemType(target);
        const QPersistentModelIndex moved(source);
        const QPersistentModelIndex reference(place.reference);
        m_groupsModel->moveItem(source, place.reference, place.above);
        if (sourceKind == ZKGroupsModel::GroupItem) {
            // Lets the next group drag close the groups again, even if the user has opened some
            // since.
            m_dragArrangement = NoArrangement;
        } else if (sourceKind == ZKGroupsModel::GroupDeviceItem && targetKind == ZKGroupsModel::GroupItem
                   && moved.parent() != reference.parent()) {
            // Parents that differ after the move mean the reference is not a sibling, as with the
            // row of an empty group. Arranging again opens each group that holds devices, so the
            // moved one can be seen.
            applyDeviceArrangement();
            m_dragArrangement = NoArrangement;
        }
    }
    viewport()->update();
}
