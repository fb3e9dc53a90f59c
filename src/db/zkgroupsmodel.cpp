/*
 * Presents a three-level tree (groups, the devices placed in them, their channels) to Qt views
 * directly from the live record objects. Each index built here carries an object's address, and
 * m_kinds, a hash from address to kind, decides what that address may be cast to. An object must
 * therefore be registered before it can be shown and forgotten before it is deleted. Rows are not
 * stored but searched in the parent's list when needed. Changes in the records arrive through the
 * installed hooks or a group's signal and end in dataChanged; list order is the tree order and is
 * written back to OrderNum where the two differ.
 */
#include "zkgroupsmodel.h"

#include "zkgroup.h"
#include "zkgroupchannel.h"
#include "zkgroupdevice.h"
#include "zkgrouptables.h"

#include "common/model_servicelocator.h"
#include "device/session/zkdevice.h"
#include "device/session/zksubsystemhooks.h"
#include "localrecord/zklocalrecordschedule.h"

#include <QBrush>
#include <QColor>
#include <QDebug>
#include <QMutex>

// Groups and devices answer the two playback roles with this string where a channel answers an
// int, so a reader can tell "no box" from state 0.
const char *const ZKGroupsModel::kNoCheckBox = "UnShowCheckBox";
const char *const ZKGroupsModel::kItemMimeType = "application/x-orvadex-tree-item";

namespace {
// The latest constructed model sets this. A destructor clears it only if it still points to that
// model, so closing an older one leaves a newer one reachable.
ZKGroupsModel *g_instance = nullptr;

// The calls the records make into the groups model; everything else goes on to the hooks that
// were installed before (or the defaults).
class GroupsModelHooks : public ZKChainedHooks
{
public:
    explicit GroupsModelHooks(ZKGroupsModel *model) : m_model(model) {}

    void refreshChannelOf(ZKGroupDevice *gd, ZKGroupChannel *c) override { m_model->refreshChannelOf(gd, c); }
    void refreshGroupDevice(ZKGroup *g, ZKGroupDevice *gd) override { m_model->refreshGroupDevice(g, gd); }
    void renameDeviceInGroups(ZKDevice *d, const QString &name) override { m_model->renameDeviceInGroups(d, name); }
    // The next hooks run first and their answer is dropped; the caller learns only whether this
    // model held the channel.
    bool takeFromPlaybackSelection(ZKGroupChannel *c) override
    {
        next()->takeFromPlaybackSelection(c);
        return m_model->takeFromPlaybackSelection(c);
    }
    // The recording is cancelled before the call is passed on, so the next hooks run after the
    // cancel.
    void cancelChannelRecord(ZKGroupChannel *c) override
    {
        ZKLocalRecordOperator::cancelRecording(c);
        next()->cancelChannelRecord(c);
    }
    // The model releases its binding first; the hooks further down the chain then see the channel
    // already released.
    void removeFromRecordStrategy(ZKGroupChannel *c) override
    {
        m_model->releaseRecordStrategy(c);
        next()->removeFromRecordStrategy(c);
    }

private:
    // Not owned. The model deletes this object in its own destructor, so the pointer stays valid
    // as long as the hooks exist.
    ZKGroupsModel *m_model;
};

// The hooks each live model installed (one in the console; tests may open a second).
QHash<const ZKGroupsModel *, GroupsModelHooks *> g_hooks;
}

// The tree is loaded before g_instance is set and the hooks are installed, so calls the records
// make while loading go to the earlier hooks and not into a half-filled registry.
ZKGroupsModel::ZKGroupsModel(QObject *parent)
    : QAbstractItemModel(parent)
{
    loadGroups();
    buildIcons();
    g_instance = this;
    auto *hooks = new GroupsModelHooks(this);
    g_hooks.insert(this, hooks);
    hooks->install();
}

// The order matters: the flush needs the groups alive, and the hooks go before the groups so that
// calls made by records being deleted no longer reach this model.
ZKGroupsModel::~ZKGroupsModel()
{
    // Final flush: assignments and order are also written as they change, so a killed process
    // loses nothing; this covers whatever a failed write left behind.
    {
        ZKDbTransaction transaction;
        saveChannelAssignments();
        saveTreeOrder();
        transaction.commit();
    }
    ZKRecordScheModelManager::getInstance()->clearScheduleList();
    // Unlinks ours from the chain, wherever it sits.
    delete g_hooks.take(this);
    deleteGroups();
    if (g_instance == this)
        g_instance = nullptr;
}

