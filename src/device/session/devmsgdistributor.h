#pragma once

#include "zksubsystemhooks.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QMultiMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class GatheredNotices;
class QZKFactory;
class SoundOutput;
class ZKDevice;
class ZKGroup;
class ZKGroupChannel;
class ZKGroupDevice;
struct PlayContext;

// A repeating tick. The distributor's timers come from a factory, so tests can drive them with a
// clock of their own.
class ZKTicker
{
public:
    virtual ~ZKTicker() = default;
    virtual void start(int milliseconds) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    std::function<void()> timeout;
};
using ZKTickerFactory = std::function<std::unique_ptr<ZKTicker>(QObject *owner)>;
// Ticks from a QTimer: what the running console uses.
std::unique_ptr<ZKTicker> makeTimerTicker(QObject *owner = nullptr);

// One cached alarm: its type and the block handed on to the alarm list.
struct ZKAlarmCacheEntry
{
    int type = 0;
    QByteArray block;
};

// Where the messages of the device sessions reach the views: channel alarms are split per
// channel, cached and handed to the alarm list every 500 ms through the group devices that show
// the device; alarm sounds of subscribed devices; channel states; closing a device's channels in
// every page; open-state queries; the sequence-mode countdown; status reports.
class DevMsgDistributor : public QObject
{
    Q_OBJECT
public:
    static constexpr int kAlarmCacheMs = 500;
    static constexpr int kScreenSwitchTickMs = 1000;
    static constexpr int kAlarmBlockSize = 104;
    static constexpr int kHddBlockSize = 44;
    static constexpr int kStatusReportSize = 896;
    // Alarm types shared with the alarm list and the linkage strategies.
    static constexpr int MotionAlarmType = 0;
    static constexpr int AlarmInputType = 1;
    static constexpr int VideoLossAlarmType = 2;
    static constexpr int HddAlarmType = 3;

    explicit DevMsgDistributor(QObject *parent = nullptr, ZKTickerFactory tickers = {});
    ~DevMsgDistributor() override;

    // The instance alive now, or null.
    static DevMsgDistributor *instance();

    // Alarms.
    void handleChannelAlarm(ZKDevice *device, int code, const QByteArray &payload);
    void cacheAlarm(ZKDevice *device, const QByteArray &block, int channel, int type);
    void cacheHddAlarm(ZKDevice *device, const QByteArray &payload);
    void removeAlarmCache(ZKDevice *device);
    bool isDeviceAlarmSubscribed(ZKDevice *device) const;
    void playAlarmSound(int type);
    void setAlarmSoundEnabled(bool on);
    bool alarmSoundEnabled() const { return m_alarmSoundEnabled; }
    // The sound now kept for an alarm type, or null.
    const SoundOutput *alarmSound(int type) const;
    // Cached alarms of the device, the newest first.
    QList<ZKAlarmCacheEntry> cachedAlarms(ZKDevice *device) const;
    QList<ZKDevice *> alarmDevices() const { return m_alarmDevices; }
    void videoLossChanged(ZKDevice *device, int channel, int state);

    // Channel states and strategies.
    void updateDeviceStatus(ZKDevice *device);
    void updateDeviceViews(ZKDevice *device, bool skipDeviceRow);
    void updateChannelState(ZKDevice *device, int channel, int state);
    void updateChannelOnline(ZKDevice *device, const uint32_t *mask);
    void refreshChannelStates(ZKDevice *device);
    void notifyInAnalysis(ZKDevice *device, int kind);

    // Group devices showing a device, in tree order.
    void findGroupDevices(ZKDevice *device, QList<ZKGroupDevice *> &list, bool withVirtual) const;
    void findGroupDevicesById(qint64 id, QList<ZKGroupDevice *> &list) const;

    // Open-state queries: a channel is open while it streams live or plays back.
    static bool isChannelOpen(const ZKGroupChannel *channel);
    bool isGroupDeviceOpen(const ZKGroupDevice *groupDevice) const;
    bool isDeviceOpen(ZKDevice *device) const;
    bool isGroupOpen(const ZKGroup *group) const;
    bool isChannelOpenById(const ZKGroupDevice *groupDevice, qint64 id, int channel) const;
    bool isDeviceChannelOpen(qint64 id, int channel) const;
    bool isDeviceOpenById(qint64 id) const;

