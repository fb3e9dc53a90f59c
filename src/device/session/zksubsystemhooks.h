#pragma once

#include <QByteArray>
#include <QString>

#include <QList>

#include <cstdint>
#include <functional>

class QMutex;
class ZKDevice;
class ZKGroup;
class ZKGroupChannel;
class ZKGroupDevice;
class ZKVirtualChannel;

// One switch of a letter marker of a live cell: the marker's code (191 M, 192 I, 212 R, 213 H,
// 194 S, 195 A, 204 O), its slot, its colour variant, and on or off.
struct ZKCellMarker
{
    int code = 0;
    int slot = 0;
    int variant = 0;
    bool on = false;
    bool operator==(const ZKCellMarker &) const = default;
};

// The calls that device sessions and tree records make into subsystems built on top of them:
// the device message distributor, the groups and devices models, local recording, the alarm
// list and the pages of the main window. Each of those subsystems installs its implementation
// when it is created; until then the calls do nothing (toasts still reach the message helper).
class ZKSubsystemHooks
{
public:
    virtual ~ZKSubsystemHooks() = default;

    // Device message distributor (DevMsgDistributor).
    virtual void updateDeviceViews(ZKDevice *device, bool refresh) {}
    virtual void updateDeviceStatus(ZKDevice *device) {}
    virtual void handleChannelAlarm(ZKDevice *device, int code, const QByteArray &data) {}
    virtual void cacheHddAlarm(ZKDevice *device, const QByteArray &data) {}
    virtual void notifyInAnalysis(ZKDevice *device, int message) {}
    virtual void updateChannelState(ZKDevice *device, int channel, int state) {}
    // 256-bit mask, bit i of word i / 32 set for each online channel.
    virtual void updateChannelOnline(ZKDevice *device, const uint32_t *mask) {}
    virtual void updateFtpUpgrade(ZKDevice *device, int state, int progress, bool remove) {}
    virtual void offerFtpUpgrade(ZKDevice *device) {}
    virtual void startFtpUpgrade(ZKDevice *device) {}
    virtual void refreshChannelStates(ZKDevice *device) {}
    virtual void closeDeviceChannels(ZKDevice *device) {}
    virtual void closeChannelViews(ZKDevice *device, qint64 virtualChannelId) {}
    virtual void onLiveStreamStopped(ZKDevice *device) {}
    virtual void onPlaybackStopped() {}
    virtual void updateLiveCellIcons(const QByteArray &report, ZKDevice *device) {}
    virtual void cacheStatusReport(const QByteArray &report, ZKDevice *device) {}
    virtual void countLastRecordReport() {}

    // Main window pages: the open automatic-upgrade page and the remote playback pages.
    virtual void showAutoUpgradeResult(ZKDevice *device, int result) {}
    virtual void updatePlaybackStreamTypeControls() {}

    // Live view pages ("mainview"). A live pane is registered per device and channel number.
    // True when a pane shows the channel on a surface that shows the idle logo.
    virtual bool liveVideoLossPane(ZKDevice *device, int channel) { return false; }
    virtual void setLiveVideoLoss(ZKDevice *device, int channel, bool lost) {}
    // Stops the live cell whose pane shows the channel.
    virtual void stopLiveChannel(ZKGroupChannel *channel) {}
    // Drops the channel from the channels every live page remembers for restoring.
    virtual void forgetRememberedChannel(ZKGroupChannel *channel) {}
    // Stops every main-stream cell of the device, hides the control bar, updates the page
    // information and synchronises the page's tree.
    virtual void stopLiveMainStreams(ZKDevice *device) {}
    // The channels of the device shown in live cells, and the markers to switch on their cells,
    // in order.
    virtual QList<ZKGroupChannel *> liveCellChannels(ZKDevice *device) { return {}; }
    virtual void applyLiveCellMarkers(ZKGroupChannel *channel, const QList<ZKCellMarker> &markers) {}
    virtual void refreshLiveSoundButtons() {}

