#pragma once
// The form that binds a camera to a free channel: address, port, protocol, user name,
// password and netmask of a new camera record, handed back on OK.
#include "widgets/widget_dialogbase.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

class QComboBox;
class QLineEdit;
class QPushButton;
class ZKDevInfoRecord;

class IPCAdd : public Widget_DialogBase
{
    Q_OBJECT
public:
    IPCAdd(QWidget *parent, const ZKDevInfoRecord &info, const QList<QByteArray> &protocols);

    // Canonical addresses of the bound cameras, for the duplicate check.
    void setOtherAddresses(const QStringList &addresses) { m_otherAddresses = addresses; }

    QLineEdit *addressEdit() const { return m_pEditIP; }
    QLineEdit *portEdit() const { return m_pEditPort; }
    QComboBox *protocolBox() const { return m_pComProtocol; }
    QLineEdit *userEdit() const { return m_pEditName; }
    QLineEdit *passwordEdit() const { return m_pEditPwd; }
    QLineEdit *netmaskEdit() const { return m_pNetmask; }
    QPushButton *okButton() const { return m_pBtnOK; }
    QPushButton *cancelButton() const { return m_pBtnCancel; }

public slots:
    void OnClickOk();
    void OnClickCancel();

private:
    QList<QByteArray> m_protocols;
    QStringList m_otherAddresses;
    QLineEdit *m_pEditIP = nullptr;
    QLineEdit *m_pEditPort = nullptr;
    QComboBox *m_pComProtocol = nullptr;
    QLineEdit *m_pEditName = nullptr;
    QLineEdit *m_pEditPwd = nullptr;
    QLineEdit *m_pNetmask = nullptr;
    QPushButton *m_pBtnOK = nullptr;
    QPushButton *m_pBtnCancel = nullptr;
};
