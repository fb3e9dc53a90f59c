// The emulated device's records of tripwire lines (566), pedestrian and face rules (705, 706) and
// counting lines (707): the layout of their factory records, points inside 704 x 576 at each
// type's own offsets (line ends only, not the rest of a line slot), whole writes of the right
// count and size, the functions switched on only where offered and never beside the other
// group, and the channel-function record following a write of counting lines.
#include "analyticsparams.h"
#include "detectionrecords.h"
#include "paramtypes.h"
#include "protocol/detectionparams.h"

#include <QTest>

#include <cstring>

using namespace orvadex::emu;
namespace lc = orvadex::rec::LineCrossingParam;
namespace hd = orvadex::rec::PedestrianDetectionParam;
namespace cs = orvadex::rec::CrossingStatisticsParam;

namespace {
constexpr int kChannels = 4;

ParamDims fourChannels()
{
    ParamDims d;
    d.channels = kChannels;
    d.analogChannels = kChannels;
    return d;
}

// Points as (offset, x, y) triples.
void apply(QByteArray &r, const QList<int> &points)
{
    // The bound i + 2 skips an incomplete triple at the end of the list.
    for (int i = 0; i + 2 < points.size(); i += 3) {
        const int16_t v[2] = {int16_t(points.at(i + 1)), int16_t(points.at(i + 2))};
        // Writes x and then y as two 16-bit values in host byte order. The record must reach at
        // least 4 bytes past the offset. data() detaches the array, so copies sharing its contents
        // stay unchanged.
        std::memcpy(r.data() + points.at(i), v, 4);
    }
}

QList<int> line(int at, int sx, int sy, int ex, int ey)
{
    // The end point lies 4 bytes after the start: line(40, 37, 76, 225, 76) gives the triples (40,
    // 37, 76) and (44, 225, 76).
    return {at, sx, sy, at + 4, ex, ey};
}

// Takes eight numbers, x and y for each of four corners in order, and pairs them with the corner
// offsets of rule r, counted from 0.
QList<int> rule(int r, const QList<int> &xy)
{
    QList<int> out;
    for (int k = 0; k < 4; ++k)
        out << hd::cornerAt(r, k) << xy.at(2 * k) << xy.at(2 * k + 1);
    return out;
}

uint32_t word(const QByteArray &r, int at)
{
    uint32_t v;
    // Copied rather than read through a cast pointer, since the offset need not be aligned for a
    // 32-bit read.
    std::memcpy(&v, r.constData() + at, 4);
    return v;
}

// Gives one record per word, the position in the list being the channel. The records differ only
// in their switched word.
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

// No device is started here: the tests call the emulator's parameter functions directly on records
// in memory.
class TestDetectionParamTypes : public QObject
{
    Q_OBJECT
private slots:
    void factoryRecordsPerChannel_data();
    void factoryRecordsPerChannel();
    void pointsAreChecked_data();
    void pointsAreChecked();
    void wrongCountOrSizeIsRefusedWhole_data();
    void wrongCountOrSizeIsRefusedWhole();
    void switchesAdmitted_data();
    void switchesAdmitted();
    void functionRecordFollowsCountingLines();
};

void TestDetectionParamTypes::factoryRecordsPerChannel_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("size");
    // The offset of the analysed-channel byte, or -1 for a type where it is not checked.
    QTest::addColumn<int>("analysisByte");
    QTest::newRow("tripwire lines") << lc::kType << lc::kSize << lc::AnalysisChannel;
    QTest::newRow("pedestrian") << hd::kPedestrianType << hd::kSize << -1;
    QTest::newRow("face") << hd::kFaceType << hd::kSize << -1;
    QTest::newRow("crossing counts") << cs::kType << cs::kSize << -1;
}

void TestDetectionParamTypes::factoryRecordsPerChannel()
{
    QFETCH(int, type);
    QFETCH(int, size);
    QFETCH(int, analysisByte);
    const ParamTypeInfo *info = paramTypeInfo(type);
    QVERIFY(info);
    const ParamRecords r = paramFactory(*info, fourChannels());
    QCOMPARE(r.items.size(), kChannels);
    for (const QByteArray &item : r.items) {
        QCOMPARE(item.size(), size);
        // Each record begins with its own size as a 32-bit word, which must agree with its real
        // length.
        QCOMPARE(word(item, 0), uint32_t(size));
        // Off, no rules; the tripwire record names no analysed channel (-1).
        QCOMPARE(int(item.at(8)), 0);
        QCOMPARE(int(item.at(24)), 0);
        if (analysisByte >= 0)
            QCOMPARE(int(item.at(analysisByte)), -1);
    }
}

