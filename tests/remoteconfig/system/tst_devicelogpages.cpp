// The device log pages without a device: the recorder block and condition, the camera-form
// condition and range check, the answer's entries and details by main type, malformed answers,
// tooltips, report files, and the forms on the two device kinds.
#include "../remoteconfigtestsupport.h"

#include "common/appconfig.h"
#include "common/uitexttable.h"
#include "device/sdk/zkevents.h"
#include "remoteconfig/system/devlog.h"
#include "remoteconfig/system/ipclogreply.h"
#include "remoteconfig/system/newipcdevlog.h"

#include "protocol/devlogparams.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimeEdit>

#include <cstring>

namespace {

// Writes the low byte first whatever the host's byte order: 300 (0x12C) becomes 2C 01 00 00.
// Negative values are passed through a quint32 cast and keep their bit pattern.
QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (8 * i)) & 0xFF);
    return b;
}

// Replaces as many bytes as it writes, so the buffer keeps its length as long as the bytes fit;
// past the end it would grow. No terminator is written: a text ends only because the zero-filled
// buffer has a zero after it.
void put(QByteArray &b, int offset, const QByteArray &bytes)
{
    b.replace(offset, bytes.size(), bytes);
}

void putTime(QByteArray &b, int offset, int y, int mo, int d, int h, int mi, int s)
{
    // Eight bytes: a zero, second, minute, hour, day, month, then the year low byte first. 2024 is
    // 0x07E8 and is stored as E8 07.
    const char t[8] = {0, char(s), char(mi), char(h), char(d), char(mo), char(y & 0xFF), char(y >> 8)};
    put(b, offset, QByteArray(t, 8));
}

// An entry of 128 bytes timed 2024-01-31 09:30:05.
QByteArray entry(int mainType, int code = 0, int size = 128)
{
    // The time takes bytes 0 to 7, the main type byte 9 and the code bytes 12 and 13, low byte
    // first, so the size has to be at least 14. Detail fields start at 16 and stay zero until a
    // test fills them.
    QByteArray e(size, '\0');
    putTime(e, 0, 2024, 1, 31, 9, 30, 5);
    e[9] = char(mainType);
    e[12] = char(code & 0xFF);
    e[13] = char(code >> 8);
    return e;
}

// The header is the entry count and the declared entry size, 4 bytes each. The size is not
// compared with the entries given, so a caller who passes entries of another length has to pass
// that length too.
QByteArray answer(const QList<QByteArray> &entries, int size = 128)
{
    QByteArray b = le32(quint32(entries.size())) + le32(quint32(size));
    for (const QByteArray &e : entries)
        b += e;
    return b;
}

// Only for labels that need a colon added; the expectations join texts such as 997 and 1016 to
// their value directly.
QString line(int text, const QString &value) { return uiText(text) + QLatin1Char(':') + value; }

// The text a tooltip shows, as Qt renders it.
QString shown(const QString &tooltip)
{
    // The same test for rich text decides between HTML and plain text, so an escaped tooltip and a
    // plain one can both be compared by what the user reads.
    QTextDocument doc;
    if (Qt::mightBeRichText(tooltip))
        doc.setHtml(tooltip);
    else
        doc.setPlainText(tooltip);
    return doc.toPlainText();
}

} // namespace

// Most tests here build raw bytes with the helpers above and pass them to the static parsers or
// straight to a page, so expected values can be traced to byte offsets. The pages are never bound
// to a device, which makes a search end in the failure text at most. Some tests change global
// state, the report path and the edit flags, and a new test should set what it depends on instead
// of relying on order.
class TestDeviceLogPages : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { initWidgetTestEnvironment(); }

    void recorderBlockStopsAtFirstEmptyText_data();
    void recorderBlockStopsAtFirstEmptyText();
    void recorderCondition();
    void cameraConditionBytes();
    void cameraRange_data();
    void cameraRange();
    void detailsByMainType_data();
    void detailsByMainType();
    void malformedAnswersStayBounded_data();
    void malformedAnswersStayBounded();
    void markupInTooltipIsShownLiterally();
    void reportLinesAndFiles();
    void cameraFormOnTheTwoKinds();
    void pageTableAndReportFailure();
};

