/*
 * Holds one user's row as plain fields and reaches the database only through short-lived table
 * objects. Each rights call passes this user to a table object that lives for that call, so
 * nothing is cached here and a later call reads the rights again.
 */
#include "zkuser.h"

#include "zkchannelright.h"
#include "zkdeviceright.h"
#include "zkusertable.h"

#include "common/appconfig.h"

ZKUser::ZKUser(QObject *parent)
    : QObject(parent)
{
}

// The copy has no parent, so whoever makes it owns it. ZKUsersModel::modifyUser keeps one on the
// stack to undo a failed write.
ZKUser::ZKUser(const ZKUser &other)
    : QObject(nullptr)
{
    copyFrom(other);
}

void ZKUser::copyFrom(const ZKUser &other)
{
    ID = other.ID;
    Name = other.Name;
    Password = other.Password;
    Type = other.Type;
    ParentUserID = other.ParentUserID;
    LoginTimes = other.LoginTimes;
    LastLoginTime = other.LastLoginTime;
    version = other.version;
    StoredPassword = other.StoredPassword;
}

// Each call reads the row again and allocates a new object, which the caller must delete.
ZKUser *ZKUser::parentUser() const
{
    ZKUserTable table;
    return table.getUserById(ParentUserID);
}

QString ZKUser::typeName(int type, bool twoLevel)
{
    // With two levels, Administrator and Operator share the name "User": type 2 gives "User" there
    // and "Operator" otherwise.
    switch (type) {
    case SuperUser: return twoLevel ? QStringLiteral("Admin") : QStringLiteral("SuperUser");
    case Administrator: return twoLevel ? QStringLiteral("User") : QStringLiteral("Administrator");
    case Operator: return twoLevel ? QStringLiteral("User") : QStringLiteral("Operator");
    default: return QStringLiteral("Type Error");
    }
}

QString ZKUser::typeName() const
{
    const AppConfig *config = AppConfig::instance();
    return typeName(Type, config && config->twoLevelPermission.value());
}

QList<ZKDeviceRight *> ZKUser::deviceRights(bool *ok) const
{
    ZKDeviceRightTable table;
    return table.getDeviceRights(this, ok);
}

QList<ZKChannelRight *> ZKUser::channelRights(bool *ok) const
{
    ZKChannelRightTable table;
    return table.getChannelRights(this, ok);
}

bool ZKUser::saveDeviceRights(const QList<ZKDeviceRight *> &rights) const
{
    ZKDeviceRightTable table;
    return table.saveDeviceRights(this, rights);
}

bool ZKUser::saveChannelRights(const QList<ZKChannelRight *> &rights) const
{
    ZKChannelRightTable table;
    return table.saveChannelRights(this, rights);
}
