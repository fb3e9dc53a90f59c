#pragma once

#include "zkdatabase.h"

#include <QObject>

class ZKUser;

// The seven module rights of a user (0/1 columns of its TUser row).
class ZKUserBaseRight : public QObject
{
    Q_OBJECT
public:
    explicit ZKUserBaseRight(QObject *parent = nullptr);
    ZKUserBaseRight(const ZKUserBaseRight &other);
    ZKUserBaseRight(const ZKUserBaseRight &other, QObject *parent);
    ZKUserBaseRight &operator=(const ZKUserBaseRight &other);

    void setAll(bool on);
    bool operator==(const ZKUserBaseRight &other) const;

    bool DeviceOP = false;
    bool GroupOP = false;
    bool LogOP = false;
    bool EmapOP = false;
    bool LocalRecordSchuOP = false;
    bool AlarmConfig = false;
    bool GetReportOP = false;
};

class ZKUserBaseRightTable : public ZKDatabase
{
public:
    ZKUserBaseRightTable();

    // The user's module rights (all true for the super user), or null when there is no row or
    // the statement failed (*ok tells which).
    ZKUserBaseRight *getBaseRight(const ZKUser *user, bool *ok = nullptr);
    // Writes the rights, bounded by the creator's (unless the creator is the super user), and
    // restricts each user created directly by this one to rights it still has; never grants.
    // No transaction of its own.
    bool updateBaseRight(const ZKUser *user, const ZKUserBaseRight *rights);
    // updateBaseRight in one transaction: everything changes or nothing does.
    bool saveBaseRight(const ZKUser *user, const ZKUserBaseRight *rights);
};
