// The tree of groups, devices and channels that have local record files, and the playback
// selection. Everything here runs on the model's (GUI) thread; files from other threads arrive as
// copies posted to it.
#include "zktreemodel.h"
#include "localrecordhelpers.h"
#include "mediafilerights.h"

#include "zklocalrecordfileinfo.h"
#include "zklocalrecordfileinfosmng.h"

#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkgroup.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "device/session/zkdevice.h"
#include "device/session/zksubsystemhooks.h"

#include <QDebug>
#include <QDir>
#include <QPointer>
#include <QThread>

namespace {
constexpr int kTextDeletedDevice = 541;
constexpr int kTextDeletedChannel = 542;
constexpr int kTextNoLocalPlaybackRight = 8700;

// Gives one spelling to a path before two are compared: separators become slashes and cleanPath
// drops "." and ".." steps and doubled slashes, so "rec/./a" and "rec//a" both give "rec/a".
// Letter case is kept, so paths that differ only in case count as two files. The result serves for
// comparison alone; the lists keep the path as it came.
QString pathKey(const QString &path)
{
    return QDir::cleanPath(QDir::fromNativeSeparators(path));
}

// Looks the device up in the groups model by the low 32 bits of the ID: 4294967301 (2^32 + 5)
// finds the device with ID 5. Null means there is no groups model or it no longer has the device,
// and callers treat both as a deleted device.
ZKGroupDevice *realGroupDevice(qint64 id)
{
    const ZKGroupsModel *groups = ZKGroupsModel::instance();
    if (!groups)
        return nullptr;
    for (ZKGroup *group : groups->groups())
        for (ZKGroupDevice *gd : std::as_const(group->devices()))
            if (gd->ID == qint64(key32(id)))
                return gd;
    return nullptr;
}

// Accepts a null device, so the result of realGroupDevice() can be passed straight in and a
// deleted device simply has no real channels.
ZKGroupChannel *realChannel(ZKGroupDevice *groupDevice, qint64 id)
{
    if (!groupDevice)
        return nullptr;
    for (ZKGroupChannel *channel : std::as_const(groupDevice->channels()))
        if (channel->ID == qint64(key32(id)))
            return channel;
    return nullptr;
}
} // namespace

const char *const ZKTreeModel::kDeletedGroupName = "AlreadyDeletedGroup";
// Returned under kCheckRole for groups and devices in place of a state, so a reader of that role
// gets a string for them and an int for channels.
const char *const ZKTreeModel::kNoCheckBox = "UnShowCheckBox";

// Goes through the entry type so that the rule for timesKnown stands in one place.
LocalRecordFile LocalRecordFile::of(const ZKLocalRecordFileInfo &info)
{
    return of(ZKLocalRecordFileEntry::of(info));
}

LocalRecordFile LocalRecordFile::of(const ZKLocalRecordFileEntry &info)
{
    LocalRecordFile file;
    file.ID = info.ID;
    file.GroupDevId = info.GroupDevId;
    file.ChannelId = info.ChannelId;
    file.filePath = info.filePath;
    file.StartTime = info.StartTime;
    file.EndTime = info.EndTime;
    // Times count as final only when the entry is closed and both are valid. With false here,
    // probeFileTimes() asks the index or opens the file before the times are used.
    file.timesKnown = info.closed && info.StartTime.isValid() && info.EndTime.isValid();
    return file;
}

void ZKTreeModel::installGroupsModelLinks()
{
    ZKGroupsModel *groups = ZKGroupsModel::instance();
    if (!groups)
        return;
    connect(groups, &ZKGroupsModel::modifyItemRequest, this, &ZKTreeModel::modifyItemResponse);
    // Devices removed from the groups model keep their files; they move under the deleted group.
    connect(groups, &QAbstractItemModel::rowsRemoved, this, &ZKTreeModel::relocateRemovedDevices,
            Qt::QueuedConnection);
    // The two callbacks are handed to the groups model, which may outlive this tree; the guarded
    // pointer makes them answer false once the tree is gone.
    QPointer<ZKTreeModel> self(this);
    ZKGroupsModel::LocalPlaybackQuery query;
    // The groups model asks with its own channels; the selection holds copies with the same ID.
    query.isChannelChecked = [self](const ZKGroupChannel *channel) {
        if (!self || !channel)
            return false;
        for (const ZKGroupChannel *checked : std::as_const(self->m_checkedChannels))
            if (checked == channel || checked->ID == channel->ID)
                return true;
        return false;
    };
    query.hasRecordFiles = [self](int channelId) { return self && self->hasRecordFiles(channelId); };
    groups->setLocalPlaybackQuery(std::move(query));
}

