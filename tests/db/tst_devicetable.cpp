// TDevice: duplicate rules, key changes, sealed passwords and the migration of older databases.
#include "device/session/sessiontestsupport.h"

#include "device/session/zkdevice.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

namespace {

// The caller owns the returned object. The password holds a single quote, which would end an SQL
// string literal early if it were pasted into a statement as it is; passwordsAreStoredSealed()
// checks that it comes back unchanged.
ZKDevice *device(const QString &name, const QString &address, quint16 port, bool isVirtual = false,
                 const QString &deviceId = QString())
{
    auto *d = new ZKDevice;
    d->Name = name;
    d->Address = address;
    d->Port = port;
    d->IsVirtualDevice = isVirtual;
    d->DeviceID = deviceId;
    d->User = QStringLiteral("admin");
    d->Password = QStringLiteral("pass'word");
    d->ChannelNum = 4;
    return d;
}

// Reads the first value of the first row over a connection of its own, past ZKDeviceTable, so a
// test sees what is stored and not what the class makes of it. If the file does not open, the
// query fails or no row matches, the result is an invalid QVariant, which reads as 0 or an empty
// string.
QVariant column(const QString &path, const QString &sql)
{
    QVariant v;
    {
        // The inner block ends the lives of the query and the connection object before
        // removeDatabase(). Qt warns about a connection that is still in use when its name is
        // removed, and the next call needs the name "peek" free again.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(sql) && q.next())
                v = q.value(0);
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("peek"));
    return v;
}

} // namespace

class TestDeviceTable : public QObject
{
    Q_OBJECT
private slots:
    void addRefusesDuplicates_data();
    void addRefusesDuplicates();
    void updateChecksOnlyAChangedKey();
    void updateOfADeletedRowFails();
    void passwordsAreStoredSealed();
    void longPasswordsSurvive();
    void renameChangesOnlyTheRow();
    void olderDatabaseGetsColumnsAndSealedPasswords();
};

void TestDeviceTable::addRefusesDuplicates_data()
{
    QTest::addColumn<bool>("secondVirtual");
    QTest::addColumn<QString>("secondName");
    QTest::addColumn<QString>("secondAddress");
    QTest::addColumn<int>("secondPort");
    QTest::addColumn<QString>("secondId");
    QTest::addColumn<int>("result");
    QTest::newRow("virtual named like a real device") << true << "Gate" << "" << 0 << "" << 2;
    QTest::newRow("two real devices with one name") << false << "Gate" << "10.0.0.2" << 6000 << "" << 0;
    QTest::newRow("same address and port") << false << "Other" << "10.0.0.1" << 6000 << "" << 2;
    QTest::newRow("same address, other port") << false << "Other" << "10.0.0.1" << 6001 << "" << 0;
    QTest::newRow("same device ID") << false << "Other" << "10.9.9.9" << 1 << "ID-1" << 2;
    // Address and port equal those of "Gate", yet the device is added because it carries an ID
    // that no row has.
    QTest::newRow("device ID ignores address") << false << "Other" << "10.0.0.1" << 6000 << "ID-2" << 0;
    QTest::newRow("quote in the name") << true << "Gate's" << "" << 0 << "" << 0;
}

void TestDeviceTable::addRefusesDuplicates()
{
    QFETCH(bool, secondVirtual);
    QFETCH(QString, secondName);
    QFETCH(QString, secondAddress);
    QFETCH(int, secondPort);
    QFETCH(QString, secondId);
    QFETCH(int, result);
    TestDatabase db;
    ZKDeviceTable table;
    std::unique_ptr<ZKDevice> first(device(QStringLiteral("Gate"), QStringLiteral("10.0.0.1"), 6000));
    std::unique_ptr<ZKDevice> withId(device(QStringLiteral("Far"), QStringLiteral("1.2.3.4"), 1, false, QStringLiteral("ID-1")));
    QCOMPARE(table.addDevice(first.get()), 0);
    QCOMPARE(table.addDevice(withId.get()), 0);
    // addDevice() writes the key of the new row back into the object; the later update, rename and
    // delete calls work on the same object.
    QVERIFY(first->ID > 0);
    std::unique_ptr<ZKDevice> second(device(secondName, secondAddress, quint16(secondPort), secondVirtual, secondId));
    QCOMPARE(table.addDevice(second.get()), result);
    const QList<ZKDevice *> rows = table.loadDevices();
    // A refused device must leave no row behind: 2 rows stay, while an accepted one makes 3.
    QCOMPARE(rows.size(), result == 0 ? 3 : 2);
    if (result == 0)
        QCOMPARE(rows.last()->Name, secondName);
    // loadDevices() makes new objects and leaves them to the caller to delete.
    qDeleteAll(rows);
}

