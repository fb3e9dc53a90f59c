/*
 * Takes what the device sessions report through the installed hooks and turns it into changes in
 * the tree, the live and playback views, the alarm list and the sound output. Channel and disk
 * alarms collect in a cache that a repeating tick, or a device status update, hands to the group
 * devices showing the device. Most other calls look up those group devices in the groups model and
 * act on each, or pass through subsystemHooks() to the panes. A second tick drives the
 * screen-switch countdown. The hooks are installed last in the constructor and removed first in
 * the destructor, so sessions reach only a complete object.
 */
#include "devmsgdistributor.h"
#include "sessionhelpers.h"
#include "common/zklogcategories.h"

#include "zkdevice.h"
#include "zkdevicemessages.h"

#include "common/appconfig.h"
#include "common/gatherednotices.h"
#include "common/uitexttable.h"
#include "db/zkdatabase.h"
#include "db/zkdevicesmodel.h"
#include "db/zkgroup.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "db/zkgroupsmodel.h"
#include "device/sdk/qzkadapter.h"
#include "device/sdk/zkrequests.h"
#include "platform/soundoutput.h"

#include <QDebug>
#include <QHash>
#include <QSet>
#include <QTimer>
#include <QtEndian>

namespace {
// Set by the constructor and cleared by the destructor. When a second distributor is built, it
// takes the place of the first here.
DevMsgDistributor *g_instance = nullptr;

// Message codes of the three channel alarms. handleChannelAlarm maps them to alarm types and drops
// a call with another code.
constexpr int kVideoLossCode = 189;
constexpr int kMotionCode = 191;
constexpr int kAlarmInputCode = 192;
constexpr int kVideoLossText = 2186;
constexpr int kVideoLossNoticeMs = 10000;
constexpr int kLiveStoppedText = 1766;
constexpr int kPlaybackStoppedText = 1767;
constexpr int kMoreDevicesText = 8720; // "%1 and %2 more devices"
constexpr int kOneMoreDeviceText = 8910; // "%1 and one more device"
// A reason told of one device ("the device cannot be connected") and as told of several.
struct PluralReason
{
    int one;
    int several;
};
// Each row pairs the text number of a reason told of one device with the one told of several.
// severalReason compares the texts themselves, so a row matches only when the reason is exactly
// what uiText gives for its first number.
constexpr PluralReason kPluralReasons[] = {
    {441, 8900}, {442, 8901}, {443, 8902}, {440, 8903}, {7721, 8904},
    {7722, 8905}, {8423, 8906}, {8424, 8907}, {8425, 8908}, {3870, 8909},
};


void setWordAt(QByteArray &data, int offset, uint32_t value)
{
    // A word that would not fit whole is left out, so a short block is never written past its end:
    // in 104 bytes the last offset accepted is 100.
    if (offset >= 0 && offset + 4 <= data.size())
        qToLittleEndian<uint32_t>(value, data.data() + offset);
}

// The channel count the device reported, or the stored one when it reported none.
int channelCountOf(const ZKDevice *device)
{
    const int reported = device->devInfo.byte(ZKDevInfoRecord::kTotalChannels);
    // A reported count of 0 means the device told none. The stored number is capped while still
    // unsigned, so a huge value cannot turn negative in the cast to int.
    return reported > 0 ? reported : int(qMin<unsigned>(device->ChannelNum, ZKDevice::kMaxChannels));
}

// Sound bit of an alarm type in a channel's word of alarmSoundMask.
uint32_t soundBitOf(int type)
{
    // These bits are not the type numbers: video loss is type 2 and bit 2, but motion is type 0
    // and bit 1, and alarm input is type 1 and bit 4. An unlisted type, such as the disk alarm,
    // gives 0 and so never matches a channel's sound bits.
    switch (type) {
    case DevMsgDistributor::MotionAlarmType: return 1;
    case DevMsgDistributor::AlarmInputType: return 4;
    case DevMsgDistributor::VideoLossAlarmType: return 2;
    default: return 0;
    }
}
} // namespace

