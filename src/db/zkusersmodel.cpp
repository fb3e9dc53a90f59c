/*
 * Shows the current user and everyone below it as table rows, and carries out user edits and
 * logins on both the database and those rows. Edits write to the database first and touch the
 * rows, or keep their new values, only when the write succeeded. Row 0 normally belongs to the
 * service locator while the other rows belong to the model, and m_listedCurrent keeps the two
 * apart when rows are deleted. Both ways of logging in end in completeLogin, which asks the
 * installed hooks before another user takes over and then fills the rows again.
 */
#include "zkusersmodel.h"

#include "zkchannelright.h"
#include "zkdeviceright.h"
#include "zkuser.h"
#include "zkuserbaseright.h"
#include "zkusertable.h"

#include "common/model_servicelocator.h"
#include "common/passwordcipher.h"
#include "common/uitexttable.h"
#include "log/zklog.h"

#include <QRegularExpression>

namespace {
// The length of this list sets the column count, and data() serves the same three columns, 0 to 2.
constexpr int kHeaderTexts[] = {544, 545, 546};

// Opens no transaction, so the caller must hold one for the row and the rights to change together.
// Base rights are skipped when null, but the channel and device lists are passed on even when
// empty.
bool storeRights(const ZKUser *user, const ZKUsersModel::UserRights &rights)
{
    if (rights.base) {
        ZKUserBaseRightTable table;
        if (!table.updateBaseRight(user, rights.base))
            return false;
    }
    {
        ZKChannelRightTable table;
        if (!table.updateChannelRights(user, rights.channels))
            return false;
    }
    ZKDeviceRightTable table;
    return table.updateDeviceRights(user, rights.devices);
}
} // namespace

ZKUsersModel::ZKUsersModel(QObject *parent)
    : ZkTableModel(parent)
{
    reload();
}

ZKUsersModel::~ZKUsersModel()
{
    dropListedUsers();
}

// Once rows are shown, this must run inside a model reset, because it frees the users that
// existing indexes point to.
void ZKUsersModel::dropListedUsers()
{
    // The current user belongs to the service locator; every other row is the model's.
    for (ZKUser *user : std::as_const(m_users))
        if (user != m_listedCurrent)
            delete user;
    m_users.clear();
    m_listedCurrent = nullptr;
}

void ZKUsersModel::forgetRows()
{
    beginResetModel();
    dropListedUsers();
    endResetModel();
}

QModelIndex ZKUsersModel::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() || row < 0 || row >= m_users.size() || column < 0 || column >= columnCount())
        return {};
    // The index carries the ZKUser pointer, so it must not be used after that user is deleted.
    return createIndex(row, column, m_users.at(row));
}

int ZKUsersModel::rowCount(const QModelIndex &) const
{
    return int(m_users.size());
}

int ZKUsersModel::columnCount(const QModelIndex &) const
{
    return int(m_headers.size());
}

QVariant ZKUsersModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.model() != this || index.row() >= m_users.size())
        return {};
    if (role == Qt::BackgroundRole)
        return hoverBackground(index.row());
    if (role == Qt::ForegroundRole)
        return hoverForeground(index.row());
    if (role != Qt::DisplayRole)
        return {};
    const ZKUser *user = m_users.at(index.row());
    switch (index.column()) {
    case 0: return QString::number(index.row() + 1);
    case 1: return user->Name;
    case 2: return user->typeName();
    default: return {};
    }
}

QVariant ZKUsersModel::headerData(int section, Qt::Orientation, int role) const
{
    if (role == Qt::DisplayRole && section >= 0 && section < m_headers.size())
        return m_headers.at(section);
    return {};
}

void ZKUsersModel::reload()
{
    beginResetModel();
    dropListedUsers();
    // With no user logged in the table has no rows, but the headers are still filled.
    if (ZKUser *current = Model_ServiceLocator::curUser()) {
        m_listedCurrent = current;
        m_users << current;
        ZKUserTable table;
        m_users << table.getChildUsers(current);
    }
    m_headers.clear();
    for (int id : kHeaderTexts)
        m_headers << uiText(id);
    endResetModel();
}

