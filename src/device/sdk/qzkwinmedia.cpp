// Live preview of the network adapter: a play instance of the play SDK fed by the device's
// stream, with its frame, status and message callbacks turned into events.
#include "qzkwin.h"

#include "zkevents.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>

#include <cstring>

namespace {

constexpr int kPlayKindLive = ZKPLAY_KIND_LIVE;

// Pictures this wide and this low come from half-height (field) streams and are shown at full
// PAL height.
constexpr int kFieldMinWidth = 700;
constexpr int kFieldMaxHeight = 300;
constexpr int kFieldShownHeight = 576;

int32_t streamWord(const PreviewRequest &request)
{
    return int32_t(uint32_t(request.stream) | uint32_t(request.reserved5) << 8 | uint32_t(request.alarmPopup) << 16
                   | uint32_t(request.reserved7) << 24);
}

} // namespace

bool QZKWin::cushionForCode(int code, int *enabled, int *milliseconds)
{
    static constexpr int kRange[] = {0, 300, 400, 500, 1000, 2000, 5000, 100, 200};
    if (code < 0 || code > 8)
        return false;
    *enabled = code == 0 ? 0 : 1;
    *milliseconds = kRange[code];
    return true;
}

PlayContext *QZKWin::StartPreview(int login, const PreviewRequest *request, const PlayWindow *window)
{
    if (!request || !window)
        return nullptr;
    auto *context = new (std::nothrow) PlayContext{};
    if (!context)
        return nullptr;
    ZKNetPreviewRecord record{};
    record.channel = request->channel;
    record.streamWord = streamWord(*request);
    record.word8 = request->word8;
    record.word12 = request->word12;
    record.dataCallback = &QZKWin::streamDataCallback;
    record.context = context;
    record.statusCallback = &QZKWin::previewStatusCallback;
    context->statusReceiver = request->statusReceiver;
    context->userValue = reinterpret_cast<qintptr>(request->frameReceiver);
    context->adapter = this;
    context->channel = request->channel;
    context->login = login;

    const int instance = ZKPlayCreatePlayInstance(kPlayKindLive);
    if (instance <= 0) {
        delete context;
        return nullptr;
    }
    context->instance = instance;
    ZKPlaySetCallbackMessageEx(instance, &QZKWin::playMessageCallback, context);
    const auto surface = ZKPlayWindow(reinterpret_cast<uintptr_t>(window->widget));
    if (window->widget) {
        ZKPlaySetPlayWnd(instance, surface);
        ZKPlayStartPlay(instance);
    }
    int enabled = 0, ms = 0;
    if (cushionForCode(request->buffering, &enabled, &ms))
        ZKPlaySetCushionRange(instance, enabled, ms);
    if (window->widget) {
        ZKPlayFrameCallbacks callbacks{};
        callbacks.alloc = &QZKWin::frameAllocCallback;
        callbacks.done = &QZKWin::frameDoneCallback;
        callbacks.playFlags = unsigned(window->flags);
        callbacks.frameReceiver = request->frameReceiver;
        callbacks.statusReceiver = request->statusReceiver;
        ZKPlayImageCallback(instance, &callbacks, surface);
    }
    ZKPlaySetCrossDayCallbackMessageEx(instance, &QZKWin::crossDayCallback, context);

    const int stream = ZKNetStartPreview(login, &record);
    if (stream == 0) {
        ZKPlayStopPlay(instance);
        ZKPlayDestroyPlayInstance(instance);
        delete context;
        return nullptr;
    }
    context->stream = stream;
    return context;
}

void QZKWin::StopPreview(int login, PlayContext *context)
{
    if (!context)
        return;
    // The network stream first: once it is stopped no frame reaches the player any more.
    ZKNetStopPreview(login, context);
    if (context->instance > 0) {
        ZKPlayStopPlay(context->instance);
        ZKPlayDestroyPlayInstance(context->instance);
    }
    delete context;
}

