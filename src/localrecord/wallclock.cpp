#include "wallclock.h"

#include "filesearch.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>

namespace WallClock {

namespace {
int offsetAt(qint64 moment)
{
    return QDateTime::fromSecsSinceEpoch(moment, Qt::LocalTime).offsetFromUtc();
}

// The first and the last moment (seconds since 1970) the local clock read that wall time: two
// apart in the hour the clock repeats; for a wall time the clock skipped, the moment it would
// have been by the offset in force before the change. The end of a span is also the moment the
// clock reached it from below: the wall time of a set back (02:00 where 02:00 becomes 01:00) ends
// the first pass at the change itself, though the clock never read it there.
std::pair<qint64, qint64> momentsOf(const QDateTime &wallTime, bool asEnd = false)
{
    const qint64 naive = QDateTime(wallTime.date(), wallTime.time(), Qt::UTC).toSecsSinceEpoch();
    qint64 first = std::numeric_limits<qint64>::max();
    qint64 last = std::numeric_limits<qint64>::min();
    // A moment that reads the wall time lies within a day of it; its offset is one in force there.
    for (qint64 probe : {naive - 86400, naive - 43200, naive, naive + 43200, naive + 86400}) {
        const int offset = offsetAt(probe);
        const qint64 moment = naive - offset;
        if (offsetAt(moment) == offset || (asEnd && offsetAt(moment - 1) == offset)) {
            first = std::min(first, moment);
            last = std::max(last, moment);
        }
    }
    if (first > last)
        first = last = naive - offsetAt(naive - 86400);
    return {first, last};
}
} // namespace

qint64 secondsBetweenWallTimes(const QDateTime &earlier, const QDateTime &later)
{
    if (!earlier.isValid() || !later.isValid())
        return 0;
    return momentsOf(later).second - momentsOf(earlier).first;
}

LocalDay::LocalDay(const QDate &date)
{
    if (!date.isValid())
        return;
    // startOfDay finds the first moment of a day whose midnight the clock skips.
    const qint64 start = date.startOfDay(Qt::LocalTime).toSecsSinceEpoch();
    const qint64 next = date.addDays(1).startOfDay(Qt::LocalTime).toSecsSinceEpoch();
    if (next <= start)
        return;
    m_date = date;
    m_start = start;
    m_length = int(next - start);
}

QDateTime LocalDay::wallTimeAt(qint64 position) const
{
    if (!isValid())
        return {};
    return FileSearch::asDeviceTime(QDateTime::fromSecsSinceEpoch(m_start + position, Qt::LocalTime));
}

QDateTime LocalDay::playTimeAt(qint64 position) const
{
    if (!isValid())
        return {};
    return QDateTime(m_date, QTime(0, 0), Qt::UTC).addSecs(position);
}

qint64 LocalDay::positionOfPlayTime(const QDateTime &playTime) const
{
    if (!isValid() || !playTime.isValid())
        return 0;
    return QDateTime(m_date, QTime(0, 0), Qt::UTC).secsTo(FileSearch::asDeviceTime(playTime));
}

RealSpan placeRecording(const QDateTime &start, const QDateTime &end, const QDateTime &modified, qint64 previousEnd)
{
    if (!start.isValid() || !end.isValid())
        return {};
    const auto [startFirst, startLast] = momentsOf(start);
    const auto [endFirst, endLast] = momentsOf(end, true);
    const RealSpan first{startFirst, endFirst};
    const RealSpan second{startLast, endLast};
    if (startFirst == startLast && endFirst == endLast)
        return first;
    // A pass that would run across the set back is not one: its real length differs from its
    // wall length.
    const qint64 wallLength = FileSearch::asDeviceTime(start).secsTo(FileSearch::asDeviceTime(end));
    const bool firstFits = first.end - first.start == wallLength;
    const bool secondFits = second.end - second.start == wallLength;
    if (firstFits != secondFits)
        return firstFits ? first : second;
    if (modified.isValid()) {
        const qint64 m = modified.toSecsSinceEpoch();
        const bool endsFirst = std::abs(m - first.end) <= kModifiedSlackSeconds;
        const bool endsSecond = std::abs(m - second.end) <= kModifiedSlackSeconds;
        if (endsFirst != endsSecond)
            return endsFirst ? first : second;
    }
    // Written after a recording that ended later on the wall clock: the clock had been set back.
    if (previousEnd > 0 && first.start < previousEnd)
        return second;
    return first;
}

} // namespace WallClock
