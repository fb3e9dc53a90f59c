#pragma once

#include "zkdatabase.h"

#include <QList>
#include <QObject>

class ZKUser;

// What a user may do with one device.
class ZKDeviceRight : public QObject
{
    Q_OBJECT
public:
    explicit ZKDeviceRight(QObject *parent = nullptr);
    ZKDeviceRight(const ZKDeviceRight &other);
    ZKDeviceRight(const ZKDeviceRight &other, QObject *parent);

    void setAll(qint64 userId, qint64 deviceId);
    void setNone(qint64 userId, qint64 deviceId);

    qint64 UserID = -1;
    qint64 DeviceID = -1;
    bool DeviceConfig = false;
    bool Dualtalk = false;
};

class ZKDeviceRightTable : public ZKDatabase
{
public:
    ZKDeviceRightTable();
    // New records, one per row of the user (the caller owns them); *ok false when the load failed.
    QList<ZKDeviceRight *> getDeviceRights(const ZKUser *user, bool *ok = nullptr);
    bool updateDeviceRights(const ZKUser *user, const QList<ZKDeviceRight *> &rights);
    bool saveDeviceRights(const ZKUser *user, const QList<ZKDeviceRight *> &rights);
};