// The calls of the device sessions that the distributor answers.
class DistributorHooks : public ZKChainedHooks
{
public:
    // The pointer is not owned. The distributor owns this object and uninstalls it before it goes,
    // so the pointer stays valid while the hooks are in the chain.
    explicit DistributorHooks(DevMsgDistributor *d) : m_d(d) {}
    void updateDeviceViews(ZKDevice *d, bool r) override { m_d->updateDeviceViews(d, r); }
    void updateDeviceStatus(ZKDevice *d) override { m_d->updateDeviceStatus(d); }
    void handleChannelAlarm(ZKDevice *d, int c, const QByteArray &b) override { m_d->handleChannelAlarm(d, c, b); }
    void cacheHddAlarm(ZKDevice *d, const QByteArray &b) override { m_d->cacheHddAlarm(d, b); }
    void notifyInAnalysis(ZKDevice *d, int m) override { m_d->notifyInAnalysis(d, m); }
    void updateChannelState(ZKDevice *d, int c, int s) override { m_d->updateChannelState(d, c, s); }
    void updateChannelOnline(ZKDevice *d, const uint32_t *m) override { m_d->updateChannelOnline(d, m); }
    void refreshChannelStates(ZKDevice *d) override { m_d->refreshChannelStates(d); }
    // Passed on as well: every view on the session must let go before it closes, whichever
    // subsystem installed its hooks first.
    void closeDeviceChannels(ZKDevice *d) override
    {
        m_d->closeDeviceChannels(d);
        next()->closeDeviceChannels(d);
    }
    void closeChannelViews(ZKDevice *d, qint64 v) override
    {
        // The channel is looked up by the device's ID, so without a device there is nothing to
        // search for.
        if (d)
            m_d->findVirtualChannelViews(d->ID, v);
    }
    void onLiveStreamStopped(ZKDevice *d) override { m_d->onLiveStreamStopped(d); }
    void onPlaybackStopped() override { m_d->onPlaybackStopped(); }
    void updateLiveCellIcons(const QByteArray &r, ZKDevice *d) override { m_d->updateLiveCellIcons(r, d); }
    void cacheStatusReport(const QByteArray &r, ZKDevice *d) override { m_d->cacheStatusReport(r, d); }
    void countLastRecordReport() override { m_d->countLastRecordReport(); }
    void deviceNotice(ZKDevice *d, const QString &reason) override { m_d->deviceNotice(d, reason); }

private:
    DevMsgDistributor *m_d;
};

namespace {

class QtTicker : public ZKTicker
{
public:
    QtTicker()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // Calling an empty std::function throws, so a tick without a handler is passed over.
            if (timeout)
                timeout();
        });
    }
    void start(int milliseconds) override { m_timer.start(milliseconds); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

} // namespace

std::unique_ptr<ZKTicker> makeTimerTicker(QObject *)
{
    // The owner argument is not used: the ticker belongs to whoever holds the returned pointer.
    return std::make_unique<QtTicker>();
}

DevMsgDistributor::DevMsgDistributor(QObject *parent, ZKTickerFactory tickers)
    : QObject(parent)
    , m_deviceNotices(std::make_unique<GatheredNotices>(
          kDeviceNoticeGatherMs, GatheredNotices::ForgetWhenTold,
          [](int, const QString &reason, const QStringList &names) { return gatheredDeviceNotice(names, reason); },
          [](const QString &text) { subsystemHooks()->toast(text); }))
    , m_hooks(std::make_unique<DistributorHooks>(this))
{
    if (!tickers)
        tickers = makeTimerTicker;
    m_alarmCacheTimer = tickers(this);
    m_screenSwitchTimer = tickers(this);
    // Both handlers are set before a ticker starts. The alarm tick then runs for the whole life of
    // the distributor, while the screen-switch tick waits for startScreenSwitch.
    m_alarmCacheTimer->timeout = [this] { processAlarmCache(); };
    m_screenSwitchTimer->timeout = [this] { processScreenSwitch(); };
    m_alarmCacheTimer->start(kAlarmCacheMs);
    g_instance = this;
    m_hooks->install();
}

DevMsgDistributor::~DevMsgDistributor()
{
    // The hooks leave the chain before anything else is torn down, so a session call cannot arrive
    // while the timers and sounds are going.
    m_hooks->uninstall();
    // A newer distributor may have taken the pointer over, and then it must stay as it is.
    if (g_instance == this)
        g_instance = nullptr;
    m_alarmCacheTimer->stop();
    m_screenSwitchTimer->stop();
    for (auto &[type, sound] : m_alarmSounds)
        delete sound;
    m_alarmSounds.clear();
}

