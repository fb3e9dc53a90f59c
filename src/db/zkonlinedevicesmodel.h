#pragma once

#include "widgets/zktablemodel.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

class ZKDevice;

// The devices a LAN search found, one row per accepted search reply, with a column telling
// whether the device list already holds a device at that address and port. The found devices
// are never logged in or stored; the search page copies the chosen rows into new devices.
class ZKOnlineDevicesModel : public ZkTableModel
{
    Q_OBJECT
public:
    static constexpr int kRecordSize = 448;

    explicit ZKOnlineDevicesModel(QObject *parent = nullptr);
    ~ZKOnlineDevicesModel() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void retranslateHeaders();
    // Appends one row built from a 448-byte LAN-search record; false (and nothing added) for a
    // shorter record.
    bool addFoundDevice(const QByteArray &record);
    ZKDevice *deviceAt(const QModelIndex &index) const;
    // 1 when the row's device was copied into target, 0 when there is no such row.
    int copyDeviceAt(const QModelIndex &index, ZKDevice *target) const;
    void clear();

private:
    QList<ZKDevice *> m_devices;
    QStringList m_headers;
};
