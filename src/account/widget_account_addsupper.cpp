/*
 * Builds a small fixed-size form that registers a super user and logs that user in at once. The
 * button and the Enter key both lead to registerResponse, which checks the fields in order, stops
 * at the first one refused, and otherwise stores the record, logs in and emits doneRequest. The
 * receiver must look at the pointer as well as the result code: an accepted request carries a user
 * only when both storing and login succeeded, and null otherwise.
 */
#include "widget_account_addsupper.h"

#include "accountcommon.h"

#include "common/model_servicelocator.h"
#include "common/passwordcipher.h"
#include "common/uitexttable.h"
#include "db/zkuser.h"
#include "db/zkusersmodel.h"
#include "db/zkusertable.h"
#include "log/zklog.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

Widget_Account_AddSupper::Widget_Account_AddSupper(QWidget *parent, const QString &fixedName)
    : Widget_DialogBase(parent)
    , m_heading(new QLabel(this))
    , m_pEdtUserName(new QLineEdit(this))
    , m_pEdtPassword(new QLineEdit(this))
    , m_pEdtConfirm(new QLineEdit(this))
    , m_pCkbAutoLogin(new QCheckBox(this))
    , m_pBtnRegister(new QPushButton(this))
    , m_pBtnCancel(new QPushButton(this))
    , m_fixedName(fixedName)
{
    setObjectName(QStringLiteral("Widget_Account_AddSupper"));
    setFixedSize(340, 205);
    auto *outer = new QVBoxLayout(this);
    // The side margins leave 340 - 30 - 30 = 280 pixels for content, so a long heading has to
    // wrap.
    outer->setContentsMargins(30, 8, 30, 10);
    // Escaped because the text goes into rich text, where a < or & in it would be read as markup.
    m_heading->setText(QStringLiteral("<html><head/><body><p><span style=\" font-size:10pt; color:#467735;\">%1</span></p></body></html>")
                           .arg(uiText(805).toHtmlEscaped()));
    m_heading->setWordWrap(true);
    outer->addWidget(m_heading);
    auto *form = new QFormLayout;
    m_pEdtUserName->setObjectName(QStringLiteral("m_pEdtUserName"));
    for (QLineEdit *edit : {m_pEdtPassword, m_pEdtConfirm}) {
        edit->setEchoMode(QLineEdit::Password);
        // Both fields share one limit, so an overlong password pasted into each is cut at the same
        // place and the two still match.
        edit->setMaxLength(AccountCommon::kPasswordFieldLength);
    }
    form->addRow(new QLabel(uiText(806), this), m_pEdtUserName);
    form->addRow(new QLabel(uiText(808), this), m_pEdtPassword);
    form->addRow(new QLabel(uiText(1633), this), m_pEdtConfirm);
    m_pCkbAutoLogin->setObjectName(QStringLiteral("m_pCkbAutoLogin"));
    m_pCkbAutoLogin->setText(uiText(812));
    m_pCkbAutoLogin->setChecked(false);
    form->addRow(m_pCkbAutoLogin);
    outer->addLayout(form);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_pBtnRegister->setText(uiText(807));
    m_pBtnCancel->setText(uiText(1496));
    buttons->addWidget(m_pBtnRegister);
    buttons->addWidget(m_pBtnCancel);
    outer->addLayout(buttons);

    if (!m_fixedName.isEmpty()) {
        m_pEdtUserName->setText(m_fixedName);
        m_pEdtUserName->setReadOnly(true);
    }

    connect(m_pBtnRegister, &QPushButton::clicked, this, &Widget_Account_AddSupper::registerResponse);
    connect(m_pBtnCancel, &QPushButton::clicked, this, &Widget_Account_AddSupper::cancelResponse);
    m_pBtnRegister->setObjectName(QStringLiteral("pushbutton"));
    m_pBtnCancel->setObjectName(QStringLiteral("pushbutton"));
    // The three edits now share one object name, so a lookup by name cannot tell them apart; the
    // accessors can.
    for (QLineEdit *edit : {m_pEdtUserName, m_pEdtPassword, m_pEdtConfirm})
        edit->setObjectName(QStringLiteral("lineedit"));
    setAutoFillBackground(true);
}

