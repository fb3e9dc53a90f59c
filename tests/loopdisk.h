#pragma once
// A real disk of the test's own: a sparse ext4 (or btrfs) image of a few hundred MB, attached to a
// free loop device and mounted over a folder for as long as the object lives (the loop device goes
// with the mount). Root with the file system's mkfs and loop devices may; elsewhere mounted() is
// false and error() says why, and the test covers the condition another way. The disk may be unmounted (at once or
// lazily, as `umount -l` does) and mounted back over the same folder while the object lives.
#include "testmount.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

class LoopDisk : public TestMount
{
public:
    LoopDisk(const QString &image, const QString &folder, int sizeMB, const QByteArray &fileSystem = "ext4")
        : TestMount(folder)
        , m_fileSystem(fileSystem)
    {
        if (::geteuid() != 0) {
            m_error = QStringLiteral("attaching a loop device needs root");
            return;
        }
        const QString mkfsName = QStringLiteral("mkfs.") + QString::fromLatin1(fileSystem);
        QString mkfs = QStandardPaths::findExecutable(mkfsName);
        if (mkfs.isEmpty())
            mkfs = QStandardPaths::findExecutable(mkfsName, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
        if (mkfs.isEmpty()) {
            m_error = mkfsName + QStringLiteral(" is not installed");
            return;
        }
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(sizeMB) << 20)) {
            m_error = file.errorString();
            return;
        }
        file.close();
        QProcess format;
        if (fileSystem == "ext4")
            format.start(mkfs, {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-m"), QStringLiteral("0"), image});
        else
            format.start(mkfs, {QStringLiteral("-q"), QStringLiteral("-f"), image});
        if (!format.waitForFinished(120000) || format.exitStatus() != QProcess::NormalExit || format.exitCode() != 0) {
            m_error = mkfsName + QStringLiteral(" failed: ") + QString::fromLocal8Bit(format.readAllStandardError());
            return;
        }
        const int imageFd = ::open(QFile::encodeName(image).constData(), O_RDWR | O_CLOEXEC);
        const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
        if (imageFd < 0 || control < 0) {
            m_error = QString::fromLocal8Bit(std::strerror(errno));
            closeAll(imageFd, control, -1);
            return;
        }
        // Another process may take the free device first: ask again.
        int loopFd = -1;
        QByteArray device;
        for (int attempt = 0; attempt < 20 && loopFd < 0; ++attempt) {
            const int n = ::ioctl(control, LOOP_CTL_GET_FREE);
            if (n < 0)
                break;
            device = "/dev/loop" + QByteArray::number(n);
            const int fd = ::open(device.constData(), O_RDWR | O_CLOEXEC);
            if (fd < 0)
                break;
            if (::ioctl(fd, LOOP_SET_FD, imageFd) == 0)
                loopFd = fd;
            else
                ::close(fd);
        }
        if (loopFd < 0) {
            m_error = QStringLiteral("no loop device: ") + QString::fromLocal8Bit(std::strerror(errno));
            closeAll(imageFd, control, -1);
            return;
        }
        loop_info64 info{};
        info.lo_flags = LO_FLAGS_AUTOCLEAR;
        ::ioctl(loopFd, LOOP_SET_STATUS64, &info);
        m_device = device;
        m_mounted = ::mount(device.constData(), m_folder.constData(), m_fileSystem.constData(), MS_NOSUID | MS_NODEV | MS_NOEXEC,
                            nullptr) == 0;
        if (!m_mounted) {
            m_error = QString::fromLocal8Bit(std::strerror(errno));
            ::ioctl(loopFd, LOOP_CLR_FD, 0);
            closeAll(imageFd, control, loopFd);
            return;
        }
        // Held open: the device stays attached while the disk is unmounted, to be mounted back.
        m_loopFd = loopFd;
        closeAll(imageFd, control, -1);
    }
    ~LoopDisk()
    {
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
        m_mounted = false;
        closeAll(m_loopFd, -1, -1);
    }

    // Takes the disk off its folder: at once (fails while a file on it is open) or lazily, as
    // `umount -l` does (open files are still written to, but no path leads to the disk).
    bool unmount(bool lazy)
    {
        if (!m_mounted || ::umount2(m_folder.constData(), lazy ? MNT_DETACH : 0) != 0)
            return false;
        m_mounted = false;
        return true;
    }
    // The same disk mounted back over its folder.
    bool mountAgain()
    {
        if (m_mounted || m_loopFd < 0)
            return false;
        m_mounted = ::mount(m_device.constData(), m_folder.constData(), m_fileSystem.constData(),
                            MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) == 0;
        return m_mounted;
    }

private:
    QByteArray m_fileSystem;
    QByteArray m_device;
    int m_loopFd = -1;

    static void closeAll(int a, int b, int c)
    {
        for (int fd : {a, b, c})
            if (fd >= 0)
                ::close(fd);
    }
};
