#include "widget_device_group_input.h"

#include "common/uitexttable.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kOkText = 1495;
constexpr int kCancelText = 1496;
} // namespace

Widget_Device_Group_Input::Widget_Device_Group_Input(const QString &name, QWidget *parent)
    : Widget_DialogBase(parent)
    , m_edit(new QLineEdit(this))
    , m_ok(new QPushButton(uiText(kOkText), this))
    , m_cancel(new QPushButton(uiText(kCancelText), this))
{
    setObjectName(QStringLiteral("Widget_Device_Group_Input"));
    setFixedSize(300, 100);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 15, 20, 10);
    m_edit->setObjectName(QStringLiteral("lineEdit"));
    m_edit->setText(name);
    layout->addWidget(m_edit);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_ok->setObjectName(QStringLiteral("pushbutton"));
    m_cancel->setObjectName(QStringLiteral("pushbutton"));
    m_ok->setDefault(true);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, &Widget_Device_Group_Input::okRequest);
    connect(m_edit, &QLineEdit::returnPressed, this, &Widget_Device_Group_Input::okRequest);
    connect(m_cancel, &QPushButton::clicked, this, [this] { emit doneRequest(ResultCancel, nullptr); });
}

void Widget_Device_Group_Input::setInputFocus()
{
    m_edit->setFocus();
    m_edit->selectAll();
}

void Widget_Device_Group_Input::okRequest()
{
    emit doneRequest(ResultAccept, new ZkTextResult(m_edit->text()));
}
