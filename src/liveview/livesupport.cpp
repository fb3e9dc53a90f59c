#include "livesupport.h"

#include "common/appconfig.h"
#include "common/gatherednotices.h"
#include "common/model_msghelper.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "device/sdk/qzkadapter.h"
#include "device/sdk/zkrequests.h"
#include "device/session/devmsgdistributor.h"
#include "localrecord/filesearch.h"

#include <QDir>
#include <QFile>

namespace {

constexpr int kTextRecordingKept = 8477;    // "Recording of %1 stopped: %2. ... kept in %3."
constexpr int kTextRecordingRemoved = 8478; // "Recording of %1 stopped: %2. ... its file was removed."
constexpr int kTextClipNotCompleted = 8494;
constexpr int kTextClipWithoutPicture = 8495;

std::function<void(const QString &, int)> &noticeSink()
{
    static std::function<void(const QString &, int)> sink;
    return sink;
}

// The panes of a fleet lose their streams within a few seconds of each other (each hears it from
// its own session or picture watch): gathered as the devices' own notices are.
constexpr int kStreamEndGatherMs = 2000;
constexpr int kStreamEndGatherMaxMs = 10000;
constexpr int kNamedDevices = 3;
constexpr int kTextMoreDevices = 8720; // "%1 and %2 more devices"
constexpr int kTextOneMoreDevice = 8910; // "%1 and one more device"

GatheredNotices &streamEnds()
{
    static GatheredNotices notices(
        kStreamEndGatherMs, GatheredNotices::ForgetWhenTold,
        [](int count, const QString &gathered, const QStringList &devices) {
            QStringList named;
            for (const QString &device : devices) {
                if (!named.contains(device))
                    named << device;
            }
            return gathered.arg(count).arg(GatheredNotices::nameSome(named, kNamedDevices, uiText(kTextMoreDevices),
                                                                     uiText(kTextOneMoreDevice)));
        },
        [](const QString &text) { LiveNotice::text(text); }, kStreamEndGatherMaxMs);
    return notices;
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
    streamEnds().clear();
    noticeSink() = std::move(sink);
}

void LiveNotice::streamEnded(int kind, const void *pane, const QString &device, const QString &single,
                             const QString &gathered)
{
    streamEnds().raise(QString::number(kind), pane, device, single, gathered);
}

void LiveNotice::setStreamEndTiming(int quietMs, int longestMs)
{
    streamEnds().setTiming(quietMs, longestMs);
}

bool LiveNotice::recordingFailed(const QString &channel, const QString &reason, const QString &path, quint64 start,
                                 quint64 end)
{
    // A device SDK that writes the file itself tells no span: the file is asked.
    const bool kept = !path.isEmpty() && ((start != 0 && end != 0) || FileSearch::recordingPlays(path));
    if (!kept) {
        QFile::remove(path);
        QFile::remove(FileSearch::snapshotNameOfVideo(path));
        text(uiText(kTextRecordingRemoved).arg(channel, reason));
        return false;
    }
    text(uiText(kTextRecordingKept).arg(channel, reason, QDir::toNativeSeparators(path)));
    message(path, 2, 3000); // as after the operator's stop
    return true;
}

bool LiveNotice::clipStopped(const QString &channel, int result, const QString &path, quint64 start, quint64 end)
{
    if (result == 0) {
        message(path, 2, 3000);
        return true;
    }
    const bool spanned = start != 0 && end != 0;
    return recordingFailed(channel, uiText(spanned ? kTextClipNotCompleted : kTextClipWithoutPicture), path, start, end);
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
