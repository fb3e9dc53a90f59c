#include "widget_account_login.h"

#include "common/uitexttable.h"
#include "log/zklog.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolTip>

Widget_Account_Login::Widget_Account_Login(QWidget *parent)
    : Widget_DialogBase(parent)
    , m_name(new QLineEdit(this))
    , m_password(new QLineEdit(this))
{
    setObjectName(QStringLiteral("loginWidget"));
    m_name->setObjectName(QStringLiteral("userName"));
    m_password->setObjectName(QStringLiteral("password"));
    m_password->setEchoMode(QLineEdit::Password);
    auto *form = new QFormLayout(this);
    form->addRow(uiText(820), m_name);
    form->addRow(uiText(821), m_password);
    auto *buttons = new QHBoxLayout;
    auto *ok = new QPushButton(uiText(824), this);
    auto *cancel = new QPushButton(uiText(1496), this);
    ok->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    form->addRow(buttons);
    connect(ok, &QPushButton::clicked, this, &Widget_Account_Login::tryLogin);
    connect(cancel, &QPushButton::clicked, this, [this] { emit doneRequest(ResultCancel, nullptr); });
}

void Widget_Account_Login::focusUserName()
{
    m_name->setFocus();
}

void Widget_Account_Login::tryLogin()
{
    if (m_name->text().trimmed().isEmpty()) {
        QToolTip::showText(m_name->mapToGlobal(QPoint(0, m_name->height())), uiText(822), m_name);
        return;
    }
    logLogin();
    emit doneRequest(ResultAccept, nullptr);
}
