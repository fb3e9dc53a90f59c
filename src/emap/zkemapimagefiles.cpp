/*
 * Keeps map pictures as separate files in one folder and hands out paths for them. copyImage asks
 * freeTargetPath for an unused name, and that function checks the typed name with isSafeMapName
 * before it builds a path. Nothing here holds state, and the functions that make a path for a copy
 * report failure with an empty string.
 */
#include "zkemapimagefiles.h"

#include "common/appconfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace ZKEmapImageFiles {

namespace {
// Enough for any number of maps of one name; a folder that full is refused.
constexpr int kMaxNameVariants = 10000;
} // namespace

QString settingsFolder()
{
    const QString settings = AppConfig::settingsFileName();
    // "/data/app/console.ini" gives "/data/app"; a name without a slash gives an empty string.
    const int slash = settings.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : settings.left(slash);
}

QString imageFolder()
{
    return settingsFolder() + QStringLiteral("/E-Map/");
}

bool isSafeMapName(const QString &name)
{
    if (name.isEmpty())
        return false;
    // A name such as ".." passes the character test, so dots need a check of their own; "..a" is
    // accepted.
    bool onlyDots = true;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control
            || c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph)
            return false;
        if (c != QLatin1Char('.'))
            onlyDots = false;
    }
    return !onlyDots;
}

bool isReadableImage(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The size is asked without decoding the whole picture. A format that cannot tell its size
    // beforehand gives an invalid one and is refused.
    QImageReader reader(&file);
    return reader.canRead() && reader.size().isValid() && !reader.size().isEmpty();
}

QString freeTargetPath(const QString &folder, const QString &base, const QString &suffix)
{
    if (!isSafeMapName(base))
        return {};
    const QString dir = QDir(folder).absolutePath();
    // Base "Hall" with suffix "png" tries "Hall.png", "Hall_1.png" and so on up to
    // "Hall_9999.png"; without a suffix the dot is left out too.
    const QString tail = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
    for (int n = 0; n < kMaxNameVariants; ++n) {
        const QString name = n == 0 ? base + tail : base + QLatin1Char('_') + QString::number(n) + tail;
        const QString path = dir + QLatin1Char('/') + name;
        // The name is one component: the path names a file directly inside the folder.
        if (QFileInfo(path).absolutePath() != dir || QFileInfo(path).fileName() != name)
            return {};
        // exists() follows links and reports a dangling one as absent, so isSymLink is needed to
        // see that the name is taken.
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            return path;
    }
    return {};
}

QString copyImage(const QString &source, const QString &folder, const QString &base)
{
    const QString target = freeTargetPath(folder, base, QFileInfo(source).suffix());
    if (target.isEmpty())
        return {};
    // QFile::copy never replaces an existing file.
    if (!QFile::copy(source, target))
        return {};
    // QFile::copy carries over the source's permissions, so a read-only original would otherwise
    // leave a read-only copy.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser
                                      | QFile::ReadOther);
    return target;
}

} // namespace ZKEmapImageFiles
