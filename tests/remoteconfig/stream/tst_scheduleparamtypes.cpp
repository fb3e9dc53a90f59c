// The emulated device's checks of the schedule records: record schedule (520), e-mail schedule
// (578) and analysis schedule (585): sizes, the device's own bytes, and cells that carry only
// the schedule types the device offers.
#include "paramtypes.h"

#include <QTest>

#include <cstring>

using namespace orvadex::emu;

namespace {

// Puts the set in the order a write carries it: the header first, then one entry per item. An
// empty header is left out, so types without one, such as 520, send only their items.
QList<QByteArray> writeOf(const ParamRecords &r)
{
    QList<QByteArray> out;
    if (!r.header.isEmpty())
        out << r.header;
    out << r.items;
    return out;
}

// Copies in the host's byte order; memcpy puts no alignment demand on the offset. The four bytes
// must already lie inside the array, as nothing here grows it.
void putU32(QByteArray &r, int offset, uint32_t v)
{
    std::memcpy(r.data() + offset, &v, 4);
}

// A device-information record with the given alarm inputs, kind and capability words.
QByteArray info(int alarmInputs, int kind, uint32_t word416, uint32_t word432, uint8_t byte230)
{
    // Starts from zeros so a row switches on just what it names; the highest byte written below is
    // 435.
    QByteArray b(1232, '\0');
    // Keeps the low four bits of the kind and leaves the high half of the byte 0.
    b[5] = char(kind & 0x0F);
    b[168] = char(alarmInputs);
    b[230] = char(byte230);
    putU32(b, 416, word416);
    putU32(b, 432, word432);
    return b;
}

} // namespace

class TestScheduleParamTypes : public QObject
{
    Q_OBJECT
private slots:
    void factoryRecords_data();
    void factoryRecords();
    void writesAreChecked_data();
    void writesAreChecked();
    void offeredTypes_data();
    void offeredTypes();
};

void TestScheduleParamTypes::factoryRecords_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("header");
    QTest::addColumn<int>("item");
    QTest::newRow("520") << 520 << 0 << 2268;
    QTest::newRow("578") << 578 << 1924 << 392;
    QTest::newRow("585") << 585 << 0 << 392;
}

void TestScheduleParamTypes::factoryRecords()
{
    QFETCH(int, type);
    QFETCH(int, header);
    QFETCH(int, item);
    const ParamTypeInfo *t = paramTypeInfo(type);
    QVERIFY(t);
    // The first dimension of 40 must come back as 40 items.
    const ParamDims dims{40, 0, 0};
    ParamRecords r = paramFactory(*t, dims);
    QCOMPARE(r.header.size(), header);
    QCOMPARE(r.items.size(), 40);
    for (const QByteArray &i : std::as_const(r.items))
        QCOMPARE(i.size(), item);
    // The factory set is a write the device takes back as it is.
    QVERIFY(paramApplyWrite(*t, dims, QByteArray(), writeOf(r), &r));
}

