/*
 * Builds a one-line password form and hands the typed text to the receiver of doneRequest without
 * judging it. OK and Cancel both empty the field before they emit, and only OK sends a payload
 * along.
 */
#include "checkcurrentpassword.h"

#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kCheckCurrentPasswordOkText = 1495;
constexpr int kCheckCurrentPasswordCancelText = 1496;
constexpr int kBrandEditionFlag = 18;
} // namespace

// The widgets get this object as parent at once, so Qt deletes them with it; the layouts below
// only arrange them.
CheckCurrentPassword::CheckCurrentPassword(QWidget *parent)
    : Widget_DialogBase(parent)
    , m_label(new QLabel(this))
    , m_lineEdit(new QLineEdit(this))
    , m_ok(new QPushButton(this))
    , m_cancel(new QPushButton(this))
{
    setObjectName(QStringLiteral("CheckCurrentPassword"));
    resize(614, 179);
    auto *verticalLayout2 = new QVBoxLayout(this);
    verticalLayout2->setObjectName(QStringLiteral("verticalLayout_2"));
    auto *verticalLayout = new QVBoxLayout;
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout2->addLayout(verticalLayout);

    auto *horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(5);
    horizontalLayout->setContentsMargins(5, 5, 5, 5);
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setMinimumSize(300, 25);
    m_label->setText(QStringLiteral("Please enter your current password"));
    m_lineEdit->setObjectName(QStringLiteral("lineEdit"));
    m_lineEdit->setMinimumSize(200, 25);
    m_lineEdit->setEchoMode(QLineEdit::Password);
    const AppConfig *config = Model_ServiceLocator::config();
    // The limit is 20 characters when the flag is set and 8 otherwise. A null config also gives 8,
    // because the pointer is tested before flag() is called.
    m_lineEdit->setMaxLength(config && config->flag(kBrandEditionFlag) ? kBrandMaxLength : kMaxLength);
    horizontalLayout->addWidget(m_label);
    horizontalLayout->addWidget(m_lineEdit);
    verticalLayout->addLayout(horizontalLayout);

    auto *horizontalLayout2 = new QHBoxLayout;
    horizontalLayout2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout2->setContentsMargins(20, 20, 15, 20);
    // Takes the spare width, so both buttons stay at the right.
    horizontalLayout2->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_ok->setObjectName(QStringLiteral("m_pBtnOK"));
    m_cancel->setObjectName(QStringLiteral("m_pBtnCancel"));
    m_ok->setMinimumSize(100, 25);
    m_cancel->setMinimumSize(100, 25);
    m_ok->setText(uiText(kCheckCurrentPasswordOkText));
    m_cancel->setText(uiText(kCheckCurrentPasswordCancelText));
    horizontalLayout2->addWidget(m_ok);
    horizontalLayout2->addWidget(m_cancel);
    verticalLayout->addLayout(horizontalLayout2);

    connect(m_ok, &QPushButton::clicked, this, &CheckCurrentPassword::OnBtnOkClicked);
    connect(m_cancel, &QPushButton::clicked, this, &CheckCurrentPassword::OnBtnCancelClicked);
}

void CheckCurrentPassword::OnBtnOkClicked()
{
    // The text must be copied before the field is cleared, or the payload would be empty. Nothing
    // is checked here: OK on an empty field still emits ResultAccept, with an empty string.
    const QString typed = m_lineEdit->text();
    m_lineEdit->clear();
    // This widget keeps no pointer to the payload, so the receiving side has to deal with its
    // lifetime.
    emit doneRequest(ResultAccept, new ZkTextResult(typed));
}

void CheckCurrentPassword::OnBtnCancelClicked()
{
    // The typed text is dropped, so it does not show up again if the widget is reused.
    m_lineEdit->clear();
    emit doneRequest(ResultCancel, nullptr);
}
