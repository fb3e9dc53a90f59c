#include "previewregistry.h"
#include "common/zklogcategories.h"

#include "db/zkgroupchannel.h"
#include "device/session/zkdevice.h"

#include <QDebug>
#include <QHash>
#include <QMap>

#include <iterator>

namespace {

struct Registry
{
    QMap<ZKGroupChannel *, PreviewVideo *> byChannel;
    QMap<PreviewVideoKey, PreviewVideo *> byKey;
    QHash<ZKGroupChannel *, QMetaObject::Connection> watches;
};

Registry &registry()
{
    static Registry r;
    return r;
}

} // namespace

void registerPreviewVideo(ZKGroupChannel *channel, PreviewVideo *video)
{
    if (!channel)
        return;
    Registry &r = registry();
    if (r.byChannel.contains(channel))
        return;
    r.byChannel.insert(channel, video);
    if (ZKDevice *device = channel->device(); device && device->ID != -1)
        r.byKey.insert(PreviewVideoKey{device->ID, channel->NO}, video);
    // A channel deleted under a pane takes its entries with it: a new channel created at the
    // same address must not find the old pane. Only the pointer is compared; the object is gone.
    r.watches.insert(channel, QObject::connect(channel, &QObject::destroyed, [channel] {
        Registry &reg = registry();
        reg.watches.remove(channel);
        PreviewVideo *gone = reg.byChannel.take(channel);
        for (auto it = reg.byKey.begin(); it != reg.byKey.end();)
            it = it.value() == gone ? reg.byKey.erase(it) : std::next(it);
    }));
}

void unregisterPreviewVideo(ZKGroupChannel *channel)
{
    if (!channel)
        return;
    Registry &r = registry();
    if (!r.byChannel.contains(channel))
        return; // another pane's key entry must survive a stray unregister
    // Only the entry this channel's pane made goes; a key now held by another pane stays.
    PreviewVideo *video = r.byChannel.take(channel);
    QObject::disconnect(r.watches.take(channel));
    ZKDevice *device = channel->device();
    const PreviewVideoKey key{device ? device->ID : 0, channel->NO};
    if (r.byKey.value(key) == video)
        r.byKey.remove(key);
    qCDebug(lcLiveView) << "delete id:" << key.deviceId << "ch:" << key.channel << "size:" << r.byKey.size();
}

PreviewVideo *getPreviewVideoByChannel(ZKGroupChannel *channel)
{
    return registry().byChannel.value(channel, nullptr);
}

PreviewVideo *getPreviewVideo(const PreviewVideoKey &key)
{
    PreviewVideo *video = registry().byKey.value(key, nullptr);
    qCDebug(lcLiveView) << "getPreviewVideo:" << key.deviceId << "ch:" << key.channel << "pvideo:" << static_cast<void *>(video);
    return video;
}

int previewRegistryChannelCount()
{
    return int(registry().byChannel.size());
}

int previewRegistryKeyCount()
{
    return int(registry().byKey.size());
}

QList<PreviewVideo *> allPreviewVideos()
{
    return registry().byChannel.values();
}
