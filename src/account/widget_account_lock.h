#pragma once

#include "widgets/widget_dialogbase.h"

class QLineEdit;
class QPushButton;
class ZkComboBox;

// Unlock dialog content of the locked console; there is no cancel.
class Widget_Account_Lock : public Widget_DialogBase
{
    Q_OBJECT
public:
    explicit Widget_Account_Lock(QWidget *parent = nullptr);
    void focusPassword();

    ZkComboBox *userNameBox() const { return m_pComboUserName; }
    QLineEdit *passwordEdit() const { return m_pEdtPassword; }
    int lastRefusal() const { return m_lastRefusal; }

public slots:
    void login();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refuse(int textId);

    ZkComboBox *m_pComboUserName;
    QLineEdit *m_pEdtPassword;
    QPushButton *m_pBtnLogin;
    int m_lastRefusal = 0;
};

// Locks the console: a counted, close-blocked, stay-on-top unlock dialog that returns only after
// a user of the list gave the right password, or after endConsoleLock().
void runConsoleLock();

// Ends the running lock without a password, for an exit the desktop asked for (a session's
// logout): the console closes right after, so nothing is unlocked for anyone. False when no lock
// runs.
bool endConsoleLock();