ZKGroupsModel *ZKGroupsModel::instance()
{
    return g_instance;
}

void ZKGroupsModel::showText(const QString &text) const
{
    subsystemHooks()->toast(text);
}

// ---------------------------------------------------------------------------------------------
// Loading and the item registry

void ZKGroupsModel::loadGroups()
{
    // No reset signals are emitted here; the constructor runs this before a view can be attached
    // to the model.
    m_checkedCount = 0;
    m_checkedChannels.clear();
    deleteGroups();
    {
        ZKGroupTable table;
        m_groups = table.loadGroups();
    }
    // as_const keeps the range loop from detaching the implicitly shared list, which would copy
    // it.
    for (ZKGroup *group : std::as_const(m_groups)) {
        group->setParent(this);
        // A state change signalled during loadDevices() already reaches the slot, but paints
        // nothing because the group is not registered yet.
        connect(group, &ZKGroup::checkStateChange, this, &ZKGroupsModel::checkStateChangeResponce);
        // The devices must be loaded before registerGroup(), which walks them. Whatever is missing
        // at that point stays unknown to kindOf() and gets no index.
        group->loadDevices();
        registerGroup(group);
    }
}

void ZKGroupsModel::deleteGroups()
{
    for (qsizetype i = m_groups.size() - 1; i >= 0; --i) {
        ZKGroup *group = m_groups.at(i);
        // Disconnecting first keeps signals sent during the deletion out of
        // checkStateChangeResponce(), which would walk the group's devices.
        group->disconnect(this);
        group->setParent(nullptr);
        delete group;
    }
    m_groups.clear();
    m_kinds.clear();
    m_checkedChannels.clear();
    m_checkedCount = 0;
}

void ZKGroupsModel::buildIcons()
{
    auto icon = [](const char *name) { return QIcon(Model_ServiceLocator::iconPath(QString::fromLatin1(name))); };
    m_groupIcon = icon("addgroup");
    // The position is the device status that data() looks up: 0 device, 1 device-logout, 2
    // device-offline.
    m_deviceIcons = {icon("device"), icon("device-logout"), icon("device-offline")};
    // The position is the channel state: 0 disconnected, 1 plain, 2 in preview, 3 offline while in
    // preview. Reordering the list changes what every tree shows.
    m_channelIcons = {icon("channel-disconnect"), icon("channel"), icon("channel-preview"),
                      icon("channel-offline-on-preview")};
    // One picture fills all four states, so the live state does not alter a channel on the map.
    // The array keeps the size of m_channelIcons because data() chooses between the two in one
    // expression, which needs equal types.
    const QIcon onMap = icon("channle-alarm");
    m_onMapIcons = {onMap, onMap, onMap, onMap};
}

// Goes down through registerGroupDevice(), so one call covers the group, its devices and their
// channels.
void ZKGroupsModel::registerGroup(ZKGroup *group)
{
    m_kinds.insert(group, GroupItem);
    for (ZKGroupDevice *gd : std::as_const(group->devices()))
        registerGroupDevice(gd);
}

void ZKGroupsModel::registerGroupDevice(ZKGroupDevice *groupDevice)
{
    m_kinds.insert(groupDevice, GroupDeviceItem);
    for (ZKGroupChannel *channel : std::as_const(groupDevice->channels()))
        m_kinds.insert(channel, ChannelItem);
}

// Reads the device's channel list, so call it while the device and its channels still exist.
void ZKGroupsModel::forgetGroupDevice(ZKGroupDevice *groupDevice)
{
    for (ZKGroupChannel *channel : std::as_const(groupDevice->channels()))
        forgetChannel(channel);
    m_kinds.remove(groupDevice);
}

void ZKGroupsModel::forgetChannel(ZKGroupChannel *channel)
{
    m_kinds.remove(channel);
    // The checked list must not keep a channel that left the tree; the count is taken from the
    // list again only when something was removed.
    if (m_checkedChannels.removeAll(channel) > 0)
        m_checkedCount = int(m_checkedChannels.size());
}

