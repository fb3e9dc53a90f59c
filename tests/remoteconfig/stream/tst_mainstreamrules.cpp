// Main-stream rules of classic recorders as tables: the lists each capability code, family and
// edition offers, the PAL and NTSC range tables, the single-rate device, list entries to record
// codes and back, level codes, and the frame budget.
#include "remoteconfig/stream/mainstreamrules.h"

#include "../remoteconfigtestsupport.h"

#include "protocol/streamparams.h"

#include <QTest>

using namespace MainStreamRules;
namespace MainStreamParam = orvadex::rec::MainStreamParam;

// Needed for Device to be a QTest data column: addColumn and QFETCH carry values through QVariant,
// which must know the type.
Q_DECLARE_METATYPE(MainStreamRules::Device)

namespace {
// The defaults describe a general kind 1 device. Rows that need kind 0 have to spell out family
// and type as well, since kind is the last argument. Fields not set here keep Device's own
// defaults, and callers change them afterwards, such as standard or edition21.
Device device(int m, uint32_t family = 0x00020100u, uint32_t type = 0x10000u, int kind = 1)
{
    Device d;
    d.m = m;
    d.family = family;
    d.type = type;
    d.kind = kind;
    return d;
}

// The combination of family, type and kind 0 selects the single-rate rules; m is 0 just as for the
// general device.
Device singleRate()
{
    return device(0, kFamily0, 0x10300u, 0);
}

QList<int> datas(const Entries &e)
{
    QList<int> out;
    for (const Entry &x : e)
        out << x.data;
    return out;
}

// An entry without a positive text number carries a literal label and is reported as -1, so a test
// that needs the label must compare it separately.
QList<int> textIds(const Entries &e)
{
    QList<int> out;
    for (const Entry &x : e)
        out << (x.text > 0 ? x.text : -1);
    return out;
}

// A zeroed 24-byte channel record with only the fields that the resolution and budget rules use.
// The 960 code is 10 unless a test sets it.
QByteArray item(int code, int fps, int code960 = 10)
{
    QByteArray r(24, '\0');
    r[MainStreamParam::ResolutionCode] = char(code);
    r[MainStreamParam::FrameRate] = char(fps);
    r[MainStreamParam::Resolution960] = char(code960);
    return r;
}

// Reads the bitrates back from the visible labels. A label that is not a number would turn into 0
// and fail the comparison.
QList<int> kbpsOf(const Entries &e)
{
    QList<int> out;
    for (const Entry &x : e)
        out << x.label().toInt();
    return out;
}
} // namespace

// Calls the rule functions directly, with no page and no emulator. A Device says what the recorder
// is and a Selection what the user has chosen; the tests go from the lists these two yield to the
// stored codes, then back from codes to rows, and end with the budget over all channels.
class TestMainStreamRules : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { initWidgetTestEnvironment(); }
    void resolutionLists_data();
    void resolutionLists();
    void modeLists_data();
    void modeLists();
    void frameRateLists_data();
    void frameRateLists();
    void rangeTables_data();
    void rangeTables();
    void fixedRateTables_data();
    void fixedRateTables();
    void bitrateLists_data();
    void bitrateLists();
    void storedResolutionCodes_data();
    void storedResolutionCodes();
    void storedBitrateCodes_data();
    void storedBitrateCodes();
    void shownBitrateRows_data();
    void shownBitrateRows();
    void singleRateDevice();
    void levelCodesPerDevice();
    void frameBudget_data();
    void frameBudget();
};

void TestMainStreamRules::resolutionLists_data()
{
    QTest::addColumn<Device>("d");
    QTest::addColumn<QList<int>>("texts");
    QTest::newRow("general") << device(0) << QList<int>{275, 276, 274};
    QTest::newRow("single-rate") << singleRate() << QList<int>{274};
    QTest::newRow("m 2") << device(2) << QList<int>{274};
    QTest::newRow("m 3") << device(3) << QList<int>{274};
    QTest::newRow("family 2, m 0") << device(0, kFamily2, 0, 0) << QList<int>{272};
    QTest::newRow("family 5, m 5") << device(5, kFamily5, 0, 0) << QList<int>{275, 276, 274};
    // Kind matters as much as m: m 9 gives five entries for kind 0 but only the general three for
    // kind 1, and family 5 swaps the m 8 list for a shorter one.
    QTest::newRow("kind 0, m 8") << device(8, kFamily0, 0, 0) << QList<int>{278, 279, 277, 271};
    QTest::newRow("kind 0, m 8, family 5") << device(8, kFamily5, 0, 0) << QList<int>{271, 272};
    QTest::newRow("kind 0, m 12") << device(12, kFamily0, 0, 0) << QList<int>{278, 279, 277, 271, -1};
    QTest::newRow("kind 1, m 10") << device(10) << QList<int>{275, 276, 274};
    QTest::newRow("kind 0, m 9") << device(9, kFamily0, 0, 0) << QList<int>{278, 279, 277, 272, 271};
    QTest::newRow("kind 1, m 9") << device(9) << QList<int>{275, 276, 274};
}

