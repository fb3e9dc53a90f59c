/*
 * Ties a stored group device to its live ZKDevice and owns the channels under it. loadChannels
 * finds the device by DeviceID, reads the channel rows and binds them to that device or, for a
 * virtual device, to the real device behind each channel. Device status then flows down to the
 * channels and ends in a refresh through the subsystem hooks, while check states flow back up
 * through signals. The remove methods use detachChannel to take a channel out of recording,
 * playback and alarms before deleting it.
 */
#include "zkgroupdevice.h"
#include "common/zklogcategories.h"

#include "zkgroup.h"
#include "zkgroupchannel.h"
#include "zkgrouptables.h"
#include "zkvirtualchannel.h"

#include "device/session/zkdevice.h"
#include "device/session/zksubsystemhooks.h"

#include <QDebug>
#include <QMutexLocker>

namespace {
constexpr int kPeaMessage = 566;
constexpr int kOscMessage = 568;
}

ZKGroupDevice::ZKGroupDevice(QObject *parent)
    : ZKModel_Base(DeviceObject, parent)
{
}

ZKGroupDevice::ZKGroupDevice(ZKDevice *device, ushort orderNum, ZKGroup *parent)
    : ZKModel_Base(DeviceObject, parent), OrderNum(orderNum), m_device(device)
{
    if (device) {
        Name = QStringLiteral("%1").arg(device->Name);
        DeviceID = device->ID;
        isVirtual = device->IsVirtualDevice;
        connect(device, &ZKModel_Base::destroyedRequest, this, &ZKGroupDevice::destoryResponse);
    }
    if (parent)
        GroupID = parent->ID;
    qCDebug(lcDatabase) << "addGroupDevice" << Name;
}

ZKGroupDevice::ZKGroupDevice(QString name, int id, ZKGroup *parent)
    : ZKModel_Base(DeviceObject, parent), ID(id), Name(std::move(name)), DeviceID(-1), m_group(parent)
{
    if (parent)
        GroupID = parent->ID;
}

ZKGroupDevice::~ZKGroupDevice()
{
    for (qsizetype i = m_channels.size() - 1; i >= 0; --i) {
        ZKGroupChannel *channel = m_channels.at(i);
        channel->setParent(nullptr);
        delete channel;
    }
    m_channels.clear();
    m_device = nullptr;
    m_group = nullptr;
}

ZKDevice *ZKGroupDevice::device() const
{
    return m_device.data();
}

void ZKGroupDevice::setDevice(ZKDevice *device)
{
    m_device = device;
}

ZKGroup *ZKGroupDevice::parentGroup() const
{
    return qobject_cast<ZKGroup *>(parent());
}

bool ZKGroupDevice::setCheckState(int state)
{
    // The false return leaves checkState untouched; ZKGroup allows for this by leaving devices
    // without channels out of its count.
    if (m_channels.isEmpty())
        return false;
    for (ZKGroupChannel *channel : std::as_const(m_channels))
        channel->setCheckState(state);
    // The channels' signals have already made channelcheckStateChangeresponse recount along the
    // way, so the wanted state is written last.
    checkState = quint8(state);
    emit checkStateChange();
    return true;
}

// With four channels, one to three checked give PartlyChecked and four give Checked. The signal
// goes out even when the state is unchanged.
void ZKGroupDevice::channelcheckStateChangeresponse()
{
    const qsizetype n = m_channels.size();
    qsizetype k = 0;
    for (const ZKGroupChannel *channel : std::as_const(m_channels))
        k += channel->checkState == Checked ? 1 : 0;
    if (n == 0)
        checkState = Unchecked;
    else if (k > 0 && k < n)
        checkState = PartlyChecked;
    else if (k == 0)
        checkState = Unchecked;
    if (k == n)
        checkState = Checked;
    emit checkStateChange();
}

void ZKGroupDevice::destoryResponse()
{
    qCDebug(lcDatabase) << "destoryResponse()";
    emit destroyedRequest(this);
}

