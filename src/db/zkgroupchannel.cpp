/*
 * Carries a channel's live and playback states and its links to devices. Device status reaches
 * both states through applyDeviceState, while setLiveState and setPlaybackState write one state
 * directly and can ask the subsystem hooks for a refresh. The owning group device is found through
 * the QObject parent, so groupDevice() is null for a channel without one.
 */
#include "zkgroupchannel.h"

#include "zkgroupdevice.h"

#include "device/session/zkdevice.h"
#include "device/session/zksubsystemhooks.h"

ZKGroupChannel::ZKGroupChannel(const QString &name, ushort no, qint64 groupDeviceId, ushort orderNum,
                               QObject *parent)
    : ZKModel_Base(ChannelObject, parent), Name(name), GroupDeviceID(groupDeviceId), NO(no),
      OrderNum(orderNum)
{
}

ZKGroupChannel::ZKGroupChannel(QObject *parent)
    : ZKModel_Base(ChannelObject, parent)
{
}

ZKGroupChannel::ZKGroupChannel(const QString &name, int id, ZKGroupDevice *parent)
    : ZKModel_Base(ChannelObject, parent), ID(id), Name(name), NO(kDetachedChannelNo)
{
    // The device is taken from the parent at this moment; a later setDevice on the parent does not
    // reach the channel.
    if (parent) {
        GroupDeviceID = parent->ID;
        m_device = parent->device();
    }
}

ZKGroupDevice *ZKGroupChannel::groupDevice() const
{
    return qobject_cast<ZKGroupDevice *>(parent());
}

bool ZKGroupChannel::setCheckState(int state)
{
    checkState = quint8(state);
    emit checkStateChange();
    return true;
}

void ZKGroupChannel::emitLoginSuccess()
{
    emit LoginSuccess(QList<ZKGroupChannel *>{this}, -1, 0);
}

void ZKGroupChannel::setLiveState(int state, bool refresh)
{
    m_liveState = state;
    if (refresh)
        subsystemHooks()->refreshChannelOf(groupDevice(), this);
}

void ZKGroupChannel::setPlaybackState(int state, bool refresh)
{
    m_playbackState = state;
    if (refresh)
        subsystemHooks()->refreshChannelOf(groupDevice(), this);
}

namespace {
// Remembers streaming across an outage: StateStreaming with status 2 becomes
// StateOfflineStreaming, and status 0 turns that back into StateStreaming. Status 1 forgets it, so
// a following status 0 yields only StateOnline. An unknown status changes nothing.
int movedState(int state, int status)
{
    switch (status) {
    case 0:
        return state == ZKGroupChannel::StateOffline ? int(ZKGroupChannel::StateOnline)
             : state == ZKGroupChannel::StateOfflineStreaming ? int(ZKGroupChannel::StateStreaming)
                                                               : state;
    case 1:
        return ZKGroupChannel::StateOffline;
    case 2:
        return state == ZKGroupChannel::StateOnline ? int(ZKGroupChannel::StateOffline)
             : state == ZKGroupChannel::StateStreaming ? int(ZKGroupChannel::StateOfflineStreaming)
                                                       : state;
    default:
        return state;
    }
}
}

// Repaints nothing; the caller refreshes the views once its channels have been moved.
void ZKGroupChannel::applyDeviceState(int status)
{
    m_liveState = movedState(m_liveState, status);
    m_playbackState = movedState(m_playbackState, status);
}

ZKDevice *ZKGroupChannel::device() const
{
    return m_device.data();
}

void ZKGroupChannel::setDevice(ZKDevice *device)
{
    m_device = device;
}

ZKDevice *ZKGroupChannel::virtualDevice() const
{
    return m_virtualDevice.data();
}

void ZKGroupChannel::setVirtualDevice(ZKDevice *device)
{
    m_virtualDevice = device;
}
