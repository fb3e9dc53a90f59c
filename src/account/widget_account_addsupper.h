#pragma once

#include "widgets/widget_dialogbase.h"

class QLineEdit;

// Registration of the first super user.
class Widget_Account_AddSupper : public Widget_DialogBase
{
    Q_OBJECT
public:
    explicit Widget_Account_AddSupper(QWidget *parent = nullptr);
    void focusUserName();

private:
    void tryRegister();
    QLineEdit *m_name;
    QLineEdit *m_password;
    QLineEdit *m_confirm;
};
