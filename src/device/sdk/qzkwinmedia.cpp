// Live preview of the network adapter: a play instance of the play SDK fed by the device's
// stream, with its frame, status and message callbacks turned into events.
#include "qzkwin.h"
#include "common/zklogcategories.h"

#include "framedelivery.h"
#include "zkevents.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>

#include <cstring>

namespace {

constexpr int kPlayKindLive = ZKPLAY_KIND_LIVE;

// Pictures this wide and this low come from half-height (field) streams and are shown at full
// PAL height.
constexpr int kFieldMinWidth = 700;
// Both limits are strict. A 704x288 picture passes and is shown as 704x576, while 352x288 is too
// narrow and 704x300 is already too high to count as a field picture.
constexpr int kFieldMaxHeight = 300;
constexpr int kFieldShownHeight = 576;

// Packs four request fields into one word, a byte position each from the lowest up: stream,
// reserved5, alarmPopup, reserved7. With stream 1, alarmPopup 1 and the rest 0 the result is
// 0x00010001, or 65537. A value above 255 would spill into its neighbour's bits. The widening to
// uint32_t before the shifts keeps the top byte from being shifted into a sign bit.
int32_t streamWord(const PreviewRequest &request)
{
    return int32_t(uint32_t(request.stream) | uint32_t(request.reserved5) << 8 | uint32_t(request.alarmPopup) << 16
                   | uint32_t(request.reserved7) << 24);
}

} // namespace

// Translates a request's buffering code into the two arguments of the player's cushion call. Code
// 0 gives enabled 0 and 0 ms, code 4 gives 1 and 1000 ms, code 7 gives 1 and 100 ms. For a code
// outside 0 to 8 it returns false and leaves both outputs untouched, so they may be read only
// after a true result.
bool QZKWin::cushionForCode(int code, int *enabled, int *milliseconds)
{
    // Indexed directly by the code, so the order is part of the interface: 100 and 200 stand last
    // although they are the shortest times. Sorting the table would change the meaning of codes
    // already in use, and a new entry also needs the bound below raised.
    static constexpr int kRange[] = {0, 300, 400, 500, 1000, 2000, 5000, 100, 200};
    if (code < 0 || code > 8)
        return false;
    *enabled = code == 0 ? 0 : 1;
    *milliseconds = kRange[code];
    return true;
}

// Builds the player side completely before the network stream is started, because data may arrive
// as soon as the stream runs and streamDataCallback needs the instance in the context. On success
// the returned context belongs to the caller until StopPreview or releaseEndedPreview deletes it.
// Each failure returns null after undoing what had been set up so far.
PlayContext *QZKWin::StartPreview(int login, const PreviewRequest *request, const PlayWindow *window)
{
    if (!request || !window)
        return nullptr;
    // The nothrow form returns null when memory runs out, which is what makes the check below
    // meaningful; plain new would throw instead.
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
    // The frame receiver doubles as the user value here. playMessageCallback tests it, so a
    // preview without a frame receiver posts no ordinary player messages, though record errors
    // still get through.
    context->userValue = reinterpret_cast<qintptr>(request->frameReceiver);
    context->adapter = this;
    context->channel = request->channel;
    // The login is kept because the stream has to be stopped under the login that started it,
    // possibly after the caller has moved on to another one.
    context->login = login;

    const int instance = ZKPlayCreatePlayInstance(kPlayKindLive);
    if (instance <= 0) {
        delete context;
        return nullptr;
    }
    context->instance = instance;
    ZKPlaySetCallbackMessageEx(instance, &QZKWin::playMessageCallback, context);
    const auto surface = ZKPlayWindow(reinterpret_cast<uintptr_t>(window->widget));
    // Without a widget the player gets no window, is not started and receives no image callbacks
    // further down. The network stream is still opened and its data still goes into the instance.
    if (window->widget) {
        ZKPlaySetPlayWnd(instance, surface);
        ZKPlayStartPlay(instance);
    }
    // A code that cushionForCode rejects skips the call, so the player keeps whatever cushion it
    // already has.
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

    // Both variants take the same record and their result is treated alike: zero means no stream,
    // and the player instance is then taken down before the context its callbacks point to.
    const int stream = request->answerLater ? ZKNetStartPreviewNoWait(login, &record) : ZKNetStartPreview(login, &record);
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
    // The network stream first: once it is stopped no frame reaches the player any more. It is
    // known by the login that started it, which a handle of a later login does not have.
    ZKNetStopPreview(context->login ? context->login : login, context);
    // The instance goes before the context is deleted, since the player's message and day-change
    // callbacks were registered with the context's address.
    if (context->instance > 0) {
        ZKPlayStopPlay(context->instance);
        ZKPlayDestroyPlayInstance(context->instance);
    }
    delete context;
}

// Does the work of StopPreview for a stream whose session is already over. It takes no login
// argument and relies on the one StartPreview stored. The context is deleted here, so it must not
// also be passed to StopPreview.
void QZKWin::releaseEndedPreview(PlayContext *context)
{
    // The stream's entry outlives its session: it is known by the login the context keeps.
    ZKNetStopPreview(context->login, context);
    if (context->instance > 0) {
        ZKPlayStopPlay(context->instance);
        ZKPlayDestroyPlayInstance(context->instance);
    }
    delete context;
}

