// A device's answer to a log query: the header checks, the bounded item reads and the texts
// the log table shows for each item.
#include "devicelogtestsupport.h"
#include "programdir.h"

#include "common/uitexttable.h"
#include "log/zkdevicelogreply.h"
#include "log/zklogstruct.h"

#include <QtTest>

#include <memory>

// Lets the error enum travel through QVariant, which the data table's addColumn and QFETCH need.
Q_DECLARE_METATYPE(DeviceLogReplyError)

namespace {

// Owns the rows that deviceLogRows hands back as raw pointers. A failing QCOMPARE returns from the
// test at once, so only a destructor frees them on every path. A copy would delete the same rows
// twice.
struct Rows {
    QList<ZKLogStruct *> list;
    ~Rows() { qDeleteAll(list); }
};

} // namespace

class TestDeviceLogReply : public QObject
{
    Q_OBJECT
private slots:
    // Runs before any data function. rowTexts_data calls uiText while it builds its rows, so the
    // English table has to be loaded by then.
    void initTestCase() { loadUiTextTable((orvadexProgramDir() + QStringLiteral("/Language/ENU.xml"))); }
    void headerIsCheckedBeforeAnyItemIsRead_data();
    void headerIsCheckedBeforeAnyItemIsRead();
    void itemFieldsAreReadInPlace();
    void textEndsInsideItsItem();
    void rowTexts_data();
    void rowTexts();
    void contentTextsCoverEveryCode();
    void conditionCarriesTimesAndMainType();
};

void TestDeviceLogReply::headerIsCheckedBeforeAnyItemIsRead_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<DeviceLogReplyError>("error");
    QTest::addColumn<int>("items");

    // Two default items of 40 bytes, 80 in all; the rows below vary the header or cut these bytes.
    const QByteArray two = deviceLogEntryBytes({}, 40) + deviceLogEntryBytes({}, 40);
    QTest::newRow("empty reply: no logs") << QByteArray() << DeviceLogReplyError::None << 0;
    QTest::newRow("count 0") << deviceLogReplyBytes(0, 40, {}) << DeviceLogReplyError::None << 0;
    // With no items the item size does not matter: 0 passes here but is BadItemSize once the count
    // is 2.
    QTest::newRow("count 0, any size") << deviceLogReplyBytes(0, 0, {}) << DeviceLogReplyError::None << 0;
    QTest::newRow("two items") << deviceLogReplyBytes(2, 40, two) << DeviceLogReplyError::None << 2;
    QTest::newRow("bytes after the items are ignored")
        << deviceLogReplyBytes(1, 40, two) << DeviceLogReplyError::None << 1;
    // The text starts at offset 21, so 22 bytes is the smallest item that holds every field and
    // one byte of text. The 44 bytes given are exactly two such items.
    QTest::newRow("smallest item size") << deviceLogReplyBytes(2, 22, two.left(44)) << DeviceLogReplyError::None << 2;
    // Seven bytes are one short of the header. Only a reply of no bytes at all counts as an empty
    // log.
    QTest::newRow("header cut") << QByteArray(7, '\1') << DeviceLogReplyError::ShortHeader << 0;
    QTest::newRow("negative count") << deviceLogReplyBytes(-1, 40, two) << DeviceLogReplyError::BadCount << 0;
    // Two items of 21 bytes need 42 of the 80 present, so the item size alone is what fails here.
    QTest::newRow("item size below its fields")
        << deviceLogReplyBytes(2, 21, two) << DeviceLogReplyError::BadItemSize << 0;
    QTest::newRow("item size 0") << deviceLogReplyBytes(2, 0, two) << DeviceLogReplyError::BadItemSize << 0;
    // Two items of 40 need 80 bytes and 79 are there. The whole reply is refused; the complete
    // first item is not returned.
    QTest::newRow("cut short by one byte")
        << deviceLogReplyBytes(2, 40, two.left(79)) << DeviceLogReplyError::CutShort << 0;
    QTest::newRow("count larger than the items")
        << deviceLogReplyBytes(3, 40, two) << DeviceLogReplyError::CutShort << 0;
    // 0x7FFFFFFF items of 0xFFFFFFFF bytes: the product overflows 32 bits.
    QTest::newRow("count times size overflows")
        << deviceLogReplyBytes(0x7FFFFFFF, 0xFFFFFFFFu, two) << DeviceLogReplyError::CutShort << 0;
    QTest::newRow("size wraps to a small product")
        << deviceLogReplyBytes(0x10000, 0x10001u, two) << DeviceLogReplyError::CutShort << 0;
    // The header asks for a single 40-byte item that is present, so the total size decides: the
    // eight header bytes bring the reply to 10 MiB plus 8.
    QTest::newRow("over 10 MiB")
        << deviceLogReplyBytes(1, 40, QByteArray(10 * 1024 * 1024, '\0')) << DeviceLogReplyError::TooLarge << 0;
}