void TestDeviceLogPages::recorderBlockStopsAtFirstEmptyText_data()
{
    QTest::addColumn<int>("filled");   // entries with a first text from the start
    QTest::addColumn<int>("afterGap"); // a filled entry after one empty entry
    QTest::addColumn<int>("rows");
    QTest::newRow("empty") << 0 << 0 << 0;
    // Entry 5 is filled but entry 0 is empty, so reading ends before the first row.
    QTest::newRow("first empty, later filled") << 0 << 5 << 0;
    QTest::newRow("three, then a gap") << 3 << 10 << 3;
    QTest::newRow("all 300") << 300 << 0 << 300;
}

void TestDeviceLogPages::recorderBlockStopsAtFirstEmptyText()
{
    QFETCH(int, filled);
    QFETCH(int, afterGap);
    QFETCH(int, rows);
    QByteArray block(orvadex::rec::DevLogBlock::kSize, '\0');
    // Entries of 64 bytes follow an 8-byte header, each made of two 32-byte texts. Entry 3, for
    // example, has its texts at 200 and 232.
    for (int i = 0; i < filled; ++i) {
        put(block, 8 + 64 * i, "entry " + QByteArray::number(i));
        put(block, 8 + 64 * i + 32, "2024-01-31 09:30:05");
    }
    // Zero stands for no late entry, which costs nothing since entry 0 can never come after a gap.
    if (afterGap)
        put(block, 8 + 64 * afterGap, "late");
    const auto entries = DevLog::blockEntries(block);
    QCOMPARE(entries.size(), rows);
    if (rows > 0) {
        QCOMPARE(entries.first().first, QStringLiteral("entry 0"));
        QCOMPARE(entries.last().second, QStringLiteral("2024-01-31 09:30:05"));
    }
}

void TestDeviceLogPages::recorderCondition()
{
    // The end lies before the start on purpose: the condition is built as given, without a check
    // of the range.
    const QByteArray c = DevLog::searchCondition(QDate(2024, 2, 29), QTime(23, 0, 1), QDate(2024, 1, 1),
                                                 QTime(0, 0, 0), 3);
    QCOMPARE(c.size(), 56);
    // Fourteen 32-bit numbers, 56 bytes, of which the first is the size itself. Years count from
    // 1900, so 2024 is 124, while months count from 1, so February is 2. The log type comes last.
    const QList<qint32> want = {56, 124, 2, 29, 23, 0, 1, 124, 1, 1, 0, 0, 0, 3};
    for (int i = 0; i < want.size(); ++i)
        QCOMPARE(c.mid(4 * i, 4), le32(quint32(want[i])));

    // An empty second text still makes a row; a 32-byte text without its end stays in its field.
    QByteArray block(orvadex::rec::DevLogBlock::kSize, '\0');
    // Both texts fill their 32 bytes with no zero after them. A reader that looked only for the
    // terminator would run from the first text into the second.
    put(block, 8, QByteArray(32, 'A'));
    put(block, 8 + 32, QByteArray(32, 'B'));
    put(block, 8 + 64, "second");
    const auto entries = DevLog::blockEntries(block);
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0].first, QString(32, QLatin1Char('A')));
    QCOMPARE(entries[0].second, QString(32, QLatin1Char('B')));
    QCOMPARE(entries[1].second, QString());
    // A short block is read only as far as it goes.
    QCOMPARE(DevLog::blockEntries(block.left(8 + 64 + 10)).size(), 1);
}

void TestDeviceLogPages::cameraConditionBytes()
{
    const QByteArray c = IpcLog::condition(QDate(2024, 1, 31), QTime(9, 30, 5), QDate(2025, 12, 1),
                                           QTime(23, 59, 59), 2, 7);
    // Start is 00 05 1e 09 1f 01 e807: second 5, minute 30, hour 9, day 31, month 1, year 0x07E8.
    // The end follows in the same form with 2025 as e907. Main type 2 stands at byte 16 and sub
    // type 7 at byte 20, 24 bytes in all.
    QCOMPARE(c.toHex(), QByteArray("00051e091f01e807003b3b17010ce907020000000700" "0000"));
    // Null dates and times are accepted here, and 255 has to stay ff 00 00 00 in both type fields,
    // not be sign-extended to four ff bytes.
    QCOMPARE(IpcLog::condition({}, {}, {}, {}, 255, 255).mid(16, 8).toHex(), QByteArray("ff000000ff000000"));
}