void TestMainStreamRules::resolutionLists()
{
    QFETCH(Device, d);
    QFETCH(QList<int>, texts);
    const Entries list = resolutionList(d);
    QCOMPARE(textIds(list), texts);
    // The -1 in the table says only that the entry has no text number, so the label itself is
    // checked here.
    if (d.m == 12)
        QCOMPARE(list.last().label(), QStringLiteral("1080PCIF"));
}

void TestMainStreamRules::modeLists_data()
{
    QTest::addColumn<Device>("d");
    QTest::addColumn<QList<int>>("modes");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<int>("label");
    QTest::newRow("m 1") << device(1) << QList<int>{0, 1} << true << 256;
    // The same m offers modes 0 and 1 in general but 2 and 3 for family 5, and the label changes
    // with them.
    QTest::newRow("m 1 family 5") << device(1, kFamily5, 0, 0) << QList<int>{2, 3} << true << 265;
    QTest::newRow("m 5") << device(5) << QList<int>{1, 2} << true << 265;
    QTest::newRow("m 7") << device(7) << QList<int>{2, 3} << true << 265;
    // A list can have an entry and still be hidden: with a single mode there is nothing to choose,
    // so modeListShown() is checked apart from the list's contents.
    QTest::newRow("m 6 hidden") << device(6) << QList<int>{3} << false << 265;
    QTest::newRow("m 0 none") << device(0) << QList<int>{} << false << 265;
}

void TestMainStreamRules::modeLists()
{
    QFETCH(Device, d);
    QFETCH(QList<int>, modes);
    QFETCH(bool, shown);
    QFETCH(int, label);
    QCOMPARE(datas(modeList(d)), modes);
    QCOMPARE(modeListShown(d), shown);
    QCOMPARE(modeLabelText(d), label);
}

void TestMainStreamRules::frameRateLists_data()
{
    QTest::addColumn<Device>("d");
    QTest::addColumn<QList<int>>("rates");
    QTest::addColumn<bool>("explicitList");
    const QList<int> upTo25 = [] { QList<int> l; for (int i = 1; i <= 25; ++i) l << i; return l; }();
    const QList<int> upTo30 = [] { QList<int> l; for (int i = 1; i <= 30; ++i) l << i; return l; }();
    const QList<int> upTo15 = upTo25.mid(0, 15);
    // These rates have gaps, so a row is not the rate minus one: row 2 is 4 fps and the last row,
    // 12, is 25 fps.
    const QList<int> explicitRates{1, 2, 4, 6, 8, 10, 12, 15, 16, 18, 20, 22, 25};
    Device ntsc = device(0);
    ntsc.standard = 1;
    Device capped = device(0);
    capped.frameRateCap = 2;
    Device cappedM5 = device(5);
    cappedM5.frameRateCap = 2;
    Device ed21 = device(0, kFamily3, 0, 0);
    ed21.edition21 = true;
    Device ed21Ntsc = ed21;
    ed21Ntsc.standard = 1;
    Device ed21Listed = device(0, kFamily0, 0x20301u, 0);
    ed21Listed.edition21 = true;
    QTest::newRow("PAL") << device(0) << upTo25 << false;
    QTest::newRow("NTSC") << ntsc << upTo30 << false;
    QTest::newRow("byte 184 = 2") << capped << upTo15 << false;
    // The cap that cuts PAL to 15 fps on m 0 has no effect on m 5, which keeps the full 25.
    QTest::newRow("byte 184 = 2, m 5") << cappedM5 << upTo25 << false;
    QTest::newRow("single-rate") << singleRate() << QList<int>{25} << false;
    // The explicit list needs edition 21 together with PAL. NTSC falls back to 1..30, and type
    // 0x20301 to the plain 1..25.
    QTest::newRow("edition 21 PAL family 3") << ed21 << explicitRates << true;
    QTest::newRow("edition 21 NTSC") << ed21Ntsc << upTo30 << false;
    QTest::newRow("edition 21, type 0x20301") << ed21Listed << upTo25 << false;
}

