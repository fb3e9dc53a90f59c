/*
 * Reads and writes the TDevice rows and the certificate fingerprint pinned to a device.
 * Constructing a table object first brings the schema up to date, unless an earlier object has
 * already done so. Passwords pass through a pair of helpers: storedPassword() seals them on the
 * way in, and openPassword() reads sealed, legacy and plain forms on the way out, with the encode
 * column telling plain text from legacy. reencodePasswords() uses them to move older rows to the
 * sealed form. Adding a device, or changing what identifies it, is refused when another row
 * already has the same key.
 */
#include "zkdevicetable.h"

#include "common/passwordcipher.h"
#include "device/session/zkdevice.h"

#include <QDebug>
#include <QHash>
#include <QSqlError>
#include <QVariant>

#include <atomic>

namespace {
// Shared by the whole process, so a finished migration is not repeated for each table object. A
// flag stays false when its upgrade reports failure, and the next table object calls it again.
std::atomic<bool> g_factoryTypeReady{false};
std::atomic<bool> g_encodeReady{false};
std::atomic<bool> g_certificatesReady{false};

enum KeyKind { ByName, ByDeviceId, ByAddress };

// Chooses what makes a device unique. The order counts: a virtual device goes by its name even if
// it has a DeviceID, and a real device falls back to address and port only when its DeviceID is
// empty.
KeyKind keyKind(const ZKDevice *d)
{
    if (d->IsVirtualDevice)
        return ByName;
    return d->DeviceID.isEmpty() ? ByAddress : ByDeviceId;
}
} // namespace

ZKDeviceTable::ZKDeviceTable()
    : ZKDatabase(false)
{
    if (!g_factoryTypeReady)
        g_factoryTypeReady = upgradeFactoryTypeColumn();
    if (!g_encodeReady)
        g_encodeReady = upgradeEncodeColumn();
    if (!g_certificatesReady)
        g_certificatesReady = upgradeCertificateTable();
}

void ZKDeviceTable::resetMigrations()
{
    g_factoryTypeReady = false;
    g_encodeReady = false;
    g_certificatesReady = false;
}

namespace {
bool upgradeColumn(ZKDatabase &db, const char *column)
{
    // The SELECT is a test for the column: it fails when the column is missing. The name is put
    // into the SQL text because identifiers cannot be bound, so it has to be a fixed name from the
    // code.
    QSqlQuery probe = db.freshQuery();
    if (probe.exec(QStringLiteral("SELECT %1 FROM TDevice").arg(QLatin1String(column))))
        return true;
    QSqlQuery alter = db.freshQuery();
    if (!alter.exec(QStringLiteral("ALTER TABLE TDevice ADD %1 INTEGER").arg(QLatin1String(column)))) {
        qWarning() << "TDevice column" << column << "not added:" << alter.lastError().text();
        return true;
    }
    // Rows that existed before get NULL in the new column, and NULL = 0 is not true in SQL.
    // Without this fill, loadUnencodedDevices() would not find the old plain passwords.
    QSqlQuery fill = db.freshQuery();
    if (!fill.exec(QStringLiteral("UPDATE TDevice SET %1 = 0").arg(QLatin1String(column)))) {
        qWarning() << "TDevice column" << column << "not filled:" << fill.lastError().text();
        return false;
    }
    return true;
}
} // namespace

bool ZKDeviceTable::upgradeFactoryTypeColumn()
{
    return upgradeColumn(*this, "FactoryType");
}

bool ZKDeviceTable::upgradeEncodeColumn()
{
    return upgradeColumn(*this, "encode");
}

// An empty password gives a null string, and the callers take null for a failed seal as well. They
// therefore have to look at the plain password too before they report a failure.
QString ZKDeviceTable::storedPassword(const QString &plain)
{
    return plain.isEmpty() ? QString() : PasswordCipher::sealSecret(plain);
}

QString ZKDeviceTable::readPassword(const QString &stored, int encode)
{
    QString plain;
    return openPassword(stored, encode, &plain) ? plain : QString();
}

// Tries the forms in a fixed order. A sealed text is recognised by itself, whatever encode says;
// after that, encode 0 means plain text and another value the legacy form. An unsealed abc with
// encode 0 gives abc, while with encode 1 it goes to decodeLegacy(). True with an empty result can
// mean that no password is stored; false means there is one that cannot be read, and
// updateDevice() needs that difference.
bool ZKDeviceTable::openPassword(const QString &stored, int encode, QString *plain)
{
    plain->clear();
    if (stored.isEmpty())
        return true;
    if (PasswordCipher::isSealed(stored)) {
        if (PasswordCipher::openSecret(stored, plain))
            return true;
        qWarning() << "a stored device password cannot be opened with this installation's key";
        return false;
    }
    if (encode == 0) {
        *plain = stored;
        return true;
    }
    if (PasswordCipher::decodeLegacy(stored, plain))
        return true;
    qWarning() << "a stored device password is not in a known form";
    return false;
}

