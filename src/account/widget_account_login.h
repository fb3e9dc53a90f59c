#pragma once

#include "widgets/widget_dialogbase.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class ZkComboBox;

// Login dialog content, used at start-up and to switch the user.
class Widget_Account_Login : public Widget_DialogBase
{
    Q_OBJECT
public:
    explicit Widget_Account_Login(QWidget *parent = nullptr);
    void focusUserName();

    ZkComboBox *userNameBox() const { return m_CbUserName; }
    QLineEdit *passwordEdit() const { return m_pEdtPassword; }
    QCheckBox *rememberBox() const { return m_pCbAuto; }
    // The text id of the last refusal, 0 when none (what the tool tip showed).
    int lastRefusal() const { return m_lastRefusal; }

public slots:
    void loginResponse();
    void cancelResponse();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refuse(QWidget *field, int textId);

    ZkComboBox *m_CbUserName;
    QLineEdit *m_pEdtPassword;
    QCheckBox *m_pCbAuto;
    QPushButton *m_pBtnLogin;
    QPushButton *m_pBtnCancel;
    int m_lastRefusal = 0;
};
