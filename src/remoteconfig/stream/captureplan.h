#pragma once
// The snapshot schedule page: per channel, the week on which the device takes snapshots of up
// to four types (parameter 599).
#include "weekschedulepage.h"

class CapturePlan : public WeekSchedulePage
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 50;
    static constexpr int kTypeSetByte = 168;
    static constexpr int kTypeSetWord = 432;
    static constexpr uint32_t kType7Bit = 0x1000;

    CapturePlan(QWidget *parent, const ZKDevInfoRecord &info);

    // The snapshot types the device offers, as the board's type set.
    static uchar typeSetFor(const ZKDevInfoRecord &info);
};
