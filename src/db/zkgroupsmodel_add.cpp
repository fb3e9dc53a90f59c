// Adding groups, whole devices and single channels to the device tree.
#include "zkgroupsmodel.h"

#include "zkchannelright.h"
#include "zkcuruserright.h"
#include "zkgroup.h"
#include "zkgroupchannel.h"
#include "zkgroupdevice.h"
#include "zkgrouptables.h"
#include "zkuser.h"
#include "zkvirtualchannel.h"

#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "device/session/zkdevice.h"
#include "log/zklog.h"

namespace {
// Indices into the text table, resolved by uiText(). ChannelNameText takes one argument, the
// number; VirtualChannelNameText takes two, the device name and then the number.
enum AddText {
    GroupNameUsed = 475,
    GroupNotWritten = 476,
    ChannelNameText = 477,
    VirtualChannelNameText = 478,
    DeviceOnChannel = 479,
    NothingMissing = 480,
    NoChannels = 481,
    TargetNotFound = 482,
    ChannelAlreadyThere = 483,
    ChannelNotWritten = 484,
    OtherDevice = 485,
};
// Returned when the group device dropped on is no longer in its group's list. Nothing has been
// created or written at that point.
constexpr int kTargetNotFound = -100;

// A null device has no channels. The clamp is done on the unsigned value, so a huge ChannelNum is
// cut to kMaxChannels before the cast and cannot turn negative.
int channelCount(const ZKDevice *device)
{
    return device ? int(qMin<unsigned>(device->ChannelNum, unsigned(ZKDevice::kMaxChannels))) : 0;
}

// The zero channel takes the last position. With ChannelNum 9 and hasZeroChannel set, position 8
// is the zero channel and 0 to 7 are ordinary ones.
bool isZeroChannel(const ZKDevice *device, int position)
{
    return device && device->hasZeroChannel && position + 1 == channelCount(device);
}

// Compares the endpoint, not the ID, so two device objects for the same address and port count as
// equal. Two null devices do not match.
bool sameAddress(const ZKDevice *a, const ZKDevice *b)
{
    return a && b && a->Address == b->Address && a->Port == b->Port;
}
}

// The database row comes first and the tree second, so a failed write leaves the model untouched.
// Returns null when the name is used or the row could not be written.
ZKGroup *ZKGroupsModel::addGroup(const QString &name)
{
    if (containsGroupName(name) == 1) {
        showText(uiText(GroupNameUsed));
        return nullptr;
    }
    // The order number is the current group count, which is also the row the group gets below.
    auto *group = new ZKGroup(name, ushort(m_groups.size()), nullptr);
    bool added = false;
    {
        ZKGroupTable table;
        added = table.addGroup(group);
    }
    if (!added) {
        delete group;
        showText(uiText(GroupNotWritten));
        return nullptr;
    }
    logGroupAdded(group);
    connect(group, &ZKGroup::checkStateChange, this, &ZKGroupsModel::checkStateChangeResponce);
    // The row must be taken before the append: it is the index that beginInsertRows announces and
    // append then fills. Registration stays inside the bracket so that the group is known once
    // views are told of the row.
    const int row = int(m_groups.size());
    beginInsertRows({}, row, row);
    m_groups.append(group);
    registerGroup(group);
    endInsertRows();
    return group;
}

