#pragma once
// The super user "admin" of a prepared home, logged in by the console at its start through the
// "remember me" token stored in config.
#include "common/appconfig.h"
#include "db/zkuser.h"
#include "db/zkusersmodel.h"

// False when the user could not be stored or its token not issued.
inline bool addRememberedAdmin(AppConfig *config, const QString &password)
{
    ZKUsersModel users;
    auto *admin = new ZKUser;
    admin->Name = QStringLiteral("admin");
    admin->Password = password;
    admin->Type = ZKUser::SuperUser;
    admin->ParentUserID = -1;
    users.addUser(admin);
    if (!users.login(QStringLiteral("admin"), password))
        return false;
    const QString token = users.issueRememberToken();
    if (token.isEmpty())
        return false;
    config->autoLoginUserName.setValue(token);
    return true;
}
