// The emulated device's checks of the perimeter and stationary object records: the size and
// count of a write, points inside 704 x 576 at each type's own offsets; for every analytics type, a function switched on only where the
// channel offers it and never beside a function of the other group, and the channel-function
// record following the switches written.
#include "analyticsparams.h"
#include "paramtypes.h"

#include <QTest>

#include <cstring>

using namespace orvadex::emu;

namespace {
constexpr int kChannels = 4;

// Analog and total counts are equal, so all four channels are local and a full write carries four
// records.
ParamDims dims()
{
    ParamDims d;
    d.channels = kChannels;
    d.analogChannels = kChannels;
    return d;
}

// Stores x and y as two adjacent 16-bit signed values in the machine's byte order. The caller must
// leave 4 bytes from the offset on, as nothing is checked here.
void point(QByteArray &r, int at, int x, int y)
{
    const int16_t v[2] = {int16_t(x), int16_t(y)};
    std::memcpy(r.data() + at, v, 4);
}

// The word is copied out by memcpy because a byte array gives no promise of alignment for a 32-bit
// read.
uint32_t switched(const QByteArray &f)
{
    uint32_t v = 0;
    std::memcpy(&v, f.constData() + analytics::kSwitchedWord, 4);
    return v;
}

// Each record starts as the emulator's own and has just its switched word replaced; the position
// in the list is the channel.
QList<QByteArray> functionRecords(const QList<uint32_t> &words)
{
    QList<QByteArray> out;
    for (uint32_t w : words) {
        QByteArray f = analytics::channelFunctionRecord(0);
        std::memcpy(f.data() + analytics::kSwitchedWord, &w, 4);
        out << f;
    }
    return out;
}
} // namespace

class TestAnalyticsParamTypes : public QObject
{
    Q_OBJECT
private slots:
    void pointsWithinTheDeviceSpace_data();
    void pointsWithinTheDeviceSpace();
    void wrongSizeOrCountRefused_data();
    void wrongSizeOrCountRefused();
    void switchesAdmitted_data();
    void switchesAdmitted();
    void functionRecordFollowsTheSwitches();
    void analysedChannelNamedInLocalRecords();
};

void TestAnalyticsParamTypes::pointsWithinTheDeviceSpace_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QPoint>("p");
    QTest::addColumn<bool>("taken");
    // Rules take 16 bytes from offset 32 and corners 4 bytes each, so 32 + 48 + 12 = 92 is the
    // last corner of the fourth rule. It holds the largest point allowed.
    QTest::newRow("perimeter corner inside") << 703 << 32 + 16 * 3 + 12 << QPoint(703, 575) << true;
    QTest::newRow("perimeter x 704") << 703 << 32 << QPoint(704, 10) << false;
    QTest::newRow("perimeter y 576") << 703 << 32 + 16 + 4 << QPoint(10, 576) << false;
    // The value has to be read as signed: the bytes of -1 are the same as those of 65535.
    QTest::newRow("perimeter negative") << 703 << 32 << QPoint(-1, 10) << false;
    // The points of this type start 8 bytes later than the perimeter's, which this row and the
    // next pin from both sides.
    QTest::newRow("stationary corner at 40") << 568 << 40 << QPoint(704, 0) << false;
    QTest::newRow("stationary bytes 32 to 39 are not points") << 568 << 32 << QPoint(9000, 9000) << true;
}

void TestAnalyticsParamTypes::pointsWithinTheDeviceSpace()
{
    QFETCH(int, type);
    QFETCH(int, offset);
    QFETCH(QPoint, p);
    QFETCH(bool, taken);
    const ParamTypeInfo *info = paramTypeInfo(type);
    QVERIFY(info);
    ParamRecords stored = paramFactory(*info, dims());
    QCOMPARE(int(stored.items.size()), kChannels);
    QList<QByteArray> written = stored.items;
    // Writing through the index detaches the copied list and record, so the stored ones stay as
    // the factory made them. One point differs, and the verdict rests on it.
    point(written[1], offset, p.x(), p.y());
    QCOMPARE(paramApplyWrite(*info, dims(), QByteArray(), written, &stored), taken);
}

void TestAnalyticsParamTypes::wrongSizeOrCountRefused_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("taken");
    QTest::newRow("perimeter whole") << 703 << 328 << kChannels << true;
    QTest::newRow("perimeter of 320 bytes") << 703 << 320 << kChannels << false;
    QTest::newRow("perimeter one short") << 703 << 328 << kChannels - 1 << false;
    QTest::newRow("perimeter one more") << 703 << 328 << kChannels + 1 << false;
    QTest::newRow("stationary whole") << 568 << 328 << kChannels << true;
    QTest::newRow("stationary of 320 bytes") << 568 << 320 << kChannels << false;
}

