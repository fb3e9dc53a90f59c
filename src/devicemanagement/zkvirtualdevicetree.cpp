/*
 * Lets the operator compose virtual devices on working copies while the stored, live devices
 * receive only marks. The central rule is that m_devices and the top-level items run in the same
 * order, as do a copy's channels and the child items, so a row found in the tree is used directly
 * as an index. Each top-level item carries a device pointer: the live device for a stored entry,
 * the new object itself for an unsaved one. An ID of -1 tells the unsaved ones apart. takeDevices
 * ends the tree's ownership; if it is not called, the destructor clears the marks and deletes the
 * copies.
 */
#include "zkvirtualdevicetree.h"

#include "zkrealdevicetree.h"

#include "common/uitexttable.h"
#include "db/zkvirtualchannel.h"
#include "device/session/devmsgdistributor.h"
#include "device/session/zkdevice.h"
#include "device/session/zksubsystemhooks.h"
#include "widgets/dialog_base.h"
#include "widgets/widget_confirmbox.h"
#include "widgets/widget_device_group_input.h"

#include <QLineEdit>
#include <bit>

namespace {

constexpr int kTextNewDevice = 584;
constexpr int kTextAddTitle = 585;
constexpr int kTextNameTaken = 586;
constexpr int kTextRenameTitle = 587;
constexpr int kTextDeviceOpen = 588;
constexpr int kTextChannelOpen = 589;
constexpr int kTextSelectVirtual = 590;
constexpr int kTextLimitBefore = 592;
constexpr int kTextLimitAfter = 593;
constexpr int kTextNothingLeft = 594;
constexpr int kTextAlreadyIn = 595;
constexpr int kTextOneAdded = 596;
constexpr int kTextSeveralAdded = 597;
constexpr int kTextImportStopped = 598;
constexpr int kTextImportDone = 599;
constexpr int kVirtualDeviceTreeTextVirtualChannel = 1489;
constexpr int kTextQuestionTitle = 1630;

void toast(const QString &text)
{
    subsystemHooks()->toast(text);
}

// Writes *name only when the dialog is accepted. An accepted dialog whose result is not a
// ZkTextResult still returns true, with an empty name.
bool runNameDialog(const QString &title, const QString &initial, QString *name)
{
    auto *input = new Widget_Device_Group_Input(initial);
    Dialog_Base dialog(input, title);
    dialog.raise();
    dialog.activateWindow();
    input->setInputFocus();
    if (dialog.exec() != ResultAccept)
        return false;
    auto *text = qobject_cast<ZkTextResult *>(dialog.resultObject());
    *name = text ? text->text() : QString();
    delete text;
    return true;
}

// Whether a channel of the virtual device, taken from that real device and number, is open in
// live view or playback.
bool channelOpenInViews(ZKDevice *virtualDevice, qint64 realDeviceId, int channelNo)
{
    // Without a distributor or device nothing can be reported as open, so the deletion goes ahead
    // without a question.
    DevMsgDistributor *distributor = DevMsgDistributor::instance();
    if (!distributor || !virtualDevice)
        return false;
    QList<ZKGroupDevice *> groupDevices;
    distributor->findGroupDevices(virtualDevice, groupDevices, true);
    for (const ZKGroupDevice *gd : std::as_const(groupDevices)) {
        if (distributor->isChannelOpenById(gd, realDeviceId, channelNo))
            return true;
    }
    return false;
}

// Only ResultDone means yes here, unlike the name dialog, which ends with ResultAccept. Closing
// the box in any other way counts as no.
bool runQuestion(const QString &question)
{
    Dialog_Base dialog(new Widget_ConfirmBox(question), uiText(kTextQuestionTitle));
    return dialog.exec() == ResultDone;
}

// zeroAsLast decides whether the zero channel gets its special label. For a device with ChannelNum
// 5 and a zero channel, number 4 ends in "_0" when it is true and "_5" when it is false. A null
// device gives an empty name.
QString channelText(const ZKDevice *realDevice, int channelNo, bool zeroAsLast)
{
    const bool zero = zeroAsLast && realDevice && realDevice->hasZeroChannel
        && channelNo == int(realDevice->ChannelNum) - 1;
    // The three values are given to one arg call, so a device name that itself contains something
    // like %3 is not substituted again.
    return QStringLiteral("%1(%2_%3)").arg(uiText(kVirtualDeviceTreeTextVirtualChannel), realDevice ? realDevice->Name : QString(),
                                           QString::number(zero ? 0 : channelNo + 1));
}

// The icon of a listed virtual channel, from the state of its real device.
QString boundChannelIcon(const ZKDevice *realDevice, int channelNo)
{
    // Needs a non-null device. With per-channel status the channel state alone decides, and the
    // device's online state is not consulted.
    if (realDevice->hasPerChannelStatus())
        return realDevice->channelStatusState(channelNo) == 2 ? QStringLiteral("channel")
                                                              : QStringLiteral("channel-disconnect");
    return realDevice->status() == ZKDevice::Online ? QStringLiteral("channel") : QStringLiteral("channel-disconnect");
}

} // namespace