void TestDetectionParamTypes::pointsAreChecked_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QList<int>>("points");
    QTest::addColumn<bool>("taken");
    // The first and last of the lines used here, so the offsets are tried beyond the first slot.
    const int l0 = lc::lineAt(0), l3 = lc::lineAt(3);
    QTest::newRow("line inside") << lc::kType << line(l0, 37, 76, 225, 76) << true;
    // 703 and 575 are the last coordinates inside 704 x 576.
    QTest::newRow("line to the far corner") << lc::kType << line(l3, 1, 1, 703, 575) << true;
    // 704 is the first x outside; the next row does the same for y with 576.
    QTest::newRow("line past the width") << lc::kType << line(l0, 10, 10, 704, 20) << false;
    QTest::newRow("line past the height") << lc::kType << line(l0, 10, 576, 20, 20) << false;
    QTest::newRow("negative start") << lc::kType << line(l0, -1, 10, 20, 20) << false;
    // A slot holds its two ends in the first 8 bytes. What follows is not checked as a point, so
    // 9000 is accepted there.
    QTest::newRow("rest of a line slot is no point") << lc::kType << QList<int>{l0 + 8, 9000, 9000} << true;
    QTest::newRow("tail is no point") << lc::kType << QList<int>{lc::Tail, -5, 9000} << true;
    QTest::newRow("pedestrian rule inside")
        << hd::kPedestrianType << rule(0, {100, 100, 600, 100, 600, 500, 100, 500}) << true;
    // One corner outside is enough to refuse the rule, though the other three are inside.
    QTest::newRow("pedestrian corner past the width")
        << hd::kPedestrianType << rule(0, {100, 100, 704, 100, 600, 500, 100, 500}) << false;
    // rule(3, ...) is the fourth rule, so a check that stopped at the first rule would miss this
    // corner.
    QTest::newRow("face rule 4 past the height")
        << hd::kFaceType << rule(3, {100, 100, 600, 100, 600, 576, 100, 500}) << false;
    // PointsEnd is the first offset past the corners; values there are stored as they come.
    QTest::newRow("face bytes after the rules") << hd::kFaceType << QList<int>{hd::PointsEnd, 9000, -9} << true;
    QTest::newRow("counting line inside") << cs::kType << line(cs::lineAt(1), 18, 38, 375, 288) << true;
    QTest::newRow("counting line past the width") << cs::kType << line(cs::lineAt(2), 18, 38, 800, 288) << false;
    QTest::newRow("counting line of negative y") << cs::kType << line(cs::lineAt(3), 18, -38, 300, 288) << false;
}

void TestDetectionParamTypes::pointsAreChecked()
{
    QFETCH(int, type);
    QFETCH(QList<int>, points);
    QFETCH(bool, taken);
    const ParamTypeInfo *info = paramTypeInfo(type);
    QVERIFY(info);
    ParamRecords stored = paramFactory(*info, fourChannels());
    ParamRecords next = stored;
    // Only the second record changes. A bad point in it must refuse the whole write, and the three
    // factory records beside it do not save it.
    apply(next.items[1], points);
    const ParamRecords before = stored;
    QCOMPARE(paramApplyWrite(*info, fourChannels(), QByteArray(), next.items, &stored), taken);
    // An accepted write is stored exactly as sent, unchecked bytes included; a refused one leaves
    // the stored records as they were.
    QCOMPARE(stored.items, taken ? next.items : before.items);
}

void TestDetectionParamTypes::wrongCountOrSizeIsRefusedWhole_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("sizeChange");
    QTest::addColumn<bool>("wrongWord");
    // Each type gets the same four rows, and the type number in the name keeps them apart. Four
    // records is the right count, so 3 and 5 lie just either side of it.
    for (int type : {lc::kType, hd::kPedestrianType, hd::kFaceType, cs::kType}) {
        const QByteArray name = QByteArray::number(type);
        QTest::newRow(name + " one record short") << type << 3 << 0 << false;
        QTest::newRow(name + " one record too many") << type << 5 << 0 << false;
        QTest::newRow(name + " records 8 bytes short") << type << 4 << -8 << false;
        QTest::newRow(name + " size word of the other family") << type << 4 << 0 << true;
    }
}

void TestDetectionParamTypes::wrongCountOrSizeIsRefusedWhole()
{
    QFETCH(int, type);
    QFETCH(int, records);
    QFETCH(int, sizeChange);
    QFETCH(bool, wrongWord);
    const ParamTypeInfo *info = paramTypeInfo(type);
    ParamRecords stored = paramFactory(*info, fourChannels());
    QList<QByteArray> written;
    for (int i = 0; i < records; ++i) {
        QByteArray r = stored.items.at(0);
        // The size word is left as it was: a 328-byte record cut by 8 is 320 long but still says
        // 328.
        r.resize(r.size() + sizeChange);
        if (wrongWord) {
            // Records come in lengths of 328 and 320. This row keeps the right length and writes
            // the other one into the first word, so only the word is wrong.
            const uint32_t other = r.size() == 328 ? 320 : 328;
            std::memcpy(r.data(), &other, 4);
        }
        written << r;
    }
    const ParamRecords before = stored;
    QVERIFY(!paramApplyWrite(*info, fourChannels(), QByteArray(), written, &stored));
    // Nothing may be taken over from a refused write, not even records that were valid by
    // themselves.
    QCOMPARE(stored.items, before.items);
}

