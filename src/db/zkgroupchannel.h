#pragma once

#include "zkmodel_base.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>

class ZKDevice;
class ZKGroupDevice;
class ZKLocalRecordStrategy;

// One channel of a group device (a row of TGroupChannel) with its live and playback states.
class ZKGroupChannel : public ZKModel_Base
{
    Q_OBJECT
public:
    // Live and playback states.
    enum State { StateOffline = 0, StateOnline = 1, StateStreaming = 2, StateOfflineStreaming = 3 };
    static constexpr ushort kDetachedChannelNo = 65535;

    // A new channel.
    ZKGroupChannel(const QString &name, ushort NO, qint64 groupDeviceId, ushort orderNum, QObject *parent);
    // A row read from TGroupChannel; the reader fills the stored columns.
    explicit ZKGroupChannel(QObject *parent);
    // Detached copy for the local-playback tree.
    ZKGroupChannel(const QString &name, int id, ZKGroupDevice *parent);

    bool setCheckState(int state) override;
    // Announces a timed-out login of this channel's device to the views.
    void emitLoginSuccess();

    void setLiveState(int state, bool refresh);
    int liveState() const { return m_liveState; }
    void setPlaybackState(int state, bool refresh);
    int playbackState() const { return m_playbackState; }
    // Moves both states with the device's status (0 online, 1 not connected, 2 offline).
    void applyDeviceState(int status);

    // Null once the devices model deleted the device: at exit it may go before its group rows.
    ZKDevice *device() const;
    void setDevice(ZKDevice *device);
    ZKDevice *virtualDevice() const;
    void setVirtualDevice(ZKDevice *device);
    ZKGroupDevice *groupDevice() const;

    qint64 ID = 0;
    QString Name;
    qint64 GroupDeviceID = 0;
    ushort NO = 0;
    ushort StreamType = 2;
    ushort StreamContent = 1;
    ushort StreamProtocol = 1;
    ushort OrderNum = 0;
    ZKLocalRecordStrategy *recordStrategy = nullptr;
    qint64 alarmStrategyID = -1;
    QDateTime recordFileStart;
    bool onMap = false;
    qint64 VirtualChID = 0;
    bool isVirtual = false;
    bool scheduleChecked = false;
    bool scheduleStarted = false;
    int alarmStrategyMark = 0;
    bool peaDataReceived = false;
    bool oscDataReceived = false;

signals:
    void checkStateChange();
    void LoginSuccess(QList<ZKGroupChannel *> channels, int a, int b);

private:
    QPointer<ZKDevice> m_device;
    int m_liveState = StateOffline;
    int m_playbackState = StateOffline;
    QPointer<ZKDevice> m_virtualDevice;
};