int ZKDeviceTable::addDevice(ZKDevice *d)
{
    if (!d)
        return Failed;
    QSqlQuery test = freshQuery();
    switch (keyKind(d)) {
    case ByName:
        test.prepare(QStringLiteral("SELECT ID FROM TDevice WHERE Name = ?"));
        test.addBindValue(d->Name);
        break;
    case ByDeviceId:
        test.prepare(QStringLiteral("SELECT ID FROM TDevice WHERE DeviceID = ?"));
        test.addBindValue(d->DeviceID);
        break;
    case ByAddress:
        test.prepare(QStringLiteral("SELECT ID FROM TDevice WHERE Address = ? AND Port = ?"));
        test.addBindValue(d->Address);
        test.addBindValue(uint(d->Port));
        break;
    }
    if (!test.exec()) {
        qWarning() << "addDevice:" << QStringLiteral("\"%1\"").arg(test.lastError().text());
        return Failed;
    }
    if (test.next())
        return Duplicate;
    const QString sealed = storedPassword(d->Password);
    if (sealed.isNull() && !d->Password.isEmpty()) {
        qWarning() << "addDevice: the password cannot be sealed; nothing stored";
        return Failed;
    }
    if (!exec(QStringLiteral("INSERT INTO TDevice(Name, Address, DeviceID, IDType, Port, User, Password, ChannelNum, "
                             "IsVirtualDevice, FactoryType, encode) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
              {d->Name, d->Address, d->DeviceID, d->IDType, uint(d->Port), d->User, sealed,
               d->ChannelNum, d->IsVirtualDevice ? 1 : 0, d->FactoryType, 1},
              "addDevice"))
        return Failed;
    // Read from the shared query that exec() has just run, so it has to come before another
    // statement on it. The object is changed only after the insert has succeeded.
    d->ID = query.lastInsertId().toLongLong();
    d->encode = 1;
    return Done;
}

int ZKDeviceTable::updateDevice(ZKDevice *d)
{
    if (!d)
        return Failed;
    // The kind comes from the new values, not from the row: a real device that has just been given
    // a DeviceID is checked by DeviceID, against the one its row still holds.
    const KeyKind kind = keyKind(d);
    QSqlQuery stored = freshQuery();
    stored.prepare(kind == ByName       ? QStringLiteral("SELECT Name FROM TDevice WHERE ID = ?")
                   : kind == ByDeviceId ? QStringLiteral("SELECT DeviceID FROM TDevice WHERE ID = ?")
                                        : QStringLiteral("SELECT Address, Port FROM TDevice WHERE ID = ?"));
    stored.addBindValue(d->ID);
    if (!stored.exec()) {
        qWarning() << "updateDevice:" << stored.lastError().text();
        return Failed;
    }
    if (!stored.next())
        return Failed;

    bool keyChanged = false;
    QSqlQuery other = freshQuery();
    switch (kind) {
    case ByName:
        keyChanged = stored.value(0).toString() != d->Name;
        other.prepare(QStringLiteral("SELECT ID FROM TDevice WHERE Name = ? AND ID <> ?"));
        other.addBindValue(d->Name);
        break;
    case ByDeviceId:
        keyChanged = stored.value(0).toString() != d->DeviceID;
        other.prepare(QStringLiteral("SELECT ID FROM TDevice WHERE DeviceID = ? AND ID <> ?"));
        other.addBindValue(d->DeviceID);
        break;
    case ByAddress:
        keyChanged = stored.value(0).toString() != d->Address || stored.value(1).toUInt() != d->Port;
        other.prepare(QStringLiteral("SELECT ID FROM TDevice WHERE Address = ? AND Port = ? AND ID <> ?"));
        other.addBindValue(d->Address);
        other.addBindValue(uint(d->Port));
        break;
    }
    // Other rows are searched only when the key itself changes, so a rename of a real device is
    // not refused over its address. The row's own ID is the last placeholder in all three
    // statements, which is why it is bound here, after the values of the switch.
    if (keyChanged) {
        other.addBindValue(d->ID);
        if (!other.exec()) {
            qWarning() << "updateDevice:" << other.lastError().text();
            return Failed;
        }
        if (other.next())
            return Duplicate;
    }
    // A stored password this installation cannot open stays as it is when no new one was
    // given; a new one that cannot be sealed fails the write.
    QString password;
    int encode = 1;
    if (!d->Password.isEmpty()) {
        password = storedPassword(d->Password);
        if (password.isNull()) {
            qWarning() << "updateDevice: the password of device" << d->ID << "cannot be sealed; the row is kept";
            return Failed;
        }
    } else {
        QSqlQuery current = freshQuery();
        current.prepare(QStringLiteral("SELECT Password, encode FROM TDevice WHERE ID = ?"));
        current.addBindValue(d->ID);
        if (!current.exec() || !current.next()) {
            qWarning() << "updateDevice:" << current.lastError().text();
            return Failed;
        }
        QString opened;
        const QString kept = current.value(0).toString();
        // With no password given, the row decides. If the stored one opens, password stays null
        // and the column is cleared, with encode 1. If it does not open, the text and its own
        // encode value are written back together, since encode tells how the text is to be read.
        if (!openPassword(kept, current.value(1).toInt(), &opened)) {
            password = kept;
            encode = current.value(1).toInt();
        }
    }
    if (!exec(QStringLiteral("UPDATE TDevice SET Name = ?,Address = ?,DeviceID = ?, IDType = ?, Port = ?, User = ?, "
                             "Password = ? , ChannelNum = ?, IsVirtualDevice = ?, FactoryType=? , encode = ? "
                             "WHERE ID = ?"),
              {d->Name, d->Address, d->DeviceID, d->IDType, uint(d->Port), d->User, password,
               d->ChannelNum, d->IsVirtualDevice ? 1 : 0, d->FactoryType, encode, d->ID},
              "updateDevice"))
        return Failed;
    d->encode = encode;
    return Done;
}

bool ZKDeviceTable::storeChannelCount(qint64 deviceId, unsigned channels)
{
    return exec(QStringLiteral("UPDATE TDevice SET ChannelNum = ? WHERE ID = ?"), {channels, deviceId},
                "storeChannelCount")
           && query.numRowsAffected() > 0;
}

int ZKDeviceTable::renameDevice(ZKDevice *d, const QString &name)
{
    if (!d || !exec(QStringLiteral("UPDATE TDevice SET Name = ? WHERE ID = ?"), {name, d->ID}, "renameDevice"))
        return Failed;
    // An UPDATE that matches no row still succeeds, so the row count decides. The object keeps its
    // old name; setting it is up to the caller.
    return query.numRowsAffected() > 0 ? Done : Failed;
}

bool ZKDeviceTable::deleteDevice(ZKDevice *d)
{
    // A missing row counts as success here: the affected rows are not looked at.
    return d && exec(QStringLiteral("DELETE FROM TDevice WHERE ID = ?"), {d->ID}, "deleteDevice");
}

// Both SELECTs list the same columns at positions 0 to 10, so one loop reads them; encode, at 11,
// is there only in the full load. That load opens the password, while the other takes the text as
// it stands. The caller owns the devices. A failed query and an empty table both give an empty
// list.
QList<ZKDevice *> ZKDeviceTable::readDevices(bool unencoded)
{
    QList<ZKDevice *> list;
    const QString sql = unencoded
        ? QStringLiteral("SELECT ID, Address, DeviceID, IDType, Port, User, Password, ChannelNum, Name, "
                         "IsVirtualDevice, FactoryType FROM TDevice where encode = 0")
        : QStringLiteral("SELECT ID, Address, DeviceID, IDType, Port, User, Password, ChannelNum, Name, "
                         "IsVirtualDevice, FactoryType, encode FROM TDevice");
    if (!exec(sql, {}, unencoded ? "loadUnencodedDevices" : "loadDevices"))
        return list;
    while (query.next()) {
        auto *d = new ZKDevice;
        d->ID = query.value(0).toLongLong();
        d->Address = query.value(1).toString();
        d->DeviceID = query.value(2).toString();
        d->IDType = query.value(3).toInt();
        d->Port = quint16(query.value(4).toUInt());
        d->User = query.value(5).toString();
        d->ChannelNum = query.value(7).toUInt();
        d->Name = query.value(8).toString();
        d->IsVirtualDevice = query.value(9).toBool();
        d->FactoryType = query.value(10).toInt();
        if (unencoded) {
            d->Password = query.value(6).toString();
        } else {
            d->encode = query.value(11).toInt();
            d->Password = readPassword(query.value(6).toString(), d->encode);
        }
        list.append(d);
    }
    return list;
}

bool ZKDeviceTable::upgradeCertificateTable()
{
    QSqlQuery create = freshQuery();
    // DeviceID is the primary key, so a device has at most one pin. Where foreign keys are
    // enforced, the pin goes with the device row.
    if (!create.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS TDeviceCertificate (DeviceID INTEGER NOT NULL PRIMARY KEY "
                                    "REFERENCES TDevice(ID) ON DELETE CASCADE, Fingerprint TEXT NOT NULL)"))) {
        qWarning() << "TDeviceCertificate not created:" << create.lastError().text();
        return false;
    }
    return true;
}