void TestDetectionParamTypes::switchesAdmitted_data()
{
    QTest::addColumn<int>("type");
    // A mask of the functions the channel offers, with the same bits as the running word: 0x02
    // line crossing, 0x08 pedestrian, 0x20 crossing count.
    QTest::addColumn<uint8_t>("offered");
    QTest::addColumn<uint32_t>("running");
    QTest::addColumn<bool>("taken");
    QTest::newRow("line crossing offered") << lc::kType << uint8_t(0x02) << 0u << true;
    // 0x3D is all six functions without 0x02, so only the missing offer can refuse the write.
    QTest::newRow("line crossing not offered") << lc::kType << uint8_t(0x3D) << 0u << false;
    // 0x01, 0x02 and 0x04 form one group, 0x08, 0x10 and 0x20 the other. Functions of one group
    // may run together on a channel; functions of different groups may not.
    QTest::newRow("line crossing beside perimeter") << lc::kType << uint8_t(0x3F) << 0x01u << true;
    QTest::newRow("line crossing beside crossing count") << lc::kType << uint8_t(0x3F) << 0x20u << false;
    QTest::newRow("pedestrian offered") << hd::kPedestrianType << uint8_t(0x08) << 0u << true;
    // 0x37 is 0x3F without 0x08, the pedestrian bit.
    QTest::newRow("pedestrian not offered") << hd::kPedestrianType << uint8_t(0x37) << 0u << false;
    QTest::newRow("pedestrian beside face") << hd::kPedestrianType << uint8_t(0x3F) << 0x10u << true;
    QTest::newRow("pedestrian beside perimeter") << hd::kPedestrianType << uint8_t(0x3F) << 0x01u << false;
    QTest::newRow("face beside line crossing") << hd::kFaceType << uint8_t(0x3F) << 0x02u << false;
    QTest::newRow("crossing count offered") << cs::kType << uint8_t(0x20) << 0u << true;
    // 0x1F is 0x3F without 0x20, the crossing count bit.
    QTest::newRow("crossing count not offered") << cs::kType << uint8_t(0x1F) << 0u << false;
    QTest::newRow("crossing count beside pedestrian") << cs::kType << uint8_t(0x3F) << 0x08u << true;
    QTest::newRow("crossing count beside stationary") << cs::kType << uint8_t(0x3F) << 0x04u << false;
}

void TestDetectionParamTypes::switchesAdmitted()
{
    QFETCH(int, type);
    QFETCH(uint8_t, offered);
    QFETCH(uint32_t, running);
    QFETCH(bool, taken);
    const int size = type == lc::kType ? lc::kSize : hd::kSize;
    const int channel = 2;
    QList<QByteArray> records(kChannels, QByteArray(size, '\0'));
    records[channel][8] = 1;
    // The other channels offer everything and run nothing, so channel 2 alone decides the result.
    QList<uint8_t> abilities(kChannels, uint8_t(0x3F));
    abilities[channel] = offered;
    QList<uint32_t> words(kChannels, 0u);
    words[channel] = running;
    QCOMPARE(analytics::admitWrite(type, {0, 1, 2, 3}, records, abilities, functionRecords(words)), taken);
    records[channel][8] = 0;
    // With the switch byte back at 0 the same write passes in every row, even where the function
    // is not offered or the other group runs. The refusals above therefore come from switching on,
    // not from the record.
    QVERIFY(analytics::admitWrite(type, {0, 1, 2, 3}, records, abilities, functionRecords(words)));
}

void TestDetectionParamTypes::functionRecordFollowsCountingLines()
{
    // Channel 2 counts; channel 0's counting is switched off; the other bits stay.
    QList<QByteArray> functions = functionRecords({0x30u, 0x01u, 0x00u, 0x10u});
    // All four records start switched off, so a counting bit left in any word but channel 2's
    // would be stale.
    QList<QByteArray> counting(kChannels, detection::crossingRecord(0));
    counting[2][8] = 1;
    analytics::syncChannelFunctions(cs::kType, counting, &functions);
    // 0x30 loses only its counting bit 0x20; 0x10 belongs to another function and stays.
    QCOMPARE(word(functions.at(0), analytics::kSwitchedWord), 0x10u);
    QCOMPARE(word(functions.at(1), analytics::kSwitchedWord), 0x01u);
    // Channel 2 had nothing running and gains the counting bit.
    QCOMPARE(word(functions.at(2), analytics::kSwitchedWord), 0x20u);
    QCOMPARE(word(functions.at(3), analytics::kSwitchedWord), 0x10u);
}

// No page or widget is used, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestDetectionParamTypes)
#include "tst_detectionparamtypes.moc"
