#pragma once

#include <QList>
#include <QObject>
#include <QString>

class ZKChannelRight;
class ZKDeviceRight;

// One row of TUser. Password is plain text and only set when a new password is to be stored
// (registration, the account editor); what the database holds is StoredPassword.
class ZKUser : public QObject
{
    Q_OBJECT
public:
    enum Kind : qint8 { SuperUser = 0, Administrator = 1, Operator = 2 };
    // Password forms of the version column.
    enum PasswordVersion { PlainVersion = 0, LegacyVersion = 1, HashVersion = 2 };

    explicit ZKUser(QObject *parent = nullptr);
    ZKUser(const ZKUser &other);
    void copyFrom(const ZKUser &other);

    // The creator's record, or null.
    ZKUser *parentUser() const;
    // Display name of the user's type; follows "function-customize/two_level_permission".
    QString typeName() const;
    static QString typeName(int type, bool twoLevel);
    // No usable password is stored (it must be set before anyone can log in as this user).
    bool needsPassword() const { return StoredPassword.isEmpty(); }

    QList<ZKDeviceRight *> deviceRights(bool *ok = nullptr) const;
    QList<ZKChannelRight *> channelRights(bool *ok = nullptr) const;
    bool saveDeviceRights(const QList<ZKDeviceRight *> &rights) const;
    bool saveChannelRights(const QList<ZKChannelRight *> &rights) const;

    qint64 ID = 0;
    QString Name;
    QString Password;
    qint8 Type = Operator;
    qint64 ParentUserID = -1;
    qint64 LoginTimes = 0;
    QString LastLoginTime;
    int version = HashVersion;
    QString StoredPassword;
};