ZKGroup *ZKGroupsModel::groupOf(const ZKGroupDevice *groupDevice) const
{
    // The group comes from the QObject parent. A null device, or a parent that is no registered
    // group, ends as null, since kindOf(nullptr) finds no entry.
    ZKGroup *group = groupDevice ? qobject_cast<ZKGroup *>(groupDevice->parent()) : nullptr;
    return kindOf(group) == GroupItem ? group : nullptr;
}

ZKGroupDevice *ZKGroupsModel::groupDeviceOf(const ZKGroupChannel *channel) const
{
    ZKGroupDevice *gd = channel ? qobject_cast<ZKGroupDevice *>(channel->parent()) : nullptr;
    return kindOf(gd) == GroupDeviceItem ? gd : nullptr;
}

int ZKGroupsModel::rowOfGroup(const ZKGroup *group) const
{
    // The const_cast only lets the pointer be compared with the list's entries; nothing is changed
    // through it. An absent group gives -1.
    return int(m_groups.indexOf(const_cast<ZKGroup *>(group)));
}

int ZKGroupsModel::rowOfGroupDevice(const ZKGroupDevice *groupDevice) const
{
    const ZKGroup *group = groupOf(groupDevice);
    return group ? int(group->devices().indexOf(const_cast<ZKGroupDevice *>(groupDevice))) : -1;
}

int ZKGroupsModel::rowOfChannel(const ZKGroupChannel *channel) const
{
    const ZKGroupDevice *gd = groupDeviceOf(channel);
    return gd ? int(gd->channels().indexOf(const_cast<ZKGroupChannel *>(channel))) : -1;
}

// An unknown address returns before any cast. A registered object that is not in its parent's list
// gets row -1 and so an invalid index, never a wrong row.
QModelIndex ZKGroupsModel::indexFor(const void *item) const
{
    int row = -1;
    switch (kindOf(item)) {
    case GroupItem:
        row = rowOfGroup(static_cast<const ZKGroup *>(item));
        break;
    case GroupDeviceItem:
        row = rowOfGroupDevice(static_cast<const ZKGroupDevice *>(item));
        break;
    case ChannelItem:
        row = rowOfChannel(static_cast<const ZKGroupChannel *>(item));
        break;
    default:
        return {};
    }
    return row < 0 ? QModelIndex() : createIndex(row, 0, const_cast<void *>(item));
}

void ZKGroupsModel::repaint(const QModelIndex &index)
{
    if (index.isValid())
        emit dataChanged(index, index);
}

// ---------------------------------------------------------------------------------------------
// Qt model interface

QModelIndex ZKGroupsModel::index(int row, int column, const QModelIndex &parent) const
{
    // hasIndex() checks row and column against rowCount() and columnCount(), negatives included,
    // which is what makes m_groups.at(row) valid below.
    if (!hasIndex(row, column, parent))
        return {};
    if (!parent.isValid())
        return createIndex(row, column, m_groups.at(row));
    void *p = parent.internalPointer();
    switch (kindOf(p)) {
    case GroupItem: {
        ZKGroupDevice *gd = static_cast<ZKGroup *>(p)->deviceAt(row);
        return gd ? createIndex(row, column, gd) : QModelIndex();
    }
    case GroupDeviceItem: {
        const auto &channels = static_cast<ZKGroupDevice *>(p)->channels();
        return row < channels.size() ? createIndex(row, column, channels.at(row)) : QModelIndex();
    }
    default:
        return {};
    }
}

// A group takes the default branch, since an invalid parent is how Qt marks a top-level row. An
// address that is no longer registered gets the same answer.
QModelIndex ZKGroupsModel::parent(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this)
        return {};
    void *p = index.internalPointer();
    switch (kindOf(p)) {
    case GroupDeviceItem:
        return indexFor(groupOf(static_cast<ZKGroupDevice *>(p)));
    case ChannelItem:
        return indexFor(groupDeviceOf(static_cast<ZKGroupChannel *>(p)));
    default:
        return {};
    }
}

int ZKGroupsModel::rowCount(const QModelIndex &parent) const
{
    // Only column 0 has children, as is usual for Qt tree models.
    if (parent.column() > 0)
        return 0;
    if (!parent.isValid())
        return int(m_groups.size());
    void *p = parent.internalPointer();
    switch (kindOf(p)) {
    case GroupItem:
        return int(static_cast<ZKGroup *>(p)->devices().size());
    case GroupDeviceItem:
        return int(static_cast<ZKGroupDevice *>(p)->channels().size());
    default:
        return 0;
    }
}

int ZKGroupsModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant ZKGroupsModel::headerData(int, Qt::Orientation, int) const
{
    return {};
}

Qt::DropActions ZKGroupsModel::supportedDropActions() const
{
    return Qt::MoveAction;
}

Qt::ItemFlags ZKGroupsModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Items are marked checkable, yet data() returns nothing for Qt::CheckStateRole, so a standard
    // delegate draws no box; the check states travel in the model's own roles.
    return Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled | Qt::ItemIsUserCheckable
         | Qt::ItemIsEnabled;
}

int ZKGroupsModel::itemType(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this)
        return NoItem;
    return kindOf(index.internalPointer());
}

QVariant ZKGroupsModel::data(const QModelIndex &index, int role) const
{
    // Every role checks the index: a stale or foreign index must never reach its pointer.
    if (!index.isValid() || index.model() != this || index.column() != 0)
        return {};
    void *p = index.internalPointer();
    // The lookup compares the address without reading through it, so a pointer already forgotten
    // stops here instead of being dereferenced.
    const int kind = kindOf(p);
    if (kind == NoItem)
        return {};

    // A status outside the array gives an empty variant and so no icon: with three icons, 3 and -1
    // both show none. The sign is tested before the cast to size_t, where -1 would become a huge
    // number.
    const auto deviceIcon = [this](int status) -> QVariant {
        return status >= 0 && status < int(m_deviceIcons.size()) ? QVariant(m_deviceIcons[size_t(status)]) : QVariant();
    };
    const auto channelIcon = [](const auto &icons, int state) -> QVariant {
        return state >= 0 && state < int(icons.size()) ? QVariant(icons[size_t(state)]) : QVariant();
    };
    const QString noCheckBox = QString::fromLatin1(kNoCheckBox);

    // There are three answers: true for a line above the item, false for a drop that is not above,
    // and an empty variant for an item that is no drop target. Test validity before reading the
    // bool.
    if (role == DropLineRole) {
        if (m_dropIndex.isValid() && m_dropIndex == index)
            return m_bDropAbove;
        return {};
    }

    if (kind == GroupItem) {
        const auto *group = static_cast<const ZKGroup *>(p);
        switch (role) {
        case Qt::DisplayRole: return group->Name;
        case Qt::DecorationRole:
        case LiveIconRole:
        case EMapIconRole: return m_groupIcon;
        case Qt::ToolTipRole: return QStringLiteral("%1").arg(group->Name);
        case PlaybackCheckRole:
        case LocalPlaybackRole: return noCheckBox;
        case RecordScheduleRole: return group->recordCheckState;
        case AlarmConfigRole: return int(group->alarmCheckState);
        default: return {};
        }
    }
    if (kind == GroupDeviceItem) {
        const auto *gd = static_cast<const ZKGroupDevice *>(p);
        switch (role) {
        case Qt::DisplayRole: return gd->Name;
        case Qt::DecorationRole:
        case LiveIconRole: return deviceIcon(gd->deviceStatus());
        // The device pointer may be null while its row remains, so the stored name stands in for
        // the device's own text.
        case Qt::ToolTipRole: return gd->device() ? gd->device()->toolTipText(gd->Name) : gd->Name;
        case Qt::ForegroundRole:
            // A device whose login failed stands out in the tree; its tool tip says why.
            if (gd->device() && gd->device()->loginFailed())
                return QBrush(QColor(ZKDevice::kLoginFailedColour));
            return {};
        case PlaybackCheckRole:
        case LocalPlaybackRole: return noCheckBox;
        case RecordScheduleRole: return gd->recordCheckState;
        case AlarmConfigRole: return int(gd->alarmCheckState);
        default: return {};
        }
    }
    const auto *channel = static_cast<const ZKGroupChannel *>(p);
    switch (role) {
    case Qt::DisplayRole: return channel->Name;
    case Qt::DecorationRole: return channelIcon(m_channelIcons, channel->playbackState());
    // NO counts from 0 and is shown from 1: a channel named Gate with NO 4 reads "Gate(5)".
    case Qt::ToolTipRole: return QStringLiteral("%1(%2)").arg(channel->Name).arg(int(channel->NO) + 1);
    case PlaybackCheckRole: return int(channel->checkState);
    case LiveIconRole: return channelIcon(m_channelIcons, channel->liveState());
    case EMapIconRole: return channelIcon(channel->onMap ? m_onMapIcons : m_channelIcons, channel->liveState());
    case RecordScheduleRole: {
        // Uses the pending edit if there is one, otherwise the binding. The null test matters:
        // with no strategy selected, null would equal null and every unbound channel would appear
        // ticked.
        const ZKLocalRecordStrategy *shown = editedRecordStrategy(channel);
        return shown && shown == m_pCurRecordStrategy ? 2 : 0;
    }
    case LocalPlaybackRole:
        // Calling an empty std::function throws, so each query is tested first. A ticked channel
        // answers 2 even if it has files; 1 means files but no tick.
        if (m_localPlayback.isChannelChecked && m_localPlayback.isChannelChecked(channel))
            return 2;
        if (m_localPlayback.hasRecordFiles && m_localPlayback.hasRecordFiles(int(channel->ID)))
            return 1;
        return 0;
    case AlarmConfigRole:
        // -1 stands for no strategy on both sides. Without the first test, all unassigned channels
        // would look ticked while no strategy is selected.
        return channel->alarmStrategyID != -1 && channel->alarmStrategyID == m_curAlarmStrategyId ? 2 : 0;
    default: return {};
    }
}

