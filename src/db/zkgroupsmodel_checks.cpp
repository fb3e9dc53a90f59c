// Check states of the trees, the playback selection and the strategy assignments of channels.
#include "zkgroupsmodel.h"

#include "zkcuruserright.h"
#include "zkgroup.h"
#include "zkgroupchannel.h"
#include "zkgroupdevice.h"
#include "zkrightactions.h"

#include "common/appidentity.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "device/session/zkalarmstrategy.h"
#include "device/session/zkdevice.h"
#include "device/session/zksubsystemhooks.h"
#include "localrecord/zklocalrecordschedule.h"

#include <QMutexLocker>
#include <QSqlQuery>

#include <algorithm>

// Check values are 2 for set and 0 for cleared; 1 marks a partly set parent. False means refused
// or nothing to change; roles not handled here return true without effect.
bool ZKGroupsModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const int kind = itemType(index);
    const int v = value.toInt();

    if (role == PlaybackCheckRole || role == LocalPlaybackRole) {
        if (index.column() != 0 || kind == NoItem)
            return true;
        // Groups and devices cannot be selected for playback as a whole.
        if (kind != ChannelItem)
            return true;
        auto *channel = static_cast<ZKGroupChannel *>(index.internalPointer());
        if (role == PlaybackCheckRole && v == 2) {
            const int limit = maxPlaybackChannels();
            // Already selected: only the signal is sent, so the list does not get the channel
            // twice.
            if (m_checkedChannels.contains(channel)) {
                emit modelCheckBoxChange();
                return true;
            }
            // A channel the user may not play back is not taken for a search at all.
            if (!ZKRights::check(ZKRights::PlaybackSelect, channel->ID))
                return false;
            // With a limit of 4 and 4 channels selected, the fifth gets only the message. The
            // signal still follows, so listeners also hear of a tick that was not taken.
            if (m_checkedCount < limit) {
                if (ZKDevice *device = channel->device(); device && device->session())
                    device->queryDeviceInfo(device->session(), device->devInfo);
                m_checkedChannels.append(channel);
                // m_checkedCount mirrors the list size, and the limit test relies on it. Code that
                // changes m_checkedChannels must update it as well.
                m_checkedCount = int(m_checkedChannels.size());
                channel->setCheckState(2);
            } else {
                showText(QStringLiteral("Only support %1 channel payback at the same time").arg(limit));
            }
            emit modelCheckBoxChange();
            return true;
        }
        if (role == PlaybackCheckRole && v == 0) {
            if (!m_checkedChannels.contains(channel))
                return false;
            m_checkedChannels.removeAll(channel);
            m_checkedCount = int(m_checkedChannels.size());
            channel->setCheckState(0);
            emit modelCheckBoxChange();
            return true;
        }
        emit modelCheckBoxChange();
        return true;
    }

    if (role == RecordScheduleRole) {
        if (index.column() != 0)
            return true;
        // Ticks mean "belongs to the current strategy", so without one there is nothing to bind to
        // or release from.
        if (!m_pCurRecordStrategy)
            return false;
        if (!ZKRights::check(ZKRights::ScheduleEdit))
            return false;
        // The recording engine walks the strategies' channel lists on its own thread.
        QMutexLocker registryLock(subsystemHooks()->recordRegistryMutex());
        // The registry lock is taken before the engine lock, as in rebindChannels and
        // recordBindings. Another order could deadlock with those.
        QMutexLocker engineLock(subsystemHooks()->recordEngineMutex());
        // While edits are held, ticks are only noted in m_recordEdits: no recording stops and
        // nothing is stored until commitRecordBindingEdits.
        const bool edit = m_recordEditHolds > 0;
        const auto bind = [this, edit](ZKGroupChannel *channel) {
            if (edit)
                editRecordBinding(channel, m_pCurRecordStrategy);
            else
                bindRecordStrategy(channel, m_pCurRecordStrategy);
        };
        // In edit mode a null strategy is stored as the wish to release the channel, which is not
        // the same as having no entry.
        const auto cancel = [this, edit](ZKGroupChannel *channel) {
            if (edit)
                editRecordBinding(channel, nullptr);
            else
                cancelRecordStrategy(channel);
        };
        if (kind == GroupItem) {
            auto *group = static_cast<ZKGroup *>(index.internalPointer());
            group->recordCheckState = v;
            for (ZKGroupDevice *gd : std::as_const(group->devices())) {
                repaint(indexOfGroupDevice(gd));
                gd->recordCheckState = v;
                for (ZKGroupChannel *channel : std::as_const(gd->channels())) {
                    if (v == 2) {
                        // Channels already on the strategy are left alone, since
                        // bindRecordStrategy would stop their running recording.
                        if (editedRecordStrategy(channel) != m_pCurRecordStrategy)
                            bind(channel);
                    } else {
                        // For a group, any value other than 2 releases the channels.
                        cancel(channel);
                    }
                    refreshChannel(channel);
                }
            }
            repaint(indexOfGroup(group));
            // Stored once for the whole group, so all its channels go into one transaction.
            if (!edit)
                storeAssignments(channelsUnder(group));
            return true;
        }
        if (kind == GroupDeviceItem) {
            auto *gd = static_cast<ZKGroupDevice *>(index.internalPointer());
            gd->recordCheckState = v == 2 ? 2 : 0;
            repaint(indexOfGroupDevice(gd));
            for (ZKGroupChannel *channel : std::as_const(gd->channels())) {
                if (v == 2)
                    bind(channel);
                else
                    cancel(channel);
                refreshChannel(channel);
            }
            // The device's own state is set above, because the group's state is computed from the
            // states of its devices.
            updateGroupCheckState(groupOf(gd), true);
            if (!edit)
                storeAssignments(gd->channels());
            return true;
        }
        if (kind == ChannelItem) {
            auto *channel = static_cast<ZKGroupChannel *>(index.internalPointer());
            // A value of 1 changes no binding; the channel is merely refreshed and its parents are
            // recounted.
            if (v == 0)
                cancel(channel);
            else if (v == 2)
                bind(channel);
            refreshChannel(channel);
            // Works upwards: the device is recounted from its channels, and that call goes on to
            // the group.
            if (ZKGroupDevice *gd = groupDeviceOf(channel))
                updateDeviceCheckState(gd, true);
            if (!edit && (v == 0 || v == 2))
                storeAssignments({channel});
            return true;
        }
        return true;
    }

    if (role == AlarmConfigRole) {
        if (index.column() != 0)
            return true;
        // Alarm assignments have no edit mode and take no recording locks; they apply and are
        // stored at once.
        if (!ZKRights::check(ZKRights::AlarmConfigEdit))
            return false;
        if (kind == GroupItem) {
            auto *group = static_cast<ZKGroup *>(index.internalPointer());
            group->alarmCheckState = quint8(v);
            for (ZKGroupDevice *gd : std::as_const(group->devices())) {
                repaint(indexOfGroupDevice(gd));
                gd->alarmCheckState = quint8(v);
                for (ZKGroupChannel *channel : std::as_const(gd->channels())) {
                    // A partial value leaves the channels of a group as they are. On a single
                    // device, below, anything but 2 clears them.
                    if (v == 2 || v == 0)
                        setChannelAlarm(channel, v == 2);
                    refreshChannel(channel);
                }
            }
            repaint(indexOfGroup(group));
            storeAssignments(channelsUnder(group));
            return true;
        }
        if (kind == GroupDeviceItem) {
            auto *gd = static_cast<ZKGroupDevice *>(index.internalPointer());
            gd->alarmCheckState = v == 2 ? 2 : 0;
            repaint(indexOfGroupDevice(gd));
            for (ZKGroupChannel *channel : std::as_const(gd->channels())) {
                setChannelAlarm(channel, v == 2);
                refreshChannel(channel);
            }
            updateGroupCheckState(groupOf(gd), false);
            storeAssignments(gd->channels());
            return true;
        }
        if (kind == ChannelItem) {
            auto *channel = static_cast<ZKGroupChannel *>(index.internalPointer());
            if (v == 2 || v == 0)
                setChannelAlarm(channel, v == 2);
            refreshChannel(channel);
            if (ZKGroupDevice *gd = groupDeviceOf(channel))
                updateDeviceCheckState(gd, false);
            if (v == 0 || v == 2)
                storeAssignments({channel});
            return true;
        }
        return true;
    }
    return true;
}

