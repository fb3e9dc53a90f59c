#pragma once

#include "device/session/zksubsystemhooks.h"

// What device sessions ask of live view: the panes of a device that logs out, or of a virtual
// channel that goes away, stop before the session closes its handle.
class ZKLiveViewHooks : public ZKChainedHooks
{
public:
    // Installs the one instance on first use (the first grid).
    static void ensureInstalled();

    void closeDeviceChannels(ZKDevice *device) override;
    void closeChannelViews(ZKDevice *device, qint64 virtualChannelId) override;
    bool liveVideoLossPane(ZKDevice *device, int channel) override;
    void setLiveVideoLoss(ZKDevice *device, int channel, bool lost) override;
    void stopLiveChannel(ZKGroupChannel *channel) override;
    void forgetRememberedChannel(ZKGroupChannel *channel) override;
    void stopLiveMainStreams(ZKDevice *device) override;
    QList<ZKGroupChannel *> liveCellChannels(ZKDevice *device) override;
    void applyLiveCellMarkers(ZKGroupChannel *channel, const QList<ZKCellMarker> &markers) override;
    void refreshLiveSoundButtons() override;
};