void TestDeviceLogPages::cameraRange_data()
{
    QTest::addColumn<QDate>("startDate");
    QTest::addColumn<QTime>("startTime");
    QTest::addColumn<QDate>("endDate");
    QTest::addColumn<QTime>("endTime");
    QTest::addColumn<bool>("accepted");
    const QDate day(2024, 1, 1);
    QTest::newRow("equal") << day << QTime(10, 0, 0) << day << QTime(10, 0, 0) << true;
    QTest::newRow("end a second early") << day << QTime(10, 0, 0) << day << QTime(9, 59, 59) << false;
    // Date and time have to be compared as one moment. Comparing the times on their own would
    // refuse this row and accept the next one.
    QTest::newRow("later date, earlier time") << day << QTime(23, 0, 0) << day.addDays(1) << QTime(1, 0, 0) << true;
    QTest::newRow("earlier date, later time") << day.addDays(1) << QTime(1, 0, 0) << day << QTime(23, 0, 0) << false;
    QTest::newRow("across years") << QDate(2023, 12, 31) << QTime(0, 0, 0) << day << QTime(0, 0, 0) << true;
}

void TestDeviceLogPages::cameraRange()
{
    QFETCH(QDate, startDate);
    QFETCH(QTime, startTime);
    QFETCH(QDate, endDate);
    QFETCH(QTime, endTime);
    QFETCH(bool, accepted);
    // The rule is checked twice, on the raw condition and through the page's own fields, so that
    // both agree on each row.
    QCOMPARE(IpcLog::rangeAccepted(IpcLog::condition(startDate, startTime, endDate, endTime, 255, 255)), accepted);

    // The page refuses the same ranges before asking anybody.
    NewIPCDevLog page;
    page.initPage();
    page.startDate()->setDate(startDate);
    page.startTime()->setTime(startTime);
    page.endDate()->setDate(endDate);
    page.endTime()->setTime(endTime);
    // Three results matter to callers: -1 for a refused range, 0 for a query that could not be
    // started, and 1 for one that is on its way.
    const int result = page.OnBtnSearchClicked();
    if (accepted) {
        // No device bound: the query is not started, the page says so and stays usable.
        QCOMPARE(result, 0);
        QCOMPARE(page.statusText(), uiText(4341));
        QVERIFY(page.isEnabled());
    } else {
        QCOMPARE(result, -1);
        // The accepted branch leaves text 4341 without a device, so an empty status shows that the
        // page stopped before it tried to query.
        QCOMPARE(page.statusText(), QString());
    }
}

