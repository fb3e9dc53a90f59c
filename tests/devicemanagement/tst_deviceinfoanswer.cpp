// The device-information answer as the panel reads and shows it: members, disk and channel
// rows, the answers it refuses, the caps on counts a device may send, and the host each device
// is asked at.
#include "device/session/sessiontestsupport.h"

#include "device/session/zkdevice.h"
#include "devicemanagement/deviceinfoanswer.h"
#include "devicemanagement/widget_devinfo.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

namespace {

// One disk and one live channel, with numbers that show the conversions: 1907729 / 1024 gives
// 1863G, 524288 / 1024 gives 512G, and 259200 s / 3600 gives 72H. answerBecomesOneCollapsedEntry
// checks exactly these texts, so a change here has to be followed there.
const QByteArray kFullAnswer = R"({"deviceIp":"127.0.0.10","p2pHostName":"ORVX100000","deviceName":"Hall",
 "httpPort":34001,"rtspPort":554,"HddNumbers":1,
 "HddInfo":[{"totalSize":1907729,"freeSize":524288,"freeTime":259200,"status":1}],
 "channel":[{"videoLoss":false,"record_status":true,"motion_status":false,"mainstream_fps":25,
             "mainstream_kbps":2048,"substream_fps":15,"substream_kbps":512}]})";

// Reads a row's cells by column and drops the blank ones at the end, so a two-cell row compares
// with a two-item list whatever the width of the tree.
QStringList texts(const QTreeWidgetItem *item)
{
    QStringList list;
    for (int i = 0; i < Widget_DevInfo::kColumns; ++i)
        list << item->text(i);
    // Only the tail is trimmed. An empty cell between filled ones stays in the list, so a value
    // that slipped into the wrong column still fails the comparison.
    while (!list.isEmpty() && list.last().isEmpty())
        list.removeLast();
    return list;
}

} // namespace

// Data-driven cases feed JSON literals to DeviceInfoAnswer::parse and compare the finished row
// texts, since disks and channels are already stored as strings. The panel cases pass the same
// kind of bytes to Widget_DevInfo::addAnswer and read the tree it builds. The host cases use
// neither and call hostFor with a device and a raw network record. Every case builds its own
// objects, so the order of the slots does not matter.
class TestDeviceInfoAnswer : public QObject
{
    Q_OBJECT
private slots:
    void diskRowsFollowTheDeviceCount_data();
    void diskRowsFollowTheDeviceCount();
    void channelRows_data();
    void channelRows();
    void refusedAnswers_data();
    void refusedAnswers();
    void membersOfAnotherTypeShowEmpty();
    void countsFromTheDeviceAreCapped();
    void answerBecomesOneCollapsedEntry();
    void hostIsTheLoginAddressOrTheRecordWithoutPadding_data();
    void hostIsTheLoginAddressOrTheRecordWithoutPadding();
    void enterIsLeftToTheParentAndChangesNothing();
};

// The rows fix that HddNumbers, not the length of HddInfo, decides how many disks are listed.
// Sizes are divided by 1024 and times by 3600, both rounding down.
void TestDeviceInfoAnswer::diskRowsFollowTheDeviceCount_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QList<QStringList>>("rows");
    // The array holds a disk, but a count of 0 wins and nothing is listed.
    QTest::newRow("no disks") << QByteArray(R"({"HddNumbers":0,"HddInfo":[{"status":1}]})") << QList<QStringList>{};
    // Disk 1 shows the rounding: 2048 gives 2G, 1023 gives 0G, and 7199 s, one second short of two
    // hours, gives 1H. Disk 2 lies past the end of the array and is read as an object without
    // members, so its status counts as 0, which is NONE.
    QTest::newRow("count beyond the array reads empty disks")
        << QByteArray(R"({"HddNumbers":2,"HddInfo":[{"totalSize":2048,"freeSize":1023,"freeTime":7199,"status":4}]})")
        << QList<QStringList>{{"1", "FULL", "2G", "0G", "1H"}, {"2", "NONE", "0G", "0G", "0H"}};
    // Known states run from 0 to 5. For 6 the row is kept and only its status cell stays blank;
    // the missing freeSize and freeTime read as 0.
    QTest::newRow("unknown status leaves the cell empty")
        << QByteArray(R"({"HddNumbers":1,"HddInfo":[{"totalSize":1024,"status":6}]})")
        << QList<QStringList>{{"1", "", "1G", "0G", "0H"}};
    QTest::newRow("every status text")
        << QByteArray(R"({"HddNumbers":6,"HddInfo":[{"status":0},{"status":1},{"status":2},{"status":3},{"status":4},{"status":5}]})")
        << QList<QStringList>{{"1", "NONE", "0G", "0G", "0H"}, {"2", "OK", "0G", "0G", "0H"}, {"3", "UNFORMAT", "0G", "0G", "0H"},
                              {"4", "READONLY", "0G", "0G", "0H"}, {"5", "FULL", "0G", "0G", "0H"}, {"6", "BAD", "0G", "0G", "0H"}};
    // A negative count is not an error: parse still succeeds and the list is just empty.
    QTest::newRow("negative count") << QByteArray(R"({"HddNumbers":-3})") << QList<QStringList>{};
}

