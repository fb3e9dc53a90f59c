// The log backup file: what is written, what a reader accepts and what it refuses.
#include "log/zklogbackup.h"
#include "log/zklogstruct.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtTest>

// Records are written to backup files and read back, handwritten XML is fed to the reader from
// memory, and failing reads and writes are checked for what they leave behind. Rows are compared
// field by field, the document itself line by line. Heap records belong to a Records holder for
// the length of a test, so they are freed also when a check fails and leaves the function early.
// The declaration here lets a LogBackupResult be a column of the test data.
Q_DECLARE_METATYPE(LogBackupResult)

namespace {

// Owns the records in its list: the reader adds new ones to it and the destructor deletes them. It
// must not be copied, since both copies would delete the same records.
struct Records {
    QList<ZKLogStruct *> list;
    ~Records() { qDeleteAll(list); }
    // A list of plain pointers does not convert to a list of const pointers, so they are copied
    // one by one. The records stay owned by this object, and the result must not outlive it.
    QList<const ZKLogStruct *> constList() const
    {
        QList<const ZKLogStruct *> out;
        for (const ZKLogStruct *r : list)
            out << r;
        return out;
    }
};

// The number makes each record recognisable: 5 gives the time 10:05:00, the content "Search logs
// 5" and channel CH2 (5 % 4 + 1). The caller owns the record. Comment gets a text so that tests
// can see it is left out of the file.
ZKLogStruct *record(int i)
{
    auto *r = new ZKLogStruct;
    r->HappenTime = QStringLiteral("2026-03-14 10:%1:00").arg(i % 60, 2, 10, QLatin1Char('0'));
    r->Content = QStringLiteral("admin: Search logs %1").arg(i);
    r->UserName = QStringLiteral("admin");
    r->GroupName = QStringLiteral("Lobby");
    r->GroupDeviceName = QStringLiteral("Front NVR");
    r->GroupChannelName = QStringLiteral("CH%1").arg(i % 4 + 1);
    r->Type = QStringLiteral("Log Search");
    r->Comment = QStringLiteral("not written");
    return r;
}

// The seven values the file carries, in the order it writes them. Comment is not among them: the
// round trip drops it, so comparing it would fail.
QStringList fields(const ZKLogStruct *r)
{
    return {r->HappenTime, r->Content, r->UserName, r->GroupName, r->GroupDeviceName, r->GroupChannelName, r->Type};
}

// Goes through the reader's overload for an open device, so no file is needed. The records land in
// the caller's holder whatever the result, which lets a test check that a refusal added none.
LogBackupResult readText(const QByteArray &text, Records *out)
{
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    return readLogBackup(&buffer, &out->list);
}

} // namespace

class TestLogBackup : public QObject
{
    Q_OBJECT
private slots:
    void roundTripGivesTheSameRows();
    void documentShape();
    void readerRules_data();
    void readerRules();
    void craftedFilesAreRefused_data();
    void craftedFilesAreRefused();
    void oversizedFileIsRefusedUnread();
    void suffixIsAddedOnce_data();
    void suffixIsAddedOnce();
    void failedWriteKeepsTheOldFile();
};

void TestLogBackup::roundTripGivesTheSameRows()
{
    QTemporaryDir dir;
    Records written;
    for (int i = 0; i < 45; ++i)
        written.list << record(i);
    // Markup characters, both kinds of quote and letters outside ASCII in one value: it only comes
    // back equal if escaping and encoding match on both sides.
    written.list[3]->Content = QStringLiteral("a & b < c > d \"quoted\" 'single' – Grüße");
    // An empty value must come back as empty; QString compares a null and an empty string as
    // equal, so either will do.
    written.list[4]->GroupChannelName.clear();
    const QString path = dir.filePath(QStringLiteral("logs.xml"));
    QCOMPARE(writeLogBackup(path, written.constList()), LogBackupResult::Ok);

    Records read;
    QCOMPARE(readLogBackup(path, &read.list), LogBackupResult::Ok);
    // Checked before the loop, which indexes both lists up to 45.
    QCOMPARE(read.list.size(), 45);
    for (int i = 0; i < 45; ++i)
        QCOMPARE(fields(read.list[i]), fields(written.list[i]));
    QVERIFY(read.list[0]->Comment.isEmpty());

    // An empty result gives an empty "Logs" that reads back as no rows.
    const QString empty = dir.filePath(QStringLiteral("empty.xml"));
    QCOMPARE(writeLogBackup(empty, {}), LogBackupResult::Ok);
    Records none;
    QCOMPARE(readLogBackup(empty, &none.list), LogBackupResult::Ok);
    QVERIFY(none.list.isEmpty());
}

