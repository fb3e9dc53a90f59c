#include "filefacts.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

// Whether any extent of the open file is shared with another file; Unknown where the file
// system does not map extents (a share, FUSE, an in-memory one).
FileFacts::Fact sharedExtents(int fd)
{
    constexpr unsigned kBatch = 64;
    std::vector<char> buffer(sizeof(fiemap) + kBatch * sizeof(fiemap_extent));
    quint64 start = 0;
    for (int rounds = 0; rounds < 100000; ++rounds) {
        auto *map = reinterpret_cast<fiemap *>(buffer.data());
        *map = fiemap{};
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET - start;
        map->fm_extent_count = kBatch;
        if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0)
            return FileFacts::Unknown;
        if (map->fm_mapped_extents == 0)
            return FileFacts::No;
        const fiemap_extent *extents = map->fm_extents;
        for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
            if (extents[i].fe_flags & FIEMAP_EXTENT_SHARED)
                return FileFacts::Yes;
            if (extents[i].fe_flags & FIEMAP_EXTENT_LAST)
                return FileFacts::No;
        }
        const fiemap_extent &last = extents[map->fm_mapped_extents - 1];
        if (last.fe_logical + last.fe_length <= start)
            return FileFacts::Unknown; // no progress: not a map to trust
        start = last.fe_logical + last.fe_length;
    }
    return FileFacts::Unknown;
}

// Whether some other descriptor has the file open: a write lease is granted only to the sole
// opener. Unknown where leases are not to be had (another owner, a file system without them).
FileFacts::Fact refusedLease(int fd)
{
    if (::fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        return FileFacts::No;
    }
    return errno == EAGAIN ? FileFacts::Yes : FileFacts::Unknown;
}

} // namespace

OpenFiles OpenFiles::read()
{
    return readIn(QStringLiteral("/proc"), qint64(::getpid()));
}

OpenFiles OpenFiles::readIn(const QString &procRoot, qint64 self)
{
    OpenFiles files;
    const QStringList processes = QDir(procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &process : processes) {
        bool number = false;
        const qint64 pid = process.toLongLong(&number);
        if (!number || pid == self)
            continue;
        const QString fdDir = procRoot + QLatin1Char('/') + process + QStringLiteral("/fd");
        QDir fds(fdDir);
        if (!fds.isReadable()) {
            // A process gone meanwhile holds nothing; one of another user cannot be read.
            if (QFileInfo::exists(procRoot + QLatin1Char('/') + process))
                files.m_complete = false;
            continue;
        }
        const QStringList entries = fds.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
        for (const QString &entry : entries) {
            struct stat st {};
            if (::stat(QFile::encodeName(fdDir + QLatin1Char('/') + entry).constData(), &st) == 0 && S_ISREG(st.st_mode))
                files.m_held.insert({quint64(st.st_dev), quint64(st.st_ino)});
        }
    }
    return files;
}

FileFacts fileFacts(const QString &path, const OpenFiles &openers)
{
    FileFacts facts;
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return facts;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return facts;
    }
    facts.present = true;
    facts.diskBytes = quint64(st.st_blocks) * 512;
    facts.links = quint64(st.st_nlink);
    facts.shared = sharedExtents(fd);
    if (openers.holds(quint64(st.st_dev), quint64(st.st_ino)))
        facts.openElsewhere = FileFacts::Yes;
    else
        facts.openElsewhere = openers.complete() ? FileFacts::No : refusedLease(fd);
    ::close(fd);
    return facts;
}

bool settleVolume(const QString &path)
{
    QString existing = QDir::cleanPath(path);
    while (!existing.isEmpty() && !QFileInfo::exists(existing) && existing != QStringLiteral("/"))
        existing = QFileInfo(existing).absolutePath();
    const int fd = ::open(QFile::encodeName(existing).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    const bool settled = ::syncfs(fd) == 0;
    ::close(fd);
    return settled;
}

} // namespace Platform
