/*
 * Works out from one device record and a few settings which page buttons the configuration menu
 * offers, in which group and order and under which text. planMenu first decodes the record into
 * local values, then goes through the groups in menu order and lets Builder write its decisions
 * into the MenuPlan. Later calls override earlier ones, so the sequence is part of the rules: an
 * add after a hide shows the button again and moves it to the end of its group. Brand texts and
 * group visibility come last, once the buttons are settled. offeredIn then reads the finished
 * plan.
 */
#include "remotemenuplan.h"

#include "common/uitexttable.h"
#include "device/session/zkdevinforecord.h"
#include "remotepagetable.h"

#include <QDebug>

namespace RemoteConfig {

namespace {

// Each type code is tested together with one low word, so a match covers all 64 bits of the type
// word. The kind is the 6 in 0x5A4B0605, which menuKind turns into 0.
constexpr uint32_t kTypeDvr0605 = 0x5A4B0605u;
constexpr uint32_t kTypeDvr0602 = 0x5A4B0602u;
constexpr uint32_t kLowWord50303 = 0x50303u;
constexpr uint32_t kLowWord50300 = 0x50300u;
constexpr uint32_t kPirBit = 0x1000u;
// The zero-channel page's own name.
constexpr int kTextZeroChannel = 398;

// Edition flags the menu reads.
constexpr int kFlagBranded = 18;
constexpr int kFlagCloudMenu = 44;
constexpr int kFlagDisplay = 59;
constexpr int kFlagNoCloud = 67;

// Hiding changes visibility alone: a hidden button keeps its text, group and place in the order,
// so show can bring it back where it was.
class Builder
{
public:
    explicit Builder(MenuPlan &plan) : m_plan(plan)
    {
        // The group array has no initialiser of its own; without this fill, a button that is never
        // added would have an indeterminate group.
        m_plan.group.fill(-1);
        m_plan.visible.fill(false);
    }