void TestDeviceLogPages::detailsByMainType_data()
{
    // Each row copies the entry as it stands at that moment, so e can be changed further for the
    // next row without touching the earlier ones.
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("tooltip");

    QByteArray e = entry(0);
    // For main type 0 the user is at 16, an 8-byte time at 28 and the address at 44. The tooltip
    // puts the address before the time, unlike the bytes.
    put(e, 16, "admin");
    putTime(e, 28, 2024, 1, 2, 3, 4, 5);
    put(e, 44, "10.0.0.7");
    QTest::newRow("0 all lines") << e << 0
                                 << line(717, "admin") + "\n" + uiText(997) + "10.0.0.7\nSourced Time:2024-01-02 03:04:05";
    // An entry without any detail still gets a text, so the tooltip is never empty.
    QTest::newRow("0 nothing set") << entry(0) << 0 << QStringLiteral("No Info");

    e = entry(1);
    put(e, 16, "op");
    // The number is stored from zero and shown from one, 2 as 3. It is shown on kind 4 only; on
    // kind 0 the same bytes give just the user.
    put(e, 28, le32(2));
    QTest::newRow("1 on a recorder") << e << 0 << line(717, "op");
    QTest::newRow("1 on a camera") << e << 4 << line(717, "op") + "\n" + line(529, "3");

    e = entry(2);
    put(e, 16, le32(0));
    // Only the value 1 reads as Yes; the row below shows that 2, though not zero, reads as No.
    e[20] = 1;
    QTest::newRow("2 with record") << e << 0 << QStringLiteral("Has record:Yes\n") + line(529, "1");
    e[20] = 2;
    QTest::newRow("2 other flag") << e << 0 << QStringLiteral("Has record:No\n") + line(529, "1");

    e = entry(3);
    put(e, 28, "gate");
    QTest::newRow("3 target") << e << 0 << QStringLiteral("Target Name:gate");

    e = entry(4);
    put(e, 28, le32(0));
    // The second time has a six-byte form of its own: year since 2000, month, day, hour, minute,
    // second. These bytes read 2024-02-03 04:05:06.
    const char second[6] = {24, 2, 3, 4, 5, 6};
    put(e, 40, QByteArray(second, 6));
    // The length is given because the second byte is zero and would otherwise end the text. Low
    // byte first, 10 00 is 16.
    put(e, 46, QByteArray("\x10\x00", 2));
    // With the first time all zero both time lines are left out, although the second time is set.
    QTest::newRow("4 first time missing") << e << 0 << line(529, "1") + "\nSize = 16 (M)";
    putTime(e, 32, 2024, 1, 1, 0, 0, 0);
    QTest::newRow("4 both times") << e << 0
                                  << line(529, "1") + "\n" + uiText(1016) + "2024-01-01 00:00:00\n" + uiText(1017)
                                         + "2024-02-03 04:05:06\nSize = 16 (M)";

    e = entry(5);
    put(e, 32, "SN123");
    // Disk number 0 drops the disk line, and 3 is shown as 3, not raised by one as the number of
    // type 4 is. Byte 47 gives the result: 0 for success, 1 for failure.
    QTest::newRow("5 disk 0, success") << e << 0 << QStringLiteral("Serior No:SN123\n") + line(4340, "Success");
    put(e, 28, le32(3));
    e[47] = 1;
    QTest::newRow("5 disk 3, failed") << e << 0
                                      << QStringLiteral("HDD ID:3\nSerior No:SN123\n") + line(4340, "Failed");

    e = entry(6);
    // Thirty-one characters fill bytes 16 to 46 and leave byte 47 as the terminator right before
    // the address at 48. A reader that cut the user at 12 bytes, as in type 0, would fail here.
    put(e, 16, QByteArray(31, 'x'));
    put(e, 48, "host");
    QTest::newRow("6") << e << 4 << line(717, QString(31, QLatin1Char('x'))) + "\n" + uiText(997) + "host";

    e = entry(9);
    // The bytes that hold a user in other types are filled to show that this type does not read
    // them.
    put(e, 16, "ignored");
    QTest::newRow("9 carries none") << e << 4 << QStringLiteral("No Info");
}

void TestDeviceLogPages::detailsByMainType()
{
    QFETCH(QByteArray, entry);
    QFETCH(int, kind);
    QFETCH(QString, tooltip);
    // Wraps the single entry in a full answer, so header, entry and details all pass through the
    // same parser the page's answers use.
    const IpcLog::LogQueryReply reply = IpcLog::parseReply(answer({entry}), kind);
    QVERIFY(!reply.damaged);
    QCOMPARE(reply.entries.size(), 1);
    QCOMPARE(reply.entries[0].time, QStringLiteral("2024-01-31 09:30:05"));
    QCOMPARE(IpcLog::tooltipText(reply.entries[0].details), tooltip);
    // The HTML form, once rendered, has to read exactly like the plain form checked above, line
    // breaks included.
    QCOMPARE(shown(IpcLog::tooltipHtml(reply.entries[0].details)), tooltip);
}

