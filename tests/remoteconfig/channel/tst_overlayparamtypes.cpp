// The emulated device's checks of the privacy zone and region-of-interest records: zones and
// regions inside 704 x 576 with no negative size, values that stay in their byte, the device's
// own bytes kept, and no more zones than the device announces.
#include "paramtypes.h"

#include <QTest>

#include <cstring>

using namespace orvadex::emu;

namespace {
// Both numbers are looked up with paramTypeInfo. In the tests 509 yields one zone record per
// channel and 591 three stream records.
constexpr int kZones = 509;
constexpr int kRegions = 591;

// Edits as triples: offset, width in bytes (1 or 4), value.
void apply(QByteArray &r, const QList<int> &edits)
{
    // A leftover of one or two numbers at the end of the list is ignored.
    for (int i = 0; i + 2 < edits.size(); i += 3) {
        if (edits.at(i + 1) == 4) {
            const int32_t v = edits.at(i + 2);
            // The value goes in as four bytes in the host's order, and memcpy works at any offset.
            // data() detaches the array first, so a record sharing the same bytes keeps its old
            // ones.
            std::memcpy(r.data() + edits.at(i), &v, 4);
        } else {
            // The cast keeps the low eight bits, so 255 is stored as 0xFF even where char is
            // signed.
            r[edits.at(i)] = char(edits.at(i + 2));
        }
    }
}

// A zone in slot k: valid, at x, y with width w and height h.
QList<int> zone(int k, int x, int y, int w, int h)
{
    // A 12-byte head comes before the slots, 24 bytes each: slot 1 starts at 36, with its valid
    // word at 40 and x at 44. The slot's first four bytes, its size, are left as the factory made
    // them.
    const int slot = 12 + 24 * k;
    return {slot + 4, 4, 1, slot + 8, 4, x, slot + 12, 4, y, slot + 16, 4, w, slot + 20, 4, h};
}

// Region k of a stream record: its rectangle.
QList<int> region(int k, int x, int y, int w, int h)
{
    // Regions follow an 8-byte head. Region 7 starts at 176 and its rectangle fills bytes 184 to
    // 199, which leaves 200 to 207 of the 208 bytes to the record itself.
    const int at = 8 + 24 * k;
    return {at + 8, 4, x, at + 12, 4, y, at + 16, 4, w, at + 20, 4, h};
}
} // namespace

class TestOverlayParamTypes : public QObject
{
    Q_OBJECT
private slots:
    void writesAreChecked_data();
    void writesAreChecked();
    void threeStreamRecordsWhateverTheChannels();
};

// Each row edits a factory record and says whether the device must take the result. The offsets in
// the edits count from the start of the whole record, not of the slot.
void TestOverlayParamTypes::writesAreChecked_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("maxZones");
    QTest::addColumn<QList<int>>("edits");
    QTest::addColumn<bool>("taken");
    QTest::newRow("zone inside") << kZones << 4 << zone(0, 100, 100, 200, 100) << true;
    // The far edges may touch the limit: 504 + 200 = 704 and 476 + 100 = 576. The next two rows go
    // one past it, with 705 and 577.
    QTest::newRow("zone to the far corner") << kZones << 4 << zone(1, 504, 476, 200, 100) << true;
    QTest::newRow("zone past the width") << kZones << 4 << zone(0, 600, 0, 105, 10) << false;
    QTest::newRow("zone past the height") << kZones << 4 << zone(0, 0, 500, 10, 77) << false;
    // 100 - 20 = 80 lies inside the picture, so a check of the sum alone would let this through;
    // the sign needs its own check.
    QTest::newRow("zone of negative width") << kZones << 4 << zone(0, 100, 100, -20, 10) << false;
    QTest::newRow("zone left of 0") << kZones << 4 << zone(0, -1, 0, 10, 10) << false;
    // The valid word stays 0 here, so the rectangle is not looked at, however far out it is.
    QTest::newRow("empty slot with any coordinates") << kZones << 4 << QList<int>{12 + 8, 4, -500, 12 + 16, 4, 9000} << true;
    QTest::newRow("valid word 2") << kZones << 4 << QList<int>{12 + 4, 4, 2} << false;
    QTest::newRow("slot size 0") << kZones << 4 << QList<int>{12, 4, 0} << false;
    QTest::newRow("switch on") << kZones << 4 << QList<int>{8, 1, 1} << true;
    QTest::newRow("switch 2") << kZones << 4 << QList<int>{8, 1, 2} << false;
    QTest::newRow("device byte changed") << kZones << 4 << QList<int>{5, 1, 9} << false;
    QTest::newRow("four zones, four allowed")
        << kZones << 4 << (zone(0, 0, 0, 8, 8) + zone(1, 10, 0, 8, 8) + zone(2, 20, 0, 8, 8) + zone(3, 30, 0, 8, 8)) << true;
    // The limit counts the slots in use, not the slots in the record: the third zone is refused
    // although the record has room for four.
    QTest::newRow("three zones, two allowed")
        << kZones << 2 << (zone(0, 0, 0, 8, 8) + zone(1, 10, 0, 8, 8) + zone(2, 20, 0, 8, 8)) << false;
    QTest::newRow("two zones, two allowed") << kZones << 2 << (zone(0, 0, 0, 8, 8) + zone(1, 10, 0, 8, 8)) << true;
    QTest::newRow("region inside") << kRegions << 4 << region(0, 352, 288, 352, 288) << true;
    QTest::newRow("region past the width") << kRegions << 4 << region(7, 700, 0, 5, 5) << false;
    QTest::newRow("region past the height") << kRegions << 4 << region(2, 0, 570, 5, 7) << false;
    // As with the zone, 10 - 5 = 5 is inside the picture and only the sign is wrong.
    QTest::newRow("region of negative height") << kRegions << 4 << region(0, 10, 10, 5, -5) << false;
    QTest::newRow("value 255") << kRegions << 4 << QList<int>{8 + 4, 1, 255} << true;
    // 300 is 0x12C: written as a word it puts 44 in byte 12 and spills 1 into byte 13, and that
    // must be refused.
    QTest::newRow("value 300 as a word") << kRegions << 4 << QList<int>{8 + 4, 4, 300} << false;
    // Levels run from 1 to 6; this row and the two after it test the top and both values just
    // outside.
    QTest::newRow("level 6") << kRegions << 4 << QList<int>{8 + 3, 1, 6} << true;
    QTest::newRow("level 0") << kRegions << 4 << QList<int>{8 + 3, 1, 0} << false;
    QTest::newRow("level 7") << kRegions << 4 << QList<int>{8 + 3, 1, 7} << false;
    QTest::newRow("switch 2 of a region") << kRegions << 4 << QList<int>{8 + 1, 1, 2} << false;
    QTest::newRow("record's own bytes changed") << kRegions << 4 << QList<int>{201, 1, 1} << false;
}

