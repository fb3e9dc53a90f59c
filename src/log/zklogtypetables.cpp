/*
 * Builds the sub-type lists of the alarm, operation and system logs and maps type and content
 * codes to text ids, which uiText() turns into strings. The lists are indexed by row, and a row
 * differs from its stored code wherever the codes start late or have a gap. logTypeCode() and
 * logTypeFilterMask() go from row to code and mask, while the LogTexts functions start from the
 * stored code. Both sides compute the same offsets from the first id of a run, so a change to one
 * has to be made in the other.
 */
#include "zklogtypetables.h"

#include "common/uitexttable.h"
#include "zklog.h"

#include <iterator>

namespace {

constexpr int kAllTypesText = 1634;
constexpr int kFirstAlarmTypeText = 1635;      // alarm types 2..12
constexpr int kFirstOperationTypeText = 1646;  // operation types 1..10, then 12..17 from 1656
constexpr int kFirstSystemTypeText = 1662;     // system types 1..4
constexpr int kLoopRecordingText = 8964;       // system type kLogSystemLoopRecording
constexpr int kFirstAlarmContentText = 1709;   // alarm types 1..12
constexpr int kFirstDeviceLogTypeText = 1840;  // device log main types 0..5
constexpr int kDeviceLogTypeCount = 6;

constexpr quint8 kGroupAndDevice = LogFilterGroup | LogFilterGroupDevice;
constexpr quint8 kAllObjects = LogFilterGroup | LogFilterGroupDevice | LogFilterChannel;

// Operation content texts: per type, the text of contents 0..4, or one text for any content.
struct OperationContent {
    int byContent[5];
    int anyContent;
};
constexpr OperationContent kOperationContents[18] = {
    {{0, 0, 0, 0, 0}, 0},             // 0: unused
    {{1721, 1722, 1723, 0, 0}, 0},    // 1 device
    {{1724, 1725, 1726, 0, 0}, 0},    // 2 group
    {{0, 0, 0, 1727, 1728}, 0},       // 3 live view
    {{0, 0, 0, 1729, 1730}, 0},       // 4 manual recording
    {{0, 0, 0, 1731, 1732}, 0},       // 5 two-way audio
    {{0, 0, 0, 0, 0}, 1733},          // 6
    {{1734, 1735, 1736, 0, 0}, 0},    // 7 channel
    {{0, 0, 0, 0, 0}, 1737},          // 8
    {{0, 0, 0, 1738, 1739}, 0},       // 9 playback
    {{0, 0, 0, 1740, 1741}, 0},       // 10 download
    {{0, 0, 0, 0, 0}, 1742},          // 11
    {{1743, 1744, 1745, 0, 0}, 0},    // 12 group device
    {{0, 0, 0, 0, 0}, 1746},          // 13
    {{0, 0, 0, 0, 0}, 1747},          // 14 log search
    {{0, 0, 0, 0, 0}, 1748},          // 15
    {{1749, 1750, 1751, 0, 0}, 0},    // 16 user
    {{0, 0, 0, 0, 0}, 1752},          // 17
};

} // namespace

ZKLogTypeTables::ZKLogTypeTables()
{
    alarmTypes.append({kAllAlarmLogTypes, uiText(kAllTypesText), LogFilterGroup});
    for (int row = 1; row <= 11; ++row) {
        // Rows run one behind the alarm types, so these are types 2, 5, 6 and 8.
        const bool deviceLevel = row == 1 || row == 4 || row == 5 || row == 7;
        // Row 1 is type 2 with text 1635, row 11 is type 12 with text 1645; type 1 has no row.
        alarmTypes.append({row + 1, uiText(kFirstAlarmTypeText + row - 1), deviceLevel ? kGroupAndDevice : kAllObjects});
    }

    operationTypes.append({kAllOperationLogTypes, uiText(kAllTypesText), LogFilterGroup});
    for (int row = 1; row <= 16; ++row) {
        // Code 11 has no row: row 10 is code 10 with text 1655, row 11 is code 12 with text 1656.
        const int code = row <= 10 ? row : row + 1;
        quint8 mask = kAllObjects;
        // Tests rows, not codes: rows 11 and 12 are codes 12 and 13, and the mask 0 from row 13 on
        // covers codes 14 to 17.
        if (row == 1 || row == 5 || row == 6 || row == 11 || row == 12)
            mask = kGroupAndDevice;
        else if (row == 2)
            mask = LogFilterGroup;
        else if (row >= 13)
            mask = 0;
        operationTypes.append({code, uiText(kFirstOperationTypeText + row - 1), mask});
    }

    systemTypes.append({kAllSystemLogTypes, uiText(kAllTypesText), 0});
    // Rows 1 to 4 equal their codes, but code 5 is row 0's and row 5 carries
    // kLogSystemLoopRecording, so a row must pass through logTypeCode() before a search.
    for (int row = 1; row <= 4; ++row)
        systemTypes.append({row, uiText(kFirstSystemTypeText + row - 1), 0});
    // Written by Loop Recording (and by the start's repair of recordings cut short).
    systemTypes.append({kLogSystemLoopRecording, uiText(kLoopRecordingText), 0});
}

