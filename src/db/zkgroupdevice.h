#pragma once

#include "zkmodel_base.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>

#include <cstdint>

class QZKFactory;
class ZKDevice;
class ZKGroup;
class ZKGroupChannel;

// A device placed in a group (a row of TGroupDevice). It points to the device that the devices
// model owns and owns its channels.
class ZKGroupDevice : public ZKModel_Base
{
    Q_OBJECT
public:
    // Permission kinds of deviceChannelRight.
    enum RightKind { LiveRight = 0, PlaybackRight = 1, PtzRight = 2, FourthRight = 3 };

    // A row read from TGroupDevice.
    explicit ZKGroupDevice(QObject *parent);
    // A device being placed in a group.
    ZKGroupDevice(ZKDevice *device, ushort orderNum, ZKGroup *parent);
    // Detached copy for the local-playback tree.
    ZKGroupDevice(QString name, int id, ZKGroup *parent);
    ~ZKGroupDevice() override;

    QList<ZKGroupChannel *> &channels() { return m_channels; }
    const QList<ZKGroupChannel *> &channels() const { return m_channels; }
    // Null once the devices model deleted the device: at exit it may go before its group rows.
    ZKDevice *device() const;
    void setDevice(ZKDevice *device);
    ZKGroup *group() const { return m_group; }
    ZKGroup *parentGroup() const;
    void setActive(bool on) { active = on; }

    bool setCheckState(int state) override;

    // Reloads the channels from TGroupChannel and binds them to their devices.
    void loadChannels();
    // 0 no conflict; mode 2 same NO -> 1, mode 3 same Name -> 2, mode 4 same VirtualChID -> 3.
    int findChannelConflict(ZKGroupChannel *candidate, int mode) const;
    // Detaches and deletes every channel under the local recording locks; returns their IDs.
    QList<int> removeAllChannels();
    // Deletes the rows and objects of the channels that show the virtual channel.
    QList<int> removeVirtualChannel(qint64 virtualChId);
    ZKGroupDevice *previousSibling() const;

    // Run-time state.
    QZKFactory *session() const;
    int deviceStatus() const;
    void applyDeviceStatus();
    // Per-channel online mask of an NVR: bit NO % 32 of word NO / 32; words beyond wordCount
    // count as clear.
    void applyChannelOnlineMask(const uint32_t *words, int wordCount = 8);
    void setChannelOnline(int index, int channelState);
    void applyVirtualDeviceStatus(ZKDevice *realDevice);
    void setVirtualChannelOnline(ZKDevice *realDevice, int channelNo, bool online);
    bool hasChannelOfDevice(ZKDevice *device) const;
    int indexOfVirtualChannel(qint64 virtualChId) const;
    bool deviceChannelRight(int kind, ZKGroupChannel *channel) const;
    // The device's own permission as actions apply it: once the device has reported that kind,
    // its bit for the channel; a device that reports none restricts nothing.
    bool deviceAllows(int kind, ZKGroupChannel *channel) const;
    void forwardAlarm(const QByteArray &block, int type);
    void markAnalyticsData(int message);
    void markAnalyticsDataOfDevice(ZKDevice *device, int message);

    qint64 ID = 0;
    QString Name;
    qint64 DeviceID = 0;
    qint64 GroupID = 0;
    ushort OrderNum = 0;
    int recordCheckState = 0;
    bool active = false;
    bool isVirtual = false;
    // The disk state the alarm log last had from this device (-1: none since it came online);
    // a recorder repeats its state in every report, the log keeps a row per change.
    int loggedDiskState = -1;

signals:
    void checkStateChange();

public slots:
    void channelcheckStateChangeresponse();
    void destoryResponse();

private:
    void repaintAll();
    void finishVirtualStatus(int onlineCount);
    void detachChannel(ZKGroupChannel *channel);

    QPointer<ZKDevice> m_device;
    ZKGroup *m_group = nullptr;
    QList<ZKGroupChannel *> m_channels;
};
