#include "diskvolumes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStorageInfo>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

namespace Platform {

bool isPseudoFileSystem(const QByteArray &fs)
{
    static const char *const pseudo[] = {
        "proc", "sysfs", "devtmpfs", "devpts", "tmpfs", "cgroup", "cgroup2", "securityfs",
        "debugfs", "tracefs", "configfs", "fusectl", "mqueue", "hugetlbfs", "pstore", "bpf",
        "autofs", "binfmt_misc", "overlay", "squashfs", "nsfs", "ramfs", "rpc_pipefs", "efivarfs",
        "fuse.portal", "fuse.gvfsd-fuse", "nfs", "nfs4", "cifs", "smb3", "sshfs", "fuse.sshfs"};
    for (const char *p : pseudo)
        if (fs == p)
            return true;
    return fs.isEmpty();
}

namespace {

// mountinfo writes a space, tab, newline or backslash in a path as "\ooo" (three octal digits).
QString unescapedPath(const QByteArray &field)
{
    const auto octal = [](char c) { return c >= '0' && c <= '7'; };
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field.at(i) == '\\' && i + 3 < field.size() && octal(field.at(i + 1)) && octal(field.at(i + 2))
            && octal(field.at(i + 3))) {
            const int c = (field.at(i + 1) - '0') * 64 + (field.at(i + 2) - '0') * 8 + (field.at(i + 3) - '0');
            if (c < 256) {
                out.append(char(c));
                i += 3;
                continue;
            }
        }
        out.append(field.at(i));
    }
    return QFile::decodeName(out);
}

