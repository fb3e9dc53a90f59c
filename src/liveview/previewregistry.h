#pragma once

#include <QList>
#include <QtGlobal>

class PreviewVideo;
class ZKGroupChannel;

// Which live pane shows a channel: by channel object, and by device ID and channel number.
// Only panes of grid cells register. GUI thread only.
struct PreviewVideoKey
{
    qint64 deviceId = 0;
    quint16 channel = 0;
    bool operator<(const PreviewVideoKey &o) const
    {
        return deviceId != o.deviceId ? deviceId < o.deviceId : channel < o.channel;
    }
};

// The first registration of a channel stays until it is removed.
void registerPreviewVideo(ZKGroupChannel *channel, PreviewVideo *video);
void unregisterPreviewVideo(ZKGroupChannel *channel);
PreviewVideo *getPreviewVideoByChannel(ZKGroupChannel *channel);
PreviewVideo *getPreviewVideo(const PreviewVideoKey &key);
// Sizes of the two maps, for tests and diagnostics.
int previewRegistryChannelCount();
int previewRegistryKeyCount();
// Every registered pane, for the sessions' "close this device's views".
QList<PreviewVideo *> allPreviewVideos();
