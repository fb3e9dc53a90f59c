#pragma once
// The device's system records: system ID (parameter 558), device information (502) and device
// time (524, in a 160-byte form and an older 72-byte form). One layout for the console and the
// emulator, and the checks a device makes before it keeps a written time record.
#include "records.h"

#include <cstring>

namespace orvadex::rec {

namespace SystemIdParam {
constexpr int kType = 558;
constexpr int kSize = 24;
constexpr int Size = 0;
constexpr int Id = 4;
constexpr int Reserved = 8, ReservedWidth = 16;
constexpr uint32_t kMaxId = 999;
} // namespace SystemIdParam

namespace DeviceInfoParam {
constexpr int kType = 502;
constexpr int kSize = 588;
constexpr int Size = 0;
constexpr int Text4 = 4;         // row 2
constexpr int Number = 40;       // row 1, i32
constexpr int Flag44 = 44;       // row 11
constexpr int Text45 = 45;       // row 3
constexpr int Text81 = 81;       // row 8
constexpr int Text117 = 117;     // row 5
constexpr int Text153 = 153;     // row 4
constexpr int Text189 = 189;     // row 6
constexpr int TextWidth = 36;
constexpr int Address = 225, AddressWidth = 19; // row 7
constexpr int Word244 = 244;     // row 14
constexpr int Port248 = 248;     // row 12
constexpr int Port252 = 252;     // row 13
constexpr int Text256 = 256;     // row 9, 36 wide
constexpr int Text292 = 292, Text292Width = 48; // row 10
constexpr int Serial = 340, SerialWidth = 248;  // row 15
} // namespace DeviceInfoParam

namespace GeneralParam {
constexpr int kType = 524;
constexpr int kSize = 160;
constexpr int kOldSize = 72;
constexpr int Size = 0;
constexpr int TimeBlock = 4, TimeBlockSize = 44; // GeneralTimeBlock
constexpr int ClockYear = 8; // u16, year - 2000
constexpr int ClockMonth = 10;
constexpr int ClockDay = 11;
constexpr int ClockHour = 12;
constexpr int ClockMinute = 13;
constexpr int ClockSecond = 14;
constexpr int TimeFormat = 16;
constexpr int DateFormat = 17;
constexpr int DstEnable = 18;
constexpr int DstOption = 19;
constexpr int DstMode = 20; // 0 by week, 1 by date
constexpr int DstWeekStartMonth = 21;
constexpr int DstWeekStartWeek = 22;
constexpr int DstWeekStartWeekday = 23;
constexpr int DstWeekEndMonth = 24;
constexpr int DstWeekEndWeek = 25;
constexpr int DstWeekEndWeekday = 26;
constexpr int DstStartYear = 32; // u8, year - 2000
constexpr int DstStartMonth = 33;
constexpr int DstStartDay = 34;
constexpr int DstStartHour = 36;
constexpr int DstStartMinute = 37;
constexpr int DstStartSecond = 38;
constexpr int DstEndYear = 40;
constexpr int DstEndMonth = 41;
constexpr int DstEndDay = 42;
constexpr int DstEndHour = 44;
constexpr int DstEndMinute = 45;
constexpr int DstEndSecond = 46;
constexpr int NtpBlock = 48, NtpBlockSize = 20, OldNtpBlockSize = 12;
constexpr int NtpServer = 52;
constexpr int NtpEnable = 56;
constexpr int TimeZone = 57;
constexpr int kTimeZoneCount = 34;
constexpr int kMonths = 12, kWeeks = 5, kWeekdays = 7;
// 160-byte form.
constexpr int Info133 = 72;
constexpr int Info134 = 73;
constexpr int Choice135 = 74;
constexpr int AltDateFormat = 76;
constexpr int AltTimeFormat = 77;
constexpr int Choice154 = 79;
constexpr int Choice1823 = 80;
constexpr int ChangedByOperator = 82;
constexpr int NtpName = 88, NtpNameWidth = 64;
// 72-byte form.
constexpr int OldInfo133 = 64;
constexpr int OldInfo134 = 65;
constexpr int OldChoice135 = 66;
constexpr int OldChoice154 = 71;
constexpr uint8_t kUserNtpServer = 255;

struct Stamp
{
    int year, month, day, hour, minute, second;
};

inline bool validStamp(const Stamp &s)
{
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (s.month < 1 || s.month > 12 || s.day < 1)
        return false;
    const bool leap = (s.year % 4 == 0 && s.year % 100 != 0) || s.year % 400 == 0;
    const int last = s.month == 2 && !leap ? 28 : days[s.month - 1];
    return s.day <= last && s.hour >= 0 && s.hour < 24 && s.minute >= 0 && s.minute < 60 && s.second >= 0
           && s.second < 60;
}

inline Stamp clockOf(const uint8_t *b)
{
    return {2000 + int(b[ClockYear] | (b[ClockYear + 1] << 8)), b[ClockMonth], b[ClockDay],
            b[ClockHour], b[ClockMinute], b[ClockSecond]};
}
inline Stamp dstStartOf(const uint8_t *b)
{
    return {2000 + b[DstStartYear], b[DstStartMonth], b[DstStartDay], b[DstStartHour], b[DstStartMinute],
            b[DstStartSecond]};
}
inline Stamp dstEndOf(const uint8_t *b)
{
    return {2000 + b[DstEndYear], b[DstEndMonth], b[DstEndDay], b[DstEndHour], b[DstEndMinute], b[DstEndSecond]};
}
// -1, 0 or 1 as a is before, equal to or after b, year first.
inline int compareStamps(const Stamp &a, const Stamp &b)
{
    const int av[] = {a.year, a.month, a.day, a.hour, a.minute, a.second};
    const int bv[] = {b.year, b.month, b.day, b.hour, b.minute, b.second};
    for (int i = 0; i < 6; ++i)
        if (av[i] != bv[i])
            return av[i] < bv[i] ? -1 : 1;
    return 0;
}

// What a device keeps of a written time record: its own form, a valid clock, a time zone of
// the table, DST fields of the mode in use in range (by date: two valid date-times, the end
// not before the start), and in the 160-byte form an NTP name ended inside its field.
inline bool acceptableTimeRecord(const uint8_t *b, int size, int deviceSize)
{
    if (size != deviceSize || u32At(b, Size) != uint32_t(deviceSize))
        return false;
    if (!validStamp(clockOf(b)))
        return false;
    if (b[TimeZone] >= kTimeZoneCount || b[DstMode] > 1)
        return false;
    if (b[DstMode] == 0) {
        for (int off : {DstWeekStartMonth, DstWeekEndMonth})
            if (b[off] >= kMonths)
                return false;
        for (int off : {DstWeekStartWeek, DstWeekEndWeek})
            if (b[off] >= kWeeks)
                return false;
        for (int off : {DstWeekStartWeekday, DstWeekEndWeekday})
            if (b[off] >= kWeekdays)
                return false;
    } else {
        const Stamp start = dstStartOf(b), end = dstEndOf(b);
        if (!validStamp(start) || !validStamp(end) || compareStamps(start, end) > 0)
            return false;
    }
    if (size == kSize && !std::memchr(b + NtpName, 0, NtpNameWidth))
        return false;
    return true;
}
} // namespace GeneralParam

} // namespace orvadex::rec
