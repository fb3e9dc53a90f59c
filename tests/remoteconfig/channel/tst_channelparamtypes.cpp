// The emulated device's checks of the channel-page parameter types: what a write may carry, the
// sub-stream frame budget, and the factory records.
#include "paramtypes.h"

#include <QTest>

#include <cstring>

using namespace orvadex::emu;

namespace {
// The result of paramTypeInfo is dereferenced unchecked, so only types known to the emulator may
// be passed.
ParamRecords factory(int type, const ParamDims &dims)
{
    return paramFactory(*paramTypeInfo(type), dims);
}

// A whole write (header first, when the type has one) of the factory records with one change.
QList<QByteArray> writeOf(const ParamRecords &r)
{
    QList<QByteArray> out;
    if (!r.header.isEmpty())
        out << r.header;
    out << r.items;
    return out;
}
} // namespace

class TestChannelParamTypes : public QObject
{
    Q_OBJECT
private slots:
    void writesAreChecked_data();
    void writesAreChecked();
    void frameBudgetCountsEveryChannel();
    void factoryRecordsHaveTheirSizes_data();
    void factoryRecordsHaveTheirSizes();
};

// Most rows come in pairs on both sides of a limit: the last value taken and the first refused.
// The header column tells whether the offset counts into the header or into a channel record.
void TestChannelParamTypes::writesAreChecked_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("header");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("taken");
    QTest::newRow("501 name position 4") << 501 << false << 8 << 4 << true;
    QTest::newRow("501 name position 5") << 501 << false << 8 << 5 << false;
    QTest::newRow("501 header switch 2") << 501 << true << 4 << 2 << false;
    QTest::newRow("519 duration entry 3") << 519 << true << 5 << 3 << true;
    QTest::newRow("519 duration entry 4") << 519 << true << 5 << 4 << false;
    QTest::newRow("519 both streams") << 519 << false << 9 << 3 << true;
    QTest::newRow("519 stream 4") << 519 << false << 9 << 4 << false;
    QTest::newRow("526 frame rate 25") << 526 << false << 14 << 25 << true;
    QTest::newRow("526 frame rate 0") << 526 << false << 14 << 0 << false;
    QTest::newRow("526 frame rate 31") << 526 << false << 14 << 31 << false;
    QTest::newRow("526 bitrate code 19") << 526 << false << 8 << 19 << true;
    QTest::newRow("526 bitrate code 20") << 526 << false << 8 << 20 << false;
    QTest::newRow("510 address 255") << 510 << false << 16 << 255 << true;
    QTest::newRow("510 address 0") << 510 << false << 16 << 0 << false;
    QTest::newRow("510 address 256") << 510 << false << 16 << 256 << false;
    // Protocol 4 is taken while the smaller 2 is refused, so this field is checked against a set
    // of values and not just an upper limit.
    QTest::newRow("510 protocol 4") << 510 << false << 8 << 4 << true;
    QTest::newRow("510 protocol 2") << 510 << false << 8 << 2 << false;
}

void TestChannelParamTypes::writesAreChecked()
{
    QFETCH(int, type);
    QFETCH(bool, header);
    QFETCH(int, offset);
    QFETCH(int, value);
    QFETCH(bool, taken);
    const ParamDims dims{4, 4, 0};
    ParamRecords stored = factory(type, dims);
    ParamRecords next = stored;
    // The change goes into the second record, so a check that looked at the first one only would
    // let the bad values through.
    QByteArray &r = header ? next.header : next.items[1];
    // These two fields, the 526 bitrate code and the 510 address, are 32 bits wide. Stored as one
    // byte, address 256 would turn into 0 and the row would test another value than it names.
    if ((offset == 8 && type == 526) || offset == 16) {
        const int32_t v = value;
        std::memcpy(r.data() + offset, &v, 4);
    } else {
        r[offset] = char(value);
    }
    // The apply call works on stored in place, so the state before it is copied for the refused
    // rows.
    const ParamRecords before = stored;
    QCOMPARE(paramApplyWrite(*paramTypeInfo(type), dims, QByteArray(), writeOf(next), &stored), taken);
    // A write is taken whole or not at all: after a refusal both header and records must equal the
    // copy, including the records that were valid.
    QCOMPARE(stored.header, taken ? next.header : before.header);
    QCOMPARE(stored.items, taken ? next.items : before.items);
}

void TestChannelParamTypes::frameBudgetCountsEveryChannel()
{
    // The third number is the frame budget. Nine channels at 10 frames use exactly 90, which still
    // fits.
    const ParamDims dims{9, 9, 90};
    ParamRecords stored = factory(526, dims);
    ParamRecords next = stored;
    for (QByteArray &item : next.items)
        item[14] = 10;
    QVERIFY(paramApplyWrite(*paramTypeInfo(526), dims, QByteArray(), writeOf(next), &stored));
    // One channel at 11 and eight at 10 make 91, one over the budget, although 11 is a valid rate
    // by itself. Only a sum over the channels can refuse this.
    next.items[0][14] = 11;
    QVERIFY(!paramApplyWrite(*paramTypeInfo(526), dims, QByteArray(), writeOf(next), &stored));
    // The refused write must leave the rate from the accepted one in place.
    QCOMPARE(int(stored.items.at(0).at(14)), 10);
    // Without a budget the same set is taken.
    QVERIFY(paramApplyWrite(*paramTypeInfo(526), ParamDims{9, 9, 0}, QByteArray(), writeOf(next), &stored));
}

void TestChannelParamTypes::factoryRecordsHaveTheirSizes_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("headerSize");
    QTest::addColumn<int>("itemSize");
    QTest::newRow("501") << 501 << 8 << 104;
    QTest::newRow("519") << 519 << 8 << 12;
    QTest::newRow("526") << 526 << 0 << 24;
    QTest::newRow("510") << 510 << 0 << 276;
}

// Checks both the length of each record and the size it states about itself in its first four
// bytes, since the two could drift apart when a layout changes.
void TestChannelParamTypes::factoryRecordsHaveTheirSizes()
{
    QFETCH(int, type);
    QFETCH(int, headerSize);
    QFETCH(int, itemSize);
    const ParamRecords r = factory(type, ParamDims{3, 3, 0});
    // A header size of 0 stands for a type without a header, the case in which writeOf sends
    // records only.
    QCOMPARE(r.header.size(), headerSize);
    QCOMPARE(r.items.size(), 3);
    for (const QByteArray &item : r.items) {
        QCOMPARE(item.size(), itemSize);
        uint32_t size;
        std::memcpy(&size, item.constData(), 4);
        QCOMPARE(int(size), itemSize);
    }
}

// Nothing here creates a widget, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestChannelParamTypes)
#include "tst_channelparamtypes.moc"
