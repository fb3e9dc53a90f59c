/*
 * Turns a recorder's information record into the choices a main-stream form can offer, and turns
 * chosen rows back into the codes of a channel record. Device::from gathers the device traits
 * once; the list builders and converters then work from the Device, Selection or record bytes
 * passed in and keep no state between calls. List entries may carry a code or frame rate in data,
 * while other conversions rely on row position alone. Row order is therefore a contract between
 * functions: reordering a list also means changing those that interpret its rows. Many decisions
 * are ordered chains in which an earlier match hides later ones.
 */
#include "mainstreamrules.h"

#include "common/appconfig.h"
#include "common/uitexttable.h"
#include "device/session/zkdevinforecord.h"
#include "protocol/streamparams.h"

#include <array>

namespace MainStreamRules {

namespace {

namespace RuleParam = orvadex::rec::MainStreamParam;

// The position in this table is the bitrate code itself: 32 is code 0, 1024 is code 17 and 2048 is
// code 21. Inserting or moving a value would shift the meaning of stored codes and of the range
// tables below, which hold positions rather than Kbps.
constexpr std::array<int, kBitrateValues> kMainStreamRulesKbps = {32,  48,  64,  80,  96,  128, 160,  192,  224,  256,  320,
                                                   384, 448, 512, 640, 768, 896, 1024, 1280, 1536, 1792, 2048};

// Both ends are inclusive positions in the Kbps table, so {7, 17} offers 192 to 1024 Kbps.
struct Span
{
    uint8_t first;
    uint8_t last;
};
using RangeTable = std::array<Span, 30>;

// Rows by frame rate - 1; PAL tables end at 25 fps.
constexpr RangeTable kPalRow0 = {{{0, 6},   {2, 10},  {3, 13},  {5, 14},  {6, 16},  {6, 17},  {7, 18},  {8, 18},  {9, 19},
                                  {10, 20}, {10, 20}, {10, 21}, {11, 21}, {11, 21}, {11, 21}, {12, 21}, {13, 21}, {13, 21},
                                  {13, 21}, {14, 21}, {14, 21}, {14, 21}, {14, 21}, {14, 21}, {15, 21}}};
constexpr RangeTable kNtscRow0 = {{{0, 6},   {2, 10},  {3, 13},  {5, 14},  {6, 16},  {6, 17},  {7, 18},  {7, 18},
                                   {8, 18},  {8, 18},  {9, 19},  {9, 19},  {10, 20}, {10, 20}, {10, 21}, {11, 21},
                                   {11, 21}, {11, 21}, {12, 21}, {12, 21}, {12, 21}, {13, 21}, {13, 21}, {13, 21},
                                   {14, 21}, {14, 21}, {14, 21}, {14, 21}, {14, 21}, {15, 21}}};
constexpr RangeTable kPalRow1 = {{{0, 0},  {0, 3},  {0, 5},  {0, 6},  {1, 8},  {1, 9},  {1, 10}, {2, 10}, {2, 11},
                                  {3, 12}, {3, 12}, {3, 13}, {4, 13}, {4, 14}, {5, 14}, {5, 14}, {5, 15}, {5, 15},
                                  {5, 15}, {6, 16}, {6, 16}, {6, 16}, {6, 16}, {6, 17}, {7, 17}}};
constexpr RangeTable kNtscRow1 = {{{0, 0},  {0, 3},  {0, 5},  {0, 6},  {1, 8},  {1, 8},  {1, 9},  {1, 9},  {1, 10}, {2, 10},
                                   {2, 11}, {2, 11}, {2, 11}, {3, 12}, {3, 12}, {3, 12}, {3, 13}, {4, 13}, {4, 14}, {5, 14},
                                   {5, 14}, {5, 15}, {5, 15}, {5, 15}, {6, 16}, {6, 16}, {6, 16}, {6, 16}, {6, 17}, {7, 17}}};
constexpr RangeTable kPalOther = {{{0, 0}, {0, 1}, {0, 2}, {1, 3}, {1, 4},  {1, 5},  {2, 6},  {2, 7},  {2, 7},
                                   {3, 7}, {3, 8}, {3, 9}, {3, 9}, {4, 9},  {4, 10}, {4, 10}, {5, 11}, {5, 12},
                                   {5, 12}, {6, 12}, {6, 13}, {6, 13}, {7, 14}, {7, 15}, {8, 15}}};
constexpr RangeTable kNtscOther = {{{0, 0},  {0, 1},  {0, 2},  {1, 3},  {1, 3},  {1, 4},  {1, 5},  {2, 5},  {2, 6},  {2, 7},
                                    {2, 7},  {3, 7},  {3, 8},  {3, 8},  {3, 9},  {3, 9},  {4, 9},  {4, 9},  {4, 10}, {4, 10},
                                    {5, 10}, {5, 11}, {5, 12}, {6, 12}, {6, 13}, {6, 13}, {7, 13}, {7, 14}, {7, 15}, {8, 15}}};
// The PAL tables fill 25 of their 30 rows, and the language sets the remaining five to {0, 0}.
// That would read as an offer of 32 Kbps, so pastTable must reject 26 to 30 fps before a PAL row
// is used.
constexpr int kPalRows = 25;

// This array and the three below are parallel. 15 fps sits at position 7, where they hold 15, 14
// and 10, meaning 768, 640 and 320 Kbps. A rate added here needs a value at the same position in
// each of the others.
constexpr std::array<int, 13> kExplicitRates = {1, 2, 4, 6, 8, 10, 12, 15, 16, 18, 20, 22, 25};
constexpr std::array<int, 13> kFixedRow0 = {2, 5, 8, 10, 12, 13, 14, 15, 16, 17, 18, 19, 21};
constexpr std::array<int, 13> kFixedRow1 = {1, 3, 6, 9, 10, 12, 13, 14, 14, 15, 16, 16, 17};
constexpr std::array<int, 13> kFixedOther = {0, 1, 3, 5, 6, 8, 9, 10, 10, 11, 12, 12, 13};

// The single-rate device's one row of values: 224 .. 512 Kbps.
constexpr int kSingleRateFirst = 8;
constexpr int kSingleRateLast = 13;

constexpr int kText720 = 271;
constexpr int kText1080 = 272;
// Matched exactly against the selection's resolution text, so the branches using these two strings
// depend on the label and not on a row or code.
const QString k720 = QStringLiteral("720P");
const QString k1080 = QStringLiteral("1080P");

// A positive id makes label() look the text up; literal() passes 0 so that its own string is used.
// Data of -1 means the entry carries no code.
Entry text(int id, int data = -1) { return Entry{id, QString(), data}; }
Entry literal(const QString &s, int data = -1) { return Entry{0, s, data}; }

bool in(int v, std::initializer_list<int> set)
{
    for (int x : set)
        if (v == x)
            return true;
    return false;
}

// Lists that stand for codes above the value list.
Entries l3a() { return {text(267, 21), text(268, 25), text(269, 26)}; }
Entries l3b() { return {text(268, 25), text(269, 26), text(270, 27)}; }
// Sizes 1, 2 and 3 give the first three, four or five entries. Each list is a prefix of the
// longest one, so a row stands for the same code whatever the size: row 2 is code 25 in all three.
// Other sizes give an empty list.
Entries customList(int size)
{
    const Entries all = {literal(QStringLiteral("1024"), 17), text(267, 21), text(268, 25), text(269, 26), text(270, 27)};
    if (size < 1 || size > 3)
        return {};
    return all.mid(0, size + 2);
}

// Both ends are included and clamped to the table: 8 and 13 give 224, 256, 320, 384, 448 and 512.
// Each entry's data is its table position, not its row. A first above last gives an empty list.
Entries valueEntries(int first, int last)
{
    Entries out;
    for (int i = qMax(0, first); i <= last && i < kBitrateValues; ++i)
        out << literal(QString::number(kMainStreamRulesKbps[size_t(i)]), i);
    return out;
}

int rowOfData(const Entries &entries, int data)
{
    for (int i = 0; i < entries.size(); ++i)
        if (entries.at(i).data == data)
            return i;
    return -1;
}

// Code of a row of a code list; rows past its end store the row itself.
uint32_t codeAt(const Entries &list, int row)
{
    return row < list.size() ? uint32_t(list.at(row).data) : uint32_t(row);
}

// These three tests translate a row of the mode list back into a mode, following the order in
// modeList: for m 7, row 0 is mode 2 and row 1 is mode 3; for m 5, row 0 is mode 1 and row 1 is
// mode 2. Reordering modeList would break them. With no row chosen they are all false.
bool mode2View(const Device &d, const Selection &s)
{
    return s.modeRow >= 0 && ((d.m == 7 && s.modeRow == 0) || (d.m == 5 && s.modeRow == 1));
}
bool mode3View(const Device &d, const Selection &s)
{
    return s.modeRow >= 0 && (d.m == 6 || (d.m == 7 && s.modeRow == 1));
}
bool mode1View(const Device &d, const Selection &s) { return s.modeRow >= 0 && d.m == 5 && s.modeRow == 0; }

bool pastTable(bool ntsc, int fps) { return fps < 1 || fps > (ntsc ? 30 : kPalRows); }

} // namespace

// The type word is split in two: the low 32 bits become type and the high 32 bits family. kind is
// bits 40 to 43, which are also bits 8 to 11 of family, so the two overlap. Without an AppConfig
// instance the edition flags keep the values a new Device starts with.
Device Device::from(const ZKDevInfoRecord &info)
{
    Device d;
    const uint64_t word = info.typeWord();
    d.m = info.byte(kCapability);
    d.kind = int((word >> 40) & 0xF);
    d.family = uint32_t(word >> 32);
    d.type = uint32_t(word);
    d.standard = info.byte(kVideoStandard);
    d.frameRateCap = info.byte(kFrameRateCap);
    d.slowResolution = info.byte(kSlowResolution);
    d.customSize = info.byte(kCustomListSize);
    if (const AppConfig *config = AppConfig::instance()) {
        d.edition9 = config->flag(9);
        d.edition10 = config->flag(10);
        d.edition11 = config->flag(11);
        d.edition17 = config->flag(17);
        d.edition21 = config->flag(21);
    }
    return d;
}

QString Entry::label() const
{
    return text > 0 ? uiText(text) : literal;
}

QStringList labels(const Entries &entries)
{
    QStringList out;
    for (const Entry &e : entries)
        out << e.label();
    return out;
}

// Codes outside the table, such as the list codes 25 to 27, have no Kbps value and give -1.
int bitrateKbps(int code)
{
    return code >= 0 && code < kBitrateValues ? kMainStreamRulesKbps[size_t(code)] : -1;
}

// Rows other than 0 and 1, negative ones included, use the third table. PAL at 25 fps gives {15,
// 21} for row 0, {7, 17} for row 1 and {8, 15} for the others. The result holds table positions,
// and -1 in both means no offer.
QPair<int, int> bitrateRange(bool ntsc, int resolutionRow, int fps)
{
    // A frame rate outside the standard's rows offers nothing rather than a wrong row.
    if (pastTable(ntsc, fps))
        return {-1, -1};
    const RangeTable &t = resolutionRow == 0 ? (ntsc ? kNtscRow0 : kPalRow0)
                          : resolutionRow == 1 ? (ntsc ? kNtscRow1 : kPalRow1)
                                               : (ntsc ? kNtscOther : kPalOther);
    const Span s = t[size_t(fps - 1)];
    return {s.first, s.last};
}

// Looks for an exact rate, without rounding to a neighbour: 16 fps in row 1 gives 14, which is 640
// Kbps, while 5 fps is not in the list and gives -1.
int fixedRateIndex(int resolutionRow, int fps)
{
    for (size_t i = 0; i < kExplicitRates.size(); ++i)
        if (kExplicitRates[i] == fps)
            return resolutionRow == 0 ? kFixedRow0[i] : resolutionRow == 1 ? kFixedRow1[i] : kFixedOther[i];
    return -1;
}

// The position in this list is the row of the level choice. storedBitrateCode and shownBitrateRow
// both convert through it, so saving and showing stay in step.
QList<int> levelCodes(const Device &d)
{
    return d.singleRate() ? QList<int>{11, 12, 13} : QList<int>{22, 23, 24};
}

Entries resolutionList(const Device &d)
{
    Entries out;
    if (d.singleRate() || d.m == 2 || d.m == 3)
        out = {text(274)};
    else if (!in(d.m, {5, 8, 10}) && d.family25())
        out = {text(272)};
    else if (d.kind == 0 && in(d.m, {8, 10, 12})) {
        if (d.family == kFamily5 && d.m == 8)
            out = {text(271), text(272)};
        else if (d.m == 12)
            out = {text(278), text(279), text(277), text(271), literal(QStringLiteral("1080PCIF"))};
        else
            out = {text(278), text(279), text(277), text(271)};
    } else
        out = {text(275), text(276), text(274)};
    // Runs after the chain and replaces its result, so for kind 0 this list wins whatever was
    // picked above. Its five rows line up with codes 10, 9, 7, 22 and 3 in storeResolution and
    // shownResolutionRow.
    if (d.kind == 0 && d.m == 9)
        out = {text(278), text(279), text(277), text(272), text(271)};
    return out;
}

// The data of each entry is the mode number that the mode functions below take. For m 6 there is
// one entry, mode 3, although modeListShown is false for it: the mode applies without being
// offered as a choice.
Entries modeList(const Device &d)
{
    switch (d.m) {
    case 1:
        return d.family == kFamily5 ? Entries{text(271, 2), text(272, 3)} : Entries{text(275, 0), text(273, 1)};
    case 5:
        return {text(273, 1), text(271, 2)};
    case 7:
        return {text(271, 2), text(272, 3)};
    case 6:
        return {text(272, 3)};
    default:
        return {};
    }
}

bool modeListShown(const Device &d)
{
    return in(d.m, {1, 5, 7});
}

int modeLabelText(const Device &d)
{
    return d.m == 1 && d.family != kFamily5 ? 256 : 265;
}

// A cap byte of 2 limits the rate to 15 fps except for m 2 and 5; other cap values have no effect
// here.
int maxFrameRate(const Device &d)
{
    if (d.frameRateCap == 2 && d.m != 2 && d.m != 5)
        return 15;
    return d.ntsc() ? 30 : 25;
}

// Row plus one equals the rate only when first is 1. The single-rate list, such as 25 to 25, holds
// its rate at row 0, which is why storedFrameRate handles that device before looking at the row.
Entries frameRates(int first, int last)
{
    Entries out;
    for (int f = first; f <= last; ++f)
        out << literal(QString::number(f), f);
    return out;
}

Entries explicitFrameRates()
{
    Entries out;
    for (int f : kExplicitRates)
        out << literal(QString::number(f), f);
    return out;
}

// Tells the caller through explicitFlag which kind of list came back. In the explicit list row 7
// is 15 fps, so code that counts row plus one would read 8; the flag has to travel on in the
// Selection for the rate to be understood. The flag is cleared first, so each early return leaves
// it false.
Entries initialFrameRates(const Device &d, bool *explicitFlag)
{
    if (explicitFlag)
        *explicitFlag = false;
    const int max = maxFrameRate(d);
    if (d.singleRate())
        return frameRates(max, max);
    // These three types get the full range even in an explicit edition, so the test must come
    // before the explicit branch.
    const bool allRates = d.family == kFamily0 && in(int(d.type), {0x20300, 0x20301, 0x1020300});
    if (allRates || !d.explicitEdition())
        return frameRates(1, max);
    if (d.standard == 0 && d.family >= kFamily0 && d.family <= kFamily3) {
        if (explicitFlag)
            *explicitFlag = true;
        return explicitFrameRates();
    }
    if (d.ntsc())
        return frameRates(1, max);
    return {};
}

// Mode -1 stands for no mode and shares the list of mode 0. In mode 1 both editions and both
// standards keep one row order, which storeResolution writes as codes 10, 9 and 7 for rows 0, 1
// and 2. Modes 2 and 3 have a single resolution.
Entries modeResolutionList(const Device &d, int mode)
{
    switch (mode) {
    case -1:
    case 0:
        return {text(275), text(276), text(274)};
    case 1:
        if (d.levelEdition())
            return d.standard == 0 ? Entries{literal(QStringLiteral("960*576")), literal(QStringLiteral("960*288")),
                                             literal(QStringLiteral("480*288"))}
                                   : Entries{literal(QStringLiteral("960*480")), literal(QStringLiteral("960*240")),
                                             literal(QStringLiteral("480*240"))};
        return {text(278), text(279), text(277)};
    case 2:
        return {text(271)};
    case 3:
        return {text(272)};
    default:
        return {};
    }
}

// Without a mode, or in mode 0, the resolution code is itself the row. Mode 1 reads the separate
// 960 code: 9 is row 1, 7 is row 2, and anything else, 10 included, is row 0.
int modeResolutionRow(int mode, int resolutionCode, int resolution960)
{
    switch (mode) {
    case -1:
    case 0:
        return resolutionCode;
    case 1:
        return resolution960 == 9 ? 1 : resolution960 == 7 ? 2 : 0;
    default:
        return 0;
    }
}

int modeMaxFrameRate(const Device &d, int mode)
{
    return mode == 3 ? 15 : (d.ntsc() ? 30 : 25);
}

// The count check matters: for an empty list with no row chosen, -1 would equal count minus one
// and pass as the last row.
bool customLast(const Device &d, const Selection &s)
{
    return d.customSize != 0 && s.resolutionCount > 0 && s.resolutionRow == s.resolutionCount - 1;
}

// The first matching rule decides the list. Fixed code lists look up the loaded code when records
// are present and otherwise use the fallback row: row 1 in the mode 2 view, row 0 elsewhere. Where
// keep is set, entries stays empty and gives no replacement list. The final branch computes a list
// from standard, resolution and frame rate.
BitrateList bitrateList(const Device &d, const Selection &s)
{
    BitrateList out;
    auto byCode = [&](const Entries &list, int otherwise) {
        out.entries = list;
        const int row = s.haveItems ? rowOfData(list, int(s.code)) : -1;
        out.select = row >= 0 ? row : otherwise;
    };
    // A new list starts at its first entry; a code it does not hold leaves that choice.
    if (mode2View(d, s)) {
        byCode(l3a(), 1);
    } else if (customLast(d, s)) {
        byCode(customList(d.customSize), 0);
    } else if (d.fourLevelEdition()) {
        out.keep = true;
        // Codes 22 to 25 are the four rows 0 to 3; any other code, or no records, gives -1.
        out.select = s.haveItems && s.code >= 22 && s.code <= 25 ? int(s.code) - 22 : -1;
    } else if (mode3View(d, s) || (!in(d.m, {1, 5, 8, 9, 10}) && d.family25())) {
        byCode(l3b(), 0);
    } else if (d.m == 1 && d.family == kFamily5) {
        byCode(l3a(), 0);
    } else if (in(d.m, {10, 12}) && s.resolutionText == k720) {
        byCode(l3a(), 0);
    } else if (d.m == 8 && d.family == kFamily5) {
        if (s.resolutionText == k720)
            byCode(l3a(), 0);
        else if (s.resolutionText == k1080)
            byCode(l3b(), 0);
        else
            out.keep = true;
    } else {
        // Holds the rate minus one. An explicit list skips rates, so its data must be used: row 7
        // carries 15 and gives 14, where the row alone would give 7.
        const int f = s.explicitFlag ? s.fpsData - 1 : s.fpsRow;
        // These devices offer one resolution, so their row is 0, which would pick the tables of
        // the first resolution. Forcing 2 picks the third table, in agreement with the code 2 that
        // storeResolution writes for them.
        const int r = d.singleRate() || d.m == 2 || d.m == 3 ? 2 : s.resolutionRow;
        if (d.levelEdition()) {
            out.keep = true;
            return out;
        }
        if (s.fpsRow < 0)
            return out; // no frame rate chosen: an empty list
        const int fps = f + 1;
        const bool fixedPal = d.edition21 || (d.edition9 && !(d.family == kFamily5 && in(int(d.type), {0x50206, 0x70103})));
        if (d.standard == 0 && d.explicitEdition() && fixedPal) {
            const int i = fixedRateIndex(r, fps);
            if (i >= 0)
                out.entries = valueEntries(i, i);
        } else if (d.ntsc() && d.explicitEdition()) {
            // Only the top of the range is offered, as a single value: row 1 at 30 fps has the
            // range {7, 17} and offers just 1024 Kbps.
            const QPair<int, int> range = bitrateRange(true, r, fps);
            if (range.second >= 0)
                out.entries = valueEntries(range.second, range.second);
        } else if (d.standard == 0 || d.ntsc()) {
            QPair<int, int> range{-1, -1};
            if (r == 0 || r == 1) {
                range = bitrateRange(d.ntsc(), r, fps);
            } else if (r == 3) {
                // customList is empty for sizes outside 1 to 3, so those fall back to the
                // three-entry list.
                out.entries = in(d.customSize, {1, 2, 3}) ? customList(d.customSize) : l3a();
            } else if (d.singleRate()) {
                range = {kSingleRateFirst, kSingleRateLast};
            } else {
                range = bitrateRange(d.ntsc(), r, fps);
            }
            if (range.first >= 0)
                out.entries = valueEntries(range.first, range.second);
        }
        // The loaded code plays no part in this choice; shownBitrateRow finds the row for it. The
        // mode 1 view starts at the highest bitrate, the others at the lowest, and -1 marks an
        // empty list.
        out.select = out.entries.isEmpty() ? -1 : mode1View(d, s) ? int(out.entries.size()) - 1 : 0;
    }
    return out;
}

// A single-rate device ignores the selection and stores 25 or 30 by its standard. Otherwise -1
// means no rate is chosen. Explicit lists give the rate from data, except in resolution row 3,
// where the rate is counted as row plus one.
int storedFrameRate(const Device &d, const Selection &s)
{
    if (d.singleRate())
        return d.standard == 0 ? 25 : 30;
    if (s.fpsRow < 0)
        return -1;
    if (s.explicitFlag && s.resolutionRow != 3)
        return s.fpsData;
    return s.fpsRow + 1;
}

uint32_t storedBitrateCode(const Device &d, const Selection &s, uint32_t current)
{
    const int row = s.bitrateRow;
    if (row < 0)
        return current; // nothing chosen: the loaded code stays
    const bool last = customLast(d, s);
    // Only the codes are read here, so the labels are left empty. The order follows customList,
    // whose shorter lists are prefixes of this one, so the size need not be known.
    const Entries custom = {literal(QString(), 17), literal(QString(), 21), literal(QString(), 25),
                            literal(QString(), 26), literal(QString(), 27)};
    if (d.fourLevelEdition())
        return uint32_t(row + 22);
    if (d.levelEdition()) {
        const QList<int> codes = levelCodes(d);
        return row < codes.size() ? uint32_t(codes.at(row)) : uint32_t(row);
    }
    if (d.m == 7 && !last)
        return codeAt(l3a(), row);
    if (last)
        return codeAt(custom, row);
    if (d.m == 6 || (!in(d.m, {1, 5, 8, 9, 10}) && d.family25()))
        return codeAt(l3b(), row);
    if (d.m == 1 && d.family == kFamily5)
        return codeAt(l3a(), row);
    if (in(d.m, {8, 10, 12}) && s.resolutionRow == 3)
        return codeAt(l3a(), row);
    if (d.m == 8 && d.family == kFamily5) {
        if (s.resolutionText == k720)
            return codeAt(l3a(), row);
        if (s.resolutionText == k1080)
            return codeAt(l3b(), row);
        return uint32_t(row);
    }
    if (d.m == 9 && s.resolutionRow > 2)
        return codeAt(custom, row);
    // Plain value lists begin anywhere in the table, so the row says nothing about the code and
    // the shown number is looked up instead: 1024 gives 17. Text that is no number, or a number
    // not in the table, keeps the loaded code.
    bool ok = false;
    const int kbps = s.bitrateText.toInt(&ok);
    for (int i = 0; ok && i < kBitrateValues; ++i)
        if (kMainStreamRulesKbps[size_t(i)] == kbps)
            return uint32_t(i);
    return current;
}

// Writes one byte of the channel record. Mode 1 changes only the 960 field and leaves the ordinary
// resolution code as loaded. Modes 2 and 3 write their code even with no row chosen, because the
// mode alone fixes the resolution.
void storeResolution(const Device &d, const Selection &s, QByteArray &item)
{
    // A record too short to hold the field is left unchanged, since assigning past the end could
    // grow the array or fail.
    auto set = [&item](int offset, int value) {
        if (offset < item.size())
            item[offset] = char(uint8_t(value));
    };
    const int r = s.resolutionRow;
    if (r < 0 && s.mode != 2 && s.mode != 3)
        return; // nothing chosen: the loaded code stays
    if (s.mode == 2)
        set(RuleParam::ResolutionCode, 3);
    else if (s.mode == 3)
        set(RuleParam::ResolutionCode, 22);
    else if (!in(d.m, {5, 8, 9, 10}) && d.family25())
        set(RuleParam::ResolutionCode, 22);
    else if (s.mode == 1)
        set(RuleParam::Resolution960, r == 1 ? 9 : r == 2 ? 7 : 10);
    else if (d.m == 8 && d.family == kFamily5)
        set(RuleParam::ResolutionCode, r == 0 ? 3 : 22);
    else if (in(d.m, {8, 10, 12}))
        set(RuleParam::ResolutionCode, r == 0 ? 10 : r == 1 ? 9 : r == 2 ? 7 : 3);
    else if (d.m == 9) {
        // Indexing is in bounds because a negative row has already returned above and the check
        // below stops rows past the fifth.
        constexpr int codes[] = {10, 9, 7, 22, 3};
        if (r < 5)
            set(RuleParam::ResolutionCode, codes[r]);
    } else if (d.singleRate() || d.m == 2 || d.m == 3)
        set(RuleParam::ResolutionCode, 2);
    else
        set(RuleParam::ResolutionCode, r);
}

// Turns a stored resolution code into a row of the list without modes. Devices with one resolution
// give row 0 whatever the code. For m values outside the special cases the code comes back as the
// row, with no upper limit applied.
int shownResolutionRow(const Device &d, int code)
{
    int row;
    if (!in(d.m, {8, 10}) && d.family25())
        row = 0;
    else if (d.singleRate() || d.m == 2 || d.m == 3)
        row = 0;
    else if (!in(d.m, {8, 10, 12}))
        row = code;
    else if (d.m == 8 && d.family == kFamily5)
        row = code == 22 ? 1 : 0;
    else
        row = code == 10 ? 0 : code == 9 ? 1 : code == 7 ? 2 : 3;
    // Overrides the row found above, because the order of this list is its own: code 22 is row 3
    // and code 3 is row 4. An unknown code keeps the earlier result.
    if (d.m == 9) {
        switch (code) {
        case 10: row = 0; break;
        case 9: row = 1; break;
        case 7: row = 2; break;
        case 22: row = 3; break;
        case 3: row = 4; break;
        default: break;
        }
    }
    return row;
}

// Finds the row of a loaded bitrate code in the list now shown. Level editions go by position,
// code lists by the entries' data, and plain value lists by their label.
int shownBitrateRow(const Device &d, const Selection &s, uint32_t code, const Entries &shown)
{
    const bool last = customLast(d, s);
    const int byCode = rowOfData(shown, int(code));
    if (d.levelEdition()) {
        const int at = int(levelCodes(d).indexOf(int(code)));
        return at; // -1: not a level code, the choice stays
    }
    if (d.fourLevelEdition())
        return int(code) - 22;
    const bool codeList = (d.m == 7 && !last) || d.m == 6 || (!last && !in(d.m, {1, 5, 8, 9, 10}) && d.family25())
                          || (d.m == 1 && d.family == kFamily5) || (!last && in(d.m, {8, 10, 12}) && s.resolutionRow == 3)
                          || (d.m == 8 && d.family == kFamily5 && (s.resolutionText == k720 || s.resolutionText == k1080))
                          || (d.m == 9 && s.resolutionRow > 2);
    if (codeList)
        return byCode;
    // The custom list gets no row from here; bitrateList picks its row from the loaded code when
    // it builds that list.
    if (last)
        return -1;
    if (code >= uint32_t(kBitrateValues))
        return 0;
    // The shown list may start partway through the table, so the code cannot serve as a row. Code
    // 17 in a list running from 192 to 1024 matches the label 1024 at row 10. A value missing from
    // the list falls back to row 0.
    const QString value = QString::number(kMainStreamRulesKbps[size_t(code)]);
    for (int i = 0; i < shown.size(); ++i)
        if (shown.at(i).label() == value)
            return i;
    return 0;
}

// Adds up frame rate times weight over the channel records. With a budget of 100, one channel at
// 25 fps and code 0 costs 25 * 4 = 100 and still passes with 0 remaining; a second at 1 fps and
// code 2 brings remaining to -1 and ok to false. Modes 2 and 3 are not summed and return a fresh
// Budget.
Budget frameBudget(int mode, int budget, int budget960, const QList<QByteArray> &items)
{
    Budget out;
    if (mode == 2 || mode == 3)
        return out;
    const bool in960 = mode == 1;
    out.budget = in960 ? budget960 : budget;
    const int field = in960 ? RuleParam::Resolution960 : RuleParam::ResolutionCode;
    int sum = 0;
    for (const QByteArray &item : items) {
        // Both bytes must exist before they are read, so a record too short for either one adds
        // nothing to the sum.
        if (item.size() <= RuleParam::FrameRate || item.size() <= field)
            continue;
        // The cast keeps bytes above 127 from turning negative where char is signed, which would
        // otherwise lower the sum.
        const int code = uint8_t(item.at(field));
        const int weight = code == 0 || code == 1 || code == 9 || code == 10 ? 4 : 1;
        sum += uint8_t(item.at(RuleParam::FrameRate)) * weight;
    }
    out.remaining = out.budget - sum;
    out.ok = out.remaining >= 0;
    return out;
}

} // namespace MainStreamRules
