/*
 * Keeps a vertical stack of device items in step with the devices model and with edits made to
 * virtual devices. m_DeviceItems and the layout hold the items in the same order, followed in the
 * layout by a stretch, so one index serves both. Removals go through removeItemAt, which also
 * drops the current item if it is the one leaving and puts off its destruction. When the user
 * deletes a device, its item leaves first and the model is told afterwards, while the device can
 * still be read.
 */
#include "widget_device_items.h"
#include "devicemanagementrights.h"

#include "widget_device_item.h"
#include "widget_devicemanagement.h"

#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkdevicesmodel.h"
#include "device/session/devmsgdistributor.h"
#include "device/session/zkdevice.h"
#include "widgets/dialog_base.h"
#include "widgets/widget_confirmbox.h"

#include <QDebug>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kDeleteVirtualQuestion = 989;
constexpr int kDeleteVirtualTitle = 990;
constexpr int kOpenVirtualQuestion = 991;
constexpr int kDeviceItemsOpenTitle = 1630;

} // namespace

Widget_Device_Items::Widget_Device_Items(QWidget *parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setSpacing(0);
    m_layout->setContentsMargins(1, 1, 1, 1);
    // The stretch stays last and pushes the items to the top.
    m_layout->addStretch();
}

// Deleting an item takes it off its parent's list of children, so QWidget's own clean-up does not
// meet it again.
Widget_Device_Items::~Widget_Device_Items()
{
    m_pCurItem = nullptr;
    qDeleteAll(m_DeviceItems);
}

void Widget_Device_Items::addItem(ZKDevice *device)
{
    if (!device)
        return;
    auto *item = new Widget_Device_Item(device, this, nullptr);
    // Queued, so that the item's click handler has returned before its item is removed.
    connect(item, &Widget_Device_Item::deleteVirtualDeviceRequest, this,
            &Widget_Device_Items::deleteVirtualDeviceResponse, Qt::QueuedConnection);
    connect(item, &Widget_Device_Item::modifyVirtualDeviceRequest, this, &Widget_Device_Items::modifyVirtualDevRequest);
    // The size before appending is the index in front of the stretch: with 3 items the new one
    // goes to 3 and the stretch moves to 4. The layout also makes this widget its parent.
    m_layout->insertWidget(int(m_DeviceItems.size()), item);
    m_DeviceItems.append(item);
}

void Widget_Device_Items::addItems(const QList<ZKDevice *> &devices)
{
    for (ZKDevice *device : devices)
        addItem(device);
}

// An index out of range is ignored. QWidget::hide is named in full because the item's own hide
// just folds its channels. Without a parent, the item no longer depends on this list while it
// waits to be destroyed.
void Widget_Device_Items::removeItemAt(int index)
{
    if (index < 0 || index >= m_DeviceItems.size())
        return;
    Widget_Device_Item *item = m_DeviceItems.takeAt(index);
    if (m_pCurItem == item)
        m_pCurItem = nullptr;
    m_layout->removeWidget(item);
    item->QWidget::hide();
    item->setParent(nullptr);
    // The item may be inside one of its own handlers (its Delete button): destroy it once the
    // handler has returned.
    item->deleteLater();
}

// Compares the ID stored in the item, so it also finds an item whose device is already destroyed.
// The first match ends the search.
void Widget_Device_Items::removeItemById(qint64 id)
{
    for (int i = 0; i < m_DeviceItems.size(); ++i) {
        if (m_DeviceItems.at(i)->deviceId() == id) {
            removeItemAt(i);
            return;
        }
    }
}

void Widget_Device_Items::removeItemByAddress(const QString &address, quint16 port)
{
    for (int i = 0; i < m_DeviceItems.size(); ++i) {
        const ZKDevice *d = m_DeviceItems.at(i)->device();
        if (d && d->Address == address && d->Port == port) {
            removeItemAt(i);
            return;
        }
    }
}

// An empty DeviceID matches nothing; otherwise an empty argument would remove the first device
// without one.
void Widget_Device_Items::removeItemByDeviceId(const QString &deviceId)
{
    for (int i = 0; i < m_DeviceItems.size(); ++i) {
        const ZKDevice *d = m_DeviceItems.at(i)->device();
        if (d && !d->DeviceID.isEmpty() && d->DeviceID == deviceId) {
            removeItemAt(i);
            return;
        }
    }
}

// Unlike removeItemById this asks the living device, so an item whose device has gone is not
// found.
Widget_Device_Item *Widget_Device_Items::findItem(qint64 id) const
{
    for (Widget_Device_Item *item : m_DeviceItems)
        if (item->device() && item->device()->ID == id)
            return item;
    return nullptr;
}

// Takes items from the end, so none of the remaining ones has to move up.
void Widget_Device_Items::clearItems()
{
    m_pCurItem = nullptr;
    while (!m_DeviceItems.isEmpty())
        removeItemAt(int(m_DeviceItems.size()) - 1);
}

void Widget_Device_Items::showAllChannels()
{
    for (Widget_Device_Item *item : std::as_const(m_DeviceItems))
        item->show();
}

void Widget_Device_Items::hideAllChannels()
{
    for (Widget_Device_Item *item : std::as_const(m_DeviceItems))
        item->hide();
}

QList<qint64> Widget_Device_Items::deviceIds() const
{
    QList<qint64> ids;
    for (const Widget_Device_Item *item : m_DeviceItems)
        ids << item->deviceId();
    return ids;
}