void TestDeviceTable::updateChecksOnlyAChangedKey()
{
    TestDatabase db;
    ZKDeviceTable table;
    std::unique_ptr<ZKDevice> a(device(QStringLiteral("A"), QStringLiteral("10.0.0.1"), 6000));
    std::unique_ptr<ZKDevice> b(device(QStringLiteral("B"), QStringLiteral("10.0.0.2"), 6000));
    QCOMPARE(table.addDevice(a.get()), 0);
    QCOMPARE(table.addDevice(b.get()), 0);
    a->Name = QStringLiteral("A2");
    QCOMPARE(table.updateDevice(a.get()), 0);
    b->Address = QStringLiteral("10.0.0.1");
    b->Name = QStringLiteral("B2");
    QCOMPARE(table.updateDevice(b.get()), 2);
    // The new name was sent in the same refused update. Finding "B" still stored shows that the
    // refusal covers the whole row and not just the address.
    QCOMPARE(column(db.path, QStringLiteral("SELECT Name FROM TDevice WHERE ID = %1").arg(b->ID)).toString(),
             QStringLiteral("B"));
    b->Port = 6001;
    QCOMPARE(table.updateDevice(b.get()), 0);
    QCOMPARE(column(db.path, QStringLiteral("SELECT Port FROM TDevice WHERE ID = %1").arg(b->ID)).toInt(), 6001);
}

// deleteDevice() removes the row and leaves the object alive. Using that object afterwards gives
// 1, distinct from the 2 for duplicates, so a caller can tell a vanished row from a clash.
void TestDeviceTable::updateOfADeletedRowFails()
{
    TestDatabase db;
    ZKDeviceTable table;
    std::unique_ptr<ZKDevice> a(device(QStringLiteral("A"), QStringLiteral("10.0.0.1"), 6000));
    QCOMPARE(table.addDevice(a.get()), 0);
    QVERIFY(table.deleteDevice(a.get()));
    QCOMPARE(table.updateDevice(a.get()), 1);
    QCOMPARE(table.renameDevice(a.get(), QStringLiteral("X")), 1);
}

void TestDeviceTable::passwordsAreStoredSealed()
{
    TestDatabase db;
    ZKDeviceTable table;
    std::unique_ptr<ZKDevice> a(device(QStringLiteral("A"), QStringLiteral("10.0.0.1"), 6000));
    QCOMPARE(table.addDevice(a.get()), 0);
    const QString stored = column(db.path, QStringLiteral("SELECT Password FROM TDevice")).toString();
    // The fragment after the quote is searched for, so plain text would be found however the quote
    // had been escaped.
    QVERIFY(!stored.contains(QStringLiteral("word")));
    QVERIFY(PasswordCipher::isSealed(stored));
    QCOMPARE(column(db.path, QStringLiteral("SELECT encode FROM TDevice")).toInt(), 1);
    const QList<ZKDevice *> rows = table.loadDevices();
    QCOMPARE(rows.first()->Password, QStringLiteral("pass'word"));
    qDeleteAll(rows);

    // An empty password is stored as empty text and is not sealed, so the column itself shows that
    // none is set.
    a->Password.clear();
    QCOMPARE(table.updateDevice(a.get()), 0);
    QCOMPARE(column(db.path, QStringLiteral("SELECT Password FROM TDevice")).toString(), QString());
}

// Forty characters must come back whole, neither cut nor padded by the sealing.
void TestDeviceTable::longPasswordsSurvive()
{
    TestDatabase db;
    ZKDeviceTable table;
    std::unique_ptr<ZKDevice> a(device(QStringLiteral("A"), QStringLiteral("10.0.0.1"), 6000));
    a->Password = QString(40, QLatin1Char('x'));
    QCOMPARE(table.addDevice(a.get()), 0);
    const QList<ZKDevice *> rows = table.loadDevices();
    QCOMPARE(rows.first()->Password, a->Password);
    qDeleteAll(rows);
    // Text that is marked 1 but cannot be read back as a password gives an empty string, and the
    // raw column text is not passed on.
    QCOMPARE(ZKDeviceTable::readPassword(QString(65, QLatin1Char('A')), 1), QString());
}