void TestDeviceInfoAnswer::diskRowsFollowTheDeviceCount()
{
    QFETCH(QByteArray, json);
    QFETCH(QList<QStringList>, rows);
    DeviceInfoAnswer a;
    QVERIFY(DeviceInfoAnswer::parse(json, &a));
    QCOMPARE(a.disks, rows);
}

// Each row has eight cells: the label CH plus the array position counted from 1, live, record and
// motion states, then rate and bitrate of the main and the sub stream.
void TestDeviceInfoAnswer::channelRows_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::newRow("empty array") << QByteArray(R"({"channel":[]})") << QList<QStringList>{};
    // The answer claims recording and 25 fps as well, yet a channel without video blanks
    // everything after OFF. The blanks are still present, so the row keeps its eight cells.
    QTest::newRow("video loss shows only label and OFF")
        << QByteArray(R"({"channel":[{"videoLoss":true,"record_status":true,"mainstream_fps":25}]})")
        << QList<QStringList>{{"CH1", "OFF", "", "", "", "", "", ""}};
    // The second channel gives its flags as numbers: videoLoss 0 means live and motion_status 1
    // means ON. Members it leaves out become OFF for a flag and 0 for a number.
    QTest::newRow("live channel")
        << QByteArray(R"({"channel":[{"videoLoss":false,"record_status":true,"motion_status":false,"mainstream_fps":25,
                          "mainstream_kbps":2048,"substream_fps":15,"substream_kbps":512},{"videoLoss":0,"motion_status":1}]})")
        << QList<QStringList>{{"CH1", "ON", "ON", "OFF", "25", "2048", "15", "512"},
                              {"CH2", "ON", "OFF", "ON", "0", "0", "0", "0"}};
}

void TestDeviceInfoAnswer::channelRows()
{
    QFETCH(QByteArray, json);
    QFETCH(QList<QStringList>, rows);
    DeviceInfoAnswer a;
    QVERIFY(DeviceInfoAnswer::parse(json, &a));
    QCOMPARE(a.channels, rows);
}

// Some rows are broken JSON, others are well-formed but have no object at the top; parse has to
// turn down both kinds.
void TestDeviceInfoAnswer::refusedAnswers_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not JSON") << QByteArray("<html>404</html>");
    QTest::newRow("cut short") << QByteArray(R"({"deviceIp":"127.0.0.1","channel":[{)");
    QTest::newRow("array at the top") << QByteArray(R"([{"deviceIp":"127.0.0.1"}])");
    QTest::newRow("number at the top") << QByteArray("42");
    QTest::newRow("nested too deep") << QByteArray(200, '[');
    // Well-formed JSON that only its size can rule out: the name alone fills kMaxBodyBytes, and
    // the braces, key and quotes around it add 17 bytes.
    QTest::newRow("larger than a device answers")
        << QByteArray("{\"deviceName\":\"" + QByteArray(DeviceInfoAnswer::kMaxBodyBytes, 'a') + "\"}");
}

void TestDeviceInfoAnswer::refusedAnswers()
{
    QFETCH(QByteArray, body);
    DeviceInfoAnswer a;
    // The same body goes to parse and to the panel, because addAnswer has to report the refusal
    // and also leave no half-built entry in the tree.
    QVERIFY(!DeviceInfoAnswer::parse(body, &a));
    Widget_DevInfo panel;
    QVERIFY(!panel.addAnswer(body));
    QCOMPARE(panel.tree()->topLevelItemCount(), 0);
}