// Takes over the user in every case: it becomes a row on success and is deleted on failure, so the
// caller must not use the pointer after -2.
int ZKUsersModel::addUser(ZKUser *user, const UserRights *rights)
{
    if (!user)
        return -2;
    int result = ZKUserTable::Failed;
    {
        ZKDbTransaction transaction;
        if (transaction.begun()) {
            {
                ZKUserTable table;
                result = table.addUser(user);
            }
            // The commit comes last in the chain and runs only when the rights, if given, were
            // stored. A failed commit also turns the result into Failed, so no row appears for a
            // user that was not saved.
            if (result == ZKUserTable::Added && ((rights && !storeRights(user, *rights)) || !transaction.commit()))
                result = ZKUserTable::Failed;
        }
    }
    if (result != ZKUserTable::Added) {
        user->setParent(nullptr);
        delete user;
        return -2;
    }
    if (user->Type != ZKUser::SuperUser)
        logUserAdded();
    // Detached from its QObject parent, since the model deletes its rows itself and a parent would
    // delete the user a second time.
    user->setParent(nullptr);
    beginInsertRows(QModelIndex(), int(m_users.size()), int(m_users.size()));
    m_users << user;
    endInsertRows();
    return 0;
}

int ZKUsersModel::modifyUser(ZKUser *user, const UserRights *rights)
{
    if (!user)
        return -1;
    int row = -1;
    for (int i = 0; i < m_users.size(); ++i)
        if (m_users.at(i)->ID == user->ID) {
            row = i;
            break;
        }
    if (row < 0)
        return -1;
    ZKUser *listed = m_users.at(row);
    // Taken before the listed user is overwritten, so that a failed write can put the old values
    // back.
    const ZKUser before(*listed);
    listed->copyFrom(*user);
    bool written = false;
    {
        ZKDbTransaction transaction;
        if (transaction.begun()) {
            {
                ZKUserTable table;
                written = table.updateUser(listed);
            }
            // Each step runs only if the one before it succeeded: row, rights, commit.
            written = written && (!rights || storeRights(listed, *rights)) && transaction.commit();
        }
    }
    if (!written) {
        // The same object is restored in place, so pointers and indexes to it stay valid.
        listed->copyFrom(before);
        return -2;
    }
    logUserChanged();
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    return 0;
}

void ZKUsersModel::collectDescendants(QList<ZKUser *> &list, qint64 id) const
{
    // Searches only the listed users. Each one is added before the recursion, so contains() also
    // ends it if parent IDs form a loop. With 2 created by 1 and 3 created by 2, starting from 1
    // adds 2, then 3.
    for (ZKUser *user : m_users) {
        if (user->ParentUserID == id && !list.contains(user)) {
            list << user;
            collectDescendants(list, user->ID);
        }
    }
}

int ZKUsersModel::deleteUsers(QList<ZKUser *> list)
{
    // The IDs are taken first because collectDescendants appends to the same list, which must not
    // grow while it is being iterated.
    QList<qint64> ids;
    for (const ZKUser *u : std::as_const(list))
        ids << u->ID;
    for (qint64 id : std::as_const(ids))
        collectDescendants(list, id);
    int result = 0;
    for (ZKUser *user : std::as_const(list)) {
        // The row is looked up for each user because earlier removals shift the rows. An unlisted
        // user ends the run with -1, and deletions already made stay made.
        const int row = int(m_users.indexOf(user));
        if (row < 0)
            return -1;
        bool deleted;
        {
            ZKUserTable table;
            deleted = table.deleteUser(user);
        }
        // A failed delete keeps its row and is reported as -2 at the end, while the remaining
        // users are still tried.
        if (!deleted) {
            result = -2;
            continue;
        }
        beginRemoveRows(QModelIndex(), row, row);
        m_users.removeAt(row);
        if (user == m_listedCurrent)
            m_listedCurrent = nullptr; // the locator still owns it
        else
            delete user;
        endRemoveRows();
    }
    return result;
}

bool ZKUsersModel::containsName(const QString &name) const
{
    for (const ZKUser *u : m_users)
        if (u->Name == name)
            return true;
    return false;
}

bool ZKUsersModel::isNameTaken(const ZKUser *user) const
{
    if (!user)
        return false;
    // Skipping the user's own ID lets an existing user keep its name; a user not yet stored has ID
    // 0.
    for (const ZKUser *u : m_users)
        if (u->ID != user->ID && u->Name == user->Name)
            return true;
    return false;
}

QStringList ZKUsersModel::userNames() const
{
    QStringList names;
    for (const ZKUser *u : m_users)
        names << u->Name;
    return names;
}

