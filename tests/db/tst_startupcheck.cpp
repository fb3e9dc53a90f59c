// Start-up checks of the per-user database: a damaged schema is refused without a write, and
// device passwords survive a damaged, missing or replaced key file.
#include "db/lostindexentry.h"
#include "device/session/sessiontestsupport.h"
#include "programdir.h"

#include "db/zkstartupcheck.h"
#include "device/session/zkdevice.h"

#include <QCryptographicHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

namespace {

// A file that cannot be opened gives an empty array, just as an empty file does. A test that must
// tell the two apart also asks QFile::exists().
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncate makes the file hold exactly these bytes, even when the old content was longer. A
// failing QVERIFY here records the failure but returns from this helper alone, so the calling test
// runs on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Reads the first value of the first row through a connection of its own, apart from those of the
// code under test. If the open or the query fails, the result is an invalid variant, which toInt()
// turns into 0 and toString() into an empty string.
QVariant column(const QString &path, const QString &sql)
{
    QVariant v;
    {
        // The handle and the query live in an inner scope because removeDatabase() must find no
        // object still using the connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(sql) && q.next())
                v = q.value(0);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("peek"));
    return v;
}

// Fills a table over several pages, then overwrites its root page with random bytes.
void damageTablePage(const QString &path, const QString &table)
{
    QStringList inserts;
    // 300 rows of 200 characters are at least 60000 bytes of content, so with pages of 4096 bytes
    // the table spreads over 15 pages or more and its root page holds no rows itself.
    for (int i = 0; i < 300; ++i)
        inserts << QStringLiteral("INSERT INTO %1(UserID, HappenTime, LogType, Content, Comment) "
                                  "VALUES(1, '2026-01-01 00:00:00', 1, '%2', '')")
                       .arg(table, QString(200, QLatin1Char('a' + i % 26)));
    QVERIFY(runSqlOnFile(path, inserts));
    const int pageSize = column(path, QStringLiteral("PRAGMA page_size")).toInt();
    const int root = column(path, QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = '%1'").arg(table)).toInt();
    // Page 1 holds the file header and the catalogue, so a table's root lies above it. A failed
    // lookup in column() gives 0 and is caught here too.
    QVERIFY(pageSize >= 512 && root > 1);
    QByteArray bytes = readFile(path);
    QVERIFY(qint64(root) * pageSize <= bytes.size());
    // The fixed seed gives the same damage in each run.
    QRandomGenerator rng(75);
    // SQLite numbers pages from 1, hence root - 1: with root 5 and pages of 4096 bytes, the
    // overwritten range starts at byte 16384.
    for (int i = 0; i < pageSize; ++i)
        bytes[qsizetype(root - 1) * pageSize + i] = char(rng.bounded(256));
    writeFile(path, bytes);
}

std::unique_ptr<ZKDevice> device(const QString &name, const QString &password)
{
    auto d = std::make_unique<ZKDevice>();
    d->Name = name;
    d->Address = QStringLiteral("10.0.0.%1").arg(name.size());
    d->Port = 6000;
    d->User = QStringLiteral("admin");
    d->Password = password;
    d->ChannelNum = 4;
    return d;
}

} // namespace

class TestStartupCheck : public QObject
{
    Q_OBJECT
private slots:
    // The hold is static state shared by the whole program. A test that ends with sealing held, or
    // fails halfway, would otherwise pass that state on to the next one.
    void cleanup() { PasswordCipher::holdSealing(false); }