QString ZKDeviceTable::pinnedCertificate(qint64 deviceId)
{
    QSqlQuery q = freshQuery();
    q.prepare(QStringLiteral("SELECT Fingerprint FROM TDeviceCertificate WHERE DeviceID = ?"));
    q.addBindValue(deviceId);
    return q.exec() && q.next() ? q.value(0).toString() : QString();
}

bool ZKDeviceTable::pinCertificate(qint64 deviceId, const QString &fingerprint)
{
    // An empty fingerprint would read back as no pin at all, since pinnedCertificate() returns an
    // empty string for that.
    if (fingerprint.isEmpty())
        return false;
    QSqlQuery q = freshQuery();
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO TDeviceCertificate (DeviceID, Fingerprint) VALUES (?, ?)"));
    q.addBindValue(deviceId);
    q.addBindValue(fingerprint);
    if (!q.exec()) {
        qWarning() << "device certificate not stored:" << q.lastError().text();
        return false;
    }
    return true;
}

QList<ZKDevice *> ZKDeviceTable::loadDevices()
{
    QList<ZKDevice *> devices = readDevices(false);
    // The pins come in one query and are matched by ID in memory, instead of one query per device.
    // A device without an entry gets an empty certificate.
    QHash<qint64, QString> pins;
    QSqlQuery q = freshQuery();
    if (q.exec(QStringLiteral("SELECT DeviceID, Fingerprint FROM TDeviceCertificate")))
        while (q.next())
            pins.insert(q.value(0).toLongLong(), q.value(1).toString());
    for (ZKDevice *d : std::as_const(devices))
        d->certificate = pins.value(d->ID);
    return devices;
}

