#include "alarmpace.h"

#include <algorithm>

namespace orvadex::emu {

namespace {

int64_t floorDiv(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

} // namespace

PacedAlarm nextPacedAlarm(const AlarmPace &pace, int index, int devices, int64_t afterMs)
{
    const int64_t period = std::max(2, pace.periodMs);
    const int64_t hold = std::clamp<int64_t>(pace.holdMs, 1, period - 1);
    devices = std::max(1, devices);
    index = std::clamp(index, 0, devices - 1);
    const int64_t phase = period * index / devices;
    // The round whose alarm went on last, at or before afterMs; rounds before the first are
    // the same schedule run backwards, so the answer never depends on where one starts.
    const int64_t round = floorDiv(afterMs - phase, period);
    const int64_t on = phase + round * period;
    PacedAlarm next;
    if (on + hold > afterMs) {
        next.atMs = on + hold;
        next.on = false;
        next.kind = PacedAlarmKind(int((index + round) % kPacedAlarmKinds + kPacedAlarmKinds) % kPacedAlarmKinds);
    } else {
        next.atMs = on + period;
        next.on = true;
        next.kind = PacedAlarmKind(int((index + round + 1) % kPacedAlarmKinds + kPacedAlarmKinds) % kPacedAlarmKinds);
    }
    return next;
}

PacedAlarm nextPacedAlarmOn(const AlarmPace &pace, int index, int devices, int64_t afterMs)
{
    const PacedAlarm next = nextPacedAlarm(pace, index, devices, afterMs);
    return next.on ? next : nextPacedAlarm(pace, index, devices, next.atMs);
}

} // namespace orvadex::emu
