#pragma once

#include <QList>
#include <QString>

#include <optional>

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

// The PC's fixed disks: mounted block devices that are neither removable nor attached by USB,
// nor a loop image, RAM or network block device, nor a bind mount or a second mount of a disk
// already listed. The system disk ("/") is among them. In-memory and network file systems never
// are. sysRoot is where the kernel's device tree is read ("/sys"); mountInfo the text of
// /proc/self/mountinfo.
QList<DiskVolume> fixedDisks();
QList<DiskVolume> fixedDisksIn(const QByteArray &mountInfo, const QString &sysRoot);

// Size and room of the volume holding a path (the nearest existing folder when the path does not
// exist yet). A volume that cannot be measured gives no value, never a size of 0.
struct DiskSpace {
    QString rootPath;      // mount point of the volume
    quint64 totalBytes = 0;
    quint64 freeBytes = 0; // available to this user
};
std::optional<DiskSpace> diskSpace(const QString &path);
// The mount point of the file system holding an existing path, as the mount table shows it (a bind
// mount is a mount point of its own). Where the table cannot be read or does not show the path (a
// chroot), the top folder reached by going up while the device stays the path's. Empty when the
// path does not exist.
QString topOfFileSystem(const QString &existing);
// The same with the text of /proc/self/mountinfo given (tests).
QString topOfFileSystemIn(const QByteArray &mountInfo, const QString &existing);
// The mount point that a table in /proc/self/mountinfo's form shows for a canonical path: the
// mount that covers it, not one hidden under a later mount; empty when the table shows none.
QString mountPointIn(const QByteArray &mountInfo, const QString &canonicalPath);

// Free bytes available to this user on the volume holding path; no value when unknown.
std::optional<quint64> diskFreeBytes(const QString &path);

// The identity of the volume holding an existing path: its file system's UUID (as
// /dev/disk/by-uuid names it, else read from an ext2/3/4 superblock); empty when the volume has
// none that can be read here (an in-memory file system, a device this user cannot read).
QString volumeIdentity(const QString &path);
// The same from the text of /proc/self/mountinfo, a folder like /dev/disk/by-uuid and the
// path's device number (tests).
QString volumeIdentityIn(const QByteArray &mountInfo, const QString &byUuid, quint64 device);

// One line of /proc/self/mountinfo, its paths unescaped ("\040" is a space). A line of fewer
// than five fields is none; one without the "- type source" tail is not complete, and only its
// first five fields are read.
struct MountEntry {
    QByteArray id;
    QByteArray parent;
    QByteArray majorMinor;
    QString root;       // the folder of the file system that is mounted ("/" for all of it)
    QString mountPoint;
    QByteArray options; // the mount's, comma separated
    QByteArray fileSystem;
    QString source;
    bool complete = false;
};
// The entries of a text in /proc/self/mountinfo's form, in its order.
QList<MountEntry> mountEntries(const QByteArray &mountInfo);

// True for file systems that are in-memory or kernel views rather than disks.
bool isPseudoFileSystem(const QByteArray &fileSystem);

} // namespace Platform