    // Closing channels in every view; the end of a device's session (closeChannelsOfDevice)
    // leaves local playback of the PC's recordings playing.
    void closeChannel(ZKGroupChannel *channel);
    void closeGroupDevice(ZKGroupDevice *groupDevice);
    void closeChannelsOfDevice(ZKDevice *device);
    void closeDeviceChannels(ZKDevice *device) { closeChannelsOfDevice(device); }
    void closeGroup(ZKGroup *group);
    void findVirtualChannelViews(qint64 deviceId, qint64 virtualChannelId);

    // Why a device cannot be used: the devices that give the same reason within
    // kDeviceNoticeGatherMs of the first make one notice naming them.
    static constexpr int kDeviceNoticeGatherMs = 2000;
    // Devices a gathered notice names before it counts the rest.
    static constexpr int kNamedDevices = 3;
    void deviceNotice(ZKDevice *device, const QString &reason);
    // The gathered notice of several devices for one reason: their names in order, the reason
    // as told of several devices (severalReason).
    static QString gatheredDeviceNotice(const QStringList &names, const QString &reason);
    // A reason that speaks of "the device", as it reads for several devices.
    static QString severalReason(const QString &reason);

    // Stream-stop notices.
    void onLiveStreamStopped(ZKDevice *device);
    void onPlaybackStopped();

    // Sound of players.
    void openChannelSound(QZKFactory *handle, PlayContext *playContext, int value);
    void closeOtherSounds();

    // Sequence-mode countdown.
    void startScreenSwitch(int milliseconds);
    void stopScreenSwitch();
    int screenSwitchRemain() const { return m_screenSwitchRemain; }

    // Status reports.
    void updateLiveCellIcons(const QByteArray &report, ZKDevice *device);
    void cacheStatusReport(const QByteArray &report, ZKDevice *device);
    void setExpectedReportCount(int count);
    void countLastRecordReport();
    // Writes the kept reports to a new report file; its path, or empty when none was written.
    QString writeStatusReport();
    bool allStatusReportsIn() const { return m_allStatusReportsIn; }
    bool allChannelRecordsIn() const { return m_allChannelRecordsIn; }
    QList<ZKDevice *> reportDevices() const { return m_reportDevices; }

    // The six report-file lines of one device (without line ends), at the given local time.
    static QStringList statusReportLines(ZKDevice *device, const QByteArray &report, const QDateTime &now);
    // The marker switches, in order, for a live cell showing channel n of a device of this kind:
    // every marker off, then what the report sets. The report is the full 896-byte copy of an
    // answer of `length` bytes.
    static QList<ZKCellMarker> cellMarkers(const QByteArray &report, int length, int deviceKind, int n);

signals:
    void multiScreenSwitchRequest();
    void screenSwitchRemainTick(int remain);
    void syncAllScreenSwitchRequest();
    void closeSoundRequest();
    void StatusReportAllGet();
    void LastReportAllGet();

public slots:
    void processAlarmCache();
    void processScreenSwitch();

private:
    bool m_allStatusReportsIn = false;
    bool m_allChannelRecordsIn = false;
    std::unique_ptr<ZKTicker> m_alarmCacheTimer;
    QList<ZKDevice *> m_alarmDevices;
    QMultiMap<ZKDevice *, ZKAlarmCacheEntry> m_alarmCache;
    int m_expectedReportCount = 0;
    int m_channelRecordReplies = 0;
    QList<ZKDevice *> m_reportDevices;
    QMap<ZKDevice *, QByteArray> m_statusReports;
    std::unique_ptr<ZKTicker> m_screenSwitchTimer;
    int m_screenSwitchPeriod = 0;
    int m_screenSwitchRemain = 0;
    std::map<int, SoundOutput *> m_alarmSounds;
    bool m_alarmSoundEnabled = false;
    std::unique_ptr<GatheredNotices> m_deviceNotices;
    std::unique_ptr<class DistributorHooks> m_hooks;
};
