#pragma once

#include <QDateTime>

// The local wall clock and its changes: how much time passed between two of its readings, a
// local day as it really passes, and the real instants of a recording held by its wall times.
// Local recordings, the index and the local playback time line are stamped with the wall clock,
// and an hour the clock repeats or skips must neither vanish nor count twice there.
namespace WallClock {

// The most seconds that can have passed between two readings of the local wall clock, its changes
// between them counted: an hour the clock was set back adds, one it was set forward takes away,
// and a reading of the repeated hour counts at its first moment for the earlier, its last for
// the later. Negative when the later reading lies ahead of the earlier (a clock set back beyond).
qint64 secondsBetweenWallTimes(const QDateTime &earlier, const QDateTime &later);

// One local day as it really passes: from the instant of its midnight to the next local midnight,
// 23, 24 or 25 hours when the clock changes that day. A position is real seconds since its start.
// The player's time line for the day is its midnight as a device time plus the position, so on a
// day without a change it reads the wall clock.
class LocalDay
{
public:
    LocalDay() = default;
    explicit LocalDay(const QDate &date);
    bool isValid() const { return m_date.isValid(); }
    QDate date() const { return m_date; }
    qint64 startSecs() const { return m_start; } // seconds since 1970
    int length() const { return m_length; }
    qint64 positionOf(qint64 instant) const { return instant - m_start; }
    // The wall clock at a position (a device time).
    QDateTime wallTimeAt(qint64 position) const;
    // The player's time at a position, and back (a device time's microseconds, rounded down to
    // the second as microsecondsToDateTime reads them).
    QDateTime playTimeAt(qint64 position) const;
    qint64 positionOfPlayTime(const QDateTime &playTime) const;

private:
    QDate m_date;
    qint64 m_start = 0;
    int m_length = 0;
};

// The real instants (seconds since 1970) of a recording.
struct RealSpan {
    qint64 start = 0;
    qint64 end = 0;
};
// How far a file's modification time may lie from the end of its recording and still tell its pass.
constexpr int kModifiedSlackSeconds = 90;
// Places a recording held by its wall-clock start and end (device times). Outside an hour the
// clock repeated, the wall time gives the instant. Inside it the pass is the one whose end the
// file's modification time (an instant; null when unknown) fits, when it fits only one; else the
// later when the recording starts before the end (previousEnd, an instant; 0 when none) of the
// recording written before it on the channel; else the first. A recording never spans the clock
// set back: the recording engine closes the file there, so an end at the wall time of the set
// back (02:00 where 02:00 becomes 01:00) may be the change itself, the end of the first pass.
RealSpan placeRecording(const QDateTime &start, const QDateTime &end, const QDateTime &modified, qint64 previousEnd);

} // namespace WallClock