// Returns 1 when something was added, 0 when nothing was, 2 for a drop on a channel, -3 for a real
// device without channels and kTargetNotFound for a stale target. The ways out that skip the
// commit have written nothing.
int ZKGroupsModel::addDeviceToGroup(ZKDevice *device, const QModelIndex &target)
{
    if (!device)
        return 0;
    ZKDbTransaction transaction;
    int result = 0;
    switch (itemType(target)) {
    case GroupItem:
        result = device->IsVirtualDevice
            ? addVirtualDeviceToGroup(device, target, static_cast<ZKGroup *>(target.internalPointer()))
            : addDeviceWithChannels(device, target, static_cast<ZKGroup *>(target.internalPointer()));
        break;
    case GroupDeviceItem: {
        ZKGroup *group = groupOf(static_cast<ZKGroupDevice *>(target.internalPointer()));
        if (!group)
            return 0;
        // The target is passed on together with the group because its row decides where a new
        // group device is inserted.
        result = device->IsVirtualDevice ? addVirtualDeviceToGroup(device, target, group)
                                         : addDeviceWithChannels(device, target, group);
        break;
    }
    case ChannelItem:
        showText(uiText(DeviceOnChannel));
        return 2;
    default:
        return 0;
    }
    // Each row stands on its own: what was written is kept whatever the result.
    transaction.commit();
    return result;
}

// Positions from the analog count upwards get the "IP - " prefix, except the zero channel, which
// is numbered 0. With 4 analog channels, position 3 is named with 4 and position 4 with "IP - "
// and 5.
QString ZKGroupsModel::channelName(ZKDevice *device, int position) const
{
    const int analog = device->devInfo.byte(ZKDevInfoRecord::kAnalogChannels);
    const int n = isZeroChannel(device, position) ? 0 : position + 1;
    const QString name = uiText(ChannelNameText).arg(n);
    return position < analog || isZeroChannel(device, position) ? name : QStringLiteral("IP - ") + name;
}

// `position` is the zero-based place on the device, not the stored NO, which differs for the zero
// channel. With per-channel status only state 2 counts as online; otherwise the device's own
// status serves for each channel.
int ZKGroupsModel::startStatus(ZKDevice *device, int position)
{
    if (!device)
        return ZKDevice::Offline;
    if (device->hasPerChannelStatus())
        return device->channelStatusState(position) == 2 ? int(ZKDevice::Online) : int(ZKDevice::NotConnected);
    return device->status();
}

// Only Online changes anything; with any other status the channel keeps the states it was
// constructed with.
void ZKGroupsModel::applyStartState(ZKGroupChannel *channel, int status)
{
    if (status == ZKDevice::Online) {
        channel->setLiveState(ZKGroupChannel::StateOnline, false);
        channel->setPlaybackState(ZKGroupChannel::StateOnline, false);
    }
}

// Builds the object only: no row is written and no view is told. The caller must pass it to
// insertChannelRow or delete it. The zero channel gets kZeroChannelNo as its NO, so its position
// cannot be read back from there.
ZKGroupChannel *ZKGroupsModel::makeDeviceChannel(ZKDevice *device, int position, qint64 groupDeviceId,
                                                 ushort orderNum, ZKGroupDevice *parent) const
{
    const ushort no = isZeroChannel(device, position) ? kZeroChannelNo : ushort(position);
    auto *channel = new ZKGroupChannel(channelName(device, position), no, groupDeviceId, orderNum, parent);
    channel->setDevice(device);
    return channel;
}

// `entry` indexes the virtual device's own list, while ChannelNo is the position on the real
// device behind it. Returns null if there is no such entry, so callers have to check.
ZKGroupChannel *ZKGroupsModel::makeVirtualChannel(ZKDevice *device, int entry, qint64 groupDeviceId,
                                                  ushort orderNum, ZKGroupDevice *parent) const
{
    ZKVirtualChannel *vc = device->virtualChannelAt(entry);
    if (!vc)
        return nullptr;
    ZKDevice *real = vc->realDevice;
    // The zero channel is judged by the real device's count. If that device has 9 channels
    // including a zero channel, ChannelNo 8 gives kZeroChannelNo and the number 0 in the name.
    // Without a real device the name part is empty.
    const bool zero = real && real->hasZeroChannel && vc->ChannelNo + 1 == channelCount(real);
    const ushort no = zero ? kZeroChannelNo : ushort(qMax(0, vc->ChannelNo));
    const QString realName = real ? real->Name : QString();
    const QString name = uiText(VirtualChannelNameText).arg(realName).arg(zero ? 0 : vc->ChannelNo + 1);
    auto *channel = new ZKGroupChannel(name, no, groupDeviceId, orderNum, parent);
    channel->VirtualChID = vc->ID;
    channel->isVirtual = true;
    // The channel keeps both devices: the virtual one, under which it is shown, and the real one,
    // which supplies its status and may be null.
    channel->setVirtualDevice(device);
    channel->setDevice(real);
    return channel;
}

