// Damaged settings and language files at start, and the private data folders.
#include "editionrows.h"
#include "common/appconfig.h"
#include "common/appidentity.h"
#include "common/languagetable.h"
#include "common/startup.h"
#include "common/uitexttable.h"
#include "programdir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

// An empty result means either an empty file or one that could not be opened, so a caller that
// needs real content has to check for it.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the missing parent folders first, so a test can write Language/ENU.xml into a fresh
// temporary folder. The file is closed when f goes out of scope, so the code under test finds the
// bytes written out. A failed QVERIFY leaves only this helper, not the test.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The same seed gives the same bytes on every run, so a failing row can be repeated. bounded(256)
// yields 0 to 255, which includes zero and the values that UTF-8 forbids.
QByteArray randomBytes(int n, quint32 seed)
{
    QRandomGenerator rng(seed);
    QByteArray bytes(n, Qt::Uninitialized);
    for (char &c : bytes)
        c = char(rng.bounded(256));
    return bytes;
}

// Every access right of group and others; a folder is private when its permissions masked with
// this give zero.
constexpr QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
    | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

} // namespace

// Runs the start-up checks with a temporary home folder in place of the user's own. A test with a
// _data slot runs once per row. The language tests load into the process-wide text table and free
// it afterwards, so that the texts of one test or row cannot satisfy the checks of the next.
class TestStartupFiles : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