    // Remote playback pages ("playback").
    virtual void stopPlaybackChannel(ZKGroupChannel *channel) {}
    virtual void stopAllPlayback() {}
    // Stops the file download of every cell, then all playback.
    virtual void stopPlaybackAndDownloads() {}
    // Record downloads that run now, and their stop (the main window's exit).
    virtual int runningDownloads() { return 0; }
    virtual void stopDownloads() {}
    // Channels the local recording engine records now (the main window's exit question).
    virtual int runningLocalRecords() { return 0; }

    // Local playback page ("localplayback").
    virtual void stopLocalPlaybackChannel(ZKGroupChannel *channel) {}

    // Groups model (ZKGroupsModel) and devices model (ZKDevicesModel).
    virtual void refreshChannelOf(ZKGroupDevice *groupDevice, ZKGroupChannel *channel) {}
    virtual void refreshGroupDevice(ZKGroup *group, ZKGroupDevice *groupDevice) {}
    virtual void renameDeviceInGroups(ZKDevice *device, const QString &name) {}
    // Takes the channel out of the playback selection; true when it was there.
    virtual bool takeFromPlaybackSelection(ZKGroupChannel *channel) { return false; }
    virtual ZKDevice *deviceById(qint64 id);
    virtual bool removeVirtualChannel(ZKDevice *virtualDevice, ZKVirtualChannel *channel) { return false; }

    // Local recording (ZKLocalRecordOperator and ZKRecordScheModelManager).
    virtual QMutex *recordRegistryMutex();
    virtual QMutex *recordEngineMutex();
    virtual void cancelChannelRecord(ZKGroupChannel *channel) {}
    virtual void removeFromRecordStrategy(ZKGroupChannel *channel) {}
    virtual void stopSessionRecords(ZKDevice *device) {}
    virtual void stopDeviceRecordsOffline(ZKDevice *device) {}
    virtual void reportDeviceRecordsStopped(ZKDevice *device) {}
    // Stops the recordings of every channel of the device and unbinds them from their schedules.
    virtual void stopDeviceRecords(ZKDevice *device) {}
    virtual void stopVirtualChannelRecords(qint64 virtualChannelId) {}

    // Alarm list (Model_Alarms).
    virtual void stopDeviceAlarmActions(ZKDevice *device) {}
    virtual void stopChannelAlarmActions(ZKGroupChannel *channel) {}
    // One cached channel or disk alarm of a subscribed group device: the alarm block (word 0
    // the channel index, word 1 the state; byte 0 the disk state for type 3) and its type.
    virtual void addAlarm(ZKGroupDevice *groupDevice, const QByteArray &block, int type) {}
    virtual void stopVirtualChannelAlarmActions(qint64 virtualChannelId) {}

    // Message helper: a toast for 3000 ms, through the handler start-up installs.
    virtual void toast(const QString &text);
    // A notice of a kind of the message helper (0 text, 3 a text file's path) for a time.
    virtual void notice(const QString &text, int kind, int milliseconds);
    // A notice that stays in view until it is ended (the condition it tells of is over) or the
    // operator closes it; a later one of the same key takes its place. Without a handler for it,
    // a toast.
    virtual void standingNotice(const QString &key, const QString &text);
    virtual void endStandingNotice(const QString &key);
    // Why the device cannot be used (a reason that follows its name: not reached, wrong
    // password, ...). Alone, a toast of its name and the reason, through the head of the chain;
    // the device message distributor gathers those of many devices into one notice per reason.
    virtual void deviceNotice(ZKDevice *device, const QString &reason);
};

// Hooks that handle only some calls: every call not overridden goes on to the hooks installed
// before (or the defaults). Subsystems derive from this, override their own calls and, where
// they also want the others to see a call, pass it on through next().
class ZKChainedHooks : public ZKSubsystemHooks
{
public:
    ZKChainedHooks() = default;
    ~ZKChainedHooks() override;
    ZKChainedHooks(const ZKChainedHooks &) = delete;
    ZKChainedHooks &operator=(const ZKChainedHooks &) = delete;

