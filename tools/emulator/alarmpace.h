#pragma once
// Alarms at a pace an operator can follow: each device raises one alarm a period, in turn a
// motion alarm, a video loss, an alarm input and a disk fault, and clears it a hold time later.
// The devices start their periods evenly spread over one period, so that a fleet of n devices
// raises one alarm every period / n instead of all at once.
#include <cstdint>

namespace orvadex::emu {

struct AlarmPace
{
    int periodMs = 0; // 0: no pace; the sessions send every alarm on and off in rounds instead
    int holdMs = 0;   // how long an alarm stays on; less than the period

    bool isPaced() const { return periodMs > 0; }
};

// The demo fleet's pace: with its thirteen recorders and cameras one alarm about every 37 s,
// each device one every eight minutes.
constexpr AlarmPace kDemoFleetAlarmPace{8 * 60 * 1000, 10 * 1000};

// The kinds a paced device raises in turn.
enum class PacedAlarmKind { Motion, VideoLoss, AlarmInput, Disk };
constexpr int kPacedAlarmKinds = 4;

struct PacedAlarm
{
    int64_t atMs = 0; // since the emulator started
    PacedAlarmKind kind = PacedAlarmKind::Motion;
    bool on = true;
};

// The first alarm change of device `index` of `devices` due strictly after `afterMs` (since the
// emulator started): a pure function of its arguments, so every session of a device sees the same.
PacedAlarm nextPacedAlarm(const AlarmPace &pace, int index, int devices, int64_t afterMs);

// The first alarm that goes on strictly after `afterMs`: where a new session starts, so that it
// never hears an alarm end that it did not hear begin.
PacedAlarm nextPacedAlarmOn(const AlarmPace &pace, int index, int devices, int64_t afterMs);

} // namespace orvadex::emu
