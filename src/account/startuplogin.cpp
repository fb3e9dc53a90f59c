/*
 * Brings the user database up to date and takes the operator through the login step of start-up.
 * runStartupLogin() gathers the facts, chooseStartupLogin() turns them into one path without side
 * effects, and a token login or a modal dialog carries that path out. A failed token login
 * continues in the login dialog.
 */
#include "startuplogin.h"

#include "widget_account_addsupper.h"
#include "widget_account_login.h"

#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkdatabase.h"
#include "db/zkstartupcheck.h"
#include "db/zkuser.h"
#include "db/zkusersmodel.h"
#include "db/zkusertable.h"
#include "log/zklog.h"
#include "widgets/dialog_base.h"
#include "widgets/widget_confirmbox.h"

#include <memory>

namespace {

const QString kAdminName = QStringLiteral("admin");

template <typename Content>
int runDialog(Content *content, int titleTextId, QObject **result)
{
    Dialog_Base dialog(content, uiText(titleTextId), nullptr, true);
    dialog.raise();
    dialog.activateWindow();
    content->focusUserName();
    dialog.setStayOnTop(true);
    const int r = dialog.exec();
    // The caller that passes a result pointer takes over the object; it is fetched before the
    // local dialog is destroyed on return.
    if (result)
        *result = dialog.resultObject();
    return r;
}

bool runRegistration(const QString &fixedName)
{
    QObject *registered = nullptr;
    const int r = runDialog(new Widget_Account_AddSupper(nullptr, fixedName), 885, &registered);
    // Frees the registered object on every way out; here only its existence counts, as accepting
    // without an object is no success.
    std::unique_ptr<QObject> owner(registered);
    return r == ResultAccept && registered;
}

} // namespace

StartupLoginPath chooseStartupLogin(bool superUserExists, bool superUserHasPassword, bool autoCreateSuper,
                                    bool rememberTokenStored)
{
    // The checks are ordered: a super user without a password must set one even when a token is
    // stored, and autoCreateSuper counts only while no super user exists.
    if (superUserExists) {
        if (!superUserHasPassword)
            return StartupLoginPath::SetSuperPassword;
        return rememberTokenStored ? StartupLoginPath::RememberedLogin : StartupLoginPath::LoginDialog;
    }
    return autoCreateSuper ? StartupLoginPath::RegisterAdmin : StartupLoginPath::RegisterSuperUser;
}

bool prepareUserDatabase(QString *error)
{
    const QString path = ZKDatabase::databaseFileName();
    if (!ZKStartupCheck::checkSchema(path, error))
        return false;
    // Each step runs only if the one before it succeeded, so passwords are not re-encoded in a
    // table whose version column could not be upgraded.
    ZKUserTable table;
    if (!table.isConnected() || !table.upgradeVersionColumn() || !table.reencodePasswords()) {
        if (error)
            *error = QStringLiteral("The user table of \"%1\" cannot be brought up to date.").arg(path);
        return false;
    }
    return true;
}

void installSwitchUserConfirmation()
{
    ZKUsersModel *users = Model_ServiceLocator::usersModel();
    if (!users)
        return;
    // The views that open channels install their own questions; only the confirmation is ours.
    ZKUsersModel::SwitchHooks hooks = users->switchHooks();
    hooks.confirmClose = [] {
        Dialog_Base dialog(new Widget_ConfirmBox(uiText(543)), uiText(1630), nullptr, true);
        dialog.activateWindow();
        // This box confirms with ResultDone, whereas the login and registration dialogs report
        // ResultAccept.
        return dialog.exec() == ResultDone;
    };
    users->setSwitchHooks(hooks);
}

bool runStartupLogin()
{
    installSwitchUserConfirmation();
    AppConfig *config = AppConfig::instance();
    std::unique_ptr<ZKUser> super(loadSuperUser());
    const QString token = config ? config->autoLoginUserName.value() : QString();
    // super is tested before needsPassword() is called, since there may be no super user yet.
    const StartupLoginPath path = chooseStartupLogin(bool(super), super && !super->needsPassword(),
                                                     config && config->autoCreateSuper.value(), !token.isEmpty());
    switch (path) {
    case StartupLoginPath::RememberedLogin:
        if (ZKUsersModel *users = Model_ServiceLocator::usersModel(); users && users->loginByRememberToken(token)) {
            logLogin();
            return true;
        }
        // An unknown or altered token is forgotten; the operator logs in by hand.
        if (config)
            config->autoLoginUserName.setValue(QString());
        [[fallthrough]];
    case StartupLoginPath::LoginDialog:
        return runDialog(new Widget_Account_Login, 884, nullptr) == ResultAccept;
    case StartupLoginPath::SetSuperPassword:
        // super is not null here: this path is chosen only when a super user exists.
        return runRegistration(super->Name);
    case StartupLoginPath::RegisterAdmin:
        return runRegistration(kAdminName);
    case StartupLoginPath::RegisterSuperUser:
        return runRegistration(QString());
    }
    return false;
}