    void damagedSchemaIsRefusedAndLeftAlone_data();
    void damagedSchemaIsRefusedAndLeftAlone();
    void olderFileWithoutUpgradedColumnsIsAccepted();
    void fileDamagedAfterASoundCheckIsRefused();
    void fileOfAnInterruptedWriteIsPutBackAndAccepted();
    void damagedKeyKeepsEveryStoredPassword_data();
    void damagedKeyKeepsEveryStoredPassword();
    void soundKeyOpensThePasswords();
};

void TestStartupCheck::damagedSchemaIsRefusedAndLeftAlone_data()
{
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QByteArray>("replacement"); // "half": the file cut in two; "index": see the rows
    QTest::addColumn<QString>("names");
    // Each row damages the file in one way: either through SQL statements or through the
    // replacement bytes, with the other column left empty.
    QTest::newRow("no TDevice") << QStringList{"DROP TABLE TDevice"} << QByteArray() << "TDevice";
    QTest::newRow("no TGroup") << QStringList{"DROP TABLE TGroup"} << QByteArray() << "TGroup";
    // The expected text is one string, so the message has to list both missing columns, in this
    // order and with this separator.
    QTest::newRow("TUser lacks columns")
        << QStringList{"ALTER TABLE TUser DROP COLUMN LoginTimes", "ALTER TABLE TUser DROP COLUMN LastLoginTime"}
        << QByteArray() << "LoginTimes, LastLoginTime";
    QTest::newRow("TGroupChannel lacks a column")
        << QStringList{"ALTER TABLE TGroupChannel DROP COLUMN VirtualChID"} << QByteArray() << "VirtualChID";
    QTest::newRow("random bytes") << QStringList{} << QByteArray(70000, '\x5a') << "not a usable database";
    QTest::newRow("text file") << QStringList{} << QByteArray("[gen]\nlogkeepingtime=2\n") << "not a usable database";
    QTest::newRow("cut in half") << QStringList{} << QByteArray("half") << "cut short";
    // The word stands for a file of zero bytes, since an empty replacement already means that the
    // bytes are left as they are.
    QTest::newRow("empty file") << QStringList{} << QByteArray("empty") << "TDevice";
    // Random bytes over one page of a table: the catalogue and columns still read.
    QTest::newRow("random bytes in one page") << QStringList{} << QByteArray("page") << "is damaged";
    // Every page sound, so the quick page-by-page check passes: the next write to that table fails.
    QTest::newRow("index lost an entry") << QStringList{} << QByteArray("index")
                                         << "is damaged (row 251 missing from index TLocalRecordFileInfo_SaveTime";
}

void TestStartupCheck::damagedSchemaIsRefusedAndLeftAlone()
{
    QFETCH(QStringList, statements);
    QFETCH(QByteArray, replacement);
    QFETCH(QString, names);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("user.db"));
    QVERIFY(QFile::copy((orvadexProgramDir() + QStringLiteral("/default.db")), path));
    // QFile::copy() carries over the permissions of the source, so a read-only default.db would
    // give a copy that the statements below could not change.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    QVERIFY(runSqlOnFile(path, {QStringLiteral("INSERT INTO TGroup(Name, OrderNum) VALUES('Lobby', 0)")}));
    if (!statements.isEmpty())
        QVERIFY(runSqlOnFile(path, statements));
    // The markers are compared first and anything else is written as it stands. In the "half" case
    // both reads are done before writeFile() truncates the file, because arguments are evaluated
    // ahead of the call.
    if (replacement == "half")
        writeFile(path, readFile(path).left(readFile(path).size() / 2));
    else if (replacement == "empty")
        writeFile(path, QByteArray());
    else if (replacement == "page")
        damageTablePage(path, QStringLiteral("TSystemLog"));
    else if (replacement == "index")
        QVERIFY(LostIndexEntry::damage(path));
    else if (!replacement.isEmpty())
        writeFile(path, replacement);
    // Taken after the damage, so the later comparison covers what the check does and not what the
    // test did.
    const QByteArray before = readFile(path);

    QString error;
    // A refusal has to name the file and the fault, and has to leave the bytes as they were.
    QVERIFY(!ZKStartupCheck::checkSchema(path, &error));
    QVERIFY2(error.contains(path), qPrintable(error));
    QVERIFY2(error.contains(names), qPrintable(error));
    QCOMPARE(readFile(path), before);
    // A journal beside the file would be the trace of a write, even where the main file still has
    // the same bytes.
    QVERIFY(!QFile::exists(path + QStringLiteral("-journal")));
}