private slots:
    void initTestCase()
    {
        // Before any settings object: QSettings takes its folders from the environment once.
        qputenv("HOME", m_home.path().toLocal8Bit());
        // XDG_CONFIG_HOME takes precedence over HOME for the settings folder, so a value already
        // set in the environment would lead the tests to the real settings.
        qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral(".config")).toLocal8Bit());
        appOrganizationName() = QStringLiteral("quillmar");
        initAppIdentity(QCoreApplication::applicationFilePath());
    }

    void settingsTextIsChecked_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("sound");
        QTest::newRow("shipped defaults") << readFile((orvadexProgramDir() + QStringLiteral("/default.ini"))) << true;
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("sections, keys, comments")
            << QByteArray("; note\n[gen]\r\nlogkeepingtime=2\n\n[file]\npicture=/home/o/pictures\n# x\n") << true;
        QTest::newRow("value of UTF-8 text") << QByteArray("[gen]\nname=caf\xc3\xa9\n") << true;
        // The second line has no equals sign of its own and is accepted because the backslash
        // before the line break makes it part of the value above.
        QTest::newRow("continued value") << QByteArray("[gen]\nlist=a, \\\n  b\n") << true;
        QTest::newRow("random bytes") << randomBytes(4096, 1) << false;
        // The last line is what remains when a write stops inside a key: neither a section, a
        // comment nor a key with a value.
        QTest::newRow("line cut before its equals sign") << QByteArray("[gen]\nlogkeepingtime=2\nautolo") << false;
        QTest::newRow("section cut short") << QByteArray("[gen]\nx=1\n[mainwin") << false;
        // The length is given because the constructor would otherwise stop at the first zero and
        // leave a sound text. 15 counts ten bytes of text, the four written zeros and the
        // literal's own terminating zero.
        QTest::newRow("zero bytes inside") << QByteArray("[gen]\nx=1\n\0\0\0\0", 15) << false;
        QTest::newRow("not UTF-8") << QByteArray("[gen]\nname=\xff\xfe\n") << false;
        QTest::newRow("key missing") << QByteArray("[gen]\n=1\n") << false;
        // The value alone fills kMaxSettingsBytes and the text before it adds eight bytes more, so
        // only the size can be the reason for the refusal.
        QTest::newRow("over the size bound") << QByteArray("[gen]\nx=" + QByteArray(Startup::kMaxSettingsBytes, 'a')) << false;
    }

    void settingsTextIsChecked()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, sound);
        QCOMPARE(Startup::isSoundSettingsText(text), sound);
    }

    void damagedSettingsFileIsSetAsideWhole()
    {
        const QString path = Startup::userSettingsFileName();
        // Stops here if the path lies outside the temporary home, before garbage is written over a
        // real settings file.
        QVERIFY(path.startsWith(m_home.path()));
        const QByteArray garbage = randomBytes(10000, 2);
        writeFile(path, garbage);
        QString warning, error;
        // Damage is not a failure of the call: it returns true, moves the file away and tells of
        // it in warning, so a start can go on.
        QVERIFY(Startup::setAsideDamagedSettings(&warning, &error));
        QVERIFY2(warning.contains(path), qPrintable(warning));
        QVERIFY(!QFile::exists(path));
        QCOMPARE(readFile(path + QStringLiteral(".damaged")), garbage);

        // Damaged again: the first copy stays, the second goes beside it.
        const QByteArray second = randomBytes(500, 3);
        writeFile(path, second);
        QVERIFY(Startup::setAsideDamagedSettings(&warning, &error));
        QCOMPARE(readFile(path + QStringLiteral(".damaged")), garbage);
        // The pattern needs a hyphen after .damaged, so the first copy does not match and the one
        // entry found is the second copy. The rest of its name is not known here, hence the
        // search.
        const QStringList copies = QFileInfo(path).dir().entryList({QFileInfo(path).fileName() + QStringLiteral(".damaged-*")});
        QCOMPARE(copies.size(), 1);
        QCOMPARE(readFile(QFileInfo(path).dir().filePath(copies.first())), second);

        // A sound file is neither moved nor rewritten.
        const QByteArray good("[gen]\nlogkeepingtime=2\n");
        writeFile(path, good);
        warning.clear();
        QVERIFY(Startup::setAsideDamagedSettings(&warning, &error));
        QVERIFY(warning.isEmpty());
        QCOMPARE(readFile(path), good);
    }

    void damagedDefaultsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("shipped") << readFile((orvadexProgramDir() + QStringLiteral("/default.ini"))) << true;
        QTest::newRow("random bytes") << randomBytes(2048, 4) << false;
        QTest::newRow("cut in a key") << QByteArray("[function-customize]\ncompany_na") << false;
    }

    void damagedDefaultsAreRefused()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, accepted);
        QTemporaryDir program;
        writeFile(program.filePath(QStringLiteral("default.ini")), text);
        QString error;
        QCOMPARE(Startup::checkDefaultSettings(program.path(), &error), accepted);
        if (!accepted)
            QVERIFY2(error.contains(QStringLiteral("default.ini")), qPrintable(error));
        // Unlike the user's damaged settings, the shipped defaults stay in place byte for byte,
        // whether accepted or refused.
        QCOMPARE(readFile(program.filePath(QStringLiteral("default.ini"))), text);
    }

    void damagedLanguageFileFallsBackToEnglish_data()
    {
        QTest::addColumn<QByteArray>("chosen"); // "missing": no file
        const QByteArray english = readFile((orvadexProgramDir() + QStringLiteral("/Language/ENU.xml")));
        QTest::newRow("cut in half") << english.left(english.size() / 2);
        QTest::newRow("cut one byte short") << english.left(english.size() - 3);
        QTest::newRow("random bytes") << randomBytes(3000, 5);
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("missing") << QByteArray("missing");
    }

    void damagedLanguageFileFallsBackToEnglish()
    {
        QFETCH(QByteArray, chosen);
        QTemporaryDir program;
        const QByteArray english = readFile((orvadexProgramDir() + QStringLiteral("/Language/ENU.xml")));
        QVERIFY(!english.isEmpty());
        writeFile(program.filePath(QStringLiteral("Language/ENU.xml")), english);
        if (chosen != "missing")
            writeFile(program.filePath(QStringLiteral("Language/XYZ.xml")), chosen);
        // A second table, loaded straight from the English file, gives the expected count and last
        // text. Matching both shows that the fallback filled the table to its end and did not keep
        // a part read from the damaged file.
        UiTextTable whole;
        QVERIFY(whole.load(program.filePath(QStringLiteral("Language/ENU.xml"))));

        QString warning;
        QVERIFY(Startup::loadLanguageTexts(program.path(), QStringLiteral("/Language/XYZ.xml"), &warning));
        QVERIFY2(warning.contains(QStringLiteral("XYZ.xml")), qPrintable(warning));
        QCOMPARE(uiTextTable()->count(), whole.count());
        QCOMPARE(uiText(whole.count() - 1), whole.text(whole.count() - 1));
        freeUiTextTable();
    }

    void soundLanguageFileLoadsWithoutWarning()
    {
        QTemporaryDir program;
        const QByteArray english = readFile((orvadexProgramDir() + QStringLiteral("/Language/ENU.xml")));
        writeFile(program.filePath(QStringLiteral("Language/ENU.xml")), english);
        writeFile(program.filePath(QStringLiteral("Language/XYZ.xml")), english);
        QString warning;
        QVERIFY(Startup::loadLanguageTexts(program.path(), QStringLiteral("/Language/XYZ.xml"), &warning));
        QVERIFY(warning.isEmpty());
        QVERIFY(uiTextTable()->count() > 0);
        freeUiTextTable();

        // English itself cut short: the start is refused.
        writeFile(program.filePath(QStringLiteral("Language/ENU.xml")), english.left(english.size() / 2));
        // The chosen file is the English one itself, so nothing is left to fall back on and the
        // load returns false.
        QVERIFY(!Startup::loadLanguageTexts(program.path(), QStringLiteral("/Language/ENU.xml"), &warning));
        freeUiTextTable();
    }

    void dataFoldersAreTheOwnersAlone()
    {
        // An older installation's folder, open to everyone, is narrowed as well.
        const QString data = dataFolder();
        QVERIFY(data.startsWith(m_home.path()));
        QVERIFY(QDir().mkpath(data + QStringLiteral("/video")));
        // 0x7777 grants read, write and execute to owner, user, group and others, one hex digit
        // each, so the check below would fail if the folder kept this mode.
        QFile::setPermissions(data + QStringLiteral("/video"), QFileDevice::Permissions(0x7777));
        AppConfig *config = AppConfig::instance();
        QVERIFY(config);
        for (const QString &folder : {data, data + QStringLiteral("/picture"), data + QStringLiteral("/video"),
                                      data + QStringLiteral("/log"), data + QStringLiteral("/config")}) {
            QVERIFY2(QFileInfo(folder).isDir(), qPrintable(folder));
            QVERIFY2(!(QFile::permissions(folder) & kOthers), qPrintable(folder));
            QVERIFY(QFile::permissions(folder) & QFileDevice::ExeOwner);
        }
        // The home folder above is left as it was.
        QVERIFY(QFile::permissions(m_home.path()) & QFileDevice::ReadOwner);
    }

    void everyEditionReadsTheInstalledTextsWithoutWarning_data()
    {
        addEditionRows();
    }

    // The program folder as the build fills it: an edition's own English file name stands for
    // the shared English file, read without the warning a missing file gives.
    void everyEditionReadsTheInstalledTextsWithoutWarning()
    {
        QFETCH(QString, company);
        AppConfig *config = AppConfig::instance();
        // Clears flags left by earlier tests, so that the file names depend on this row's profile
        // alone.
        for (int f = AppConfig::kFirstFlag; f <= AppConfig::kLastFlag; ++f)
            config->setFlag(f, false);
        config->applyCompanyProfile(company, QStringLiteral("1.0.0"), false);
        // Must be read while the profile's flags are still set; they are cleared right after, so
        // that later tests do not inherit them.
        const LanguageFiles files = languageFiles(1, config);
        for (int f = AppConfig::kFirstFlag; f <= AppConfig::kLastFlag; ++f)
            config->setFlag(f, false);
        UiTextTable english;
        QVERIFY(english.load(orvadexProgramDir() + QString::fromLatin1(kEnglishTextFile)));
        QString warning;
        QVERIFY(Startup::loadLanguageTexts(orvadexProgramDir(), files, &warning));
        QVERIFY2(warning.isEmpty(), qPrintable(warning));
        QCOMPARE(uiTextTable()->count(), english.count());
        freeUiTextTable();
    }

    // A file of the edition that is there is read; damaged, it is still told.
    void editionFileThatIsThereIsReadOrWarnedAbout()
    {
        QTemporaryDir program;
        const QByteArray english = readFile(orvadexProgramDir() + QStringLiteral("/Language/ENU.xml"));
        writeFile(program.filePath(QStringLiteral("Language/ENU.xml")), english);
        // The first path is the edition's own file and the second the shared English one, which
        // takes over when the first is damaged.
        const LanguageFiles files{QStringLiteral("/Language/ENU_E09.xml"), QStringLiteral("/Language/ENU.xml"),
                                  QString(), 1577};
        writeFile(program.filePath(QStringLiteral("Language/ENU_E09.xml")), english);
        QString warning;
        QVERIFY(Startup::loadLanguageTexts(program.path(), files, &warning));
        QVERIFY2(warning.isEmpty(), qPrintable(warning));
        freeUiTextTable();
        writeFile(program.filePath(QStringLiteral("Language/ENU_E09.xml")), english.left(english.size() / 2));
        QVERIFY(Startup::loadLanguageTexts(program.path(), files, &warning));
        QVERIFY2(warning.contains(QStringLiteral("ENU_E09.xml")), qPrintable(warning));
        QVERIFY(uiTextTable()->count() > 0);
        freeUiTextTable();
    }
};

QTEST_GUILESS_MAIN(TestStartupFiles)
#include "tst_startupfiles.moc"
