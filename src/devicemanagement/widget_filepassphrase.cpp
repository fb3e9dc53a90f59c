/*
 * Asks for the passphrase of a file, typed twice for export and once for import. Confirming checks
 * the length, then for export the repeat, and shows a failure inside the dialog, which stays open.
 * Accepting or cancelling empties both fields before doneRequest is emitted, and only acceptance
 * carries a result.
 */
#include "widget_filepassphrase.h"

#include "common/uitexttable.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kOkText = 1495;
constexpr int kFilePassphraseCancelText = 1496;
constexpr int kExportExplanation = 3751;
constexpr int kImportExplanation = 3752;
constexpr int kPassphraseLabel = 3753;
constexpr int kRepeatLabel = 3754;
constexpr int kTooShortText = 3755;
constexpr int kDifferText = 3756;

// Builds both fields alike, so the same length cap applies to each and a long passphrase cannot
// differ from its repeat merely by being cut at another place.
QLineEdit *secretEdit(QWidget *parent, const char *name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setEchoMode(QLineEdit::Password);
    edit->setMaxLength(Widget_FilePassphrase::kMaxLength);
    edit->setMinimumSize(220, 25);
    return edit;
}
} // namespace

Widget_FilePassphrase::Widget_FilePassphrase(Purpose purpose, QWidget *parent)
    : Widget_DialogBase(parent)
    , m_purpose(purpose)
    , m_passphrase(secretEdit(this, "m_passphrase"))
    , m_repeat(secretEdit(this, "m_repeat"))
    , m_error(new QLabel(this))
    , m_ok(new QPushButton(uiText(kOkText), this))
    , m_cancel(new QPushButton(uiText(kFilePassphraseCancelText), this))
{
    setObjectName(QStringLiteral("Widget_FilePassphrase"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 15, 20, 15);
    auto *explanation = new QLabel(uiText(purpose == Export ? kExportExplanation : kImportExplanation), this);
    explanation->setObjectName(QStringLiteral("m_explanation"));
    explanation->setWordWrap(true);
    layout->addWidget(explanation);
    auto *form = new QFormLayout;
    form->addRow(uiText(kPassphraseLabel), m_passphrase);
    form->addRow(uiText(kRepeatLabel), m_repeat);
    layout->addLayout(form);
    // The repeat field exists for import too, only hidden, so the slots can clear it without a
    // null check. Its form label is a separate widget and has to be hidden as well.
    m_repeat->setVisible(purpose == Export);
    if (auto *label = form->labelForField(m_repeat))
        label->setVisible(purpose == Export);
    m_error->setObjectName(QStringLiteral("m_error"));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: #d03030;"));
    layout->addWidget(m_error);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_ok->setObjectName(QStringLiteral("m_pBtnOK"));
    m_cancel->setObjectName(QStringLiteral("m_pBtnCancel"));
    m_ok->setMinimumSize(100, 25);
    m_cancel->setMinimumSize(100, 25);
    m_ok->setDefault(true);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    // Export gets 30 pixels more height for the repeat row.
    setFixedSize(440, purpose == Export ? 210 : 180);

    connect(m_ok, &QPushButton::clicked, this, &Widget_FilePassphrase::okRequest);
    connect(m_cancel, &QPushButton::clicked, this, &Widget_FilePassphrase::cancelRequest);
    connect(m_passphrase, &QLineEdit::returnPressed, this, &Widget_FilePassphrase::okRequest);
    connect(m_repeat, &QLineEdit::returnPressed, this, &Widget_FilePassphrase::okRequest);
}

void Widget_FilePassphrase::okRequest()
{
    const QString typed = m_passphrase->text();
    // Counts UTF-16 units, not visible characters. Both fields keep their text on this failure, so
    // the user can simply type on.
    if (typed.size() < kMinLength) {
        m_error->setText(uiText(kTooShortText).arg(kMinLength));
        return;
    }
    // The purpose test is essential: on import the hidden repeat is empty and would never equal a
    // passphrase. After a mismatch only the repeat is emptied.
    if (m_purpose == Export && m_repeat->text() != typed) {
        m_error->setText(uiText(kDifferText));
        m_repeat->clear();
        return;
    }
    // The fields are emptied before the signal, so its receivers find no passphrase left in the
    // widgets; the copy in typed is what goes into the result.
    m_passphrase->clear();
    m_repeat->clear();
    emit doneRequest(ResultAccept, new ZkTextResult(typed));
}

void Widget_FilePassphrase::cancelRequest()
{
    m_passphrase->clear();
    m_repeat->clear();
    // Receivers must expect a null result here, since a cancelled dialog has no text to hand over.
    emit doneRequest(ResultCancel, nullptr);
}