// Entry point of the network data: the context leads to the instance and the bytes go straight
// into the player, with no copy or queue in between. Empty or null blocks are dropped, and the
// result of the input call is ignored, unlike in recordDataCallback.
void QZKWin::streamDataCallback(const char *data, int length, void *context)
{
    auto *ctx = static_cast<PlayContext *>(context);
    if (ctx && ctx->instance > 0 && data && length > 0)
        ZKPlayInputNetFrame(ctx->instance, data, length);
}

// Posts instead of calling the receiver directly, so the status is handled later on the receiver's
// own thread and the network callback returns at once. Qt's event queue owns the event after the
// post and deletes it.
void QZKWin::previewStatusCallback(int status, void *context)
{
    auto *ctx = static_cast<PlayContext *>(context);
    if (ctx && ctx->statusReceiver)
        QCoreApplication::postEvent(ctx->statusReceiver, new QPreviewStatus(ZKEvent::PreviewStatus, status));
}

namespace {
// A record file the player gave up on: its receiver hears why, on its own thread.
void postRecordError(const PlayContext *ctx)
{
    // Both callers have already checked ctx and its statusReceiver, and this helper does not check
    // them again. The player fills in systemError during the call that fetches the text, so the
    // call has to come before the event is built.
    int systemError = 0;
    const QString reason = QString::fromUtf8(ZKPlayGetRecordError(ctx->instance, &systemError));
    QCoreApplication::postEvent(ctx->statusReceiver,
                                new QRecordErrorEvent(const_cast<PlayContext *>(ctx), reason, systemError));
}
} // namespace

// Handles player messages of a live preview. A record error is posted whatever the user value is;
// any other code needs a non-zero one. Those go out with priority 1, which puts them ahead of
// waiting events of the default priority 0. recordPlayMessageCallback is the counterpart for
// recordings and files.
int QZKWin::playMessageCallback(int code, void *context)
{
    auto *ctx = static_cast<PlayContext *>(context);
    if (!ctx || !ctx->statusReceiver)
        return 0;
    if (code == ZKPLAY_MSG_RECORD_ERROR)
        postRecordError(ctx);
    else if (ctx->userValue)
        QCoreApplication::postEvent(ctx->statusReceiver, new QPreviewStatus(ZKEvent::PreviewPlayMessage, code), 1);
    return 0;
}

// The event carries the context's address besides the code, so the receiver can tell which play
// instance crossed the day.
int QZKWin::crossDayCallback(int code, void *context)
{
    auto *ctx = static_cast<PlayContext *>(context);
    if (ctx && ctx->statusReceiver)
        QCoreApplication::postEvent(ctx->statusReceiver, new QCrossDayEvent(code, ctx));
    return 0;
}

// First half of the delivery of a picture: supplies the memory the player draws into. The event
// itself travels as the token and comes back in frameDoneCallback, which posts or deletes it. A
// return of 1 refuses the picture, with no token set and the event, if there was one, already
// deleted.
int QZKWin::frameAllocCallback(int width, int height, void *frameReceiver, ZKPlayFrameBuffer *buffer)
{
    if (!buffer || width <= 0 || height <= 0)
        return 1;
    auto *event = QRGBImageEvent::create(static_cast<QObject *>(frameReceiver), width, height);
    if (!event)
        return 1;
    // A deferred event counts as success although it offers no pixels. The token still has to be
    // set, because frameDoneCallback needs the event to tell the receiver that a picture is there.
    if (event->isDeferred()) {
        buffer->pixels = nullptr; // the receiver converts the picture when it paints it
        buffer->token = event;
        return 0;
    }
    const QImage &image = event->pixels();
    // The picture needs four bytes per pixel in each line, so an image 704 wide must have lines of
    // at least 2816 bytes. A null image or a narrower format would let the player write past the
    // end of its lines.
    if (image.isNull() || image.bytesPerLine() < image.width() * 4) {
        delete event;
        return 1;
    }
    // A pooled image is shared with its pool: written through without detaching it.
    buffer->pixels = event->writablePixels();
    buffer->token = event;
    buffer->stride = int(image.bytesPerLine());
    // The buffer's size is overwritten just when the event's image already has its target size;
    // the player then sees that size in place of the decoded one. Otherwise these two fields stay
    // as the player passed them.
    if (event->atTargetSize()) {
        buffer->width = image.width();
        buffer->height = image.height();
    }
    return 0;
}

