/*
 * Checks which text file, Qt translation and name text belong to a language value, where each
 * language is one bit and the flags in the shared AppConfig can select an edition's own file. A
 * value that is not exactly one known bit ends at the English file. There is no init here, so each
 * test has to see to the flags itself.
 */
#include "common/appconfig.h"
#include "common/appidentity.h"
#include "common/languagetable.h"

#include <QTest>

class tst_LanguageTable : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        initAppIdentity(QCoreApplication::applicationFilePath());
        appOrganizationName() = QStringLiteral("quillmar");
    }

    void plainEditionFiles_data()
    {
        QTest::addColumn<uint>("current");
        QTest::addColumn<QString>("textFile");
        QTest::addColumn<QString>("qtFile");
        QTest::newRow("English") << 1u << "/Language/ENU.xml" << "";
        QTest::newRow("Chinese") << 2u << "/Language/CHS.xml" << "/qt_zh_CN.qm";
        QTest::newRow("Russian without edition falls back to English") << 4u << "/Language/ENU.xml" << "/qt_ru.qm";
        QTest::newRow("German fixed edition file") << 8u << "/Language/GER.xml" << "/qt_de.qm";
        QTest::newRow("Ukrainian") << 16u << "/Language/UKR.xml" << "/qt_uk.qm";
        QTest::newRow("Italian") << 32u << "/Language/ITA.xml" << "/qt_it.qm";
        QTest::newRow("Greek has no Qt file") << 64u << "/Language/GRK.xml" << "";
        QTest::newRow("Spanish") << 512u << "/Language/SPA.xml" << "/qt_es.qm";
        QTest::newRow("Korean") << 2048u << "/Language/KOREA.xml" << "/qt_ko.qm";
        QTest::newRow("Turkish") << 4096u << "/Language/TURKEY.xml" << "";
        QTest::newRow("Bulgarian") << 262144u << "/Language/BUL.xml" << "";
        // 3 is 1 | 2, English and Chinese at once: neither the Chinese text file nor its Qt file
        // is taken.
        QTest::newRow("two bits") << 3u << "/Language/ENU.xml" << "";
        QTest::newRow("no bit") << 0u << "/Language/ENU.xml" << "";
        QTest::newRow("unknown bit") << (1u << 20) << "/Language/ENU.xml" << "";
    }

    void plainEditionFiles()
    {
        QFETCH(uint, current);
        QFETCH(QString, textFile);
        QFETCH(QString, qtFile);
        AppConfig *c = AppConfig::instance();
        // Any flag left on could replace the plain file names of the table.
        for (int f = AppConfig::kFirstFlag; f <= AppConfig::kLastFlag; ++f)
            c->setFlag(f, false);
        const LanguageFiles files = languageFiles(current, c);
        QCOMPARE(files.textFile, textFile);
        QCOMPARE(files.qtTranslation, qtFile);
    }

    void editionFlagPicksItsFileAndFirstFlagWins()
    {
        AppConfig *c = AppConfig::instance();
        c->setFlag(14, true);
        QCOMPARE(languageFiles(1, c).textFile, QStringLiteral("/Language/ENU_E14.xml"));
        // Flag 14 is still on from the step before, so this shows that 9 goes before 14.
        c->setFlag(9, true);
        QCOMPARE(languageFiles(1, c).textFile, QStringLiteral("/Language/ENU_E09.xml"));
        // With flag 23 Russian gets a file of its own, where the plain table falls back to
        // English. Flags 9 and 14 are still on and do not disturb it.
        c->setFlag(23, true);
        QCOMPARE(languageFiles(4, c).textFile, QStringLiteral("/Language/RUS_E23.xml"));
        QCOMPARE(languageFiles(4, c).nameTextId, 1598);
    }
};

QTEST_GUILESS_MAIN(tst_LanguageTable)
#include "tst_languagetable.moc"
