#pragma once

#include "widgets/widget_dialogbase.h"

class QLineEdit;

// Login dialog content: user name and password.
class Widget_Account_Login : public Widget_DialogBase
{
    Q_OBJECT
public:
    explicit Widget_Account_Login(QWidget *parent = nullptr);
    void focusUserName();

private:
    void tryLogin();
    QLineEdit *m_name;
    QLineEdit *m_password;
};