// Writes the channel's row, then puts it at `row` of the group device (announced).
bool ZKGroupsModel::insertChannelRow(ZKGroupDevice *groupDevice, ZKGroupChannel *channel, int row)
{
    // Set before the write, because the stored row has to refer to its group device. The group
    // device must therefore have been written already.
    channel->GroupDeviceID = groupDevice->ID;
    bool added = false;
    {
        ZKGroupChannelTable table;
        added = table.addGroupChannel(channel);
    }
    // On failure the channel has not been put in the tree and still belongs to the caller, who
    // deletes it.
    if (!added)
        return false;
    grantChannelToAdmin(channel);
    channel->setParent(groupDevice);
    logChannelAdded(channel);
    const QModelIndex parentIndex = indexOfGroupDevice(groupDevice);
    // The announced row and the inserted row must be the same valid index. A row of 7 with 3
    // channels present becomes 3, the end of the list.
    row = qBound(0, row, int(groupDevice->channels().size()));
    beginInsertRows(parentIndex, row, row);
    groupDevice->channels().insert(row, channel);
    // The kind is recorded before endInsertRows, so it is there when views start asking about the
    // new item.
    m_kinds.insert(channel, ChannelItem);
    endInsertRows();
    connect(channel, &ZKGroupChannel::checkStateChange, groupDevice,
            &ZKGroupDevice::channelcheckStateChangeresponse);
    return true;
}

// Expects a group device whose row is already written. The signals are connected before it is
// listed, so later destruction and check changes reach the group.
void ZKGroupsModel::attachGroupDevice(ZKGroup *group, ZKGroupDevice *groupDevice, int row)
{
    row = qBound(0, row, int(group->devices().size()));
    beginInsertRows(indexOfGroup(group), row, row);
    connect(groupDevice, &ZKModel_Base::destroyedRequest, group, &ZKGroup::destroyedResponse);
    connect(groupDevice, &ZKGroupDevice::checkStateChange, group, &ZKGroup::checkStateChangeResponse);
    groupDevice->setParent(group);
    group->devices().insert(row, groupDevice);
    registerGroupDevice(groupDevice);
    endInsertRows();
}

