#pragma once
// The record files this console holds open itself: played in a pane or the file player, copied
// or converted out of File Management. Deleting one gives no room back while it is held (the
// disk keeps it until it is closed), so Loop Recording leaves them. Any thread.
#include <QList>
#include <QString>
#include <QStringList>

namespace HeldRecordFiles {

// The files named are held while the object lives; a file held twice is held until both let it
// go. A file is known by its path and by its node on the disk, so another spelling of its path
// (a link, "..") names it too.
class Hold
{
public:
    Hold() = default;
    explicit Hold(const QStringList &paths);
    ~Hold();
    Hold(Hold &&other) noexcept;
    Hold &operator=(Hold &&other) noexcept;
    Hold(const Hold &) = delete;
    Hold &operator=(const Hold &) = delete;

    // Lets the files go before the object does.
    void release();

private:
    QStringList m_paths;
    QList<QString> m_nodes;
};

// Some part of the console holds the file open now.
bool isHeld(const QString &path);

} // namespace HeldRecordFiles