void DevMsgDistributor::deviceNotice(ZKDevice *device, const QString &reason)
{
    // Without a device there is no name to gather under, so the reason is shown at once and on its
    // own.
    if (!device) {
        subsystemHooks()->toast(reason);
        return;
    }
    // A fleet that goes with the network fails within moments: one notice per reason, naming
    // the devices whole.
    m_deviceNotices->raise(reason, device, device->Name, device->toastName() + reason, severalReason(reason));
}

QString DevMsgDistributor::severalReason(const QString &reason)
{
    // A reason that is not in the table comes back unchanged and serves for one device and for
    // several alike.
    for (const PluralReason &plural : kPluralReasons) {
        if (reason == uiText(plural.one))
            return uiText(plural.several);
    }
    return reason;
}

QString DevMsgDistributor::gatheredDeviceNotice(const QStringList &names, const QString &reason)
{
    const QString named = GatheredNotices::nameSome(names, kNamedDevices, uiText(kMoreDevicesText),
                                                        uiText(kOneMoreDeviceText));
    // The connection reasons follow a name with their own colon.
    return reason.startsWith(QLatin1Char(':')) ? named + reason : named + QStringLiteral(": ") + reason;
}

DevMsgDistributor *DevMsgDistributor::instance()
{
    return g_instance;
}

// ---------------------------------------------------------------------------------------------
// Channel alarms and their cache

void DevMsgDistributor::handleChannelAlarm(ZKDevice *device, int code, const QByteArray &payload)
{
    int type = -1;
    if (code == kVideoLossCode)
        type = VideoLossAlarmType;
    else if (code == kMotionCode)
        type = MotionAlarmType;
    else if (code == kAlarmInputCode)
        type = AlarmInputType;
    if (type < 0 || !device)
        return;
    // Both payload forms need their first two words: channel and state in the single form, channel
    // mask and state mask in the other.
    if (payload.size() < 8) {
        qWarning() << "alarm" << code << "of" << device->Name << "refused: only" << payload.size() << "bytes";
        return;
    }
    const int count = qMin(channelCountOf(device), int(ZKDevice::kMaxChannels));

    // The alarm is cached before the video loss state changes. The block is the caller's own for
    // this channel, for the alarm list reads the channel and state from it.
    auto deliver = [&](int channel, int state, QByteArray block) {
        qCDebug(lcDevice) << "alarm type:" << type << "channel:" << channel << "status:" << state;
        cacheAlarm(device, block, channel, type);
        if (type == VideoLossAlarmType)
            videoLossChanged(device, channel, state);
    };

    // This device flag decides how the payload is read. When it is clear, the message tells of one
    // channel, with its zero-based number at offset 0 and its state at 4. When it is set, the same
    // words are bit masks over channels 0 to 31.
    if (!device->devInfo.bit(ZKDevInfoRecord::kChannelFlags247, 2)) {
        const int channel = int(wordAt(payload, 0));
        const int state = int(wordAt(payload, 4));
        if (channel < 0 || channel >= count) {
            qWarning() << "alarm" << code << "of" << device->Name << "refused: channel" << channel
                       << "of" << count;
            return;
        }
        deliver(channel, state, payload);
        return;
    }

    const uint32_t lowChannels = wordAt(payload, 0);
    // With 16 channels and a mask of 0x10001, the shift leaves 1 and the warning is given; the
    // loop below still delivers channel 0. The test for fewer than 32 is needed because shifting a
    // 32-bit value by 32 or more is undefined.
    if (count < 32 && (lowChannels >> count) != 0)
        qWarning() << "alarm" << code << "of" << device->Name << "names channels beyond its" << count
                   << "channels; they are ignored";
    bool truncated = false;
    for (int n = 0; n < count; ++n) {
        uint32_t channels = lowChannels;
        uint32_t states = wordAt(payload, 4);
        if (n >= 32) {
            // Channels from 32 on have their masks further back. Channel 40 is in group 1, so its
            // channel mask is at 28, its state mask at 60 and its bit is 8; the payload must then
            // have at least 64 bytes.
            const int channelOffset = 24 + 4 * (n / 32);
            const int stateOffset = 56 + 4 * (n / 32);
            // Checking the state word is enough, since the channel word lies 32 bytes before it.
            // Later groups lie further back still, so the loop can end here; the channels already
            // delivered stand.
            if (stateOffset + 4 > payload.size()) {
                truncated = true;
                break;
            }
            channels = wordAt(payload, channelOffset);
            states = wordAt(payload, stateOffset);
        }
        const int bit = n % 32;
        // Only channels named in the channel mask are delivered. With channels 0x5 and states 0x4,
        // channel 0 is delivered with state 0 and channel 2 with state 1, while channel 1 is left
        // as it was.
        if (!((channels >> bit) & 1u))
            continue;
        const int state = int((states >> bit) & 1u);
        // Each channel gets its own zero-filled copy of fixed size, whose first two words are
        // rewritten from masks to this channel's number and state. The alarm list can then read it
        // like a message of the single form.
        QByteArray block(kAlarmBlockSize, '\0');
        std::copy_n(payload.constData(), qMin<qsizetype>(payload.size(), kAlarmBlockSize), block.data());
        setWordAt(block, 0, uint32_t(n));
        setWordAt(block, 4, uint32_t(state));
        deliver(n, state, block);
    }
    if (truncated)
        qWarning() << "alarm" << code << "of" << device->Name << "is" << payload.size()
                   << "bytes: channels from 32 on are not in it";
}

