#pragma once
// What a classic recorder offers on its main stream. The device does not list its resolutions,
// frame rates or bitrates: they follow from its resolution capability code, family, type, video
// standard, a few more information bytes and the edition. Every rule here is a plain function of
// those facts and of what the page's lists currently show.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <cstdint>

class ZKDevInfoRecord;

namespace MainStreamRules {

// Information-record bytes the rules read.
constexpr int kFrameBudget = 164;    // u16
constexpr int kVideoStandard = 167;  // 0 PAL, 1 NTSC
constexpr int kOptionChannels = 174;
constexpr int kFrameRateCap = 184;   // 2: 15 fps
constexpr int kCapability = 222;
constexpr int kFrameBudget960 = 226; // u16
constexpr int kSlowResolution = 241;
constexpr int kCustomListSize = 246;

constexpr int kBitrateValues = 22;
constexpr uint32_t kFamily0 = 0x5A4B0000u;
constexpr uint32_t kFamily2 = 0x5A4B0002u;
constexpr uint32_t kFamily3 = 0x5A4B0003u;
constexpr uint32_t kFamily5 = 0x5A4B0005u;

// The facts the rules depend on.
struct Device
{
    int m = 0;           // resolution capability code
    int kind = 0;        // 6 counts as any kind but 0
    uint32_t family = 0; // high half of the type word
    uint32_t type = 0;   // low half
    int standard = 0;
    int frameRateCap = 0;
    int slowResolution = 0;
    int customSize = 0;
    bool edition9 = false;
    bool edition10 = false;
    bool edition11 = false;
    bool edition17 = false;
    bool edition21 = false;

    // From an information record and the running edition.
    static Device from(const ZKDevInfoRecord &info);

    bool ntsc() const { return standard == 1; }
    bool singleRate() const { return family == kFamily0 && type == 0x10300u; }
    bool levelEdition() const { return edition10 || edition11; }
    bool fourLevelEdition() const { return edition17; }
    bool explicitEdition() const { return edition21 || edition9; }
    bool family25() const { return family == kFamily2 || family == kFamily5; }
};

// A list entry: a UI text or a literal, and the value it stands for (item data).
struct Entry
{
    int text = 0;
    QString literal;
    int data = -1;
    QString label() const;
    bool operator==(const Entry &o) const { return text == o.text && literal == o.literal && data == o.data; }
};
using Entries = QList<Entry>;

// Labels of a list, for tests and the pages.
QStringList labels(const Entries &entries);

// Kbps of a bitrate code of the value list; -1 outside it.
int bitrateKbps(int code);
// Value-list indexes {first, last} the range table of the standard offers for a resolution row
// (0, 1 or any other) at a frame rate; {-1, -1} outside the table.
QPair<int, int> bitrateRange(bool ntsc, int resolutionRow, int fps);
// The one value-list index the fixed-rate table of a resolution row gives at an explicit frame
// rate; -1 for any other frame rate.
int fixedRateIndex(int resolutionRow, int fps);
// The level codes of the level editions.
QList<int> levelCodes(const Device &d);

Entries resolutionList(const Device &d);
Entries modeList(const Device &d); // data = mode
bool modeListShown(const Device &d);
int modeLabelText(const Device &d);
int maxFrameRate(const Device &d);
Entries frameRates(int first, int last);
Entries explicitFrameRates();
// The first frame-rate list; explicitFlag tells whether it is the explicit list.
Entries initialFrameRates(const Device &d, bool *explicitFlag);
// The resolution list of a resolution mode (-1: none) and the row a channel shows in it.
Entries modeResolutionList(const Device &d, int mode);
int modeResolutionRow(int mode, int resolutionCode, int resolution960);
// Highest frame rate while a mode is chosen (the frame-rate list of the mode rules).
int modeMaxFrameRate(const Device &d, int mode);

// The lists' state the bitrate list and the conversions read.
struct Selection
{
    int modeRow = -1;        // resolution-mode list row, -1 none
    int mode = -1;           // its item data
    int resolutionRow = -1;
    int resolutionCount = 0;
    QString resolutionText;
    int fpsRow = -1;
    int fpsData = 0;         // item data of the frame-rate entry (explicit list)
    bool explicitFlag = false;
    int bitrateRow = -1;
    QString bitrateText;
    bool haveItems = false;
    uint32_t code = 0;       // the channel's bitrateCode
};

bool customLast(const Device &d, const Selection &s);

// The bitrate list for a selection: keep = the list stays as it is; otherwise the entries.
// select: the row to choose; -1 leaves the choice alone.
struct BitrateList
{
    bool keep = false;
    Entries entries;
    int select = -1;
};
BitrateList bitrateList(const Device &d, const Selection &s);

// Stored values of a channel from the lists.
int storedFrameRate(const Device &d, const Selection &s); // -1: keep
uint32_t storedBitrateCode(const Device &d, const Selection &s, uint32_t current);
// Writes resolutionCode or resolution960 into a 24-byte record.
void storeResolution(const Device &d, const Selection &s, QByteArray &item);

// Rows shown for a channel's record.
int shownResolutionRow(const Device &d, int resolutionCode); // -1 none
// The bitrate row of a code in the shown list; -1 leaves the choice alone.
int shownBitrateRow(const Device &d, const Selection &s, uint32_t code, const Entries &shown);

// The frame budget over every channel's record.
struct Budget
{
    bool ok = true;
    int budget = 0;
    int remaining = 0;
};
Budget frameBudget(int mode, int budget, int budget960, const QList<QByteArray> &items);

} // namespace MainStreamRules