// --- loading -----------------------------------------------------------------------------------

void ZKTreeModel::clearTree()
{
    // Sends no row signals, so a caller needs a model reset around it, as loadRecordFiles() has.
    // Nothing may still use the selection either, because it points at the channel copies freed
    // here.
    for (ZKGroup *group : std::as_const(m_groups)) {
        group->setParent(nullptr);
        delete group; // and its device and channel copies
    }
    m_groups.clear();
}

// Rebuilds the tree and the path lists from the index, inside one model reset. The selection is
// emptied before the copies it points at are freed.
void ZKTreeModel::loadRecordFiles()
{
    beginResetModel();
    m_checkedChannels.clear();
    clearTree();
    // Window lists keep paths and times only; the copies they were loaded for are gone.
    m_channelId2Path.clear();
    QList<LocalRecordFile> files;
    if (const ZKLocalRecordFileInfosMng *index = Model_ServiceLocator::localRecordFileInfosMng())
        for (const ZKLocalRecordFileEntry &entry : index->entries())
            files.append(LocalRecordFile::of(entry));
    for (const LocalRecordFile &file : std::as_const(files))
        insertRecordFileNode(file);
    // The lists are keyed by the low 32 bits of the channel ID. An ID that does not survive that
    // cut is not listed here: 4294967301 would otherwise land in the list of channel 5.
    for (const LocalRecordFile &file : std::as_const(files))
        if (qint64(key32(file.ChannelId)) == file.ChannelId)
            m_channelId2Path[key32(file.ChannelId)].append(file);
    endResetModel();
    // The copies taken out of the old tree are no longer reachable from any selection.
    qDeleteAll(m_detached);
    m_detached.clear();
}

// A null argument asks for the group that collects deleted devices. A new copy goes at the end, so
// the rows of the other groups do not shift.
ZKGroup *ZKTreeModel::findOrCreateGroupCopy(ZKGroup *real)
{
    const qint64 id = real ? real->ID : kDeletedGroupId;
    for (ZKGroup *group : std::as_const(m_groups))
        if (group->ID == id)
            return group;
    ZKGroup *copy = nullptr;
    if (real) {
        copy = new ZKGroup(*real, nullptr);
    } else {
        copy = new ZKGroup(nullptr);
        copy->ID = kDeletedGroupId;
        copy->Name = QString::fromLatin1(kDeletedGroupName);
    }
    const int row = int(m_groups.size());
    beginInsertRows({}, row, row);
    m_groups.append(copy);
    endInsertRows();
    return copy;
}

// Compares the full 64-bit ID, which appendDeviceCopy() stores in the copy; an ID already cut to
// 32 bits may find nothing here.
ZKGroupDevice *ZKTreeModel::findDeviceCopy(qint64 groupDevId) const
{
    for (ZKGroup *group : m_groups)
        for (ZKGroupDevice *device : std::as_const(group->devices()))
            if (device->ID == groupDevId)
                return device;
    return nullptr;
}

ZKGroupDevice *ZKTreeModel::appendDeviceCopy(ZKGroup *groupCopy, const QString &name, qint64 id, ZKDevice *device)
{
    auto *copy = new ZKGroupDevice(name, key32(id), groupCopy);
    // The constructor is given the 32-bit form; the full ID is put back because findDeviceCopy()
    // matches on it. Without this line, a larger ID would get a new device row for each of its
    // files.
    copy->ID = id;
    // The device is set before any channel is added, because a new channel copy takes over
    // whatever its device copy holds at that moment.
    if (device) {
        copy->setDevice(device);
        watchDevice(device);
    }
    const int row = int(groupCopy->devices().size());
    beginInsertRows(indexOfGroupCopy(groupCopy), row, row);
    groupCopy->devices().append(copy);
    endInsertRows();
    return copy;
}

