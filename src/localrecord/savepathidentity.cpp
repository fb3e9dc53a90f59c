#include "savepathidentity.h"

#include "common/zklogcategories.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <QUuid>

namespace SavePathIdentity {

const char *const kFileName = ".orvadex-savepath";

namespace {
// An identity is a UUID; anything longer is no file of ours.
constexpr qint64 kMaxBytes = 128;

QString fileIn(const QString &folder)
{
    return QDir(folder).filePath(QString::fromLatin1(kFileName));
}
} // namespace

QString read(const QString &folder)
{
    QFile file(fileIn(folder));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.read(kMaxBytes)).trimmed();
}

QString mark(const QString &folder)
{
    if (!QFileInfo(folder).isDir())
        return {};
    if (const QString carried = read(folder); !carried.isEmpty())
        return carried;
    const QString identity = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QSaveFile file(fileIn(folder));
    if (!file.open(QIODevice::WriteOnly) || file.write(identity.toLatin1() + '\n') < 0 || !file.commit()) {
        qCWarning(lcLocalRecord) << "save path identity cannot be written in" << folder << "-" << file.errorString();
        return {};
    }
    return identity;
}

bool carries(const QString &folder, const QString &identity)
{
    return !identity.isEmpty() && read(folder) == identity;
}

bool looksLikeItsOwn(const QString &folder, const QStringList &indexedBelow)
{
    if (!QFileInfo(folder).isDir())
        return false;
    if (indexedBelow.isEmpty())
        return true;
    // A day folder left after its files were deleted by hand is found on the volume too; an empty
    // mount point has neither.
    for (const QString &file : indexedBelow) {
        const QFileInfo info(QDir::fromNativeSeparators(file));
        const QString day = QDir::cleanPath(info.absolutePath());
        if (info.isFile() || (day != QDir::cleanPath(folder) && QFileInfo(day).isDir()))
            return true;
    }
    return false;
}

} // namespace SavePathIdentity
