#pragma once
// Which page buttons the configuration menu offers for one device, in which group and order.
// GUI-free: the dialog turns the plan into buttons; tests check it against device records.
#include "changetracking.h"

#include <QString>
#include <QVector>

#include <array>
#include <cstdint>

class ZKDevInfoRecord;

namespace RemoteConfig {

enum MenuGroup {
    DisplayGroup = 0,
    RecordGroup,
    CaptureGroup,
    NetworkGroup,
    AlarmGroup,
    DeviceGroup,
    SystemGroup,
    AdvancedGroup,
    AnalysisGroup,
    kMenuGroupCount = 10
};

// Device-information bytes and words the menu reads.
namespace Rec {
constexpr int kTotalChannels = 166;
constexpr int kAlarmInputs = 168;
constexpr int kPasswordLock = 173;
constexpr int kNoMobile = 223;
constexpr int kCap228 = 228;
constexpr int kCap229 = 229;
constexpr int kCap230 = 230;
constexpr int kCap232 = 232;
constexpr int kModel = 234;
constexpr int kHybridNibble = 244;
constexpr int kAnalogChannels = 245;
constexpr int kRemoteLogSearch = 286;
constexpr int kAnalytics = 416;
constexpr int kPirWord = 432;
constexpr int kPirVariant = 461;
} // namespace Rec

constexpr uint8_t kDisplayModel = '2';
constexpr uint32_t kTypeCamera0406 = 0x5A4B0406u;

// What the menu rules read: the record, two values of the device's media-port reply, the
// device's automatic-upgrade flag and the edition flags.
struct MenuInputs
{
    const ZKDevInfoRecord *record = nullptr;
    int sdcardPageShow = -1;   // -1 until the device answered
    bool chineseLanguage = false;
    bool autoUpgrade = false;
    std::array<bool, 69> editionFlags{};
};

struct MenuPlan
{
    int kind = 0;              // kind 6 counts as 0
    uint8_t modelByte = 0;
    int channelCount = 0;
    bool displayVariant = false;
    std::array<QString, kPageCount> texts;
    std::array<int, kPageCount> group;       // -1: in no group
    std::array<bool, kPageCount> visible{};  // added to its group and not hidden
    std::array<QVector<int>, kMenuGroupCount> order; // buttons of each group as added
    std::array<bool, kMenuGroupCount> groupShown{};
    QString tooltips[kPageCount];

    bool offered(int index) const { return index >= 0 && index < kPageCount && visible[size_t(index)] && group[size_t(index)] >= 0; }
    // The offered buttons of a group, in order.
    QVector<int> offeredIn(int groupIndex) const;
};

// Kind of the type word (bits 40 to 43), with 6 read as 0 as the menu does.
int menuKind(const ZKDevInfoRecord &record);

MenuPlan planMenu(const MenuInputs &inputs);

} // namespace RemoteConfig