// Second half of the delivery: takes the event back from the token, completes it and passes it on.
// From here the event is either deleted or handed to FrameDelivery::post, and it must not be
// touched after that post.
void QZKWin::frameDoneCallback(void *token, unsigned int flags, int, void *userValue)
{
    auto *event = static_cast<QRGBImageEvent *>(token);
    if (!event)
        return;
    event->setDelivery(int(flags), reinterpret_cast<qintptr>(userValue));
    QImage &image = event->pixels();
    // Pictures already at target size are left alone, as stretching them would undo the size
    // chosen in frameAllocCallback. For the others only the height changes, and the fast
    // transformation repeats lines instead of blending them, which keeps the work per frame low.
    if (!event->atTargetSize() && image.width() > kFieldMinWidth && image.height() < kFieldMaxHeight) {
        image = image.scaled(image.width(), kFieldShownHeight, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        qCDebug(lcDevice, "w=%u h=%u \n", unsigned(image.width()), unsigned(kFieldShownHeight));
    }
    // With no receiver left, or with the application object gone during shutdown, there is no one
    // to post to. A deferred picture is also reported as taken to FrameTargets, since no receiver
    // will do so by painting it.
    if (!event->receiver() || !QCoreApplication::instance()) {
        if (event->isDeferred())
            FrameTargets::pictureTaken(event->receiver());
        delete event;
        return;
    }
    FrameDelivery::post(event);
}

// --- record search -------------------------------------------------------------------------

namespace {

// Results are sent, not posted: the remote playback page has them all when the search returns.
void deliverRecordResult(int type, const char *data, int length, void *context)
{
    // A result without data, receiver or user value is dropped silently. The event can live on the
    // stack because sendEvent runs the receiver before it returns and takes no ownership, where
    // postEvent would need a heap object. Qt requires the receiver to belong to the thread this
    // runs on.
    auto *ctx = static_cast<RecordQueryContext *>(context);
    if (!data || !ctx || !ctx->receiver || !ctx->userValue)
        return;
    QDevDataEvent event(type, data, length, ctx->userValue);
    QCoreApplication::sendEvent(ctx->receiver, &event);
}

} // namespace

// Starts a search whose results come through the two callbacks below, both using the same context.
// Zero is returned for a null request; otherwise the result of the network SDK is passed on
// unchanged.
int QZKWin::QueryRecordEx(int login, const RecordQueryRequest *request)
{
    if (!request)
        return 0;
    auto *context = new RecordQueryContext{request->receiver, request->userValue};
    // The adapter's list keeps hold of the context, which is not freed here even when the query
    // call fails.
    m_recordQueries.append(context);
    ZKNetRecordQueryRecord record{};
    record.type = request->word0;
    // Copies as many bytes as the SDK's field has, so the request's query must be at least that
    // large.
    std::memcpy(record.query, request->query, sizeof record.query);
    record.entryCallback = &QZKWin::recordEntryCallback;
    record.summaryCallback = &QZKWin::recordSummaryCallback;
    record.context = context;
    record.flag = request->flag;
    return ZKNetQueryRecordEx(login, &record);
}

// Entries and the summary share deliverRecordResult and differ only in the event type, by which
// the receiver tells them apart.
void QZKWin::recordEntryCallback(const char *data, int length, void *context)
{
    deliverRecordResult(ZKEvent::RecordEntry, data, length, context);
}

void QZKWin::recordSummaryCallback(const char *data, int length, void *context)
{
    deliverRecordResult(ZKEvent::RecordSummary, data, length, context);
}

// --- remote playback and the synchronised-playback master ----------------------------------

namespace {

// StartRecordPlayEx and StopRecordPlay compare the whole flags word with these values, so a
// combination of both flags matches neither. File playback tests single bits instead.
constexpr unsigned kStartAtOnce = ZKPLAY_FLAG_START_AT_ONCE;
constexpr unsigned kJoinMaster = ZKPLAY_FLAG_JOIN_MASTER;

} // namespace

// Starts playback of a device's recording between two times. As in StartPreview, the player and
// its callbacks are ready before the stream is requested. Only flags equal to kStartAtOnce start
// the player here; an instance that joins a master is left for the master to run. StopRecordPlay
// releases the result.
PlayContext *QZKWin::StartRecordPlayEx(int login, const RecordPlayRequest *request, const PlayWindow *window)
{
    if (!request || !window)
        return nullptr;
    auto *context = new (std::nothrow) PlayContext{};
    if (!context)
        return nullptr;
    const int instance = ZKPlayCreatePlayInstance(ZKPLAY_KIND_PLAYBACK);
    if (instance <= 0) {
        delete context;
        return nullptr;
    }
    context->instance = instance;
    const auto surface = ZKPlayWindow(reinterpret_cast<uintptr_t>(window->widget));
    if (window->widget)
        ZKPlaySetPlayWnd(instance, surface);
    const unsigned flags = unsigned(window->flags);
    if (flags == kStartAtOnce)
        ZKPlayStartPlay(instance);
    context->userValue = request->userValue;
    context->statusReceiver = request->statusReceiver;
    context->flags = int(flags);
    context->adapter = this;
    // Registered after the receiver, user value and adapter are in the context, because a message
    // may arrive from here on and recordPlayMessageCallback ignores it while either of the first
    // two is empty.
    ZKPlaySetCallbackMessageEx(instance, &QZKWin::recordPlayMessageCallback, context);

    ZKNetRecordPlayRecord record{};
    record.channel = request->channel;
    record.word4 = request->word4;
    std::memcpy(record.start, &request->start, sizeof record.start);
    std::memcpy(record.end, &request->end, sizeof record.end);
    record.dataCallback = &QZKWin::recordDataCallback;
    record.context = context;
    record.flag = request->flag;
    if (window->widget) {
        ZKPlayFrameCallbacks callbacks{};
        callbacks.alloc = &QZKWin::frameAllocCallback;
        callbacks.done = &QZKWin::frameDoneCallback;
        callbacks.playFlags = flags;
        // The user value is reinterpreted as the frame receiver's address. When a widget is given
        // it must therefore hold a QObject pointer, as frameAllocCallback casts it back to one.
        callbacks.frameReceiver = reinterpret_cast<void *>(request->userValue);
        callbacks.statusReceiver = request->statusReceiver;
        ZKPlayImageCallback(instance, &callbacks, surface);
    }
    const int stream = ZKNetStartRecordPlayEx(login, &record);
    if (stream == 0) {
        ZKPlayStopPlay(instance);
        ZKPlayDestroyPlayInstance(instance);
        delete context;
        return nullptr;
    }
    context->stream = stream;
    // Joining waits until the stream exists, so a playback that fails to start never has to be
    // removed from the master's group.
    if (flags == kJoinMaster && window->master > 0)
        ZKPlayAddSyncPlayInstance(window->master, instance);
    context->channel = request->channel;
    context->flagByte = request->flag;
    context->secondWord = request->word4;
    context->login = login;
    return context;
}

// Ends the network stream first so that no more data is fed in, then takes down the player and
// finally the context. The comparison of the flags mirrors the one in StartRecordPlayEx: the
// player is stopped explicitly only if it was started there.
void QZKWin::StopRecordPlay(PlayContext *context, int)
{
    if (!context)
        return;
    ZKNetStopRecordPlay(int(context->stream));
    if (unsigned(context->flags) == kStartAtOnce)
        ZKPlayStopPlay(context->instance);
    ZKPlayDestroyPlayInstance(context->instance); // no callback of the player after this
    delete context;
}

// Creates the master of a synchronised playback. It has no stream or window of its own: other
// instances join it through the master number in their PlayWindow. StartPlay and StopPlay run it,
// and DestroyPlayInstance frees it.
PlayContext *QZKWin::CreatePlayInstance(const MasterRequest *request, int)
{
    if (!request)
        return nullptr;
    auto *context = new (std::nothrow) PlayContext{};
    if (!context)
        return nullptr;
    const int instance = ZKPlayCreatePlayInstance(ZKPLAY_KIND_SYNC_MASTER);
    if (instance <= 0) {
        delete context;
        return nullptr;
    }
    context->instance = instance;
    context->statusReceiver = request->statusReceiver;
    context->userValue = request->userValue;
    context->flags = int(kJoinMaster);
    ZKPlaySetCallbackMessageEx(instance, &QZKWin::recordPlayMessageCallback, context);
    return context;
}

int QZKWin::StartPlay(int, PlayContext *context, int)
{
    return context ? ZKPlayStartPlay(context->instance) : ZKPLAY_E_HANDLE;
}

void QZKWin::StopPlay(PlayContext *context, int)
{
    if (context)
        ZKPlayStopPlay(context->instance);
}

// Returns 0 when the instance and the context are both gone, 1 otherwise. After a failure the
// context is still valid, so the caller may try again; after a 0 the pointer must be dropped.
int QZKWin::DestroyPlayInstance(PlayContext *context, int)
{
    if (!context)
        return 1;
    if (ZKPlayDestroyPlayInstance(context->instance) != ZKPLAY_OK)
        return 1; // the record stays with the caller
    delete context;
    return 0;
}

// Jumps to another time in a running playback. The order matters: the stream is moved, the player
// is told of the reposition, old frames are cleared if the context asks for it, and only then does
// the data flow again. Clearing after the replay call could throw away frames from the new
// position.
void QZKWin::ReposRecordData(PlayContext *context, qint64 time)
{
    if (!context)
        return;
    ZKNetReposRecordData(int(context->stream), time);
    ZKPlaySetPlayMode(context->instance, ZKPLAY_MODE_REPOSITION, 0);
    if (context->clearOnReposition)
        ZKPlayClearFrameBuffer(context->instance);
    ZKNetReplayRecordData(int(context->stream));
}

void QZKWin::ReqRecordPlayCtrol(PlayContext *context, int control)
{
    if (context)
        ZKNetReqRecordPlayCtrol(int(context->stream), control);
}

qint64 QZKWin::GetCurPlayedTime(int, int instance, int, int)
{
    return qint64(ZKPlayGetCurPlayedTime(instance));
}

// The value that goes with the mode is the last argument; the two unnamed ones before it are
// ignored.
int QZKWin::SetPlayMode(int instance, int mode, int, int, int value)
{
    return ZKPlaySetPlayMode(instance, mode, value);
}

int QZKWin::GetPlayMode(int instance, int, int)
{
    return ZKPlayGetPlayMode(instance);
}

// Feeds playback data and reports back whether the player took it. Only an out-of-memory result or
// an unusable context gives 0; any other error of the player still counts as 1.
int QZKWin::recordDataCallback(const char *data, int length, void *context)
{
    auto *ctx = static_cast<PlayContext *>(context);
    if (!ctx || ctx->instance <= 0)
        return 0;
    return ZKPlayInputNetFrame(ctx->instance, data, length) == ZKPLAY_E_OUTOFMEMORY ? 0 : 1;
}

// Serves recordings, sync masters and files alike. Both the receiver and the user value must be
// set, even for the request for more data, which goes back to the network stream and is not shown
// to the receiver. All codes except that one and the record error are posted with the user value.
int QZKWin::recordPlayMessageCallback(int code, void *context)
{
    auto *ctx = static_cast<PlayContext *>(context);
    if (!ctx || !ctx->statusReceiver || !ctx->userValue)
        return 0;
    if (code == ZKPLAY_MSG_NEED_DATA)
        ZKNetReqRecordData(int(ctx->stream));
    else if (code == ZKPLAY_MSG_RECORD_ERROR)
        postRecordError(ctx);
    else
        QCoreApplication::postEvent(ctx->statusReceiver, new QConnectEvent(ZKEvent::PlayMessage, code, ctx->userValue));
    return 0;
}

// --- download -------------------------------------------------------------------------------

namespace {
// The context of a download the network SDK starts through `start`; null when it refuses.
template <typename Request, typename Start>
DownloadContext *startDownload(const Request *request, Start start)
{
    // The receiver and user value are filled in before start runs, because the SDK may report
    // progress before it returns the handle. The download callbacks read just those two fields and
    // so do not depend on the handle.
    if (!request)
        return nullptr;
    auto *context = new (std::nothrow) DownloadContext{};
    if (!context)
        return nullptr;
    context->receiver = request->receiver;
    context->userValue = request->userValue;
    context->handle = start(context);
    if (context->handle == 0) {
        delete context;
        return nullptr;
    }
    return context;
}
} // namespace

DownloadContext *QZKWin::StartDownloadRecord(int login, const DownloadRequest *request)
{
    // The lambda is called before startDownload returns, so capturing the request by pointer does
    // not outlive the caller's object. It is not called at all for a null request, which is why it
    // can use the pointer unchecked.
    return startDownload(request, [login, request](DownloadContext *context) {
        ZKNetDownloadRecord record{};
        record.channel = request->channel;
        record.entry = request->entry;
        record.path = request->path;
        record.callback = &QZKWin::downloadTimeCallback;
        record.context = context;
        return ZKNetStartDownloadRecord(login, &record);
    });
}

DownloadContext *QZKWin::StartDownloadRecordEx(int login, const DownloadRequestEx *request)
{
    // Downloads several entries in one go. The count applies to entries and targets together, so
    // both arrays need at least that many elements. The index in downloadCallback then accompanies
    // each report.
    return startDownload(request, [login, request](DownloadContext *context) {
        ZKNetDownloadRecordEx record{};
        record.channel = request->channel;
        record.entries = request->entries;
        record.targets = request->targets;
        record.count = request->count;
        record.kind = request->flag;
        record.streamType = request->flag2;
        record.callback = &QZKWin::downloadCallback;
        record.context = context;
        return ZKNetStartDownloadRecordEx(login, &record);
    });
}

// The context may be deleted only after the stop call, which still reads from it.
void QZKWin::StopDownloadRecord(DownloadContext *context)
{
    if (!context)
        return;
    ZKNetStopDownloadRecord(context); // reads the handle from the context's first word
    delete context;
}

// Reports a single download with the same event type as downloadCallback and a fixed index of 0,
// so one handler can serve both.
void QZKWin::downloadTimeCallback(int code, intptr_t value, void *context)
{
    auto *ctx = static_cast<DownloadContext *>(context);
    if (ctx && ctx->receiver)
        QCoreApplication::postEvent(ctx->receiver, new QFileEvent(ZKEvent::DownloadProgress, code, value, ctx->userValue, 0));
}

void QZKWin::downloadCallback(int code, intptr_t value, int index, void *context)
{
    auto *ctx = static_cast<DownloadContext *>(context);
    if (ctx && ctx->receiver)
        QCoreApplication::postEvent(ctx->receiver, new QFileEvent(ZKEvent::DownloadProgress, code, value, ctx->userValue, index));
}

// --- local pictures and recording -----------------------------------------------------------

namespace {

// A path of a caller's record: at most the field, and always terminated.
QByteArray fieldPath(const char *field, size_t size)
{
    // strnlen stops at the field's end when there is no terminator: a full field of 260 bytes
    // yields a 260-byte array, and QByteArray adds the closing zero itself.
    return QByteArray(field, qsizetype(strnlen(field, size)));
}

constexpr size_t kPlainPathSize = 260;

} // namespace

int QZKWin::CapturePicture(int instance, const CaptureRequest *request)
{
    if (!request)
        return ZKPLAY_E_INVALIDARG;
    // The temporary array lives until the end of this statement, so its pointer is valid for the
    // length of the call and not beyond it.
    return ZKPlayCapturePicture(instance, fieldPath(request->path, sizeof request->path).constData());
}

// The plain request: word 0 the file kind, then the path.
int QZKWin::Startlocalrecord(int instance, void *request)
{
    if (!request)
        return ZKPLAY_E_INVALIDARG;
    // The caller's block starts with four bytes of kind, followed by up to 260 bytes of path. The
    // kind is copied out with memcpy because a raw block need not be aligned for an int32_t.
    const auto *bytes = static_cast<const char *>(request);
    int32_t kind;
    std::memcpy(&kind, bytes, sizeof kind);
    return ZKPlayStartlocalrecord(instance, fieldPath(bytes + 4, kPlainPathSize).constData(), kind, 0);
}

int QZKWin::StartlocalrecordFile(int instance, const LocalRecordRequest *request, int)
{
    if (!request)
        return ZKPLAY_E_INVALIDARG;
    // The two arrays are named locals because the record below holds bare pointers into them,
    // which must stay valid until the player call returns. An empty second path is passed as an
    // empty string, not as null.
    const QByteArray path = fieldPath(request->path, sizeof request->path);
    const QByteArray picture = fieldPath(request->secondPath, sizeof request->secondPath);
    ZKPlayLocalRecord record{};
    record.path = path.constData();
    record.picturePath = picture.constData();
    record.kind = uint32_t(request->word0);
    // The request's options word is handed over without translation, so the program's flag and the
    // SDK's flag must be the same bit. The build stops if they drift apart.
    static_assert(kRecordHoldsAtDayChange == int32_t(ZKPLAY_RECORD_HOLD_AT_DAY_CHANGE));
    record.options = uint32_t(request->word12);
    return ZKPlayStartlocalrecordFile(instance, &record);
}

// Both outputs are written as 64-bit values, so the pointers must lead to eight bytes each and not
// to an int or a 32-bit time.
int QZKWin::Stoplocalrecord(int instance, void *outStart, void *outEnd, int, int)
{
    return ZKPlayStoplocalrecord(instance, static_cast<uint64_t *>(outStart), static_cast<uint64_t *>(outEnd));
}

int QZKWin::SwitchRecordFile(int instance, void *request)
{
    if (!request)
        return ZKPLAY_E_INVALIDARG;
    // Same block layout as in Startlocalrecord: four bytes of kind, then the path.
    const auto *bytes = static_cast<const char *>(request);
    int32_t kind;
    std::memcpy(&kind, bytes, sizeof kind);
    return ZKPlaySwitchRecordFile(instance, fieldPath(bytes + 4, kPlainPathSize).constData(), kind, 0);
}

// --- sound, painting and picture geometry ---------------------------------------------------

int QZKWin::OpenSound(int instance, int, int) { return ZKPlayOpenSound(instance); }
int QZKWin::CloseSound(int instance, int, int) { return ZKPlayCloseSound(instance); }
int QZKWin::SetPlayVolume(int instance, int volume, int, int) { return ZKPlaySetPlayVolume_s(instance, volume); }
int QZKWin::GetPlayVolume(int instance, int, int) { return ZKPlayGetPlayVolume_s(instance); }
int QZKWin::SetMute(int instance, int mute, int, int) { return ZKPlaySetMute_s(instance, mute); }
int QZKWin::GetMute(int instance, int, int) { return ZKPlayGetMute_s(instance); }
int QZKWin::SetMicPlayVolume(int volume) { return ZKPlaySetMicPlayVolume(volume); }
int QZKWin::GetMicPlayVolume() { return ZKPlayGetMicPlayVolume(); }
int QZKWin::SetMicMute(int mute) { return ZKPlaySetMicMute(mute); }
int QZKWin::GetMicMute() { return ZKPlayGetMicMute(); }
int QZKWin::RePaint(int instance) { return ZKPlayRePaint(instance); }
int QZKWin::NSynchroRePaint(int instance) { return ZKPlayNSynchroRePaint(instance); }
int QZKWin::ConvertPicture(int instance, uchar *pixels, int stride, int width, int height)
{
    return ZKPlayConvertPicture(instance, pixels, stride, width, height);
}
void QZKWin::RenderActualProportion(int instance, int on) { ZKPlayRenderActualProportion(instance, on); }
int QZKWin::SetOsdString(int instance, int index, const void *text)
{
    return ZKPlaySetOsdString(instance, index, static_cast<const ZKPlayOsdText *>(text));
}
int QZKWin::RemoveOsdstring(int instance, int index) { return ZKPlayRemoveOsdstring(instance, index); }

// The cast from void pointer to function pointer is unchecked: the function must have exactly the
// signature of ZKPlayDrawCallback. Its user value reaches the player as a pointer-sized value, and
// a null widget is refused with 1.
int QZKWin::RegisterDrawFun(int instance, void *drawFunction, qintptr userValue, QWidget *widget)
{
    if (!widget)
        return 1;
    return ZKPlayRegisterDrawFun_s(instance, reinterpret_cast<ZKPlayDrawCallback>(drawFunction),
                                   reinterpret_cast<void *>(userValue), ZKPlayWindow(reinterpret_cast<uintptr_t>(widget)));
}

// Turns a rectangle on a surface into margins to cut from the picture, in picture pixels and in
// the order left, right, top, bottom. On a 320x240 surface with a 1920x1080 picture, the rectangle
// 80, 60, 240, 180 gives 480, 480, 270, 270. The two far edges are measured from the opposite
// side, hence the subtraction from 1.0.
int QZKWin::AdjustViewArea(int instance, const void *rect, int width, int height, int)
{
    if (!rect)
        return 1;
    int32_t r[4]; // left, top, right, bottom
    std::memcpy(r, rect, sizeof r);
    // With no surface size there is nothing to scale by, so the four values go through as they
    // are, merely reordered to left, right, top, bottom.
    if (width == 0 || height == 0)
        return ZKPlayAdjustViewArea(instance, r[0], r[2], r[1], r[3]);
    int pw = 0, ph = 0;
    // The picture size is needed for the scaling; until the player knows it the area is left
    // unchanged and 1 is returned.
    if (ZKPlayGetPlayPicSize(instance, &pw, &ph) != ZKPLAY_OK || pw == 0 || ph == 0)
        return 1;
    // Taken as doubles so that the divisions below keep their fraction; integer division would
    // turn nearly all of them into 0.
    const double w = width, h = height;
    return ZKPlayAdjustViewArea(instance, int(r[0] / w * pw), int((1.0 - r[2] / w) * pw), int(r[1] / h * ph),
                                int((1.0 - r[3] / h) * ph));
}

int QZKWin::GetPosImage(int instance, int x, int y, int surfaceWidth, int surfaceHeight, int)
{
    ZKPlayPosImage position{surfaceWidth, 0, 0, surfaceHeight, 0};
    return ZKPlayGetPosImage(instance, x, y, &position);
}

// The bit depth is optional and is asked for only after the size was read; on an error it stays
// unwritten.
int QZKWin::GetPlayPicSize(int instance, int *width, int *height, int *bitsPerPixel, int)
{
    const int result = ZKPlayGetPlayPicSize(instance, width, height);
    if (result != ZKPLAY_OK)
        return result;
    if (bitsPerPixel)
        *bitsPerPixel = ZKPlayGetImageiBpp(instance);
    return 0;
}

// --- file playback --------------------------------------------------------------------------

namespace {

// Common part of opening one file or a list. The file is opened before any window or callback is
// set, so a failure needs only the instance and context removed. On success the instance number is
// also written back into the request, for the calls that take it instead of the context.
PlayContext *openFile(const PlayWindow *window, FilePlayRequest *request, bool list)
{
    if (!window || !request)
        return nullptr;
    auto *context = new (std::nothrow) PlayContext{};
    if (!context)
        return nullptr;
    const int instance = ZKPlayCreatePlayInstance(ZKPLAY_KIND_FILE);
    if (instance <= 0) {
        delete context;
        return nullptr;
    }
    // Three ways to open: a single path, a list with a time shift per file, or a plain list. The
    // shifts array is used only for a list and is covered by the same fileCount as the files.
    const int opened = !list                ? ZKPlayOpenPlayFile(instance, request->path)
                       : request->fileShiftsUs ? ZKPlayOpenPlayFileListShifted(instance, request->files,
                                                                              request->fileShiftsUs, request->fileCount)
                                               : ZKPlayOpenPlayFileListEx(instance, request->files, request->fileCount);
    if (opened != ZKPLAY_OK) {
        ZKPlayDestroyPlayInstance(instance);
        delete context;
        return nullptr;
    }
    context->instance = instance;
    // Receiver, user value and flags are stored only with a widget. Without one the file is opened
    // but not started, and no callbacks are registered.
    if (window->widget) {
        const auto surface = ZKPlayWindow(reinterpret_cast<uintptr_t>(window->widget));
        ZKPlaySetPlayWnd(instance, surface);
        context->statusReceiver = request->statusReceiver;
        context->userValue = request->userValue;
        context->flags = window->flags;
        ZKPlaySetCallbackMessageEx(instance, &QZKWin::recordPlayMessageCallback, context);
        ZKPlayFrameCallbacks callbacks{};
        callbacks.alloc = &QZKWin::frameAllocCallback;
        callbacks.done = &QZKWin::frameDoneCallback;
        callbacks.playFlags = unsigned(window->flags);
        callbacks.frameReceiver = reinterpret_cast<void *>(request->userValue);
        callbacks.statusReceiver = request->statusReceiver;
        ZKPlayImageCallback(instance, &callbacks, surface);
        // The flags are tested bit by bit here, so one file can both start at once and join a
        // master.
        if (window->flags & ZKPLAY_FLAG_START_AT_ONCE)
            ZKPlayStartPlay(instance);
        if ((window->flags & ZKPLAY_FLAG_JOIN_MASTER) && window->master > 0)
            ZKPlayAddSyncPlayInstance(window->master, instance);
    }
    request->instance = instance;
    return context;
}

} // namespace

PlayContext *QZKWin::OpenPlayFile(const PlayWindow *window, FilePlayRequest *request)
{
    return openFile(window, request, false);
}

PlayContext *QZKWin::OpenPlayFileListEx(const PlayWindow *window, FilePlayRequest *request)
{
    return openFile(window, request, true);
}

// Undoes openFile in reverse: stop if it was started there, close the file, destroy the instance,
// delete the context. The stored flags decide about the stop, so they must not be changed in
// between.
void QZKWin::ClosePlayFile(PlayContext *context)
{
    if (!context)
        return;
    if (context->flags & ZKPLAY_FLAG_START_AT_ONCE)
        ZKPlayStopPlay(context->instance);
    ZKPlayClosePlayFile(context->instance);
    ZKPlayDestroyPlayInstance(context->instance);
    delete context;
}

int QZKWin::GetPlayFileTimeRange(int instance, void *outStart, void *outEnd)
{
    return ZKPlayGetPlayFileTimeRange(instance, static_cast<uint64_t *>(outStart), static_cast<uint64_t *>(outEnd));
}

// The two words are the low and high halves of the time (microseconds since 1970).
int QZKWin::SetCurPlayedTime(int instance, int time1, int time2)
{
    // The casts to uint32_t come first because a low half with its top bit set is a negative int,
    // and widening that directly would fill the high half with ones. For example, time1 -1 and
    // time2 1 give 0x1FFFFFFFF.
    return ZKPlaySetCurPlayedTime(instance, uint64_t(uint32_t(time1)) | uint64_t(uint32_t(time2)) << 32);
}

int QZKWin::SetCurPlayedTimeEX(int instance, int time1, int time2)
{
    return ZKPlaySetCurPlayedTimeEX(instance, uint64_t(uint32_t(time1)) | uint64_t(uint32_t(time2)) << 32);
}

// --- device pictures and two-way talk -------------------------------------------------------

namespace {
constexpr int kTalkEnded = 350;
// Kept per thread, so the question has to be asked on the thread that called StartDualtalk, and
// before that thread starts another talk.
thread_local bool t_talkLackedMicrophone = false;
}

int QZKWin::Capture(int login, const CaptureRequest *request)
{
    if (!request)
        return 0;
    // The SDK gets a private copy, as the request is const and the path may need a terminator. The
    // copy takes the leading bytes of CaptureRequest, so its first fields must match
    // ZKNetCaptureRecord in layout; the assertion checks only the size.
    ZKNetCaptureRecord copy{};
    static_assert(sizeof copy <= sizeof(CaptureRequest));
    std::memcpy(&copy, request, sizeof copy);
    copy.path[sizeof copy.path - 1] = '\0';
    const int result = ZKNetCapture(login, &copy);
    qCDebug(lcDevice) << "NetCapture :" << result << "channel:" << copy.channel << "path:" << copy.path;
    return result;
}

// Opens a talk in three steps: player instance, device connection, local audio. The microphone
// callback is registered last, when the handle it sends with is known. Any failed step undoes the
// earlier ones and returns null; LastTalkLackedMicrophone then tells whether a missing device was
// the reason.
TalkContext *QZKWin::StartDualtalk(int login, const TalkRequest *request)
{
    // Cleared before the request is even checked, so an earlier failure cannot be mistaken for the
    // reason of this one.
    t_talkLackedMicrophone = false;
    if (!request)
        return nullptr;
    auto *context = new (std::nothrow) TalkContext{};
    if (!context)
        return nullptr;
    context->receiver = request->receiver;
    context->userValue = request->userValue;
    context->word8 = request->word8;
    const int instance = ZKPlayCreatePlayInstance(ZKPLAY_KIND_TALK);
    if (instance <= 0) {
        delete context;
        return nullptr;
    }
    context->instance = instance;
    ZKNetTalkRecord record{};
    record.dataCallback = &QZKWin::talkDataCallback;
    record.context = context;
    context->handle = ZKNetStartDualtalk(login, &record);
    if (context->handle == 0) {
        ZKPlayStopDualTalk(instance);
        ZKPlayDestroyPlayInstance(instance);
        delete context;
        return nullptr;
    }
    const ZKPlayAudioFormat format{8000, 16, 3, 0, 0};
    if (const int started = ZKPlayStartDualTalk(instance, &format); started != ZKPLAY_OK) {
        // No microphone to talk with: the device's side is ended too, nothing runs half.
        t_talkLackedMicrophone = started == ZKPLAY_E_NODEVICE;
        // The player's error has to be read before the instance is destroyed, since it is asked
        // for by instance.
        qCWarning(lcDevice) << "two-way talk cannot start:" << ZKPlayGetLastError(instance);
        ZKNetStopDualtalk(context);
        ZKPlayDestroyPlayInstance(instance);
        delete context;
        return nullptr;
    }
    ZKPlayRegisterSetDualCallback(instance, &QZKWin::microphoneCallback, context);
    return context;
}

bool QZKWin::LastTalkLackedMicrophone() const
{
    return t_talkLackedMicrophone;
}

// The connection to the device is ended before the player goes, so that talkDataCallback has
// stopped receiving data by the time its instance disappears. The context is deleted last, as both
// sides were given its address.
void QZKWin::StopDualtalk(int, TalkContext *context)
{
    if (!context)
        return;
    if (context->handle)
        ZKNetStopDualtalk(context); // reads the handle from the context's first word
    if (context->instance > 0) {
        ZKPlayStopDualTalk(context->instance);
        ZKPlayDestroyPlayInstance(context->instance);
    }
    delete context;
}

void QZKWin::talkDataCallback(const char *data, int length, void *context)
{
    auto *ctx = static_cast<TalkContext *>(context);
    if (!ctx)
        return;
    // Unlike in the preview, a block without data carries meaning: the receiver is told with a
    // TalkNoData event. Data that arrives with no usable instance is dropped without an event.
    if (data && length > 0) {
        if (ctx->instance > 0)
            ZKPlayInputNetFrame(ctx->instance, data, length);
    } else if (ctx->receiver) {
        QCoreApplication::postEvent(ctx->receiver, new QTalkEvent(ZKEvent::TalkNoData, kTalkEnded, ctx->userValue));
    }
}

// Carries recorded sound the other way, from the player to the device. Without a handle the sound
// is discarded, and the result is 0 in either case.
int QZKWin::microphoneCallback(int length, const char *data, void *context)
{
    auto *ctx = static_cast<TalkContext *>(context);
    if (ctx && ctx->handle)
        ZKNetSendDualtalkData(int(ctx->handle), data, length);
    return 0;
}
