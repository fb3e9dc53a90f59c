// Renaming and removing groups, group devices and channels.
#include "zkgroupsmodel.h"
#include "common/zklogcategories.h"

#include "zkcuruserright.h"
#include "zkgroup.h"
#include "zkgroupchannel.h"
#include "zkgroupdevice.h"
#include "zkgrouptables.h"

#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "device/session/zkdevice.h"
#include "device/session/zksubsystemhooks.h"
#include "localrecord/zklocalrecordschedule.h"
#include "log/zklog.h"

#include <QDebug>
#include <QMutexLocker>

namespace {
// Text numbers for uiText. VirtualChannelText is not a message but the leading part of a channel
// name that renameDeviceChannels builds.
enum RenameText {
    GroupRenameUsed = 475,
    NoItemText = 486,
    GroupRenameNotWritten = 487,
    DeviceNameUsed = 488,
    DeviceNotWritten = 489,
    VirtualChannelText = 1489,
};

// Sets the name and writes it; a failed write puts the old name back, so memory keeps what the
// database holds.
template <typename Item, typename Write>
bool storeName(Item *item, const QString &name, Write write)
{
    // The write function gets only the item, so the new name has to be in it before the write and
    // the old one is kept for the way back.
    const QString oldName = item->Name;
    item->Name = name;
    if (write(item))
        return true;
    item->Name = oldName;
    return false;
}

// These three open a table object for a single write. renameDeviceChannels passes its own lambdas
// to storeName instead, to use one table object for many rows.
bool writeGroup(ZKGroup *g) { return ZKGroupTable().updateGroup(g); }
bool writeGroupDevice(ZKGroupDevice *gd) { return ZKGroupDeviceTable().updateGroupDevice(gd); }
bool writeGroupChannel(ZKGroupChannel *c) { return ZKGroupChannelTable().updateGroupChannel(c); }
}

// Returns 0 when renamed, -1 when the name is taken or couldn't be written, -2 without an item and
// -3 for other kinds. Name checks come before storeName; repaint, signal and log follow only after
// a successful write.
int ZKGroupsModel::renameItem(const QModelIndex &index, const QString &newName)
{
    const int kind = itemType(index);
    if (kind == NoItem) {
        showText(uiText(NoItemText));
        return -2;
    }
    if (kind == GroupItem) {
        auto *group = static_cast<ZKGroup *>(index.internalPointer());
        if (containsGroupName(newName) == 1) {
            showText(uiText(GroupRenameUsed));
            return -1;
        }
        if (!storeName(group, newName, writeGroup)) {
            showText(uiText(GroupRenameNotWritten));
            return -1;
        }
        repaint(indexOfGroup(group));
        emit modifyItemRequest(GroupItem, group->ID, newName);
        logGroupChanged(group);
        return 0;
    }
    if (kind == GroupDeviceItem) {
        auto *gd = static_cast<ZKGroupDevice *>(index.internalPointer());
        // Compare the new name with the other group devices of the group.
        if (ZKGroup *group = groupOf(gd)) {
            for (const ZKGroupDevice *other : group->devices()) {
                // Entries with the same DeviceID may carry the same name: they show the same
                // device, and a rename of a real device gives them one name anyway.
                if (other != gd && other->DeviceID != gd->DeviceID && other->Name == newName) {
                    showText(uiText(DeviceNameUsed));
                    return -1;
                }
            }
        }
        if (gd->isVirtual) {
            // A virtual device has one group device per group; it is renamed on its own.
            if (!storeName(gd, newName, writeGroupDevice)) {
                showText(uiText(DeviceNotWritten));
                return -1;
            }
            repaint(indexOfGroupDevice(gd));
            emit modifyItemRequest(GroupDeviceItem, gd->ID, newName);
            logGroupDeviceChanged(gd);
            return 0;
        }
        // A real device can be shown in several groups, so the new name goes to its entries in the
        // whole tree, not just to the one that was edited.
        return renameDeviceChannels(gd->DeviceID, newName);
    }
    if (kind == ChannelItem) {
        auto *channel = static_cast<ZKGroupChannel *>(index.internalPointer());
        ZKGroupDevice *gd = groupDeviceOf(channel);
        if (gd) {
            // Channel names have to differ only within one group device; another device may use
            // the same name.
            for (const ZKGroupChannel *other : gd->channels()) {
                if (other != channel && other->Name == newName) {
                    showText(QStringLiteral("Channel Name already exists"));
                    return -1;
                }
            }
        }
        if (!storeName(channel, newName, writeGroupChannel))
            return -1;
        repaint(indexOfChannel(channel));
        logChannelChanged(channel);
        emit modifyItemRequest(ChannelItem, channel->ID, newName);
        return 0;
    }
    return -3;
}

