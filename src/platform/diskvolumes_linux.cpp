#include "diskvolumes.h"

#include <QDir>
#include <QStorageInfo>

#include <sys/statvfs.h>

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
    space.rootPath = QStorageInfo(p).rootPath();
    space.totalBytes = quint64(st.f_blocks) * quint64(st.f_frsize);
    space.freeBytes = quint64(st.f_bavail) * quint64(st.f_frsize);
    return space;
}

std::optional<quint64> diskFreeBytes(const QString &path)
{
    const std::optional<DiskSpace> space = diskSpace(path);
    if (!space)
        return std::nullopt;
    return space->freeBytes;
}

} // namespace Platform