void TestMainStreamRules::frameRateLists()
{
    QFETCH(Device, d);
    QFETCH(QList<int>, rates);
    QFETCH(bool, explicitList);
    // Starts as the opposite of what is expected, so a call that fails to write the flag is caught
    // in both cases.
    bool flag = !explicitList;
    QCOMPARE(datas(initialFrameRates(d, &flag)), rates);
    QCOMPARE(flag, explicitList);
}

void TestMainStreamRules::rangeTables_data()
{
    QTest::addColumn<bool>("ntsc");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("fps");
    // First and last are bitrate codes and both belong to the range: 15 to 21 is seven entries. A
    // pair of -1 means that no range exists for that rate.
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    // Rows read from the range tables themselves.
    QTest::newRow("PAL row 0 at 25: 768..2048") << false << 0 << 25 << 15 << 21;
    // The window slides with the frame rate: row 0 offers codes 0..6 at 1 fps and 15..21 at 25
    // fps.
    QTest::newRow("PAL row 0 at 1") << false << 0 << 1 << 0 << 6;
    QTest::newRow("PAL row 0 at 8") << false << 0 << 8 << 8 << 18;
    QTest::newRow("NTSC row 0 at 8") << true << 0 << 8 << 7 << 18;
    QTest::newRow("NTSC row 0 at 30") << true << 0 << 30 << 15 << 21;
    QTest::newRow("PAL row 1 at 25") << false << 1 << 25 << 7 << 17;
    QTest::newRow("NTSC row 1 at 6") << true << 1 << 6 << 1 << 8;
    QTest::newRow("PAL other at 12") << false << 2 << 12 << 3 << 9;
    QTest::newRow("NTSC other at 21") << true << 4 << 21 << 5 << 10;
    // The limit is that of the standard, so 26 fps has no range under PAL, while NTSC still has
    // one at 30.
    QTest::newRow("PAL past 25") << false << 0 << 26 << -1 << -1;
    QTest::newRow("NTSC past 30") << true << 0 << 31 << -1 << -1;
    QTest::newRow("frame rate 0") << false << 0 << 0 << -1 << -1;
}

void TestMainStreamRules::rangeTables()
{
    QFETCH(bool, ntsc);
    QFETCH(int, row);
    QFETCH(int, fps);
    QFETCH(int, first);
    QFETCH(int, last);
    QCOMPARE(bitrateRange(ntsc, row, fps), qMakePair(first, last));
}

void TestMainStreamRules::fixedRateTables_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("fps");
    QTest::addColumn<int>("kbps");
    QTest::newRow("row 0 at 25") << 0 << 25 << 2048;
    QTest::newRow("row 0 at 16") << 0 << 16 << 896;
    QTest::newRow("row 1 at 12") << 1 << 12 << 512;
    QTest::newRow("other at 1") << 3 << 1 << 32;
    QTest::newRow("not an explicit rate") << 0 << 3 << -1;
}

void TestMainStreamRules::fixedRateTables()
{
    QFETCH(int, row);
    QFETCH(int, fps);
    QFETCH(int, kbps);
    const int index = fixedRateIndex(row, fps);
    // fixedRateIndex() yields an index for bitrateKbps(), or a negative value when the rate is not
    // in the explicit list, as with 3 fps. The negative value is mapped to -1 here and never used
    // for a lookup.
    QCOMPARE(index < 0 ? -1 : bitrateKbps(index), kbps);
}