ZKGroupChannel *ZKTreeModel::appendChannelCopy(ZKGroupDevice *deviceCopy, const QString &name, int id)
{
    auto *copy = new ZKGroupChannel(name, id, deviceCopy); // takes the device copy's ZKDevice
    const int row = int(deviceCopy->channels().size());
    beginInsertRows(indexOfDeviceCopy(deviceCopy), row, row);
    deviceCopy->channels().append(copy);
    endInsertRows();
    return copy;
}

// Adds whichever of the group, device and channel rows is missing, so it can be called for every
// file of a channel and the second call adds nothing. Unlike addRecordFileUpdateTree(), it also
// makes rows for devices and channels that the groups model no longer has, named by their ID.
void ZKTreeModel::insertRecordFileNode(const LocalRecordFile &file)
{
    ZKGroupDevice *realDevice = realGroupDevice(file.GroupDevId);
    ZKGroup *realGroup = realDevice ? realDevice->parentGroup() : nullptr;
    ZKGroup *groupCopy = findOrCreateGroupCopy(realGroup);
    ZKGroupDevice *deviceCopy = findDeviceCopy(file.GroupDevId);
    if (!deviceCopy) {
        const QString name = realDevice ? realDevice->Name
                                        : uiText(kTextDeletedDevice).replace(QStringLiteral("%1"), QString::number(file.GroupDevId));
        deviceCopy = appendDeviceCopy(groupCopy, name, file.GroupDevId, nullptr);
    }
    // Starts with the text for a deleted channel and keeps it unless the groups model still knows
    // the channel.
    QString channelName = uiText(kTextDeletedChannel).replace(QStringLiteral("%1"), QString::number(file.ChannelId));
    if (const ZKGroupChannel *real = realChannel(realDevice, file.ChannelId))
        channelName = real->Name;
    for (const ZKGroupChannel *channel : std::as_const(deviceCopy->channels()))
        if (channel->ID == qint64(key32(file.ChannelId)))
            return;
    ZKGroupChannel *copy = appendChannelCopy(deviceCopy, channelName, key32(file.ChannelId));
    // A device copy made above carries no ZKDevice, so its channel copies start without one and
    // are given the real device's here. A channel that already took one from its device copy keeps
    // it.
    if (realDevice && realDevice->device() && !copy->device()) {
        copy->setDevice(realDevice->device());
        watchDevice(realDevice->device());
    }
}

// --- files arriving and leaving ----------------------------------------------------------------

namespace {
// Read under the index's lock: the GUI thread may be closing the entry (its times) meanwhile.
LocalRecordFile copyOf(const ZKLocalRecordFileInfo *info)
{
    LocalRecordFile file;
    if (const ZKLocalRecordFileInfosMng *index = Model_ServiceLocator::localRecordFileInfosMng())
        index->runLocked([&] { file = LocalRecordFile::of(*info); });
    else
        file = LocalRecordFile::of(*info);
    return file;
}
} // namespace

void ZKTreeModel::addRecordFile(ZKLocalRecordFileInfo *info)
{
    if (!info)
        return;
    // The fields are copied on the calling thread, before anything is posted; the caller's pointer
    // is not used after this method returns.
    const LocalRecordFile file = copyOf(info);
    if (QThread::currentThread() == thread()) {
        applyAddRecordFile(file);
        return;
    }
    QPointer<ZKTreeModel> self(this);
    // Qt delivers queued calls posted from one thread in their order, so an add followed by a
    // delete of the same file is applied in that order.
    QMetaObject::invokeMethod(this, [self, file] { if (self) self->applyAddRecordFile(file); }, Qt::QueuedConnection);
}

void ZKTreeModel::delRecordFile(ZKLocalRecordFileInfo *info)
{
    if (!info)
        return;
    const LocalRecordFile file = copyOf(info);
    if (QThread::currentThread() == thread()) {
        applyDelRecordFile(file);
        return;
    }
    QPointer<ZKTreeModel> self(this);
    QMetaObject::invokeMethod(this, [self, file] { if (self) self->applyDelRecordFile(file); }, Qt::QueuedConnection);
}

// Only the first file of a channel touches the tree; later ones just join the channel's list,
// whose row was dealt with when the list was created.
void ZKTreeModel::applyAddRecordFile(const LocalRecordFile &file)
{
    const int key = key32(file.ChannelId);
    auto it = m_channelId2Path.find(key);
    if (it != m_channelId2Path.end()) {
        // Loading may already have listed a file whose notice was still on its way.
        for (const LocalRecordFile &known : std::as_const(*it))
            if (pathKey(known.filePath) == pathKey(file.filePath))
                return;
        it->append(file);
        return;
    }
    m_channelId2Path.insert(key, {file});
    addRecordFileUpdateTree(file);
}

