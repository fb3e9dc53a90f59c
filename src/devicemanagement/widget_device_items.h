#pragma once

#include "device/session/zkdevice.h"

#include <QList>
#include <QWidget>

class QVBoxLayout;
class Widget_Device_Item;

// The device side of the device and group editor page: a vertical stack of device items that
// follows the devices model (through the page) and remembers which items are chosen.
class Widget_Device_Items : public QWidget
{
    Q_OBJECT
public:
    explicit Widget_Device_Items(QWidget *parent = nullptr);
    ~Widget_Device_Items() override;

    void addItem(ZKDevice *device);
    void addItems(const QList<ZKDevice *> &devices);
    void removeItemAt(int index);
    void removeItemById(qint64 id);
    void removeItemByAddress(const QString &address, quint16 port);
    void removeItemByDeviceId(const QString &deviceId);
    Widget_Device_Item *findItem(qint64 id) const;
    void clearItems();
    void showAllChannels();
    void hideAllChannels();
    QList<qint64> deviceIds() const;
    void selectDevice(ZKDevice *device);
    void removeDevices(const QList<ZKDevice *> &devices);
    // Items of devices that went are removed; virtual devices show what the deletion left them.
    void refreshAfterDelete();
    void deleteVirtualDevice(ZKDevice *device, bool ask);
    void sortByName();
    void applyVirtualDeviceEdits(QList<ZKDevice *> &edited);

    const QList<Widget_Device_Item *> &items() const { return m_DeviceItems; }
    Widget_Device_Item *currentItem() const { return m_pCurItem; }
    void setCurrentItem(Widget_Device_Item *item) { m_pCurItem = item; }

public slots:
    void deleteDeviceResponse(ZKDevice *device);
    void deleteVirtualDeviceResponse(ZKDevice *device);

signals:
    void modifyVirtualDevRequest();

private:
    int indexOf(const Widget_Device_Item *item) const { return int(m_DeviceItems.indexOf(item)); }

    QList<Widget_Device_Item *> m_DeviceItems;
    QVBoxLayout *m_layout;
    Widget_Device_Item *m_pCurItem = nullptr;
};