void TestMainStreamRules::bitrateLists_data()
{
    QTest::addColumn<Device>("d");
    QTest::addColumn<int>("modeRow");
    QTest::addColumn<int>("resolutionRow");
    QTest::addColumn<int>("fps");
    QTest::addColumn<QList<int>>("codes");
    // The row preselected in a freshly built list; it depends on the mode view and is not simply
    // the first.
    QTest::addColumn<int>("select");
    Device ntsc = device(0);
    ntsc.standard = 1;
    Device ed21 = device(0, kFamily3, 0, 0);
    ed21.edition21 = true;
    Device custom = device(0);
    custom.customSize = 2;
    QTest::newRow("PAL row 0 at 25") << device(0) << -1 << 0 << 25 << QList<int>{15, 16, 17, 18, 19, 20, 21} << 0;
    QTest::newRow("NTSC row 0 at 30") << ntsc << -1 << 0 << 30 << QList<int>{15, 16, 17, 18, 19, 20, 21} << 0;
    QTest::newRow("edition 21 PAL at 25") << ed21 << -1 << 0 << 25 << QList<int>{21} << 0;
    QTest::newRow("single-rate at 25") << singleRate() << -1 << 0 << 25 << QList<int>{8, 9, 10, 11, 12, 13} << 0;
    // Both views of m 7 use short fixed lists that do not depend on the range tables. They share
    // codes 25 and 26 but at different rows, so a row means nothing without its mode.
    QTest::newRow("m 7 mode-2 view: L3a") << device(7) << 0 << 0 << 25 << QList<int>{21, 25, 26} << 1;
    QTest::newRow("m 7 mode-3 view: L3b") << device(7) << 1 << 0 << 25 << QList<int>{25, 26, 27} << 0;
    QTest::newRow("m 5 mode-1 view: last") << device(5) << 0 << 0 << 25 << QList<int>{15, 16, 17, 18, 19, 20, 21} << 6;
    // The custom list applies on the last resolution row only: row 2 with the resolutionCount of 3
    // set in the test.
    QTest::newRow("custom last row, size 2") << custom << -1 << 2 << 25 << QList<int>{17, 21, 25, 26} << 0;
    QTest::newRow("family 2: L3b") << device(0, kFamily2, 0, 0) << -1 << 0 << 25 << QList<int>{25, 26, 27} << 0;
}

void TestMainStreamRules::bitrateLists()
{
    QFETCH(Device, d);
    QFETCH(int, modeRow);
    QFETCH(int, resolutionRow);
    QFETCH(int, fps);
    QFETCH(QList<int>, codes);
    QFETCH(int, select);
    Selection s;
    s.modeRow = modeRow;
    // The mode is looked up through its row, so row 0 on m 7 means mode 2. A modeRow of -1 stands
    // for no mode, and the guard avoids indexing a list that may be empty.
    s.mode = modeRow >= 0 ? modeList(d).at(modeRow).data : -1;
    s.resolutionRow = resolutionRow;
    s.resolutionCount = 3;
    // The row follows a list that starts at 1 fps, so 25 gives row 24, while fpsData carries the
    // rate itself.
    s.fpsRow = fps - 1;
    s.fpsData = fps;
    const BitrateList list = bitrateList(d, s);
    QVERIFY(!list.keep);
    QCOMPARE(datas(list.entries), codes);
    QCOMPARE(list.select, select);
}

void TestMainStreamRules::storedResolutionCodes_data()
{
    QTest::addColumn<Device>("d");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("code960");
    // -2 marks the rows that have a mode, for which shownResolutionRow() is not consulted.
    QTest::addColumn<int>("shownRow");
    QTest::newRow("general row 1") << device(0) << -1 << 1 << 1 << 0 << 1;
    // Rows and codes do not run in step: on m 9, row 3 stores 22 and row 4 stores 3. Storing the
    // row index as the code would be wrong here.
    QTest::newRow("m 9 row 4 (720P) stores 3") << device(9, kFamily0, 0, 0) << -1 << 4 << 3 << 0 << 4;
    QTest::newRow("m 9 row 3 stores 22") << device(9, kFamily0, 0, 0) << -1 << 3 << 22 << 0 << 3;
    QTest::newRow("m 8 row 2 stores 7") << device(8, kFamily0, 0, 0) << -1 << 2 << 7 << 0 << 2;
    QTest::newRow("m 8 row 3 stores 3") << device(8, kFamily0, 0, 0) << -1 << 3 << 3 << 0 << 3;
    QTest::newRow("m 8 family 5 row 1") << device(8, kFamily5, 0, 0) << -1 << 1 << 22 << 0 << 1;
    QTest::newRow("single-rate stores 2") << singleRate() << -1 << 0 << 2 << 0 << 0;
    QTest::newRow("mode 2 stores 3") << device(7) << 2 << 0 << 3 << 0 << -2;
    QTest::newRow("mode 3 stores 22") << device(7) << 3 << 0 << 22 << 0 << -2;
    // In mode 1 the choice goes to the 960 field (row 1 stores 9) and the ordinary resolution code
    // stays 0.
    QTest::newRow("mode 1 row 1 stores 960 code 9") << device(1) << 1 << 1 << 0 << 9 << -2;
}