// Shows a channel that has just got its first file. A device that has a row gains at most a
// channel row; otherwise the group copy is found or made first, then the device, then the channel,
// since each row needs its parent to be in the model already.
void ZKTreeModel::addRecordFileUpdateTree(const LocalRecordFile &file)
{
    ZKGroupDevice *realDevice = realGroupDevice(file.GroupDevId);
    if (!realDevice)
        return; // listed, but shown only after the next load
    if (ZKGroupDevice *deviceCopy = findDeviceCopy(file.GroupDevId)) {
        const ZKGroupChannel *real = realChannel(realDevice, file.ChannelId);
        if (!real)
            return;
        // Device copies made by insertRecordFileNode() hold no ZKDevice. It is filled in before
        // the channel is appended below, so that the new channel copy takes it over.
        if (!deviceCopy->device() && realDevice->device()) {
            deviceCopy->setDevice(realDevice->device());
            watchDevice(realDevice->device());
        }
        for (const ZKGroupChannel *channel : std::as_const(deviceCopy->channels()))
            if (channel->ID == qint64(key32(file.ChannelId)))
                return; // the row is there already
        appendChannelCopy(deviceCopy, real->Name, key32(file.ChannelId));
        return;
    }
    ZKGroup *realGroup = realDevice->parentGroup();
    if (!realGroup)
        return;
    ZKGroup *groupCopy = findOrCreateGroupCopy(realGroup);
    ZKGroupDevice *deviceCopy = appendDeviceCopy(groupCopy, realDevice->Name, file.GroupDevId, realDevice->device());
    if (const ZKGroupChannel *real = realChannel(realDevice, file.ChannelId))
        appendChannelCopy(deviceCopy, real->Name, key32(file.ChannelId));
}

// Takes the file out of its channel's list by path. The rows change only when that was the last
// file: a channel with two files keeps its row after the first removal and loses it after the
// second.
void ZKTreeModel::applyDelRecordFile(const LocalRecordFile &file)
{
    const int key = key32(file.ChannelId);
    auto it = m_channelId2Path.find(key);
    if (it == m_channelId2Path.end())
        return;
    const QString path = pathKey(file.filePath);
    for (qsizetype i = 0; i < it->size(); ++i)
        if (pathKey(it->at(i).filePath) == path) {
            it->removeAt(i);
            break;
        }
    if (!it->isEmpty())
        return;
    // The key must go along with the last file, because hasRecordFiles() tests only for the key.
    // From here on the iterator is invalid.
    m_channelId2Path.erase(it);

    ZKGroupDevice *deviceCopy = findDeviceCopy(file.GroupDevId);
    if (!deviceCopy)
        return;
    auto *groupCopy = qobject_cast<ZKGroup *>(deviceCopy->parent());
    if (!groupCopy)
        return;
    // With a single channel row left, the whole device row is taken out and the channel copy stays
    // inside the detached device copy.
    if (deviceCopy->channels().size() == 1) {
        const int row = int(groupCopy->devices().indexOf(deviceCopy));
        beginRemoveRows(indexOfGroupCopy(groupCopy), row, row);
        groupCopy->devices().removeAt(row);
        endRemoveRows();
        // The selection and the panes may still point at the channel: freed at the next load.
        deviceCopy->setParent(nullptr);
        m_detached.append(deviceCopy);
        return;
    }
    for (qsizetype row = 0; row < deviceCopy->channels().size(); ++row) {
        ZKGroupChannel *channel = deviceCopy->channels().at(row);
        if (channel->ID != qint64(key)) // copies carry the low 32 bits
            continue;
        beginRemoveRows(indexOfDeviceCopy(deviceCopy), int(row), int(row));
        deviceCopy->channels().removeAt(row);
        endRemoveRows();
        // The parent link has to be cut: clearTree() would otherwise free the channel along with
        // its device copy, and loadRecordFiles() would free it a second time through m_detached.
        channel->setParent(nullptr);
        m_detached.append(channel);
        return;
    }
}