void TestStartupCheck::olderFileWithoutUpgradedColumnsIsAccepted()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.db"));
    QVERIFY(QFile::copy((orvadexProgramDir() + QStringLiteral("/default.db")), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    // The columns start-up adds to files of older versions.
    QVERIFY(runSqlOnFile(path, {QStringLiteral("ALTER TABLE TUser DROP COLUMN version"),
                          QStringLiteral("ALTER TABLE TUser DROP COLUMN RememberToken"),
                          QStringLiteral("ALTER TABLE TDevice DROP COLUMN FactoryType"),
                          QStringLiteral("ALTER TABLE TDevice DROP COLUMN encode")}));
    const QByteArray before = readFile(path);
    QString error;
    // Accepted with the columns still missing: the comparison below shows that the check itself
    // does not add them.
    QVERIFY2(ZKStartupCheck::checkSchema(path, &error), qPrintable(error));
    QCOMPARE(readFile(path), before);
}

// A start checks its file twice; the second check skips the slow part only for an unchanged file.
void TestStartupCheck::fileDamagedAfterASoundCheckIsRefused()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("user.db"));
    QVERIFY(QFile::copy((orvadexProgramDir() + QStringLiteral("/default.db")), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    QString error;
    QVERIFY2(ZKStartupCheck::checkSchema(path, &error), qPrintable(error));
    QVERIFY2(ZKStartupCheck::checkSchema(path, &error), qPrintable(error));
    // Damages the file after two passes, so the earlier good result must not be reused for the
    // changed content.
    QVERIFY(LostIndexEntry::damage(path));
    QVERIFY(!ZKStartupCheck::checkSchema(path, &error));
    QVERIFY2(error.contains(QStringLiteral("row %1 missing from index %2").arg(LostIndexEntry::kLostRow).arg(LostIndexEntry::kIndex)),
             qPrintable(error));
}

// A console killed in the middle of a write leaves its file with a hot journal: the check puts
// the file back as it was before that write and accepts it, as the console's own connection would.
void TestStartupCheck::fileOfAnInterruptedWriteIsPutBackAndAccepted()
{
    QTemporaryDir dir;
    const QString live = dir.filePath(QStringLiteral("live.db"));
    const QString path = dir.filePath(QStringLiteral("user.db"));
    QVERIFY(QFile::copy((orvadexProgramDir() + QStringLiteral("/default.db")), live));
    QFile::setPermissions(live, QFile::ReadOwner | QFile::WriteOwner);
    // Counted before the writer starts; the recovered copy has to come back to this number.
    const int rowsBefore = column(live, QStringLiteral("SELECT count(*) FROM TSystemLog")).toInt();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
        db.setDatabaseName(live);
        QVERIFY(db.open());
        QSqlQuery q(db);
        // In this mode the old pages go to a separate file next to the database, which exists
        // while the write is open. The test needs that file to copy it.
        QVERIFY(q.exec(QStringLiteral("PRAGMA journal_mode=DELETE")));
        // A tiny cache spills the write's pages into the file before it commits.
        QVERIFY(q.exec(QStringLiteral("PRAGMA cache_size=2")));
        QVERIFY(db.transaction());
        // 400 rows of 500 characters are 200000 bytes of content, far more than a cache of two
        // pages can hold back until the commit.
        for (int i = 0; i < 400; ++i)
            QVERIFY(q.exec(QStringLiteral("INSERT INTO TSystemLog(UserID, HappenTime, LogType, Content, Comment) "
                                          "VALUES(1, '2026-01-01 00:00:00', 1, '%1', '')")
                               .arg(QString(500, QLatin1Char('a' + i % 26)))));
        // What a kill at this moment leaves on the disk.
        QVERIFY(QFile::copy(live, path));
        // SQLite finds a journal by its name, the database's path plus "-journal", so the copy has
        // to be renamed along with its database. Both copies are taken before the rollback, which
        // removes the journal and restores the live file.
        QVERIFY(QFile::copy(live + QStringLiteral("-journal"), path + QStringLiteral("-journal")));
        QVERIFY(db.rollback());
        // Ends the statement so that the connection can close; the query and the handle then leave
        // scope before removeDatabase().
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("writer"));
    // If the files were equal, no page had spilled before the commit and the recovery below would
    // prove nothing.
    QVERIFY(readFile(path) != readFile(live)); // the copy holds pages of the unfinished write

    QString error;
    QVERIFY2(ZKStartupCheck::checkSchema(path, &error), qPrintable(error));
    // Has to come before the count: opening the file in column() would itself play back a journal
    // that was still there and hide that the check had not done so.
    QVERIFY(!QFile::exists(path + QStringLiteral("-journal")));
    QCOMPARE(column(path, QStringLiteral("SELECT count(*) FROM TSystemLog")).toInt(), rowsBefore);
}

void TestStartupCheck::damagedKeyKeepsEveryStoredPassword_data()
{
    QTest::addColumn<QByteArray>("key"); // empty: the file removed
    // The length is given because the text contains a zero byte, at which the array would
    // otherwise end.
    QTest::newRow("random bytes") << QByteArray("\x01\xfe garbage \x00\x7f", 14);
    // 32 hex digits, half the length of the 64 characters in the two rows that follow.
    QTest::newRow("cut short") << QByteArray("00112233445566778899aabbccddeeff");
    QTest::newRow("hex with junk inside") << QByteArray("0011223344556677zz99aabbccddeeff00112233445566778899aabbccddeeff");
    // Right in length and made of hex digits, so its form alone does not tell it from the proper
    // key.
    QTest::newRow("another installation's key") << QByteArray(64, 'b');
    QTest::newRow("removed") << QByteArray();
}

