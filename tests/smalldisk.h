#pragma once
// A disk that really fills: a tmpfs of a few hundred kilobytes mounted over a folder for as long
// as the object lives (unmounted on every way out, also when a file on it is still open). Root
// may mount; elsewhere mounted() is false and error() says why, and the test covers the
// condition another way.
#include "testmount.h"

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <cstring>

#include <sys/mount.h>

class SmallDisk : public TestMount
{
public:
    SmallDisk(const QString &folder, const QByteArray &size)
        : TestMount(folder)
    {
        const QByteArray options = "size=" + size + ",mode=0700";
        m_mounted = ::mount("tmpfs", m_folder.constData(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                            options.constData()) == 0;
        if (!m_mounted)
            m_error = QString::fromLocal8Bit(std::strerror(errno));
    }
};