// Merges the index into the present tree without a model reset: known rows and paths stay, missing
// ones are added and none are removed. The selection is dropped.
void ZKTreeModel::recordVideoFilePathChange()
{
    // A copy is kept because the list is emptied first, while the channels are still needed for
    // unchecking and for the refresh at the end. By then isChannelChecked answers false for them.
    const QList<ZKGroupChannel *> checked = m_checkedChannels;
    m_checkedChannels.clear();
    // The selection is gone: its channels show unchecked too.
    uncheckAll(checked);
    QList<LocalRecordFile> files;
    if (const ZKLocalRecordFileInfosMng *index = Model_ServiceLocator::localRecordFileInfosMng())
        for (const ZKLocalRecordFileEntry &entry : index->entries())
            files.append(LocalRecordFile::of(entry));
    for (const LocalRecordFile &file : std::as_const(files)) {
        insertRecordFileNode(file);
        // Creates an empty list for a channel seen for the first time. Its file is then appended,
        // so no key is left without a file.
        QList<LocalRecordFile> &known = m_channelId2Path[key32(file.ChannelId)];
        bool listed = false;
        for (const LocalRecordFile &k : std::as_const(known))
            listed = listed || pathKey(k.filePath) == pathKey(file.filePath);
        if (!listed)
            known.append(file);
    }
    // The groups model shows role 38 of the channels with these IDs.
    if (ZKGroupsModel *groups = ZKGroupsModel::instance()) {
        QList<ZKGroupChannel *> real;
        // The selection holds copies, so each is traced back to the groups model through its
        // device's ID and its own. Copies whose device or channel was deleted there have no
        // counterpart and are skipped.
        for (const ZKGroupChannel *copy : checked) {
            const ZKGroupDevice *device = copy->groupDevice();
            if (ZKGroupChannel *channel = device ? realChannel(realGroupDevice(device->ID), copy->ID) : nullptr)
                real.append(channel);
        }
        groups->refreshChannels(real);
    }
    emit LocalRecordChannleCheckBoxChange();
}

void ZKTreeModel::modifyItemText(QTableWidgetItem *)
{
}

// The tree shows its own copies of the names, so a rename in the groups model has to be repeated
// on them. An ID without a copy here changes nothing.
void ZKTreeModel::modifyItemResponse(ZKGroupsModel::OBJECT_TYPE_E type, qint64 id, QString name)
{
    if (type == ZKGroupsModel::GroupItem) {
        for (ZKGroup *group : std::as_const(m_groups))
            if (group->ID == id) {
                group->Name = name;
                const QModelIndex index = indexOfGroupCopy(group);
                emit dataChanged(index, index);
                return;
            }
    } else if (type == ZKGroupsModel::GroupDeviceItem) {
        if (ZKGroupDevice *device = findDeviceCopy(id)) {
            device->Name = name;
            const QModelIndex index = indexOfDeviceCopy(device);
            emit dataChanged(index, index);
        }
    } else if (type == ZKGroupsModel::ChannelItem) {
        // The search does not stop at the first hit, so each channel copy with this ID is renamed,
        // under whichever device it stands.
        for (ZKGroup *group : std::as_const(m_groups))
            for (ZKGroupDevice *device : std::as_const(group->devices()))
                for (ZKGroupChannel *channel : std::as_const(device->channels()))
                    if (channel->ID == id) {
                        channel->Name = name;
                        const QModelIndex index = indexOfChannel(channel);
                        emit dataChanged(index, index);
                    }
    }
}

// --- devices leaving ---------------------------------------------------------------------------

void ZKTreeModel::watchDevice(ZKDevice *device)
{
    // Keeps one connection per device, however many copies refer to it.
    if (!device || m_watchedDevices.contains(device))
        return;
    m_watchedDevices.append(device);
    connect(device, &QObject::destroyed, this, &ZKTreeModel::forgetDevice);
}

