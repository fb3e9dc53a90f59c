#pragma once
// A file system a test mounts over a folder for as long as the object lives, unmounted on every
// way out (also when a file on it is still open). Where it cannot be mounted, mounted() is false
// and error() says why, and the test covers the condition another way.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/mount.h>

class TestMount
{
public:
    TestMount(const TestMount &) = delete;
    TestMount &operator=(const TestMount &) = delete;

    bool mounted() const { return m_mounted; }
    QString error() const { return m_error; }

protected:
    explicit TestMount(const QString &folder)
        : m_folder(QFile::encodeName(folder))
    {
    }
    ~TestMount()
    {
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }

    QByteArray m_folder;
    bool m_mounted = false;
    QString m_error;
};