const ZKLogTypeTables &ZKLogTypeTables::instance()
{
    static const ZKLogTypeTables tables;
    return tables;
}

const QList<LogTypeEntry> *ZKLogTypeTables::table(int kind) const
{
    switch (kind) {
    case AlarmLogKind: return &alarmTypes;
    case OperationLogKind: return &operationTypes;
    case SystemLogKind: return &systemTypes;
    default: return nullptr;
    }
}

QStringList logTypeNames(int kind)
{
    QStringList names;
    if (kind == DeviceLogKind) {
        // Row 0 stands for all types, which puts main type 0 in row 1.
        names.append(uiText(kAllTypesText));
        for (int type = 0; type < kDeviceLogTypeCount; ++type)
            names.append(uiText(kFirstDeviceLogTypeText + type));
        return names;
    }
    if (const QList<LogTypeEntry> *entries = ZKLogTypeTables::instance().table(kind)) {
        for (const LogTypeEntry &entry : *entries)
            names.append(entry.text);
    }
    return names;
}

quint8 logTypeFilterMask(int kind, int row)
{
    const QList<LogTypeEntry> *entries = ZKLogTypeTables::instance().table(kind);
    // The system rows have mask 0 as well, so a 0 does not tell a bad row from a valid one.
    if (!entries || row < 0 || row >= entries->size())
        return 0;
    return entries->at(row).mask;
}

int logTypeCode(int kind, int row)
{
    const QList<LogTypeEntry> *entries = ZKLogTypeTables::instance().table(kind);
    if (!entries || row < 0 || row >= entries->size())
        return -1;
    return entries->at(row).code;
}

namespace LogTexts {

QString systemTypeText(uint type)
{
    if (type == kLogSystemLoopRecording)
        return uiText(kLoopRecordingText);
    return type >= 1 && type <= 4 ? uiText(kFirstSystemTypeText + int(type) - 1) : QString();
}

QString systemTypeName(uint type)
{
    // Types 1 and 2 have fixed English names here, whereas systemTypeText() takes theirs from the
    // text table.
    switch (type) {
    case 1: return QStringLiteral("Login");
    case 2: return QStringLiteral("Logoff");
    case 3:
    case 4: return uiText(kFirstSystemTypeText + int(type) - 1);
    case kLogSystemLoopRecording: return uiText(kLoopRecordingText);
    default: return QString();
    }
}

QString operationTypeText(uint type)
{
    if (type >= 1 && type <= 10)
        return uiText(kFirstOperationTypeText + int(type) - 1);
    // Subtracts one more than above for the missing type 11: type 12 gives 1646 + 12 - 2 = 1656.
    if (type >= 12 && type <= 17)
        return uiText(kFirstOperationTypeText + int(type) - 2);
    return QString();
}

QString operationContentText(uint type, uint content)
{
    if (type < 1 || type >= std::size(kOperationContents))
        return QString();
    const OperationContent &texts = kOperationContents[type];
    // A non-zero anyContent wins: type 14 gives 1747 whatever the content. Type 1 with content 2
    // gives 1723, and type 3 with content 0 finds id 0, hence an empty string.
    int id = texts.anyContent;
    if (!id && content < std::size(texts.byContent))
        id = texts.byContent[content];
    return id ? uiText(id) : QString();
}

QString alarmTypeText(uint type)
{
    return type >= 2 && type <= 12 ? uiText(kFirstAlarmTypeText + int(type) - 2) : QString();
}

QString alarmContentText(uint type)
{
    // Starts one type earlier than alarmTypeText(): type 2 is text 1710 here and 1635 there.
    return type >= 1 && type <= 12 ? uiText(kFirstAlarmContentText + int(type) - 1) : QString();
}

QString deviceLogTypeText(int mainType)
{
    return mainType >= 0 && mainType < kDeviceLogTypeCount ? uiText(kFirstDeviceLogTypeText + mainType) : QString();
}

} // namespace LogTexts
