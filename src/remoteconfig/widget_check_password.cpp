/*
 * Builds the password prompt and decides whether a protected command may go ahead. confirmCommand
 * gets its content widget from makeCommandGate, runs it in a dialog and reduces the result code to
 * a bool. Inside the prompt, the OK button and the Return keys lead to the same comparison: a
 * match ends the dialog, a mismatch leaves it open for another try.
 */
#include "widget_check_password.h"

#include "common/uitexttable.h"
#include "widgets/dialog_base.h"
#include "widgets/widget_confirmbox.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
constexpr int kCheckPasswordTextOk = 1495;
constexpr int kCheckPasswordTextCancel = 1496;
constexpr int kTextPrompt = 308;
constexpr int kTextWrong = 309;
constexpr int kWidth = 391;
constexpr int kHeight = 186;
} // namespace

Widget_Check_Password::Widget_Check_Password(const QString &expected, QWidget *parent)
    : Widget_DialogBase(parent)
    , m_expected(expected)
{
    // A name that is already set stays, so this one is only the fallback.
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("Widget_Check_Password"));
    resize(kWidth, kHeight);
    // The children sit at fixed coordinates with no layout, so the widget must not shrink below
    // the area they were placed for.
    setMinimumSize(kWidth, kHeight);
    setAutoFillBackground(true);

    m_ok = new QPushButton(this);
    m_ok->setGeometry(80, 120, 75, 23);
    m_cancel = new QPushButton(this);
    m_cancel->setGeometry(210, 120, 75, 23);
    m_password = new QLineEdit(this);
    m_password->setGeometry(110, 70, 159, 20);
    // Input stops at this length, so an expected text of 21 characters could never be matched.
    m_password->setMaxLength(kMaxPasswordLength);
    m_password->setEchoMode(QLineEdit::Password);
    m_prompt = new QLabel(this);
    m_prompt->setGeometry(40, 20, 291, 20);
    m_prompt->setAlignment(Qt::AlignCenter);

    m_ok->setObjectName(QStringLiteral("pushbutton"));
    m_cancel->setObjectName(QStringLiteral("pushbutton"));
    m_password->setObjectName(QStringLiteral("lineedit"));
    m_prompt->setObjectName(QStringLiteral("label"));
    m_ok->setText(uiText(kCheckPasswordTextOk));
    m_cancel->setText(uiText(kCheckPasswordTextCancel));
    m_prompt->setText(uiText(kTextPrompt));

    connect(m_ok, &QPushButton::clicked, this, &Widget_Check_Password::loginResponse);
    connect(m_cancel, &QPushButton::clicked, this, &Widget_Check_Password::cancelResponse);
}

Widget_Check_Password::~Widget_Check_Password() = default;

void Widget_Check_Password::focusPassword()
{
    m_password->setFocus(Qt::OtherFocusReason);
}

void Widget_Check_Password::loginResponse()
{
    // The comparison is exact, case included. The null second argument means that no payload goes
    // with the answer.
    if (m_password->text() == m_expected) {
        emit doneRequest(ResultAccept, nullptr);
        return;
    }
    // Emptying the field and taking the focus back lets the operator retype at once; the changed
    // prompt is the only sign of the mismatch, and tries are not counted.
    m_password->clear();
    m_password->setFocus(Qt::OtherFocusReason);
    m_prompt->setText(uiText(kTextWrong));
}

void Widget_Check_Password::cancelResponse()
{
    emit doneRequest(ResultCancel, nullptr);
}

void Widget_Check_Password::keyPressEvent(QKeyEvent *event)
{
    // Qt reports the main Return key and the keypad's Enter as different keys, so both are tested.
    // Accepting the event keeps it from travelling on to the parent widget.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        loginResponse();
        event->accept();
        return;
    }
    Widget_DialogBase::keyPressEvent(event);
}

Widget_DialogBase *Widget_Check_Password::makeCommandGate(const QString &storedPassword,
                                                          const QString &question, QWidget *parent)
{
    // An empty stored password must not reach the password check, because an empty field would
    // equal it; the yes/no question takes its place.
    if (!storedPassword.isEmpty())
        return new Widget_Check_Password(storedPassword, parent);
    return new Widget_ConfirmBox(question, parent);
}

bool Widget_Check_Password::confirmCommand(const QString &storedPassword, const QString &question, QWidget *page,
                                           const QString &title)
{
    Widget_DialogBase *gate = makeCommandGate(storedPassword, question, page);
    Dialog_Base dialog(gate, title, page);
    dialog.raise();
    dialog.activateWindow();
    // The cast gives null for the confirmation box, so the pointer also records which gate is
    // running and which result code means consent. The focus has to be set before exec(), which
    // returns only when the dialog has ended.
    auto *check = qobject_cast<Widget_Check_Password *>(gate);
    if (check)
        check->focusPassword();
    dialog.setStayOnTop(true);
    const int result = dialog.exec();
    // The password check accepts with 1, the confirmation box with 0 ("yes").
    return check ? result == ResultAccept : result == ResultDone;
}