// Clears the pointer to a dying device in the copies. When destroyed() is emitted only the QObject
// part is left, so the pointer is compared as a QObject and never used as a ZKDevice.
void ZKTreeModel::forgetDevice(QObject *device)
{
    // Without this, a later device created at the same address would pass for watched and never be
    // connected.
    m_watchedDevices.removeAll(device);
    const auto clear = [device](ZKGroupDevice *gd) {
        if (static_cast<QObject *>(gd->device()) == device)
            gd->setDevice(nullptr);
        for (ZKGroupChannel *channel : std::as_const(gd->channels()))
            if (static_cast<QObject *>(channel->device()) == device)
                channel->setDevice(nullptr);
    };
    for (ZKGroup *group : std::as_const(m_groups))
        for (ZKGroupDevice *gd : std::as_const(group->devices()))
            clear(gd);
    // Copies taken out of the tree may still be used by the selection or the panes until the next
    // load, so they must not keep the dead pointer either.
    for (QObject *object : std::as_const(m_detached)) {
        if (auto *gd = qobject_cast<ZKGroupDevice *>(object))
            clear(gd);
        else if (auto *channel = qobject_cast<ZKGroupChannel *>(object); channel && static_cast<QObject *>(channel->device()) == device)
            channel->setDevice(nullptr);
    }
}

// Moves device copies the groups model no longer has under the deleted group, as a row removal
// followed by an insertion. The same objects are moved, so the selection's pointers to their
// channels stay valid.
void ZKTreeModel::relocateRemovedDevices()
{
    // Collected first, because the moves below change the very device lists being walked here.
    QList<ZKGroupDevice *> gone;
    for (ZKGroup *group : std::as_const(m_groups)) {
        if (group->ID == kDeletedGroupId)
            continue;
        for (ZKGroupDevice *device : std::as_const(group->devices()))
            if (!realGroupDevice(device->ID))
                gone.append(device);
    }
    if (gone.isEmpty())
        return;
    for (ZKGroupDevice *device : std::as_const(gone)) {
        auto *from = qobject_cast<ZKGroup *>(device->parent());
        const int row = int(from->devices().indexOf(device));
        beginRemoveRows(indexOfGroupCopy(from), row, row);
        from->devices().removeAt(row);
        endRemoveRows();
        // Named as a restart would name them.
        device->Name = uiText(kTextDeletedDevice).replace(QStringLiteral("%1"), QString::number(device->ID));
        for (ZKGroupChannel *channel : std::as_const(device->channels()))
            channel->Name = uiText(kTextDeletedChannel).replace(QStringLiteral("%1"), QString::number(channel->ID));
        // May insert the deleted group's own row, so it has to come after endRemoveRows() and
        // before the next beginInsertRows(); the two changes must not be nested.
        ZKGroup *deleted = findOrCreateGroupCopy(nullptr);
        const int to = int(deleted->devices().size());
        beginInsertRows(indexOfGroupCopy(deleted), to, to);
        // indexOfDeviceCopy() finds the group through the parent, so parent and list membership
        // must change together.
        device->setParent(deleted);
        deleted->devices().append(device);
        endInsertRows();
    }
    // Group copies of groups that are gone and hold nothing more go too.
    const ZKGroupsModel *groups = ZKGroupsModel::instance();
    // Runs from the last row down, so a removal does not shift the rows still to be looked at.
    for (qsizetype row = m_groups.size() - 1; row >= 0; --row) {
        ZKGroup *group = m_groups.at(row);
        if (group->ID == kDeletedGroupId || !group->devices().isEmpty())
            continue;
        bool exists = false;
        if (groups)
            for (const ZKGroup *real : groups->groups())
                exists = exists || real->ID == group->ID;
        if (exists)
            continue;
        beginRemoveRows({}, int(row), int(row));
        m_groups.removeAt(row);
        endRemoveRows();
        group->setParent(nullptr);
        // Kept until the next load, like the other copies taken out, instead of being freed at
        // once.
        m_detached.append(group);
    }
}

// --- the item model ----------------------------------------------------------------------------

QModelIndex ZKTreeModel::indexOfGroupCopy(ZKGroup *group) const
{
    const int row = int(m_groups.indexOf(group));
    return row < 0 ? QModelIndex() : createIndex(row, 0, group);
}

QModelIndex ZKTreeModel::indexOfDeviceCopy(ZKGroupDevice *device) const
{
    // A copy that was taken out has no parent, or one that is no longer in m_groups. Both give an
    // invalid index, which callers use as the sign that there is no row to update.
    auto *group = device ? qobject_cast<ZKGroup *>(device->parent()) : nullptr;
    if (!group || !m_groups.contains(group))
        return {};
    const int row = int(group->devices().indexOf(device));
    return row < 0 ? QModelIndex() : createIndex(row, 0, device);
}

