/*
 * Collects a user name and password, has the users model check them and reports the outcome
 * through doneRequest. loginResponse() runs from the button or from Enter and stops at the first
 * failed test, recording the refusal's text id and showing it at the password field. Only an
 * accepted login updates the remembered user, is logged and sends ResultAccept. Cancel sends
 * ResultCancel without touching the users model.
 */
#include "widget_account_login.h"

#include "accountcommon.h"

#include "common/model_servicelocator.h"
#include "common/passwordcipher.h"
#include "common/uitexttable.h"
#include "db/zkuser.h"
#include "db/zkusersmodel.h"
#include "db/zkusertable.h"
#include "log/zklog.h"
#include "widgets/zkcombobox.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

Widget_Account_Login::Widget_Account_Login(QWidget *parent)
    : Widget_DialogBase(parent)
    , m_CbUserName(new ZkComboBox(this))
    , m_pEdtPassword(new QLineEdit(this))
    , m_pCbAuto(new QCheckBox(this))
    , m_pBtnLogin(new QPushButton(this))
    , m_pBtnCancel(new QPushButton(this))
{
    setObjectName(QStringLiteral("Widget_Account_Login"));
    setFixedSize(340, 195);
    auto *form = new QFormLayout;
    form->setContentsMargins(30, 25, 30, 0);
    form->setVerticalSpacing(12);
    m_CbUserName->setObjectName(QStringLiteral("m_CbUserName"));
    // Unlike in the unlock dialog, a name missing from the list can be typed here, so login also
    // works with an empty list.
    m_CbUserName->setEditable(true);
    m_CbUserName->setMinimumHeight(25);
    m_pEdtPassword->setEchoMode(QLineEdit::Password);
    m_pEdtPassword->setMaxLength(AccountCommon::kPasswordFieldLength);
    m_pEdtPassword->setMinimumHeight(25);
    form->addRow(new QLabel(uiText(820), this), m_CbUserName);
    form->addRow(new QLabel(uiText(821), this), m_pEdtPassword);
    m_pCbAuto->setObjectName(QStringLiteral("m_pCbAuto"));
    m_pCbAuto->setText(uiText(826));
    m_pCbAuto->setChecked(false);
    form->addRow(m_pCbAuto);
    setLayout(form);

    m_pBtnLogin->setText(uiText(824));
    m_pBtnCancel->setText(uiText(1496));
    m_pBtnLogin->setGeometry(130, 150, 75, 25);
    m_pBtnCancel->setGeometry(230, 150, 75, 25);
    m_pBtnLogin->setFixedSize(75, 25);
    m_pBtnCancel->setFixedSize(75, 25);

    // Newest login first. Switching users, the box starts on the user logged in now, so the
    // dialog says whom it replaces; the others follow.
    const ZKUser *current = Model_ServiceLocator::curUser();
    if (current)
        m_CbUserName->addItem(current->Name);
    ZKUserTable table;
    // The current user is already in the box and is skipped here. With b logged in and a, b, c
    // from the table, the box holds b, a, c; with nobody logged in it holds a, b, c.
    for (const QString &name : table.getUserNamesByLastLogin())
        if (!current || name != current->Name)
            m_CbUserName->addItem(name);
    // An empty box gets index -1, which means no selection.
    m_CbUserName->setCurrentIndex(m_CbUserName->count() > 0 ? 0 : -1);

    connect(m_pBtnLogin, &QPushButton::clicked, this, &Widget_Account_Login::loginResponse);
    connect(m_pBtnCancel, &QPushButton::clicked, this, &Widget_Account_Login::cancelResponse);
    m_pBtnLogin->setObjectName(QStringLiteral("pushbutton"));
    m_pBtnCancel->setObjectName(QStringLiteral("pushbutton"));
    m_pEdtPassword->setObjectName(QStringLiteral("lineedit"));
    setAutoFillBackground(true);
}

void Widget_Account_Login::focusUserName()
{
    m_CbUserName->setFocus();
}

void Widget_Account_Login::refuse(QWidget *field, int textId)
{
    m_lastRefusal = textId;
    AccountCommon::refuse(field, textId);
}

void Widget_Account_Login::loginResponse()
{
    // Cleared at the start of each attempt, so after a success lastRefusal() reads 0 and not the
    // id of an earlier failure.
    m_lastRefusal = 0;
    const QString password = m_pEdtPassword->text();
    if (password.isEmpty()) {
        refuse(m_pEdtPassword, 823);
        return;
    }
    if (password.size() < PasswordCipher::kMinPasswordLength) {
        refuse(m_pEdtPassword, 822);
        return;
    }
    ZKUsersModel *users = Model_ServiceLocator::usersModel();
    if (!users || !users->login(m_CbUserName->currentText(), password)) {
        // The password was copied above, so clearing the field here doesn't affect the check. The
        // name stays, and only the password has to be typed again.
        m_pEdtPassword->clear();
        refuse(m_pEdtPassword, 825);
        return;
    }
    m_pEdtPassword->clear();
    // Runs after the login was accepted, so a failed attempt leaves the remembered user as it was.
    // An unticked box is passed on too, as false.
    AccountCommon::updateRememberedLogin(m_pCbAuto->isChecked());
    logLogin();
    emit doneRequest(ResultAccept, nullptr);
}

void Widget_Account_Login::cancelResponse()
{
    m_pEdtPassword->clear();
    emit doneRequest(ResultCancel, nullptr);
}

void Widget_Account_Login::keyPressEvent(QKeyEvent *event)
{
    // Enter is answered here only: passed on, the dialog's default button would run the check
    // a second time on the fields this one has just cleared.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        loginResponse();
        event->accept();
        return;
    }
    // Other keys are left unaccepted, so Qt offers them to the parent widget, where the
    // surrounding dialog can handle them.
    event->ignore();
}
