#pragma once
// The middle of a benchmark's repeated timings: one slow run on a busy machine does not move it.
#include <QList>
#include <algorithm>

inline qint64 median(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1 : values.at(values.size() / 2);
}
