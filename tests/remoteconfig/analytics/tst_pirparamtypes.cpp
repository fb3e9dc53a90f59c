// The emulated device's PIR detection records: the factory grid of each area format and kind,
// the profiles of the three page variants, and the writes it refuses (vertices or rectangles
// outside 704 x 576, grids that do not fit the area format or change the device's, wrong sizes
// and counts).
#include "emulator.h"
#include "paramtypes.h"
#include "pirdevices.h"
#include "pirrecords.h"
#include "protocol/pirparams.h"

#include <QTest>

#include <cstring>

using namespace orvadex::emu;

// Makes the type known to Qt's meta-type system so that a DeviceSpec can be a column of the data
// tables and be fetched again by QFETCH.
Q_DECLARE_METATYPE(orvadex::emu::DeviceSpec)
namespace rp = orvadex::rec::PirParam;

namespace {
// The records a device of a profile holds before anything is written, and its dimensions.
struct Device
{
    ParamDims dims;
    ParamRecords stored;
};

// Applies the spec to device 0 of a short-lived emulator and copies out its information block and
// PIR records. The emulator ends with the function, so each test row starts from factory records
// that no other row has touched.
Device deviceOf(const DeviceSpec &spec)
{
    Emulator emu(Options{});
    emu.setSpec(0, spec);
    const ZKDeviceInfo info = emu.deviceInfo(0);
    Device d;
    d.dims.channels = spec.channels;
    d.dims.analogChannels = spec.analogChannels;
    d.dims.kind = spec.kind;
    // The length is passed because the block is binary: a zero byte must not end the copy.
    d.dims.info = QByteArray(reinterpret_cast<const char *>(info.bytes), int(sizeof info.bytes));
    d.stored = emu.paramRecords(0, rp::kType);
    return d;
}

// Writes the low 16 bits of v in host byte order; at and at + 1 must lie inside the record. data()
// detaches a shared array first, so the stored records that written was copied from stay as they
// were.
void setU16(QByteArray &r, int at, int v)
{
    const uint16_t w = uint16_t(v);
    std::memcpy(r.data() + at, &w, 2);
}
} // namespace

class TestPirParamTypes : public QObject
{
    Q_OBJECT
private slots:
    void profilesAndFactoryGrids_data();
    void profilesAndFactoryGrids();
    void writesRefused_data();
    void writesRefused();
    void notOfferedWithoutThePirBit();
};

// The channel is a zero-based record index, and rows come before columns. The 200 x 200 of the
// rectangle channel is a marker for the rectangle layout, not a grid size; channel 2 of the same
// recorder still has a 12 x 15 grid.
void TestPirParamTypes::profilesAndFactoryGrids_data()
{
    QTest::addColumn<DeviceSpec>("spec");
    QTest::addColumn<int>("model");
    QTest::addColumn<int>("polygon");
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::newRow("display model") << pir::displayDevice() << int('2') << 0 << 0 << 12 << 15;
    QTest::newRow("polygon") << pir::polygonDevice() << 0 << 1 << 3 << 12 << 15;
    QTest::newRow("format 0 recorder") << pir::zonesDevice(0) << 0 << 0 << 0 << 12 << 15;
    QTest::newRow("format 0 network recorder") << pir::zonesDevice(0, 3) << 0 << 0 << 1 << 15 << 16;
    QTest::newRow("format 1") << pir::zonesDevice(1) << 0 << 0 << 2 << 36 << 44;
    QTest::newRow("format 2 camera") << pir::zonesDevice(2, 4) << 0 << 0 << 0 << 15 << 20;
    QTest::newRow("format 2 recorder") << pir::zonesDevice(2) << 0 << 0 << 1 << 12 << 15;
    QTest::newRow("rectangle channel") << pir::rectangleRecorder() << 0 << 0 << 1 << 200 << 200;
    QTest::newRow("grid channel beside it") << pir::rectangleRecorder() << 0 << 0 << 2 << 12 << 15;
}

void TestPirParamTypes::profilesAndFactoryGrids()
{
    QFETCH(DeviceSpec, spec);
    QFETCH(int, model);
    QFETCH(int, polygon);
    QFETCH(int, channel);
    QFETCH(int, rows);
    QFETCH(int, columns);
    const Device d = deviceOf(spec);
    QCOMPARE(int(uint8_t(d.dims.info.at(234))), model);
    QCOMPARE(int(uint8_t(d.dims.info.at(461))), polygon);
    uint32_t word = 0;
    // Mask 0x1000 is bit 12 of the 32-bit word, which on a little-endian host is bit 4 of byte
    // 433.
    std::memcpy(&word, d.dims.info.constData() + 432, 4);
    QVERIFY(word & 0x1000u); // the menu offers PIR
    // Checked before the record is picked, since the channel index relies on one record per
    // channel.
    QCOMPARE(int(d.stored.items.size()), spec.channels);
    const QByteArray &r = d.stored.items.at(channel);
    QCOMPARE(int(r.size()), rp::kSize);
    QCOMPARE(int(r.at(rp::Available)), 1);
    QCOMPARE(int(uint8_t(r.at(rp::GridRows))), rows);
    QCOMPARE(int(uint8_t(r.at(rp::GridColumns))), columns);
}