void DevMsgDistributor::cacheAlarm(ZKDevice *device, const QByteArray &block, int channel, int type)
{
    if (!device)
        return;
    // The cache and m_alarmDevices are filled together and taken together: a device is in the list
    // exactly when it has entries. The list keeps the order in which devices first raised an
    // alarm, which the map, sorted by pointer, does not.
    m_alarmCache.insert(device, ZKAlarmCacheEntry{type, block});
    if (!m_alarmDevices.contains(device))
        m_alarmDevices.append(device);
    // Caching does not depend on a subscription, but the sound does: a device that no active group
    // device shows stays silent.
    if (!isDeviceAlarmSubscribed(device))
        return;
    // The channel's own sound bits decide, as updateDeviceViews last set them. Editions 11 and 18
    // sound for every type that has a file, whatever the bits say.
    const bool wanted = (device->alarmSoundBits(channel) & soundBitOf(type)) != 0;
    if (wanted || edition(11) || edition(18))
        playAlarmSound(type);
}

void DevMsgDistributor::cacheHddAlarm(ZKDevice *device, const QByteArray &payload)
{
    if (!device)
        return;
    if (payload.isEmpty()) {
        qWarning() << "disk alarm of" << device->Name << "refused: no data";
        return;
    }
    // The block has a fixed size whatever the device sent: a shorter payload is padded with zeros
    // and a longer one is cut. A disk alarm belongs to no channel, so no sound bits are checked
    // and no sound is played.
    QByteArray block(kHddBlockSize, '\0');
    std::copy_n(payload.constData(), qMin<qsizetype>(payload.size(), kHddBlockSize), block.data());
    m_alarmCache.insert(device, ZKAlarmCacheEntry{HddAlarmType, block});
    if (!m_alarmDevices.contains(device))
        m_alarmDevices.append(device);
}

QList<ZKAlarmCacheEntry> DevMsgDistributor::cachedAlarms(ZKDevice *device) const
{
    // Holds only what has come in since the last processAlarmCache, which empties the cache.
    return m_alarmCache.values(device);
}

void DevMsgDistributor::processAlarmCache()
{
    if (m_alarmDevices.isEmpty())
        return;
    // Taken first: an alarm list reacting to an alarm may feed the cache again.
    const QList<ZKDevice *> devices = std::exchange(m_alarmDevices, {});
    const QMultiMap<ZKDevice *, ZKAlarmCacheEntry> cache = std::exchange(m_alarmCache, {});
    for (ZKDevice *device : devices) {
        QList<ZKGroupDevice *> shown;
        // Virtual group devices are included, so an alarm reaches them through a channel they
        // borrow from the device. If nothing shows the device, its entries are dropped here, as
        // the cache was already emptied.
        findGroupDevices(device, shown, true);
        const QList<ZKAlarmCacheEntry> entries = cache.values(device); // newest first
        for (const ZKAlarmCacheEntry &entry : entries)
            for (ZKGroupDevice *gd : std::as_const(shown))
                gd->forwardAlarm(entry.block, entry.type);
    }
}

void DevMsgDistributor::removeAlarmCache(ZKDevice *device)
{
    // A kept status report of a device that goes is dropped with its alarms.
    m_statusReports.remove(device);
    m_reportDevices.removeOne(device);
    // A device missing from the list has no cached alarms either, so there is nothing more to
    // drop.
    if (!m_alarmDevices.contains(device))
        return;
    qCDebug(lcDevice) << "mAlarmCache.remove(realDev);";
    m_alarmCache.remove(device);
    m_alarmDevices.removeOne(device);
}

