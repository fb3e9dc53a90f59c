#pragma once

#include <QDateTime>

#include <functional>

// Local time as the logs see it: stamps of new entries, the purge cut-off and the midnight
// timer. Tests put a fixed clock in its place.
QDateTime logNow();
// An empty function restores the system clock.
void setLogClock(std::function<QDateTime()> clock);

// The text form of every log time: local, 24-hour, fixed width so texts order like times.
inline constexpr const char kLogTimeFormat[] = "yyyy-MM-dd hh:mm:ss";
QString logTimeText(const QDateTime &time);
