/*
 * Pins down the lookup tables that connect a log kind, a row in its list of sub-types, the type
 * code of that row and the texts shown for it. Kinds 0 to 3 are alarm, operation, system and
 * device. Rows and codes are different numberings, and much of the data here covers the places
 * where they drift apart. Expected texts come from the same loaded text table as the results, so
 * the tests check which text number is chosen, not its wording.
 */
#include "common/uitexttable.h"
#include "log/zklogtypetables.h"
#include "programdir.h"

#include <QTest>

class tst_LogTypeTables : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the other tests and their data functions, some of which already call
    // uiText(). If the check fails, Qt Test skips the remaining tests. Text numbers up to 1845 are
    // used below, plus 8964.
    void initTestCase()
    {
        loadUiTextTable((orvadexProgramDir() + QStringLiteral("/Language/ENU.xml")));
        QVERIFY(uiTextTable() && uiTextTable()->count() > 1845);
    }

    void typeNamesPerKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("count");
        // Counts include row 0, the entry for all types, so alarm has 11 real sub-types.
        QTest::newRow("alarm") << 0 << 12;
        QTest::newRow("operation") << 1 << 17;
        QTest::newRow("system") << 2 << 6;
        QTest::newRow("device") << 3 << 7;
        QTest::newRow("unknown") << 4 << 0;
        QTest::newRow("negative") << -1 << 0;
    }
    void typeNamesPerKind()
    {
        QFETCH(int, kind);
        QFETCH(int, count);
        const QStringList names = logTypeNames(kind);
        QCOMPARE(names.size(), count);
        // The unknown kinds return an empty list, on which first() must not be called. Every other
        // kind starts with the same text, 1634.
        if (count > 0)
            QCOMPARE(names.first(), uiText(1634));
        for (const QString &name : names)
            QVERIFY2(!name.isEmpty(), "every listed sub-type has a text");
    }

    // Within a kind the text number is a base plus the row: 1634 for alarm, 1645 for operation,
    // 1661 for system and 1839 for device. Operation row 16 gives 1645 + 16 = 1661. Row 0 is
    // outside this rule except for alarm.
    void typeNamesFollowTheTextNumbers()
    {
        QCOMPARE(logTypeNames(0).at(11), uiText(1645));
        QCOMPARE(logTypeNames(1).at(10), uiText(1655));
        QCOMPARE(logTypeNames(1).at(11), uiText(1656));
        QCOMPARE(logTypeNames(1).at(16), uiText(1661));
        QCOMPARE(logTypeNames(2).at(4), uiText(1665));
        // The last system row breaks the sequence: 1661 + 5 would be 1666, but its text is 8964.
        QCOMPARE(logTypeNames(2).at(5), uiText(8964));
        QCOMPARE(logTypeNames(3).at(1), uiText(1840));
        QCOMPARE(logTypeNames(3).at(6), uiText(1845));
    }

    // The mask depends on both kind and row, so equal rows can differ: row 2 gives 7 for alarm but
    // 1 for operation. System and device rows give 0.
    void filterMasks_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("mask");
        QTest::newRow("alarm all") << 0 << 0 << 1;
        QTest::newRow("alarm disk full") << 0 << 1 << 3;
        QTest::newRow("alarm video loss") << 0 << 2 << 7;
        QTest::newRow("alarm motion") << 0 << 3 << 7;
        QTest::newRow("alarm disk unformatted") << 0 << 4 << 3;
        QTest::newRow("alarm disk bad") << 0 << 5 << 3;
        QTest::newRow("alarm row 7") << 0 << 7 << 3;
        QTest::newRow("alarm input") << 0 << 11 << 7;
        QTest::newRow("operation all") << 1 << 0 << 1;
        QTest::newRow("operation device") << 1 << 1 << 3;
        QTest::newRow("operation group") << 1 << 2 << 1;
        QTest::newRow("operation live view") << 1 << 3 << 7;
        QTest::newRow("operation row 6") << 1 << 6 << 3;
        QTest::newRow("operation group device") << 1 << 11 << 3;
        QTest::newRow("operation row 12") << 1 << 12 << 3;
        QTest::newRow("operation log search") << 1 << 13 << 0;
        QTest::newRow("operation user") << 1 << 15 << 0;
        QTest::newRow("system all") << 2 << 0 << 0;
        QTest::newRow("system login") << 2 << 1 << 0;
        QTest::newRow("device kind") << 3 << 1 << 0;
        // Operation rows end at 16, so 17 is the first one outside. Rows outside the table give 0
        // and must not be used as an index.
        QTest::newRow("row past the table") << 1 << 17 << 0;
        QTest::newRow("negative row") << 0 << -1 << 0;
    }
    void filterMasks()
    {
        QFETCH(int, kind);
        QFETCH(int, row);
        QFETCH(int, mask);
        QCOMPARE(int(logTypeFilterMask(kind, row)), mask);
    }

    void rowCodes_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("code");
        // Row 0 stands for all types and has a code of its own. For alarm and operation it is one
        // above the highest type code: 12 + 1 = 13 and 17 + 1 = 18.
        QTest::newRow("all alarm types") << 0 << 0 << 13;
        QTest::newRow("all operation types") << 1 << 0 << 18;
        QTest::newRow("all system types") << 2 << 0 << 5;
        // Alarm codes are the row plus one, since type 1 has no row.
        QTest::newRow("alarm row 1 is disk full") << 0 << 1 << 2;
        QTest::newRow("alarm row 11 is alarm input") << 0 << 11 << 12;
        QTest::newRow("operation row 10") << 1 << 10 << 10;
        // Rows 1 to 10 equal their code. Type 11 has no row, so later rows are one behind: row 11
        // is code 12 and row 16 is code 17.
        QTest::newRow("operation row 11 skips type 11") << 1 << 11 << 12;
        QTest::newRow("operation row 13 is log search") << 1 << 13 << 14;
        QTest::newRow("operation row 16") << 1 << 16 << 17;
        QTest::newRow("system row 4") << 2 << 4 << 4;
        // Code 5 already means all system types, so this row can't use its own number and maps to
        // 16.
        QTest::newRow("system row 5 is Loop Recording") << 2 << 5 << 16;
        // Kinds without codes and rows out of range both return -1.
        QTest::newRow("device kind") << 3 << 0 << -1;
        QTest::newRow("out of range") << 2 << 6 << -1;
    }
    void rowCodes()
    {
        QFETCH(int, kind);
        QFETCH(int, row);
        QFETCH(int, code);
        QCOMPARE(logTypeCode(kind, row), code);
    }

    void systemTexts_data()
    {
        QTest::addColumn<uint>("type");
        QTest::addColumn<QString>("typeText");
        QTest::addColumn<QString>("typeName");
        // For types 1 and 2 the name is a fixed English word, while the text comes from the loaded
        // table. For the other known types both are the same table text.
        QTest::newRow("login") << 1u << uiText(1662) << QStringLiteral("Login");
        QTest::newRow("logoff") << 2u << uiText(1663) << QStringLiteral("Logoff");
        QTest::newRow("lock") << 3u << uiText(1664) << uiText(1664);
        QTest::newRow("unlock") << 4u << uiText(1665) << uiText(1665);
        QTest::newRow("0") << 0u << QString() << QString();
        QTest::newRow("5") << 5u << QString() << QString();
        QTest::newRow("loop recording") << 16u << uiText(8964) << uiText(8964);
        QTest::newRow("255") << 255u << QString() << QString();
    }
    void systemTexts()
    {
        QFETCH(uint, type);
        QFETCH(QString, typeText);
        QFETCH(QString, typeName);
        QCOMPARE(LogTexts::systemTypeText(type), typeText);
        QCOMPARE(LogTexts::systemTypeName(type), typeName);
    }

    void operationContentTexts_data()
    {
        QTest::addColumn<uint>("type");
        QTest::addColumn<uint>("content");
        // Zero can serve as the marker because no expected text has that number.
        QTest::addColumn<int>("textId"); // 0: empty text
        QTest::newRow("device added") << 1u << 0u << 1721;
        QTest::newRow("device changed") << 1u << 2u << 1723;
        QTest::newRow("device content 4 has no text") << 1u << 4u << 0;
        QTest::newRow("group deleted") << 2u << 1u << 1725;
        // Live view contents start at 3, not 0, so the text number is 1724 plus the content: 1724
        // + 3 = 1727.
        QTest::newRow("live view opened") << 3u << 3u << 1727;
        QTest::newRow("live view closed") << 3u << 4u << 1728;
        QTest::newRow("live view content 0 has no text") << 3u << 0u << 0;
        // Some types have a single text and ignore the content, so even 77 finds it.
        QTest::newRow("type 6 any content") << 6u << 77u << 1733;
        QTest::newRow("channel changed") << 7u << 2u << 1736;
        QTest::newRow("type 11 any content") << 11u << 0u << 1742;
        QTest::newRow("group device added") << 12u << 0u << 1743;
        QTest::newRow("log search") << 14u << 5u << 1747;
        QTest::newRow("user changed") << 16u << 2u << 1751;
        QTest::newRow("type 17") << 17u << 5u << 1752;
        QTest::newRow("type 0") << 0u << 0u << 0;
        QTest::newRow("type 18") << 18u << 0u << 0;
        // 4000000000 doesn't fit a signed 32-bit int. The range check has to hold for the full
        // unsigned range, or the value could turn negative and pass as small.
        QTest::newRow("huge content") << 1u << 4000000000u << 0;
    }
    void operationContentTexts()
    {
        QFETCH(uint, type);
        QFETCH(uint, content);
        QFETCH(int, textId);
        QCOMPARE(LogTexts::operationContentText(type, content), textId ? uiText(textId) : QString());
    }

    void operationAndAlarmTypeTexts()
    {
        QCOMPARE(LogTexts::operationTypeText(1), uiText(1646));
        QCOMPARE(LogTexts::operationTypeText(10), uiText(1655));
        // Type 11 has content text 1742 but no type text, matching the gap in the rows. Type 12
        // therefore continues with 1656, directly after type 10.
        QCOMPARE(LogTexts::operationTypeText(11), QString());
        QCOMPARE(LogTexts::operationTypeText(12), uiText(1656));
        QCOMPARE(LogTexts::operationTypeText(17), uiText(1661));
        QCOMPARE(LogTexts::operationTypeText(18), QString());
        QCOMPARE(LogTexts::alarmTypeText(1), QString());
        QCOMPARE(LogTexts::alarmTypeText(2), uiText(1635));
        QCOMPARE(LogTexts::alarmTypeText(12), uiText(1645));
        QCOMPARE(LogTexts::alarmTypeText(13), QString());
        // Alarm contents start at 1 and alarm types at 2, so 1 has a content text but no type
        // text. The content number is 1708 plus the value: 1708 + 12 = 1720.
        QCOMPARE(LogTexts::alarmContentText(1), uiText(1709));
        QCOMPARE(LogTexts::alarmContentText(12), uiText(1720));
        QCOMPARE(LogTexts::alarmContentText(0), QString());
        QCOMPARE(LogTexts::alarmContentText(13), QString());
        QCOMPARE(LogTexts::deviceLogTypeText(6), QString());
        QCOMPARE(LogTexts::deviceLogTypeText(-1), QString());
    }
};

QTEST_GUILESS_MAIN(tst_LogTypeTables)
#include "tst_logtypetables.moc"