// The id and the mark always change together here: the current strategy with mark 1, or -1 for
// both, meaning no strategy.
void ZKGroupsModel::setChannelAlarm(ZKGroupChannel *channel, bool set)
{
    if (set) {
        channel->alarmStrategyID = m_curAlarmStrategyId;
        channel->alarmStrategyMark = 1;
        return;
    }
    channel->alarmStrategyMark = -1;
    channel->alarmStrategyID = -1;
    // Clearing also resets the channel's alarm sound bits on the device; a channel without a
    // device has none to reset.
    if (ZKDevice *device = channel->device())
        device->setAlarmSoundBits(channel->NO, 0);
}

// Undoes both directions of the link, the strategy's channel list and the channel's pointer. It
// does not stop a recording, so callers do that first.
void ZKGroupsModel::releaseRecordStrategy(ZKGroupChannel *channel)
{
    if (!channel || !channel->recordStrategy)
        return;
    channel->recordStrategy->removeChannel(channel);
    channel->recordStrategy = nullptr;
}

// Moves the channel onto the strategy; a running recording by another strategy stops first.
void ZKGroupsModel::bindRecordStrategy(ZKGroupChannel *channel, ZKLocalRecordStrategy *strategy)
{
    // There may be no engine; then only the binding changes.
    ZKLocalRecordOperator *engine = ZKLocalRecordOperator::current();
    // The recording is stopped while the channel still points to its old strategy; only then is
    // the link removed.
    if (channel->recordStrategy) {
        if (engine)
            engine->stopChannelRecord(channel);
        releaseRecordStrategy(channel);
    }
    channel->recordStrategy = strategy;
    if (strategy)
        strategy->appendChannel(channel);
    // After the binding: the running information shows reports of bound channels only.
    if (engine)
        engine->reportRecordStatus(channel, 2);
}