// A member of the wrong type spoils only itself. The answer as a whole is accepted, and
// deviceName, the one correct member here, still comes through.
void TestDeviceInfoAnswer::membersOfAnotherTypeShowEmpty()
{
    DeviceInfoAnswer a;
    // Ports and the disk count are given as strings, HddInfo as an object, and rtspPort as
    // 4294967296, which is 2 to the power of 32. The first channel is a bare number instead of an
    // object.
    QVERIFY(DeviceInfoAnswer::parse(R"({"deviceIp":5,"p2pHostName":[1],"deviceName":"Gate","httpPort":"80",
        "rtspPort":4294967296,"HddNumbers":"2","HddInfo":{"a":1},"channel":[1,{"videoLoss":"yes","mainstream_fps":"x"}]})", &a));
    QCOMPARE(a.deviceIp, QString());
    QCOMPARE(a.p2pHostName, QString());
    QCOMPARE(a.deviceName, QStringLiteral("Gate"));
    QCOMPARE(a.httpPort, QString());
    QCOMPARE(a.rtspPort, QString()); // beyond 32 bits
    QCOMPARE(a.hddNumbers, QString());
    QVERIFY(a.disks.isEmpty()); // a count that is no number gives no rows
    // The bare number still takes up a row, filled like a channel without members. In the second
    // row the text "yes" does not count as video loss, and an fps of the wrong type leaves its
    // cell blank, whereas an absent one shows 0.
    QCOMPARE(a.channels, (QList<QStringList>{{"CH1", "ON", "OFF", "OFF", "0", "0", "0", "0"},
                                             {"CH2", "ON", "OFF", "OFF", "", "0", "0", "0"}}));
}

void TestDeviceInfoAnswer::countsFromTheDeviceAreCapped()
{
    // Builds an array of empty objects, 50 more than the cap. The comma goes before every object
    // but the first, which keeps the JSON valid.
    QByteArray channels = "[";
    for (int i = 0; i < DeviceInfoAnswer::kMaxChannels + 50; ++i)
        channels += i ? ",{}" : "{}";
    channels += "]";
    DeviceInfoAnswer a;
    QElapsedTimer t;
    t.start();
    // The disk count is the largest signed 32-bit number and HddInfo is empty, so only the cap
    // limits how many blank disks are made.
    QVERIFY(DeviceInfoAnswer::parse(R"({"HddNumbers":2147483647,"HddInfo":[],"channel":)" + channels + "}", &a));
    QCOMPARE(a.disks.size(), DeviceInfoAnswer::kMaxDisks);
    QCOMPARE(a.channels.size(), DeviceInfoAnswer::kMaxChannels);
    // The cap applies to the rows alone; the count is still shown as the device gave it.
    QCOMPARE(a.hddNumbers, QStringLiteral("2147483647"));
    // Rows for the count as given would take hours; capped, a loaded machine still needs little.
    QVERIFY2(t.elapsed() < 60000, qPrintable(QString::number(t.elapsed())));
}

// Fixes the texts and the order of the tree, because each later check finds its item by child
// index. A new row in the panel shifts the indexes below it.
void TestDeviceInfoAnswer::answerBecomesOneCollapsedEntry()
{
    Widget_DevInfo panel;
    QCOMPARE(panel.tree()->columnCount(), 9);
    QCOMPARE(panel.tree()->headerItem()->text(0), QStringLiteral("Device Name"));
    QCOMPARE(panel.tree()->headerItem()->text(1), QStringLiteral("Param"));
    // The remaining headers hold a single space, not an empty string, and the comparison tells the
    // two apart.
    for (int i = 2; i < 9; ++i)
        QCOMPARE(panel.tree()->headerItem()->text(i), QStringLiteral(" "));
    QCOMPARE(panel.searchButton()->objectName(), QStringLiteral("Search_2"));
    QCOMPARE(panel.searchButton()->text(), QStringLiteral("Search Device"));
    QCOMPARE(panel.searchButton()->size(), QSize(124, 23));

    QVERIFY(panel.addAnswer(kFullAnswer));
    // Both answers carry the same address, and still there are two entries: the panel neither
    // merges nor replaces by device.
    QVERIFY(panel.addAnswer(kFullAnswer)); // answers are appended as they come
    QCOMPARE(panel.tree()->topLevelItemCount(), 2);
    const QTreeWidgetItem *entry = panel.tree()->topLevelItem(0);
    // The entry is titled with the device's address; its name appears only in a child row.
    QCOMPARE(entry->text(0), QStringLiteral("127.0.0.10"));
    QVERIFY(!entry->isExpanded());
    // Five single-value rows, then one branch for the disks and one for the channels.
    QCOMPARE(entry->childCount(), 7);
    QCOMPARE(texts(entry->child(0)), (QStringList{"P2P", "ORVX100000"}));
    QCOMPARE(texts(entry->child(1)), (QStringList{"Device Name", "Hall"}));
    QCOMPARE(texts(entry->child(2)), (QStringList{"Device Ip", "127.0.0.10"}));
    QCOMPARE(texts(entry->child(3)), (QStringList{"Http Port", "34001"}));
    QCOMPARE(texts(entry->child(4)), (QStringList{"RTSP Port", "554"}));
    const QTreeWidgetItem *disks = entry->child(5);
    QCOMPARE(texts(disks), QStringList{"HDD Status"});
    // The reported count, the column titles, then one row for the single disk. The channel branch
    // has no count row, so its titles come first.
    QCOMPARE(disks->childCount(), 3);
    QCOMPARE(texts(disks->child(0)), (QStringList{"Numbers", "1"}));
    QCOMPARE(texts(disks->child(1)), (QStringList{"No.", "Status", "TotalSize", "FreeSize", "FreeTime"}));
    QCOMPARE(texts(disks->child(2)), (QStringList{"1", "OK", "1863G", "512G", "72H"}));
    const QTreeWidgetItem *channels = entry->child(6);
    QCOMPARE(texts(channels), QStringList{"Channel Info"});
    QCOMPARE(channels->childCount(), 2);
    QCOMPARE(texts(channels->child(0)),
             (QStringList{"Channel", "Live", "Record", "Motion", "Main FPS", "Main Bitrate", "Sub FPS", "Sub Bitrate"}));
    QCOMPARE(texts(channels->child(1)), (QStringList{"CH1", "ON", "ON", "OFF", "25", "2048", "15", "512"}));
}

