#include "widget_account_addsupper.h"

#include "common/uitexttable.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolTip>

Widget_Account_AddSupper::Widget_Account_AddSupper(QWidget *parent)
    : Widget_DialogBase(parent)
    , m_name(new QLineEdit(this))
    , m_password(new QLineEdit(this))
    , m_confirm(new QLineEdit(this))
{
    setObjectName(QStringLiteral("registerWidget"));
    m_name->setObjectName(QStringLiteral("userName"));
    m_password->setEchoMode(QLineEdit::Password);
    m_confirm->setEchoMode(QLineEdit::Password);
    auto *form = new QFormLayout(this);
    form->addRow(uiText(806), m_name);
    form->addRow(uiText(808), m_password);
    form->addRow(uiText(1633), m_confirm);
    auto *buttons = new QHBoxLayout;
    auto *ok = new QPushButton(uiText(807), this);
    auto *cancel = new QPushButton(uiText(1496), this);
    ok->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    form->addRow(buttons);
    connect(ok, &QPushButton::clicked, this, &Widget_Account_AddSupper::tryRegister);
    connect(cancel, &QPushButton::clicked, this, [this] { emit doneRequest(ResultCancel, nullptr); });
}

void Widget_Account_AddSupper::focusUserName()
{
    m_name->setFocus();
}

void Widget_Account_AddSupper::tryRegister()
{
    if (m_name->text().trimmed().isEmpty()) {
        QToolTip::showText(m_name->mapToGlobal(QPoint(0, m_name->height())), uiText(822), m_name);
        return;
    }
    if (m_password->text() != m_confirm->text()) {
        QToolTip::showText(m_confirm->mapToGlobal(QPoint(0, m_confirm->height())), uiText(809), m_confirm);
        return;
    }
    emit doneRequest(ResultAccept, new QObject);
}
