/*
 * Tests the work on files before the program opens: choosing the style sheet by screen width,
 * creating the per-user settings and database from the program folder's defaults, and backing them
 * up. A temporary folder stands in for the program folder. The tests share it, the per-user files
 * and the one AppConfig, and QtTest runs them in declaration order, so the state left by one is
 * what the next begins with.
 */
#include "common/appconfig.h"
#include "common/appidentity.h"
#include "common/startup.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class tst_Startup : public QObject
{
    Q_OBJECT

    QTemporaryDir m_program;

    // WriteOnly alone truncates an existing file, so content replaces what was there. A failed
    // QVERIFY returns from this helper only; the calling test is marked failed but runs on.
    static void writeFile(const QString &path, const QByteArray &content)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

private slots:
    void initTestCase()
    {
        initAppIdentity(QCoreApplication::applicationFilePath());
        appOrganizationName() = QStringLiteral("quillmar");
        writeFile(m_program.filePath(QStringLiteral("default.ini")), "[function-customize]\ncompany_name=quillmar\n");
        writeFile(m_program.filePath(QStringLiteral("default.db")), "db");
        // The source is readable by its owner but not writable, so the user's copy can have owner
        // write access only if the preparation adds it.
        QFile::setPermissions(m_program.filePath(QStringLiteral("default.db")), QFileDevice::ReadOwner);
    }

    void skinByScreenWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<bool>("largeFont");
        // 2159 and 2160 are the two sides of the limit: the other sheet and the large font begin
        // at exactly 2160.
        QTest::newRow("2159") << 2159 << ":/qss/res/gray1/Quillmar_gray1.qss" << false;
        QTest::newRow("2160") << 2160 << ":/qss/res/gray/Quillmar_gray.qss" << true;
        QTest::newRow("1920") << 1920 << ":/qss/res/gray1/Quillmar_gray1.qss" << false;
    }

    void skinByScreenWidth()
    {
        QFETCH(int, width);
        QFETCH(QString, sheet);
        QFETCH(bool, largeFont);
        const Startup::Skin skin = Startup::skinForScreenWidth(width);
        QCOMPARE(skin.styleSheet, sheet);
        QCOMPARE(skin.largeFont, largeFont);
        QVERIFY(QFile::exists(skin.styleSheet));
    }

    void perUserFilesAreCreatedPrivateAndNeverOverwritten()
    {
        QString error;
        AppConfig *config = AppConfig::instance();
        QVERIFY2(Startup::preparePerUserFiles(m_program.path(), *config, &error), qPrintable(error));
        const QString ini = AppConfig::settingsFileName();
        const QString db = AppConfig::databaseFileName();
        QVERIFY(QFile::exists(ini));
        QVERIFY(QFile::exists(db));
        const auto privateOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        // The mask drops the bits Qt reports for the current user, such as ReadUser, which would
        // otherwise make the comparison fail.
        QCOMPARE(QFile::permissions(db) & (privateOnly | QFileDevice::ReadOther | QFileDevice::ReadGroup), privateOnly);
        QCOMPARE(QFile::permissions(ini) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());

        writeFile(db, "user data");
        QVERIFY(Startup::preparePerUserFiles(m_program.path(), *config, &error));
        QFile f(db);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("user data"));
    }

    void missingProgramFilesAreReported()
    {
        QTemporaryDir empty;
        QString error;
        QVERIFY(!Startup::checkDefaultSettings(empty.path(), &error));
        QVERIFY(error.contains(QStringLiteral("default.ini")));

        AppConfig *config = AppConfig::instance();
        // With the user's database gone, a new one has to come from the program folder, which gets
        // default.ini but no default.db; the error must therefore name the database.
        QFile::remove(AppConfig::databaseFileName());
        writeFile(empty.filePath(QStringLiteral("default.ini")), "[a]\nb=1\n");
        QVERIFY(!Startup::preparePerUserFiles(empty.path(), *config, &error));
        QVERIFY(error.contains(QStringLiteral("default.db")));
    }

    void selfUpdatingEditionNeedsItsUpdateFile()
    {
        AppConfig *config = AppConfig::instance();
        config->setFlag(10, true);
        QString error;
        QVERIFY(!Startup::preparePerUserFiles(m_program.path(), *config, &error));
        QVERIFY(error.contains(QStringLiteral("DUZUpdateCfg.ini")));
        writeFile(m_program.filePath(QStringLiteral("DUZUpdateCfg.ini")), "[Version_Info]\nversion=1.0.0\n");
        QVERIFY2(Startup::preparePerUserFiles(m_program.path(), *config, &error), qPrintable(error));
        // Flag 10 is set in the shared AppConfig, so it is cleared for the tests that follow.
        config->setFlag(10, false);
    }

    void backupCopiesReplaceOlderOnes()
    {
        QVERIFY(Startup::backupPerUserFiles());
        const QString copy = Startup::backupFolder() + QLatin1Char('/') + QFileInfo(AppConfig::databaseFileName()).fileName();
        QVERIFY(QFile::exists(copy));
        // Changing the source between two backups shows that the second one replaces the copy;
        // QFile::copy by itself refuses an existing target.
        writeFile(AppConfig::databaseFileName(), "newer");
        QVERIFY(Startup::backupPerUserFiles());
        QFile f(copy);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("newer"));
    }
};

QTEST_GUILESS_MAIN(tst_Startup)
#include "tst_startup.moc"
