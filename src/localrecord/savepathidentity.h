#pragma once

#include <QString>

// A save path knows its own disk: the folder carries a small file with a random identity of its
// own, also kept beside the path in the settings. A folder is the save path only when it carries
// that identity, so an empty mount point, the disk beneath or another disk mounted there is never
// taken for it.
namespace SavePathIdentity {

// The file, in the save-path folder itself.
extern const char *const kFileName;

// The identity the folder carries; empty when it carries none (no such file or folder, or it
// cannot be read).
QString read(const QString &folder);

// The identity the existing folder carries, else a new one written into it (another user of the
// PC, or a path listed before, may have marked the same folder); empty when none can be written.
QString mark(const QString &folder);

// A new identity written into the existing folder in place of the one it carries (a copy of
// another save path's disk becomes a disk of its own); empty when none can be written.
QString remark(const QString &folder);

// The folder carries this (non-empty) identity.
bool carries(const QString &folder, const QString &identity);

// A folder stored before save paths knew their disk is taken for its own only on evidence that
// it is that disk: a recording the index lists below it is found there. An empty folder, or day
// folders alone (an older version made them beneath the mount point of a disk that was away), is
// not. indexedBelow are such recordings (the newest few).
bool looksLikeItsOwn(const QString &folder, const QStringList &indexedBelow);

} // namespace SavePathIdentity
