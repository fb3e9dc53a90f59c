/*
 * Checks how the settings and the database of an earlier installation are carried into new
 * per-user files. The two merge functions are first called directly on pairs of small files, then
 * the last two tests go through Startup::preparePerUserFiles. The helpers run and rows prepare and
 * inspect databases over a connection that lasts only for the call, so the tests hold no database
 * open while a merge works. The last test needs the one before it, whose database it removes to
 * start over.
 */
#include "common/appconfig.h"
#include "common/appidentity.h"
#include "common/startup.h"
#include "common/zkmigration.h"
#include "programdir.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Initialised before main, so orvadexProgramDir() runs here without an application object.
const QString kShippedDb = (orvadexProgramDir() + QStringLiteral("/default.db"));

// QVERIFY returns from this helper only: the test is marked as failed, but the caller runs on. The
// file is closed, and its content written out, when f goes out of scope.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// Runs statements on a database file through a connection of its own.
bool run(const QString &file, const QStringList &statements)
{
    bool ok = true;
    {
        // The inner block ends the life of db and q before removeDatabase, which warns when a
        // connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tst"));
        db.setDatabaseName(file);
        ok = db.open();
        QSqlQuery q(db);
        for (const QString &s : statements) {
            // After the first failure the other statements are skipped. Those already run stay in
            // the file, as there is no transaction around them.
            if (ok && !q.exec(s)) {
                qWarning() << s << q.lastError().text();
                ok = false;
            }
        }
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("tst"));
    return ok;
}

// Gives one list of values for each result row, in the column order of the select. A database that
// does not open or a select that fails gives an empty list, so callers that take first() need a
// query that yields a row, such as SELECT COUNT(*). It uses the same connection name as run, so
// the two must not be nested.
QList<QVariantList> rows(const QString &file, const QString &select)
{
    QList<QVariantList> result;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tst"));
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            if (!q.exec(select))
                qWarning() << select << q.lastError().text();
            while (q.next()) {
                QVariantList row;
                for (int i = 0; i < q.record().count(); ++i)
                    row << q.value(i);
                result << row;
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("tst"));
    return result;
}

} // namespace

class tst_Migration : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Keeps file names apart, since all tests share one folder: in a full run the first database
    // test gets old-5.db and new-6.db, after four rows of the language test.
    int m_serial = 0;

    // A fresh copy of the shipped database under a new name.
    QString shippedCopy(const QString &stem)
    {
        const QString path = m_dir.filePath(QStringLiteral("%1-%2.db").arg(stem).arg(++m_serial));
        if (!QFile::copy(kShippedDb, path))
            return {};
        // QFile::copy takes over the permissions of its source, so a copy of a read-only file
        // could not be written to.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return path;
    }