// Walks the whole tree once and does two things: group devices with this DeviceID get the new
// name, and channels of the device that are shown under virtual devices get a name built from it.
int ZKGroupsModel::renameDeviceChannels(qint64 deviceId, const QString &newName)
{
    // Database IDs in use here are positive; other values are refused before a table is opened.
    if (deviceId <= 0)
        return -1;
    ZKGroupDeviceTable deviceTable;
    ZKGroupChannelTable channelTable;
    for (ZKGroup *group : std::as_const(m_groups)) {
        for (ZKGroupDevice *gd : std::as_const(group->devices())) {
            if (gd->isVirtual) {
                for (ZKGroupChannel *channel : std::as_const(gd->channels())) {
                    if (!channel->device() || channel->device()->ID != deviceId)
                        continue;
                    // NO counts from 0 and is shown from 1: with the new name "Yard", the channel
                    // with NO 2 ends in "(Yard_3)". The three values go into one arg call, so a
                    // "%1" typed into the name is not replaced in turn.
                    const QString name = QStringLiteral("%1(%2_%3)").arg(uiText(VirtualChannelText), newName,
                                                                         QString::number(int(channel->NO) + 1));
                    // A failed write keeps this channel's old name and the loop goes on with the
                    // next one.
                    if (!storeName(channel, name, [&](ZKGroupChannel *c) { return channelTable.updateGroupChannel(c); }))
                        continue;
                    repaint(indexOfChannel(channel));
                    logChannelChanged(channel);
                    // Sends the built name, which differs from newName.
                    emit modifyItemRequest(ChannelItem, channel->ID, channel->Name);
                }
            } else if (gd->DeviceID == deviceId) {
                // Unlike a failed channel, a failed device ends the run. Entries renamed before it
                // keep the new name, in memory and in the database.
                if (!storeName(gd, newName, [&](ZKGroupDevice *d) { return deviceTable.updateGroupDevice(d); })) {
                    showText(uiText(DeviceNotWritten));
                    return -1;
                }
                repaint(indexOfGroupDevice(gd));
                emit modifyItemRequest(GroupDeviceItem, gd->ID, newName);
                logGroupDeviceChanged(gd);
            }
        }
    }
    return 0;
}

// Handles virtual devices only and compares the device by pointer. A null device and a device that
// no group shows both count as success and give 0.
int ZKGroupsModel::renameDeviceInGroups(ZKDevice *device, const QString &newName)
{
    if (!device)
        return 0;
    for (ZKGroup *group : std::as_const(m_groups)) {
        for (ZKGroupDevice *gd : std::as_const(group->devices())) {
            if (!gd->isVirtual || gd->device() != device)
                continue;
            if (!storeName(gd, newName, writeGroupDevice)) {
                showText(uiText(DeviceNotWritten));
                return -1;
            }
            repaint(indexOfGroupDevice(gd));
            emit modifyItemRequest(GroupDeviceItem, gd->ID, newName);
            logGroupDeviceChanged(gd);
            return 0;
        }
    }
    return 0;
}

// Everything that still points at a channel whose row is gone: its strategy, its recording,
// the current user's right, its alarm actions and the playback selection. The caller holds the
// engine's mutex.
void ZKGroupsModel::detachChannel(ZKGroupChannel *channel)
{
    // Only cuts the links. The caller takes the channel out of its list and deletes it afterwards,
    // because these calls still work with the object.
    releaseRecordStrategy(channel);
    ZKLocalRecordOperator::cancelRecording(channel);
    if (ZKCurUserRight *rights = Model_ServiceLocator::curUserRight())
        rights->removeChannelRight(channel);
    subsystemHooks()->stopChannelAlarmActions(channel);
    forgetChannel(channel);
}