// With idType 0 the host comes from the address the user typed, with idType 2 from the four
// address bytes in the network record, written as plain decimal octets.
void TestDeviceInfoAnswer::hostIsTheLoginAddressOrTheRecordWithoutPadding_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("idType");
    QTest::addColumn<QByteArray>("ip");
    QTest::addColumn<QString>("host");
    const QByteArray record10 = QByteArray::fromHex("7f00000a");
    QTest::newRow("by address") << QStringLiteral("127.0.0.10") << 0 << record10 << QStringLiteral("127.0.0.10");
    QTest::newRow("the device names another host") << QStringLiteral("127.0.0.10") << 0 << QByteArray::fromHex("0a010203")
                                                    << QStringLiteral("127.0.0.10");
    QTest::newRow("host name") << QStringLiteral(" localhost ") << 0 << record10 << QStringLiteral("localhost");
    // Hex 0a 08 58 63 is 10, 8, 88, 99. The octets below 100 must appear without leading zeros.
    QTest::newRow("by ID: the record, octets 8 to 99 unpadded") << QStringLiteral("ORVX100000") << 2
                                                                << QByteArray::fromHex("0a085863") << QStringLiteral("10.8.88.99");
    QTest::newRow("by ID: octet 1 unpadded") << QStringLiteral("ORVX100000") << 2 << QByteArray::fromHex("7f000001")
                                             << QStringLiteral("127.0.0.1");
    // Four zero bytes mean that no address is known, so the host is empty and not 0.0.0.0.
    QTest::newRow("by ID without an address") << QStringLiteral("ORVX100000") << 2 << QByteArray(4, '\0') << QString();
}

void TestDeviceInfoAnswer::hostIsTheLoginAddressOrTheRecordWithoutPadding()
{
    QFETCH(QString, address);
    QFETCH(int, idType);
    QFETCH(QByteArray, ip);
    QFETCH(QString, host);
    ZKDevice device;
    device.Address = address;
    device.IDType = idType;
    // A zeroed record of full size in which only the address is filled in. Four bytes replace
    // four, so the record keeps its length.
    QByteArray record(Widget_DevInfo::kNetworkParamSize, '\0');
    record.replace(Widget_DevInfo::kNetworkIpOffset, 4, ip);
    QCOMPARE(Widget_DevInfo::hostFor(&device, record), host);
}

void TestDeviceInfoAnswer::enterIsLeftToTheParentAndChangesNothing()
{
    // The parent is declared first and owns the panel, which is therefore deleted with it at the
    // end of the test.
    QWidget parent;
    auto *panel = new Widget_DevInfo(&parent);
    QVERIFY(panel->addAnswer(kFullAnswer));
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        // The event starts out accepted, so it can end up ignored only if the receiving widgets
        // decline it. Qt offers a declined key to the parent next, and the plain QWidget here
        // declines it too.
        press.accept();
        QCoreApplication::sendEvent(panel, &press);
        QVERIFY(!press.isAccepted());
    }
    // A panel that took Enter as a request to search or clear would have changed the number of
    // entries.
    QCOMPARE(panel->tree()->topLevelItemCount(), 1);
}

QTEST_MAIN(TestDeviceInfoAnswer)
#include "tst_deviceinfoanswer.moc"
