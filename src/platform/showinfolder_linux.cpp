/*
 * Opens local folders and files through QDesktopServices after checking that they exist.
 */
#include "showinfolder.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace Platform {

bool showInFolder(const QString &filePath)
{
    const QFileInfo info(filePath);
    // A directory is opened itself, a file through its parent: "/a/b.txt" opens "/a", even if
    // b.txt is gone.
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

bool openFile(const QString &filePath)
{
    if (filePath.isEmpty() || !QFileInfo::exists(filePath))
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(filePath));
}

} // namespace Platform