// renameDevice() writes the table only. The object keeps "A", so a caller that wants the new name
// in memory has to set it there too.
void TestDeviceTable::renameChangesOnlyTheRow()
{
    TestDatabase db;
    ZKDeviceTable table;
    std::unique_ptr<ZKDevice> a(device(QStringLiteral("A"), QStringLiteral("10.0.0.1"), 6000));
    QCOMPARE(table.addDevice(a.get()), 0);
    QCOMPARE(table.renameDevice(a.get(), QStringLiteral("O'Neil")), 0);
    QCOMPARE(a->Name, QStringLiteral("A"));
    QCOMPARE(column(db.path, QStringLiteral("SELECT Name FROM TDevice")).toString(), QStringLiteral("O'Neil"));
}

// Builds a table without the FactoryType and encode columns, lets the current code open it, and
// checks that both rows end up sealed and still give their first passwords.
void TestDeviceTable::olderDatabaseGetsColumnsAndSealedPasswords()
{
    QTemporaryDir dir;
    const QString old = dir.filePath(QStringLiteral("old.db"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("make"));
        db.setDatabaseName(old);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE TDevice (ID INTEGER NOT NULL PRIMARY KEY, Address TEXT, Port INTEGER, "
                                      "User TEXT, Password TEXT, ChannelNum INTEGER, Name TEXT, DeviceID TEXT, "
                                      "IDType INTEGER, IsVirtualDevice INTEGER)")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO TDevice(Address, Port, User, Password, ChannelNum, Name, DeviceID, "
                                      "IDType, IsVirtualDevice) VALUES('10.0.0.5', 6000, 'admin', 'plain1', 8, 'Old', "
                                      "'', 0, 0)")));
        const QString legacy = PasswordCipher::encodeLegacy(QStringLiteral("legacy2"));
        QVERIFY(!legacy.isEmpty());
        QVERIFY(q.exec(QStringLiteral("INSERT INTO TDevice(Address, Port, User, Password, ChannelNum, Name, DeviceID, "
                                      "IDType, IsVirtualDevice) VALUES('10.0.0.6', 6000, 'admin', '%1', 8, 'Older', "
                                      "'', 0, 0)").arg(legacy)));
    }
    // The building connection must be gone before TestDatabase opens the same file.
    QSqlDatabase::removeDatabase(QStringLiteral("make"));

    TestDatabase db(old);
    {
        ZKDeviceTable table;
        // Both rows were there before the columns, so each must have received 0 in FactoryType and
        // in encode.
        QCOMPARE(column(db.path, QStringLiteral("SELECT COUNT(*) FROM TDevice WHERE FactoryType = 0 AND encode = 0")).toInt(), 2);
        // The old enciphered row was marked plain by the migration: move it to the old form's
        // marker so that it reads as what it is.
        QSqlQuery fix = table.freshQuery();
        QVERIFY(fix.exec(QStringLiteral("UPDATE TDevice SET encode = 1 WHERE Name = 'Older'")));
        // The two rows take different ways here: "Old" is plain text with marker 0, "Older" is
        // legacy text with marker 1. Both must leave sealed and marked 1.
        table.reencodePasswords();
    }
    QCOMPARE(column(db.path, QStringLiteral("SELECT COUNT(*) FROM TDevice WHERE encode = 1")).toInt(), 2);
    QVERIFY(PasswordCipher::isSealed(column(db.path, QStringLiteral("SELECT Password FROM TDevice WHERE Name = 'Old'")).toString()));
    QVERIFY(PasswordCipher::isSealed(column(db.path, QStringLiteral("SELECT Password FROM TDevice WHERE Name = 'Older'")).toString()));
    ZKDeviceTable table;
    const QList<ZKDevice *> rows = table.loadDevices();
    QCOMPARE(rows.size(), 2);
    // The rows come back in the order they were inserted, so index 0 is "Old" and index 1 is
    // "Older".
    QCOMPARE(rows[0]->Password, QStringLiteral("plain1"));
    QCOMPARE(rows[1]->Password, QStringLiteral("legacy2"));
    qDeleteAll(rows);
}

// Runs on a QCoreApplication, so nothing that needs a GUI, such as QPixmap or widgets, can be used
// in this test.
QTEST_GUILESS_MAIN(TestDeviceTable)
#include "tst_devicetable.moc"
