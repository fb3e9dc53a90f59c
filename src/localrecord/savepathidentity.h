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

// The folder carries this (non-empty) identity.
bool carries(const QString &folder, const QString &identity);

// A folder stored before save paths knew their disk is taken for its own when it is there and,
// when the index lists recordings below it, when one of them (or its day folder) is found there:
// an empty mount point whose recordings are away on the unmounted volume is not. indexedBelow are
// such recordings (the newest few).
bool looksLikeItsOwn(const QString &folder, const QStringList &indexedBelow);

} // namespace SavePathIdentity
