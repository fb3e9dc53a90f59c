/*
 * Checks the application's configuration object: the flags a company profile switches on, the
 * typed reading of stored text, and the paths of files and folders. The tests work on one shared
 * AppConfig instance and its settings store, and init empties both before each test and each data
 * row. Raw text is written through settings() and read back through the typed items, so a test
 * sees the conversion and not just the store.
 */
#include "common/appconfig.h"
#include "common/appidentity.h"

#include <QDir>
#include <QSettings>
#include <QTest>

#include <set>

// Qt Test runs the slots in the order they are declared. The last one releases the shared
// instance, so a new test belongs above it.
class tst_AppConfig : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Both names are set before the first instance() call, because the settings path checked
        // further down is built from them.
        initAppIdentity(QCoreApplication::applicationFilePath());
        appOrganizationName() = QStringLiteral("quillmar");
        QVERIFY(AppConfig::instance());
    }

    void init()
    {
        AppConfig *c = AppConfig::instance();
        // The range includes kLastFlag, so a flag that one row switched on cannot leak into the
        // next.
        for (int f = AppConfig::kFirstFlag; f <= AppConfig::kLastFlag; ++f)
            c->setFlag(f, false);
        // The rows for missing keys rely on an empty store: only then does an item show its
        // default.
        AppConfig::settings()->clear();
    }

    void everyProfileFlagBelongsToExactlyOneRow()
    {
        int count = 0;
        const EditionProfile *rows = editionProfiles(&count);
        QCOMPARE(count, 57);
        // A multiset keeps repeats, so a flag listed in two rows counts 2 and fails below, where a
        // plain set would hide it.
        std::multiset<int> owners;
        std::set<QString> names;
        int flag15Only = 0;
        for (int i = 0; i < count; ++i) {
            QVERIFY2(names.insert(QString::fromLatin1(rows[i].companyName)).second, rows[i].companyName);
            // A zero in the first slot is taken as a row without flags of its own, whose one
            // effect is flag 15.
            if (rows[i].flags[0] == 0 && rows[i].withFlag15)
                ++flag15Only;
            for (int f : rows[i].flags)
                if (f)
                    owners.insert(f);
        }
        QCOMPARE(flag15Only, 2);
        // Flag 15 has no owner here because rows ask for it through withFlag15, not through their
        // flag list. The range holds 59 numbers, so without 12, 15 and 16 there are 56 flags with
        // one owner each.
        for (int f = 9; f <= 67; ++f) {
            const size_t expected = (f == 12 || f == 15 || f == 16) ? 0 : 1;
            QVERIFY2(owners.count(f) == expected, qPrintable(QString::number(f)));
        }
    }

    void profileSelectsFlags_data()
    {
        // onFlags is the complete set expected to be on. A name without a row gives 15 alone, and
        // names match by exact letter case.
        QTest::addColumn<QString>("company");
        QTest::addColumn<QList<int>>("onFlags");
        QTest::newRow("default company matches no row") << "quillmar" << QList<int>{15};
        QTest::newRow("unknown company") << "Nobody Ltd" << QList<int>{15};
        QTest::newRow("known name in another letter case") << "ALDERVANE" << QList<int>{15};
        QTest::newRow("row without flag 15") << "Aldervane" << QList<int>{9};
        QTest::newRow("row with flag 15") << "Dunmere" << QList<int>{13, 15};
        QTest::newRow("row of two flags") << "Hollins" << QList<int>{15, 43, 47};
        QTest::newRow("row of flag 15 alone") << "Fennick" << QList<int>{15};
    }

    void profileSelectsFlags()
    {
        QFETCH(QString, company);
        QFETCH(QList<int>, onFlags);
        AppConfig *c = AppConfig::instance();
        // No row lists flag 8, so the profile has to switch it off and not merely add its own
        // flags.
        c->setFlag(8, true);
        c->applyCompanyProfile(company, QStringLiteral("2.1.0"), true);
        for (int f = AppConfig::kFirstFlag; f <= AppConfig::kLastFlag; ++f)
            QVERIFY2(c->flag(f) == onFlags.contains(f), qPrintable(QString::number(f)));
        QCOMPARE(c->editionValue, 15);
        QCOMPARE(c->companyName, company);
        QCOMPARE(c->version, QStringLiteral("2.1.0"));
        QCOMPARE(c->alarmSound.value(), true);
    }

    void profileRewritesItsSettingAtEveryStart()
    {
        AppConfig *c = AppConfig::instance();
        // The stored value is the opposite of what the profile wants, in both halves of this test,
        // so the profile must overwrite a value already there.
        c->enableMultiSound.setValue(false);
        c->applyCompanyProfile(QStringLiteral("Halvorsen"), QString(), false);
        QVERIFY(c->flag(18));
        QCOMPARE(c->enableMultiSound.value(), true);

        c->liveViewStatus.setValue(true);
        c->applyCompanyProfile(QStringLiteral("Umberly"), QString(), false);
        QVERIFY(c->flag(31) && c->flag(15));
        QCOMPARE(c->liveViewStatus.value(), false);
    }

    void settingItemsConvertStoredText_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("int from text abc") << "gen/logkeepingtime" << QVariant("abc") << QVariant(0);
        QTest::newRow("int from text 2") << "gen/logkeepingtime" << QVariant("2") << QVariant(2);
        QTest::newRow("bool from true") << "gen/autolive" << QVariant("true") << QVariant(true);
        QTest::newRow("bool from false") << "gen/liveviewstatus" << QVariant("false") << QVariant(false);
        QTest::newRow("uint from text") << "function-customize/LanguageCurrent" << QVariant("16") << QVariant(16u);
        QTest::newRow("missing int reads default") << "file/DiskFree" << QVariant() << QVariant(600);
        QTest::newRow("missing bool reads default") << "localRecord/autoCover" << QVariant() << QVariant(true);
    }

    void settingItemsConvertStoredText()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(QVariant, expected);
        AppConfig *c = AppConfig::instance();
        // An invalid QVariant stands for an absent key: nothing is written and the default shows.
        if (stored.isValid())
            AppConfig::settings()->setValue(key, stored);
        QVariant got;
        // A key added to the data table needs a branch here too, or got stays invalid and the
        // comparison fails.
        if (key == QLatin1String("gen/logkeepingtime")) got = c->logKeepingTime.value();
        else if (key == QLatin1String("gen/autolive")) got = c->autoLive.value();
        else if (key == QLatin1String("gen/liveviewstatus")) got = c->liveViewStatus.value();
        else if (key == QLatin1String("function-customize/LanguageCurrent")) got = c->languageCurrent.value();
        else if (key == QLatin1String("file/DiskFree")) got = c->diskFree.value();
        else if (key == QLatin1String("localRecord/autoCover")) got = c->localRecordAutoCover.value();
        QCOMPARE(got, expected);
    }

    void settingsSurviveInTheIniFile()
    {
        AppConfig *c = AppConfig::instance();
        c->windowSize.setValue(QSize(1280, 720));
        c->autoLoginUserName.setValue(QStringLiteral("x"));
        AppConfig::sync();
        // A second QSettings with the raw key also pins the name under which the size is stored.
        QSettings reread(AppConfig::settingsFileName(), QSettings::IniFormat);
        QCOMPARE(reread.value(QStringLiteral("mainwindow/size")).toSize(), QSize(1280, 720));
        // The folder keeps the letter case of the application name while the file name is lowered:
        // a name Abc would end in /quillmar/Abc/abc.ini.
        QVERIFY(AppConfig::settingsFileName().endsWith(QStringLiteral("/quillmar/") + appName() + QLatin1Char('/')
                                                       + appName().toLower() + QStringLiteral(".ini")));
        QVERIFY(AppConfig::databaseFileName().endsWith(appName().toLower() + QStringLiteral(".db")));
    }

    void dataFoldersExistExceptReport()
    {
        const QDir data(dataFolder());
        for (const char *sub : {"picture", "video", "config", "log", "alarmConfig"})
            QVERIFY2(data.exists(QLatin1String(sub)), sub);
        // The report path is set but its folder is not made in advance, unlike the five above.
        QVERIFY(!data.exists(QStringLiteral("report")));
        QCOMPARE(AppConfig::instance()->reportPath.value(), data.absoluteFilePath(QStringLiteral("report")));
        QVERIFY(AppConfig::instance()->soundAlarmInput.value().endsWith(QStringLiteral("/Alarm.WAV")));
    }

    void instanceIsNullAfterRelease()
    {
        AppConfig::release();
        QVERIFY(AppConfig::instance() == nullptr);
        QVERIFY(AppConfig::settings() == nullptr);
    }
};

QTEST_GUILESS_MAIN(tst_AppConfig)
#include "tst_appconfig.moc"