// The database row goes first and the tree follows only if that worked, so a failed delete leaves
// the item visible. After that the order is: announce the rows, send the channel IDs, cut the
// links, change the list, end the removal and delete the object.
int ZKGroupsModel::deleteItem(const QModelIndex &index)
{
    const int kind = itemType(index);
    if (kind == NoItem) {
        showText(uiText(NoItemText));
        return -2;
    }
    if (kind == GroupItem) {
        auto *group = static_cast<ZKGroup *>(index.internalPointer());
        // One transaction for the group's row and its group devices' rows: one disk sync.
        ZKDbTransaction transaction;
        {
            ZKGroupTable table;
            if (!table.deleteGroup(group))
                return -1;
        }
        const int row = rowOfGroup(group);
        beginRemoveRows({}, row, row);
        // The IDs have to be collected now; the loop below empties the devices.
        emit deleteItemForhotSpotDeleted(channelIdsOfGroup(group));
        // Going backwards, a removal doesn't shift the entries still to be visited. The loop also
        // ends if removeDevice leaves an entry in the list.
        for (qsizetype i = group->devices().size() - 1; i >= 0; --i) {
            ZKGroupDevice *gd = group->devices().at(i);
            // The model forgets the device while its channels are still there, before
            // removeAllChannels takes them away.
            forgetGroupDevice(gd);
            if (!gd->channels().isEmpty())
                gd->removeAllChannels();
            group->removeDevice(gd);
        }
        // The entry is keyed by the group's pointer and must go before the delete; a later object
        // could get the same address and would find the old entry.
        m_kinds.remove(group);
        m_groups.removeAt(row);
        endRemoveRows();
        transaction.commit();
        // Cuts the signals to the model first, so that nothing the group emits while it is being
        // destroyed gets back here.
        group->disconnect(this);
        group->setParent(nullptr);
        delete group;
        return 0;
    }
    if (kind == GroupDeviceItem) {
        auto *gd = static_cast<ZKGroupDevice *>(index.internalPointer());
        {
            ZKGroupDeviceTable table;
            if (!table.deleteGroupDevice(gd))
                return -2;
        }
        // Done while the device still has its channels and its place in the group.
        if (gd->active)
            gd->setActive(false);
        ZKGroup *group = groupOf(gd);
        // beginRemoveRows needs the row as it is before the list changes, and the same number is
        // used for removeAt below.
        const int row = rowOfGroupDevice(gd);
        beginRemoveRows(indexOfGroup(group), row, row);
        // Sent before removeAllChannels, while the IDs can still be read from the channels.
        emit deleteItemForhotSpotDeleted(channelIdsOfDevice(gd));
        forgetGroupDevice(gd);
        if (!gd->channels().isEmpty())
            gd->removeAllChannels();
        group->devices().removeAt(row);
        endRemoveRows();
        gd->setParent(nullptr);
        delete gd;
        return 0;
    }
    if (kind == ChannelItem) {
        auto *channel = static_cast<ZKGroupChannel *>(index.internalPointer());
        {
            ZKGroupChannelTable table;
            if (!table.deleteGroupChannel(channel))
                return -1;
        }
        ZKGroupDevice *gd = groupDeviceOf(channel);
        const int row = rowOfChannel(channel);
        {
            // detachChannel requires this mutex. It is held until the channel has also left the
            // list and is released before the object is deleted.
            QMutexLocker engineLock(subsystemHooks()->recordEngineMutex());
            beginRemoveRows(indexOfGroupDevice(gd), row, row);
            emit deleteItemForhotSpotDeleted({int(channel->ID)});
            detachChannel(channel);
            gd->channels().removeAt(row);
            endRemoveRows();
        }
        channel->setParent(nullptr);
        delete channel;
        return 0;
    }
    return -1;
}

void ZKGroupsModel::removeDevice(ZKDevice *device)
{
    if (!device)
        return;
    QMutexLocker registryLock(subsystemHooks()->recordRegistryMutex());
    // The entries are collected first because destroyDevResponse changes the device lists, which
    // would invalidate the iterators of these loops.
    QList<ZKGroupDevice *> shown;
    for (ZKGroup *group : std::as_const(m_groups))
        for (ZKGroupDevice *gd : std::as_const(group->devices()))
            if (gd->device() == device)
                shown.append(gd);
    for (ZKGroupDevice *gd : std::as_const(shown))
        destroyDevResponse(gd);
}

void ZKGroupsModel::destroyDevResponse(ZKGroupDevice *groupDevice)
{
    qCDebug(lcDatabase) << "ZKGroupsModel::destroyDevResponse";
    ZKGroup *group = groupOf(groupDevice);
    // The device must still belong to a group of this model; otherwise there is no parent index
    // under which a removal could be announced.
    if (!group || !m_groups.contains(group)) {
        qCDebug(lcDatabase) << "invalid group" << " ZKGroupsModel::destroyDevResponse";
        return;
    }
    // A device already taken out of its group gives -1, so a repeated request for it ends here
    // without touching the rows.
    const int row = int(group->devices().indexOf(groupDevice));
    if (row < 0) {
        qCDebug(lcDatabase) << "invalid device" << " ZKGroupsModel::destroyDevResponse";
        return;
    }
    beginRemoveRows(indexOfGroup(group), row, row);
    // Forgetting comes before the channels and the device are removed, while the model can still
    // reach them through the object.
    forgetGroupDevice(groupDevice);
    if (!groupDevice->channels().isEmpty()) {
        // The signal is sent only when there are channels, and before they go, since the IDs come
        // from them.
        emit deleteItemForhotSpotDeleted(channelIdsOfDevice(groupDevice));
        groupDevice->removeAllChannels();
    }
    group->removeDevice(groupDevice);
    // Success is read from the list. contains compares pointers only, so groupDevice isn't
    // accessed unless it is still there. The new registration undoes forgetGroupDevice above.
    if (group->devices().contains(groupDevice)) {
        // The row could not be deleted: the item stays, empty of channels.
        registerGroupDevice(groupDevice);
    }
    endRemoveRows();
}

