// The emulated device's picture-settings (587, 583) and on-screen label (573) records: how many
// records each device form keeps, every choice checked against its list, label positions
// inside 704 x 576, and the device's own bytes kept.
#include "imageparams.h"
#include "paramtypes.h"

#include "protocol/imageparams.h"

#include <QTest>

#include <cstring>

using namespace orvadex::emu;

namespace {
// Edits as triples: offset, width in bytes (1, 2 or 4), value.
void apply(QByteArray &r, const QList<int> &edits)
{
    // An incomplete triple at the end is ignored. The low bytes of the value are copied, which
    // relies on a little-endian host: 704 in two bytes becomes C0 02. Nothing checks the offset,
    // so each edit must lie inside the record. data() detaches the array first, so copies that
    // share its bytes keep their old content.
    for (int i = 0; i + 2 < edits.size(); i += 3) {
        const int width = edits.at(i + 1);
        const int32_t v = edits.at(i + 2);
        std::memcpy(r.data() + edits.at(i), &v, size_t(width));
    }
}

// Builds the dimensions by hand, without an emulator. Bit 0 of info byte 244 is set when there are
// fewer analog channels than channels: 16 with 8 analog sets it, 8 with 8 leaves it clear.
ParamDims device(int kind, int channels, int analog)
{
    ParamDims dims;
    dims.channels = channels;
    dims.analogChannels = analog;
    dims.kind = kind;
    dims.info = QByteArray(1232, '\0');
    dims.info[244] = char(analog < channels ? 0x01 : 0x00);
    return dims;
}
} // namespace

// Calls the record functions directly, with no network or dialog: the factory gives the starting
// records, and a write is judged by its result and by what is stored afterwards.
class TestImageParamTypes : public QObject
{
    Q_OBJECT
private slots:
    void recordsPerDeviceForm_data();
    void recordsPerDeviceForm();
    void writesAreChecked_data();
    void writesAreChecked();
    void olderCameraTakesOneDeviceWideRecord();
};

void TestImageParamTypes::recordsPerDeviceForm_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("analog");
    QTest::addColumn<int>("records");
    QTest::newRow("IP recorder") << 3 << 8 << 0 << 8;
    QTest::newRow("recorder with IP channels") << 0 << 16 << 8 << 16;
    QTest::newRow("camera") << 4 << 1 << 0 << 1;
    // Same kind as the row with IP channels, but with all 8 channels analog it keeps a single
    // record instead of one per channel. The kind alone therefore does not decide the count.
    QTest::newRow("analog recorder") << 0 << 8 << 8 << 1;
}

void TestImageParamTypes::recordsPerDeviceForm()
{
    QFETCH(int, kind);
    QFETCH(int, channels);
    QFETCH(int, analog);
    QFETCH(int, records);
    const ParamDims dims = device(kind, channels, analog);
    const ParamTypeInfo *info = paramTypeInfo(orvadex::rec::ImageParam::kType);
    QVERIFY(info);
    const ParamRecords stored = paramFactory(*info, dims);
    QCOMPARE(stored.items.size(), records);
    QCOMPARE(stored.items.at(0).size(), orvadex::rec::ImageParam::kSize);
    QVERIFY(image::imageValid(stored.items.at(0)));
    // A write of that many records is taken; one more channel's worth is not.
    ParamRecords target = stored;
    QVERIFY(paramApplyWrite(*info, dims, QByteArray(), stored.items, &target));
    // For the IP recorder this is 9 records against 8, for the analog one 2 against 1. The extra
    // record is a copy of a valid one, so only the count can be the reason for the refusal.
    QVERIFY(!paramApplyWrite(*info, dims, QByteArray(), stored.items + QList<QByteArray>{stored.items.at(0)}, &target));
    // The labels are one record per channel on every device.
    QCOMPARE(paramFactory(*paramTypeInfo(orvadex::rec::NvrLiveParam::kType), dims).items.size(), channels);
}