void TestLogBackup::documentShape()
{
    Records one;
    // Record 1 has minute 01 and channel CH2 (1 % 4 + 1), which the expected lines below repeat.
    one.list << record(1);
    // An empty value is still written, as an opening and a closing tag, and not left out.
    one.list[0]->Type.clear();
    const QString text = QString::fromUtf8(logBackupDocument(one.constList()));
    QVERIFY(text.startsWith(QStringLiteral("<?xml ")));
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // value() gives an empty string past the end, so a document that is too short fails a
    // comparison instead of an index assertion.
    QCOMPARE(lines.value(0), QStringLiteral("<?xml version = '1.0' encoding='UTF-8'?>"));
    QCOMPARE(lines.value(1), QStringLiteral("<Logs>"));
    QCOMPARE(lines.value(2), QStringLiteral("    <Log>"));
    QCOMPARE(lines.value(3), QStringLiteral("        <HappenTime>2026-03-14 10:01:00</HappenTime>"));
    QCOMPARE(lines.value(4), QStringLiteral("        <Content>admin: Search logs 1</Content>"));
    QCOMPARE(lines.value(5), QStringLiteral("        <UserName>admin</UserName>"));
    QCOMPARE(lines.value(6), QStringLiteral("        <GroupName>Lobby</GroupName>"));
    QCOMPARE(lines.value(7), QStringLiteral("        <GroupDeviceName>Front NVR</GroupDeviceName>"));
    QCOMPARE(lines.value(8), QStringLiteral("        <GroupChannelName>CH2</GroupChannelName>"));
    QCOMPARE(lines.value(9), QStringLiteral("        <Type></Type>"));
    QCOMPARE(lines.value(10), QStringLiteral("    </Log>"));
    QCOMPARE(lines.value(11), QStringLiteral("</Logs>"));
    QVERIFY(!text.contains(QStringLiteral("not written")));
}

// Each row gives a document and the contents and times expected from it, one entry per record, so
// the lists also fix how many records are read and in which order.
void TestLogBackup::readerRules_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("contents");
    QTest::addColumn<QStringList>("times");

    QTest::newRow("children in any order")
        << QByteArray("<Logs><Log><Type>T</Type><HappenTime>2026-01-02 03:04:05</HappenTime><Content>C</Content></Log></Logs>")
        << QStringList{QStringLiteral("C")} << QStringList{QStringLiteral("2026-01-02 03:04:05")};
    QTest::newRow("comment between records is skipped")
        << QByteArray("<?xml version='1.0'?><Logs><Log><Content>a</Content></Log><!-- note --><Log><Content>b</Content></Log></Logs>")
        << QStringList{QStringLiteral("a"), QStringLiteral("b")} << QStringList{QString(), QString()};
    // The record before the foreign element is kept, the one nested in it and the one after it are
    // not, and the result is still Ok.
    QTest::newRow("another element ends the reading")
        << QByteArray("<Logs><Log><Content>a</Content></Log><Other><Log/></Other><Log><Content>b</Content></Log></Logs>")
        << QStringList{QStringLiteral("a")} << QStringList{QString()};
    QTest::newRow("unknown children are ignored, a repeated one keeps the last")
        << QByteArray("<Logs><Log><Extra>x</Extra><Content>a</Content><Content>b</Content></Log></Logs>")
        << QStringList{QStringLiteral("b")} << QStringList{QString()};
    QTest::newRow("a record without known children is an empty row")
        << QByteArray("<Logs><Log><Nothing/></Log><Log/></Logs>") << QStringList{QString(), QString()}
        << QStringList{QString(), QString()};
    // The five predefined entities and a numeric character reference come back as the characters
    // they stand for.
    QTest::newRow("escaped text") << QByteArray("<Logs><Log><Content>&amp;&lt;&gt;&quot;&apos;&#x263A;</Content></Log></Logs>")
                                  << QStringList{QStringLiteral("&<>\"'\u263A")} << QStringList{QString()};
}

void TestLogBackup::readerRules()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, contents);
    QFETCH(QStringList, times);
    Records read;
    QCOMPARE(readText(text, &read), LogBackupResult::Ok);
    QStringList gotContents;
    QStringList gotTimes;
    for (const ZKLogStruct *r : read.list) {
        gotContents << r->Content;
        gotTimes << r->HappenTime;
    }
    QCOMPARE(gotContents, contents);
    QCOMPARE(gotTimes, times);
}

