/*
 * Reads and writes the users' rows, checks passwords and moves older password forms to hashes. The
 * first table object built on an open connection adds the version and RememberToken columns if
 * they are absent, and a process-wide flag spares later objects the check. The version column
 * tells how a stored password is to be read; older forms are replaced either together by
 * reencodePasswords or one at a time when their user logs in. Users returned from here are new
 * objects that the caller must delete. The free functions at the end wrap a table object for the
 * login steps: verifying comes first, counting after.
 */
#include "zkusertable.h"
#include "common/zklogcategories.h"

#include "zkuser.h"

#include "common/passwordcipher.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlRecord>

#include <atomic>

namespace {

// Shared by all table objects. It stays false after a failed upgrade, so the next object built
// tries again.
std::atomic<bool> g_versionChecked{false};

const QString kColumns = QStringLiteral(
    "ID, Name, Password, Type, ParentUserID, LoginTimes, LastLoginTime, version");

ZKUser *userFromRow(const QSqlQuery &q)
{
    // The query must stand on a row. The column goes to StoredPassword and Password stays empty,
    // so passing this user to updateUser does not rewrite its password.
    auto *user = new ZKUser;
    const QSqlRecord r = q.record();
    user->ID = q.value(r.indexOf(QStringLiteral("ID"))).toLongLong();
    user->Name = q.value(r.indexOf(QStringLiteral("Name"))).toString();
    user->StoredPassword = q.value(r.indexOf(QStringLiteral("Password"))).toString();
    user->Type = qint8(q.value(r.indexOf(QStringLiteral("Type"))).toInt());
    const QVariant parent = q.value(r.indexOf(QStringLiteral("ParentUserID")));
    // A super user is inserted without a parent, so its NULL is read as -1.
    user->ParentUserID = parent.isNull() ? -1 : parent.toLongLong();
    user->LoginTimes = q.value(r.indexOf(QStringLiteral("LoginTimes"))).toLongLong();
    user->LastLoginTime = q.value(r.indexOf(QStringLiteral("LastLoginTime"))).toString();
    const int v = r.indexOf(QStringLiteral("version"));
    // A missing or NULL version means that the row predates the column, and its password is taken
    // as plain text.
    user->version = v >= 0 && !q.value(v).isNull() ? q.value(v).toInt() : ZKUser::PlainVersion;
    return user;
}

// The plain password of a row of an older form; false when it cannot be read.
bool oldPlain(const ZKUser &user, QString *plain)
{
    // Must not be called for a HashVersion row: the hash itself would come back as the password.
    // Both callers sort those out first.
    if (user.version == ZKUser::LegacyVersion)
        return PasswordCipher::decodeLegacy(user.StoredPassword, plain);
    *plain = user.StoredPassword;
    return true;
}

} // namespace

ZKUserTable::ZKUserTable()
    : ZKDatabase(false)
{
    if (!g_versionChecked && isConnected())
        g_versionChecked = upgradeVersionColumn();
}

void ZKUserTable::resetVersionCheck()
{
    // The flag does not record which database it was set for. After clearing it, the next table
    // object built runs the check again.
    g_versionChecked = false;
}

bool ZKUserTable::upgradeVersionColumn()
{
    QSqlQuery q = freshQuery();
    // The SELECT serves as a probe: it fails when the column does not exist, and only then is the
    // column added.
    if (!q.exec(QStringLiteral("SELECT version FROM TUser LIMIT 1"))) {
        if (!q.exec(QStringLiteral("ALTER TABLE TUser ADD version INTEGER"))) {
            qWarning("ZKUserTable::upgradeVersionColumn: %s", qPrintable(q.lastError().text()));
            return false;
        }
        // Existing rows become version 0, plain text. Should this fail, the column exists but
        // holds NULL, which the reading code also treats as plain.
        const bool updated = q.exec(QStringLiteral("UPDATE TUser SET version = 0"));
        qCDebug(lcDatabase, "ZKUserTable::upgradeVersionColumn: %d", updated);
        if (!updated)
            return false;
    }
    // The ALTER runs only if the probe fails, and only the failure of both is an error.
    if (!q.exec(QStringLiteral("SELECT RememberToken FROM TUser LIMIT 1"))
        && !q.exec(QStringLiteral("ALTER TABLE TUser ADD RememberToken TEXT"))) {
        qWarning("ZKUserTable::upgradeVersionColumn: %s", qPrintable(q.lastError().text()));
        return false;
    }
    return true;
}

