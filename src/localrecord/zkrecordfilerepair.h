#pragma once

#include <QDateTime>
#include <QString>

// Files of scheduled recording whose console ended while writing them (killed, power lost) keep
// index rows without times, which no search by time finds. The next start reads the times from
// the files themselves, before the index is loaded.
namespace ZKRecordFileRepair {

struct Outcome {
    int completed = 0;  // times read from the file
    int unreadable = 0; // the file holds no readable recording: its known start is kept for both times
    int removed = 0;    // empty files: nothing was recorded, the row is gone
    int absent = 0;     // the file is not there now (left to the index's own check)
};

// The times of a record file's first and last frame, rounded to the second as the recording's
// close reports them; false with *error when the file cannot be read or holds no frame.
bool readFileTimes(const QString &path, QDateTime *start, QDateTime *end, QString *error);

// The start a file's row can be given without reading the file: the time in its name, else the
// time it was entered.
QDateTime knownStart(const QString &path, const QDateTime &saveTime);

// Completes every open row of the index on the calling thread's connection. Meant for the start,
// while nothing records.
Outcome completeOpenRows();

} // namespace ZKRecordFileRepair