// ---------------------------------------------------------------------------------------------
// Lookups

QModelIndex ZKGroupsModel::indexOfGroup(ZKGroup *group) const
{
    // A null or unregistered pointer yields an invalid index without being read, so callers may
    // pass a group that has already been forgotten.
    return kindOf(group) == GroupItem ? indexFor(group) : QModelIndex();
}

QModelIndex ZKGroupsModel::indexOfGroupDevice(ZKGroupDevice *groupDevice) const
{
    return kindOf(groupDevice) == GroupDeviceItem ? indexFor(groupDevice) : QModelIndex();
}

QModelIndex ZKGroupsModel::indexOfChannel(ZKGroupChannel *channel) const
{
    return kindOf(channel) == ChannelItem ? indexFor(channel) : QModelIndex();
}

QModelIndex ZKGroupsModel::indexOfObject(QObject *object) const
{
    // The registry is keyed by the address of the derived object. A QObject pointer finds it
    // because moc requires QObject to be the first base, which puts both at the same address.
    return object ? indexFor(object) : QModelIndex();
}

QModelIndex ZKGroupsModel::childIndex(const QModelIndex &index, int n) const
{
    // Channels and invalid or foreign indexes are turned away here, so rowCount() below is asked
    // only about items that can have children.
    const int kind = itemType(index);
    if (kind != GroupItem && kind != GroupDeviceItem)
        return {};
    return n >= 0 && n < rowCount(index) ? this->index(n, 0, index) : QModelIndex();
}

QModelIndex ZKGroupsModel::firstGroupIndex() const
{
    return m_groups.isEmpty() ? QModelIndex() : createIndex(0, 0, m_groups.first());
}

QModelIndexList ZKGroupsModel::groupIndexes() const
{
    QModelIndexList list;
    for (int i = 0; i < m_groups.size(); ++i)
        list.append(createIndex(i, 0, m_groups.at(i)));
    return list;
}

QModelIndexList ZKGroupsModel::deviceIndexes() const
{
    QModelIndexList list;
    for (ZKGroup *group : m_groups)
        for (int j = 0; j < group->devices().size(); ++j)
            list.append(createIndex(j, 0, group->devices().at(j)));
    return list;
}

QModelIndexList ZKGroupsModel::deviceIndexesUnder(const QModelIndex &index) const
{
    QModelIndexList list;
    // A group gives its devices, a device gives itself, and a channel or an invalid index gives an
    // empty list.
    switch (itemType(index)) {
    case GroupItem: {
        const auto *group = static_cast<ZKGroup *>(index.internalPointer());
        for (int j = 0; j < group->devices().size(); ++j)
            list.append(createIndex(j, 0, group->devices().at(j)));
        break;
    }
    case GroupDeviceItem:
        list.append(index);
        break;
    default:
        break;
    }
    return list;
}

