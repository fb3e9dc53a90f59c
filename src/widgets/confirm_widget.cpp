/*
 * Asks a yes/no question with a caller-supplied message and reports the answer through
 * doneRequest. The buttons and the Return keys all end in that one signal, with no payload, so the
 * receiver goes by the result code alone.
 */
#include "confirm_widget.h"

#include "common/uitexttable.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kOkText = 1495;
constexpr int kConfirmCancelText = 1496;
} // namespace

Confirm_Widget::Confirm_Widget(const QString &message, QWidget *parent)
    : Widget_DialogBase(parent)
    , m_pLabel(new QLabel(this))
    , m_ok(new QPushButton(this))
    , m_cancel(new QPushButton(this))
{
    setObjectName(QStringLiteral("Confirm_Widget"));
    // The size is fixed, so a long message cannot widen the box and has to wrap inside the label.
    setFixedSize(400, 150);
    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));

    auto *horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    m_pLabel->setObjectName(QStringLiteral("m_pLabel"));
    m_pLabel->setMinimumHeight(23);
    m_pLabel->setWordWrap(true);
    m_pLabel->setText(message);
    horizontalLayout->addWidget(m_pLabel);
    verticalLayout->addLayout(horizontalLayout);

    auto *horizontalLayout2 = new QHBoxLayout;
    horizontalLayout2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout2->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // The list order is the order on screen: OK stands left of Cancel. The shared object name
    // means a lookup by name cannot tell the two apart.
    for (QPushButton *button : {m_ok, m_cancel}) {
        button->setFixedSize(80, 23);
        button->setObjectName(QStringLiteral("pushbutton"));
        horizontalLayout2->addWidget(button);
    }
    m_ok->setText(uiText(kOkText));
    m_cancel->setText(uiText(kConfirmCancelText));
    verticalLayout->addLayout(horizontalLayout2);

    connect(m_ok, &QPushButton::clicked, this, &Confirm_Widget::OkResponse);
    connect(m_cancel, &QPushButton::clicked, this, &Confirm_Widget::cancelResponse);
}

void Confirm_Widget::OkResponse()
{
    // Yes is ResultAccept here, whereas Widget_ConfirmBox reports its yes as ResultDone; a caller
    // that swaps the two boxes must change its test too.
    emit doneRequest(ResultAccept, nullptr);
}

void Confirm_Widget::cancelResponse()
{
    emit doneRequest(ResultCancel, nullptr);
}

void Confirm_Widget::keyPressEvent(QKeyEvent *event)
{
    // Return and the keypad's Enter are separate key codes in Qt, and both give the same answer as
    // OK. Other keys, such as Escape, are left to the parent widget.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        emit doneRequest(ResultAccept, nullptr);
    event->ignore();
}