void TestOverlayParamTypes::writesAreChecked()
{
    QFETCH(int, type);
    QFETCH(int, maxZones);
    QFETCH(QList<int>, edits);
    QFETCH(bool, taken);
    const ParamTypeInfo *info = paramTypeInfo(type);
    QVERIFY(info);
    const ParamDims dims{4, 4, 0, maxZones};
    ParamRecords stored = paramFactory(*info, dims);
    // The write starts as a full copy of what is stored, so the edits are the sole difference the
    // check sees.
    ParamRecords next = stored;
    // The second record is edited, which also shows that records after the first are checked.
    apply(next.items[1], edits);
    // paramApplyWrite may change stored, so the state for the refused case has to be saved before
    // the call.
    const ParamRecords before = stored;
    QCOMPARE(paramApplyWrite(*info, dims, QByteArray(), next.items, &stored), taken);
    // All records are compared: a refused write must leave every one as it was, and an accepted
    // one must store exactly what was sent.
    QCOMPARE(stored.items, taken ? next.items : before.items);
}

void TestOverlayParamTypes::threeStreamRecordsWhateverTheChannels()
{
    const ParamTypeInfo *info = paramTypeInfo(kRegions);
    // The count is the same for 1 and 16 channels, because these records belong to streams.
    for (int channels : {1, 16}) {
        const ParamRecords r = paramFactory(*info, ParamDims{channels, 0, 0});
        QCOMPARE(r.items.size(), 3);
        for (const QByteArray &item : r.items) {
            QCOMPARE(item.size(), 208);
            uint32_t size;
            std::memcpy(&size, item.constData(), 4);
            QCOMPARE(size, 208u);
        }
    }
    // The three streams as a condition names them (bits 0 to 2).
    QByteArray condition(36, '\0');
    // The condition opens with its own size, 36, then the mask 7, binary 111, which asks for
    // streams 0, 1 and 2.
    const int32_t head[2] = {36, 7};
    std::memcpy(condition.data(), head, sizeof head);
    const ParamRecords stored = paramFactory(*info, ParamDims{1, 0, 0});
    QCOMPARE(paramAnswer(stored, condition, paramItemCount(*info, ParamDims{1, 0, 0}), ParamFault::None).items.size(), 3);
    // Each privacy zone record starts with four empty slots of 24 bytes, switch off.
    const ParamRecords zones = paramFactory(*paramTypeInfo(kZones), ParamDims{2, 2, 0});
    QCOMPARE(zones.items.size(), 2);
    // 12 bytes of head and 4 slots of 24 make 108.
    QCOMPARE(zones.items.at(0).size(), 108);
    QCOMPARE(int(zones.items.at(0).at(8)), 0);
}

QTEST_GUILESS_MAIN(TestOverlayParamTypes)
#include "tst_overlayparamtypes.moc"
