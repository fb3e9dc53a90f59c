#pragma once
// A home prepared for the real program: copied from a template, with a super user the console
// logs in at its start.
#include "common/appconfig.h"
#include "db/zkuser.h"
#include "db/zkusersmodel.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

// Every file below from, copied to the same place below to, readable and writable by its owner.
inline void copyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + path.mid(from.size());
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::copy(path, target);
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    }
}

// The super user "admin", logged in by the console at its start through the "remember me" token
// stored in config. False when the user could not be stored or its token not issued.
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