// The three callbacks start with the real dialogs and the live view query and can be replaced by
// the owner. They must stay set, since calling an empty std::function throws.
ZKVirtualDeviceTree::ZKVirtualDeviceTree(QWidget *parent)
    : QTreeWidget(parent), askName(runNameDialog), confirm(runQuestion),
      isChannelOpen(channelOpenInViews)
{
    setupEditorTree(this);
}

ZKVirtualDeviceTree::~ZKVirtualDeviceTree()
{
    // After takeDevices the marks have to survive, because the caller still applies them; so they
    // are cleared only while the tree owns the copies. m_liveStored is used for this because a
    // deleted device has neither an item nor a copy left. The live devices must therefore still
    // exist when the tree is destroyed.
    if (m_ownsDevices) {
        // Cancelled or closed: every mark on the live devices goes, deleted items included.
        for (ZKDevice *live : std::as_const(m_liveStored)) {
            live->pendingDelete = false;
            live->pendingRename = false;
            for (ZKVirtualChannel *vc : live->getVirtualChannels())
                vc->markedForRemoval = false;
        }
        qDeleteAll(m_devices);
    }
    m_devices.clear();
}

// Clearing the flag also tells the destructor to leave the marks alone. The items stay in the
// tree, but with m_devices empty the index checks in OnModify, OnDelete and importChannels turn
// those calls away.
QList<ZKDevice *> ZKVirtualDeviceTree::takeDevices()
{
    m_ownsDevices = false;
    QList<ZKDevice *> result = m_devices;
    m_devices.clear();
    return result;
}

void ZKVirtualDeviceTree::fill(const QList<ZKDevice *> &devices)
{
    // The items go first, because those of unsaved devices point to objects that qDeleteAll is
    // about to delete.
    clear();
    if (m_ownsDevices)
        qDeleteAll(m_devices);
    m_devices.clear();
    m_liveStored.clear();
    m_ownsDevices = true;
    for (ZKDevice *live : devices) {
        if (!live || !live->IsVirtualDevice)
            continue;
        m_liveStored << live;
        auto *copy = new ZKDevice;
        *copy = *live;
        m_devices << copy;
        auto *item = new QTreeWidgetItem(this, {copy->Name});
        // The item points to the live device, not the copy, because renaming and deleting place
        // their marks there. The copy is reached through the item's row in m_devices.
        item->setData(0, Qt::UserRole, QVariant::fromValue<void *>(live));
        // One watchable channel is enough for the normal device icon: states of
        // "channel-disconnect" and "channel" give "device". A device without channels is shown as
        // "device-offline".
        bool anyWatchable = false;
        for (const ZKVirtualChannel *vc : copy->getVirtualChannels()) {
            // A channel without a real device still gets an item, with an empty device name and no
            // icon. Skipping it would shift the later rows against the copy's channel positions.
            auto *child = new QTreeWidgetItem(item, {channelText(vc->realDevice, vc->ChannelNo, false)});
            if (vc->realDevice) {
                const QString icon = boundChannelIcon(vc->realDevice, vc->ChannelNo);
                anyWatchable = anyWatchable || icon == QLatin1String("channel");
                child->setIcon(0, editorIcon(icon));
            }
        }
        item->setIcon(0, editorIcon(anyWatchable ? QStringLiteral("device") : QStringLiteral("device-offline")));
    }
    // Starts the operator off with one empty device, so there is something to import into. It has
    // no live counterpart, so its item points to the new object itself.
    if (m_devices.isEmpty()) {
        auto *device = new ZKDevice;
        device->IsVirtualDevice = true;
        device->Name = uiText(kTextNewDevice);
        m_devices << device;
        auto *item = new QTreeWidgetItem(this, {device->Name});
        item->setIcon(0, editorIcon(QStringLiteral("device")));
        item->setData(0, Qt::UserRole, QVariant::fromValue<void *>(device));
    }
    // Imports go to the current item, so a first target is selected right away.
    setCurrentItem(topLevelItem(0));
}

