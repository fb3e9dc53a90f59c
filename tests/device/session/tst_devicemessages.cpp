// Device-information record, the remote channel status (611), channel state (190), FTP-upgrade
// progress (203) and status report (610) as the session reads them from untrusted payloads.
#include "device/session/zkdevicemessages.h"
#include "device/session/zkdevinforecord.h"
#include "device/session/zkrecordview.h"

#include <QtTest>

namespace {

// What one item of message 611 says about its channel. The tests fill it by position, so the order
// state, video loss, ability matters.
struct Item
{
    uint8_t state = 0;
    uint8_t videoLoss = 0;
    uint32_t ability = 0;
};

// Writes the value low byte first, as the payloads have it. The array must already reach offset +
// 3.
void putU32(QByteArray &b, int offset, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[offset + i] = char(v >> (8 * i));
}

// A message 611: one item per entry, each `size` bytes long starting with its size word.
QByteArray remoteStatus(const QList<Item> &items, uint32_t size = 64, uint32_t sizeWord = 0)
{
    // Each item has an 8-byte header, the size word and four bytes left zero, and then the channel
    // record. A non-zero sizeWord replaces only the written size, not the real spacing, which lets
    // a test send a size that doesn't match its data.
    QByteArray data(qsizetype(items.size()) * size, '\0');
    for (int i = 0; i < items.size(); ++i) {
        const int base = int(i * size);
        putU32(data, base, sizeWord ? sizeWord : size);
        // A field that lies beyond a short item is left out, as it would otherwise land in the
        // next item or past the end.
        if (8 + ZKChannelStatus::kStateOffset < int(size))
            data[base + 8 + ZKChannelStatus::kStateOffset] = char(items[i].state);
        if (8 + ZKChannelStatus::kVideoLossOffset < int(size))
            data[base + 8 + ZKChannelStatus::kVideoLossOffset] = char(items[i].videoLoss);
        if (8 + ZKChannelStatus::kAbilityOffset + 4 <= int(size))
            putU32(data, base + 8 + ZKChannelStatus::kAbilityOffset, items[i].ability);
    }
    return data;
}

} // namespace

// The tests hand made-up bytes straight to the parsers and look at the results and, for message
// 611, at the channel records the parser updates in place. No session, device or event loop is
// involved.
class TestDeviceMessages : public QObject
{
    Q_OBJECT
private slots:
    void recordViewNeverReadsPastTheEnd();
    void recordViewTextStopsAtFieldWidth();
    void devInfoKindComesFromBits40To43();
    void devInfoKeepsItsFixedSize();

    void remoteStatusSetsOnlineMask_data();
    void remoteStatusSetsOnlineMask();
    void remoteStatusRefusesBadItemSize_data();
    void remoteStatusRefusesBadItemSize();
    void remoteStatusIgnoresTrailingPartialItem();
    void remoteStatusShortItemsKeepUnsentBytes();
    void remoteStatusReportsVideoLossChangesOfOnlineChannels();
    void remoteStatusKind4WithStateZeroSetsChannelZeroOnline();
    void remoteStatusMaskCoversChannel255();

    void channelStateReadsBothForms_data();
    void channelStateReadsBothForms();
    void channelStateRefusesShortMessage();
    void ftpUpgradeNeedsTwoBytes();
    void statusReportIsKeptTo896Bytes();
};

void TestDeviceMessages::recordViewNeverReadsPastTheEnd()
{
    const QByteArray data("\x01\x02\x03\x04\x05", 5);
    ZKRecordView view(data);
    // Bytes 1 to 4 are the last four of the five, so this read just fits; the one at offset 2
    // would need a sixth byte and gives 0, with ok() turned false.
    QCOMPARE(view.u32(1), 0x05040302u);
    QVERIFY(view.ok());
    QCOMPARE(view.u32(2), 0u);
    QVERIFY(!view.ok());
    // The first view has already failed, so a new one is needed to show that this read fails by
    // itself.
    ZKRecordView fresh(data);
    // With the largest offset, offset + 1 wraps round to 0; a bounds check that adds the width
    // first would let it through.
    QCOMPARE(fresh.u8(size_t(-1)), uint8_t(0));
    QVERIFY(!fresh.ok());
    // A null pointer reads as empty, even with a claimed length of 100.
    QCOMPARE(ZKRecordView(nullptr, 100).u8(0), uint8_t(0));
}

void TestDeviceMessages::recordViewTextStopsAtFieldWidth()
{
    // There is no zero byte among these ten, so only the field width or the end of the data can
    // stop the text. At offset 8 two bytes are left of the ten asked for.
    const QByteArray data = QByteArray("ABCDEF") + QByteArray(4, '\x07');
    ZKRecordView view(data);
    QCOMPARE(view.text(0, 4), QByteArray("ABCD"));
    QCOMPARE(view.text(8, 10), QByteArray("\x07\x07"));
    QCOMPARE(view.text(20, 4), QByteArray());
}