bool ZKUserTable::storeHash(qint64 id, const QString &password)
{
    const QString hash = PasswordCipher::hashPassword(password);
    // An empty result means hashing failed. Storing it would leave the user without a usable
    // password.
    if (hash.isEmpty())
        return false;
    // Uses a query of its own, so a result held in the shared query member is not disturbed.
    QSqlQuery q = freshQuery();
    q.prepare(QStringLiteral("UPDATE TUser SET Password = ?, version = ? WHERE ID = ?"));
    q.addBindValue(hash);
    q.addBindValue(int(ZKUser::HashVersion));
    q.addBindValue(id);
    if (!q.exec()) {
        qWarning("ZKUserTable::storeHash: %s", qPrintable(q.lastError().text()));
        return false;
    }
    return true;
}

bool ZKUserTable::reencodePasswords()
{
    // Without the version column, the rows could not be marked as hashed.
    if (!g_versionChecked)
        return false;
    // Both lists are read completely before the first write, so the updates cannot affect which
    // rows are found.
    QList<ZKUser *> old = getUsersByVersion(ZKUser::PlainVersion) + getUsersByVersion(ZKUser::LegacyVersion);
    if (old.isEmpty())
        return true;
    bool ok = beginTransaction();
    for (ZKUser *user : std::as_const(old)) {
        if (!ok)
            break;
        QString plain;
        // Setting HashVersion along with the empty password keeps the row from being picked up
        // again on the next run, and needsPassword() then reports it.
        if (!oldPlain(*user, &plain) || plain.isEmpty() || plain.size() > PasswordCipher::kMaxPasswordLength) {
            // No usable password: the row keeps no credential and the password must be set anew.
            ok = exec(QStringLiteral("UPDATE TUser SET Password = '', version = ? WHERE ID = ?"),
                      {int(ZKUser::HashVersion), user->ID}, "ZKUserTable::reencodePasswords");
            continue;
        }
        ok = storeHash(user->ID, plain);
    }
    qDeleteAll(old);
    // One failed row undoes the whole run, so the rows keep their older forms and can be converted
    // later. This path is also taken when the transaction could not begin.
    if (!ok) {
        rollbackTransaction();
        return false;
    }
    return endTransaction();
}

// The caller keeps the user object whatever is returned; its fields change only on Added.
int ZKUserTable::addUser(ZKUser *user)
{
    if (!user)
        return Failed;
    if (user->Password.isEmpty() || user->Password.size() > PasswordCipher::kMaxPasswordLength)
        return PasswordRefused;
    if (!exec(QStringLiteral("SELECT Name FROM TUser WHERE Name = ?"), {user->Name}, "ZKUserTable::addUser"))
        return Failed;
    if (query.next())
        return NameExists;
    // Hashed before the insert, so a hashing failure leaves no row behind.
    const QString hash = PasswordCipher::hashPassword(user->Password);
    if (hash.isEmpty())
        return PasswordRefused;
    bool ok;
    if (user->Type == ZKUser::SuperUser) {
        // ParentUserID is left out for a super user and stays NULL, which updateUser relies on by
        // not comparing it.
        ok = exec(QStringLiteral("INSERT INTO TUser(Name, Password, Type, LoginTimes, LastLoginTime, version) "
                                 "VALUES(?, ?, ?, ?, ?, ?)"),
                  {user->Name, hash, int(user->Type), user->LoginTimes, user->LastLoginTime, int(ZKUser::HashVersion)},
                  "ZKUserTable::addUser");
    } else {
        ok = exec(QStringLiteral("INSERT INTO TUser(Name, Password, Type, ParentUserID, LoginTimes, LastLoginTime, version) "
                                 "VALUES(?, ?, ?, ?, ?, ?, ?)"),
                  {user->Name, hash, int(user->Type), user->ParentUserID, user->LoginTimes, user->LastLoginTime,
                   int(ZKUser::HashVersion)},
                  "ZKUserTable::addUser");
    }
    if (!ok)
        return Failed;
    // The ID comes from the database. Clearing the plain password keeps it out of memory longer
    // than needed and stops a later updateUser from setting it again.
    user->ID = query.lastInsertId().toLongLong();
    user->StoredPassword = hash;
    user->version = ZKUser::HashVersion;
    user->Password.clear();
    return Added;
}