int ZKGroupsModel::containsGroupName(const QString &name) const
{
    return groupByName(name) ? 1 : 0;
}

ZKGroup *ZKGroupsModel::groupByName(const QString &name) const
{
    // The match is exact and case-sensitive; with duplicate names the first group in tree order
    // wins.
    for (ZKGroup *group : m_groups)
        if (group->Name == name)
            return group;
    return nullptr;
}

ZKGroup *ZKGroupsModel::previousGroup(ZKGroup *group) const
{
    // The first group (0) and an unknown one (-1) both fail the i > 0 test and give null.
    const qsizetype i = m_groups.indexOf(group);
    return i > 0 ? m_groups.at(i - 1) : nullptr;
}

ZKGroupDevice *ZKGroupsModel::lastGroupDevice(ZKGroup *group) const
{
    return group && !group->devices().isEmpty() ? group->devices().last() : nullptr;
}

ZKGroupChannel *ZKGroupsModel::findChannel(const QString &groupName, const QString &deviceName,
                                           const QString &channelName) const
{
    // The search goes on after a matching group or device that lacks the channel, so duplicate
    // names higher up do not hide it. The first full match in tree order is returned.
    for (ZKGroup *group : m_groups) {
        if (group->Name != groupName)
            continue;
        for (ZKGroupDevice *gd : group->devices()) {
            if (gd->Name != deviceName)
                continue;
            for (ZKGroupChannel *channel : gd->channels())
                if (channel->Name == channelName)
                    return channel;
        }
    }
    return nullptr;
}

ZKGroupChannel *ZKGroupsModel::channelOfDeviceById(ZKGroupDevice *groupDevice, qint64 id) const
{
    if (kindOf(groupDevice) != GroupDeviceItem)
        return nullptr;
    for (ZKGroupChannel *channel : groupDevice->channels())
        if (channel->ID == id)
            return channel;
    return nullptr;
}

QList<int> ZKGroupsModel::channelIdsOfGroup(ZKGroup *group) const
{
    QList<int> ids;
    if (kindOf(group) != GroupItem)
        return ids;
    for (ZKGroupDevice *gd : group->devices())
        ids += channelIdsOfDevice(gd);
    return ids;
}

QList<int> ZKGroupsModel::channelIdsOfDevice(ZKGroupDevice *groupDevice) const
{
    QList<int> ids;
    // Only null is tested, not the registry, so a device outside the tree gets an answer too; the
    // pointer must be to a live object.
    if (!groupDevice)
        return ids;
    for (ZKGroupChannel *channel : groupDevice->channels())
        ids.append(int(channel->ID));
    return ids;
}

// ---------------------------------------------------------------------------------------------
// Repaint helpers

void ZKGroupsModel::refreshChannel(ZKGroupChannel *channel)
{
    repaint(indexOfChannel(channel));
}

void ZKGroupsModel::refreshChannelOf(ZKGroupDevice *groupDevice, ZKGroupChannel *channel)
{
    if (kindOf(groupDevice) != GroupDeviceItem || kindOf(channel) != ChannelItem)
        return;
    // Searching the given device's list avoids looking up the channel's parent. A channel that
    // belongs to another device gives -1 and nothing is repainted.
    const qsizetype row = groupDevice->channels().indexOf(channel);
    if (row >= 0)
        repaint(createIndex(int(row), 0, channel));
}

void ZKGroupsModel::refreshGroupDevice(ZKGroup *, ZKGroupDevice *groupDevice)
{
    const QModelIndex index = indexOfGroupDevice(groupDevice);
    if (!index.isValid())
        return;
    repaint(index);
    // The channels sit under a different parent than the device row, so they get a signal of their
    // own. The empty check protects first() and last().
    const auto &channels = groupDevice->channels();
    if (!channels.isEmpty())
        emit dataChanged(createIndex(0, 0, channels.first()),
                         createIndex(int(channels.size()) - 1, 0, channels.last()));
}

void ZKGroupsModel::refreshChannels(const QList<ZKGroupChannel *> &channels)
{
    for (ZKGroupChannel *channel : channels)
        refreshChannel(channel);
}