void TestDeviceMessages::devInfoKindComesFromBits40To43()
{
    ZKDevInfoRecord r;
    // The lowest hex digit of 0xABCD3 lands in bits 40 to 43. The digits above it and the low 16
    // bits are set to show that they don't leak into the kind.
    r.setTypeWord((quint64(0xABCD3) << 40) | 0xFFFF);
    QCOMPARE(r.kind(), 3);
    r.setTypeWord(quint64(0x4) << 40);
    QCOMPARE(r.kind(), 4);
}

void TestDeviceMessages::devInfoKeepsItsFixedSize()
{
    ZKDevInfoRecord r;
    QByteArray big(5000, '\x11');
    r.assign(big.constData(), int(big.size()));
    QCOMPARE(r.byte(ZKDevInfoRecord::kSize - 1), uint8_t(0x11));
    QCOMPARE(r.byte(ZKDevInfoRecord::kSize), uint8_t(0));
    // This word would start inside the record and end two bytes past it; it reads as 0, not as the
    // two bytes that are there.
    QCOMPARE(r.word(ZKDevInfoRecord::kSize - 2), 0u);
    // A shorter assign must not leave the old contents behind: byte 1 was 0x11 and has to be 0
    // now.
    r.assign("\x05", 1);
    QCOMPARE(r.byte(0), uint8_t(5));
    QCOMPARE(r.byte(1), uint8_t(0));
    QCOMPARE(r.toByteArray().size(), qsizetype(ZKDevInfoRecord::kSize));
}

void TestDeviceMessages::remoteStatusSetsOnlineMask_data()
{
    QTest::addColumn<QList<int>>("states");
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("items");
    QTest::addColumn<quint32>("mask");
    QTest::newRow("all online") << QList<int>{2, 2, 2, 2} << 4 << 4 << 0xFu;
    // Only state 2 counts as online: channels 0 and 2 give 1 + 4 = 5, while state 1 of channel 3
    // sets no bit.
    QTest::newRow("mixed") << QList<int>{2, 0, 2, 1} << 4 << 4 << 0x5u;
    // Items are applied up to the smaller of the two counts: six sent for three records give three
    // items and the mask 7.
    QTest::newRow("more items than channels") << QList<int>{2, 2, 2, 2, 2, 2} << 3 << 3 << 0x7u;
    QTest::newRow("fewer items than channels") << QList<int>{0, 2} << 8 << 2 << 0x2u;
}

void TestDeviceMessages::remoteStatusSetsOnlineMask()
{
    QFETCH(QList<int>, states);
    QFETCH(int, records);
    QFETCH(int, items);
    QFETCH(quint32, mask);
    QList<Item> list;
    for (int s : states)
        list.append({uint8_t(s), 0, 0});
    QVector<ZKChannelStatus> status(records);
    const ZKRemoteStatusResult r = applyRemoteChannelStatus(remoteStatus(list), 0, status);
    QVERIFY(r.accepted);
    QCOMPARE(r.items, items);
    QCOMPARE(r.onlineMask[0], mask);
}

void TestDeviceMessages::remoteStatusRefusesBadItemSize_data()
{
    QTest::addColumn<QByteArray>("data");
    QByteArray zeroSize = remoteStatus({{2, 0, 0}, {2, 0, 0}}, 64, 0);
    // remoteStatus takes a sizeWord of 0 as "write the real size", so the zero has to be patched
    // in afterwards.
    putU32(zeroSize, 0, 0);
    QTest::newRow("size 0") << zeroSize;
    // 7 is one less than the item header, and the 65 in the next row is one more than the 64 bytes
    // there are.
    QTest::newRow("size below the header") << remoteStatus({{2, 0, 0}}, 64, 7);
    QTest::newRow("size beyond the data") << remoteStatus({{2, 0, 0}}, 64, 65);
    // As a signed number this size is -1, and added to an offset in 32 bits it wraps round, so it
    // catches checks made in the wrong type.
    QTest::newRow("huge size") << remoteStatus({{2, 0, 0}}, 64, 0xFFFFFFFFu);
    QTest::newRow("three bytes") << QByteArray("\x40\x00\x00", 3);
}

