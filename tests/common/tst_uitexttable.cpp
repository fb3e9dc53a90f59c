/*
 * Checks how a text table is read from XML and how the shared table behaves when it is absent,
 * empty or asked for a number outside its range. The parsing tests write each sample to a file in
 * a temporary folder and load it into a local UiTextTable, while the absence test goes through the
 * global load, lookup and free functions. The last two tests read the English language file under
 * the program folder, so that file must be in place for them to pass.
 */
#include "common/uitexttable.h"
#include "programdir.h"

#include <QTemporaryDir>
#include <QTest>

class tst_UiTextTable : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString write(const QByteArray &content)
    {
        // The counter gives each call a new name, lang1.xml, lang2.xml and so on, so no sample
        // overwrites an earlier one.
        static int n = 0;
        const QString path = m_dir.filePath(QStringLiteral("lang%1.xml").arg(++n));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return QString();
        f.write(content);
        return path;
    }

private slots:
    void countsStringElements_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("nested in other elements, document order")
            << QByteArray("<root><string>a</string><group><string>b</string></group><string>c</string></root>")
            << QStringList{"a", "b", "c"};
        QTest::newRow("String is not string")
            << QByteArray("<root><String>no</String><string>yes</string></root>") << QStringList{"yes"};
        // The self-closing element counts as an entry with empty text; dropping it would shift the
        // number of every text after it.
        QTest::newRow("attributes and entities")
            << QByteArray("<r><string id=\"9\">Tom &amp; Jerry</string><string/></r>") << QStringList{"Tom & Jerry", ""};
        // The end tag of r arrives while broken is still open, which ends the parse: the five
        // texts read so far stay and the sixth is not reached.
        QTest::newRow("error after the fifth keeps five")
            << QByteArray("<r><string>1</string><string>2</string><string>3</string><string>4</string>"
                          "<string>5</string><broken></r><string>6</string>")
            << QStringList{"1", "2", "3", "4", "5"};
        QTest::newRow("not xml at all") << QByteArray("this is not xml") << QStringList{};
    }

    void countsStringElements()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QStringList, texts);
        UiTextTable table;
        table.load(write(xml));
        QCOMPARE(table.count(), int(texts.size()));
        for (int i = 0; i < texts.size(); ++i)
            QCOMPARE(table.text(i), texts.at(i));
    }

    void outOfRangeAndAbsentTablesGiveEmptyText()
    {
        // Starts without a table, whatever ran before.
        freeUiTextTable();
        QCOMPARE(uiText(0), QString());
        loadUiTextTable(m_dir.filePath(QStringLiteral("missing.xml")));
        QCOMPARE(uiTextTable()->count(), 0);
        QCOMPARE(uiText(0), QString());
        loadUiTextTable(write("<r><string>x</string></r>"));
        QCOMPARE(uiText(0), QStringLiteral("x"));
        QCOMPARE(uiText(1), QString());
        QCOMPARE(uiText(-1), QString());
        // Freed twice on purpose: the second call finds no table.
        freeUiTextTable();
        freeUiTextTable();
        QVERIFY(!uiTextTable());
        QCOMPARE(uiText(0), QString());
    }

    // The shipped language file is generated from number-to-text tables: gaps must be filled so
    // that a text keeps its number.
    void shippedEnglishFileKeepsNumbers()
    {
        UiTextTable table;
        QVERIFY(table.load((orvadexProgramDir() + QStringLiteral("/Language/ENU.xml"))));
        QCOMPARE(table.text(884), QStringLiteral("User Login"));
        QCOMPARE(table.text(1496), QStringLiteral("Cancel"));
        QCOMPARE(table.text(1577), QStringLiteral("English"));
    }

    // The IP camera forms name protocol code 9 by text 10 or by text 1832: one protocol, one name.
    void protocolCodeNineHasOneName()
    {
        UiTextTable table;
        QVERIFY(table.load((orvadexProgramDir() + QStringLiteral("/Language/ENU.xml"))));
        QVERIFY(!table.text(10).isEmpty());
        QCOMPARE(table.text(10), table.text(1832));
    }
};

QTEST_GUILESS_MAIN(tst_UiTextTable)
#include "tst_uitexttable.moc"