void Widget_Account_AddSupper::focusUserName()
{
    // Focus goes to the first field the user can fill in; a fixed name is read-only.
    if (m_fixedName.isEmpty())
        m_pEdtUserName->setFocus();
    else
        m_pEdtPassword->setFocus();
}

void Widget_Account_AddSupper::refuse(QWidget *field, int textId)
{
    m_lastRefusal = textId;
    AccountCommon::refuse(field, textId);
}

// Fills in the password of an existing super user that lacks one, or else adds a new super user.
// Returns false if there is no users model or the write is refused.
bool Widget_Account_AddSupper::storeUser(const QString &name, const QString &password)
{
    ZKUsersModel *users = Model_ServiceLocator::usersModel();
    if (!users)
        return false;
    ZKUserTable table;
    ZKUser *existing = table.getUserByName(name);
    // Any other record of that name, such as a super user with a working password, is left
    // untouched here and the request goes on to addUser.
    if (existing && existing->Type == ZKUser::SuperUser && existing->needsPassword()) {
        existing->Password = password;
        const bool ok = table.updateUser(existing);
        delete existing;
        return ok;
    }
    // The looked-up record is ours to free on both paths; deleting null is harmless when no such
    // name exists.
    delete existing;
    auto *user = new ZKUser(this);
    user->Name = name;
    user->Password = password;
    user->Type = ZKUser::SuperUser;
    return users->addUser(user) == 0; // a refused record is deleted by the model
}

void Widget_Account_AddSupper::registerResponse()
{
    // Reset first, so that lastRefusal() reads 0 once all checks pass.
    m_lastRefusal = 0;
    const QString name = m_fixedName.isEmpty() ? m_pEdtUserName->text() : m_fixedName;
    const QString password = m_pEdtPassword->text();
    if (name.isEmpty()) {
        refuse(m_pEdtUserName, 2971); // 805 is the form's heading, not a reason
        return;
    }
    // Tested before the length, so an empty password gets its own message, 811, rather than 809.
    if (password.isEmpty()) {
        refuse(m_pEdtPassword, 811);
        return;
    }
    if (password.size() < PasswordCipher::kMinPasswordLength) {
        refuse(m_pEdtPassword, 809);
        return;
    }
    if (m_pEdtConfirm->text() != password) {
        refuse(m_pEdtConfirm, 810);
        return;
    }
    const bool stored = storeUser(name, password);
    ZKUsersModel *users = Model_ServiceLocator::usersModel();
    // Login is tried only after a successful store.
    const bool loggedIn = stored && users && users->login(name, password);
    // Cleared whether or not the login worked, while a refusal above returns earlier and keeps
    // what was typed.
    m_pEdtPassword->clear();
    m_pEdtConfirm->clear();
    if (!loggedIn) {
        emit doneRequest(ResultAccept, nullptr);
        return;
    }
    AccountCommon::updateRememberedLogin(m_pCkbAutoLogin->isChecked());
    logLogin();
    // A copy: the current user itself belongs to the service locator.
    emit doneRequest(ResultAccept, new ZKUser(*Model_ServiceLocator::curUser()));
}

void Widget_Account_AddSupper::cancelResponse()
{
    emit doneRequest(ResultCancel, nullptr);
}

void Widget_Account_AddSupper::keyPressEvent(QKeyEvent *event)
{
    // Enter is answered here only: passed on, the dialog's default button would run the check
    // a second time on the fields this one has just cleared.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        registerResponse();
        event->accept();
        return;
    }
    // Other keys pass to the parent widget; the base class handler is not called for them.
    event->ignore();
}