// Works in two ways. If the group already shows the device, only the missing channels are added;
// otherwise a new group device is created with all its channels.
int ZKGroupsModel::addDeviceWithChannels(ZKDevice *device, const QModelIndex &target, ZKGroup *group)
{
    if (!device || !group)
        return 0;
    const int count = channelCount(device);
    for (ZKGroupDevice *existing : std::as_const(group->devices())) {
        if (existing->DeviceID != device->ID)
            continue;
        int added = 0;
        for (int j = 0; j < count; ++j) {
            ZKGroupChannel *channel = makeDeviceChannel(device, j, existing->ID, ushort(j), nullptr);
            // The conflict check compares against the group device's channels.
            channel->setParent(existing);
            const bool held = existing->findChannelConflict(channel, 2) == 1;
            // Parented only for the check. A held channel is then deleted, and a missing one gets
            // its parent again in insertChannelRow after its row is written.
            channel->setParent(nullptr);
            if (held) {
                delete channel;
                continue;
            }
            if (!insertChannelRow(existing, channel, int(existing->channels().size()))) {
                delete channel;
                continue;
            }
            applyStartState(channel, startStatus(device, j));
            ++added;
        }
        if (added > 0)
            return 1;
        showText(uiText(NothingMissing));
        return 0;
    }
    // Tested only after the search above: a device without channels that is already in the group
    // is reported as having nothing missing, not with -3.
    if (count == 0) {
        showText(uiText(NoChannels));
        return -3;
    }

    // A drop on the group itself appends. A drop on a group device inserts in front of it: with
    // the target at index 1, the new one takes row 1 and the target moves to 2.
    int row = int(group->devices().size());
    if (itemType(target) == GroupDeviceItem) {
        row = int(group->devices().indexOf(static_cast<ZKGroupDevice *>(target.internalPointer())));
        if (row < 0) {
            showText(uiText(TargetNotFound));
            return kTargetNotFound;
        }
    }
    auto *gd = new ZKGroupDevice(device, ushort(group->devices().size()), group);
    // The group becomes the parent in attachGroupDevice, once the row has been written.
    gd->setParent(nullptr);
    bool written = false;
    {
        ZKGroupDeviceTable table;
        written = table.addGroupDevice(gd);
    }
    if (!written) {
        delete gd;
        return 0;
    }
    logGroupDeviceAdded(gd);
    gd->setActive(true);
    // Must come before the channels: insertChannelRow looks up the index of this group device to
    // announce its rows.
    attachGroupDevice(group, gd, row);

    for (int j = 0; j < count; ++j) {
        ZKGroupChannel *channel = makeDeviceChannel(device, j, gd->ID, ushort(j), nullptr);
        // A channel that cannot be written is dropped and the loop goes on. The result stays 1
        // because the group device itself was added.
        if (!insertChannelRow(gd, channel, int(gd->channels().size()))) {
            delete channel;
            continue;
        }
        applyStartState(channel, startStatus(device, j));
    }
    return 1;
}

// Counterpart of addDeviceWithChannels for virtual devices, whose channels come from the virtual
// channel list. A lack of channels gives 0 here, not -3.
int ZKGroupsModel::addVirtualDeviceToGroup(ZKDevice *device, const QModelIndex &target, ZKGroup *group)
{
    if (!device || !group)
        return 0;
    const int count = int(device->getVirtualChannels().size());
    if (channelCount(device) == 0 && count == 0) {
        showText(uiText(NoChannels));
        return 0;
    }
    for (ZKGroupDevice *existing : std::as_const(group->devices())) {
        if (existing->DeviceID != device->ID)
            continue;
        int added = 0;
        for (int i = 0; i < count; ++i) {
            // The parent is given at construction because findChannelConflict compares against the
            // channels of that group device; it is cleared again right after the check.
            ZKGroupChannel *channel = makeVirtualChannel(device, i, existing->ID,
                                                         ushort(existing->channels().size()), existing);
            if (!channel)
                continue;
            const bool held = existing->findChannelConflict(channel, 4) == 3;
            channel->setParent(nullptr);
            // The order of the two tests matters: a channel already held must not reach
            // insertChannelRow, which would write a second row for it.
            if (held || !insertChannelRow(existing, channel, int(existing->channels().size()))) {
                delete channel;
                continue;
            }
            // The status is asked of the real device at ChannelNo, not at the list index. If entry
            // 0 shows position 5 of a recorder, position 5 is queried.
            ZKVirtualChannel *vc = device->virtualChannelAt(i);
            applyStartState(channel, startStatus(channel->device(), vc ? vc->ChannelNo : 0));
            ++added;
        }
        if (added > 0)
            return 1;
        showText(uiText(NothingMissing));
        return 0;
    }
    if (count == 0) {
        showText(uiText(NoChannels));
        return 0;
    }

    int row = int(group->devices().size());
    if (itemType(target) == GroupDeviceItem) {
        row = int(group->devices().indexOf(static_cast<ZKGroupDevice *>(target.internalPointer())));
        if (row < 0) {
            showText(uiText(TargetNotFound));
            return kTargetNotFound;
        }
    }
    auto *gd = new ZKGroupDevice(device, ushort(group->devices().size()), group);
    gd->setParent(nullptr);
    // Set before the write, so that addGroupDevice sees the flag.
    gd->isVirtual = true;
    bool written = false;
    {
        ZKGroupDeviceTable table;
        written = table.addGroupDevice(gd);
    }
    if (!written) {
        delete gd;
        return 0;
    }
    logGroupDeviceAdded(gd);
    gd->setActive(true);
    attachGroupDevice(group, gd, row);
    for (int i = 0; i < count; ++i) {
        // Order numbers follow the list index even when an entry is skipped. If entry 1 of three
        // is missing, the channels get order numbers 0 and 2 but rows 0 and 1.
        ZKGroupChannel *channel = makeVirtualChannel(device, i, gd->ID, ushort(i), nullptr);
        if (!channel)
            continue;
        if (!insertChannelRow(gd, channel, int(gd->channels().size()))) {
            delete channel;
            continue;
        }
        ZKVirtualChannel *vc = device->virtualChannelAt(i);
        applyStartState(channel, startStatus(channel->device(), vc ? vc->ChannelNo : 0));
    }
    return 1;
}