void TestDeviceLogPages::malformedAnswersStayBounded_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("entries");
    QTest::addColumn<bool>("damaged");
    // The second argument is the code, not the size: this is a 128-byte entry with code 300,
    // beyond the last known code.
    const QByteArray one = entry(0, 300);
    // The count is only a claim. One entry of 128 bytes is present, so one is returned and the
    // answer is marked damaged.
    QTest::newRow("count 10^9") << le32(1000000000) + le32(128) + one << 1 << true;
    // An entry size of zero would never move the reader forward, so the answer is given up before
    // any entry is read.
    QTest::newRow("entry size 0") << le32(1000000000) + le32(0) + one << 0 << true;
    // Fifteen is refused while 16 is accepted further down, which sets the smallest entry size.
    QTest::newRow("entry size 15") << le32(2) + le32(15) + one << 0 << true;
    // Has to be taken as a huge size; read as a signed number it would be -1 and slip past a check
    // for too large a value.
    QTest::newRow("entry size 2^32-1") << le32(3) + le32(0xFFFFFFFF) + one << 0 << true;
    // After the header 228 bytes remain: one whole entry of 128 and 100 bytes of a second. The
    // partial entry is dropped, not padded.
    QTest::newRow("shorter than count x size") << answer({one, one}).left(8 + 128 + 100) << 1 << true;
    // A negative count means no entries and is not reported as damage, even though bytes follow.
    QTest::newRow("negative count") << le32(quint32(-5)) + le32(128) + one << 0 << false;
    QTest::newRow("header cut") << QByteArray("\x01\x00\x00", 3) << 0 << true;
    QTest::newRow("texts without an end") << answer({QByteArray(16, '\0') + QByteArray(112, 'Z')}) << 1 << false;
    // The entry ends where the details would begin, so the disk fields of type 5 must not be
    // looked for past its end.
    QTest::newRow("entry size 16, type 5") << le32(1) + le32(16) + entry(5, 0, 16) << 1 << false;
    // All 5000 entries are present, so the answer is whole; the reader just stops at 4000 and does
    // not call it damaged.
    QTest::newRow("more than 4000") << le32(5000) + le32(16) + QByteArray(5000 * 16, '\0') << 4000 << false;
}

void TestDeviceLogPages::malformedAnswersStayBounded()
{
    QFETCH(QByteArray, payload);
    QFETCH(int, entries);
    QFETCH(bool, damaged);
    const IpcLog::LogQueryReply reply = IpcLog::parseReply(payload, 4);
    QCOMPARE(reply.entries.size(), entries);
    QCOMPARE(reply.damaged, damaged);
    // The code later picks a text from a list, so it has to be within the list for every entry,
    // however odd the input.
    for (const IpcLog::Entry &e : reply.entries)
        QVERIFY(e.code >= 0 && e.code < IpcLog::kLogCodeCount);
    // The tag is a C string; comparing it with a QByteArray compares the characters, not the
    // pointers.
    if (QTest::currentDataTag() == QByteArray("count 10^9"))
        QCOMPARE(reply.entries[0].code, 81); // code 300 is shown as the last text
    if (QTest::currentDataTag() == QByteArray("texts without an end")) {
        // Text A stops at the next field, text B at the entry's end.
        const QString details = reply.entries[0].details;
        // In type 0 the user runs from 16 up to the time at 28, which leaves 12 characters. The
        // address starts at 44 and may run to the end of the 128-byte entry, 84 characters; an
        // 85th would come from beyond it.
        QVERIFY(details.contains(line(717, QString(12, QLatin1Char('Z'))) + QLatin1Char('\n')));
        QVERIFY(details.contains(uiText(997) + QString(84, QLatin1Char('Z')) + QLatin1Char('\n')));
        QVERIFY(!details.contains(QString(85, QLatin1Char('Z'))));
    }
}

void TestDeviceLogPages::markupInTooltipIsShownLiterally()
{
    QByteArray e = entry(6);
    // The text holds an entity as well as tags. If only the angle brackets were escaped, it would
    // be shown as a bare ampersand and differ from what the device sent.
    put(e, 16, "<b>x</b>&amp;");
    put(e, 48, "<img src=a>");
    const IpcLog::LogQueryReply reply = IpcLog::parseReply(answer({e}), 0);
    const QString tooltip = IpcLog::tooltipHtml(reply.entries[0].details);
    QCOMPARE(shown(tooltip), line(717, "<b>x</b>&amp;") + "\n" + uiText(997) + "<img src=a>");
    QVERIFY(!tooltip.contains(QStringLiteral("<b>")));
}