void ZKGroupDevice::loadChannels()
{
    for (qsizetype i = m_channels.size() - 1; i >= 0; --i) {
        ZKGroupChannel *channel = m_channels.at(i);
        channel->setParent(nullptr);
        delete channel;
    }
    m_channels.clear();

    // The lookup below may find a different device; left connected, the old one's destroyedRequest
    // would still announce this group device as going away.
    if (m_device)
        disconnect(m_device.data(), &ZKModel_Base::destroyedRequest, this, &ZKGroupDevice::destoryResponse);
    m_device = subsystemHooks()->deviceById(DeviceID);
    // Only ever turned on here: a virtual group device whose device is not found keeps isVirtual,
    // so its channels are not bound as ordinary ones.
    if (m_device && m_device->IsVirtualDevice)
        isVirtual = true;

    {
        ZKGroupChannelTable table;
        m_channels = table.loadGroupChannels(this);
    }
    for (ZKGroupChannel *channel : std::as_const(m_channels)) {
        channel->setParent(this);
        channel->isVirtual = isVirtual;
        if (isVirtual) {
            // A channel whose virtual channel is gone stays unbound; the others still bind.
            ZKVirtualChannel *vc = m_device ? m_device->virtualChannelById(channel->VirtualChID) : nullptr;
            if (!vc) {
                qWarning() << "group channel" << channel->ID << "shows a missing virtual channel"
                           << channel->VirtualChID;
            } else {
                // The channel takes the real device, and that device's channel number in place of
                // the stored NO. If the virtual channel stands for number 3 of a real device,
                // status and rights are asked from that device with 3, while virtualDevice() keeps
                // the virtual one.
                channel->setDevice(vc->realDevice);
                channel->NO = ushort(vc->ChannelNo);
                channel->setVirtualDevice(m_device);
            }
        } else {
            channel->setDevice(m_device);
        }
        connect(channel, &ZKGroupChannel::checkStateChange, this,
                &ZKGroupDevice::channelcheckStateChangeresponse);
    }
    if (m_device)
        connect(m_device.data(), &ZKModel_Base::destroyedRequest, this, &ZKGroupDevice::destoryResponse,
                Qt::UniqueConnection);
}

// Mode 2 compares NO, 3 the name and 4 the virtual channel, answering 1, 2 or 3 on a match. A
// candidate outside the list has own = -1 and is compared with every channel.
int ZKGroupDevice::findChannelConflict(ZKGroupChannel *candidate, int mode) const
{
    if (!candidate)
        return 0;
    const qsizetype own = m_channels.indexOf(candidate);
    for (qsizetype i = 0; i < m_channels.size(); ++i) {
        if (i == own)
            continue;
        const ZKGroupChannel *c = m_channels.at(i);
        switch (mode) {
        case 2:
            if (c->NO == candidate->NO)
                return 1;
            break;
        case 3:
            if (c->Name == candidate->Name)
                return 2;
            break;
        case 4:
            if (c->VirtualChID == candidate->VirtualChID)
                return 3;
            break;
        default:
            return 0;
        }
    }
    return 0;
}

// The channel is still a child while the recording and playback hooks run; groupDevice() is null
// by the time stopChannelAlarmActions is called. The caller holds the engine mutex and deletes the
// channel afterwards.
void ZKGroupDevice::detachChannel(ZKGroupChannel *channel)
{
    ZKSubsystemHooks *hooks = subsystemHooks();
    hooks->cancelChannelRecord(channel);
    if (channel->recordStrategy)
        hooks->removeFromRecordStrategy(channel);
    hooks->takeFromPlaybackSelection(channel);
    channel->setParent(nullptr);
    hooks->stopChannelAlarmActions(channel);
}

// Leaves the database rows alone and returns the IDs from last channel to first. Only the engine
// mutex is taken, so a caller that also needs the registry mutex must lock it beforehand to keep
// the order used in removeVirtualChannel.
QList<int> ZKGroupDevice::removeAllChannels()
{
    QList<int> ids;
    {
        QMutexLocker engineLock(subsystemHooks()->recordEngineMutex());
        for (qsizetype i = m_channels.size() - 1; i >= 0; --i) {
            ZKGroupChannel *channel = m_channels.at(i);
            ids.append(int(channel->ID));
            detachChannel(channel);
            delete channel;
        }
    }
    m_channels.clear();
    return ids;
}