// A virtual channel fits only the group device of the very same virtual device object. A real
// channel fits any group device with the same address and port.
bool ZKGroupsModel::channelFits(const ZKGroupChannel *channel, const ZKGroupDevice *groupDevice) const
{
    if (!groupDevice)
        return false;
    if (channel->isVirtual)
        return groupDevice->device() && groupDevice->device() == channel->virtualDevice();
    return sameAddress(groupDevice->device(), channel->device());
}

// NO is unique only within one device, so callers check the device first. NO must also be final:
// the zero channel has to carry kZeroChannelNo before it is compared.
bool ZKGroupsModel::holdsChannel(ZKGroupDevice *groupDevice, ZKGroupChannel *channel) const
{
    for (const ZKGroupChannel *c : groupDevice->channels()) {
        if (channel->isVirtual ? c->VirtualChID == channel->VirtualChID : c->NO == channel->NO)
            return true;
    }
    return false;
}

// Takes ownership of the channel: it ends up in the tree with result 0 or is deleted. Negative
// codes depend on the target: -2 is a foreign device on a group device but a duplicate on a group;
// on a channel these are -3 and -5.
int ZKGroupsModel::addChannel(ZKGroupChannel *channel, const QModelIndex &target)
{
    if (!channel)
        return 1;
    const int kind = itemType(target);
    if (kind == NoItem) {
        delete channel;
        return 1;
    }
    // Saved before NO may be replaced by kZeroChannelNo, as startStatus needs the position. For NO
    // 8 of 9 channels with a zero channel, position stays 8 while the displayed number n becomes
    // 0.
    const int position = channel->NO;
    int n = channel->NO + 1;
    ZKDevice *device = channel->device();
    if (device && device->hasZeroChannel && n == channelCount(device)) {
        channel->NO = kZeroChannelNo;
        n = 0;
    }
    if (channel->isVirtual && device)
        channel->Name = uiText(VirtualChannelNameText).arg(device->Name).arg(n);
    else
        channel->Name = uiText(ChannelNameText).arg(n);
    channel->StreamType = 0;
    channel->StreamContent = 0;
    channel->StreamProtocol = 0;
    const int status = startStatus(device, position);
    // Takes the channel from its former parent, which would otherwise delete it along with its own
    // children.
    channel->setParent(nullptr);

    // Does not delete the channel on failure; each caller does that after choosing its message and
    // result.
    auto finish = [&](ZKGroupDevice *gd, int row) -> int {
        if (!insertChannelRow(gd, channel, row))
            return -1;
        applyStartState(channel, status);
        return 0;
    };

    switch (kind) {
    case GroupDeviceItem: {
        auto *gd = static_cast<ZKGroupDevice *>(target.internalPointer());
        if (!channelFits(channel, gd)) {
            showText(uiText(OtherDevice));
            delete channel;
            return -2;
        }
        // Comes after the device check, since holdsChannel would take channel 3 of another device
        // for a duplicate.
        if (holdsChannel(gd, channel)) {
            showText(uiText(ChannelAlreadyThere));
            delete channel;
            return -4;
        }
        channel->OrderNum = ushort(gd->channels().size());
        if (finish(gd, int(gd->channels().size())) != 0) {
            showText(uiText(ChannelNotWritten));
            delete channel;
            return 1;
        }
        return 0;
    }
    case ChannelItem: {
        auto *targetChannel = static_cast<ZKGroupChannel *>(target.internalPointer());
        const bool fits = channel->isVirtual ? targetChannel->virtualDevice() == channel->virtualDevice()
                                             : sameAddress(targetChannel->device(), channel->device());
        if (!fits) {
            showText(uiText(OtherDevice));
            delete channel;
            return -3;
        }
        ZKGroupDevice *gd = groupDeviceOf(targetChannel);
        // A target channel without a group device is answered like a duplicate.
        if (!gd || holdsChannel(gd, channel)) {
            showText(uiText(ChannelAlreadyThere));
            delete channel;
            return -5;
        }
        channel->OrderNum = ushort(gd->channels().size());
        // The new channel takes the row of the target, which moves down by one.
        if (!groupOf(gd) || finish(gd, target.row()) != 0) {
            delete channel;
            return 1;
        }
        return 0;
    }
    case GroupItem: {
        auto *group = static_cast<ZKGroup *>(target.internalPointer());
        // The first group device that fits decides. If it already holds the channel, the call ends
        // and no further group device is tried.
        for (ZKGroupDevice *gd : std::as_const(group->devices())) {
            if (!channelFits(channel, gd))
                continue;
            if (holdsChannel(gd, channel)) {
                delete channel;
                showText(uiText(ChannelAlreadyThere));
                return -2;
            }
            channel->OrderNum = ushort(gd->channels().size());
            if (finish(gd, int(gd->channels().size())) != 0) {
                showText(uiText(ChannelNotWritten));
                delete channel;
                return 1;
            }
            return 0;
        }
        // No group device fits, so one is created for this channel alone. A virtual channel is
        // shown under its virtual device, not under the real one.
        ZKDevice *shown = channel->isVirtual ? channel->virtualDevice() : device;
        auto *gd = new ZKGroupDevice(shown, 0, group);
        gd->setParent(nullptr);
        gd->GroupID = group->ID;
        gd->isVirtual = channel->isVirtual;
        bool written = false;
        {
            ZKGroupDeviceTable table;
            written = table.addGroupDevice(gd);
        }
        if (!written) {
            delete gd;
            delete channel;
            return 1;
        }
        logGroupDeviceAdded(gd);
        attachGroupDevice(group, gd, int(group->devices().size()));
        channel->OrderNum = 0;
        // The new group device is already written and in the tree, so if this fails only the
        // channel is deleted.
        if (finish(gd, 0) != 0) {
            delete channel;
            return 1;
        }
        return 0;
    }
    default:
        delete channel;
        return 1;
    }
}

// Gives an administrator full rights on the new channel in the loaded rights list, so that right
// checks find it without a reload. Other users get nothing here. The channel must have its final
// ID, hence the call after the row is written.
void ZKGroupsModel::grantChannelToAdmin(ZKGroupChannel *channel)
{
    ZKUser *user = Model_ServiceLocator::curUser();
    ZKCurUserRight *rights = Model_ServiceLocator::curUserRight();
    if (!channel || !user || !rights || user->Type != ZKUser::Administrator)
        return;
    auto *right = new ZKChannelRight;
    right->setAll(user->ID, channel->ID);
    rights->channelRights().append(right);
}