// The map holds only differences from the real bindings. For a channel bound to A, ticking B adds
// an entry and ticking A again removes it. A null value means release.
void ZKGroupsModel::editRecordBinding(ZKGroupChannel *channel, ZKLocalRecordStrategy *strategy)
{
    if (channel->recordStrategy == strategy)
        m_recordEdits.remove(channel->ID);
    else
        m_recordEdits.insert(channel->ID, strategy);
}

// The binding as the tree should show it. The lookup tests for the entry itself, because an entry
// with a null value means "released" and must not fall back to the real binding.
ZKLocalRecordStrategy *ZKGroupsModel::editedRecordStrategy(const ZKGroupChannel *channel) const
{
    if (!channel)
        return nullptr;
    const auto it = m_recordEdits.constFind(channel->ID);
    return it == m_recordEdits.constEnd() ? channel->recordStrategy : it.value();
}

// Holds are counted, so nested editors can overlap; each hold needs its release. When the last one
// ends, uncommitted edits are dropped, so commitRecordBindingEdits has to be called before that.
void ZKGroupsModel::holdRecordBindingEdits(bool hold)
{
    m_recordEditHolds = std::max(0, m_recordEditHolds + (hold ? 1 : -1));
    if (m_recordEditHolds == 0)
        dropRecordBindingEdits();
}

// Turns the noted edits into real bindings. rebindChannels does the locking and the storing; the
// callback only says which channels changed.
void ZKGroupsModel::commitRecordBindingEdits()
{
    if (m_recordEdits.isEmpty())
        return;
    const QList<ZKGroupChannel *> changed = rebindChannels([this](ZKGroupChannel *channel) {
        const auto it = m_recordEdits.constFind(channel->ID);
        // The binding may have changed since the tick, so an entry that now agrees with it is
        // skipped and its recording is not disturbed.
        if (it == m_recordEdits.constEnd() || it.value() == channel->recordStrategy)
            return false;
        if (it.value())
            bindRecordStrategy(channel, it.value());
        else
            cancelRecordStrategy(channel);
        return true;
    });
    // Cleared only after the walk, which reads the map, and before the refresh, so that the
    // channels are drawn from their real bindings.
    m_recordEdits.clear();
    for (ZKGroupChannel *channel : changed)
        refreshChannel(channel);
}

// Calls `rebind` for each channel in the tree and stores those for which it returns true. Both
// recording locks are held from the first call until the rows are written; they are free again
// when the caller refreshes the views.
QList<ZKGroupChannel *> ZKGroupsModel::rebindChannels(const std::function<bool(ZKGroupChannel *)> &rebind)
{
    QList<ZKGroupChannel *> changed;
    QMutexLocker registryLock(subsystemHooks()->recordRegistryMutex());
    QMutexLocker engineLock(subsystemHooks()->recordEngineMutex());
    for (ZKGroup *group : std::as_const(m_groups))
        for (ZKGroupDevice *gd : std::as_const(group->devices()))
            for (ZKGroupChannel *channel : std::as_const(gd->channels()))
                if (rebind(channel))
                    changed.append(channel);
    storeAssignments(changed);
    return changed;
}