QList<ZKDevice *> ZKDeviceTable::loadUnencodedDevices()
{
    return readDevices(true);
}

void ZKDeviceTable::reencodePasswords()
{
    // Both passes select by the encode column and cannot run without it.
    if (!g_encodeReady)
        return;
    // One transaction: a write of its own per device waited for the disk once per row, which
    // with a few hundred devices held the first start for a second on a busy machine.
    ZKDbTransaction transaction;
    const QList<ZKDevice *> plain = loadUnencodedDevices();
    // updateDevice() seals the plain text and sets encode to 1. The second pass meets the row
    // again and passes over it as sealed or empty. A row that could not be updated keeps encode 0
    // and is found again by the next run.
    for (ZKDevice *d : plain) {
        if (updateDevice(d) != Done)
            qWarning() << "device" << d->ID << "password not re-stored";
    }
    qDeleteAll(plain);

    // Rows in the old enciphered form move to the installation's key as well.
    QSqlQuery old = freshQuery();
    if (!old.exec(QStringLiteral("SELECT ID, Password FROM TDevice WHERE encode <> 0"))) {
        qWarning() << "reencodePasswords:" << old.lastError().text();
        // The first pass is kept even when the second cannot start.
        if (transaction.begun())
            transaction.commit();
        return;
    }
    while (old.next()) {
        const QString stored = old.value(1).toString();
        QString password;
        if (stored.isEmpty() || PasswordCipher::isSealed(stored) || !PasswordCipher::decodeLegacy(stored, &password))
            continue;
        const QString sealed = storedPassword(password);
        if (sealed.isNull() && !password.isEmpty())
            continue; // kept in the old form until it can be sealed
        QSqlQuery update = freshQuery();
        update.prepare(QStringLiteral("UPDATE TDevice SET Password = ?, encode = 1 WHERE ID = ?"));
        update.addBindValue(sealed);
        update.addBindValue(old.value(0).toLongLong());
        if (!update.exec())
            qWarning() << "reencodePasswords:" << update.lastError().text();
    }
    if (transaction.begun() && !transaction.commit())
        qWarning() << "reencodePasswords: the passwords stay in their old form until the next start";
}