// Takes over the user: it becomes the current user or is deleted here. If the operator refuses the
// switch, the previous user stays logged in.
bool ZKUsersModel::completeLogin(ZKUser *user)
{
    ZKUser *previous = Model_ServiceLocator::curUser();
    if (previous && previous->Name != user->Name) {
        const bool busy = m_hooks.hasOpenChannels && m_hooks.hasOpenChannels();
        // With channels open and no confirmClose hook installed, the switch is refused.
        if (busy && !(m_hooks.confirmClose && m_hooks.confirmClose())) {
            delete user;
            return false;
        }
        // All of this must come before setCurUser, while the previous user is still the current
        // one and its ID can be read.
        logLogoff();
        forgetRememberToken(previous->ID);
        if (busy && m_hooks.closeOpenChannels)
            m_hooks.closeOpenChannels();
        if (m_hooks.forgetPreviousUser)
            m_hooks.forgetPreviousUser();
    }
    // Counted only once the switch is certain.
    countLogin(user);
    // The same user logging in again keeps the existing current object, so pointers to it stay
    // valid. Only the login counters are carried over from the new one.
    if (previous && previous->Name == user->Name) {
        previous->LoginTimes = user->LoginTimes;
        previous->LastLoginTime = user->LastLoginTime;
        delete user;
    } else {
        // Replacing the current user empties the rows first through forgetRows, and reload then
        // lists the new user and those below it.
        Model_ServiceLocator::setCurUser(user);
        reload();
    }
    emit curUserChangeSingal();
    return true;
}

void ZKUsersModel::addSwitchHooks(const char *owner, const SwitchHooks &added)
{
    // The owner's name is remembered as a dynamic property, so a second call with the same owner
    // changes nothing instead of chaining its hooks twice.
    const QByteArray key = QByteArrayLiteral("switchHooks.") + owner;
    if (property(key.constData()).toBool())
        return;
    setProperty(key.constData(), true);
    SwitchHooks hooks = m_hooks;
    // Runs both functions in order of installation, or returns the one that is set; if neither is,
    // the result is empty too.
    auto both = [](std::function<void()> first, std::function<void()> second) -> std::function<void()> {
        if (!first || !second)
            return first ? first : second;
        return [first, second] {
            first();
            second();
        };
    };
    if (added.hasOpenChannels) {
        // The old function is captured by value before the member is replaced; a reference would
        // make the new function call itself.
        const auto previous = hooks.hasOpenChannels;
        const auto own = added.hasOpenChannels;
        hooks.hasOpenChannels = [previous, own] { return own() || (previous && previous()); };
    }
    // The first confirmation installed stays, so the operator is asked once however many views add
    // hooks.
    if (!hooks.confirmClose)
        hooks.confirmClose = added.confirmClose;
    hooks.closeOpenChannels = both(hooks.closeOpenChannels, added.closeOpenChannels);
    hooks.forgetPreviousUser = both(hooks.forgetPreviousUser, added.forgetPreviousUser);
    m_hooks = hooks;
}

bool ZKUsersModel::login(const QString &name, const QString &password)
{
    ZKUser *user = verifyLogin(name, password);
    return user && completeLogin(user);
}

bool ZKUsersModel::loginByRememberToken(const QString &token)
{
    // Checks for exactly 64 lowercase hex digits before hashing, so malformed text never reaches
    // the database.
    static const QRegularExpression tokenForm(QStringLiteral("^[0-9a-f]{64}$"));
    if (!tokenForm.match(token).hasMatch())
        return false;
    ZKUser *user;
    {
        ZKUserTable table;
        user = table.getUserByRememberTokenHash(PasswordCipher::tokenHash(token));
    }
    if (!user)
        return false;
    // A user whose password was cleared cannot get in by a remembered login either; a password
    // must be set first.
    if (user->needsPassword()) {
        delete user;
        return false;
    }
    return completeLogin(user);
}

QString ZKUsersModel::issueRememberToken()
{
    const ZKUser *current = Model_ServiceLocator::curUser();
    if (!current)
        return {};
    // The token is returned only once its hash is stored. Each user has one such column, so a new
    // token makes the previous one useless.
    const QString token = PasswordCipher::randomToken();
    ZKUserTable table;
    if (!table.setRememberTokenHash(current->ID, PasswordCipher::tokenHash(token)))
        return {};
    return token;
}

void ZKUsersModel::forgetRememberToken(qint64 userId)
{
    ZKUserTable table;
    // The empty hash is stored as NULL, which no token lookup matches.
    table.setRememberTokenHash(userId, QString());
}