void TestAnalyticsParamTypes::wrongSizeOrCountRefused()
{
    QFETCH(int, type);
    QFETCH(int, size);
    QFETCH(int, count);
    QFETCH(bool, taken);
    const ParamTypeInfo *info = paramTypeInfo(type);
    QVERIFY(info);
    ParamRecords stored = paramFactory(*info, dims());
    QList<QByteArray> written;
    for (int i = 0; i < count; ++i) {
        QByteArray r(size, '\0');
        // The leading word states the record's actual length, so a 320-byte record agrees with
        // itself and is refused for its size, not for a mismatch.
        const uint32_t word = uint32_t(size);
        std::memcpy(r.data(), &word, 4);
        written << r;
    }
    QCOMPARE(paramApplyWrite(*info, dims(), QByteArray(), written, &stored), taken);
}

void TestAnalyticsParamTypes::switchesAdmitted_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("channel");
    QTest::addColumn<uint8_t>("offered");
    QTest::addColumn<uint32_t>("running");
    QTest::addColumn<bool>("taken");
    QTest::newRow("perimeter offered") << 703 << 2 << uint8_t(0x01) << 0u << true;
    // 0x3E is every function bit but bit 0, the perimeter's own.
    QTest::newRow("perimeter not offered") << 703 << 2 << uint8_t(0x3E) << 0u << false;
    QTest::newRow("perimeter beside pedestrian") << 703 << 2 << uint8_t(0x3F) << 0x08u << false;
    QTest::newRow("perimeter beside line crossing") << 703 << 2 << uint8_t(0x3F) << 0x02u << true;
    QTest::newRow("face beside stationary") << 706 << 1 << uint8_t(0x3F) << 0x04u << false;
    QTest::newRow("face beside crossing count") << 706 << 1 << uint8_t(0x3F) << 0x20u << true;
    QTest::newRow("channel past the list") << 566 << 3 << uint8_t(0x3F) << 0u << false;
}

void TestAnalyticsParamTypes::switchesAdmitted()
{
    QFETCH(int, type);
    QFETCH(int, channel);
    QFETCH(uint8_t, offered);
    QFETCH(uint32_t, running);
    QFETCH(bool, taken);
    // Types from 705 on use the shorter name of record here, the detection size; the rest use the
    // rule size. A new row must fall on the right side of 705.
    const int size = type >= 705 ? analytics::kDetectionRecordSize : analytics::kRuleRecordSize;
    QList<QByteArray> records(kChannels, QByteArray(size, '\0'));
    records[channel][analytics::kSwitchByte] = 1;
    // Three entries for four channels on purpose: channel 3 has no ability on record, which must
    // count as not offered. The bounds check below keeps that row from writing past the list, so
    // its offered value goes unused.
    QList<uint8_t> abilities{0x3F, 0x3F, 0x3F};
    if (channel < abilities.size())
        abilities[channel] = offered;
    QList<uint32_t> words(kChannels, 0u);
    words[channel] = running;
    QCOMPARE(analytics::admitWrite(type, {0, 1, 2, 3}, records, abilities, functionRecords(words)), taken);
    // Switched off, anything goes.
    records[channel][analytics::kSwitchByte] = 0;
    // Even the refused rows must pass now, which shows that the switch caused the refusal and not
    // the record's size or the channel's other state.
    QVERIFY(analytics::admitWrite(type, {0, 1, 2, 3}, records, abilities, functionRecords(words)));
}

void TestAnalyticsParamTypes::functionRecordFollowsTheSwitches()
{
    // Bit 0 is set or cleared and the rest is kept: 0x08 with the switch on gives 0x09, 0x01 off
    // gives 0, 0x21 off gives 0x20. The first result mixes both groups, so this step just mirrors
    // the switches and leaves refusing to admitWrite.
    QList<QByteArray> functions = functionRecords({0x08u, 0x01u, 0x21u, 0u});
    QList<QByteArray> perimeter(kChannels, analytics::perimeterRecord(0));
    perimeter[0][analytics::kSwitchByte] = 1;
    analytics::syncChannelFunctions(703, perimeter, &functions);
    QCOMPARE(switched(functions.at(0)), 0x09u);
    QCOMPARE(switched(functions.at(1)), 0x00u);
    QCOMPARE(switched(functions.at(2)), 0x20u);
    QCOMPARE(switched(functions.at(3)), 0x00u);
}

void TestAnalyticsParamTypes::analysedChannelNamedInLocalRecords()
{
    QList<QByteArray> stationary(kChannels, analytics::stationaryRecord(0));
    // The cast to int8_t matters where plain char is unsigned; there the byte would read as 255.
    QCOMPARE(int(int8_t(stationary.at(0).at(29))), -1);
    stationary[1][analytics::kSwitchByte] = 1;
    // With two analog channels, switching on channel 1 writes its index into byte 29 of both local
    // records, including channel 0, whose own switch is off.
    analytics::syncAnalysisChannel(568, 2, &stationary);
    QCOMPARE(int(stationary.at(0).at(29)), 1);
    QCOMPARE(int(stationary.at(1).at(29)), 1);
    QCOMPARE(int(int8_t(stationary.at(2).at(29))), -1); // an IP channel analyses itself
}

QTEST_GUILESS_MAIN(TestAnalyticsParamTypes)
#include "tst_analyticsparamtypes.moc"