void TestDeviceLogPages::reportLinesAndFiles()
{
    const QStringList texts = IpcLog::logCodeTexts();
    // The list is indexed by code, so its 82 texts cover codes 0 to 81; any higher code is brought
    // down to 81 by the parser.
    QCOMPARE(texts.size(), 82);
    QCOMPARE(texts.first(), uiText(2008));
    QCOMPARE(texts.last(), uiText(2219));
    const IpcLog::LogQueryReply reply = IpcLog::parseReply(answer({entry(0, 0), entry(2, 300)}), 0);
    QCOMPARE(IpcLog::reportLine(reply.entries[0], texts),
             (QStringLiteral("1 : 2024-01-31 09:30:05--") + uiText(2008) + QStringLiteral("\r\n")).toUtf8());

    QTemporaryDir dir;
    // The time is passed in, so the file name can be checked exactly and two reports can be made
    // to fall in the same second.
    const QDateTime now(QDate(2024, 1, 31), QTime(9, 30, 5));
    const QString folder = dir.filePath(QStringLiteral("reports/deeper"));
    const QString first = IpcLog::reportFilePath(folder, QStringLiteral("LOGREPORT"), now);
    QCOMPARE(QFileInfo(first).fileName(), QStringLiteral("LOGREPORT20240131093005.txt"));
    // An empty string means success; a failure comes back as a text, as the last check of this
    // test expects.
    QCOMPARE(IpcLog::writeReport(first, reply.entries, texts), QString());
    // A second answer in the same second gets a file of its own.
    const QString second = IpcLog::reportFilePath(folder, QStringLiteral("LOGREPORT"), now);
    QVERIFY(second != first);
    QCOMPARE(IpcLog::writeReport(second, {}, texts), QString());
    QFile a(first), b(second);
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    QCOMPARE(a.readAll(), IpcLog::reportLine(reply.entries[0], texts) + IpcLog::reportLine(reply.entries[1], texts));
    // An answer without entries still makes a file, of zero bytes.
    QCOMPARE(b.size(), 0);
    // An existing report is never overwritten.
    QVERIFY(!IpcLog::writeReport(first, reply.entries, texts).isEmpty());
}

void TestDeviceLogPages::cameraFormOnTheTwoKinds()
{
    NewIPCDevLog recorder;
    recorder.deviceKind = 0;
    recorder.initPage();
    recorder.show();
    QCOMPARE(recorder.mainTypeBox()->count(), 7);
    QCOMPARE(recorder.mainTypeBox()->itemText(5), uiText(1845));
    QCOMPARE(recorder.mainTypeBox()->currentText(), uiText(1085));
    recorder.mainTypeBox()->setCurrentIndex(1);
    QVERIFY(!recorder.subTypeBox()->isVisible());
    // Kind 0 hides the sub type box but still fills it and selects the last item. That item is
    // sent as 255, the ff in the condition below, so the hidden box does not narrow the search.
    QCOMPARE(recorder.subTypeBox()->count(), 41);
    QCOMPARE(recorder.subTypeBox()->currentIndex(), 40);
    recorder.OnBtnSearchClicked();
    QCOMPARE(recorder.condition().mid(16, 6).toHex(), QByteArray("01000000ff00"));

    RemoteConfig::resetFlags();
    // Edit tracking is a global switch. It is on while the camera form is used, as the check for a
    // modified page would otherwise prove nothing, and is turned off again afterwards.
    editArmed = true;
    NewIPCDevLog camera;
    camera.deviceKind = 4;
    camera.initPage();
    camera.show();
    QCOMPARE(camera.mainTypeBox()->count(), 8);
    QVERIFY(!camera.subTypeBox()->isVisible());
    camera.mainTypeBox()->setCurrentIndex(1);
    QVERIFY(camera.subTypeBox()->isVisible());
    QCOMPARE(camera.subTypeBox()->count(), 41);
    QCOMPARE(camera.subTypeBox()->itemText(0), uiText(1859));
    // Any item before the last is sent as its own index, here 04 00 at byte 20.
    camera.subTypeBox()->setCurrentIndex(4);
    camera.OnBtnSearchClicked();
    QCOMPARE(camera.condition().mid(16, 6).toHex(), QByteArray("010000000400"));
    camera.mainTypeBox()->setCurrentIndex(6);
    QCOMPARE(camera.subTypeBox()->itemText(0), uiText(1855));
    camera.mainTypeBox()->setCurrentIndex(7);
    // This main type has a single sub type, so there is nothing to choose and the box is hidden
    // even on kind 4.
    QVERIFY(!camera.subTypeBox()->isVisible());
    QCOMPARE(camera.subTypeBox()->count(), 1);
    // Editing the search never marks the page as a setting to save.
    drainPostedEvents();
    // The queued events have run by now, so a mark set late would be seen as well.
    QVERIFY(!pageModified[size_t(NewIPCDevLog::kPageIndex)]);
    editArmed = false;
    // There is nothing to save on this page, so writing succeeds without a device, while reading
    // gives -2.
    QCOMPARE(camera.writeParam(), 0);
    QCOMPARE(camera.readParam(), -2);
}