void TestDeviceLogReply::headerIsCheckedBeforeAnyItemIsRead()
{
    QFETCH(QByteArray, reply);
    QFETCH(DeviceLogReplyError, error);
    QFETCH(int, items);
    // The list starts with one stale item, so a parser that leaves it untouched on an error or an
    // empty reply fails the size check, which expects 0.
    QList<DeviceLogItem> parsed{DeviceLogItem{}};
    QCOMPARE(parseDeviceLogReply(reply, &parsed), error);
    QCOMPARE(parsed.size(), items);
}

void TestDeviceLogReply::itemFieldsAreReadInPlace()
{
    DeviceLogEntry e;
    e.year = 2025;
    e.month = 12;
    e.day = 31;
    e.hour = 23;
    e.minute = 59;
    e.second = 58;
    e.mainType = 2;
    // The sub-type and channel have different bytes in each place, so a swapped byte order or a
    // wrong offset changes the value read.
    e.subType = 0x1234;
    e.channel = 0x01020304;
    e.text = "operator";
    QList<DeviceLogItem> items;
    // 128 bytes instead of the default 64 shows that the fields keep their offsets whatever the
    // item size.
    QCOMPARE(parseDeviceLogReply(deviceLogReply({e}, 128), &items), DeviceLogReplyError::None);
    QCOMPARE(items.size(), 1);
    const DeviceLogItem &i = items.first();
    QCOMPARE(int(i.year), 2025);
    QCOMPARE(int(i.month), 12);
    QCOMPARE(int(i.day), 31);
    QCOMPARE(int(i.hour), 23);
    QCOMPARE(int(i.minute), 59);
    QCOMPARE(int(i.second), 58);
    QCOMPARE(int(i.mainType), 2);
    QCOMPARE(int(i.subType), 0x1234);
    QCOMPARE(i.channel, 0x01020304u);
    QCOMPARE(i.text, QStringLiteral("operator"));
}

void TestDeviceLogReply::textEndsInsideItsItem()
{
    // A text filling its item to the last byte without a zero stops at the item's end, and
    // bytes that are not printable ASCII are left out.
    DeviceLogEntry first;
    first.text = QByteArray("abc\x01\xFFz") + QByteArray(20, 'x');
    DeviceLogEntry second;
    second.text = "next";
    // Leaves 8 bytes for the text: a, b, c, 0x01, 0xFF, z, x, x. Dropping the two unprintable ones
    // gives "abczxx". Reading on past the end would run into the second item.
    const int size = 21 + 8;
    QList<DeviceLogItem> items;
    QCOMPARE(parseDeviceLogReply(deviceLogReply({first, second}, size), &items), DeviceLogReplyError::None);
    QCOMPARE(items.size(), 2);
    QCOMPARE(items[0].text, QStringLiteral("abczxx"));
    QCOMPARE(items[1].text, QStringLiteral("next"));
}