    // Puts these hooks at the head of the chain (no effect when already in it).
    void install();
    // Takes these hooks out of the chain wherever they sit; the destructor does it too.
    void uninstall();
    bool isInstalled() const { return m_installed; }
    // The hooks installed before these, or the defaults.
    ZKSubsystemHooks *next() const;

    void updateDeviceViews(ZKDevice *d, bool r) override { next()->updateDeviceViews(d, r); }
    void updateDeviceStatus(ZKDevice *d) override { next()->updateDeviceStatus(d); }
    void handleChannelAlarm(ZKDevice *d, int c, const QByteArray &b) override { next()->handleChannelAlarm(d, c, b); }
    void cacheHddAlarm(ZKDevice *d, const QByteArray &b) override { next()->cacheHddAlarm(d, b); }
    void notifyInAnalysis(ZKDevice *d, int m) override { next()->notifyInAnalysis(d, m); }
    void updateChannelState(ZKDevice *d, int c, int s) override { next()->updateChannelState(d, c, s); }
    void updateChannelOnline(ZKDevice *d, const uint32_t *m) override { next()->updateChannelOnline(d, m); }
    void updateFtpUpgrade(ZKDevice *d, int s, int p, bool r) override { next()->updateFtpUpgrade(d, s, p, r); }
    void offerFtpUpgrade(ZKDevice *d) override { next()->offerFtpUpgrade(d); }
    void startFtpUpgrade(ZKDevice *d) override { next()->startFtpUpgrade(d); }
    void refreshChannelStates(ZKDevice *d) override { next()->refreshChannelStates(d); }
    void closeDeviceChannels(ZKDevice *d) override { next()->closeDeviceChannels(d); }
    void closeChannelViews(ZKDevice *d, qint64 v) override { next()->closeChannelViews(d, v); }
    void onLiveStreamStopped(ZKDevice *d) override { next()->onLiveStreamStopped(d); }
    void onPlaybackStopped() override { next()->onPlaybackStopped(); }
    void updateLiveCellIcons(const QByteArray &r, ZKDevice *d) override { next()->updateLiveCellIcons(r, d); }
    void cacheStatusReport(const QByteArray &r, ZKDevice *d) override { next()->cacheStatusReport(r, d); }
    void countLastRecordReport() override { next()->countLastRecordReport(); }
    void showAutoUpgradeResult(ZKDevice *d, int r) override { next()->showAutoUpgradeResult(d, r); }
    void updatePlaybackStreamTypeControls() override { next()->updatePlaybackStreamTypeControls(); }
    void refreshChannelOf(ZKGroupDevice *gd, ZKGroupChannel *c) override { next()->refreshChannelOf(gd, c); }
    void refreshGroupDevice(ZKGroup *g, ZKGroupDevice *gd) override { next()->refreshGroupDevice(g, gd); }
    void renameDeviceInGroups(ZKDevice *d, const QString &name) override { next()->renameDeviceInGroups(d, name); }
    bool takeFromPlaybackSelection(ZKGroupChannel *c) override { return next()->takeFromPlaybackSelection(c); }
    ZKDevice *deviceById(qint64 id) override { return next()->deviceById(id); }
    bool removeVirtualChannel(ZKDevice *d, ZKVirtualChannel *c) override { return next()->removeVirtualChannel(d, c); }
    QMutex *recordRegistryMutex() override { return next()->recordRegistryMutex(); }
    QMutex *recordEngineMutex() override { return next()->recordEngineMutex(); }
    void cancelChannelRecord(ZKGroupChannel *c) override { next()->cancelChannelRecord(c); }
    void removeFromRecordStrategy(ZKGroupChannel *c) override { next()->removeFromRecordStrategy(c); }
    void stopSessionRecords(ZKDevice *d) override { next()->stopSessionRecords(d); }
    void stopDeviceRecordsOffline(ZKDevice *d) override { next()->stopDeviceRecordsOffline(d); }
    void reportDeviceRecordsStopped(ZKDevice *d) override { next()->reportDeviceRecordsStopped(d); }
    void stopDeviceAlarmActions(ZKDevice *d) override { next()->stopDeviceAlarmActions(d); }
    void stopChannelAlarmActions(ZKGroupChannel *c) override { next()->stopChannelAlarmActions(c); }
    void addAlarm(ZKGroupDevice *gd, const QByteArray &b, int t) override { next()->addAlarm(gd, b, t); }
    void stopVirtualChannelAlarmActions(qint64 v) override { next()->stopVirtualChannelAlarmActions(v); }
    void stopDeviceRecords(ZKDevice *d) override { next()->stopDeviceRecords(d); }
    void stopVirtualChannelRecords(qint64 v) override { next()->stopVirtualChannelRecords(v); }
    bool liveVideoLossPane(ZKDevice *d, int c) override { return next()->liveVideoLossPane(d, c); }
    void setLiveVideoLoss(ZKDevice *d, int c, bool l) override { next()->setLiveVideoLoss(d, c, l); }
    void stopLiveChannel(ZKGroupChannel *c) override { next()->stopLiveChannel(c); }
    void forgetRememberedChannel(ZKGroupChannel *c) override { next()->forgetRememberedChannel(c); }
    void stopLiveMainStreams(ZKDevice *d) override { next()->stopLiveMainStreams(d); }
    QList<ZKGroupChannel *> liveCellChannels(ZKDevice *d) override { return next()->liveCellChannels(d); }
    void applyLiveCellMarkers(ZKGroupChannel *c, const QList<ZKCellMarker> &m) override { next()->applyLiveCellMarkers(c, m); }
    void refreshLiveSoundButtons() override { next()->refreshLiveSoundButtons(); }
    void stopPlaybackChannel(ZKGroupChannel *c) override { next()->stopPlaybackChannel(c); }
    void stopAllPlayback() override { next()->stopAllPlayback(); }
    void stopPlaybackAndDownloads() override { next()->stopPlaybackAndDownloads(); }
    int runningDownloads() override { return next()->runningDownloads(); }
    void stopDownloads() override { next()->stopDownloads(); }
    int runningLocalRecords() override { return next()->runningLocalRecords(); }
    void stopLocalPlaybackChannel(ZKGroupChannel *c) override { next()->stopLocalPlaybackChannel(c); }
    void toast(const QString &text) override { next()->toast(text); }
    void notice(const QString &text, int kind, int ms) override { next()->notice(text, kind, ms); }
    void standingNotice(const QString &key, const QString &text) override { next()->standingNotice(key, text); }
    void endStandingNotice(const QString &key) override { next()->endStandingNotice(key); }
    void deviceNotice(ZKDevice *d, const QString &reason) override { next()->deviceNotice(d, reason); }

private:
    ZKSubsystemHooks *m_next = nullptr;
    bool m_installed = false;
};

// The installed hooks, or the do-nothing defaults.
ZKSubsystemHooks *subsystemHooks();
// Installs hooks (null restores the defaults); the caller keeps ownership.
void setSubsystemHooks(ZKSubsystemHooks *hooks);
// Where the default hooks send toasts (the message helper, installed by start-up).
void setToastHandler(std::function<void(const QString &)> handler);
// Where the default hooks send notices (text, kind, milliseconds).
void setNoticeHandler(std::function<void(const QString &, int, int)> handler);
// Where the default hooks send standing notices (key, text) and their ends (key).
void setStandingNoticeHandlers(std::function<void(const QString &, const QString &)> show,
                               std::function<void(const QString &)> end);
