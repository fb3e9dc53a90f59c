#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

class ZKLocalRecordFileInfo;

// Files of scheduled recording whose console ended while writing them (killed, power lost) keep
// index rows without times, which no search by time finds. The next start reads the times from
// the files themselves, before the index is loaded. The start also drops the rows of files
// deleted outside the console. Both run on a start-up step's thread, while nothing records.
namespace ZKRecordFileRepair {

struct Outcome {
    int completed = 0;  // times read from the file
    int unreadable = 0; // the file holds no readable recording: its known start is kept for both
                        // times, and it is marked so that no later start reads it again
    int removed = 0;    // empty files: nothing was recorded, the file, its pictures and the row are gone
    int kept = 0;       // empty files that could not be removed: the row stays for the next start
    int absent = 0;     // the file is not there now (left to removeGoneFiles)
};

struct Reindexed {
    int indexed = 0;    // files of this console found on a present save path without a row, indexed again
    int unreadable = 0; // such files that could not be read: named in the log and left as they are
    int empty = 0;      // such files holding no picture (cut before their first frame): removed
};

struct Pruned {
    int removed = 0; // rows of files gone from a folder that is there
    int away = 0;    // rows kept: their day folder or save path is not there now (a volume away)
};

// The times of a record file's first and last frame, rounded to the second as the recording's
// close reports them; false with *error when the file cannot be read or holds no frame.
bool readFileTimes(const QString &path, QDateTime *start, QDateTime *end, QString *error);

// The start a file's row can be given without reading the file: the time in its name, else the
// time it was entered.
QDateTime knownStart(const QString &path, const QDateTime &saveTime);

// Completes every open row of the index on the calling thread's connection; a file found
// unreadable before is left as it is.
Outcome completeOpenRows();

// The repair as the operator reads it: the counts that are not 0; empty when nothing was repaired.
QString outcomeText(const Outcome &outcome);
// Tells a repair once, from any thread: one System Log row of local recording (Loop Recording's
// type) and one notice. Nothing when nothing was repaired.
void tellOutcome(const Outcome &outcome);

// Deletes, in one transaction on the calling thread's connection, the rows whose file is not in
// its day folder although the folder is there. Rows whose folder is missing, or whose save path
// is not there (its identity not found), stay: an unmounted volume takes the folder with it, and
// its recordings come back with the volume. Nothing is deleted when the transaction fails.
Pruned removeGoneFiles();

// Indexes again, on the calling thread's connection, the record files of this console found in
// the day folders of the save paths that are there now without a row of their own (rows lost to
// a crash, an older version, a disk taken for another, a copy): their channel and start come from
// the name, their times from the file, or both from the row of the same recording at another
// place (a folder copied or restored). A file that cannot be read is named in the log and left;
// one that holds no picture is removed with its pictures, as an empty recording.
Reindexed indexUnlistedFiles();

// Enters a found file's row (its ID set); true when it was indexed.
using FoundFileSink = std::function<bool(ZKLocalRecordFileInfo &found)>;

// The same for one save path the operator adds or takes while the console runs (its recordings
// copied or restored there), through enter: a file whose recording the index lists at another
// place takes that row's channel and times, and that row stays for its own place. A file holding
// no picture is left as it is.
Reindexed indexUnlistedFilesIn(const QString &savePath, const FoundFileSink &enter);

} // namespace ZKRecordFileRepair