void TestMainStreamRules::storedResolutionCodes()
{
    QFETCH(Device, d);
    QFETCH(int, mode);
    QFETCH(int, row);
    QFETCH(int, code);
    QFETCH(int, code960);
    QFETCH(int, shownRow);
    Selection s;
    s.mode = mode;
    s.modeRow = mode >= 0 ? 0 : -1;
    s.resolutionRow = row;
    // Both codes start at 0, so a field that storeResolution() leaves alone reads back as 0.
    QByteArray r = item(0, 1, 0);
    storeResolution(d, s, r);
    // Goes through uint8_t because char may be signed, and a code above 127 would come out
    // negative.
    QCOMPARE(int(uint8_t(r.at(MainStreamParam::ResolutionCode))), code);
    QCOMPARE(int(uint8_t(r.at(MainStreamParam::Resolution960))), code960);
    if (shownRow != -2)
        QCOMPARE(shownResolutionRow(d, code), shownRow);
    else if (mode == 1)
        QCOMPARE(modeResolutionRow(mode, code, code960), row);
}

void TestMainStreamRules::storedBitrateCodes_data()
{
    QTest::addColumn<Device>("d");
    QTest::addColumn<int>("resolutionRow");
    QTest::addColumn<int>("bitrateRow");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("code");
    Device level = device(0);
    level.edition10 = true;
    Device four = device(0);
    four.edition17 = true;
    Device custom = device(0);
    custom.customSize = 3;
    // A plain device matches the text of the entry: 768, 896, 1024 are codes 15, 16, 17. The text
    // 1000 matches none, so the previous code is kept.
    QTest::newRow("value 1024 stores 17") << device(0) << 0 << 2 << QStringLiteral("1024") << 17;
    QTest::newRow("value outside keeps") << device(0) << 0 << 0 << QStringLiteral("1000") << 5;
    // Level editions code the row through levelCodes(): 22, 23, 24 in general, so row 1 stores 23,
    // and 11, 12, 13 for the single-rate device, so row 2 stores 13.
    QTest::newRow("level edition row 1") << level << 0 << 1 << QString() << 23;
    QTest::newRow("level edition past the codes") << level << 0 << 4 << QString() << 4;
    QTest::newRow("single-rate level edition") << [] { Device d = singleRate(); d.edition11 = true; return d; }() << 0 << 2
                                               << QString() << 13;
    QTest::newRow("four-level row 3") << four << 0 << 3 << QString() << 25;
    // Here the row picks from a fixed list: L3a is 21, 25, 26 and L3b is 25, 26, 27, so L3a row 2
    // gives 26 and L3b row 0 gives 25.
    QTest::newRow("m 7 L3a row 2") << device(7) << 0 << 2 << QString() << 26;
    QTest::newRow("m 6 L3b row 0") << device(6) << 0 << 0 << QString() << 25;
    QTest::newRow("custom last row 4") << custom << 2 << 4 << QString() << 27;
    QTest::newRow("m 8 row 3 L3a") << device(8, kFamily0, 0, 0) << 3 << 0 << QString() << 21;
}

void TestMainStreamRules::storedBitrateCodes()
{
    QFETCH(Device, d);
    QFETCH(int, resolutionRow);
    QFETCH(int, bitrateRow);
    QFETCH(QString, text);
    QFETCH(int, code);
    Selection s;
    s.resolutionRow = resolutionRow;
    s.resolutionCount = 3;
    s.bitrateRow = bitrateRow;
    s.bitrateText = text;
    // The 5 is the code the record held before. Only the row with the text 1000 expects it back.
    QCOMPARE(int(storedBitrateCode(d, s, 5)), code);
}

void TestMainStreamRules::shownBitrateRows_data()
{
    QTest::addColumn<Device>("d");
    QTest::addColumn<int>("modeRow");
    QTest::addColumn<uint>("code");
    QTest::addColumn<int>("row");
    // Code 27 is no entry of L3a: the choice stays; L3b holds it at row 2.
    QTest::newRow("27 under L3a") << device(7) << 0 << 27u << -1;
    QTest::newRow("27 under L3b") << device(7) << 1 << 27u << 2;
    // At 25 fps the list holds codes 15 to 21, so 21 is row 21 - 15 = 6. A code the list lacks
    // falls back to row 0 here, unlike under L3a, where -1 is returned.
    QTest::newRow("value 2048 at 25 fps") << device(0) << -1 << 21u << 6;
    QTest::newRow("value not offered") << device(0) << -1 << 3u << 0;
    QTest::newRow("code past the value list") << device(0) << -1 << 24u << 0;
}

