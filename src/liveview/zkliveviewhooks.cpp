#include "zkliveviewhooks.h"

#include "previewregistry.h"
#include "previewvideo.h"
#include "previewvideoframe.h"

#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"

#include <QList>
#include <QPointer>

namespace {

void stopPanes(const std::function<bool(ZKGroupChannel *)> &match)
{
    QList<QPointer<PreviewVideo>> victims;
    for (PreviewVideo *video : allPreviewVideos())
        if (video && video->channel() && match(video->channel()))
            victims.append(video);
    for (const QPointer<PreviewVideo> &video : victims) {
        if (!video)
            continue;
        if (auto *cell = qobject_cast<PreviewVideoFrame *>(video->ownerFrame()))
            cell->stop();
        else
            video->stopPlaying(false);
    }
}

} // namespace

void ZKLiveViewHooks::ensureInstalled()
{
    static ZKLiveViewHooks hooks;
    if (!hooks.isInstalled())
        hooks.install();
}

void ZKLiveViewHooks::closeDeviceChannels(ZKDevice *device)
{
    if (device) {
        stopPanes([device](ZKGroupChannel *channel) {
            const ZKGroupDevice *gd = channel->groupDevice();
            return channel->device() == device || (gd && gd->device() == device);
        });
    }
    next()->closeDeviceChannels(device);
}

void ZKLiveViewHooks::closeChannelViews(ZKDevice *device, qint64 virtualChannelId)
{
    stopPanes([virtualChannelId](ZKGroupChannel *channel) {
        return channel->isVirtual && channel->VirtualChID == virtualChannelId;
    });
    next()->closeChannelViews(device, virtualChannelId);
}