bool ZKUserTable::updateUser(ZKUser *user)
{
    if (!user)
        return false;
    // The statement and its values grow together, so each added placeholder needs its value
    // appended at the same point. An operator with a new password binds 2 + 2 + 3 + 1 = 8 values,
    // and without one 2 + 3 + 1 = 6.
    QString sql = QStringLiteral("UPDATE TUser SET LoginTimes = ?, LastLoginTime = ?");
    QVariantList values{user->LoginTimes, user->LastLoginTime};
    QString hash;
    if (!user->Password.isEmpty()) {
        if (user->Password.size() > PasswordCipher::kMaxPasswordLength)
            return false;
        hash = PasswordCipher::hashPassword(user->Password);
        if (hash.isEmpty())
            return false;
        // A new password also forgets any remembered login of the user.
        sql += QStringLiteral(", Password = ?, version = ?, RememberToken = NULL");
        values << hash << int(ZKUser::HashVersion);
    }
    // Name, type and parent are compared, not written. If one of them differs from the stored row,
    // nothing matches and the update fails.
    sql += QStringLiteral(" WHERE ID = ? AND Name = ? AND Type = ?");
    values << user->ID << user->Name << int(user->Type);
    // A super user's parent is NULL in the database, and "= ?" is never true for NULL, so the
    // condition would make each of its updates fail.
    if (user->Type != ZKUser::SuperUser) {
        sql += QStringLiteral(" AND ParentUserID = ?");
        values << user->ParentUserID;
    }
    if (!exec(sql, values, "ZKUserTable::updateUser"))
        return false;
    if (query.numRowsAffected() < 1)
        return false;
    // The object changes only after the row did, so a failed write leaves the new password in
    // place for another try.
    if (!hash.isEmpty()) {
        user->StoredPassword = hash;
        user->version = ZKUser::HashVersion;
        user->Password.clear();
    }
    return true;
}

bool ZKUserTable::deleteUser(ZKUser *user)
{
    // True means that the statement ran, even if no row had this ID.
    return user && exec(QStringLiteral("DELETE FROM TUser WHERE ID = ?"), {user->ID}, "ZKUserTable::deleteUser");
}

ZKUser *ZKUserTable::readOne(const QString &sql, const QVariantList &values, const char *where)
{
    // Null stands for both a failed statement and no match. If several rows match, the first is
    // taken.
    if (!exec(sql, values, where) || !query.next())
        return nullptr;
    return userFromRow(query);
}

ZKUser *ZKUserTable::getUser(const QString &name, const QString &password)
{
    // An empty password is refused before any lookup, so a row without a credential cannot be
    // opened with one.
    if (password.isEmpty() || password.size() > PasswordCipher::kMaxPasswordLength)
        return nullptr;
    ZKUser *user = readOne(QStringLiteral("SELECT %1 FROM TUser WHERE Name = ?").arg(kColumns), {name},
                           "ZKUserTable::getUser");
    if (!user)
        return nullptr;
    bool match = false;
    // A hashed password is verified against its hash; older forms are turned back into plain text
    // and compared with the input.
    if (user->version == ZKUser::HashVersion) {
        match = PasswordCipher::verifyPassword(password, user->StoredPassword);
    } else {
        QString plain;
        // The emptiness check rejects rows with no stored password, and the comparison takes
        // constant time so that its duration does not tell how much matched.
        match = oldPlain(*user, &plain) && !plain.isEmpty()
                && PasswordCipher::equalConstantTime(plain.toUtf8(), password.toUtf8());
        // A correct password in an older form is stored as a hash right away. If that write or the
        // reread fails, the login still succeeds with the user already loaded.
        if (match && storeHash(user->ID, password)) {
            ZKUser *again = getUserById(user->ID);
            if (again) {
                delete user;
                user = again;
            }
        }
    }
    if (!match) {
        delete user;
        return nullptr;
    }
    return user;
}

ZKUser *ZKUserTable::getSuperUser()
{
    return readOne(QStringLiteral("SELECT %1 FROM TUser WHERE Type = 0").arg(kColumns), {}, "getSuperUser:");
}

ZKUser *ZKUserTable::getUserById(qint64 id)
{
    return readOne(QStringLiteral("SELECT %1 FROM TUser WHERE ID = ?").arg(kColumns), {id}, "ZKUserTable::getUserById");
}

ZKUser *ZKUserTable::getUserByName(const QString &name)
{
    return readOne(QStringLiteral("SELECT %1 FROM TUser WHERE Name = ?").arg(kColumns), {name},
                   "ZKUserTable::getUserByName");
}