QByteArray readMountInfo()
{
    QFile f(QStringLiteral("/proc/self/mountinfo"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

QList<MountEntry> mountEntries(const QByteArray &mountInfo)
{
    QList<MountEntry> out;
    for (const QByteArray &line : mountInfo.split('\n')) {
        // id parent major:minor root mount-point options [optional...] - type source super-options
        const QList<QByteArray> f = line.split(' ');
        if (f.size() < 5)
            continue;
        MountEntry e;
        e.id = f.at(0);
        e.parent = f.at(1);
        e.majorMinor = f.at(2);
        e.root = unescapedPath(f.at(3));
        e.mountPoint = unescapedPath(f.at(4));
        const qsizetype dash = f.indexOf("-");
        if (dash >= 6 && dash + 2 < f.size()) {
            e.options = f.at(5);
            e.fileSystem = f.at(dash + 1);
            e.source = unescapedPath(f.at(dash + 2));
            e.complete = true;
        }
        out.append(e);
    }
    return out;
}

QList<DiskVolume> diskVolumes()
{
    QList<DiskVolume> out;
    for (const QStorageInfo &s : QStorageInfo::mountedVolumes()) {
        if (!s.isValid() || !s.isReady() || isPseudoFileSystem(s.fileSystemType()))
            continue;
        DiskVolume v;
        v.rootPath = s.rootPath();
        v.device = QString::fromLocal8Bit(s.device());
        v.fileSystem = QString::fromLatin1(s.fileSystemType());
        v.totalBytes = quint64(std::max<qint64>(0, s.bytesTotal()));
        v.freeBytes = quint64(std::max<qint64>(0, s.bytesAvailable()));
        v.readOnly = s.isReadOnly();
        out.append(v);
    }
    return out;
}

namespace {

QByteArray firstLineOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readLine(256).trimmed();
}

// Whether the kernel's block device major:minor is a disk built into the PC.
bool isFixedBlockDevice(const QString &sysRoot, const QByteArray &majorMinor)
{
    const QString device = QFileInfo(sysRoot + QStringLiteral("/dev/block/") + QString::fromLatin1(majorMinor)).canonicalFilePath();
    if (device.isEmpty())
        return false; // not a block device the kernel lists: no disk
    if (device.contains(QLatin1String("/usb")))
        return false; // a stick or a disk on a cable
    // A partition's properties are those of its disk.
    const QString disk = QFileInfo::exists(device + QStringLiteral("/partition")) ? QFileInfo(device).absolutePath() : device;
    const QString name = QFileInfo(disk).fileName();
    static const char *const notFixed[] = {"loop", "ram", "zram", "nbd", "sr", "fd"};
    for (const char *prefix : notFixed)
        if (name.startsWith(QLatin1String(prefix)))
            return false;
    return firstLineOf(disk + QStringLiteral("/removable")) != "1";
}

} // namespace

QList<DiskVolume> fixedDisksIn(const QByteArray &mountInfo, const QString &sysRoot)
{
    QList<DiskVolume> out;
    QSet<QByteArray> seen;
    for (const MountEntry &m : mountEntries(mountInfo)) {
        if (!m.complete || isPseudoFileSystem(m.fileSystem) || m.fileSystem.startsWith("fuse."))
            continue;
        // A folder of a disk mounted again elsewhere is no disk of its own.
        if (m.root != QLatin1String("/"))
            continue;
        QByteArray majorMinor = m.majorMinor;
        if (majorMinor.startsWith("0:")) {
            // Some file systems (btrfs) give an anonymous number; the source names the disk.
            struct stat st{};
            if (!m.source.startsWith(QLatin1String("/dev/")) || ::stat(QFile::encodeName(m.source).constData(), &st) != 0
                || !S_ISBLK(st.st_mode))
                continue;
            majorMinor = QByteArray::number(major(st.st_rdev)) + ':' + QByteArray::number(minor(st.st_rdev));
        }
        // The same disk mounted a second time (a bind mount of its root) is listed once.
        if (seen.contains(majorMinor))
            continue;
        seen.insert(majorMinor);
        if (!isFixedBlockDevice(sysRoot, majorMinor))
            continue;
        DiskVolume v;
        v.rootPath = m.mountPoint;
        v.device = m.source;
        v.fileSystem = QString::fromLatin1(m.fileSystem);
        v.readOnly = m.options.split(',').contains("ro");
        struct statvfs st{};
        if (::statvfs(QFile::encodeName(v.rootPath).constData(), &st) == 0) {
            v.totalBytes = quint64(st.f_blocks) * quint64(st.f_frsize);
            v.freeBytes = quint64(st.f_bavail) * quint64(st.f_frsize);
        }
        out.append(v);
    }
    return out;
}

QList<DiskVolume> fixedDisks() { return fixedDisksIn(readMountInfo(), QStringLiteral("/sys")); }

QString mountPointIn(const QByteArray &mountInfo, const QString &canonicalPath)
{
    struct Mount {
        QByteArray id;
        QByteArray parent;
        QString point;
    };
    QList<Mount> mounts;
    QSet<QByteArray> ids;
    for (const MountEntry &m : mountEntries(mountInfo)) {
        if (!m.mountPoint.startsWith(QLatin1Char('/')))
            continue;
        mounts.append({m.id, m.parent, m.mountPoint});
        ids.insert(m.id);
    }
    const auto covers = [&canonicalPath](const QString &point) {
        return point == QLatin1String("/") || canonicalPath == point
            || (canonicalPath.startsWith(point) && canonicalPath.at(point.size()) == QLatin1Char('/'));
    };
    // The root is the mount of "/" whose parent lies outside the table; in a chroot the mount
    // holding the new root is not listed, and the table shows no path at all.
    qsizetype at = -1;
    for (qsizetype i = 0; i < mounts.size() && at < 0; ++i)
        if (mounts.at(i).point == QLatin1String("/") && (mounts.at(i).parent == mounts.at(i).id || !ids.contains(mounts.at(i).parent)))
            at = i;
    if (at < 0 || !canonicalPath.startsWith(QLatin1Char('/')))
        return {};
    // Down the tree as a lookup crosses mounts: into the child met first on the way (the one
    // nearest the top), so that a mount covered by a later one over a folder above it is passed
    // by. A mount over another at the same point is that one's child. The count of steps bounds
    // a garbled table whose IDs repeat.
    for (qsizetype steps = 0; steps < mounts.size(); ++steps) {
        qsizetype next = -1;
        for (qsizetype i = 0; i < mounts.size(); ++i) {
            if (i == at || mounts.at(i).parent != mounts.at(at).id || !covers(mounts.at(i).point))
                continue;
            if (next < 0 || mounts.at(i).point.size() <= mounts.at(next).point.size())
                next = i;
        }
        if (next < 0)
            break;
        at = next;
    }
    return mounts.at(at).point;
}

QString topOfFileSystemIn(const QByteArray &mountInfo, const QString &existing)
{
    struct stat own{};
    if (::stat(QFile::encodeName(existing).constData(), &own) != 0)
        return {};
    if (const QString point = mountPointIn(mountInfo, QFileInfo(existing).canonicalFilePath()); !point.isEmpty())
        return point;
    QString top = QFileInfo(existing).isDir() ? existing : QFileInfo(existing).absolutePath();
    for (;;) {
        const QString parent = QFileInfo(top).absolutePath();
        struct stat above{};
        if (parent == top || ::stat(QFile::encodeName(parent).constData(), &above) != 0 || above.st_dev != own.st_dev)
            return top;
        top = parent;
    }
}

QString topOfFileSystem(const QString &existing) { return topOfFileSystemIn(readMountInfo(), existing); }

std::optional<DiskSpace> diskSpace(const QString &path)
{
    if (path.isEmpty())
        return std::nullopt;
    QString p = QFileInfo(path).absoluteFilePath();
    // The path may not exist yet (a folder still to be created): ask its nearest existing parent.
    while (!QFileInfo::exists(p)) {
        const QString parent = QFileInfo(p).absolutePath();
        if (parent == p)
            return std::nullopt;
        p = parent;
    }
    struct statvfs st{};
    if (::statvfs(QFile::encodeName(p).constData(), &st) != 0 || st.f_frsize == 0)
        return std::nullopt;
    DiskSpace space;
    space.rootPath = topOfFileSystem(p);
    space.totalBytes = quint64(st.f_blocks) * quint64(st.f_frsize);
    space.freeBytes = quint64(st.f_bavail) * quint64(st.f_frsize);
    return space;
}

namespace {

// The UUID of an ext2/3/4 file system from its superblock; empty when it is none.
QString extUuid(const QString &device)
{
    constexpr qint64 kSuperblock = 1024;
    constexpr qint64 kMagicAt = 56;
    constexpr qint64 kUuidAt = 104;
    QFile f(device);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(kSuperblock))
        return {};
    const QByteArray block = f.read(kUuidAt + 16);
    if (block.size() != kUuidAt + 16 || uchar(block.at(kMagicAt)) != 0x53 || uchar(block.at(kMagicAt + 1)) != 0xEF)
        return {};
    const QByteArray uuid = block.mid(kUuidAt, 16);
    if (uuid == QByteArray(16, '\0'))
        return {};
    const QByteArray hex = uuid.toHex();
    return QString::fromLatin1(hex.left(8) + '-' + hex.mid(8, 4) + '-' + hex.mid(12, 4) + '-' + hex.mid(16, 4) + '-'
                               + hex.mid(20));
}

} // namespace

QString volumeIdentityIn(const QByteArray &mountInfo, const QString &byUuid, quint64 device)
{
    // A link of by-uuid that leads to the device itself.
    const QDir links(byUuid);
    for (const QFileInfo &link : links.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        struct stat st {};
        if (::stat(QFile::encodeName(link.absoluteFilePath()).constData(), &st) == 0 && S_ISBLK(st.st_mode)
            && quint64(st.st_rdev) == device)
            return link.fileName().toLower();
    }
    // Without udev (a container, a loop image mounted by hand): the mount's source is read.
    const QByteArray key = QByteArray::number(major(device)) + ':' + QByteArray::number(minor(device));
    for (const MountEntry &m : mountEntries(mountInfo)) {
        if (m.complete && m.majorMinor == key && m.fileSystem.startsWith("ext"))
            if (const QString uuid = extUuid(m.source); !uuid.isEmpty())
                return uuid;
    }
    return {};
}

QString volumeIdentity(const QString &path)
{
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return volumeIdentityIn(readMountInfo(), QStringLiteral("/dev/disk/by-uuid"), quint64(st.st_dev));
}

std::optional<quint64> diskFreeBytes(const QString &path)
{
    const std::optional<DiskSpace> space = diskSpace(path);
    if (!space)
        return std::nullopt;
    return space->freeBytes;
}

} // namespace Platform