QList<int> ZKGroupDevice::removeVirtualChannel(qint64 virtualChId)
{
    QList<int> ids;
    // The same locks, in the same order, as every other removal: the recording worker must never
    // see a half-removed channel.
    QMutexLocker registryLock(subsystemHooks()->recordRegistryMutex());
    QMutexLocker engineLock(subsystemHooks()->recordEngineMutex());
    for (qsizetype i = 0; i < m_channels.size();) {
        ZKGroupChannel *channel = m_channels.at(i);
        if (!channel->isVirtual || channel->VirtualChID != virtualChId) {
            // The index moves on only past a channel that stays. After a removal at 1, the former
            // channel 2 sits at 1 and must be looked at next.
            ++i;
            continue;
        }
        {
            ZKGroupChannelTable table;
            table.deleteGroupChannel(channel);
        }
        ids.append(int(channel->ID));
        detachChannel(channel);
        m_channels.removeAt(i);
        delete channel;
    }
    return ids;
}

ZKGroupDevice *ZKGroupDevice::previousSibling() const
{
    const ZKGroup *g = parentGroup();
    if (!g)
        return nullptr;
    const qsizetype i = g->devices().indexOf(const_cast<ZKGroupDevice *>(this));
    return i > 0 ? g->devices().at(i - 1) : nullptr;
}

QZKFactory *ZKGroupDevice::session() const
{
    return m_device ? m_device->session() : nullptr;
}

int ZKGroupDevice::deviceStatus() const
{
    // Without a device the answer is Offline rather than NotConnected, so applyDeviceStatus keeps
    // a streaming channel as StateOfflineStreaming.
    return m_device ? m_device->status() : ZKDevice::Offline;
}

void ZKGroupDevice::repaintAll()
{
    subsystemHooks()->refreshGroupDevice(parentGroup(), this);
}

void ZKGroupDevice::applyDeviceStatus()
{
    const int status = deviceStatus();
    // Offline or logged out, its disk may be anything when it is back: the next report is logged.
    if (status != ZKDevice::Online)
        loggedDiskState = -1;
    for (ZKGroupChannel *channel : std::as_const(m_channels))
        channel->applyDeviceState(status);
    repaintAll();
}

void ZKGroupDevice::applyChannelOnlineMask(const uint32_t *words, int wordCount)
{
    for (qsizetype i = 0; i < m_channels.size(); ++i) {
        ZKGroupChannel *channel = m_channels.at(i);
        // The mask holds one bit per NO in 32-bit words: NO 37 is word 1, bit 5. A null mask or a
        // number beyond wordCount counts as offline.
        const int word = channel->NO / 32;
        const bool online = words && word < wordCount && ((words[word] >> (channel->NO % 32)) & 1);
        channel->applyDeviceState(online ? 0 : 2);
        qCDebug(lcDatabase) << "updateDevStatus ch:" << i << (online ? "online" : "offline");
    }
    repaintAll();
}

void ZKGroupDevice::setChannelOnline(int index, int channelState)
{
    if (index < 0 || index >= m_channels.size())
        return;
    ZKGroupChannel *channel = m_channels.at(index);
    // The index is the position in m_channels, not NO. Any state but 2 is applied as status 1,
    // which ends a remembered stream, whereas applyChannelOnlineMask applies 2 and keeps it.
    channel->applyDeviceState(channelState == 2 ? 0 : 1);
    subsystemHooks()->refreshChannelOf(this, channel);
}

namespace {
// Whether a channel of another device counts as online for a virtual device's status.
bool otherDeviceChannelOnline(const ZKDevice *device, int no)
{
    if (device->hasPerChannelStatus())
        return device->channelStatusState(no) == 2;
    return device->status() == ZKDevice::Online;
}
}

// The count matters only as zero or not, so one online channel is enough to make the virtual
// device Online.
void ZKGroupDevice::finishVirtualStatus(int onlineCount)
{
    if (m_device)
        m_device->setStatus(m_channels.isEmpty() || onlineCount == 0 ? ZKDevice::NotConnected
                                                                     : ZKDevice::Online);
    repaintAll();
}

