#pragma once

#include "widgets/founddeviceinfo.h"
#include "widgets/widget_dialogbase.h"

#include <QList>
#include <QPointer>

class QComboBox;
class QItemSelectionModel;
class QLabel;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QTimer;
class ZkTableView;
class ZKDevice;
class ZKOnlineDevicesModel;
class widget_device_modify;
struct DevNetModifyRequest;

// Finds devices on the LAN, lists them with their details and hands the chosen ones to the
// caller (selectedDevices, loginType after a run that ended with ResultAccept). With edition
// flag 9 a found device's network settings can be changed.
class Widget_Device_Online : public Widget_DialogBase
{
    Q_OBJECT
public:
    // A search ends at the network SDK's end event, or at the latest after this long.
    static constexpr int kSearchLimitMs = 8000;
    static constexpr int kMaxChannels = 256;
    static constexpr int kNetworkSettingsFlag = 9;
    // The design size, which is also the smallest the window can be made.
    static constexpr int kWidth = 770;
    static constexpr int kHeight = 486;

    // searchFamily: 0 the network SDK, 1 the second family's discovery, -1 both.
    explicit Widget_Device_Online(int searchFamily, QWidget *parent = nullptr);
    ~Widget_Device_Online() override;

    QList<ZKDevice *> selectedDevices;
    int loginType = 0;

    void stopSearch();
    bool isSearching() const { return m_searching; }
    const QList<FoundDeviceInfo *> &records() const { return m_records; }
    // The record of a table row: the first whose address, media port and channel count match.
    FoundDeviceInfo *findFoundDeviceInfo(const QModelIndex &row) const;
    QString lastNotice() const { return m_lastNotice; }

    // One 448-byte search record; false for a record that is short, has a text without its
    // terminator, an address that is no IPv4 address, or an impossible channel count or port.
    static bool parseSearchRecord(const QByteArray &record, FoundDeviceInfo *info);
    // The settings request for a found device; false (with the UI text id in *refusal) when an
    // address is not a dotted IPv4 address or the user name or password do not fit.
    static bool buildModifyRequest(const FoundDeviceInfo &info, const QString &previousIp, DevNetModifyRequest *request,
                                   int *refusal = nullptr);
    // Dotted decimal, four parts of 0 to 255; false for anything else.
    static bool parseIpv4(const QString &text, quint8 out[4]);

    ZkTableView *table() const { return m_table; }
    QPushButton *refreshButton() const { return m_refresh; }
    QPushButton *exitButton() const { return m_exit; }
    QPushButton *addButton() const { return m_add; }
    QLineEdit *addressBox() const { return m_ip; }
    QLineEdit *deviceNameBox() const { return m_deviceName; }
    QLineEdit *versionBox() const { return m_version; }
    QLineEdit *portBox() const { return m_port; }
    QComboBox *loginTypeBox() const { return m_loginTypeBox; }
    widget_device_modify *modifyForm() const;

public slots:
    void refresh();
    void exitOnLineDevice();
    void select();
    void selectionChangedResponse(const QModelIndex &row);
    void ModifyDeviceInfo(const QModelIndex &row);
    void sendModifyInfo(void *record);

protected:
    void customEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void startSearch();
    void clearResults();
    void endSearch();
    void bindTable();
    void clearDetails();
    void notify(int textId);
    QLineEdit *detailRow(class QGridLayout *grid, int row, const QString &label);

    ZkTableView *m_table;
    ZKOnlineDevicesModel *m_model;
    QLineEdit *m_ip;
    QLineEdit *m_p2p;
    QComboBox *m_loginTypeBox;
    QLineEdit *m_port;
    QLineEdit *m_mask;
    QLineEdit *m_mac;
    QLineEdit *m_webPort;
    QLineEdit *m_deviceName;
    QLineEdit *m_channels;
    QLineEdit *m_version;
    QLabel *m_deviceNameLabel = nullptr;
    QPushButton *m_refresh;
    QPushButton *m_exit;
    QPushButton *m_add;
    QTimer *m_searchLimit;
    QList<FoundDeviceInfo *> m_records;
    int m_searchFamily;
    QString m_previousIp;
    FoundDeviceInfo *m_modifying = nullptr;
    FoundDeviceInfo m_savedRecord;
    QPointer<widget_device_modify> m_modifyForm;
    bool m_modifyFailed = false;
    bool m_searching = false;
    bool m_ownModel = false;
    QString m_lastNotice;
};