void QZKWin::streamDataCallback(const char *data, int length, void *context)
{
    auto *ctx = static_cast<PlayContext *>(context);
    if (ctx && ctx->instance > 0 && data && length > 0)
        ZKPlayInputNetFrame(ctx->instance, data, length);
}

void QZKWin::previewStatusCallback(int status, void *context)
{
    auto *ctx = static_cast<PlayContext *>(context);
    if (ctx && ctx->statusReceiver)
        QCoreApplication::postEvent(ctx->statusReceiver, new QPreviewStatus(ZKEvent::PreviewStatus, status));
}

int QZKWin::playMessageCallback(int code, void *context)
{
    auto *ctx = static_cast<PlayContext *>(context);
    if (ctx && ctx->statusReceiver && ctx->userValue)
        QCoreApplication::postEvent(ctx->statusReceiver, new QPreviewStatus(ZKEvent::PreviewPlayMessage, code), 1);
    return 0;
}

int QZKWin::crossDayCallback(int code, void *context)
{
    auto *ctx = static_cast<PlayContext *>(context);
    if (ctx && ctx->statusReceiver)
        QCoreApplication::postEvent(ctx->statusReceiver, new QCrossDayEvent(code, ctx));
    return 0;
}

int QZKWin::frameAllocCallback(int width, int height, void *frameReceiver, ZKPlayFrameBuffer *buffer)
{
    if (!buffer || width <= 0 || height <= 0)
        return 1;
    auto *event = new (std::nothrow) QRGBImageEvent(static_cast<QObject *>(frameReceiver), width, height);
    if (!event)
        return 1;
    if (event->pixels().isNull() || event->pixels().bytesPerLine() != width * 4) {
        delete event;
        return 1;
    }
    buffer->pixels = event->pixels().bits();
    buffer->token = event;
    return 0;
}

void QZKWin::frameDoneCallback(void *token, unsigned int flags, int, void *userValue)
{
    auto *event = static_cast<QRGBImageEvent *>(token);
    if (!event)
        return;
    event->setDelivery(int(flags), reinterpret_cast<qintptr>(userValue));
    QImage &image = event->pixels();
    if (image.width() > kFieldMinWidth && image.height() < kFieldMaxHeight) {
        image = image.scaled(image.width(), kFieldShownHeight, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        qDebug("w=%u h=%u \n", unsigned(image.width()), unsigned(kFieldShownHeight));
    }
    if (!event->receiver() || !QCoreApplication::instance()) {
        delete event;
        return;
    }
    QCoreApplication::postEvent(event->receiver(), event);
}

// --- record search -------------------------------------------------------------------------

namespace {

// Results are sent, not posted: the remote playback page has them all when the search returns.
void deliverRecordResult(int type, const char *data, int length, void *context)
{
    auto *ctx = static_cast<RecordQueryContext *>(context);
    if (!data || !ctx || !ctx->receiver || !ctx->userValue)
        return;
    QDevDataEvent event(type, data, length, ctx->userValue);
    QCoreApplication::sendEvent(ctx->receiver, &event);
}

} // namespace

int QZKWin::QueryRecordEx(int login, const RecordQueryRequest *request)
{
    if (!request)
        return 0;
    auto *context = new RecordQueryContext{request->receiver, request->userValue};
    m_recordQueries.append(context);
    ZKNetRecordQueryRecord record{};
    record.type = request->word0;
    std::memcpy(record.query, request->query, sizeof record.query);
    record.entryCallback = &QZKWin::recordEntryCallback;
    record.summaryCallback = &QZKWin::recordSummaryCallback;
    record.context = context;
    record.flag = request->flag;
    return ZKNetQueryRecordEx(login, &record);
}

void QZKWin::recordEntryCallback(const char *data, int length, void *context)
{
    deliverRecordResult(ZKEvent::RecordEntry, data, length, context);
}

void QZKWin::recordSummaryCallback(const char *data, int length, void *context)
{
    deliverRecordResult(ZKEvent::RecordSummary, data, length, context);
}
