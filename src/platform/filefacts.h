#pragma once

#include <QSet>
#include <QString>

#include <utility>

namespace Platform {

// What the system tells of a file before it is deleted: whether deleting it gives its room back
// now. Each fact is read, never guessed: one that cannot be read here is Unknown.
struct FileFacts {
    enum Fact { Unknown = 0, No = 1, Yes = 2 };
    bool present = false;
    quint64 diskBytes = 0; // its blocks
    quint64 links = 0;     // its names
    // Some of its extents are shared with another file (a snapshot, a reflink copy): deleting it
    // frees those only when the other goes too.
    Fact shared = Unknown;
    // Another process holds it open: deleted, it keeps its room until that process closes it.
    Fact openElsewhere = Unknown;
};

// The files other processes hold open, read once from /proc for a series of questions.
class OpenFiles
{
public:
    // Every process but this one whose descriptors this user may read.
    static OpenFiles read();
    // The same below another proc folder, as if this process's id were self (tests).
    static OpenFiles readIn(const QString &procRoot, qint64 self);
    bool holds(quint64 device, quint64 inode) const { return m_held.contains({device, inode}); }
    // Some process's descriptors could not be read: a file not among those read may still be held.
    bool complete() const { return m_complete; }

private:
    QSet<std::pair<quint64, quint64>> m_held;
    bool m_complete = true;
};

// The facts of one file; openers as read for the pass. Where the processes' descriptors could
// not all be read, a write lease the file system refuses tells that some process has it open.
FileFacts fileFacts(const QString &path, const OpenFiles &openers);

// Writes of the volume holding path are settled (syncfs), so that its free space counts what
// was written and freed so far; false when that cannot be done.
bool settleVolume(const QString &path);

} // namespace Platform