void TestDeviceLogPages::pageTableAndReportFailure()
{
    QTemporaryDir dir;
    // Each answer shown writes a report, so the global path is pointed at a temporary folder
    // first.
    AppConfig::instance()->reportPath.setValue(dir.path());
    NewIPCDevLog page;
    page.deviceKind = 4;
    page.initPage();
    QByteArray e = entry(2, 20);
    put(e, 16, le32(1));
    page.showLogTable(answer({e, entry(9, 300)}));
    QCOMPARE(page.table()->rowCount(), 2);
    QCOMPARE(page.table()->item(0, 0)->text(), QStringLiteral("1"));
    QCOMPARE(page.table()->item(0, 1)->text(), QStringLiteral("2024-01-31 09:30:05"));
    QCOMPARE(page.table()->item(0, 2)->text(), uiText(2028));
    QCOMPARE(page.table()->item(1, 2)->text(), uiText(2219));
    // Column 3 carries a widget instead of an item, so the icon is found through the cell's child
    // label.
    auto *icon = page.table()->cellWidget(1, 3)->findChild<QLabel *>();
    QVERIFY(icon && !icon->pixmap().isNull());
    QCOMPARE(shown(icon->toolTip()), QStringLiteral("No Info"));
    QVERIFY(QFile::exists(page.lastReport()));

    // The answer event: the status line tells success, an answer of no bytes is a failure.
    QQueryLogEvent ok(&page, answer({e}), QQueryLogEvent::Status::Ok);
    QCoreApplication::sendEvent(&page, &ok);
    QCOMPARE(page.statusText(), QStringLiteral("Query Log Success"));
    QCOMPARE(page.table()->rowCount(), 1);
    QQueryLogEvent empty(&page, QByteArray(), QQueryLogEvent::Status::Ok);
    QCoreApplication::sendEvent(&page, &empty);
    QCOMPARE(page.statusText(), uiText(4341));
    // A failed answer clears the previous rows and leaves a single row without items, which is why
    // the row count alone would not show the change.
    QCOMPARE(page.table()->rowCount(), 1);
    QVERIFY(!page.table()->item(0, 0));
    QQueryLogEvent big(&page, QByteArray(), QQueryLogEvent::Status::TooLarge);
    QCoreApplication::sendEvent(&page, &big);
    QCOMPARE(page.statusText(), uiText(4341));
    // Exactly 4000 entries already bring the notice about the limit.
    QQueryLogEvent full(&page, le32(4000) + le32(16) + QByteArray(4000 * 16, '\0'), QQueryLogEvent::Status::Ok);
    QCoreApplication::sendEvent(&page, &full);
    QCOMPARE(page.statusText(), QStringLiteral("Log'count > 4000,only show front of 4000 records."));
    QCOMPARE(page.table()->rowCount(), 4000);

    // A report folder that cannot be written: the answer is still shown and the failure said.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    // A plain file stands where a folder would be needed, so creating file/sub fails whatever
    // rights the user running the test has.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    AppConfig::instance()->reportPath.setValue(dir.filePath(QStringLiteral("file/sub")));
    QQueryLogEvent again(&page, answer({e, e, e}), QQueryLogEvent::Status::Ok);
    QCoreApplication::sendEvent(&page, &again);
    QCOMPARE(page.table()->rowCount(), 3);
    // The path of the last good report must not linger, or the page would point to a file that
    // does not belong to this answer.
    QVERIFY(page.lastReport().isEmpty());
    QVERIFY(page.statusText().startsWith(QStringLiteral("Query Log Success ") + uiText(4344)));

    // The folder button opens the folder it names, created when missing.
    AppConfig::instance()->reportPath.setValue(dir.filePath(QStringLiteral("open/me")));
    QString opened;
    // The hook keeps a real file manager from opening. It holds a reference to a local string, so
    // it is removed right after use, before the function returns.
    NewIPCDevLog::setFolderOpener([&](const QString &folder) { opened = folder; });
    page.openLogFolder();
    NewIPCDevLog::setFolderOpener({});
    QCOMPARE(opened, QDir(dir.filePath(QStringLiteral("open/me"))).absolutePath());
    QVERIFY(QFileInfo(opened).isDir());
}

QTEST_MAIN(TestDeviceLogPages)
#include "tst_devicelogpages.moc"