void TestDeviceLogReply::rowTexts_data()
{
    QTest::addColumn<int>("mainType");
    QTest::addColumn<int>("subType");
    QTest::addColumn<quint32>("channel");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("channelText");

    // Type texts are expected at 1840 plus the main type for 0 to 3. Content texts start at 2008
    // for sub-type 0, but the ids do not stay in step with the code: sub-type 74 is 2165, not
    // 2082.
    const QString channelWord = uiText(1487);
    const QString ioBegin = uiText(2008);
    const QString illegal = uiText(2008 + DeviceLogIllegalLogin);
    QTest::newRow("alarm row: no channel text") << 0 << 2 << 5u << QByteArray() << uiText(1840) << uiText(2010) << QString();
    // An unknown main type blanks only the type; the content is still looked up by sub-type.
    QTest::newRow("main type 7: empty type") << 7 << 0 << 0u << QByteArray() << QString() << ioBegin << QString();
    QTest::newRow("sub-type 104: empty content") << 1 << 104 << 0u << QByteArray() << uiText(1841) << QString() << QString();
    QTest::newRow("sub-type 103: last text") << 1 << 103 << 0u << QByteArray() << uiText(1841) << uiText(2234) << QString();
    QTest::newRow("sub-type 74") << 1 << 74 << 0u << QByteArray() << uiText(1841) << uiText(2165) << QString();
    // For the two IOAlarm codes the second-lowest byte of the channel picks the group. Group 0 is
    // a local input, shown as the low byte plus one: 2 gives "Local<-3".
    QTest::newRow("IOAlarm, local input") << 2 << 0 << 2u << QByteArray() << uiText(1842) << ioBegin << QStringLiteral("Local<-3");
    QTest::newRow("IOAlarm end, local input") << 2 << 1 << 0x0000u << QByteArray() << uiText(1842) << uiText(2009) << QStringLiteral("Local<-1");
    // 258 is 0x102, so the group is 1 and the number shown is 258 - 256 + 1 = 3.
    QTest::newRow("IOAlarm, channel group 1") << 2 << 0 << 258u << QByteArray() << uiText(1842) << ioBegin
                                              << channelWord + QStringLiteral("3<-1");
    // 0x201 is 513. The same sum gives 513 - 256 + 1 = 258, so the number is not taken from the
    // low byte alone; the suffix is the group, 2.
    QTest::newRow("IOAlarm, channel group 2") << 2 << 0 << 0x201u << QByteArray() << uiText(1842) << ioBegin
                                              << channelWord + QStringLiteral("258<-2");
    QTest::newRow("IOAlarm, channel group 3") << 2 << 0 << 0x301u << QByteArray() << uiText(1842) << ioBegin << QString();
    QTest::newRow("other operation, channel 0") << 2 << 30 << 0u << QByteArray() << uiText(1842) << uiText(2038)
                                                << channelWord + QStringLiteral("1");
    // The number shown is the channel plus one. Adding in 32 bits would wrap to 0, so the sum has
    // to be made in a wider type.
    QTest::newRow("other operation, highest channel value") << 2 << 30 << 0xFFFFFFFFu << QByteArray() << uiText(1842)
                                                            << uiText(2038) << channelWord + QStringLiteral("4294967296");
    // An operation with this code names who tried to log in before the content, "Local" when the
    // item has no text, and shows no channel although the channel is 7.
    QTest::newRow("Illegal Login, no text") << 2 << int(DeviceLogIllegalLogin) << 7u << QByteArray() << uiText(1842)
                                            << QStringLiteral("Local: ") + illegal << QString();
    QTest::newRow("Illegal Login from a user") << 2 << int(DeviceLogIllegalLogin) << 7u << QByteArray("guest") << uiText(1842)
                                               << QStringLiteral("guest: ") + illegal << QString();
    QTest::newRow("Network Disconnected") << 2 << int(DeviceLogNetworkDisconnected) << 7u << QByteArray() << uiText(1842)
                                          << uiText(2008 + DeviceLogNetworkDisconnected) << QString();
    // The user prefix depends on main type 2 as well as on the code: under main type 3 the text
    // "guest" is dropped.
    QTest::newRow("Illegal Login code outside operations") << 3 << int(DeviceLogIllegalLogin) << 7u << QByteArray("guest")
                                                           << uiText(1843) << illegal << QString();
}

