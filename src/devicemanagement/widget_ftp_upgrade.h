#pragma once

#include "widgets/widget_dialogbase.h"

#include <QHash>
#include <QMutex>

class Dialog_Base;
class QPushButton;
class QTableWidget;
class ZKDevice;

// One device's row in the firmware-upgrade table, keyed by the device's ID: the device itself
// is looked up when it is needed, so a device deleted meanwhile leaves no dangling pointer.
struct FtpUpgradeEntry
{
    qint64 deviceId = -1;
    int row = 0;
    bool selected = false;
    bool started = false;
};

// The one window of devices that offer a firmware upgrade over FTP: the operator ticks devices
// and presses Start, which sends each ticked device that is online the command that begins its
// upgrade; the devices' progress then shows in the rows until they leave the table.
class Widget_Ftp_Upgrade : public Widget_DialogBase
{
    Q_OBJECT
public:
    enum Column { TickColumn, NameColumn, AddressColumn, PortColumn, StatusColumn, ColumnCount };
    static constexpr int kUpgradeCommand = 320;

    // The process's one window is made by instance(); a window of one's own only for pictures.
    explicit Widget_Ftp_Upgrade(QWidget *parent = nullptr);

    static Widget_Ftp_Upgrade *instance();
    static bool exists();
    static Dialog_Base *dialog();
    static void setAutoShow(bool on);
    static bool autoShow();
    // Ends the window and clears the auto-show flag (tests; the console keeps it to the end).
    static void destroy();

    void addDevice(ZKDevice *device);
    void startUpgrade();
    void updateDevice(ZKDevice *device, char state, unsigned char percentage, bool remove);

    QTableWidget *table() const { return m_table; }
    QPushButton *startButton() const { return m_start; }
    bool hasHeldRows() const { return m_hasHeldRows; }
    QList<FtpUpgradeEntry> entries() const;

public slots:
    void OnClickBtnStart();
    void OnFtpItemCheckeChanged(int row, int column);
    void CloseRsp();

private:
    void initTable();
    void addRow(const FtpUpgradeEntry &entry, ZKDevice *device);
    void setStatus(int row, const QString &text);

    QTableWidget *m_table = nullptr;
    QPushButton *m_start = nullptr;
    bool m_hasHeldRows = false;
    QHash<qint64, FtpUpgradeEntry> m_entries;
    mutable QMutex m_mutex;
};
