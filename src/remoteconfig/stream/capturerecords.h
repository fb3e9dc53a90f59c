#pragma once
// Records of the snapshot and analysis pages, exchanged with the device layer as they are.
#include "protocol/records.h"

#include <cstdint>

// Parameter 599 (snapshot schedule) and 585 (analysis schedule): one per channel. Rows 0 to 6 of
// the schedule are the days on the board, row 7 travels untouched; each cell byte holds one bit
// per schedule type.
struct CapturePlanParam
{
    static constexpr int kType = 599;
    static constexpr int kHeaderSize = 8;
    static constexpr int kRows = 8;
    static constexpr int kColumns = 48;

    uint8_t header[kHeaderSize]; // the device's; written back as read
    uint8_t schedule[kRows][kColumns];
};
static_assert(sizeof(CapturePlanParam) == 392, "a schedule record is 392 bytes");

struct WeekScheduleParam : CapturePlanParam
{
    static constexpr int kType = 585;
};
static_assert(sizeof(WeekScheduleParam) == 392, "the analysis schedule shares the snapshot schedule's layout");

// Parameter 598: the snapshot settings of one channel. Every choice is the index of its item.
struct CaptureSetParam
{
    static constexpr int kType = 598;
    static constexpr int kFirstChoice = 8;
    static constexpr int kChoices = 5;

    uint8_t device[8]; // the device's; written back as read
    uint8_t switchA;
    uint8_t switchB;
    uint8_t stream;
    uint8_t optionA;
    uint8_t optionB;
    uint8_t device13[3];
};
static_assert(sizeof(CaptureSetParam) == 16, "a snapshot settings item is 16 bytes");

// The condition naming channels 0 to count - 1: the pages ask for and write no more channels
// than they hold.
inline ParamCondition heldChannelsCondition(int count)
{
    ParamCondition condition{};
    condition.size = int32_t(sizeof(ParamCondition));
    for (int i = 0; i < count && i < 256; ++i)
        condition.values[i / 32] |= int32_t(1u << (i % 32));
    return condition;
}
