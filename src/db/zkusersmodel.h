#pragma once

#include "widgets/zktablemodel.h"

#include <QList>
#include <QStringList>

#include <functional>

class ZKChannelRight;
class ZKDeviceRight;
class ZKUser;
class ZKUserBaseRight;

// The table of the client's users: the logged-in user, then every user below it (depth first),
// then users added since. It adds, modifies and deletes users and performs the login.
class ZKUsersModel : public ZkTableModel
{
    Q_OBJECT
public:
    // What a switch of user needs from the views: whether channels of the previous user are open,
    // the operator's confirmation to close them, and closing them. Unset hooks mean "nothing open".
    // forgetPreviousUser runs at every switch, open channels or not: what a view keeps of the
    // previous user besides them (search results) is not for the next one.
    struct SwitchHooks {
        std::function<bool()> hasOpenChannels;
        std::function<bool()> confirmClose;
        std::function<void()> closeOpenChannels;
        std::function<void()> forgetPreviousUser;
    };

    // Rights stored together with a user's row. Each is bounded by the rights of the user's
    // creator and restricts the users it created directly (see the rights tables).
    struct UserRights {
        const ZKUserBaseRight *base = nullptr;
        QList<ZKChannelRight *> channels;
        QList<ZKDeviceRight *> devices;
    };

    explicit ZKUsersModel(QObject *parent = nullptr);
    ~ZKUsersModel() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void reload();
    // 0 added; -2 refused (name exists, unusable password, or a failed write): the user is deleted.
    // With rights, the row and the rights are written in one transaction: all or nothing.
    int addUser(ZKUser *user, const UserRights *rights = nullptr);
    // 0 done; -1 no listed user has the ID; -2 the write failed (the listed user is unchanged).
    // With rights, as addUser: the row and the rights change together or not at all.
    int modifyUser(ZKUser *user, const UserRights *rights = nullptr);
    // 0, -1 (a user is not listed) or -2 (a delete failed); everyone below goes as well.
    int deleteUsers(QList<ZKUser *> users);
    void collectDescendants(QList<ZKUser *> &list, qint64 id) const;
    bool containsName(const QString &name) const;
    bool isNameTaken(const ZKUser *user) const;
    QStringList userNames() const;
    QList<ZKUser *> users() const { return m_users; }

    bool login(const QString &name, const QString &password);
    // Logs in the user whose "remember me" token this is; false for an unknown or altered token.
    bool loginByRememberToken(const QString &token);
    // A new "remember me" token for the current user (its hash is stored); empty on failure.
    QString issueRememberToken();
    // Forgets the remembered login of a user.
    static void forgetRememberToken(qint64 userId);

    void setSwitchHooks(const SwitchHooks &hooks) { m_hooks = hooks; }
    // Adds a view's answers to those installed, once per owner: channels open in any view count,
    // and every view closes and forgets its own. The confirmation is not chained.
    void addSwitchHooks(const char *owner, const SwitchHooks &added);
    const SwitchHooks &switchHooks() const { return m_hooks; }
    // Empties the rows; the service locator calls it before it replaces the current user.
    void forgetRows();

signals:
    void curUserChangeSingal();

private:
    bool completeLogin(ZKUser *user);
    void dropListedUsers();

    QList<ZKUser *> m_users;
    ZKUser *m_listedCurrent = nullptr; // row 0, owned by the service locator
    QStringList m_headers;
    SwitchHooks m_hooks;
};