void ZKGroupsModel::dropRecordBindingEdits()
{
    if (m_recordEdits.isEmpty())
        return;
    // The map is emptied first, because setCurrentRecordStrategy counts through
    // editedRecordStrategy and would otherwise count the dropped ticks again.
    m_recordEdits.clear();
    // The tree's ticks follow the bindings again.
    setCurrentRecordStrategy(m_pCurRecordStrategy);
}

// The recording is cancelled before the link to the strategy goes. An unbound channel is left
// alone.
void ZKGroupsModel::cancelRecordStrategy(ZKGroupChannel *channel)
{
    if (!channel->recordStrategy)
        return;
    ZKLocalRecordOperator::cancelRecording(channel);
    releaseRecordStrategy(channel);
}

// Collects channels for a group or a group device, judged by the kind recorded for the pointer.
// Any other item, a channel included, gives an empty list.
QList<ZKGroupChannel *> ZKGroupsModel::channelsUnder(const void *item) const
{
    QList<ZKGroupChannel *> channels;
    if (kindOf(item) == GroupItem) {
        for (ZKGroupDevice *gd : static_cast<const ZKGroup *>(item)->devices())
            channels += gd->channels();
    } else if (kindOf(item) == GroupDeviceItem) {
        channels = static_cast<const ZKGroupDevice *>(item)->channels();
    }
    return channels;
}

// Writes the record and the alarm rows of the given channels together, even if only one kind
// changed. An alarm id of -1 is passed along too.
void ZKGroupsModel::storeAssignments(const QList<ZKGroupChannel *> &channels)
{
    if (channels.isEmpty())
        return;
    ZKDbTransaction transaction;
    QList<QPair<qint64, qint64>> alarms;
    alarms.reserve(channels.size());
    for (const ZKGroupChannel *channel : channels)
        alarms.append({channel->ID, channel->alarmStrategyID});
    // The chain stops at the first failure, so the commit is reached only when both tables took
    // their rows.
    const bool ok = ZKLocalRecordScheduleTable().replaceChannels(channels)
                 && ZKChannelAlarmStrategyTable().replaceChannels(alarms) && transaction.commit();
    if (!ok)
        qWarning("storing channel assignments failed; the former rows stay");
}

// Recounts one device after a channel below it changed, then passes the result up. `recordMode`
// chooses between the recording and the alarm states.
void ZKGroupsModel::updateDeviceCheckState(ZKGroupDevice *groupDevice, bool recordMode)
{
    ZKGroup *group = groupOf(groupDevice);
    if (!group || !group->devices().contains(groupDevice))
        return;
    int matches = 0;
    for (const ZKGroupChannel *channel : groupDevice->channels()) {
        if (recordMode ? editedRecordStrategy(channel) == m_pCurRecordStrategy
                       : channel->alarmStrategyID == m_curAlarmStrategyId)
            ++matches;
    }
    const int n = int(groupDevice->channels().size());
    // With 8 channels, 0 matches give 0, 3 give 1 and 8 give 2. The zero test comes first, so a
    // device without channels counts as cleared.
    const int state = matches == 0 ? 0 : matches == n ? 2 : 1;
    if (recordMode)
        groupDevice->recordCheckState = state;
    else
        groupDevice->alarmCheckState = quint8(state);
    repaint(indexOfGroupDevice(groupDevice));
    updateGroupCheckState(group, recordMode);
}

// Derives the group's state from the stored states of its devices, so these must be up to date
// before the call.
void ZKGroupsModel::updateGroupCheckState(ZKGroup *group, bool recordMode)
{
    const int row = rowOfGroup(group);
    if (!group || row < 0)
        return;
    int full = 0;
    int part = 0;
    for (const ZKGroupDevice *gd : group->devices()) {
        const int state = recordMode ? gd->recordCheckState : int(gd->alarmCheckState);
        full += state == 2 ? 1 : 0;
        part += state == 1 ? 1 : 0;
    }
    const int n = int(group->devices().size());
    // Device states 2, 2, 2 give 2; 2, 2, 0 and 0, 1, 0 both give 1; all zero gives 0. The test on
    // n keeps an empty group from counting as full.
    const int state = n > 0 && full == n ? 2 : full + part > 0 ? 1 : 0;
    if (recordMode)
        group->recordCheckState = state;
    else
        group->alarmCheckState = quint8(state);
    repaint(createIndex(row, 0, group));
}

