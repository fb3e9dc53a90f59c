#include "livesupport.h"

#include "common/appconfig.h"
#include "common/model_msghelper.h"
#include "common/model_servicelocator.h"
#include "device/sdk/qzkadapter.h"
#include "device/sdk/zkrequests.h"
#include "device/session/devmsgdistributor.h"

namespace {

std::function<void(const QString &, int)> &noticeSink()
{
    static std::function<void(const QString &, int)> sink;
    return sink;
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