void TestDeviceLogReply::rowTexts()
{
    QFETCH(int, mainType);
    QFETCH(int, subType);
    QFETCH(quint32, channel);
    QFETCH(QByteArray, text);
    QFETCH(QString, type);
    QFETCH(QString, content);
    QFETCH(QString, channelText);

    DeviceLogEntry e;
    e.mainType = mainType;
    e.subType = subType;
    e.channel = channel;
    e.text = text;
    QList<DeviceLogItem> items;
    QCOMPARE(parseDeviceLogReply(deviceLogReply({e}), &items), DeviceLogReplyError::None);
    Rows rows{deviceLogRows(items, QStringLiteral("Front NVR"), deviceLogContentTexts())};
    QCOMPARE(rows.list.size(), 1);
    const ZKLogStruct *row = rows.list.first();
    // This is the default time of DeviceLogEntry, with each part padded to two digits; changing
    // those defaults breaks this check.
    QCOMPARE(row->HappenTime, QStringLiteral("2026-03-14 09:30:05"));
    QCOMPARE(row->GroupDeviceName, QStringLiteral("Front NVR"));
    QCOMPARE(row->Type, type);
    QCOMPARE(row->Content, content);
    QCOMPARE(row->GroupChannelName, channelText);
    // The item's text never becomes the row's user name, not even for the rows that send "guest".
    QVERIFY(row->UserName.isEmpty());
    QVERIFY(row->GroupName.isEmpty());
}

void TestDeviceLogReply::contentTextsCoverEveryCode()
{
    const QStringList texts = deviceLogContentTexts();
    QCOMPARE(texts.size(), kDeviceLogContentCount);
    for (int i = 0; i < texts.size(); ++i)
        QVERIFY2(!texts.at(i).isEmpty(), qPrintable(QStringLiteral("code %1 has no text").arg(i)));
    // These literals pin the English words themselves, and with them the code each constant stands
    // for; the uiText checks below only pin which id a code maps to.
    QCOMPARE(texts.at(DeviceLogIoAlarmBegin), QStringLiteral("IOAlarm Begin"));
    QCOMPARE(texts.at(DeviceLogIoAlarmEnd), QStringLiteral("IOAlarm End"));
    QCOMPARE(texts.at(DeviceLogIllegalLogin), QStringLiteral("Illegal Login"));
    QCOMPARE(texts.at(DeviceLogNetworkDisconnected), QStringLiteral("Network Disconnected"));
    // Codes from the stretch where ids and codes drift apart: 76 lies 2138 below its id, 92 lies
    // 2137 below and 101 lies 2131 below.
    QCOMPARE(texts.at(76), uiText(2214));
    QCOMPARE(texts.at(92), uiText(2229));
    QCOMPARE(texts.at(101), uiText(2232));
}

void TestDeviceLogReply::conditionCarriesTimesAndMainType()
{
    const QDateTime start(QDate(2026, 3, 14), QTime(8, 7, 6));
    const QDateTime end(QDate(2026, 3, 15), QTime(23, 59, 59));
    const QByteArray c = deviceLogCondition(start, end, 255);
    QCOMPARE(c.size(), 24);
    // Each time is a zero byte, second, minute, hour, day, month and a little-endian year, as in a
    // log item: 06 07 08 is 08:07:06 and ea07 is 2026. The main type follows as four little-endian
    // bytes at offset 16, then four zero bytes.
    const QByteArray expected = QByteArray::fromHex("00060708" "0e03ea07" "003b3b17" "0f03ea07" "ff000000" "00000000");
    QCOMPARE(c.toHex(), expected.toHex());
    // The encoded bytes begin with the seconds, so comparing them directly would not order times;
    // the two helpers return values that do.
    QVERIFY(deviceLogConditionStart(c) < deviceLogConditionEnd(c));
    // Equal times compare equal; one second later orders after.
    const QByteArray same = deviceLogCondition(start, start, 2);
    QCOMPARE(deviceLogConditionStart(same), deviceLogConditionEnd(same));
    QCOMPARE(same.mid(16, 4).toHex(), QByteArray("02000000"));
    // A start after the end is encoded as given, neither swapped nor refused, so a caller can
    // detect it by comparing the two values.
    const QByteArray later = deviceLogCondition(start.addSecs(1), start, 0);
    QVERIFY(deviceLogConditionStart(later) > deviceLogConditionEnd(later));
    // A new year orders after the last second of the old one.
    const QByteArray years = deviceLogCondition(QDateTime(QDate(2026, 1, 1), QTime(0, 0)),
                                                QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59)), 0);
    QVERIFY(deviceLogConditionStart(years) > deviceLogConditionEnd(years));
}

// Runs on QCoreApplication, so the tests need no display and must not create widgets.
QTEST_GUILESS_MAIN(TestDeviceLogReply)
#include "tst_devicelogreply.moc"
