#pragma once

#include "widget_dialogbase.h"

class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
struct FoundDeviceInfo;

// The network settings of a device the LAN search found: address, gateway, mask, ports, and the
// device user and password that authorise the change.
class widget_device_modify : public Widget_DialogBase
{
    Q_OBJECT
public:
    static constexpr int kAddressMode = 2;

    // record is the search page's FoundDeviceInfo; the form does not own it.
    widget_device_modify(QWidget *parent, void *record);

    // True for four dot-separated numbers 0 to 255, leading zeros allowed, nothing else.
    static bool isAddress(const QString &text);
    // True for a decimal port number 1 to 65535.
    static bool isPort(const QString &text);

    QLineEdit *addressEdit() const { return m_EditIP; }
    QLineEdit *gatewayEdit() const { return m_EditGateWay; }
    QLineEdit *netMaskEdit() const { return m_EditNetMask; }
    QLineEdit *webPortEdit() const { return m_EditWebPort; }
    QLineEdit *mediaPortEdit() const { return m_EditMediaPort; }
    QLineEdit *nameEdit() const { return m_EditName; }
    QLineEdit *passwordEdit() const { return m_EditPwd; }

signals:
    void ModifyClicked(void *info);

public slots:
    void Modify();
    void cancel();

private:
    QLineEdit *addRow(QFormLayout *form, int row, const char *labelName, int textId, const char *editName);
    void refuse(int textId);

    FoundDeviceInfo *m_record;
    QLineEdit *m_EditIP;
    QLineEdit *m_EditGateWay;
    QLineEdit *m_EditNetMask;
    QLineEdit *m_EditWebPort;
    QLineEdit *m_EditMediaPort;
    QLineEdit *m_EditName;
    QLineEdit *m_EditPwd;
    QPushButton *m_btnModify;
    QPushButton *m_btnCancel;
};
