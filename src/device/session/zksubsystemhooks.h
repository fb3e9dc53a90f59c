#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

class QMutex;
class ZKDevice;
class ZKGroup;
class ZKGroupChannel;
class ZKGroupDevice;
class ZKVirtualChannel;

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

    // Alarm list (Model_Alarms).
    virtual void stopDeviceAlarmActions(ZKDevice *device) {}
    virtual void stopChannelAlarmActions(ZKGroupChannel *channel) {}
    virtual void addAlarm(ZKGroupDevice *groupDevice, int a, int b) {}

    // Message helper: a toast for 3000 ms, through the handler start-up installs.
    virtual void toast(const QString &text);
};

// The installed hooks, or the do-nothing defaults.
ZKSubsystemHooks *subsystemHooks();
// Installs hooks (null restores the defaults); the caller keeps ownership.
void setSubsystemHooks(ZKSubsystemHooks *hooks);
// Where the default hooks send toasts (the message helper, installed by start-up).
void setToastHandler(std::function<void(const QString &)> handler);
