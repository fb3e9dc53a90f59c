#pragma once

#include "zkdatabase.h"

#include <QList>

class ZKDevice;

// TDevice: every device the operator added, real or virtual. Device passwords are stored sealed
// under the installation's key; rows of older installations (plain, or the old enciphered form)
// are read and re-stored sealed at start-up.
class ZKDeviceTable : public ZKDatabase
{
public:
    enum Result { Done = 0, Failed = 1, Duplicate = 2 };

    // Opens shared and runs the column migrations not yet done in this process.
    ZKDeviceTable();

    bool upgradeFactoryTypeColumn();
    bool upgradeEncodeColumn();
    bool upgradeCertificateTable();

    int addDevice(ZKDevice *device);
    int updateDevice(ZKDevice *device);
    int renameDevice(ZKDevice *device, const QString &name);
    // Only the channel count of a stored device, as a login reports it.
    bool storeChannelCount(qint64 deviceId, unsigned channels);
    bool deleteDevice(ZKDevice *device);
    QList<ZKDevice *> loadDevices();
    QList<ZKDevice *> loadUnencodedDevices();
    void reencodePasswords();

    // The device certificate pinned at a device's first login (empty: none yet), and storing
    // one (the first, or a changed one the operator confirmed).
    QString pinnedCertificate(qint64 deviceId);
    bool pinCertificate(qint64 deviceId, const QString &fingerprint);

    // The stored form of a device password and back (empty stays empty). A null result of
    // storedPassword for a password that is not empty means sealing failed.
    static QString storedPassword(const QString &plain);
    static QString readPassword(const QString &stored, int encode);
    // False when the stored form cannot be opened (a damaged or another installation's key).
    static bool openPassword(const QString &stored, int encode, QString *plain);

    // Forgets that the migrations ran (a test switching database files).
    static void resetMigrations();

private:
    QList<ZKDevice *> readDevices(bool unencoded);
};