void TestLogBackup::craftedFilesAreRefused_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<LogBackupResult>("result");

    // Element names are case-sensitive in XML: "logs" is not "Logs".
    QTest::newRow("wrong root") << QByteArray("<logs><Log><Content>a</Content></Log></logs>") << LogBackupResult::WrongRoot;
    QTest::newRow("not well-formed") << QByteArray("<Logs><Log><Content>a</Log></Logs>") << LogBackupResult::NotXml;
    QTest::newRow("cut short") << QByteArray("<Logs><Log><Content>a</Content></Log>") << LogBackupResult::NotXml;
    QTest::newRow("not XML at all") << QByteArray("HappenTime,Content\n2026,a\n") << LogBackupResult::NotXml;
    QTest::newRow("empty file") << QByteArray() << LogBackupResult::NotXml;
    // Expanded, a is 10 characters, b 8 * 10 = 80, c 8 * 80 = 640 and the content 3 * 640 = 1920.
    // The document is refused even at this modest size.
    QTest::newRow("entity expansion")
        << QByteArray("<?xml version='1.0'?><!DOCTYPE Logs [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;'>"
                      "<!ENTITY c '&b;&b;&b;&b;&b;&b;&b;&b;'>]><Logs><Log><Content>&c;&c;&c;</Content></Log></Logs>")
        << LogBackupResult::NotXml;
    QTest::newRow("external entity")
        << QByteArray("<?xml version='1.0'?><!DOCTYPE Logs [<!ENTITY x SYSTEM 'file:///etc/passwd'>]>"
                      "<Logs><Log><Content>&x;</Content></Log></Logs>")
        << LogBackupResult::NotXml;
    QTest::newRow("undeclared entity") << QByteArray("<Logs><Log><Content>&x;</Content></Log></Logs>")
                                       << LogBackupResult::NotXml;
    // The first record is complete when the error comes, so this row shows that a refused file
    // hands over nothing, not even what was read before the error.
    QTest::newRow("bad record after good ones")
        << QByteArray("<Logs><Log><Content>a</Content></Log><Log><Content>b</Log></Logs>") << LogBackupResult::NotXml;
}

void TestLogBackup::craftedFilesAreRefused()
{
    QFETCH(QByteArray, text);
    QFETCH(LogBackupResult, result);
    Records read;
    QCOMPARE(readText(text, &read), result);
    QVERIFY(read.list.isEmpty());
}

void TestLogBackup::oversizedFileIsRefusedUnread()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.xml"));
    QFile big(path);
    QVERIFY(big.open(QIODevice::WriteOnly));
    // Sets the length, one byte over the limit, without writing the content. A reader that parsed
    // it would answer NotXml, so TooLarge shows that the size is looked at first.
    QVERIFY(big.resize(kMaxLogBackupBytes + 1));
    big.close();
    Records read;
    QCOMPARE(readLogBackup(path, &read.list), LogBackupResult::TooLarge);
    QVERIFY(read.list.isEmpty());
    QCOMPARE(readLogBackup(dir.filePath(QStringLiteral("missing.xml")), &read.list), LogBackupResult::CannotOpen);
}

void TestLogBackup::suffixIsAddedOnce_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::newRow("no suffix") << QStringLiteral("/tmp/logs") << QStringLiteral("/tmp/logs.xml");
    QTest::newRow("suffix given") << QStringLiteral("/tmp/logs.xml") << QStringLiteral("/tmp/logs.xml");
    QTest::newRow("suffix in capitals") << QStringLiteral("/tmp/logs.XML") << QStringLiteral("/tmp/logs.XML");
    // A foreign suffix is kept and the new one put after it, not in its place.
    QTest::newRow("other suffix") << QStringLiteral("/tmp/logs.txt") << QStringLiteral("/tmp/logs.txt.xml");
    QTest::newRow("dot xml inside") << QStringLiteral("/tmp/logs.xml.bak") << QStringLiteral("/tmp/logs.xml.bak.xml");
}

void TestLogBackup::suffixIsAddedOnce()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    QCOMPARE(logBackupFileName(chosen), written);
}

void TestLogBackup::failedWriteKeepsTheOldFile()
{
    QTemporaryDir dir;
    Records records;
    records.list << record(1);
    // No such folder: nothing is created.
    const QString missing = dir.filePath(QStringLiteral("no/such/folder/logs.xml"));
    QCOMPARE(writeLogBackup(missing, records.constList()), LogBackupResult::CannotOpen);
    QVERIFY(!QFile::exists(missing));
    // A folder in the file's place stays as it was.
    const QString folder = dir.filePath(QStringLiteral("taken.xml"));
    // The folder gets a child, so it is not empty and cannot simply be replaced by a file.
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/inside")));
    // Which failure is reported is left open here; it only must not be Ok.
    QVERIFY(writeLogBackup(folder, records.constList()) != LogBackupResult::Ok);
    QVERIFY(QFileInfo(folder + QStringLiteral("/inside")).isDir());
    // No partial file is left behind next to it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

QTEST_GUILESS_MAIN(TestLogBackup)
#include "tst_logbackup.moc"
