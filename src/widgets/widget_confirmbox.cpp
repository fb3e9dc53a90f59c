#include "widget_confirmbox.h"

#include "common/uitexttable.h"
#include "common/skinfont.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kYesText = 1498;
constexpr int kCancelText = 1496;
} // namespace

Widget_ConfirmBox::Widget_ConfirmBox(const QString &message, QWidget *parent, bool showCheckBox,
                                     const QString &checkBoxText)
    : Widget_DialogBase(parent)
    , m_pMsg(new QLabel(this))
    , m_checkBox(new QCheckBox(this))
    , m_yes(new QPushButton(this))
    , m_cancel(new QPushButton(this))
{
    setObjectName(QStringLiteral("Widget_ConfirmBox"));
    setFixedSize(330, 120);
    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(20, 20, 20, 15);

    m_pMsg->setObjectName(QStringLiteral("m_pMsg"));
    m_pMsg->setFont(SkinFont::font(11));
    m_pMsg->setAlignment(Qt::AlignCenter);
    m_pMsg->setWordWrap(true);
    m_pMsg->setText(message);
    verticalLayout->addWidget(m_pMsg, 1);

    m_checkBox->setObjectName(QStringLiteral("checkBox"));
    m_checkBox->setText(checkBoxText);
    m_checkBox->setVisible(showCheckBox);
    verticalLayout->addWidget(m_checkBox);

    auto *horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->addSpacerItem(new QSpacerItem(60, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_yes->setText(uiText(kYesText));
    m_cancel->setText(uiText(kCancelText));
    m_yes->setObjectName(QStringLiteral("pushbutton"));
    m_cancel->setObjectName(QStringLiteral("pushbutton"));
    horizontalLayout->addWidget(m_yes);
    horizontalLayout->addWidget(m_cancel);
    verticalLayout->addLayout(horizontalLayout);

    connect(m_yes, &QPushButton::clicked, this, &Widget_ConfirmBox::yesRequest);
    connect(m_cancel, &QPushButton::clicked, this, &Widget_ConfirmBox::cancelRequest);
}

bool Widget_ConfirmBox::isChecked() const
{
    return m_checkBox->isVisible() && m_checkBox->isChecked();
}

void Widget_ConfirmBox::yesRequest()
{
    emit doneRequest(ResultDone, nullptr);
}

void Widget_ConfirmBox::cancelRequest()
{
    emit doneRequest(ResultCancel, nullptr);
}

void Widget_ConfirmBox::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        emit doneRequest(ResultDone, nullptr);
    event->ignore();
}
