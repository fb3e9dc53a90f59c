#pragma once

#include "zkdatabase.h"

#include <QList>
#include <QStringList>

class ZKUser;

// TUser access. Every statement binds its values; user passwords are stored as salted hashes.
class ZKUserTable : public ZKDatabase
{
public:
    // addUser results.
    enum AddResult { Added = 0, Failed = 1, NameExists = 2, PasswordRefused = 3 };
    static constexpr char kTimeFormat[] = "yyyy-MM-dd hh:mm:ss";

    ZKUserTable();

    // Adds the version and remember-token columns when an older TUser lacks them.
    bool upgradeVersionColumn();
    // Re-stores every password of an older form (plain or enciphered) as a hash, in one
    // transaction.
    bool reencodePasswords();
    // For tests: the next ZKUserTable checks the columns again.
    static void resetVersionCheck();

    int addUser(ZKUser *user);
    // Rewrites password (only when user->Password is set), login count and time of the row with
    // the user's ID, Name, Type (and parent). False when the statement failed or no row matched.
    bool updateUser(ZKUser *user);
    bool deleteUser(ZKUser *user);

    // The user with this name and password, or null. Rows of older forms that match are
    // re-stored as hashes.
    ZKUser *getUser(const QString &name, const QString &password);
    ZKUser *getSuperUser();
    ZKUser *getUserById(qint64 id);
    ZKUser *getUserByName(const QString &name);
    QList<ZKUser *> getUsersByVersion(int version);
    // Every user below the given one, depth first.
    QList<ZKUser *> getChildUsers(const ZKUser *user);
    QStringList getUserNamesByLastLogin();
    QStringList getAllUserNames(bool *ok = nullptr);
    int userCount();

    // "Remember me": the hash of the user's token, or an empty text to forget it.
    bool setRememberTokenHash(qint64 userId, const QString &hash);
    ZKUser *getUserByRememberTokenHash(const QString &hash);

private:
    ZKUser *readOne(const QString &sql, const QVariantList &values, const char *where);
    bool storeHash(qint64 id, const QString &password);
};

// The login step: the user with that name and password, its login counted and stamped; or null.
ZKUser *checkLogin(const QString &name, const QString &password);
// The same check without counting the login.
ZKUser *verifyLogin(const QString &name, const QString &password);
// Counts a login of the user now (LoginTimes + 1, LastLoginTime) and writes the row.
bool countLogin(ZKUser *user);
// The super user, or null when none is registered.
ZKUser *loadSuperUser();