void TestMainStreamRules::shownBitrateRows()
{
    QFETCH(Device, d);
    QFETCH(int, modeRow);
    QFETCH(uint, code);
    QFETCH(int, row);
    Selection s;
    s.modeRow = modeRow;
    s.mode = modeRow >= 0 ? modeList(d).at(modeRow).data : -1;
    s.resolutionRow = 0;
    s.resolutionCount = 3;
    s.fpsRow = 24;
    s.fpsData = 25;
    s.haveItems = true;
    const BitrateList list = bitrateList(d, s);
    // The entries must come from the same device and selection as the lookup, because the row
    // returned is an index into that list.
    QCOMPARE(shownBitrateRow(d, s, code, list.entries), row);
}

void TestMainStreamRules::singleRateDevice()
{
    const Device d = singleRate();
    QCOMPARE(textIds(resolutionList(d)), QList<int>{274});
    Selection s;
    // Row 0 is the only resolution row here, yet it stores code 2: the row does not double as the
    // code.
    s.resolutionRow = 0;
    s.resolutionCount = 1;
    s.fpsRow = 0;
    s.fpsData = 25;
    QCOMPARE(kbpsOf(bitrateList(d, s).entries), (QList<int>{224, 256, 320, 384, 448, 512}));
    QByteArray r = item(0, 1);
    storeResolution(d, s, r);
    QCOMPARE(int(r.at(MainStreamParam::ResolutionCode)), 2);
    // The frame rate stored is the standard's whatever is chosen.
    QCOMPARE(storedFrameRate(d, s), 25);
    Device ntsc = d;
    ntsc.standard = 1;
    QCOMPARE(storedFrameRate(ntsc, s), 30);
    // The flag for the explicit list is optional, and a null pointer is accepted.
    QCOMPARE(datas(initialFrameRates(ntsc, nullptr)), QList<int>{30});
}

void TestMainStreamRules::levelCodesPerDevice()
{
    QCOMPARE(levelCodes(device(0)), (QList<int>{22, 23, 24}));
    QCOMPARE(levelCodes(singleRate()), (QList<int>{11, 12, 13}));
}

void TestMainStreamRules::frameBudget_data()
{
    // Each channel costs its frame rate times the weight of its code, and remaining is the budget
    // minus the sum. D1 weighs 4: 8 * 25 * 4 = 800, so a budget of 400 leaves -400. Exactly 0 left
    // still passes.
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("budget");
    QTest::addColumn<int>("budget960");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("code960");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("remaining");
    // Eight channels at 25 fps.
    QTest::newRow("D1 needs 800: 400 fails") << -1 << 400 << 0 << 0 << 0 << false << -400;
    QTest::newRow("D1 within 800") << 0 << 800 << 0 << 0 << 0 << true << 0;
    QTest::newRow("CIF weighs 1") << 0 << 200 << 0 << 2 << 0 << true << 0;
    // Mode 1 charges the 960 code against the 960 budget: code 7 weighs 1, so the eight channels
    // need 200. In the next row code 10 weighs 4 and needs 800 against 400, and the ample ordinary
    // budget of 8000 does not help.
    QTest::newRow("960 mode counts its own code") << 1 << 100 << 200 << 0 << 7 << true << 0;
    QTest::newRow("960 mode over its budget") << 1 << 8000 << 400 << 0 << 10 << false << -400;
    QTest::newRow("mode 2 always passes") << 2 << 0 << 0 << 0 << 0 << true << 0;
}

void TestMainStreamRules::frameBudget()
{
    QFETCH(int, mode);
    QFETCH(int, budget);
    QFETCH(int, budget960);
    QFETCH(int, code);
    QFETCH(int, code960);
    QFETCH(bool, ok);
    QFETCH(int, remaining);
    QList<QByteArray> items;
    for (int i = 0; i < 8; ++i)
        items << item(code, 25, code960);
    // The qualified name is required: inside this class a bare frameBudget would find the test
    // slot of the same name.
    const Budget b = MainStreamRules::frameBudget(mode, budget, budget960, items);
    QCOMPARE(b.ok, ok);
    // Mode 2 passes even with a budget of 0, and only the verdict matters there, so its remaining
    // value is left unchecked.
    if (mode != 2)
        QCOMPARE(b.remaining, remaining);
}

// The Q_OBJECT class is defined in a .cpp, so the generated .moc has to be included after it for
// its meta-object code to be compiled.
QTEST_MAIN(TestMainStreamRules)
#include "tst_mainstreamrules.moc"
