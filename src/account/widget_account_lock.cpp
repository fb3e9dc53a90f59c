/*
 * Keeps the console behind an unlock dialog. runConsoleLock() puts the content widget into a frame
 * and shows it again and again until login() has accepted a password and sent ResultAccept, or
 * until endConsoleLock() ends it from elsewhere. These two functions share a pointer to the
 * running frame and an ended flag, because the frame itself lives on the stack of
 * runConsoleLock(). A refused attempt leaves its text id in m_lastRefusal and the dialog open.
 */
#include "widget_account_lock.h"

#include "accountcommon.h"

#include "common/model_servicelocator.h"
#include "common/passwordcipher.h"
#include "common/uitexttable.h"
#include "db/zkuser.h"
#include "db/zkusersmodel.h"
#include "db/zkusertable.h"
#include "log/zklog.h"
#include "widgets/dialog_base.h"
#include "widgets/zkcombobox.h"

#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

Widget_Account_Lock::Widget_Account_Lock(QWidget *parent)
    : Widget_DialogBase(parent)
    , m_pComboUserName(new ZkComboBox(this))
    , m_pEdtPassword(new QLineEdit(this))
    , m_pBtnLogin(new QPushButton(this))
{
    setObjectName(QStringLiteral("Widget_Account_Lock"));
    setFixedSize(340, 140);
    auto *form = new QFormLayout;
    form->setContentsMargins(30, 20, 30, 0);
    form->setVerticalSpacing(12);
    m_pComboUserName->setObjectName(QStringLiteral("m_pComboUserName"));
    m_pComboUserName->setMinimumSize(120, 25);
    m_pComboUserName->setFixedHeight(25);
    m_pEdtPassword->setEchoMode(QLineEdit::Password);
    m_pEdtPassword->setMaxLength(AccountCommon::kPasswordFieldLength);
    m_pEdtPassword->setMinimumSize(120, 25);
    m_pEdtPassword->setFixedHeight(25);
    form->addRow(new QLabel(uiText(814), this), m_pComboUserName);
    form->addRow(new QLabel(uiText(817), this), m_pEdtPassword);
    setLayout(form);
    m_pBtnLogin->setGeometry(210, 100, 70, 25);
    m_pBtnLogin->setFixedSize(70, 25);

    // Runs on construction, so building this widget counts as a lock. logUnlock() follows only
    // from a successful login(), not from endConsoleLock().
    logLock();

    ZKUserTable table;
    m_pComboUserName->addItems(table.getUserNamesByLastLogin());
    // Comes before the choice of the current name: on a box that can't be edited, setCurrentText()
    // only picks a listed entry, and an unlisted name leaves the selection alone.
    m_pComboUserName->setEditable(false);
    if (const ZKUser *current = Model_ServiceLocator::curUser())
        m_pComboUserName->setCurrentText(current->Name);

    connect(m_pBtnLogin, &QPushButton::clicked, this, &Widget_Account_Lock::login);
    m_pBtnLogin->setObjectName(QStringLiteral("pushbutton"));
    m_pEdtPassword->setObjectName(QStringLiteral("lineedit"));
    m_pBtnLogin->setText(uiText(818));
    setAutoFillBackground(true);
}

void Widget_Account_Lock::focusPassword()
{
    m_pEdtPassword->setFocus();
}

void Widget_Account_Lock::refuse(int textId)
{
    m_lastRefusal = textId;
    AccountCommon::refuse(m_pEdtPassword, textId);
}

void Widget_Account_Lock::login()
{
    m_lastRefusal = 0;
    const QString password = m_pEdtPassword->text();
    if (password.isEmpty()) {
        refuse(816);
        return;
    }
    if (password.size() < PasswordCipher::kMinPasswordLength) {
        refuse(815);
        return;
    }
    ZKUsersModel *users = Model_ServiceLocator::usersModel();
    // The local copy goes to the check, so the field is empty whether the login succeeds or not.
    // The two length refusals above return earlier and leave the typed text in place.
    m_pEdtPassword->clear();
    if (!users || !users->login(m_pComboUserName->currentText(), password)) {
        refuse(819);
        return;
    }
    logUnlock();
    emit doneRequest(ResultAccept, nullptr);
}

void Widget_Account_Lock::keyPressEvent(QKeyEvent *event)
{
    // Enter is answered here only: passed on, the dialog's default button would run the check
    // a second time on the fields this one has just cleared.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        login();
        event->accept();
        return;
    }
    event->ignore();
}

namespace {
QPointer<Dialog_Base> g_runningLock;
// Tells the loop in runConsoleLock() that a result other than ResultAccept was meant to end the
// lock.
bool g_lockEnded = false;
} // namespace

void runConsoleLock()
{
    auto *content = new Widget_Account_Lock;
    Dialog_Base frame(content, uiText(1303), nullptr, true);
    g_runningLock = &frame;
    // Reset for each lock: left true by an earlier endConsoleLock(), it would let the first
    // cancelled exec() end this one.
    g_lockEnded = false;
    frame.m_bBlockClose = true;
    frame.setStayOnTop(true);
    frame.activateWindow();
    frame.raise();
    content->focusPassword();
    frame.setCloseButtonVisible(false);
    while (frame.exec() != ResultAccept && !g_lockEnded) {
        // Only a successful unlock ends the lock, or the console's end.
    }
    frame.m_bBlockClose = false;
    g_runningLock = nullptr;
}

bool endConsoleLock()
{
    if (!g_runningLock)
        return false;
    // Set before done(), since the loop reads it as soon as exec() returns. With the flag still
    // false, ResultCancel would only show the dialog again.
    g_lockEnded = true;
    g_runningLock->m_bBlockClose = false;
    g_runningLock->done(ResultCancel);
    return true;
}
