/*
 * Carries requests from device sessions to the panes of live view. A request finds its panes
 * through the preview registry or by walking the grids, acts on them, and in most cases goes on to
 * next(), the following link of the hook chain. Questions about panes, the video loss mark and
 * cell markers end here instead. Panes are stopped before the request is passed on. A session that
 * logs out merely to retry is treated apart: its panes may stay and wait.
 */
#include "zkliveviewhooks.h"

#include "previewregistry.h"
#include "previewvideo.h"
#include "previewvideoframe.h"
#include "zkvideoscreen.h"

#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "device/session/zkdevice.h"

#include <QList>
#include <QPointer>

namespace {

// A channel can reach its device directly or through its group device, and either match counts.
// The channel must not be null.
bool ofDevice(ZKGroupChannel *channel, ZKDevice *device)
{
    const ZKGroupDevice *gd = channel->groupDevice();
    return channel->device() == device || (gd && gd->device() == device);
}

// The channel's device session logs itself out only to log in again.
bool sessionRetries(ZKGroupChannel *channel)
{
    const ZKGroupDevice *gd = channel ? channel->groupDevice() : nullptr;
    const ZKDevice *device = channel ? channel->device() : nullptr;
    if (!device && gd)
        device = gd->device();
    return device && device->loggingOutToRetry();
}

// A video inside a pane is stopped through that pane, so the pane can follow; one with another
// owner is stopped directly. Null is accepted, which stopPanes() and stopLiveChannel() rely on.
void stopCellOf(PreviewVideo *video)
{
    if (!video)
        return;
    if (auto *cell = qobject_cast<PreviewVideoFrame *>(video->ownerFrame()))
        cell->stop();
    else
        video->stopPlaying(false);
}

// Collects first and stops afterwards, so the walk over the registry is finished before a stop can
// change it. The QPointer turns null if stopping one video destroys another. match may rely on a
// channel being set.
void stopPanes(const std::function<bool(PreviewVideo *)> &match)
{
    QList<QPointer<PreviewVideo>> victims;
    for (PreviewVideo *video : allPreviewVideos())
        if (video && video->channel() && match(video))
            victims.append(video);
    for (const QPointer<PreviewVideo> &video : victims)
        stopCellOf(video.data());
}

} // namespace

void ZKLiveViewHooks::ensureInstalled()
{
    // Lives for the process: the chain it sits in outlives every static destructor.
    static auto *hooks = new ZKLiveViewHooks;
    // Makes repeated calls harmless, as each grid calls this from its constructor.
    if (!hooks->isInstalled())
        hooks->install();
}

void ZKLiveViewHooks::closeDeviceChannels(ZKDevice *device)
{
    if (device) {
        // A session that goes only to come back leaves the panes waiting for it; the operator's
        // logout closes them.
        const bool retry = device->loggingOutToRetry();
        // waitForSessionRetry() is asked only for panes of this device and only during a retry. A
        // pane that answers false is stopped even then.
        stopPanes([device, retry](PreviewVideo *video) {
            return ofDevice(video->channel(), device) && !(retry && video->waitForSessionRetry());
        });
    }
    next()->closeDeviceChannels(device);
}

// Panes are matched by the virtual channel's id alone; the device is merely handed on.
void ZKLiveViewHooks::closeChannelViews(ZKDevice *device, qint64 virtualChannelId)
{
    stopPanes([virtualChannelId](PreviewVideo *video) {
        const ZKGroupChannel *channel = video->channel();
        return channel->isVirtual && channel->VirtualChID == virtualChannelId;
    });
    next()->closeChannelViews(device, virtualChannelId);
}

bool ZKLiveViewHooks::liveVideoLossPane(ZKDevice *device, int channel)
{
    if (!device)
        return false;
    const PreviewVideo *video = getPreviewVideo(PreviewVideoKey{device->ID, quint16(channel)});
    return video && video->videoScreen()->hasLogo();
}

void ZKLiveViewHooks::setLiveVideoLoss(ZKDevice *device, int channel, bool lost)
{
    if (!device)
        return;
    if (PreviewVideo *video = getPreviewVideo(PreviewVideoKey{device->ID, quint16(channel)}))
        video->setVideoLoss(lost);
}

void ZKLiveViewHooks::stopLiveChannel(ZKGroupChannel *channel)
{
    // The video may be null when the channel is not on view; stopCellOf() then does nothing and
    // the request still goes on.
    PreviewVideo *video = getPreviewVideoByChannel(channel);
    // The views of a session that goes only to come back: the pane waits for it.
    if (!(video && sessionRetries(channel) && video->waitForSessionRetry()))
        stopCellOf(video);
    next()->stopLiveChannel(channel);
}

void ZKLiveViewHooks::forgetRememberedChannel(ZKGroupChannel *channel)
{
    // Kept while the session only logs itself out to come back, as its waiting panes are.
    if (!sessionRetries(channel))
        for (ZKVideoScreen *grid : ZKVideoScreen::allGrids())
            grid->rememberedChannels().removeAll(channel);
    next()->forgetRememberedChannel(channel);
}

// Stops the device's panes on stream code 0 and leaves its other streams running. The page text
// and the tree are refreshed after the stops, since both depend on which panes still hold a
// channel.
void ZKLiveViewHooks::stopLiveMainStreams(ZKDevice *device)
{
    for (ZKVideoScreen *grid : ZKVideoScreen::allGrids()) {
        for (PreviewVideoFrame *cell : grid->panes())
            if (cell->channel() && ofDevice(cell->channel(), device) && cell->previewVideo()->streamCode() == 0)
                cell->stop();
        if (grid->controlBars())
            grid->controlBars()->hideControlBar();
        grid->updatePageInfo();
        grid->syncGroupTree();
    }
    next()->stopLiveMainStreams(device);
}

// Gives one entry per pane, so a channel shown in two panes appears twice.
QList<ZKGroupChannel *> ZKLiveViewHooks::liveCellChannels(ZKDevice *device)
{
    QList<ZKGroupChannel *> out;
    for (ZKVideoScreen *grid : ZKVideoScreen::allGrids())
        for (PreviewVideoFrame *cell : grid->panes())
            if (cell->channel() && ofDevice(cell->channel(), device))
                out.append(cell->channel());
    return out;
}

void ZKLiveViewHooks::applyLiveCellMarkers(ZKGroupChannel *channel, const QList<ZKCellMarker> &markers)
{
    PreviewVideo *video = getPreviewVideoByChannel(channel);
    // Markers belong to a pane, so a video whose owner is not a PreviewVideoFrame gets none.
    auto *cell = video ? qobject_cast<PreviewVideoFrame *>(video->ownerFrame()) : nullptr;
    if (!cell)
        return;
    for (const ZKCellMarker &m : markers)
        cell->setOsdMarker(m.code, m.on, m.slot, m.variant);
}

void ZKLiveViewHooks::refreshLiveSoundButtons()
{
    for (ZKVideoScreen *grid : ZKVideoScreen::allGrids())
        if (grid->controlBars())
            grid->controlBars()->updateButtonStatus();
    next()->refreshLiveSoundButtons();
}