    void add(int button, int textId, int groupIndex) { add(button, uiText(textId), groupIndex); }
    void add(int button, const QString &text, int groupIndex)
    {
        // Clearing the button from each list first keeps it in one group, once. Neither index is
        // checked: button must be below kPageCount and groupIndex below kMenuGroupCount.
        for (QVector<int> &g : m_plan.order)
            g.removeAll(button);
        m_plan.texts[size_t(button)] = text;
        m_plan.group[size_t(button)] = groupIndex;
        m_plan.order[size_t(groupIndex)].append(button);
        m_plan.visible[size_t(button)] = true;
    }
    void hide(std::initializer_list<int> buttons)
    {
        for (int b : buttons)
            m_plan.visible[size_t(b)] = false;
    }
    // Needs an earlier add: a button without a group is not offered even when visible.
    void show(int button) { m_plan.visible[size_t(button)] = true; }

private:
    MenuPlan &m_plan;
};

} // namespace

QVector<int> MenuPlan::offeredIn(int groupIndex) const
{
    QVector<int> out;
    if (groupIndex < 0 || groupIndex >= kMenuGroupCount)
        return out;
    // Hidden buttons are still listed in the order, so visibility has to be tested here.
    for (int b : order[size_t(groupIndex)])
        if (visible[size_t(b)])
            out.append(b);
    return out;
}

int menuKind(const ZKDevInfoRecord &record)
{
    const int kind = record.kind();
    return kind == 6 ? 0 : kind;
}

MenuPlan planMenu(const MenuInputs &in)
{
    MenuPlan p;
    Builder b(p);
    static const ZKDevInfoRecord empty;
    const ZKDevInfoRecord &r = in.record ? *in.record : empty;
    // An index outside the flag array reads as not set.
    auto flag = [&](int n) { return n >= 0 && n < int(in.editionFlags.size()) && in.editionFlags[size_t(n)]; };

    const uint64_t typeWord = r.typeWord();
    const uint32_t typeCode = uint32_t(typeWord >> 32);
    const uint32_t lowWord = uint32_t(typeWord);
    // Only the low four bits count: 0x21 gives 1.
    const int nibble = r.byte(Rec::kHybridNibble) & 0x0F;
    const int analog = r.byte(Rec::kAnalogChannels);
    const int alarmInputs = r.byte(Rec::kAlarmInputs);
    const uint8_t b228 = r.byte(Rec::kCap228);
    const uint8_t b229 = r.byte(Rec::kCap229);
    const uint8_t b230 = r.byte(Rec::kCap230);
    const uint8_t b416 = r.byte(Rec::kAnalytics);
    const bool pir = (r.word(Rec::kPirWord) & kPirBit) != 0;
    // Not answered yet (-1) acts like any value other than 1: on kind 4, pages 3, 4 and 17 stay
    // hidden until a plan is made with 1.
    const int sd = in.sdcardPageShow;

    // Steps 1 and 2.
    p.modelByte = r.byte(Rec::kModel);
    const int kind = menuKind(r);
    p.kind = kind;
    p.channelCount = r.byte(Rec::kTotalChannels);
    const int total = p.channelCount;
    const bool disp = flag(kFlagDisplay) || p.modelByte == kDisplayModel;
    p.displayVariant = disp;
    const bool kind34 = kind == 3 || kind == 4;

    // Display group.
    b.add(48, 2116, DisplayGroup);
    // Page 48 survives only for kind 0 with nibble 1, and not on the two exact type words.
    if ((typeCode == kTypeDvr0605 && lowWord == kLowWord50303) || (typeCode == kTypeDvr0602 && lowWord == kLowWord50300)
        || nibble != 1 || kind != 0)
        b.hide({48});
    // Kind 4 gets 35 alone; kind 3, or nibble 1 on another kind, gets both 1 and 35. For kind 0,
    // nibble 2 gives 1 without 35, and nibble 0 gives neither.
    if (kind34 || nibble == 1) {
        b.add(1, 616, DisplayGroup);
        b.add(35, 1799, DisplayGroup);
        if (kind == 4)
            b.hide({1});
    } else {
        b.hide({35});
        if (nibble != 0)
            b.add(1, 616, DisplayGroup);
        else
            b.hide({1});
    }
    // All channels are analog, for example 16 of 16. This must follow the adds above, which would
    // show the buttons again.
    if (analog == total)
        b.hide({48, 1, 35});
    // The stream-address table serves IP channels: a recorder without any has no use for it.
    if (disp && analog != total)
        b.add(60, 2200, DisplayGroup);
    else
        b.hide({60});
    b.add(0, 615, DisplayGroup);
    if (disp) {
        if (kind34 && (b229 & 0x02))
            b.hide({18});
        else
            b.add(18, 631, DisplayGroup);
        b.add(58, 1182, DisplayGroup);
        if (pir)
            b.add(67, 2288, DisplayGroup);
        else
            b.hide({67});
    } else {
        b.hide({58, 67});
    }
    b.add(2, 618, DisplayGroup);
    b.add(44, QStringLiteral("ROI"), DisplayGroup);
    if (!(kind == 4 && typeCode == kTypeCamera0406))
        b.hide({44});

    // Record and capture groups.
    if (!disp) {
        // Pages 3 and 4 lead the group here, while the display variant adds them after 5, 8 and 9.
        // The order follows the adds, so merging the two blocks would change one of the menus.
        b.add(3, 619, RecordGroup);
        b.add(4, 620, RecordGroup);
        if (kind == 4 && sd != 1)
            b.hide({4, 3});
    }
    b.add(5, 621, RecordGroup);
    if (kind34 || nibble == 1) {
        b.add(8, 624, RecordGroup);
        b.add(9, 316, RecordGroup);
    } else if (pageForm(kind, nibble) == PageForm::Classic) {
        // Classic recorders have their own sub-stream page.
        b.add(8, 624, RecordGroup);
    }
    if (disp) {
        b.add(3, 619, RecordGroup);
        b.add(4, 620, RecordGroup);
        if (kind == 4 && sd != 1)
            b.hide({4, 3});
    }
    if (flag(kFlagBranded) && kind == 3)
        b.hide({3});
    b.add(49, 2117, disp ? RecordGroup : CaptureGroup);
    b.add(50, 2118, disp ? RecordGroup : CaptureGroup);
    // 50 is the value of the character '2', so this starts as the opposite of disp: the display
    // variant keeps its capture pages in the record group.
    bool captureGroupShown = p.modelByte != 50 && !flag(kFlagDisplay);
    // Unbranded devices and kind 4 need nibble 1 for the capture pages; branded devices of other
    // kinds keep them whatever the nibble.
    if (nibble != 1 && (!flag(kFlagBranded) || kind == 4)) {
        b.hide({49, 50});
        captureGroupShown = false;
    }

    // Network group.
    b.add(6, 622, NetworkGroup);
    if (kind == 0 || kind == 1) {
        // Nibble 1 means page 9 was already added to the record group, so show is enough to
        // restore it. With 16 channels of which 8 are analog it returns; with all 16 analog it
        // stays hidden.
        b.hide({9});
        if (nibble == 1 && total != analog)
            b.show(9);
    }
    b.hide({7});
    if (disp) {
        b.add(59, 2212, NetworkGroup);
        b.add(12, 627, NetworkGroup);
    } else {
        b.hide({59});
    }
    b.add(10, 625, NetworkGroup);
    if (kind34)
        b.hide({11});
    else
        b.add(11, 626, NetworkGroup);
    if (!disp)
        b.add(12, 627, NetworkGroup);
    if (kind == 4)
        b.add(38, 1938, NetworkGroup);
    else
        b.hide({38});
    if ((b228 & 0x02) || kind == 4)
        b.add(13, 646, NetworkGroup);
    else
        b.hide({13});
    // Overrides the capability bit and the kind 4 rule just above, so it has to come after them.
    if (disp)
        b.hide({13});
    if ((b229 & 0x40) || kind == 4)
        b.add(14, 647, NetworkGroup);
    else
        b.hide({14});
    b.add(40, 1943, NetworkGroup);
    b.add(54, 2144, NetworkGroup);
    b.add(42, QStringLiteral("GB28181"), NetworkGroup);
    const bool otherCamera = kind == 4 && typeCode != kTypeCamera0406;
    // These three pages are for kind 4 other than type 0406, and 42 needs the Chinese language as
    // well.
    if (!otherCamera)
        b.hide({42, 40, 54});
    else if (!in.chineseLanguage)
        b.hide({42});
    b.add(45, 2094, NetworkGroup);
    if (kind != 1)
        b.hide({45});

    // Alarm group.
    b.add(15, 628, AlarmGroup);
    b.add(41, 1934, AlarmGroup);
    b.add(36, 1968, AlarmGroup);
    if (pir) {
        // Tests the model byte and not disp: a device that is a display variant by edition flag
        // alone gets 65. Both buttons carry the same text.
        if (p.modelByte == kDisplayModel)
            b.add(66, 2287, AlarmGroup);
        else
            b.add(65, 2287, AlarmGroup);
    } else {
        b.hide({66, 65});
    }
    if (kind == 4) {
        // On kind 4 exactly one of the two remains: 36 for type 0406, 41 for the others.
        if (typeCode == kTypeCamera0406)
            b.hide({41});
        else
            b.hide({36});
    } else {
        b.hide({41, 36});
    }
    if (alarmInputs != 0 || (kind == 4 && sd == 1))
        b.add(16, 629, AlarmGroup);
    else
        b.hide({16});
    // The display variant has 28 in this group, other devices in the advanced group. Kind 4 loses
    // it in either place further down.
    if (disp)
        b.add(28, 640, AlarmGroup);
    b.add(43, 1991, AlarmGroup);
    b.hide({43});
    const int remoteLog = r.byte(Rec::kRemoteLogSearch);

    // Device group.
    b.add(17, 630, DeviceGroup);
    b.hide({20, 21});
    if (!flag(kFlagDisplay)) {
        if (kind == 4) {
            b.add(39, 1972, DeviceGroup);
            b.add(37, 1985, DeviceGroup);
            if (sd != 1)
                b.hide({17});
        } else if (kind == 0) {
            if (remoteLog != 0)
                b.add(39, 1972, DeviceGroup);
            else
                b.hide({39});
            b.hide({37});
        } else {
            b.hide({39, 37});
        }
    } else if (kind == 4) {
        b.add(37, 1985, DeviceGroup);
        if (sd != 1)
            b.hide({17});
    } else {
        b.hide({37});
    }
    if (!disp) {
        if (kind34 && (b229 & 0x02))
            b.hide({18});
        else
            b.add(18, 631, DeviceGroup);
    }
    if ((b229 & 0x80) && !flag(kFlagNoCloud))
        b.add(19, 633, DeviceGroup);
    else
        b.hide({19});
    if (flag(kFlagCloudMenu))
        b.add(51, kTextZeroChannel, DeviceGroup);
    else
        b.hide({51});
    b.add(46, 2101, DeviceGroup);
    if (kind != 1)
        b.hide({46});

    // System group.
    b.add(22, 634, SystemGroup);
    b.add(23, 635, SystemGroup);
    if (flag(kFlagDisplay))
        b.add(39, 1972, SystemGroup);
    b.hide({39});
    b.add(24, 636, SystemGroup);
    b.add(47, 2111, SystemGroup);
    if (b229 & 0x20)
        b.add(25, 637, SystemGroup);
    else
        b.hide({25});
    if (kind != 1)
        b.hide({47});
    b.add(53, 2127, SystemGroup);
    b.add(52, 2128, SystemGroup);
    // Here nibble 0 is what hides the pages, whereas the capture pages go for any nibble other
    // than 1; nibble 2 therefore keeps 53.
    if (nibble == 0 && (!flag(kFlagBranded) || kind == 4))
        b.hide({53, 52});
    if (disp)
        b.hide({52});

    // Advanced group.
    b.add(26, 638, AdvancedGroup);
    b.add(27, 639, AdvancedGroup);
    if (!disp)
        b.add(28, 640, AdvancedGroup);
    if ((b230 & 0x01) && kind != 4)
        b.hide({29});
    else
        b.add(29, 641, AdvancedGroup);
    if (kind == 4)
        b.hide({28});
    // Page 34 takes the place of 19, so this must run after the device group has decided on 19.
    if (flag(kFlagBranded) && in.autoUpgrade && kind != 4) {
        b.add(34, QStringLiteral("Auto-Upgrade"), AdvancedGroup);
        b.hide({19});
    } else {
        b.hide({34});
    }

    // Analytics group.
    bool analysisShown = false;
    if (b416 & 0x28) {
        b.add(33, 642, AnalysisGroup);
        // The first two are the plain numbers 2 and 3, while kDisplayModel is the character '2',
        // value 50.
        if (!(p.modelByte == 2 || p.modelByte == 3 || p.modelByte == kDisplayModel))
            b.hide({33});
        // Adds both generations in menu order, then drops one. Apart from 33, b416 = 0x20 leaves
        // 55, 57, 56, 62, 63, 64, 61 and 0x08 leaves 55, 30, 32, 61. With both bits set (0x28) the
        // first list applies.
        for (auto [button, text] : {std::pair{55, 2158}, {30, 643}, {31, 644}, {32, 645}, {57, 2159}, {56, 2160},
                                     {62, 2277}, {63, 2279}, {64, 2281}, {61, 2256}})
            b.add(button, text, AnalysisGroup);
        // Older-generation devices (bit 3 without bit 5) keep their lines and areas (566, 568) in
        // the older layouts: the older rule pages take the place of the newer pages of those records.
        if (b416 & 0x20)
            b.hide({31, 30, 32});
        else
            b.hide({31, 56, 57, 62, 63, 64});
        analysisShown = true;
    } else {
        b.hide({55, 56, 57, 61, 30, 31, 32, 33, 62, 63, 64});
    }
    // Runs after the network group, so a value of 1 overrides the kind rule for 11.
    if (r.byte(Rec::kNoMobile) == 1)
        b.hide({11});

    // Brand texts and tool tips.
    if (flag(kFlagBranded)) {
        // add writes the caption too, so these replacements must follow the adds. They are stored
        // by button number, even for a hidden button.
        const QString word = kind == 0 ? QStringLiteral("DVR") : QStringLiteral("NVR");
        p.texts[0] = QStringLiteral("Settings");
        p.texts[6] = QStringLiteral("Main");
        p.texts[3] = QStringLiteral("Basic");
        p.texts[1] = QStringLiteral("Configure");
        p.tooltips[0] = QStringLiteral("This menu allows you to adjust your on screen display\n and time stamp information for each camera individually.");
        p.tooltips[1] = QStringLiteral("You can use this menu to add or remove cameras and adjust cameras IP settings.");
        p.tooltips[4] = QStringLiteral("Use this tool to set the time you want your ") + word
                        + QStringLiteral(" to record.  The default setting is 24 hours per day 7 days per week.");
        p.tooltips[2] = QStringLiteral("This menu allows you to control the privacy feature of your ") + word
                        + QStringLiteral(". \nYou can use this to block off up to 4 different zones per channel.\n")
                        + QStringLiteral("Once  these zones are blocked off anything in these zones will not be visible to live view or recording.");
        p.tooltips[10] = QStringLiteral("You can receive Email alerts in addition to mobile push alerts.\nIf you would like to receive email alert fill in the information below\n and your ")
                         + word + QStringLiteral(" will email you when an alarm or motion activation occurs.");
        p.tooltips[6] = QStringLiteral("This section is for advanced users to configure their network settings.\nWe have set the default setting to be the best for most users.");
    }

    // Slot 9 has no named group and stays false. Apart from capture and analytics, groups are
    // marked shown without checking that they hold a visible button.
    for (int g = 0; g < 9; ++g)
        p.groupShown[size_t(g)] = true;
    p.groupShown[CaptureGroup] = captureGroupShown;
    p.groupShown[AnalysisGroup] = analysisShown;
    return p;
}

} // namespace RemoteConfig