void TestImageParamTypes::writesAreChecked_data()
{
    // Each row edits an otherwise untouched factory record, so a refusal can only come from the
    // bytes named in it. Many rows sit right at a limit, such as 3 taken and 4 refused for
    // day/night.
    QTest::addColumn<int>("type");
    QTest::addColumn<QList<int>>("edits");
    QTest::addColumn<bool>("taken");
    const int img = orvadex::rec::ImageParam::kType;
    const int lbl = orvadex::rec::NvrLiveParam::kType;
    QTest::newRow("day/night 3") << img << QList<int>{8, 1, 3} << true;
    QTest::newRow("day/night 4") << img << QList<int>{8, 1, 4} << false;
    QTest::newRow("delay 36") << img << QList<int>{9, 1, 36} << true;
    QTest::newRow("delay 0") << img << QList<int>{9, 1, 0} << false;
    QTest::newRow("delay 37") << img << QList<int>{9, 1, 37} << false;
    // Two triples in one row: bytes 11 and 12 are both set in the same write.
    QTest::newRow("flips on") << img << QList<int>{11, 1, 1, 12, 1, 1} << true;
    QTest::newRow("flip 2") << img << QList<int>{12, 1, 2} << false;
    QTest::newRow("rotation 3") << img << QList<int>{13, 1, 3} << true;
    QTest::newRow("rotation 4") << img << QList<int>{13, 1, 4} << false;
    QTest::newRow("sharpness 3") << img << QList<int>{15, 1, 3} << false;
    // 255 does not fit a signed byte and would read as -1, so this row catches a lower limit
    // tested on a signed value.
    QTest::newRow("noise manual, level 255") << img << QList<int>{16, 1, 2, 17, 1, 255} << true;
    QTest::newRow("noise 3") << img << QList<int>{16, 1, 3} << false;
    QTest::newRow("noise level 0") << img << QList<int>{17, 1, 0} << false;
    QTest::newRow("WDR 2") << img << QList<int>{18, 1, 2} << false;
    QTest::newRow("highlight 4") << img << QList<int>{20, 1, 4} << false;
    QTest::newRow("white balance 3") << img << QList<int>{21, 1, 3} << false;
    QTest::newRow("blue gain 0") << img << QList<int>{24, 1, 0} << false;
    QTest::newRow("shutter 26") << img << QList<int>{28, 4, 26} << true;
    QTest::newRow("shutter 27") << img << QList<int>{28, 4, 27} << false;
    // Fills all four bytes with FF, which is out of range read either way: below 0 if signed, far
    // above 26 if unsigned.
    QTest::newRow("shutter -1") << img << QList<int>{28, 4, -1} << false;
    QTest::newRow("defog 3") << img << QList<int>{33, 1, 3} << false;
    QTest::newRow("defog strength 0") << img << QList<int>{34, 1, 0} << true;
    QTest::newRow("iris 2") << img << QList<int>{35, 1, 2} << false;
    // This row and the next write values that differ from the factory ones; writing the same value
    // back would be no change and would prove nothing.
    QTest::newRow("device byte 36 changed") << img << QList<int>{36, 1, 0} << false;
    QTest::newRow("device byte 10 changed") << img << QList<int>{10, 1, 1} << false;
    // The limits themselves are allowed: 704 and 576 are taken, while 705 across and 577 down are
    // refused below.
    QTest::newRow("labels at the far edges") << lbl << QList<int>{8, 2, 704, 10, 2, 576, 12, 2, 0, 14, 2, 0} << true;
    QTest::newRow("name past the width") << lbl << QList<int>{8, 2, 705} << false;
    QTest::newRow("time past the height") << lbl << QList<int>{14, 2, 577} << false;
    // One byte holds two choices, the date format in the high four bits and the time format in the
    // low four. 0x21 is date 2 with time 1; 0x30 and 0x02 each break just one half.
    QTest::newRow("date format 2, 12-hour") << lbl << QList<int>{58, 1, 0x21} << true;
    QTest::newRow("date format 3") << lbl << QList<int>{58, 1, 0x30} << false;
    QTest::newRow("time format 2") << lbl << QList<int>{58, 1, 0x02} << false;
    QTest::newRow("week does not apply") << lbl << QList<int>{59, 1, 2} << true;
    QTest::newRow("week 3") << lbl << QList<int>{59, 1, 3} << false;
    QTest::newRow("transparency 128") << lbl << QList<int>{60, 1, 128, 62, 1, 1} << true;
    QTest::newRow("transparency 0") << lbl << QList<int>{60, 1, 0} << false;
    QTest::newRow("second transparency 129") << lbl << QList<int>{62, 1, 129} << false;
    QTest::newRow("switch 2") << lbl << QList<int>{56, 1, 2} << false;
    QTest::newRow("record status 2") << lbl << QList<int>{63, 1, 2} << false;
    // Bytes from 16 on may be changed by a write, as the last row shows, but this form of the name
    // must come back as the device sent it.
    QTest::newRow("long name form changed") << lbl << QList<int>{65, 1, 0xA5} << false;
    QTest::newRow("device byte 200 changed") << lbl << QList<int>{200, 1, 0} << false;
    QTest::newRow("name changed") << lbl << QList<int>{16, 4, 0x41424344} << true;
}

void TestImageParamTypes::writesAreChecked()
{
    QFETCH(int, type);
    QFETCH(QList<int>, edits);
    QFETCH(bool, taken);
    const ParamTypeInfo *info = paramTypeInfo(type);
    QVERIFY(info);
    // Four channels without analog ones give four records, so the record at index 1 edited below
    // exists.
    const ParamDims dims = device(3, 4, 0);
    ParamRecords stored = paramFactory(*info, dims);
    ParamRecords next = stored;
    // The edit goes into the second record, so a check that looked only at the first would let the
    // bad rows through.
    apply(next.items[1], edits);
    const ParamRecords before = stored;
    QCOMPARE(paramApplyWrite(*info, dims, QByteArray(), next.items, &stored), taken);
    // A write is taken whole or not at all: one bad record must leave all four as they were,
    // including the three that were fine. A write that is taken must be stored byte for byte.
    QCOMPARE(stored.items, taken ? next.items : before.items);
}

void TestImageParamTypes::olderCameraTakesOneDeviceWideRecord()
{
    const ParamTypeInfo *info = paramTypeInfo(orvadex::rec::ImageBasicParam::kType);
    QVERIFY(info);
    const ParamDims dims = device(4, 1, 0);
    ParamRecords stored = paramFactory(*info, dims);
    // The single record is kept in the header and the item list stays empty, yet a write still
    // hands it over as a list of one.
    QCOMPARE(stored.header.size(), orvadex::rec::ImageBasicParam::kSize);
    QVERIFY(stored.items.isEmpty());
    QByteArray written = stored.header;
    written[21] = 1;
    QVERIFY(paramApplyWrite(*info, dims, QByteArray(), {written}, &stored));
    QCOMPARE(int(stored.header.at(21)), 1);
    // Starts from the record just taken, so byte 21 is the only difference. After the refusal the
    // stored byte must still be 1, not 5 and not the factory value.
    written[21] = 5;
    QVERIFY(!paramApplyWrite(*info, dims, QByteArray(), {written}, &stored));
    QCOMPARE(int(stored.header.at(21)), 1);
}

// No widgets are used, so the test runs on a core application and needs no display.
QTEST_GUILESS_MAIN(TestImageParamTypes)
#include "tst_imageparamtypes.moc"