// Each row changes one byte of a factory set, in the header or in the first item, and tells
// whether the device takes the result.
void TestScheduleParamTypes::writesAreChecked_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("header");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("cellBits"); // record and e-mail cell bits the device offers
    QTest::addColumn<bool>("taken");
    QTest::newRow("520 mode 1") << 520 << false << 137 << 1 << 0xFF << true;
    QTest::newRow("520 mode 2") << 520 << false << 137 << 2 << 0xFF << false;
    QTest::newRow("520 mode offered 2") << 520 << false << 136 << 2 << 0xFF << false;
    QTest::newRow("520 channel number is the device's") << 520 << false << 4 << 9 << 0xFF << false;
    // The hour mask begins at byte 8, low bit first. Bit 0 of its byte 3 is 3 * 8 + 0 = 24, one
    // past the last hour, while the next row's bit 7 of byte 2 is 2 * 8 + 7 = 23.
    QTest::newRow("520 hour 24 of a mask") << 520 << false << 8 + 3 << 0x01 << 0xFF << false;
    QTest::newRow("520 hour 23 of a mask") << 520 << false << 8 + 2 << 0x80 << 0xFF << true;
    QTest::newRow("520 first mode-1 value 0") << 520 << false << 140 << 0 << 0xFF << false;
    QTest::newRow("520 second mode-1 value 2") << 520 << false << 148 << 2 << 0xFF << false;
    QTest::newRow("520 cell type 1") << 520 << false << 348 << 0x02 << 0x03 << true;
    // A cell holds type bits, so type 2 is 1 << 2 = 0x04. The offered bits 0x03 lack it and the
    // write is refused.
    QTest::newRow("520 cell type 2 without alarm inputs") << 520 << false << 348 << 0x04 << 0x03 << false;
    QTest::newRow("520 cell type 7 offered") << 520 << false << 348 << 0x80 << 0x83 << true;
    // Rows are 48 bytes apart, so this is byte 684. 0xFF passes though just 0x03 is offered, as
    // row 7 is not held to the offered types.
    QTest::newRow("520 row 7 is the device's to fill") << 520 << false << 348 + 7 * 48 << 0xFF << 0x03 << true;
    QTest::newRow("520 analysis value bit 3") << 520 << false << 732 << 0x08 << 0xFF << true;
    // Refused even with 0xFF offered: the limit of 0x0F here does not come from the offered types.
    QTest::newRow("520 analysis value bit 4") << 520 << false << 732 << 0x10 << 0xFF << false;
    QTest::newRow("578 exception cell 1") << 578 << true << 4 << 1 << 0xFF << true;
    QTest::newRow("578 exception cell 2") << 578 << true << 4 << 2 << 0xFF << false;
    QTest::newRow("578 cell bit 5 offered") << 578 << false << 8 << 0x20 << 0x25 << true;
    QTest::newRow("578 cell bit 5 not offered") << 578 << false << 8 << 0x20 << 0x05 << false;
    QTest::newRow("578 header of a record is the device's") << 578 << false << 4 << 3 << 0xFF << false;
    QTest::newRow("585 cell 0x0F") << 585 << false << 8 << 0x0F << 0xFF << true;
    QTest::newRow("585 header of a record is the device's") << 585 << false << 4 << 3 << 0xFF << false;
}

void TestScheduleParamTypes::writesAreChecked()
{
    QFETCH(int, type);
    QFETCH(bool, header);
    QFETCH(int, offset);
    QFETCH(int, value);
    QFETCH(int, cellBits);
    QFETCH(bool, taken);
    const ParamTypeInfo *t = paramTypeInfo(type);
    ParamDims dims{4, 0, 0};
    dims.recordCellBits = uint8_t(cellBits);
    // One column serves both types, so the same bits go to the record and e-mail fields.
    dims.emailCellBits = uint8_t(cellBits);
    ParamRecords stored = paramFactory(*t, dims);
    const ParamRecords before = stored;
    ParamRecords next = stored;
    // The non-const access detaches the copy, so the edit leaves the stored set untouched.
    QByteArray &r = header ? next.header : next.items[0];
    r[offset] = char(value);
    QCOMPARE(paramApplyWrite(*t, dims, QByteArray(), writeOf(next), &stored), taken);
    // A refused write must leave the items as they were, not half applied.
    if (!taken)
        QCOMPARE(stored.items, before.items);
}

void TestScheduleParamTypes::offeredTypes_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<int>("recordBits");
    QTest::addColumn<int>("emailBits");
    QTest::newRow("no alarm inputs") << info(0, 3, 0, 0, 0) << 0x03 << 0x05;
    QTest::newRow("four alarm inputs") << info(4, 3, 0, 0, 0) << 0x07 << 0x07;
    // Seventeen inputs give the same bits as none, so a count that high does not add the alarm
    // types.
    QTest::newRow("seventeen alarm inputs") << info(17, 3, 0, 0, 0) << 0x03 << 0x05;
    QTest::newRow("camera with analysis") << info(0, 4, 0, 0, 0x40) << 0x07 << 0x0F;
    // Against the first row, the two words add 0x88 to the record bits (0x03 to 0x8B) and 0x28 to
    // the e-mail bits (0x05 to 0x2D).
    QTest::newRow("analytics and smart events") << info(0, 3, 0x20, 0x1000, 0) << 0x8B << 0x2D;
}

void TestScheduleParamTypes::offeredTypes()
{
    QFETCH(QByteArray, record);
    QFETCH(int, recordBits);
    QFETCH(int, emailBits);
    // Points into the fetched record's own buffer, so the record has to outlive both calls below.
    const auto *b = reinterpret_cast<const uint8_t *>(record.constData());
    QCOMPARE(int(recordScheduleBits(b, int(record.size()))), recordBits);
    QCOMPARE(int(emailScheduleBits(b, int(record.size()))), emailBits);
}

QTEST_MAIN(TestScheduleParamTypes)
#include "tst_scheduleparamtypes.moc"