// Compares the texts of the listed devices exactly, including case. A device deleted in this
// session has no item any more, so its name is free again.
bool ZKVirtualDeviceTree::nameTaken(const QString &name) const
{
    for (int i = 0; i < topLevelItemCount(); ++i) {
        if (topLevelItem(i)->text(0) == name)
            return true;
    }
    return false;
}

// Expects a top-level item, as channel items carry no pointer. For an unsaved device the result is
// the tree's own object, which is why callers check the ID before placing marks.
ZKDevice *ZKVirtualDeviceTree::liveDevice(QTreeWidgetItem *deviceItem) const
{
    return static_cast<ZKDevice *>(deviceItem->data(0, Qt::UserRole).value<void *>());
}

void ZKVirtualDeviceTree::OnAddDev()
{
    QString name;
    if (!askName(uiText(kTextAddTitle), QString(), &name))
        return;
    if (nameTaken(name)) {
        toast(uiText(kTextNameTaken));
        return;
    }
    auto *device = new ZKDevice;
    device->IsVirtualDevice = true;
    device->Name = name;
    auto *item = new QTreeWidgetItem(this, {name});
    item->setIcon(0, editorIcon(QStringLiteral("device")));
    item->setData(0, Qt::UserRole, QVariant::fromValue<void *>(device));
    // Appended like the item above, so the new device has the same index in the list and in the
    // tree.
    m_devices << device;
    setCurrentItem(item);
}

void ZKVirtualDeviceTree::OnModify()
{
    QTreeWidgetItem *item = currentItem();
    if (!item || item->parent())
        return;
    const int index = indexOfTopLevelItem(item);
    if (index < 0 || index >= m_devices.size())
        return;
    QString name;
    if (!askName(uiText(kTextRenameTitle), item->text(0), &name))
        return;
    if (nameTaken(name)) {
        toast(uiText(kTextNameTaken));
        return;
    }
    ZKDevice *copy = m_devices.at(index);
    // For a stored device the new name is only noted on the live one, whose Name stays as it is
    // until the caller applies the mark. An unsaved device needs no mark.
    if (copy->ID != -1) {
        ZKDevice *live = liveDevice(item);
        live->pendingName = name;
        live->pendingRename = true;
    }
    copy->Name = name;
    item->setText(0, name);
}

// Handles four cases: a channel or a whole device, each unsaved or stored. Unsaved things are
// simply removed; stored ones are marked on the live device, after a question if they are open in
// a view. Removing the last channel removes the device too.
void ZKVirtualDeviceTree::OnDelete()
{
    QTreeWidgetItem *item = currentItem();
    if (!item)
        return;
    QTreeWidgetItem *deviceItem = item->parent() ? item->parent() : item;
    if (deviceItem->parent())
        return;
    const int index = indexOfTopLevelItem(deviceItem);
    if (index < 0 || index >= m_devices.size())
        return;
    ZKDevice *copy = m_devices.at(index);
    const bool channelItem = item != deviceItem;

    if (copy->ID == -1) {
        if (channelItem) {
            // The position is read before the item is taken out, since a detached item has no row.
            // The same position then removes the channel from the copy, which keeps both lists in
            // step.
            const int position = deviceItem->indexOfChild(item);
            delete deviceItem->takeChild(position);
            delete copy->removeVirtualChannelAt(position);
            if (deviceItem->childCount() > 0)
                return;
        }
        removeDeviceAt(index);
        return;
    }

    ZKDevice *live = liveDevice(deviceItem);
    if (channelItem) {
        const int position = deviceItem->indexOfChild(item);
        ZKVirtualChannel *vc = copy->virtualChannelAt(position);
        // A channel imported in this session has ID -1 and no stored counterpart, so it needs
        // neither a question nor a mark.
        if (vc && vc->ID != -1) {
            // Asked before anything changes, so answering no leaves the tree, the copy and the
            // live device as they were.
            if (isChannelOpen(live, vc->RealDeviceID, vc->ChannelNo) && !confirm(uiText(kTextChannelOpen)))
                return;
            // The live channel is found by its row, whatever position it has now.
            ZKVirtualChannel *stored = live->virtualChannelById(vc->ID);
            if (!stored)
                stored = live->virtualChannelAt(vc->RowNo);
            if (stored)
                stored->markedForRemoval = true;
        }
        delete deviceItem->takeChild(position);
        delete copy->removeVirtualChannelAt(position);
        if (deviceItem->childCount() > 0)
            return;
        // The last channel has gone, so the stored device itself is marked for deletion and leaves
        // the editor.
        live->pendingDelete = true;
        removeDeviceAt(index);
        return;
    }

    // Once one open channel is found the remaining ones are no longer queried, and the operator
    // gets a single question for the whole device.
    bool open = false;
    for (const ZKVirtualChannel *vc : copy->getVirtualChannels())
        open = open || isChannelOpen(live, vc->RealDeviceID, vc->ChannelNo);
    if (open && !confirm(uiText(kTextDeviceOpen)))
        return;
    live->pendingDelete = true;
    removeDeviceAt(index);
}

