#pragma once

#include <QList>
#include <QString>

namespace Platform {

// A mounted real volume; each stands for a drive of the original platform.
struct DiskVolume {
    QString rootPath;     // mount point, the "drive"
    QString device;
    QString fileSystem;
    quint64 totalBytes = 0;
    quint64 freeBytes = 0; // available to this user
    bool readOnly = false;
};

// Mounted, ready, writable-or-not real volumes (no pseudo, virtual or network file systems).
QList<DiskVolume> diskVolumes();

// Free bytes available to this user on the volume holding path; 0 when unknown.
quint64 diskFreeBytes(const QString &path);

// True for file systems that are in-memory or kernel views rather than disks.
bool isPseudoFileSystem(const QByteArray &fileSystem);

} // namespace Platform
