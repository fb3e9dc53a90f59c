#pragma once

#include <QList>
#include <QTreeWidget>

#include <functional>

class ZKDevice;

// The virtual devices being composed: copies of the stored ones and new devices, owned by the
// tree until the editor hands them over. Deleting and renaming stored devices and channels only
// marks the live devices; the caller applies the marks, Cancel clears them.
class ZKVirtualDeviceTree : public QTreeWidget
{
    Q_OBJECT
public:
    explicit ZKVirtualDeviceTree(QWidget *parent = nullptr);
    ~ZKVirtualDeviceTree() override;

    // Copies the virtual devices among the given ones (or creates one when there is none).
    void fill(const QList<ZKDevice *> &devices);

    // Adds channels of a real device (all for channelNo -1) to the current virtual device.
    // Returns the number added, or -1 (no virtual device or real device), -2 (the virtual
    // device is full), -3 (nothing left to import), -4 (the channel is already in it).
    int importChannels(ZKDevice *realDevice, int channelNo, bool showMessages);
    void importAll(const QList<ZKDevice *> &realDevices);

    const QList<ZKDevice *> &devices() const { return m_devices; }
    // The editor's OK: the caller takes over the device objects.
    QList<ZKDevice *> takeDevices();
    bool ownsDevices() const { return m_ownsDevices; }

    // What the operator is asked, and whether a channel is open in a view. Defaults: the
    // name and question dialogs; the device message distributor's open-state query.
    std::function<bool(const QString &title, const QString &initial, QString *name)> askName;
    std::function<bool(const QString &question)> confirm;
    std::function<bool(ZKDevice *virtualDevice, qint64 realDeviceId, int channelNo)> isChannelOpen;

public slots:
    void OnAddDev();
    void OnModify();
    void OnDelete();

private:
    bool nameTaken(const QString &name) const;
    ZKDevice *liveDevice(QTreeWidgetItem *deviceItem) const;
    void addChannelItem(QTreeWidgetItem *deviceItem, ZKDevice *realDevice, int channelNo, bool zeroAsLast);
    void removeDeviceAt(int index);

    QList<ZKDevice *> m_devices;
    QList<ZKDevice *> m_liveStored;
    bool m_ownsDevices = true;
};