// Moves only the channels of realDevice; those of other devices are merely counted, because they
// too can keep the virtual device Online. If both channels of realDevice are down and one of
// another device is online, j ends at 1. A null realDevice leaves the channel states alone and
// ends as NotConnected.
void ZKGroupDevice::applyVirtualDeviceStatus(ZKDevice *realDevice)
{
    int j = 0;
    if (realDevice) {
        const int s = realDevice->status();
        const bool perChannel = realDevice->hasPerChannelStatus();
        for (ZKGroupChannel *channel : std::as_const(m_channels)) {
            ZKDevice *d = channel->device();
            if (!d)
                continue;
            if (d == realDevice) {
                if (perChannel) {
                    const bool online = realDevice->channelStatusState(channel->NO) == 2;
                    channel->applyDeviceState(online ? 0 : 2);
                    j += online ? 1 : 0;
                } else {
                    channel->applyDeviceState(s);
                    j += s == ZKDevice::Online ? 1 : 0;
                }
            } else if (j == 0 && otherDeviceChannelOnline(d, channel->NO)) {
                // Asked only while nothing is online yet, since a further hit could not change the
                // result.
                j = 1;
            }
        }
    }
    finishVirtualStatus(j);
}

void ZKGroupDevice::setVirtualChannelOnline(ZKDevice *realDevice, int channelNo, bool online)
{
    int j = 0;
    for (ZKGroupChannel *channel : std::as_const(m_channels)) {
        ZKDevice *d = channel->device();
        if (!d)
            continue;
        if (d == realDevice && channel->NO == channelNo) {
            channel->applyDeviceState(online ? 0 : 1);
            j += online ? 1 : 0;
        } else if (d != realDevice && j == 0 && otherDeviceChannelOnline(d, channel->NO)) {
            j = 1;
        }
    }
    finishVirtualStatus(j);
}

bool ZKGroupDevice::hasChannelOfDevice(ZKDevice *device) const
{
    if (!device)
        return false;
    // For a virtual device these are the real devices behind its channels, so asking for the
    // virtual device itself finds nothing.
    for (const ZKGroupChannel *channel : m_channels) {
        if (channel->device() && channel->device()->ID == device->ID)
            return true;
    }
    return false;
}

int ZKGroupDevice::indexOfVirtualChannel(qint64 virtualChId) const
{
    for (qsizetype i = 0; i < m_channels.size(); ++i) {
        if (m_channels.at(i)->VirtualChID == virtualChId)
            return int(i);
    }
    return -1;
}

// Refuses when in doubt: a null channel, a kind out of range or an unbound channel gives false.
// For a virtual device the channel's real device decides, with NO already in its numbering.
bool ZKGroupDevice::deviceChannelRight(int kind, ZKGroupChannel *channel) const
{
    if (!channel || kind < LiveRight || kind > FourthRight)
        return false;
    const ZKDevice *d = isVirtual ? channel->device() : m_device.data();
    if (!d)
        return false;
    return d->channelPermission(kind, channel->NO);
}

// Has the opposite default to deviceChannelRight: true as long as the device has not reported this
// kind of permission. The range test must stay ahead of the indexing.
bool ZKGroupDevice::deviceAllows(int kind, ZKGroupChannel *channel) const
{
    const ZKDevice *d = !channel ? nullptr : isVirtual ? channel->device() : m_device.data();
    if (!d || kind < 0 || kind >= int(d->channelPermissions.size()) || !d->channelPermissions[size_t(kind)].reported)
        return true;
    return deviceChannelRight(kind, channel);
}

void ZKGroupDevice::forwardAlarm(const QByteArray &block, int type)
{
    if (active)
        subsystemHooks()->addAlarm(this, block, type);
}

void ZKGroupDevice::markAnalyticsData(int message)
{
    for (ZKGroupChannel *channel : std::as_const(m_channels)) {
        if (message == kPeaMessage)
            channel->peaDataReceived = true;
        else if (message == kOscMessage)
            channel->oscDataReceived = true;
    }
}

// Narrower than markAnalyticsData: the channels of a virtual device may belong to several real
// devices, and only those bound to this one are marked.
void ZKGroupDevice::markAnalyticsDataOfDevice(ZKDevice *device, int message)
{
    for (ZKGroupChannel *channel : std::as_const(m_channels)) {
        if (channel->device() != device)
            continue;
        if (message == kPeaMessage)
            channel->peaDataReceived = true;
        else if (message == kOscMessage)
            channel->oscDataReceived = true;
    }
}