QModelIndex ZKTreeModel::indexOfChannel(ZKGroupChannel *channel) const
{
    ZKGroupDevice *device = channel ? channel->groupDevice() : nullptr;
    if (!device || !indexOfDeviceCopy(device).isValid())
        return {};
    const int row = int(device->channels().indexOf(channel));
    return row < 0 ? QModelIndex() : createIndex(row, 0, channel);
}

QModelIndex ZKTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    // hasIndex() checks row and column against rowCount() and columnCount(), which keeps the list
    // accesses below in range.
    if (!hasIndex(row, column, parent))
        return {};
    if (!parent.isValid())
        return createIndex(row, column, m_groups.at(row));
    const int type = itemType(parent);
    if (type == GroupItem)
        return createIndex(row, column, static_cast<ZKGroup *>(parent.internalPointer())->deviceAt(row));
    if (type == DeviceItem)
        return createIndex(row, column, static_cast<ZKGroupDevice *>(parent.internalPointer())->channels().at(row));
    return {};
}

QModelIndex ZKTreeModel::parent(const QModelIndex &child) const
{
    const int type = itemType(child);
    if (type == DeviceItem)
        return indexOfGroupCopy(qobject_cast<ZKGroup *>(static_cast<QObject *>(child.internalPointer())->parent()));
    if (type == ChannelItem)
        return indexOfDeviceCopy(static_cast<ZKGroupChannel *>(child.internalPointer())->groupDevice());
    return {};
}

int ZKTreeModel::rowCount(const QModelIndex &parent) const
{
    // Only column 0 has children, as Qt expects of a tree model.
    if (parent.column() > 0)
        return 0;
    if (!parent.isValid())
        return int(m_groups.size());
    const int type = itemType(parent);
    if (type == GroupItem)
        return int(static_cast<ZKGroup *>(parent.internalPointer())->devices().size());
    if (type == DeviceItem)
        return int(static_cast<ZKGroupDevice *>(parent.internalPointer())->channels().size());
    return 0;
}

int ZKTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant ZKTreeModel::headerData(int, Qt::Orientation, int) const
{
    return {};
}

Qt::ItemFlags ZKTreeModel::flags(const QModelIndex &) const
{
    // Groups and devices carry the checkable flag too, but data() gives them no state and
    // setData() leaves them unchanged.
    return Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
}

int ZKTreeModel::itemType(const QModelIndex &index) const
{
    if (!index.isValid() || !index.internalPointer())
        return NoItem;
    // The pointer went into the index as void and comes back as a base class without adjustment.
    // ZKModel_Base and QObject must therefore lie at the very start of the group, device and
    // channel classes.
    const auto *object = static_cast<const ZKModel_Base *>(index.internalPointer());
    if (object->objectType == ZKModel_Base::GroupObject)
        return GroupItem;
    if (object->objectType == ZKModel_Base::DeviceObject)
        return DeviceItem;
    return ChannelItem;
}

QObject *ZKTreeModel::itemOf(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<QObject *>(index.internalPointer()) : nullptr;
}

QVariant ZKTreeModel::data(const QModelIndex &index, int role) const
{
    const int type = itemType(index);
    if (type == NoItem)
        return {};
    QObject *object = static_cast<QObject *>(index.internalPointer());
    switch (role) {
    case Qt::DisplayRole:
        if (type == GroupItem)
            return static_cast<ZKGroup *>(object)->Name;
        if (type == DeviceItem)
            return static_cast<ZKGroupDevice *>(object)->Name;
        return static_cast<ZKGroupChannel *>(object)->Name;
    case Qt::DecorationRole:
        return type == GroupItem ? m_groupIcon : type == DeviceItem ? m_deviceIcon : m_channelIcon;
    case kCheckRole:
        if (type != ChannelItem)
            return QString::fromLatin1(kNoCheckBox);
        return int(static_cast<ZKGroupChannel *>(object)->checkState);
    case kDragIdRole:
        // What a channel drag carries: the drop finds the channel again by it.
        if (type != ChannelItem)
            return {};
        return static_cast<ZKGroupChannel *>(object)->ID;
    default:
        return {};
    }
}

