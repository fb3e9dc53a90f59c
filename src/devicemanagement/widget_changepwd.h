#pragma once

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
    static constexpr int kParamUsers = 505;
    static constexpr int kHeaderSize = 48;
    static constexpr int kAccountSize = 272;
    static constexpr int kPasswordOffset = 8;
    static constexpr int kConfirmOffset = 16;
    static constexpr int kPasswordField = 7; // six characters and a terminating zero
    static constexpr int kEnabledOffset = 34;
    static constexpr int kMaxLength = 6;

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
    void refuse(QLineEdit *field, int text);
    static void headerReceived(const char *data, int length, intptr_t user);
    static void accountReceived(const char *data, int length, intptr_t user);

    QVector<QByteArray> m_accounts;
    QByteArray m_header;
    QLabel *m_info;
    QLineEdit *m_editNew;
    QLineEdit *m_editConfirm;
    QPushButton *m_btnOk;
    QPushButton *m_btnCancel;
    ZKDevice *m_copy = nullptr;
    QString m_lastRefusal;
};
