#pragma once

#include "widgets/widget_dialogbase.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class ZKUser;

// Registration of the super user. With a fixed name it sets the password of a super user that
// has none yet (an automatically created "admin", or a row whose old password was unusable).
class Widget_Account_AddSupper : public Widget_DialogBase
{
    Q_OBJECT
public:
    explicit Widget_Account_AddSupper(QWidget *parent = nullptr, const QString &fixedName = QString());
    void focusUserName();

    QLineEdit *userNameEdit() const { return m_pEdtUserName; }
    QLineEdit *passwordEdit() const { return m_pEdtPassword; }
    QLineEdit *confirmEdit() const { return m_pEdtConfirm; }
    QCheckBox *rememberBox() const { return m_pCkbAutoLogin; }
    int lastRefusal() const { return m_lastRefusal; }

public slots:
    void registerResponse();
    void cancelResponse();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refuse(QWidget *field, int textId);
    bool storeUser(const QString &name, const QString &password);

    QLabel *m_heading;
    QLineEdit *m_pEdtUserName;
    QLineEdit *m_pEdtPassword;
    QLineEdit *m_pEdtConfirm;
    QCheckBox *m_pCkbAutoLogin;
    QPushButton *m_pBtnRegister;
    QPushButton *m_pBtnCancel;
    QString m_fixedName;
    int m_lastRefusal = 0;
};
