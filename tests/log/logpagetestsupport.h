#pragma once
// The log page's surroundings in a test: a database copy, the English texts, the logged-in
// super user, a groups model with one group holding one device, and the toasts shown.
#include "device/session/sessiontestsupport.h"

#include "common/model_servicelocator.h"
#include "db/zkgroupsmodel.h"
#include "db/zkuser.h"
#include "db/zkusersmodel.h"
#include "device/session/zkdevice.h"
#include "log/zklog.h"
#include "log/zklogbackup.h"
#include "log/zklogstruct.h"

#include <QSqlQuery>

#include <memory>

inline bool execSql(const QString &sql, const QVariantList &values = {})
{
    ZKDatabase db(false);
    return db.exec(sql, values, "log page test");
}

// Users: 1 the super user "admin"; 2 "clerk", an administrator with the log right; 3 "guard",
// an operator without it.
inline bool addLogPageUsers()
{
    const char *insert = "INSERT INTO TUser(ID, Name, Password, Type, ParentUserID, LogOP) VALUES(?, ?, '', ?, ?, ?)";
    return execSql(QString::fromLatin1(insert), {1, QStringLiteral("admin"), 0, QVariant(), 1})
        && execSql(QString::fromLatin1(insert), {2, QStringLiteral("clerk"), 1, 1, 1})
        && execSql(QString::fromLatin1(insert), {3, QStringLiteral("guard"), 2, 1, 0});
}

inline ZKUser *makeUser(qint64 id, const char *name, int type)
{
    auto *user = new ZKUser;
    user->ID = id;
    user->Name = QString::fromLatin1(name);
    user->Type = qint8(type);
    user->ParentUserID = type == 0 ? -1 : 1;
    return user;
}

// Writes a backup of n rows numbered from 1 and returns its path.
inline QString backupOfRows(const QString &folder, int n)
{
    QList<ZKLogStruct *> rows;
    for (int i = 0; i < n; ++i) {
        auto *r = new ZKLogStruct;
        r->Content = QStringLiteral("row %1").arg(i + 1);
        r->HappenTime = QStringLiteral("2026-03-14 10:00:00");
        rows << r;
    }
    QList<const ZKLogStruct *> shown(rows.begin(), rows.end());
    const QString path = folder + QStringLiteral("/rows-%1.xml").arg(n);
    writeLogBackup(path, shown);
    qDeleteAll(rows);
    return path;
}
