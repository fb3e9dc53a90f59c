#include "filesearch.h"

#include "common/appconfig.h"

#include <cstring>

namespace FileSearch {

QStringList pictureSuffixes()
{
    return {QStringLiteral("jpg"), QStringLiteral("png"), QStringLiteral("bmp"), QStringLiteral("tiff")};
}

QStringList videoSuffixes()
{
    const AppConfig *config = AppConfig::instance();
    const bool avi = config && config->flag(39);
    return {avi ? QStringLiteral("avi") : QStringLiteral("rf"), QStringLiteral("avi"), QStringLiteral("264"),
            QStringLiteral("mp4")};
}

QStringList textSuffixes()
{
    return {QStringLiteral("txt"), QStringLiteral("xml")};
}

QString snapshotNameOfVideo(const QString &path)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString stem = (dot > slash) ? path.left(dot) : path;
    return stem + QLatin1Char('.') + pictureSuffixes().constFirst();
}

void copyToBuffer(char *buffer, const QString &text, int size)
{
    if (!buffer || text.isEmpty() || size <= 0)
        return;
    std::memset(buffer, 0, size_t(size));
    const QByteArray utf8 = text.toUtf8();
    std::memcpy(buffer, utf8.constData(), size_t(std::min<qsizetype>(utf8.size(), size - 1)));
}

} // namespace FileSearch