// Stores one sealed and one plain password, spoils the key file, and then runs the ordinary device
// operations. Changes that need no sealing have to succeed, those that need it have to fail, and
// neither stored password nor the key file may change.
void TestStartupCheck::damagedKeyKeepsEveryStoredPassword()
{
    QFETCH(QByteArray, key);
    TestDatabase db;
    ZKDeviceTable table;
    // Added while the key is still sound, so its stored password is sealed with that key.
    auto sealed = device(QStringLiteral("Gate"), QStringLiteral("gate-pass"));
    QCOMPARE(table.addDevice(sealed.get()), int(ZKDeviceTable::Done));
    // A row of an older installation, still in the clear.
    {
        ZKDatabase raw;
        QVERIFY(raw.exec(QStringLiteral("INSERT INTO TDevice(Name, Address, Port, User, Password, ChannelNum, "
                                        "IsVirtualDevice, FactoryType, encode) VALUES('Old', '10.0.0.9', 6000, 'admin', "
                                        "'plain-pass', 4, 0, 0, 0)"),
                         {}, "fixture"));
    }
    const QString keyFile = PasswordCipher::effectiveSecretKeyFile();
    // Read straight from the file, past the device table, to have the sealed text itself for the
    // comparison at the end.
    const QString gateBefore = column(db.path, QStringLiteral("SELECT Password FROM TDevice WHERE Name = 'Gate'")).toString();
    QVERIFY(PasswordCipher::isSealed(gateBefore));

    if (key.isEmpty())
        QVERIFY(QFile::remove(keyFile));
    else
        writeFile(keyFile, key);
    PasswordCipher::setSecretKeyFile(keyFile); // forget the key read so far
    // Empty when the file was removed. The check at the end therefore asks for the file's
    // existence as well as its bytes.
    const QByteArray keyBefore = readFile(keyFile);

    // Besides returning a message, the check leaves sealing held, and the failures expected below
    // rest on that.
    const QString message = ZKStartupCheck::checkDeviceSecrets(db.path);
    QVERIFY2(message.contains(keyFile), qPrintable(message));
    QVERIFY(PasswordCipher::sealingHeld());

    // What the console does with the devices meanwhile: the start's re-sealing of old rows, a
    // channel count stored after a login, an edit with a new password, a new device.
    table.reencodePasswords();
    QList<ZKDevice *> rows = table.loadDevices();
    QCOMPARE(rows.size(), 2);
    for (ZKDevice *d : rows) {
        if (d->Name == QLatin1String("Gate")) {
            QVERIFY(d->Password.isEmpty()); // cannot be opened
            // The edit goes through with an empty password in the object. It must store the
            // channel count and leave the sealed text alone, or the empty string would replace a
            // password that the right key could still open.
            d->ChannelNum = 8;
            QCOMPARE(table.updateDevice(d), int(ZKDeviceTable::Done));
            QCOMPARE(table.renameDevice(d, QStringLiteral("Gate 2")), int(ZKDeviceTable::Done));
        } else {
            // A newly typed password would have to be sealed to be stored, so the whole update is
            // refused and the old row stays.
            d->Password = QStringLiteral("typed-again");
            QCOMPARE(table.updateDevice(d), int(ZKDeviceTable::Failed));
        }
    }
    qDeleteAll(rows);
    auto added = device(QStringLiteral("New"), QStringLiteral("new-pass"));
    QCOMPARE(table.addDevice(added.get()), int(ZKDeviceTable::Failed));

    // The same sealed text under the new name shows that neither the re-sealing, the update nor
    // the rename rewrote it.
    QCOMPARE(column(db.path, QStringLiteral("SELECT Password FROM TDevice WHERE Name = 'Gate 2'")).toString(), gateBefore);
    QCOMPARE(column(db.path, QStringLiteral("SELECT ChannelNum FROM TDevice WHERE Name = 'Gate 2'")).toInt(), 8);
    QCOMPARE(column(db.path, QStringLiteral("SELECT Password FROM TDevice WHERE Name = 'Old'")).toString(),
             QStringLiteral("plain-pass"));
    QCOMPARE(column(db.path, QStringLiteral("SELECT COUNT(*) FROM TDevice WHERE Name = 'New'")).toInt(), 0);
    // A removed key file must not be created anew, and a damaged one must still be in its place.
    QCOMPARE(QFile::exists(keyFile), !key.isEmpty());
    QCOMPARE(readFile(keyFile), keyBefore);
}

void TestStartupCheck::soundKeyOpensThePasswords()
{
    TestDatabase db;
    ZKDeviceTable table;
    auto gate = device(QStringLiteral("Gate"), QStringLiteral("gate-pass"));
    QCOMPARE(table.addDevice(gate.get()), int(ZKDeviceTable::Done));
    // Setting the same path again drops the key held in memory, so the password below is opened
    // with the key as read from the file.
    PasswordCipher::setSecretKeyFile(PasswordCipher::effectiveSecretKeyFile());
    // An empty message means that nothing was found wrong, and sealing stays free.
    QCOMPARE(ZKStartupCheck::checkDeviceSecrets(db.path), QString());
    QVERIFY(!PasswordCipher::sealingHeld());
    QList<ZKDevice *> rows = table.loadDevices();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first()->Password, QStringLiteral("gate-pass"));
    qDeleteAll(rows);
}

QTEST_GUILESS_MAIN(TestStartupCheck)
#include "tst_startupcheck.moc"