bool DevMsgDistributor::isDeviceAlarmSubscribed(ZKDevice *device) const
{
    const ZKGroupsModel *groups = ZKGroupsModel::instance();
    if (!groups || !device)
        return false;
    for (const ZKGroup *group : groups->groups()) {
        for (const ZKGroupDevice *gd : group->devices()) {
            // An inactive group device does not count. A virtual one counts for each device it has
            // a channel of.
            if (!gd->active)
                continue;
            if (!gd->isVirtual && gd->device() == device)
                return true;
            if (gd->isVirtual && gd->hasChannelOfDevice(device))
                return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Alarm sounds

void DevMsgDistributor::playAlarmSound(int type)
{
    AppConfig *config = AppConfig::instance();
    QString file;
    if (config) {
        if (type == MotionAlarmType)
            file = config->soundMotionDetection.value();
        else if (type == AlarmInputType)
            file = config->soundAlarmInput.value();
        else if (type == VideoLossAlarmType)
            file = config->soundVideoException.value();
    }
    // Without an audio output the sound plays on the silent backend, which keeps the same state.
    if (!m_alarmSoundEnabled || file.isEmpty())
        return;
    // At most one sound is kept per type, so a repeated alarm starts its sound afresh, while
    // sounds of different types may overlap.
    if (auto it = m_alarmSounds.find(type); it != m_alarmSounds.end()) {
        it->second->stop();
        delete it->second;
        m_alarmSounds.erase(it);
    }
    auto *sound = new SoundOutput(this);
    if (!sound->play(file)) {
        qCDebug(lcDevice) << "alarm sound" << type << "not played:" << file;
        delete sound;
        return;
    }
    // Only a sound that started is kept, so alarmSound gives null after a failed start.
    m_alarmSounds[type] = sound;
    qCDebug(lcDevice) << "alarm sound" << type << file;
}

void DevMsgDistributor::setAlarmSoundEnabled(bool on)
{
    m_alarmSoundEnabled = on;
    if (on)
        return;
    // Turning sounds off silences those playing at once. Turning them on starts nothing until the
    // next alarm.
    for (auto &[type, sound] : m_alarmSounds) {
        sound->stop();
        delete sound;
    }
    m_alarmSounds.clear();
}

const SoundOutput *DevMsgDistributor::alarmSound(int type) const
{
    auto it = m_alarmSounds.find(type);
    // The pointer is valid only until the type is played again, sounds are turned off or the
    // distributor goes.
    return it == m_alarmSounds.end() ? nullptr : it->second;
}

void DevMsgDistributor::videoLossChanged(ZKDevice *device, int channel, int state)
{
    ZKSubsystemHooks *hooks = subsystemHooks();
    const bool pane = hooks->liveVideoLossPane(device, channel);
    // The state is stored on the device even when no live pane shows the channel; only the notice
    // and the pane's mark depend on one.
    device->setChannelVideoLoss(channel, uint8_t(state));
    if (!pane)
        return;
    // The notice is given for the loss, not for the recovery, and counts channels from 1: channel
    // 0 is told as 1.
    if (state == 1 && edition(55))
        hooks->notice(uiText(kVideoLossText).arg(channel + 1), 0, kVideoLossNoticeMs);
    hooks->setLiveVideoLoss(device, channel, state != 0);
}

// ---------------------------------------------------------------------------------------------
// Channel states, strategies and the tree

void DevMsgDistributor::findGroupDevices(ZKDevice *device, QList<ZKGroupDevice *> &list, bool withVirtual) const
{
    const ZKGroupsModel *groups = ZKGroupsModel::instance();
    if (!groups || !device)
        return;
    // Matches are appended and the caller's list is not cleared first. Without withVirtual, only
    // group devices that stand for the device itself are found.
    for (const ZKGroup *group : groups->groups()) {
        for (ZKGroupDevice *gd : group->devices()) {
            if (!gd->isVirtual) {
                if (gd->device() == device)
                    list.append(gd);
            } else if (withVirtual && gd->hasChannelOfDevice(device) && !list.contains(gd)) {
                list.append(gd);
            }
        }
    }
}

void DevMsgDistributor::findGroupDevicesById(qint64 id, QList<ZKGroupDevice *> &list) const
{
    const ZKGroupsModel *groups = ZKGroupsModel::instance();
    if (!groups)
        return;
    for (const ZKGroup *group : groups->groups())
        for (ZKGroupDevice *gd : group->devices())
            if (gd->device() && gd->device()->ID == id)
                list.append(gd);
}

void DevMsgDistributor::updateDeviceStatus(ZKDevice *device)
{
    QList<ZKGroupDevice *> list;
    findGroupDevices(device, list, true);
    for (ZKGroupDevice *gd : std::as_const(list)) {
        if (gd->isVirtual)
            gd->applyVirtualDeviceStatus(device);
        else
            gd->applyDeviceStatus();
    }
    // Cached alarms are handed on now, after the new status is applied, instead of waiting for the
    // next tick.
    processAlarmCache();
}

void DevMsgDistributor::updateDeviceViews(ZKDevice *device, bool skipDeviceRow)
{
    if (!device)
        return;
    if (!skipDeviceRow)
        if (ZKDevicesModel *devices = ZKDevicesModel::instance())
            devices->refreshDevice(device);
    if (!ZKGroupsModel::instance())
        return;

    // Which alarm types of each strategy sound, and which strategy each channel follows.
    QHash<qint64, uint32_t> strategySounds;
    QHash<qint64, qint64> channelStrategies;
    {
        // The inner scope ends the database object's life before the group devices are walked.
        ZKDatabase db;
        if (db.exec(QStringLiteral("SELECT StrategyID, AlarmType FROM TAlarmConfig WHERE TriggerSound <> 0"), {},
                    "updateDeviceViews")) {
            // A strategy has one row per alarm type, so the bits are combined: motion and video
            // loss give 1 | 2 = 3.
            while (db.query.next())
                strategySounds[db.query.value(0).toLongLong()] |= soundBitOf(db.query.value(1).toInt());
        }
        if (db.exec(QStringLiteral("SELECT ChannelID, StrategyID FROM TChannelAlarmStrategy"), {},
                    "updateDeviceViews")) {
            while (db.query.next()) {
                const qint64 channel = db.query.value(0).toLongLong();
                if (!channelStrategies.contains(channel)) // the first assignment counts
                    channelStrategies.insert(channel, db.query.value(1).toLongLong());
            }
        }
    }

    // Each channel number's word is built afresh from the strategies its channels follow now,
    // so a channel whose new strategy has no sound stops sounding.
    QHash<int, uint32_t> words;
    QList<ZKGroupDevice *> list;
    findGroupDevices(device, list, true);
    for (ZKGroupDevice *gd : std::as_const(list)) {
        for (ZKGroupChannel *channel : std::as_const(gd->channels())) {
            auto it = channelStrategies.constFind(channel->ID);
            if (it == channelStrategies.constEnd())
                continue;
            // The strategy is stored on every assigned channel of the group device, but in a
            // virtual one only this device's channels go into the sound words.
            channel->alarmStrategyID = it.value();
            if (gd->isVirtual && channel->device() != device)
                continue;
            // A channel number shown in several groups gets the sounds of all its strategies: 1
            // and 4 give 5. A strategy without sound adds 0 but still creates the entry, and that
            // is what clears old bits below.
            words[channel->NO] |= strategySounds.value(it.value());
        }
    }
    for (auto it = words.constBegin(); it != words.constEnd(); ++it)
        device->setAlarmSoundBits(it.key(), it.value());
}

void DevMsgDistributor::updateChannelState(ZKDevice *device, int channel, int state)
{
    QList<ZKGroupDevice *> list;
    findGroupDevices(device, list, true);
    for (ZKGroupDevice *gd : std::as_const(list)) {
        if (gd->isVirtual)
            gd->setVirtualChannelOnline(device, channel, state);
        else
            gd->setChannelOnline(channel, state);
    }
}

void DevMsgDistributor::updateChannelOnline(ZKDevice *device, const uint32_t *mask)
{
    QList<ZKGroupDevice *> list;
    findGroupDevices(device, list, true);
    for (ZKGroupDevice *gd : std::as_const(list)) {
        // A virtual group device takes its states from the device, not from the mask, so it is
        // updated even when the mask is null; the others are then left unchanged.
        if (gd->isVirtual)
            gd->applyVirtualDeviceStatus(device);
        else if (mask)
            gd->applyChannelOnlineMask(mask);
    }
}

void DevMsgDistributor::refreshChannelStates(ZKDevice *device)
{
    QList<ZKGroupDevice *> list;
    findGroupDevices(device, list, true);
    for (ZKGroupDevice *gd : std::as_const(list))
        for (ZKGroupChannel *channel : std::as_const(gd->channels()))
            channel->emitLoginSuccess();
}

void DevMsgDistributor::notifyInAnalysis(ZKDevice *device, int kind)
{
    QList<ZKGroupDevice *> list;
    findGroupDevices(device, list, true);
    for (ZKGroupDevice *gd : std::as_const(list)) {
        if (gd->isVirtual)
            gd->markAnalyticsDataOfDevice(device, kind);
        else
            gd->markAnalyticsData(kind);
    }
}

// ---------------------------------------------------------------------------------------------
// Open-state queries

bool DevMsgDistributor::isChannelOpen(const ZKGroupChannel *channel)
{
    if (!channel)
        return false;
    auto open = [](int state) {
        return state == ZKGroupChannel::StateStreaming || state == ZKGroupChannel::StateOfflineStreaming;
    };
    // Either side is enough: a channel that only plays back counts as open, and so does one
    // streaming in the offline state.
    return open(channel->liveState()) || open(channel->playbackState());
}

bool DevMsgDistributor::isGroupDeviceOpen(const ZKGroupDevice *groupDevice) const
{
    if (!groupDevice)
        return false;
    for (const ZKGroupChannel *channel : groupDevice->channels())
        if (isChannelOpen(channel))
            return true;
    return false;
}

bool DevMsgDistributor::isDeviceOpen(ZKDevice *device) const
{
    QList<ZKGroupDevice *> list;
    // Virtual group devices are left out: one of those may be open through a channel of another
    // device.
    findGroupDevices(device, list, false);
    for (const ZKGroupDevice *gd : std::as_const(list))
        if (isGroupDeviceOpen(gd))
            return true;
    return false;
}

bool DevMsgDistributor::isGroupOpen(const ZKGroup *group) const
{
    if (!group)
        return false;
    for (const ZKGroupDevice *gd : group->devices())
        if (isGroupDeviceOpen(gd))
            return true;
    return false;
}

bool DevMsgDistributor::isChannelOpenById(const ZKGroupDevice *groupDevice, qint64 id, int channel) const
{
    if (!groupDevice)
        return false;
    // The device is compared for each channel, since the channels of one group device may belong
    // to different devices and the number alone would not tell them apart.
    for (const ZKGroupChannel *c : groupDevice->channels())
        if (c->device() && c->device()->ID == id && int(c->NO) == channel && isChannelOpen(c))
            return true;
    return false;
}

bool DevMsgDistributor::isDeviceChannelOpen(qint64 id, int channel) const
{
    QList<ZKGroupDevice *> list;
    findGroupDevicesById(id, list);
    for (const ZKGroupDevice *gd : std::as_const(list))
        if (isChannelOpenById(gd, id, channel))
            return true;
    return false;
}

bool DevMsgDistributor::isDeviceOpenById(qint64 id) const
{
    QList<ZKGroupDevice *> list;
    findGroupDevicesById(id, list);
    for (const ZKGroupDevice *gd : std::as_const(list))
        if (isGroupDeviceOpen(gd))
            return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// Closing channels in every view

namespace {
// The live panes, remote playback and the live screen's remembered channels let the channel go;
// local playback only when asked, for it plays files from the PC's disk, not the device's streams.
void closeChannelIn(ZKSubsystemHooks *hooks, ZKGroupChannel *channel, bool localPlaybackToo)
{
    hooks->stopLiveChannel(channel);
    hooks->stopPlaybackChannel(channel);
    if (localPlaybackToo)
        hooks->stopLocalPlaybackChannel(channel);
    hooks->forgetRememberedChannel(channel);
}
} // namespace

void DevMsgDistributor::closeChannel(ZKGroupChannel *channel)
{
    if (!channel)
        return;
    closeChannelIn(subsystemHooks(), channel, true);
}

void DevMsgDistributor::closeGroupDevice(ZKGroupDevice *groupDevice)
{
    if (!groupDevice)
        return;
    // The loop runs over its own copy of the list, so it stays valid if closing a channel changes
    // the group device's list.
    const QList<ZKGroupChannel *> channels = groupDevice->channels();
    for (ZKGroupChannel *channel : channels)
        closeChannel(channel);
}

// The device's session ends (logged out, or gone to log in again): what streams from the device
// stops, but the recordings the PC made of it play on in local playback.
void DevMsgDistributor::closeChannelsOfDevice(ZKDevice *device)
{
    QList<ZKGroupDevice *> list;
    findGroupDevices(device, list, false);
    ZKSubsystemHooks *hooks = subsystemHooks();
    for (ZKGroupDevice *gd : std::as_const(list)) {
        const QList<ZKGroupChannel *> channels = gd->channels();
        for (ZKGroupChannel *channel : channels)
            closeChannelIn(hooks, channel, false);
    }
}

void DevMsgDistributor::closeGroup(ZKGroup *group)
{
    if (!group)
        return;
    const QList<ZKGroupDevice *> devices = group->devices();
    for (ZKGroupDevice *gd : devices)
        closeGroupDevice(gd);
}

void DevMsgDistributor::findVirtualChannelViews(qint64 deviceId, qint64 virtualChannelId)
{
    // An ID of -1 stands for none and must not match entries that carry the same value.
    if (deviceId == -1 || virtualChannelId == -1)
        return;
    const ZKGroupsModel *groups = ZKGroupsModel::instance();
    if (!groups)
        return;
    QList<ZKGroupChannel *> found;
    for (const ZKGroup *group : groups->groups())
        for (const ZKGroupDevice *gd : group->devices())
            if (gd->isVirtual && gd->DeviceID == deviceId)
                for (ZKGroupChannel *channel : gd->channels())
                    if (channel->isVirtual && channel->VirtualChID == virtualChannelId)
                        found.append(channel);
    // Closing starts only after the search has ended, so the views' reactions cannot disturb the
    // walk through the groups.
    for (ZKGroupChannel *channel : std::as_const(found))
        closeChannel(channel);
}

// ---------------------------------------------------------------------------------------------
// Stream-stop notices and player sound

void DevMsgDistributor::onLiveStreamStopped(ZKDevice *device)
{
    ZKSubsystemHooks *hooks = subsystemHooks();
    hooks->toast(uiText(kLiveStoppedText));
    hooks->stopLiveMainStreams(device);
    hooks->stopAllPlayback();
}

void DevMsgDistributor::onPlaybackStopped()
{
    ZKSubsystemHooks *hooks = subsystemHooks();
    hooks->toast(uiText(kPlaybackStoppedText));
    hooks->stopPlaybackAndDownloads();
}

void DevMsgDistributor::openChannelSound(QZKFactory *handle, PlayContext *playContext, int value)
{
    if (!handle || !playContext)
        return;
    QZKAdapterOpenSound(handle, playContext->instance, value, 0);
    const AppConfig *config = AppConfig::instance();
    // Unless several sounds at once are allowed, opening one asks the others to close. A missing
    // configuration counts as not allowed.
    if (!config || !config->enableMultiSound.value())
        closeOtherSounds();
}

void DevMsgDistributor::closeOtherSounds()
{
    emit closeSoundRequest();
    subsystemHooks()->refreshLiveSoundButtons();
}

// ---------------------------------------------------------------------------------------------
// Sequence-mode countdown

void DevMsgDistributor::startScreenSwitch(int milliseconds)
{
    // Whole seconds only: 2500 ms gives a period of 2, and anything under 1000 ms is refused and
    // leaves a running countdown as it is.
    const int period = milliseconds / 1000;
    if (period <= 0)
        return;
    m_screenSwitchPeriod = period;
    m_screenSwitchRemain = period;
    m_screenSwitchTimer->start(kScreenSwitchTickMs);
    emit syncAllScreenSwitchRequest();
}

void DevMsgDistributor::processScreenSwitch()
{
    // With a period of 3 the ticks tell 2, 1 and 0. On 0 the count goes back to 3 before the
    // switch is requested, so a listener that reads screenSwitchRemain then sees the new round.
    --m_screenSwitchRemain;
    emit screenSwitchRemainTick(m_screenSwitchRemain);
    if (m_screenSwitchRemain <= 0) {
        m_screenSwitchRemain = m_screenSwitchPeriod;
        emit multiScreenSwitchRequest();
    }
}

void DevMsgDistributor::stopScreenSwitch()
{
    if (m_screenSwitchTimer->isActive())
        m_screenSwitchTimer->stop();
    // The -1 tells listeners that no countdown runs, a value the ticks do not reach as they
    // restart at 0. It is sent even when the timer was already stopped.
    emit screenSwitchRemainTick(-1);
}