// Makes the strategy the one the ticks refer to and recounts the whole tree. It changes no binding
// and stores nothing, so it also serves as a plain recount when called with the current strategy.
void ZKGroupsModel::setCurrentRecordStrategy(ZKLocalRecordStrategy *strategy)
{
    m_pCurRecordStrategy = strategy;
    for (ZKGroup *group : std::as_const(m_groups)) {
        for (ZKGroupDevice *gd : std::as_const(group->devices())) {
            int count = 0;
            for (ZKGroupChannel *channel : std::as_const(gd->channels())) {
                // Pending edits count here, so switching strategies while edits are held keeps the
                // ticks already made.
                ZKLocalRecordStrategy *shown = editedRecordStrategy(channel);
                if (shown && shown == strategy)
                    ++count;
                if (shown || channel->recordStrategy)
                    refreshChannel(channel);
            }
            // With 5 channels in the device, 2 on the strategy give 1 and all 5 give 2.
            gd->recordCheckState = count >= gd->channels().size() ? 2 : count > 0 ? 1 : 0;
            repaint(indexOfGroupDevice(gd));
        }
        updateGroupCheckState(group, true);
    }
}

// Alarm counterpart of setCurrentRecordStrategy, comparing ids instead of pointers.
void ZKGroupsModel::setCurrentAlarmStrategy(qint64 id)
{
    m_curAlarmStrategyId = id;
    for (ZKGroup *group : std::as_const(m_groups)) {
        for (ZKGroupDevice *gd : std::as_const(group->devices())) {
            int count = 0;
            for (ZKGroupChannel *channel : std::as_const(gd->channels())) {
                // -1 stands for no strategy, so unassigned channels do not match even if the
                // current id is -1 as well.
                if (channel->alarmStrategyID != -1 && channel->alarmStrategyID == id)
                    ++count;
                if (channel->alarmStrategyID != -1)
                    refreshChannel(channel);
            }
            gd->alarmCheckState = quint8(count >= gd->channels().size() ? 2 : count > 0 ? 1 : 0);
            repaint(indexOfGroupDevice(gd));
        }
        updateGroupCheckState(group, false);
    }
}

// Removes every reference this model holds to the strategy: channel bindings, the current strategy
// and pending edits. Otherwise these pointers would dangle once the strategy is deleted.
void ZKGroupsModel::clearRecordStrategy(ZKLocalRecordStrategy *strategy)
{
    if (!strategy)
        return;
    QList<ZKGroupChannel *> changed;
    for (ZKGroup *group : std::as_const(m_groups))
        for (ZKGroupDevice *gd : std::as_const(group->devices()))
            for (ZKGroupChannel *channel : std::as_const(gd->channels()))
                if (channel->recordStrategy == strategy) {
                    channel->recordStrategy = nullptr;
                    changed.append(channel);
                }
    if (m_pCurRecordStrategy == strategy)
        m_pCurRecordStrategy = nullptr;
    // Ticks into the deleted strategy are no edit any more; releases stay.
    for (auto it = m_recordEdits.begin(); it != m_recordEdits.end();)
        it = it.value() == strategy ? m_recordEdits.erase(it) : std::next(it);
    storeAssignments(changed);
}

// Alarm strategies are held by id only, so it is enough to reset the id and mark of the channels
// concerned and store them.
void ZKGroupsModel::clearAlarmStrategy(qint64 id)
{
    QList<ZKGroupChannel *> changed;
    for (ZKGroup *group : std::as_const(m_groups))
        for (ZKGroupDevice *gd : std::as_const(group->devices()))
            for (ZKGroupChannel *channel : std::as_const(gd->channels()))
                if (channel->alarmStrategyID != -1 && channel->alarmStrategyID == id) {
                    channel->alarmStrategyID = -1;
                    channel->alarmStrategyMark = -1;
                    changed.append(channel);
                }
    storeAssignments(changed);
}