// Channel copies carry the low 32 bits of the ID and the comparison is exact, so the ID has to be
// given in that form, as data() hands it out for a drag.
ZKGroupChannel *ZKTreeModel::channelById(qint64 id) const
{
    for (ZKGroup *group : m_groups)
        for (ZKGroupDevice *device : std::as_const(group->devices()))
            for (ZKGroupChannel *channel : std::as_const(device->channels()))
                if (channel->ID == id)
                    return channel;
    return nullptr;
}

bool ZKTreeModel::hasRecordFiles(int channelId) const
{
    // Tells whether files are listed, not whether they still exist on disk. The key alone is
    // enough, because applyDelRecordFile() removes it with the last file.
    return m_channelId2Path.contains(channelId);
}

bool ZKTreeModel::isChannelChecked(QObject *channel) const
{
    // Compares pointers, so only this tree's own copies match. A channel of the groups model is
    // matched by ID in the query set up by installGroupsModelLinks().
    return channel && m_checkedChannels.contains(channel);
}

QStringList ZKTreeModel::recordFilesOfChannel(qint64 channelId) const
{
    QStringList paths;
    // Two channel IDs with the same low 32 bits share a key, so the full ID is compared for each
    // file.
    for (const LocalRecordFile &file : m_channelId2Path.value(key32(channelId)))
        if (file.ChannelId == channelId)
            paths.append(file.filePath);
    return paths;
}

// --- the selection -----------------------------------------------------------------------------

bool ZKTreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != kCheckRole || index.column() != 0)
        return false;
    const int type = itemType(index);
    if (type == NoItem)
        return false;
    // Accepted without effect: checking a group or device does not pass down to its channels.
    if (type != ChannelItem)
        return true;
    auto *channel = static_cast<ZKGroupChannel *>(index.internalPointer());
    if (!MediaFileRights::allowsChannelPlayback(channel->ID)) {
        subsystemHooks()->toast(uiText(kTextNoLocalPlaybackRight));
        return false;
    }
    const int v = value.toInt();
    if (v == ZKModel_Base::Unchecked) {
        if (!m_checkedChannels.removeOne(channel))
            return false;
        channel->setCheckState(ZKModel_Base::Unchecked);
    } else if (v == ZKModel_Base::Checked) {
        // A channel already selected stays once in the list.
        if (m_checkedChannels.size() < kMaxCheckedChannels && !m_checkedChannels.contains(channel)) {
            m_checkedChannels.append(channel);
            channel->setCheckState(ZKModel_Base::Checked);
        }
    }
    // Also reached when the limit or an earlier selection left the list as it was, so a listener
    // should read the selection again and not assume that it grew.
    emit LocalRecordChannleCheckBoxChange();
    return true;
}

bool ZKTreeModel::addCheckedChannel(ZKGroupChannel *channel)
{
    // Tested before the limit, so a channel already selected reports success even when the list is
    // full. Only the list changes here; unlike setData(), the channel's checkState is left alone.
    if (m_checkedChannels.contains(channel))
        return true;
    if (!channel || m_checkedChannels.size() >= kMaxCheckedChannels)
        return false;
    m_checkedChannels.append(channel);
    emit LocalRecordChannleCheckBoxChange();
    return true;
}

bool ZKTreeModel::uncheckChannelOfWindow(int window, ZKGroupChannel *channel)
{
    if (!channel || !m_checkedChannels.removeOne(channel))
        return false;
    // Only the window's link to a file list goes. The list itself stays loaded, and
    // loadWindowFiles() uses it again if the same channel returns to that window on the same day.
    m_windowToFileList.remove(window);
    emit LocalRecordChannleCheckBoxChange();
    return true;
}

void ZKTreeModel::uncheckAll(const QList<ZKGroupChannel *> &channels)
{
    for (ZKGroupChannel *channel : channels) {
        channel->checkState = ZKModel_Base::Unchecked; // without the channel's own notice
        // A selected channel may have left the tree since. It then has no index, and its state
        // changes without a dataChanged.
        const QModelIndex index = indexOfChannel(channel);
        if (index.isValid())
            emit dataChanged(index, index);
    }
}

void ZKTreeModel::clearCheckedChannels()
{
    // Must come before the clear, as it walks the selection itself by reference. The selection
    // signal is not sent here.
    uncheckAll(m_checkedChannels);
    m_checkedChannels.clear();
}