// Removes the item and the working copy at the same index; doing only one would shift every later
// row against its device. The live device is not deleted here.
void ZKVirtualDeviceTree::removeDeviceAt(int index)
{
    delete takeTopLevelItem(index);
    delete m_devices.takeAt(index);
}

void ZKVirtualDeviceTree::addChannelItem(QTreeWidgetItem *deviceItem, ZKDevice *realDevice, int channelNo, bool zeroAsLast)
{
    auto *child = new QTreeWidgetItem(deviceItem, {channelText(realDevice, channelNo, zeroAsLast)});
    child->setIcon(0, editorIcon(ZKRealDeviceTree::channelIcon(realDevice, channelNo)));
}

int ZKVirtualDeviceTree::importChannels(ZKDevice *realDevice, int channelNo, bool showMessages)
{
    QTreeWidgetItem *item = currentItem();
    if (!item) {
        if (!showMessages)
            toast(uiText(kTextSelectVirtual));
        return -1;
    }
    // With a channel selected, the import goes to the virtual device that contains it.
    QTreeWidgetItem *deviceItem = item->parent() ? item->parent() : item;
    const int index = indexOfTopLevelItem(deviceItem);
    if (index < 0 || index >= m_devices.size())
        return -1;
    ZKDevice *copy = m_devices.at(index);
    // addVirtualChannels reports the added channel numbers as bits. A mask of binary 1011 adds
    // items for channels 0, 1 and 3, in that order.
    quint64 mask = 0;
    const int result = copy->addVirtualChannels(realDevice, channelNo, mask);
    if (result > 0) {
        for (int no = 0; no < 64; ++no) {
            // The one is widened to 64 bits before shifting, because shifting a plain int by 32 or
            // more is undefined.
            if (mask & (quint64(1) << no))
                addChannelItem(deviceItem, realDevice, no, channelNo == -1);
        }
    }
    if (showMessages) {
        if (result == 1)
            toast(uiText(kTextOneAdded));
        else if (result > 1)
            toast(QString::number(result) + uiText(kTextSeveralAdded));
        else if (result == -2)
            toast(uiText(kTextLimitBefore) + QString::number(copy->maxVirtualChannels) + uiText(kTextLimitAfter));
        else if (result == -3)
            toast(uiText(kTextNothingLeft));
        else if (result == -4)
            toast(uiText(kTextAlreadyIn));
    }
    return result;
}

void ZKVirtualDeviceTree::importAll(const QList<ZKDevice *> &realDevices)
{
    bool stoppedAtFirst = false;
    for (int i = 0; i < realDevices.size(); ++i) {
        const int result = importChannels(realDevices.at(i), -1, false);
        // A missing target (-1) or a full device (-2) ends the run. A real device with nothing
        // left to import (-3) does not: results of 4, -3 and 2 go through all three devices.
        if (result == -1 || result == -2) {
            stoppedAtFirst = i == 0;
            break;
        }
    }
    // The "stopped" text appears only when the very first device ended the run. If some devices
    // were handled before the stop, or the list is empty, the "done" text is shown.
    toast(uiText(stoppedAtFirst ? kTextImportStopped : kTextImportDone));
}