// Puts loaded schedules on the channels. It neither starts recordings nor writes rows; channels
// without a schedule keep their values.
void ZKGroupsModel::applyRecordSchedules(const QList<ZKLocalRecordSchedule *> &schedules)
{
    if (schedules.isEmpty())
        return;
    // If a channel has several schedules, the first in the list wins. With entries for channels 7,
    // 7 and 9, the second is ignored, so channel 7 is appended to one strategy only.
    QHash<qint64, const ZKLocalRecordSchedule *> first;
    for (const ZKLocalRecordSchedule *s : schedules)
        if (s && !first.contains(s->ChannelID))
            first.insert(s->ChannelID, s);
    for (ZKGroup *group : std::as_const(m_groups))
        for (ZKGroupDevice *gd : std::as_const(group->devices()))
            for (ZKGroupChannel *channel : std::as_const(gd->channels())) {
                const ZKLocalRecordSchedule *s = first.value(channel->ID);
                if (!s)
                    continue;
                channel->recordStrategy = s->strategy;
                channel->scheduleChecked = s->IsChecked;
                channel->scheduleStarted = s->IsStart;
                // A schedule may lack a strategy; its flags are still taken over, but there is no
                // channel list to join.
                if (s->strategy)
                    s->strategy->appendChannel(channel);
            }
}

// As with the schedules, the first assignment for a channel wins, and channels not mentioned keep
// what they have.
void ZKGroupsModel::applyChannelAlarmStrategies(const QList<ZKChannelAlarmAssignment> &assignments)
{
    QHash<qint64, qint64> first;
    for (const ZKChannelAlarmAssignment &a : assignments)
        if (!first.contains(a.ChannelID))
            first.insert(a.ChannelID, a.StrategyID);
    for (ZKGroup *group : std::as_const(m_groups))
        for (ZKGroupDevice *gd : std::as_const(group->devices()))
            for (ZKGroupChannel *channel : std::as_const(gd->channels())) {
                const auto it = first.constFind(channel->ID);
                if (it != first.constEnd())
                    channel->alarmStrategyID = it.value();
            }
}

// Replaces the whole table with the bindings in memory. Unbound channels get no row.
bool ZKGroupsModel::saveRecordSchedules()
{
    ZKDbTransaction transaction;
    ZKLocalRecordScheduleTable table;
    // The result is gathered over all rows: insert stands before `&& ok`, so it runs even after an
    // earlier failure, and a single failure is enough to prevent the commit.
    bool ok = table.deleteAll();
    for (ZKGroup *group : std::as_const(m_groups))
        for (ZKGroupDevice *gd : std::as_const(group->devices()))
            for (ZKGroupChannel *channel : std::as_const(gd->channels()))
                if (channel->recordStrategy)
                    ok = table.insert(channel->ID, channel->recordStrategy->ID, channel->scheduleChecked,
                                      channel->scheduleStarted) && ok;
    // A partly written table would lose assignments: keep the former rows instead.
    return ok && transaction.commit();
}

// A snapshot for restoreRecordBindings. Unbound channels are included with a null strategy, so
// that bindings made later can be undone. It stores plain pointers, so the strategies must still
// exist when it is restored.
QHash<qint64, ZKGroupsModel::RecordBinding> ZKGroupsModel::recordBindings() const
{
    QHash<qint64, RecordBinding> bindings;
    // The engine changes the flags under these locks.
    QMutexLocker registryLock(subsystemHooks()->recordRegistryMutex());
    QMutexLocker engineLock(subsystemHooks()->recordEngineMutex());
    for (const ZKGroup *group : m_groups)
        for (const ZKGroupDevice *gd : group->devices())
            for (const ZKGroupChannel *channel : gd->channels())
                bindings.insert(channel->ID, {channel->recordStrategy, channel->scheduleChecked, channel->scheduleStarted});
    return bindings;
}

// Returns the channels to a snapshot from recordBindings. Channels not in it, and those still on
// the same strategy, are left untouched along with their flags.
void ZKGroupsModel::restoreRecordBindings(const QHash<qint64, RecordBinding> &bindings)
{
    const QList<ZKGroupChannel *> changed = rebindChannels([this, &bindings](ZKGroupChannel *channel) {
        const auto it = bindings.constFind(channel->ID);
        if (it == bindings.constEnd() || channel->recordStrategy == it->strategy)
            return false;
        if (it->strategy) {
            bindRecordStrategy(channel, it->strategy);
            // The flags are set within the callback because rebindChannels stores the rows right
            // after the walk; set later, they would be missing from the table.
            channel->scheduleChecked = it->checked;
            channel->scheduleStarted = it->started;
        } else {
            cancelRecordStrategy(channel);
        }
        return true;
    });
    // Without a change the tree is already right, so the recount and the refresh are spared.
    if (changed.isEmpty())
        return;
    // The tree's check states follow the bindings of the current strategy again.
    setCurrentRecordStrategy(m_pCurRecordStrategy);
    for (ZKGroupChannel *channel : changed)
        refreshChannel(channel);
}

