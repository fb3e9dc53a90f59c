#include "livesupport.h"

#include "common/appconfig.h"
#include "common/model_msghelper.h"
#include "common/model_servicelocator.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "device/sdk/qzkadapter.h"
#include "device/sdk/zkrequests.h"
#include "device/session/devmsgdistributor.h"
#include "device/session/zkdevice.h"
#include "localrecord/filesearch.h"

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QTimeZone>

namespace {

std::function<void(const QString &, int)> &noticeSink()
{
    static std::function<void(const QString &, int)> sink;
    return sink;
}

QString folderOfDay(const QString &root, const QDateTime &time)
{
    if (root.isEmpty())
        return {};
    const QString folder = QDir(root).filePath(time.toString(QStringLiteral("yyyyMMdd")));
    if (!QDir().mkpath(folder))
        return {};
    return folder;
}

// Device and channel in a form that is safe as a file name.
QString baseName(const ZKGroupChannel *channel, const QDateTime &time)
{
    QString device;
    if (channel) {
        if (const ZKDevice *d = channel->device())
            device = d->Name;
        else if (const ZKGroupDevice *gd = channel->groupDevice())
            device = gd->Name;
    }
    device.replace(QRegularExpression(QStringLiteral("[^\\w.-]")), QStringLiteral("_"));
    if (device.isEmpty())
        device = QStringLiteral("device");
    const int no = channel ? int(channel->NO) + 1 : 0;
    return QStringLiteral("%1_CH%2_%3").arg(device).arg(no, 2, 10, QLatin1Char('0'))
        .arg(time.toString(QStringLiteral("yyyyMMddhhmmsszzz")));
}

QString config(bool pictures)
{
    AppConfig *c = AppConfig::instance();
    if (!c)
        return {};
    return pictures ? c->picturePath.value() : c->videoPath.value();
}

} // namespace

void LiveNotice::message(const QString &text, int kind, int milliseconds)
{
    if (text.isEmpty())
        return;
    if (noticeSink()) {
        noticeSink()(text, kind);
        return;
    }
    if (Model_MsgHelper *helper = Model_ServiceLocator::msgHelper())
        helper->showMessage(text, kind, milliseconds);
}

void LiveNotice::setSink(std::function<void(const QString &, int)> sink)
{
    noticeSink() = std::move(sink);
}

ZKLiveSoundHub *ZKLiveSoundHub::instance()
{
    static ZKLiveSoundHub hub;
    return &hub;
}

void ZKLiveSoundHub::openChannelSound(QZKFactory *handle, PlayContext *record, int flag)
{
    if (!record)
        return;
    if (DevMsgDistributor *distributor = DevMsgDistributor::instance()) {
        // Other holders (playback cells) hear the distributor; the panes hear this hub.
        connect(distributor, &DevMsgDistributor::closeSoundRequest, this, &ZKLiveSoundHub::closeSoundRequest,
                Qt::UniqueConnection);
        distributor->openChannelSound(handle, record, flag);
        return;
    }
    QZKAdapterOpenSound(handle, record->instance, flag, 0);
    AppConfig *c = AppConfig::instance();
    if (!(c && c->enableMultiSound.value()))
        emit closeSoundRequest();
}

QString LiveMediaFiles::captureFileNameAt(const QDateTime &time, const ZKGroupChannel *channel, int kind)
{
    const QString folder = folderOfDay(config(true), time);
    if (folder.isEmpty())
        return {};
    Q_UNUSED(kind);
    return QDir(folder).filePath(baseName(channel, time) + QStringLiteral(".png"));
}

QString LiveMediaFiles::captureFileName(const ZKGroupChannel *channel, int kind, bool jpeg)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QString folder = folderOfDay(config(true), now);
    if (folder.isEmpty())
        return {};
    Q_UNUSED(kind);
    return QDir(folder).filePath(baseName(channel, now) + (jpeg ? QStringLiteral(".jpg") : QStringLiteral(".png")));
}

QString LiveMediaFiles::recordFileNameAt(const QDateTime &time, const ZKGroupChannel *channel, int kind)
{
    // Even kinds are pictures and go with them.
    const QString folder = folderOfDay(config(kind % 2 == 0), time);
    if (folder.isEmpty())
        return {};
    QString name = baseName(channel, time);
    const ZKDevice *device = channel ? channel->device() : nullptr;
    if (device && device->FactoryType == 1)
        name += QStringLiteral(".rm");
    const int type = AppConfig::instance() ? AppConfig::instance()->recordType.value() : 0;
    name += type == 1 ? QStringLiteral(".avi") : type == 2 ? QStringLiteral(".mp4") : QStringLiteral(".rf");
    return QDir::toNativeSeparators(QDir(folder).filePath(name));
}

QString LiveMediaFiles::recordFileName(const ZKGroupChannel *channel, int kind)
{
    return recordFileNameAt(QDateTime::currentDateTime(), channel, kind);
}

QDateTime LiveMediaFiles::microsecondsToDateTime(qint64 microseconds)
{
    const qint64 seconds = (microseconds + 500000) / 1000000;
    return QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc());
}