bool ZKGroupsModel::refreshGroupTree(ZKGroup *group)
{
    const QModelIndex top = indexOfGroup(group);
    if (!top.isValid())
        return false;
    // The end of the range moves to the last device, then to that device's last channel if it has
    // one. An empty group reports just its own row.
    QModelIndex bottom = top;
    if (ZKGroupDevice *last = lastGroupDevice(group)) {
        bottom = createIndex(int(group->devices().size()) - 1, 0, last);
        if (!last->channels().isEmpty())
            bottom = createIndex(int(last->channels().size()) - 1, 0, last->channels().last());
    }
    emit dataChanged(top, bottom);
    return true;
}

void ZKGroupsModel::refreshAllGroups()
{
    for (ZKGroup *group : std::as_const(m_groups))
        refreshGroupTree(group);
}

void ZKGroupsModel::checkStateChangeResponce()
{
    // sender() is set only while a signal is being delivered, so a direct call of this slot does
    // nothing.
    auto *group = qobject_cast<ZKGroup *>(sender());
    if (group)
        refreshGroupTree(group);
}

void ZKGroupsModel::localRecordScheduleStateChangeRes(QModelIndex index)
{
    // An index from another model must not be sent out in this model's signal.
    if (index.isValid() && index.model() == this)
        emit dataChanged(index, index);
}

// Sets the flag on the matching channels and never clears it on others. The result is keyed by ID,
// and an ID without a channel is simply missing from it.
QMap<int, ZKGroupChannel *> ZKGroupsModel::markChannelsOnMap(const QList<int> &ids)
{
    QMap<int, ZKGroupChannel *> found;
    if (ids.isEmpty())
        return found;
    for (ZKGroup *group : std::as_const(m_groups)) {
        for (ZKGroupDevice *gd : std::as_const(group->devices())) {
            for (ZKGroupChannel *channel : std::as_const(gd->channels())) {
                for (int id : ids) {
                    if (channel->ID == qint64(id)) {
                        found.insert(id, channel);
                        channel->onMap = true;
                        refreshChannel(channel);
                        break;
                    }
                }
                // Stops once every ID is found: for {3, 7} the walk ends at the second match. A
                // repeated ID, as in {3, 3}, leaves the map smaller than the list, so the whole
                // tree is walked with the same result.
                if (found.size() >= ids.size())
                    return found;
            }
        }
    }
    return found;
}

// ---------------------------------------------------------------------------------------------
// Order

void ZKGroupsModel::sortGroupsByName()
{
    // Equal names keep their present order. QString's < compares character codes, so "Zoo" comes
    // before "alpha".
    std::stable_sort(m_groups.begin(), m_groups.end(),
                     [](const ZKGroup *a, const ZKGroup *b) { return a->Name < b->Name; });
    for (ZKGroup *group : std::as_const(m_groups))
        group->sortDevicesByName();
    storeOrder();
}

// Opens no transaction itself; storeOrder() and the destructor wrap it so that the many small
// updates are committed together.
void ZKGroupsModel::saveTreeOrder()
{
    for (int i = 0; i < m_groups.size(); ++i) {
        ZKGroup *group = m_groups.at(i);
        // Only rows whose position changed are written. With A, B, C at 0, 1, 2, swapping B and C
        // writes two rows, while moving C to the front writes all three.
        if (group->OrderNum != i) {
            group->OrderNum = ushort(i);
            ZKGroupTable table;
            table.updateGroup(group);
        }
        const auto &devices = group->devices();
        for (int j = 0; j < devices.size(); ++j) {
            ZKGroupDevice *gd = devices.at(j);
            if (gd->OrderNum != j) {
                gd->OrderNum = ushort(j);
                ZKGroupDeviceTable table;
                table.updateGroupDevice(gd);
            }
            // Channel positions count from 0 within each device, as device positions do within
            // each group, so a move inside one parent leaves the numbers under other parents
            // alone.
            const auto &channels = gd->channels();
            for (int k = 0; k < channels.size(); ++k) {
                ZKGroupChannel *channel = channels.at(k);
                if (channel->OrderNum != k) {
                    channel->OrderNum = ushort(k);
                    ZKGroupChannelTable table;
                    table.updateGroupChannel(channel);
                }
            }
        }
    }
}

bool ZKGroupsModel::storeOrder()
{
    ZKDbTransaction transaction;
    saveTreeOrder();
    // The result is that of the commit; the lists and OrderNum values in memory already hold the
    // new order by then.
    return transaction.commit();
}