// Same scheme as saveRecordSchedules: empty the table, insert a row for each channel with a
// strategy, and commit only if every step succeeded.
bool ZKGroupsModel::saveChannelAlarmStrategies()
{
    ZKDbTransaction transaction;
    ZKChannelAlarmStrategyTable table;
    bool ok = table.deleteAll();
    for (ZKGroup *group : std::as_const(m_groups))
        for (ZKGroupDevice *gd : std::as_const(group->devices()))
            for (ZKGroupChannel *channel : std::as_const(gd->channels()))
                if (channel->alarmStrategyID != -1)
                    ok = table.insert(channel->ID, channel->alarmStrategyID) && ok;
    return ok && transaction.commit();
}

// Rewrites both assignment tables inside the caller's transaction (the exit write-back).
void ZKGroupsModel::saveChannelAssignments()
{
    ZKLocalRecordScheduleTable schedules;
    ZKChannelAlarmStrategyTable alarms;
    schedules.deleteAll();
    alarms.deleteAll();
    // One walk fills both tables. The two assignments are independent, so a channel may get a row
    // in one, in both or in neither.
    for (ZKGroup *group : std::as_const(m_groups))
        for (ZKGroupDevice *gd : std::as_const(group->devices()))
            for (ZKGroupChannel *channel : std::as_const(gd->channels())) {
                if (channel->recordStrategy)
                    schedules.insert(channel->ID, channel->recordStrategy->ID, channel->scheduleChecked,
                                     channel->scheduleStarted);
                if (channel->alarmStrategyID != -1)
                    alarms.insert(channel->ID, channel->alarmStrategyID);
            }
}

// Empties the playback selection and hands it back, so the caller can still work with the channels
// that were selected.
QList<ZKGroupChannel *> ZKGroupsModel::clearCheckedChannels()
{
    // Writes the field directly for all channels, then refreshes the groups once.
    for (ZKGroupChannel *channel : std::as_const(m_checkedChannels))
        channel->checkState = 0;
    refreshAllGroups();
    m_checkedCount = 0;
    // The copy must be made before the clear; it keeps its contents when the member list is
    // emptied.
    const QList<ZKGroupChannel *> former = m_checkedChannels;
    m_checkedChannels.clear();
    return former;
}

// Devices are compared by ID. A virtual channel goes with its virtual device, so passing the real
// device behind it does not remove it.
void ZKGroupsModel::uncheckChannelsOfDevice(ZKDevice *device)
{
    if (!device)
        return;
    // Runs from the end because removeAt shifts later entries down; going forwards would skip the
    // one after each removal.
    for (qsizetype i = m_checkedChannels.size() - 1; i >= 0; --i) {
        const ZKGroupChannel *channel = m_checkedChannels.at(i);
        const ZKDevice *shown = channel->isVirtual ? channel->virtualDevice() : channel->device();
        if (shown && shown->ID == device->ID)
            m_checkedChannels.removeAt(i);
    }
    m_checkedCount = int(m_checkedChannels.size());
}

// -1 means no virtual channel and would otherwise match entries without an ID. Real channels are
// passed over whatever their VirtualChID holds.
void ZKGroupsModel::uncheckVirtualChannel(qint64 virtualChannelId)
{
    if (virtualChannelId == -1)
        return;
    for (qsizetype i = m_checkedChannels.size() - 1; i >= 0; --i) {
        const ZKGroupChannel *channel = m_checkedChannels.at(i);
        if (channel->isVirtual && channel->VirtualChID == virtualChannelId)
            m_checkedChannels.removeAt(i);
    }
    m_checkedCount = int(m_checkedChannels.size());
}

// Returns whether the channel was selected, so the caller knows if the selection changed. The
// count is set in either case.
bool ZKGroupsModel::takeFromPlaybackSelection(ZKGroupChannel *channel)
{
    const bool was = m_checkedChannels.removeAll(channel) > 0;
    m_checkedCount = int(m_checkedChannels.size());
    return was;
}
