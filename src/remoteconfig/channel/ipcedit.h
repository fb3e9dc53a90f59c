#pragma once
// The form that changes the camera of a bound channel: address, netmask, port, protocol, user
// name and password of a copy of the channel's camera record, handed back on OK. It never sees
// a stored password: an empty password field keeps the camera's password.
#include "widgets/widget_dialogbase.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class ZKDevInfoRecord;

// A camera record handed back by the edit and add forms; the caller takes it over.
class IpcRecordResult : public QObject
{
public:
    explicit IpcRecordResult(const QByteArray &record) : m_record(record) {}
    QByteArray record() const { return m_record; }

private:
    QByteArray m_record;
};

// What the edit and add forms share: the protocol list and the checks of the typed values.
namespace IpcForm {
// Fills the protocol list from the device's mask and custom protocols.
void fillProtocols(QComboBox *box, const ZKDevInfoRecord &info, const QList<QByteArray> &protocols);
// Writes address, netmask, port and protocol into the record; false with a message shown when
// a value is refused (the record is then unchanged). otherAddresses: canonical addresses of
// the other bound cameras.
bool takeNetworkValues(QByteArray &record, const QString &address, const QString &netmask, const QString &port,
                       const QComboBox *protocol, const QStringList &otherAddresses);
// Writes user name and password (an empty password keeps the record's); false with a message
// when a text does not fit its field.
bool takeCredentials(QByteArray &record, const QString &user, const QString &password);
} // namespace IpcForm

class IPCEdit : public Widget_DialogBase
{
    Q_OBJECT
public:
    IPCEdit(const QByteArray &record, const ZKDevInfoRecord &info, const QList<QByteArray> &protocols,
            QWidget *parent = nullptr);

    // Canonical addresses of the other bound cameras, for the duplicate check.
    void setOtherAddresses(const QStringList &addresses) { m_otherAddresses = addresses; }

    QLineEdit *channelEdit() const { return m_pEditChannel; }
    QLineEdit *addressEdit() const { return m_pEditIP; }
    QLineEdit *netmaskEdit() const { return m_pEditNetmask; }
    QLineEdit *portEdit() const { return m_pEditPort; }
    QComboBox *protocolBox() const { return m_pComProtocol; }
    QLineEdit *userEdit() const { return m_pEditUser; }
    QLineEdit *passwordEdit() const { return m_pEditPwd; }
    QPushButton *okButton() const { return m_pBtnOK; }
    QPushButton *cancelButton() const { return m_pBtnCancel; }

public slots:
    void OnClickOk();
    void OnClickCancel();

private:
    void loadRecord();

    QByteArray m_record;
    QList<QByteArray> m_protocols;
    QStringList m_otherAddresses;
    QLineEdit *m_pEditChannel = nullptr;
    QLineEdit *m_pEditChAlias = nullptr;
    QComboBox *m_pComAliasPos = nullptr;
    QLineEdit *m_pEditIP = nullptr;
    QLineEdit *m_pEditNetmask = nullptr;
    QLineEdit *m_pEditPort = nullptr;
    QComboBox *m_pComProtocol = nullptr;
    QLineEdit *m_pEditUser = nullptr;
    QLineEdit *m_pEditPwd = nullptr;
    QPushButton *m_pBtnOK = nullptr;
    QPushButton *m_pBtnCancel = nullptr;
};
