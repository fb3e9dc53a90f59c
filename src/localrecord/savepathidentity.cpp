/*
 * Reads, writes and compares the small identity file that ties a save path to its disk. mark()
 * keeps an identity that is already there and writes one only when read() finds none, while
 * remark() always replaces it.
 */
#include "savepathidentity.h"

#include "common/zklogcategories.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <QUuid>

#include <algorithm>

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
    // Trimming drops the line end that writeNew() appends; without it carries() would find no
    // match.
    return QString::fromLatin1(file.read(kMaxBytes)).trimmed();
}

namespace {
QString writeNew(const QString &folder)
{
    const QString identity = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // QSaveFile writes beside the target and replaces it in commit(), so a failed write leaves the
    // former identity in place.
    QSaveFile file(fileIn(folder));
    if (!file.open(QIODevice::WriteOnly) || file.write(identity.toLatin1() + '\n') < 0 || !file.commit()) {
        qCWarning(lcLocalRecord) << "save path identity cannot be written in" << folder << "-" << file.errorString();
        return {};
    }
    return identity;
}
} // namespace

QString mark(const QString &folder)
{
    if (!QFileInfo(folder).isDir())
        return {};
    if (const QString carried = read(folder); !carried.isEmpty())
        return carried;
    return writeNew(folder);
}

QString remark(const QString &folder)
{
    return QFileInfo(folder).isDir() ? writeNew(folder) : QString();
}

bool carries(const QString &folder, const QString &identity)
{
    // An unmarked folder reads as empty, so an empty identity would match it without the first
    // test.
    return !identity.isEmpty() && read(folder) == identity;
}

bool looksLikeItsOwn(const QString &folder, const QStringList &indexedBelow)
{
    if (!QFileInfo(folder).isDir())
        return false;
    // A day folder is no evidence: an older version made them where the disk was away.
    return std::any_of(indexedBelow.cbegin(), indexedBelow.cend(),
                       [](const QString &file) { return QFileInfo(QDir::fromNativeSeparators(file)).isFile(); });
}

} // namespace SavePathIdentity