void TestDeviceMessages::remoteStatusRefusesBadItemSize()
{
    QFETCH(QByteArray, data);
    QVector<ZKChannelStatus> status(4);
    // Set beforehand to show that a refused message leaves the records as they were.
    status[1].setState(2);
    const ZKRemoteStatusResult r = applyRemoteChannelStatus(data, 0, status);
    QVERIFY(!r.accepted);
    QVERIFY(r.unreadable); // the device's tool tip says so
    QCOMPARE(r.items, 0);
    QCOMPARE(status[0].state(), uint8_t(0));
    QCOMPARE(status[1].state(), uint8_t(2));
}

void TestDeviceMessages::remoteStatusIgnoresTrailingPartialItem()
{
    QByteArray data = remoteStatus({{2, 0, 0}, {2, 0, 0}, {2, 0, 0}});
    // 192 bytes become 182, so the third item has 54 of its 64. Its state byte is still there, at
    // 128 + 8 + 28 = 164, yet the incomplete item must not be applied.
    data.chop(10);
    QVector<ZKChannelStatus> status(4);
    const ZKRemoteStatusResult r = applyRemoteChannelStatus(data, 0, status);
    QVERIFY(r.accepted);
    QCOMPARE(r.items, 2);
    QCOMPARE(status[2].state(), uint8_t(0));
    QCOMPARE(r.onlineMask[0], 0x3u);
}

void TestDeviceMessages::remoteStatusShortItemsKeepUnsentBytes()
{
    // Items of 20 bytes carry 12 bytes of the record: the state byte (28) is not among them.
    QVector<ZKChannelStatus> status(2);
    status[0].setState(2);
    QByteArray data(40, '\x09');
    putU32(data, 0, 20);
    putU32(data, 20, 20);
    const ZKRemoteStatusResult r = applyRemoteChannelStatus(data, 0, status);
    QVERIFY(r.accepted);
    QCOMPARE(r.items, 2);
    QCOMPARE(status[0].bytes[0], uint8_t(9));
    QCOMPARE(status[0].bytes[11], uint8_t(9));
    // Byte 12 is the first one not sent. It stays 0, and the state set above stays 2, since only
    // the bytes that came are copied.
    QCOMPARE(status[0].bytes[12], uint8_t(0));
    QCOMPARE(status[0].state(), uint8_t(2));
    QVERIFY(r.videoLossChanges.isEmpty());
}

void TestDeviceMessages::remoteStatusReportsVideoLossChangesOfOnlineChannels()
{
    QVector<ZKChannelStatus> status(4);
    status[2].bytes[ZKChannelStatus::kVideoLossOffset] = 1;
    // Only channel 0 is reported. Channel 1 changes too but is offline, channel 2 had already lost
    // its video, and channel 3 never had a loss.
    const QByteArray data = remoteStatus({{2, 1, 0}, {0, 1, 0}, {2, 1, 0}, {2, 0, 0}});
    const ZKRemoteStatusResult r = applyRemoteChannelStatus(data, 0, status);
    QCOMPARE(r.videoLossChanges, (QList<QPair<int, bool>>{{0, true}}));
    // The records now hold what the device sent.
    QCOMPARE(status[1].videoLoss(), uint8_t(1));
    // The comparison is with the stored records, so the same message a second time brings no
    // change.
    const ZKRemoteStatusResult again = applyRemoteChannelStatus(data, 0, status);
    QVERIFY(again.videoLossChanges.isEmpty());
    const ZKRemoteStatusResult back = applyRemoteChannelStatus(remoteStatus({{2, 0, 0}}), 0, status);
    QCOMPARE(back.videoLossChanges, (QList<QPair<int, bool>>{{0, false}}));
}

void TestDeviceMessages::remoteStatusKind4WithStateZeroSetsChannelZeroOnline()
{
    QVector<ZKChannelStatus> status(2);
    const QByteArray data = remoteStatus({{0, 0, 0}, {2, 0, 0}});
    ZKRemoteStatusResult r = applyRemoteChannelStatus(data, 4, status);
    QVERIFY(r.accepted);
    QVERIFY(r.kind4Shortcut);
    // Channel 0 counts as online although its item says 0, and the item of channel 1 isn't applied
    // at all: its state 2 never reaches the record.
    QCOMPARE(status[0].state(), uint8_t(2));
    QCOMPARE(status[1].state(), uint8_t(0));

    QVector<ZKChannelStatus> other(2);
    // With kind 4 but a first state other than 0, the items are read in the ordinary way.
    r = applyRemoteChannelStatus(remoteStatus({{2, 0, 0}, {2, 0, 0}}), 4, other);
    QVERIFY(!r.kind4Shortcut);
    QCOMPARE(r.onlineMask[0], 0x3u);
}