QList<ZKUser *> ZKUserTable::getUsersByVersion(int version)
{
    QList<ZKUser *> users;
    // "version = ?" never matches NULL, so rows without a version are asked for explicitly and
    // count as plain text.
    const QString sql = version == ZKUser::PlainVersion
                            ? QStringLiteral("SELECT %1 FROM TUser WHERE version = ? OR version IS NULL").arg(kColumns)
                            : QStringLiteral("SELECT %1 FROM TUser WHERE version = ?").arg(kColumns);
    if (!exec(sql, {version}, "ZKUserTable::getUsersByVersion"))
        return users;
    while (query.next())
        users << userFromRow(query);
    return users;
}

QList<ZKUser *> ZKUserTable::getChildUsers(const ZKUser *user)
{
    QList<ZKUser *> result;
    if (!user)
        return result;
    // Each level of the recursion has its own query; the shared one would be overwritten by the
    // call for a child.
    QSqlQuery q = freshQuery();
    q.prepare(QStringLiteral("SELECT %1 FROM TUser WHERE ParentUserID = ? ORDER BY ID").arg(kColumns));
    q.addBindValue(user->ID);
    if (!q.exec()) {
        qWarning("ZKUserTable::getChildUsers: %s", qPrintable(q.lastError().text()));
        return result;
    }
    QList<ZKUser *> children;
    while (q.next())
        children << userFromRow(q);
    // Each child is followed at once by its own descendants. If 1 created 2 and 3, and 2 created
    // 4, the result for 1 is 2, 4, 3.
    for (ZKUser *child : std::as_const(children)) {
        result << child;
        result << getChildUsers(child);
    }
    return result;
}

QStringList ZKUserTable::getUserNamesByLastLogin()
{
    QStringList names;
    // LastLoginTime is stored as text, so the order is that of its characters. It means latest
    // first only while kTimeFormat sorts the same way as time.
    if (!exec(QStringLiteral("SELECT Name FROM TUser ORDER BY LastLoginTime DESC"), {}, "ZKUserTable::getUserNamesByLastLogin"))
        return names;
    while (query.next())
        names << query.value(0).toString();
    return names;
}

QStringList ZKUserTable::getAllUserNames(bool *ok)
{
    QStringList names;
    QSqlQuery q = freshQuery();
    const bool ran = q.exec(QStringLiteral("SELECT Name FROM TUser"));
    if (!ran)
        qWarning("ZKUserTable::getAllUserNames: %s", qPrintable(q.lastError().text()));
    while (ran && q.next())
        names << q.value(0).toString();
    // Lets the caller tell an empty table from a failed read, since both give an empty list.
    if (ok)
        *ok = ran;
    return names;
}

int ZKUserTable::userCount()
{
    // A failed read counts as 0, the same as an empty table.
    return int(getAllUserNames().size());
}

bool ZKUserTable::setRememberTokenHash(qint64 userId, const QString &hash)
{
    // An empty hash is written as NULL, which removes the remembered login; the same user gets a
    // new one through a non-empty hash.
    return exec(QStringLiteral("UPDATE TUser SET RememberToken = ? WHERE ID = ?"),
                {hash.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(hash), userId},
                "ZKUserTable::setRememberTokenHash");
}

ZKUser *ZKUserTable::getUserByRememberTokenHash(const QString &hash)
{
    // Without a hash there is nothing to look up, so the query is not run.
    if (hash.isEmpty())
        return nullptr;
    return readOne(QStringLiteral("SELECT %1 FROM TUser WHERE RememberToken = ?").arg(kColumns), {hash},
                   "ZKUserTable::getUserByRememberTokenHash");
}

ZKUser *verifyLogin(const QString &name, const QString &password)
{
    ZKUserTable table;
    return table.getUser(name, password);
}

bool countLogin(ZKUser *user)
{
    if (!user)
        return false;
    user->LastLoginTime = QDateTime::currentDateTime().toString(QLatin1String(ZKUserTable::kTimeFormat));
    user->LoginTimes += 1;
    // Cleared before the update so that only the two login fields are written. With a password
    // set, updateUser would hash it again and also drop the remembered login.
    user->Password.clear();
    ZKUserTable table;
    return table.updateUser(user);
}

ZKUser *checkLogin(const QString &name, const QString &password)
{
    // Verifies and counts in one step. The user is returned even if the counters could not be
    // saved; completeLogin counts separately, because a switch of user may still be refused after
    // verifying.
    ZKUser *user = verifyLogin(name, password);
    if (user)
        countLogin(user);
    return user;
}

ZKUser *loadSuperUser()
{
    ZKUserTable table;
    return table.getSuperUser();
}
