#include "filesearch.h"

#include "common/appconfig.h"
#include "db/zkgroupchannel.h"
#include "device/session/zkdevice.h"

#include <QDir>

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

namespace {
// Names come from the operator: keep letters, digits, "-" and "_" so a name never leaves the folder.
QString safePart(const QString &text)
{
    QString out;
    for (const QChar c : text)
        out += (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_')) ? c : QLatin1Char('_');
    return out.isEmpty() ? QStringLiteral("channel") : out;
}

QString mediaBaseName(const QDateTime &time, ZKGroupChannel *channel, int kind, const QString &folder)
{
    if (!channel || folder.isEmpty())
        return {};
    const QString day = QDir(folder).filePath(time.toString(QStringLiteral("yyyyMMdd")));
    if (!QDir().mkpath(day))
        return {};
    const ZKDevice *device = channel->device();
    const QString name = safePart(device ? device->Name : channel->Name);
    return QDir(day).filePath(QStringLiteral("%1_%2_%3_%4")
                                  .arg(name)
                                  .arg(int(channel->NO) + 1, 2, 10, QLatin1Char('0'))
                                  .arg(time.toString(QStringLiteral("yyyyMMddhhmmsszzz")))
                                  .arg(kind));
}
} // namespace

QString makeRecordFileNameAt(const QDateTime &time, ZKGroupChannel *channel, int kind)
{
    const AppConfig *config = AppConfig::instance();
    if (!config)
        return {};
    const QString folder = (kind % 2 == 0) ? config->picturePath.value() : config->videoPath.value();
    const QString base = mediaBaseName(time, channel, kind, folder);
    if (base.isEmpty())
        return {};
    static const char *const suffixes[] = {".rf", ".avi", ".mp4"};
    const int type = config->recordType.value();
    const ZKDevice *device = channel->device();
    const QString family = (device && device->FactoryType != 0) ? QStringLiteral(".rm") : QString();
    return base + family + QLatin1String(suffixes[(type >= 0 && type <= 2) ? type : 0]);
}

QString makeRecordFileName(ZKGroupChannel *channel, int kind)
{
    return makeRecordFileNameAt(QDateTime::currentDateTime(), channel, kind);
}

QString makeCaptureFileName(ZKGroupChannel *channel, int kind)
{
    const AppConfig *config = AppConfig::instance();
    if (!config)
        return {};
    const QString base = mediaBaseName(QDateTime::currentDateTime(), channel, kind, config->picturePath.value());
    if (base.isEmpty())
        return {};
    return base + (config->flag(39) ? QStringLiteral(".jpg") : QStringLiteral(".png"));
}

} // namespace FileSearch
