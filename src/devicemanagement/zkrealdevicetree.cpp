/*
 * Shows real devices as top-level items with their channels as children, and translates the
 * current item back into a device and channel number. fill stores a device pointer on the device
 * items only; a channel is known by its row under its parent. The tree does not own the devices,
 * so they must outlive the items that point to them.
 */
#include "zkrealdevicetree.h"

#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "device/session/zkdevice.h"
#include "device/session/zksubsystemhooks.h"

#include <QHeaderView>

namespace {
constexpr int kTextSelectFirst = 531;
constexpr int kTextVirtualChannel = 1489;
}

void setupEditorTree(QTreeWidget *tree)
{
    tree->setObjectName(QStringLiteral("TreeView"));
    tree->setColumnCount(1);
    tree->header()->setVisible(false);
    tree->setAnimated(true);
    tree->setDragEnabled(false);
    tree->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    tree->setIconSize(QSize(25, 25));
}

QIcon editorIcon(const QString &name)
{
    return QIcon(Model_ServiceLocator::iconPath(name));
}

ZKRealDeviceTree::ZKRealDeviceTree(QWidget *parent)
    : QTreeWidget(parent)
{
    setupEditorTree(this);
}

// With a zero channel and ChannelNum 5, numbers 0 to 3 are labelled 1 to 4 and number 4 is
// labelled 0. Without one, number 4 is labelled 5.
QString ZKRealDeviceTree::channelLabel(const ZKDevice *device, int channelNo)
{
    const bool zero = device->hasZeroChannel && channelNo == int(device->ChannelNum) - 1;
    return uiText(kTextVirtualChannel) + QString::number(zero ? 0 : channelNo + 1);
}

QString ZKRealDeviceTree::channelIcon(const ZKDevice *device, int channelNo)
{
    if (device->status() != ZKDevice::Online)
        return QStringLiteral("channel-disconnect");
    // Reached only for an online device. State 2 is the one that counts as watchable; a device
    // without per-channel status is judged by its online state alone.
    if (device->hasPerChannelStatus() && device->channelStatusState(channelNo) != 2)
        return QStringLiteral("channel-disconnect");
    return QStringLiteral("channel");
}

void ZKRealDeviceTree::fill(const QList<ZKDevice *> &devices)
{
    clear();
    for (ZKDevice *d : devices) {
        if (!d || d->IsVirtualDevice || d->ChannelNum == 0)
            continue;
        auto *item = new QTreeWidgetItem(this, {d->Name});
        item->setData(0, Qt::UserRole, QVariant::fromValue<void *>(d));
        item->setIcon(0, editorIcon(d->status() == ZKDevice::Online ? QStringLiteral("device")
                                                                     : QStringLiteral("device-offline")));
        // The child row is the channel number, which selectedChannel relies on. Sorting, skipping
        // or inserting children would make it return wrong numbers.
        for (int j = 0; j < int(d->ChannelNum); ++j) {
            auto *child = new QTreeWidgetItem(item, {channelLabel(d, j)});
            child->setIcon(0, editorIcon(channelIcon(d, j)));
        }
    }
}

ZKDevice *ZKRealDeviceTree::selectedChannel(int *channelNo) const
{
    QTreeWidgetItem *item = currentItem();
    if (!item) {
        subsystemHooks()->toast(uiText(kTextSelectFirst));
        return nullptr;
    }
    // For a device item channelNo is left untouched, so the caller has to preset it, for example
    // to -1, to tell a device from a channel.
    if (!item->parent())
        return static_cast<ZKDevice *>(item->data(0, Qt::UserRole).value<void *>());
    QTreeWidgetItem *parentItem = item->parent();
    if (parentItem->parent())
        return nullptr;
    if (channelNo)
        *channelNo = parentItem->indexOfChild(item);
    return static_cast<ZKDevice *>(parentItem->data(0, Qt::UserRole).value<void *>());
}

QList<ZKDevice *> ZKRealDeviceTree::devices() const
{
    QList<ZKDevice *> result;
    for (int i = 0; i < topLevelItemCount(); ++i)
        result << static_cast<ZKDevice *>(topLevelItem(i)->data(0, Qt::UserRole).value<void *>());
    return result;
}