// Drops the channels that a device no longer has. It works in two steps per group device: first
// the database rows are deleted and the channels noted, then the noted channels leave the tree.
void ZKGroupsModel::removeExcessChannels(ZKDevice *device)
{
    if (!device)
        return;
    // NO starts at 0, so with a ChannelNum of 4 the channels 0 to 3 stay and those from 4 on are
    // removed.
    const int count = int(device->ChannelNum);
    ZKDbTransaction transaction;
    // The same clean-up as deleting a channel by hand, under both locks in their order.
    QMutexLocker registryLock(subsystemHooks()->recordRegistryMutex());
    QMutexLocker engineLock(subsystemHooks()->recordEngineMutex());
    for (ZKGroup *group : std::as_const(m_groups)) {
        for (ZKGroupDevice *gd : std::as_const(group->devices())) {
            if (!gd->device() || gd->device()->ID != device->ID)
                continue;
            QList<ZKGroupChannel *> excess;
            // The list is only read in this loop; the channels stay in place until their rows have
            // been announced.
            for (qsizetype i = gd->channels().size() - 1; i >= 0; --i) {
                ZKGroupChannel *channel = gd->channels().at(i);
                if (channel->NO < count)
                    continue;
                ZKGroupChannelTable table;
                // A channel whose database row couldn't be deleted isn't noted and stays in the
                // tree, so both keep matching.
                if (table.deleteGroupChannel(channel))
                    excess.append(channel);
            }
            if (excess.isEmpty())
                continue;
            // One signal carries the IDs of this group device, sent while the channel objects
            // still exist.
            QList<int> ids;
            for (ZKGroupChannel *channel : std::as_const(excess))
                ids.append(int(channel->ID));
            emit deleteItemForhotSpotDeleted(ids);
            for (ZKGroupChannel *channel : std::as_const(excess)) {
                // The row is looked up anew for each channel because earlier removals can shift
                // it. Each channel is announced on its own, as the excess rows need not be
                // adjacent.
                const int row = int(gd->channels().indexOf(channel));
                beginRemoveRows(indexOfGroupDevice(gd), row, row);
                detachChannel(channel);
                gd->channels().removeAt(row);
                endRemoveRows();
                channel->setParent(nullptr);
                delete channel;
            }
        }
    }
    // Reached after the last group, so the deletes of the whole tree are committed together.
    transaction.commit();
}

// An ID of -1 means there is nothing to look for. The virtual device can be shown in several
// groups, so the search doesn't stop at the first match.
void ZKGroupsModel::removeVirtualChannelRows(qint64 virtualDeviceId, qint64 virtualChannelId)
{
    if (virtualDeviceId == -1 || virtualChannelId == -1)
        return;
    // ZKGroupDevice::removeVirtualChannel takes the registry's and the engine's mutex itself.
    for (ZKGroup *group : std::as_const(m_groups)) {
        for (ZKGroupDevice *gd : std::as_const(group->devices())) {
            if (!gd->isVirtual || !gd->device() || gd->device()->ID != virtualDeviceId)
                continue;
            // Gives the row for the single-row case; a negative value means this entry doesn't
            // show the channel.
            const int row = gd->indexOfVirtualChannel(virtualChannelId);
            if (row < 0)
                continue;
            // Besides being sent, the IDs count the matching rows, and that count decides how the
            // removal is announced.
            QList<int> ids;
            for (ZKGroupChannel *channel : std::as_const(gd->channels()))
                if (channel->isVirtual && channel->VirtualChID == virtualChannelId)
                    ids.append(int(channel->ID));
            emit deleteItemForhotSpotDeleted(ids);
            // Normally one row shows a virtual channel; several rows make the views start over.
            const bool single = ids.size() == 1;
            // beginRemoveRows has to name exactly the rows that go. One row can be named; several
            // matches need not be adjacent, so a reset is announced instead.
            if (single)
                beginRemoveRows(indexOfGroupDevice(gd), row, row);
            else
                beginResetModel();
            // The model forgets the channels while they are still in the list; after
            // removeVirtualChannel they could no longer be found here.
            for (ZKGroupChannel *channel : std::as_const(gd->channels()))
                if (channel->isVirtual && channel->VirtualChID == virtualChannelId)
                    forgetChannel(channel);
            gd->removeVirtualChannel(virtualChannelId);
            // Has to take the same branch as the begin call above, since Qt needs matching pairs.
            if (single)
                endRemoveRows();
            else
                endResetModel();
        }
    }
}
