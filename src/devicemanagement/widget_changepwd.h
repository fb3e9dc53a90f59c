#pragma once

#include "remoteconfig/system/deviceuserparam.h"
#include "widgets/widget_dialogbase.h"

#include <QByteArray>
#include <QVector>

class QLabel;
class QLineEdit;
class QPushButton;
class ZKDevice;

// Asks for a new password of a device that still uses its factory password and writes it into
// the device's first account (parameter 505). Ends with ResultAccept and an updated copy of the
// device on success (the caller stores it and reconnects), ResultDone without a copy when the
// device could not be changed, ResultCancel on Cancel.
class Widget_ChangePwd : public Widget_DialogBase
{
    Q_OBJECT
public:
    static constexpr int kMaxLength = 6;
    // Devices with long passwords (device-information byte 228 bit 3) check the 32-byte field.
    static constexpr int kLongPasswordByte = 228;
    static constexpr uint8_t kLongPasswordBit = 0x08;
    static constexpr int kLongMaxLength = 32;

    explicit Widget_ChangePwd(ZKDevice *device, QWidget *parent = nullptr);
    ~Widget_ChangePwd() override;

    void setEditFocus();

    // The last refusal shown at a field (a UI text), empty when none.
    QString lastRefusal() const { return m_lastRefusal; }
    QLineEdit *newPasswordEdit() const { return m_editNew; }
    QLineEdit *confirmPasswordEdit() const { return m_editConfirm; }
    QPushButton *okButton() const { return m_btnOk; }
    QPushButton *cancelButton() const { return m_btnCancel; }
    const ZKDevice *deviceCopy() const { return m_copy; }

private slots:
    void OnModifyPwd();
    void OnCancel();

private:
    bool validatePassword();
    bool queryDeviceUsers();
    bool sendNewPassword();
    bool longPasswords() const;
    void refuse(QLineEdit *field, int text);

    QVector<DeviceUserParam> m_accounts;
    QByteArray m_header;
    QLabel *m_info;
    QLineEdit *m_editNew;
    QLineEdit *m_editConfirm;
    QPushButton *m_btnOk;
    QPushButton *m_btnCancel;
    ZKDevice *m_copy = nullptr;
    bool m_longPasswords = false;
    QString m_lastRefusal;
};
