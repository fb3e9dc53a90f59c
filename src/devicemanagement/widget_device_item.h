#pragma once

#include "device/session/zkdevice.h"

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class Widget_Device_Item;
class Widget_Device_Items;
class ZKGroupChannel;

// The title bar of one device item: status icon, "name(channels)", and Modify, Delete and
// remote-configuration buttons shown while the mouse is over it. Clicks choose the item.
class Widget_Device_Item_TitleBar : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kHeight = 28;

    Widget_Device_Item_TitleBar(Widget_Device_Items *list, Widget_Device_Item *item);

    void updateStatus(ZKDevice *device);
    void selectOnly();
    void addToSelection();
    void setSelected(bool selected);
    bool isSelected() const;

    QLabel *infoLabel() const { return m_pInfo; }
    QLabel *nameLabel() const { return m_pName; }
    QPushButton *modifyButton() const { return M_pModity; }
    QPushButton *deleteButton() const { return M_pDelete; }
    QPushButton *controlButton() const { return m_pControl; }

public slots:
    void itemClickedResponse(QListWidgetItem *row);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    Widget_Device_Items *m_list;
    Widget_Device_Item *m_item;
    QPointer<ZKDevice> m_device; // the tool tip is worded when shown: troubles come while online
    QLabel *m_pInfo;
    QLabel *m_pName;
    QPushButton *M_pModity;
    QPushButton *M_pDelete;
    QPushButton *m_pControl;
};

// One device of the device item list: its title bar and, under it, one row per channel (for a
// virtual device one row per virtual channel, naming the real device and channel behind it).
class Widget_Device_Item : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 20;
    static constexpr int kIconSize = 25;

    // How a device that must change its factory password is taken through the change; the
    // console installs the shared forced change. Without one the item opens nothing.
    using PasswordChange = std::function<void(ZKDevice *device)>;
    static void setPasswordChange(PasswordChange change);

    Widget_Device_Item(ZKDevice *device, Widget_Device_Items *list, QWidget *parent = nullptr);

    ZKDevice *device() const { return m_device; }
    qint64 deviceId() const { return m_nDeviceId; }
    Widget_Device_Items *list() const { return m_list; }
    Widget_Device_Item_TitleBar *titleBar() const { return m_titleBar; }
    QListWidget *channelList() const { return m_channelList; }
    bool isExpanded() const { return m_bExpanded; }

    // New channel objects for the selected rows; the caller owns them.
    QList<ZKGroupChannel *> selectedChannels() const;
    void refresh();
    void updateVirtualChannelStates(ZKDevice *realDevice);
    void applyVirtualChannelEdits(ZKDevice *edited);
    void unselectTitle();
    void clearCurrentChannel();
    void updateButtons();
    void setNameLabel();

    // The device is chosen for import.
    bool m_bDevIsChecked = false;

public slots:
    void show();
    void hide();
    void showDevice();
    void modifyDevice();
    void deleteDevice();
    void deviceRemoteConfig();
    void curuserChangeRes();
    void deviceLoginStatus(bool ok);

signals:
    void deleteVirtualDeviceRequest(ZKDevice *device);
    void modifyVirtualDeviceRequest();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    enum class RowMode { Create, Update };
    void makeRows(RowMode mode);
    void makeRealRows(RowMode mode);
    void makeVirtualRows(RowMode mode);
    void setRow(int index, bool connected, const QString &text, RowMode mode);
    bool channelConnected(const ZKDevice *device, int channel) const;
    void applyRemoteConfigRule();

    QPointer<ZKDevice> m_device;
    Widget_Device_Items *m_list;
    // The full 64-bit ID: two devices must never share an item by a shortened ID.
    qint64 m_nDeviceId;
    bool m_bExpanded = false;
    Widget_Device_Item_TitleBar *m_titleBar;
    QListWidget *m_channelList;
    QPushButton *m_modify;
    QPushButton *m_delete;
    QPushButton *m_control;
    QLabel *m_name;
};