private slots:
    void initTestCase()
    {
        // When initTestCase fails Qt Test runs none of the tests, so an absent database is told
        // once and not by each test.
        QVERIFY(m_dir.isValid());
        QVERIFY2(QFile::exists(kShippedDb), "the build writes default.db into the program folder");
    }

    void settingsLanguageIsCarriedOnlyWhenTheNewMaskAllowsIt_data()
    {
        QTest::addColumn<QByteArray>("newIni");
        QTest::addColumn<QByteArray>("oldIni");
        QTest::addColumn<QVariant>("expected");
        // Ini values come back as text, hence "1" and not 1. Mask 1 lacks the bit of the old
        // language 2, so the new value stays.
        QTest::newRow("refused, new default stays")
            << QByteArray("[function-customize]\nLanguageMask=1\nLanguageCurrent=1\n")
            << QByteArray("[function-customize]\nLanguageCurrent=2\n") << QVariant(QStringLiteral("1"));
        // 3 is 1 | 2, so the old 2 fits the mask and replaces the new 1. For other keys the new
        // value wins.
        QTest::newRow("allowed, carried")
            << QByteArray("[function-customize]\nLanguageMask=3\nLanguageCurrent=1\n")
            << QByteArray("[function-customize]\nLanguageCurrent=2\n") << QVariant(QStringLiteral("2"));
        // QSettings returns an invalid QVariant for an absent key. A refused language is left out
        // even though keys found only in the old file are otherwise carried.
        QTest::newRow("refused and no new value: stays out")
            << QByteArray("[function-customize]\nLanguageMask=1\n")
            << QByteArray("[function-customize]\nLanguageCurrent=4\n") << QVariant();
        // Without a mask the old 8 is refused, just as with mask 1.
        QTest::newRow("no mask means English only")
            << QByteArray("[function-customize]\nLanguageCurrent=1\n")
            << QByteArray("[function-customize]\nLanguageCurrent=8\n") << QVariant(QStringLiteral("1"));
    }

    void settingsLanguageIsCarriedOnlyWhenTheNewMaskAllowsIt()
    {
        QFETCH(QByteArray, newIni);
        QFETCH(QByteArray, oldIni);
        QFETCH(QVariant, expected);
        const QString newFile = m_dir.filePath(QStringLiteral("lang-new-%1.ini").arg(++m_serial));
        // Uses the number counted up in the line above, so the two files of a row carry the same
        // one.
        const QString oldFile = m_dir.filePath(QStringLiteral("lang-old-%1.ini").arg(m_serial));
        writeFile(newFile, newIni);
        writeFile(oldFile, oldIni);
        // A refused language is no failure: the merge returns true for each row.
        QVERIFY(mergeOldSettings(newFile, oldFile, false));
        QSettings merged(newFile, QSettings::IniFormat);
        QCOMPARE(merged.value(QStringLiteral("function-customize/LanguageCurrent")), expected);
    }

    void settingsKeepNewValuesAndTakeOldOnlyKeys()
    {
        const QString newFile = m_dir.filePath(QStringLiteral("keys-new.ini"));
        const QString oldFile = m_dir.filePath(QStringLiteral("keys-old.ini"));
        // autolive and picture are in both files with different values, newonly is in the new file
        // alone, and video and username are in the old file alone, which covers each case of the
        // rule.
        writeFile(newFile, "[gen]\nautolive=true\nnewonly=5\n[file]\npicture=/new/pictures\n");
        writeFile(oldFile, "[gen]\nautolive=false\n[file]\npicture=/old/pictures\nvideo=/old/videos\n"
                           "[autoLogin]\nusername=abc\n");
        // The last argument asks for the old file to be deleted once the merge has succeeded.
        QVERIFY(mergeOldSettings(newFile, oldFile, true));
        QVERIFY(!QFile::exists(oldFile));
        QSettings merged(newFile, QSettings::IniFormat);
        QCOMPARE(merged.value(QStringLiteral("gen/autolive")).toString(), QStringLiteral("true"));
        QCOMPARE(merged.value(QStringLiteral("gen/newonly")).toInt(), 5);
        QCOMPARE(merged.value(QStringLiteral("file/picture")).toString(), QStringLiteral("/new/pictures"));
        QCOMPARE(merged.value(QStringLiteral("file/video")).toString(), QStringLiteral("/old/videos"));
        QCOMPARE(merged.value(QStringLiteral("autoLogin/username")).toString(), QStringLiteral("abc"));
    }

    void settingsWithoutBackupChangeNothing()
    {
        const QString newFile = m_dir.filePath(QStringLiteral("alone.ini"));
        writeFile(newFile, "[gen]\nautolive=true\n");
        QVERIFY(mergeOldSettings(newFile, m_dir.filePath(QStringLiteral("missing.ini")), true));
        QFile f(newFile);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Compared byte for byte and not key by key, so a file merely rewritten in another layout
        // would fail too.
        QCOMPARE(f.readAll(), QByteArray("[gen]\nautolive=true\n"));
    }

    void databaseCarriesUsersDevicesAndValuesUnchanged()
    {
        const QString oldFile = shippedCopy(QStringLiteral("old"));
        const QString newFile = shippedCopy(QStringLiteral("new"));
        // An administrator exists before the device, so the shipped trigger wrote its rights row.
        QVERIFY(run(oldFile, {
            QStringLiteral("INSERT INTO TUser(ID, Name, Password, Type) VALUES(1, 'root', 'x', 0)"),
            QStringLiteral("INSERT INTO TUser(ID, Name, Password, Type) VALUES(2, 'op''s desk', NULL, 1)"),
            QStringLiteral("INSERT INTO TDevice(ID, Address, Port, User, Password, ChannelNum, Name) "
                           "VALUES(7, NULL, 9000, 'admin', 'p', 4, 'Gate ''North''')"),
        }));
        // The baseline for the check after the merge: one row must stay one, while a trigger
        // firing during the copy would make it two.
        QCOMPARE(rows(oldFile, QStringLiteral("SELECT COUNT(*) FROM TDeviceRight")).first().first().toInt(), 1);

        QVERIFY(mergeOldDatabase(newFile, oldFile, true));
        QVERIFY(!QFile::exists(oldFile));

        const auto users = rows(newFile, QStringLiteral("SELECT ID, Name, Password FROM TUser ORDER BY ID"));
        QCOMPARE(users.size(), 2);
        // The quote in the name would end an SQL text early if the value were pasted into a
        // statement without escaping.
        QCOMPARE(users[1][1].toString(), QStringLiteral("op's desk"));
        QVERIFY(users[1][2].isNull());
        const auto devices = rows(newFile, QStringLiteral("SELECT Name, Address, Port, typeof(Port) FROM TDevice"));
        QCOMPARE(devices.size(), 1);
        QCOMPARE(devices[0][0].toString(), QStringLiteral("Gate 'North'"));
        QVERIFY2(devices[0][1].isNull(), "a NULL address stays NULL, not an empty text");
        QCOMPARE(devices[0][2].toInt(), 9000);
        // typeof tells how SQLite stored the value. toInt() alone would accept the text '9000' as
        // well.
        QCOMPARE(devices[0][3].toString(), QStringLiteral("integer"));
        // The rights row is copied once; the trigger does not add a second one.
        QCOMPARE(rows(newFile, QStringLiteral("SELECT COUNT(*) FROM TDeviceRight")).first().first().toInt(), 1);
        // The triggers work again afterwards.
        QVERIFY(run(newFile, {QStringLiteral("INSERT INTO TDevice(ID, Name) VALUES(8, 'later')")}));
        // The administrator came over with the merge, so the trigger adds a row for device 8 to
        // the one copied.
        QCOMPARE(rows(newFile, QStringLiteral("SELECT COUNT(*) FROM TDeviceRight")).first().first().toInt(), 2);
        // Neither name may stay registered, as addDatabase with a name in use replaces the older
        // connection.
        QVERIFY(!QSqlDatabase::contains(QStringLiteral("sqlite_connection")));
        QVERIFY(!QSqlDatabase::contains(QStringLiteral("sqlite_connection_back")));
    }

    void tablesNamedOldAreNotCopied_data()
    {
        QTest::addColumn<QString>("table");
        // The letters "old" count anywhere in a name and in any case, so GOLDEN and Threshold are
        // left out as well.
        QTest::newRow("TOldUser") << QStringLiteral("TOldUser");
        QTest::newRow("upper case") << QStringLiteral("GOLDEN");
        QTest::newRow("inside a word") << QStringLiteral("Threshold");
        QTest::newRow("plain") << QStringLiteral("old");
    }

    void tablesNamedOldAreNotCopied()
    {
        QFETCH(QString, table);
        const QString oldFile = shippedCopy(QStringLiteral("old"));
        const QString newFile = shippedCopy(QStringLiteral("new"));
        const QString create = QStringLiteral("CREATE TABLE \"%1\"(ID INTEGER, Name TEXT)").arg(table);
        QVERIFY(run(oldFile, {create, QStringLiteral("INSERT INTO \"%1\" VALUES(1, 'a')").arg(table),
                              QStringLiteral("CREATE TABLE Kept(ID INTEGER)"),
                              QStringLiteral("INSERT INTO Kept VALUES(3)")}));
        // Both tables exist in the new file, so a count of 0 means that the rows were passed over.
        // Kept is the control: its 3 shows that the merge did copy.
        QVERIFY(run(newFile, {create, QStringLiteral("CREATE TABLE Kept(ID INTEGER)")}));
        QVERIFY(mergeOldDatabase(newFile, oldFile, false));
        QCOMPARE(rows(newFile, QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(table)).first().first().toInt(), 0);
        QCOMPARE(rows(newFile, QStringLiteral("SELECT ID FROM Kept")).first().first().toInt(), 3);
    }

    void addedColumnsTakeTheirDefaultsAndValuesKeepTheirTypes()
    {
        const QString oldFile = shippedCopy(QStringLiteral("old"));
        const QString newFile = shippedCopy(QStringLiteral("new"));
        // The blob begins with a zero byte and contains 27, the code of a quote, so it is damaged
        // if it is handled as ordinary text.
        QVERIFY(run(oldFile, {QStringLiteral("CREATE TABLE TNote(ID INTEGER PRIMARY KEY, Ratio REAL, Data BLOB, Note TEXT)"),
                              QStringLiteral("INSERT INTO TNote VALUES(1, 0.25, x'00ff27', 'it''s')"),
                              QStringLiteral("INSERT INTO TNote VALUES(2, NULL, NULL, NULL)")}));
        QVERIFY(run(newFile, {QStringLiteral("CREATE TABLE TNote(ID INTEGER PRIMARY KEY, Ratio REAL, Data BLOB, "
                                             "Note TEXT, Level INTEGER DEFAULT 7)")}));
        QVERIFY(mergeOldDatabase(newFile, oldFile, false));
        const auto r = rows(newFile, QStringLiteral("SELECT Ratio, Data, Note, Level, typeof(Ratio) FROM TNote ORDER BY ID"));
        QCOMPARE(r.size(), 2);
        QCOMPARE(r[0][0].toDouble(), 0.25);
        // The length is given because a plain C string would end at the leading zero byte.
        QCOMPARE(r[0][1].toByteArray(), QByteArray("\x00\xff\x27", 3));
        QCOMPARE(r[0][2].toString(), QStringLiteral("it's"));
        // SQLite applies a default only when the insert leaves the column out. A NULL passed for
        // Level would stay NULL instead of becoming 7.
        QCOMPARE(r[0][3].toInt(), 7);
        QCOMPARE(r[0][4].toString(), QStringLiteral("real"));
        QVERIFY(r[1][0].isNull());
        QVERIFY(r[1][1].isNull());
        QVERIFY(r[1][2].isNull());
        QCOMPARE(r[1][3].toInt(), 7);
    }

    void failedMergeWritesNothingAndKeepsTheBackup_data()
    {
        QTest::addColumn<QStringList>("oldStatements");
        QTest::addColumn<QStringList>("newStatements");
        QTest::newRow("column the new table lacks")
            << QStringList{QStringLiteral("CREATE TABLE TExtra(ID INTEGER, Gone TEXT)"),
                           QStringLiteral("INSERT INTO TExtra VALUES(1, 'x')")}
            << QStringList{QStringLiteral("CREATE TABLE TExtra(ID INTEGER)")};
        // Both tables hold ID 1, so the copied row runs into the primary key.
        QTest::newRow("key already in the new database")
            << QStringList{QStringLiteral("CREATE TABLE TExtra(ID INTEGER PRIMARY KEY)"),
                           QStringLiteral("INSERT INTO TExtra VALUES(1)")}
            << QStringList{QStringLiteral("CREATE TABLE TExtra(ID INTEGER PRIMARY KEY)"),
                           QStringLiteral("INSERT INTO TExtra VALUES(1)")};
    }

    void failedMergeWritesNothingAndKeepsTheBackup()
    {
        QFETCH(QStringList, oldStatements);
        QFETCH(QStringList, newStatements);
        const QString oldFile = shippedCopy(QStringLiteral("old"));
        const QString newFile = shippedCopy(QStringLiteral("new"));
        // Rows in two shipped tables, so there is sound data to roll back besides the table that
        // fails.
        QStringList fill = {QStringLiteral("INSERT INTO TUser(ID, Name, Password, Type) VALUES(1, 'root', 'x', 0)"),
                            QStringLiteral("INSERT INTO TDevice(ID, Name) VALUES(3, 'cam')")};
        QVERIFY(run(oldFile, fill + oldStatements));
        QVERIFY(run(newFile, newStatements));

        // Deletion is asked for, so the backup must survive because of the failure and not because
        // of the argument.
        QVERIFY(!mergeOldDatabase(newFile, oldFile, true));
        QVERIFY2(QFile::exists(oldFile), "the backup survives a failed merge");
        // The tables copied before the failure were rolled back.
        QCOMPARE(rows(newFile, QStringLiteral("SELECT COUNT(*) FROM TUser")).first().first().toInt(), 0);
        QCOMPARE(rows(newFile, QStringLiteral("SELECT COUNT(*) FROM TDevice")).first().first().toInt(), 0);
        // The backup still holds the operator's data.
        QCOMPARE(rows(oldFile, QStringLiteral("SELECT Name FROM TDevice")).first().first().toString(), QStringLiteral("cam"));
        // The shipped triggers are still in place.
        QCOMPARE(rows(newFile, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger'")).first().first().toInt(),
                 rows(kShippedDb, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger'")).first().first().toInt());
    }

    void unreadableBackupIsKept()
    {
        const QString oldFile = m_dir.filePath(QStringLiteral("garbage.db"));
        // SQLite reads a file's header only when it first needs it, so such a file may open
        // without an error and fail at the first statement.
        writeFile(oldFile, QByteArray(4096, 'z'));
        const QString newFile = shippedCopy(QStringLiteral("new"));
        QVERIFY(!mergeOldDatabase(newFile, oldFile, true));
        QVERIFY(QFile::exists(oldFile));
    }

    void missingBackupIsNoFailure()
    {
        const QString newFile = shippedCopy(QStringLiteral("new"));
        // Nothing to merge counts as success, unlike a backup that is there but cannot be read.
        QVERIFY(mergeOldDatabase(newFile, m_dir.filePath(QStringLiteral("none.db")), true));
    }

    // The first start after an update: per-user files are created from the program folder and
    // the backed-up copies are merged into them.
    void startupMergesTheBackupIntoNewPerUserFiles()
    {
        // Set here and not in initTestCase, because only this test and the next use AppConfig.
        initAppIdentity(QCoreApplication::applicationFilePath());
        appOrganizationName() = QStringLiteral("quillmar");
        AppConfig *config = AppConfig::instance();
        const QString ini = AppConfig::settingsFileName();
        const QString db = AppConfig::databaseFileName();
        // Both files must be absent beforehand, so that what is checked later was made by this
        // start.
        QVERIFY(!QFile::exists(ini));
        QVERIFY(!QFile::exists(db));

        QVERIFY(QDir().mkpath(Startup::backupFolder()));
        // A backup is found by its name: the per-user file's own name, inside the backup folder.
        const QString oldIni = Startup::backupFolder() + QLatin1Char('/') + QFileInfo(ini).fileName();
        const QString oldDb = Startup::backupFolder() + QLatin1Char('/') + QFileInfo(db).fileName();
        // This key has to be absent from the shipped default.ini, or the new file's value would
        // win over the carried one.
        writeFile(oldIni, "[file]\nvideo=/carried/videos\n");
        QVERIFY(QFile::copy(kShippedDb, oldDb));
        QFile::setPermissions(oldDb, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QVERIFY(run(oldDb, {QStringLiteral("INSERT INTO TDevice(ID, Name) VALUES(5, 'carried')")}));

        QString error;
        QVERIFY2(Startup::preparePerUserFiles(orvadexProgramDir(), *config, &error), qPrintable(error));
        // Read through AppConfig's own store, so the merged value has reached the running
        // configuration and not just the file.
        QCOMPARE(AppConfig::settings()->value(QStringLiteral("file/video")).toString(), QStringLiteral("/carried/videos"));
        QVERIFY(!QFile::exists(oldIni));
        QCOMPARE(rows(db, QStringLiteral("SELECT Name FROM TDevice")).first().first().toString(), QStringLiteral("carried"));
        QVERIFY(!QFile::exists(oldDb));
    }

    void startupKeepsTheBackupWhenTheDatabaseMergeFails()
    {
        AppConfig *config = AppConfig::instance();
        const QString db = AppConfig::databaseFileName();
        // Needs the database, the names and the backup folder left by the test before. With the
        // database gone, the start has to create it again.
        QVERIFY(QFile::remove(db));
        const QString oldDb = Startup::backupFolder() + QLatin1Char('/') + QFileInfo(db).fileName();
        QVERIFY(QFile::copy(kShippedDb, oldDb));
        QFile::setPermissions(oldDb, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // The added column has no counterpart in the shipped table, which makes the merge fail.
        QVERIFY(run(oldDb, {QStringLiteral("INSERT INTO TDevice(ID, Name) VALUES(5, 'kept')"),
                            QStringLiteral("ALTER TABLE TDevice ADD COLUMN Unknown TEXT")}));
        QString error;
        // A failed merge does not stop the start: it reports success and goes on with a new
        // database without devices.
        QVERIFY2(Startup::preparePerUserFiles(orvadexProgramDir(), *config, &error), qPrintable(error));
        // Checked before rows opens the file, since SQLite creates a missing file on opening.
        QVERIFY(QFile::exists(db));
        QCOMPARE(rows(db, QStringLiteral("SELECT COUNT(*) FROM TDevice")).first().first().toInt(), 0);
        QVERIFY(QFile::exists(oldDb));
        QCOMPARE(rows(oldDb, QStringLiteral("SELECT Name FROM TDevice")).first().first().toString(), QStringLiteral("kept"));
    }
};

QTEST_MAIN(tst_Migration)
#include "tst_migration.moc"