void TestDeviceMessages::remoteStatusMaskCoversChannel255()
{
    QList<Item> items;
    for (int i = 0; i < 256; ++i)
        items.append({uint8_t(i == 33 || i == 255 ? 2 : 0), 0, 0});
    QVector<ZKChannelStatus> status(256);
    const ZKRemoteStatusResult r = applyRemoteChannelStatus(remoteStatus(items), 0, status);
    QCOMPARE(r.items, 256);
    QCOMPARE(r.onlineMask[1], 0x2u);
    QCOMPARE(r.onlineMask[7], 0x80000000u);
}

void TestDeviceMessages::channelStateReadsBothForms_data()
{
    QTest::addColumn<bool>("longForm");
    QTest::addColumn<int>("length");
    QTest::addColumn<quint32>("word40");
    QTest::addColumn<quint32>("word44");
    QTest::addColumn<int>("byte38");
    // The expected values tell the offsets read, because the test fills each word with its own
    // offset: 0x14 is 20, 0x18 is 24, and byte38 comes from 92. The short form reads at 16, 20 and
    // 28.
    QTest::newRow("long") << true << 104 << 0x14141414u << 0x18181818u << 92;
    QTest::newRow("short") << false << 32 << 0x10101010u << 0x14141414u << 28;
    QTest::newRow("long, oversized") << true << 4000 << 0x14141414u << 0x18181818u << 92;
    // The flag decides the form, not the length: 104 bytes read as short give the short offsets.
    QTest::newRow("short form of a long message") << false << 104 << 0x10101010u << 0x14141414u << 28;
}

void TestDeviceMessages::channelStateReadsBothForms()
{
    QFETCH(bool, longForm);
    QFETCH(int, length);
    QFETCH(quint32, word40);
    QFETCH(quint32, word44);
    QFETCH(int, byte38);
    QByteArray data(length, '\0');
    // The four bytes of a word all equal its offset, which works up to 255; the fill stops at 104,
    // and the rest of an oversized message stays zero.
    for (int i = 0; i + 4 <= qMin(length, 104); i += 4)
        putU32(data, i, 0x01010101u * uint32_t(i));
    // Channel and state are written after the fill, which would otherwise overwrite them.
    putU32(data, 0, 7);
    data[4] = 2;
    const ZKChannelStateMessage m = parseChannelStateMessage(data, longForm);
    QVERIFY(m.valid);
    QCOMPARE(m.channel, 7u);
    QCOMPARE(m.state, uint8_t(2));
    QCOMPARE(m.word40, word40);
    QCOMPARE(m.word44, word44);
    QCOMPARE(int(m.byte38), byte38);
}

void TestDeviceMessages::channelStateRefusesShortMessage()
{
    // The state is at byte 4, so five bytes are the least a message can have.
    QVERIFY(!parseChannelStateMessage(QByteArray(4, '\x01'), true).valid);
    QVERIFY(!parseChannelStateMessage(QByteArray(), false).valid);
    // Present fields are read; missing ones are zero.
    const ZKChannelStateMessage m = parseChannelStateMessage(QByteArray("\x03\0\0\0\x02", 5), true);
    QVERIFY(m.valid);
    QCOMPARE(m.channel, 3u);
    QCOMPARE(m.word44, 0u);
}

void TestDeviceMessages::ftpUpgradeNeedsTwoBytes()
{
    QVERIFY(!parseFtpUpgradeMessage(QByteArray("\x05", 1)).valid);
    // Byte 0 is the progress, 0x32 = 50, and byte 1 the state; the 0xFF bytes after them must not
    // get into either.
    const ZKFtpUpgradeMessage m = parseFtpUpgradeMessage(QByteArray("\x32\x01\xFF\xFF\xFF", 5));
    QVERIFY(m.valid);
    QCOMPARE(m.progress, 50);
    QCOMPARE(m.state, 1);
}

void TestDeviceMessages::statusReportIsKeptTo896Bytes()
{
    QByteArray small(10, '\x01');
    ZKStatusReport r = ZKStatusReport::from(small);
    QCOMPARE(r.bytes.size(), qsizetype(896));
    QCOMPARE(r.byte(9), uint8_t(1));
    // The ten bytes are padded with zeros to the full size, so a field that wasn't sent reads as
    // 0.
    QCOMPARE(r.word(ZKStatusReport::kKind4FunctionsOffset), 0u);
    QByteArray big(2000, '\x02');
    r = ZKStatusReport::from(big);
    QCOMPARE(r.bytes.size(), qsizetype(896));
    // 892 + 4 = 896 makes this the last whole word; one byte further on the read would cross the
    // end and gives 0.
    QCOMPARE(r.word(892), 0x02020202u);
    QCOMPARE(r.word(893), 0u);
}

QTEST_GUILESS_MAIN(TestDeviceMessages)
#include "tst_devicemessages.moc"