// change names the kind of edit and decides how the two numbers are read: at is a byte offset for
// u16 and byte, while value is the new content, the right edge for the rect edits, the record
// length for size and the step for count.
void TestPirParamTypes::writesRefused_data()
{
    QTest::addColumn<DeviceSpec>("spec");
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("at");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("taken");
    const DeviceSpec polygon = pir::polygonDevice();
    // Limits are tested in pairs. A vertex is a point, so 703 is the last x taken and 704 the
    // first refused; a rectangle's right edge is x plus width, so there 704 still fits and 705
    // does not.
    QTest::newRow("last vertex at the far corner") << polygon << "u16" << rp::vertexAt(7) << 703 << true;
    QTest::newRow("vertex y 575") << polygon << "u16" << rp::vertexAt(2) + 2 << 575 << true;
    QTest::newRow("vertex x 704") << polygon << "u16" << rp::vertexAt(0) << 704 << false;
    QTest::newRow("vertex y 576") << polygon << "u16" << rp::vertexAt(2) + 2 << 576 << false;
    QTest::newRow("linkage bytes free") << polygon << "byte" << rp::OutputTime << 5 << true;
    QTest::newRow("grid rows changed") << polygon << "byte" << rp::GridRows << 10 << false;
    QTest::newRow("grid columns changed") << pir::zonesDevice(1) << "byte" << rp::GridColumns << 40 << false;
    QTest::newRow("rectangle inside") << pir::rectangleRecorder() << "rect" << 0 << 704 << true;
    QTest::newRow("rectangle past the right edge") << pir::rectangleRecorder() << "rect" << 0 << 705 << false;
    QTest::newRow("rectangle of a grid channel not checked") << pir::rectangleRecorder() << "rect0" << 0 << 705 << true;
    QTest::newRow("records of 471 bytes") << polygon << "size" << 0 << rp::kSize - 1 << false;
    QTest::newRow("one record short") << polygon << "count" << 0 << -1 << false;
    QTest::newRow("one record more") << polygon << "count" << 0 << 1 << false;
}

// Makes one edit to a copy of the factory records, offers the whole list as a write and compares
// the verdict with the table.
void TestPirParamTypes::writesRefused()
{
    QFETCH(DeviceSpec, spec);
    QFETCH(QString, change);
    QFETCH(int, at);
    QFETCH(int, value);
    QFETCH(bool, taken);
    Device d = deviceOf(spec);
    const ParamTypeInfo *info = paramTypeInfo(rp::kType);
    QVERIFY(info);
    QList<QByteArray> written = d.stored.items;
    // Channel 1 is edited unless the row asks for channel 0, which on the rectangle recorder has a
    // cell grid. The reference must not be used once the count edit has changed the list, as that
    // can move the elements.
    QByteArray &r = written[change == QLatin1String("rect0") ? 0 : 1];
    if (change == QLatin1String("u16")) {
        setU16(r, at, value);
    } else if (change == QLatin1String("byte")) {
        r[at] = char(value);
    } else if (change.startsWith(QLatin1String("rect"))) {
        // Rectangle 2 present, from x = 100 with the width that reaches value.
        r[rp::RectPresent + 2] = 1;
        const int base = rp::Rects + 2 * rp::RectSize;
        setU16(r, base, 100);
        setU16(r, base + 2, 0);
        // Value 704 gives width 604, and 100 + 604 ends exactly on the edge; 705 gives 605 and
        // ends one past it. The height of 576 from y = 0 just fits.
        setU16(r, base + 4, value - 100);
        setU16(r, base + 6, 576);
    } else if (change == QLatin1String("size")) {
        // The size word at the start of each record is changed along with its length, so the two
        // agree and the length itself is what gets refused.
        for (QByteArray &each : written) {
            each.resize(value);
            const uint32_t word = uint32_t(value);
            std::memcpy(each.data(), &word, 4);
        }
    } else if (change == QLatin1String("count")) {
        // The extra record is a copy of the last one, so its content gives no other reason for a
        // refusal.
        if (value < 0)
            written.removeLast();
        else
            written << written.last();
    }
    // The write gets the stored records by pointer; the snapshot shows that a refused one leaves
    // all of them as they were, with no part applied.
    const ParamRecords before = d.stored;
    QCOMPARE(paramApplyWrite(*info, d.dims, QByteArray(), written, &d.stored), taken);
    if (!taken)
        QCOMPARE(d.stored.items, before.items);
}

// Without the bit the device holds no PIR records and the type is not offered for its dimensions.
void TestPirParamTypes::notOfferedWithoutThePirBit()
{
    DeviceSpec spec = pir::polygonDevice();
    // removeAll compares whole pairs, so an entry goes only if both its byte position and its
    // value match.
    spec.profile.bytes.removeAll(QPair<int, uint8_t>{pir::kPirWordByte, pir::kPirBit});
    Device d = deviceOf(spec);
    QVERIFY(d.stored.items.isEmpty());
    const ParamTypeInfo *info = paramTypeInfo(rp::kType);
    QVERIFY(!paramTypeOffered(*info, d.dims));
}

// No widgets are used here, so the test runs on a core application without a display.
QTEST_GUILESS_MAIN(TestPirParamTypes)
#include "tst_pirparamtypes.moc"