// A device that is not listed leaves the present selection as it is.
void Widget_Device_Items::selectDevice(ZKDevice *device)
{
    if (!device)
        return;
    if (Widget_Device_Item *item = findItem(device->ID))
        item->titleBar()->selectOnly();
}

// Goes backwards so that a removal shifts just the items already tested: with A, B and C, taking
// out B moves C, which was looked at first.
void Widget_Device_Items::removeDevices(const QList<ZKDevice *> &devices)
{
    // The devices model announces deletions after the objects are gone: the list compares
    // addresses only, and items whose device went are removed whatever the list says.
    for (int i = int(m_DeviceItems.size()) - 1; i >= 0; --i) {
        const Widget_Device_Item *item = m_DeviceItems.at(i);
        if (!item->device() || devices.contains(item->device()))
            removeItemAt(i);
    }
    refreshAfterDelete();
}

// The index advances only when the item stays; after a removal the next item has slid into the
// same place.
void Widget_Device_Items::refreshAfterDelete()
{
    // The devices model has taken the deleted devices' virtual channels away, and the virtual
    // devices left without any: their items go, the others show their channels anew.
    for (int i = 0; i < m_DeviceItems.size();) {
        Widget_Device_Item *item = m_DeviceItems.at(i);
        if (!item->device()) {
            removeItemAt(i);
            continue;
        }
        if (item->device()->IsVirtualDevice)
            item->refresh();
        ++i;
    }
}

// With ask false both questions are skipped. The item goes first, because its removal reads the ID
// from the device that the model is about to delete.
void Widget_Device_Items::deleteVirtualDevice(ZKDevice *device, bool ask)
{
    if (!device)
        return;
    if (ask) {
        if (!confirm(this, kDeleteVirtualQuestion, kDeleteVirtualTitle))
            return;
        DevMsgDistributor *distributor = DevMsgDistributor::instance();
        if (distributor && distributor->isDeviceOpen(device) && !confirm(this, kOpenVirtualQuestion, kDeviceItemsOpenTitle))
            return;
    }
    removeItemById(device->ID);
    if (ZKDevicesModel *model = Model_ServiceLocator::devicesModel())
        model->deleteDevices({device}, false);
}

// Collects the devices, removes the items and builds new ones. The new items start folded,
// unchecked and with no current item; an item without a device is not rebuilt.
void Widget_Device_Items::sortByName()
{
    QList<ZKDevice *> devices;
    for (Widget_Device_Item *item : std::as_const(m_DeviceItems))
        if (item->device())
            devices << item->device();
    // Code-unit order, stable: equal names keep their order.
    std::stable_sort(devices.begin(), devices.end(), [](const ZKDevice *a, const ZKDevice *b) {
        // By code units, capitals come before small letters and digits are compared one by one:
        // "Zoo" precedes "apple", and "cam10" precedes "cam2".
        return QString::compare(a->Name, b->Name, Qt::CaseSensitive) < 0;
    });
    // Only the items go; the devices stay (no virtual-device cascade for a reorder).
    clearItems();
    addItems(devices);
}

// First deletes the virtual devices marked for it, then goes through the edited ones. Those with
// ID -1 are new and are taken out of the caller's list; the others carry changes for a stored
// device and stay in it.
void Widget_Device_Items::applyVirtualDeviceEdits(QList<ZKDevice *> &edited)
{
    ZKDevicesModel *model = Model_ServiceLocator::devicesModel();
    if (!model)
        return;
    // Gathered first, so that the model's list does not change while it is being walked.
    QList<ZKDevice *> deleted;
    for (ZKDevice *device : model->devices()) {
        if (device->IsVirtualDevice && device->pendingDelete) {
            removeItemById(device->ID);
            deleted << device;
        }
    }
    if (!deleted.isEmpty())
        model->deleteDevices(deleted, false);
    for (auto it = edited.begin(); it != edited.end();) {
        ZKDevice *device = *it;
        if (device->ID == -1) {
            it = edited.erase(it);
            device->IsVirtualDevice = true;
            // The item is made after the model has accepted the device, as it copies the ID just
            // once, when constructed.
            if (model->addDevice(device, false) == 0)
                addItem(device);
            // erase has already moved to the next entry, so the step at the end of the loop must
            // be skipped.
            continue;
        }
        if (Widget_Device_Item *item = findItem(device->ID)) {
            item->applyVirtualChannelEdits(device);
        } else if (ZKDevice *stored = model->deviceById(device->ID)) {
            // Not listed (the list shows part of the devices): the edits still reach the device.
            stored->removeMarkedVirtualChannels();
            stored->saveVirtualChannels(device);
            if (stored->pendingRename) {
                stored->applyDeviceName();
                stored->pendingRename = false;
            }
        }
        ++it;
    }
}

// Takes out the item alone; the caller deletes the device. DeviceID is preferred where there is
// one, and address with port serves the rest.
void Widget_Device_Items::deleteDeviceResponse(ZKDevice *device)
{
    if (!device)
        return;
    if (!device->DeviceID.isEmpty())
        removeItemByDeviceId(device->DeviceID);
    else
        removeItemByAddress(device->Address, device->Port);
}

void Widget_Device_Items::deleteVirtualDeviceResponse(ZKDevice *device)
{
    // Queued: the device may have gone meanwhile.
    ZKDevicesModel *model = Model_ServiceLocator::devicesModel();
    // contains compares pointers without reading the device, so the test also works for one
    // already destroyed.
    if (model && model->devices().contains(device))
        deleteVirtualDevice(device, true);
}
