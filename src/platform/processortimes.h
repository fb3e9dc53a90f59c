#pragma once

#include <QtGlobal>

namespace Platform {

// System-wide processor times since boot in clock ticks. As on the original platform, kernel
// time includes idle time, so load = 1 - idle delta / (kernel + user) delta.
struct ProcessorTimes {
    quint64 idle = 0;
    quint64 kernel = 0;
    quint64 user = 0;
};

bool readProcessorTimes(ProcessorTimes &times);

// Parses the first ("cpu ") line of a /proc/stat text; false when it is not there or malformed.
bool parseProcStat(const QByteArray &text, ProcessorTimes &times);

// Load in percent (0..100) between two samples; 0 when no time passed.
int processorLoadPercent(const ProcessorTimes &before, const ProcessorTimes &after);

} // namespace Platform
