// The second family's pictures, local recording, talk, sound, overlay hook, digital zoom and
// the local file player.
#include "qrmwin.h"

#include "zkevents.h"

#include "json/napi.h"
#include "nav/nav.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A target with this value marks the handle as a local file's own player, the number OpenPlayFile
// hands out, so NAV is called on it directly instead of through a decoder lookup.
constexpr int kTargetFile = 256;

// Reads at most 260 characters even if no terminator comes sooner, then turns each backslash into
// a forward slash, so C:\rec\a.avi becomes C:/rec/a.avi. A null path gives an empty string.
std::string slashes(const char *path)
{
    std::string s = path ? std::string(path, strnlen(path, 260)) : std::string();
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

int32_t targetWord(const CaptureRequest *request)
{
    return request->reserved276[1]; // offset 280
}

} // namespace

// Outside step playback a stream has one window, so the index is 0 and the call succeeds for
// whatever handle it gets. In step playback the handle is a slot number from 1 to 16, and the
// index is the one StartPlay gave that slot. With only slots 1 and 4 filled, handle 4 yields index
// 1. On failure the index is still set to 0.
bool QRMWin::windowIndex(int handle, int *index) const
{
    *index = 0;
    if (!m_syncMode)
        return true;
    if (handle <= 0 || handle >= 17 || !m_syncSlots[handle])
        return false;
    *index = m_syncSlots[handle]->windowIndex;
    return true;
}

int QRMWin::CapturePicture(int handle, const CaptureRequest *request)
{
    if (!handle || !request || !request->path[0])
        return 1;
    // The length is bounded by the field, so a path that fills it without a terminator is not read
    // past its end.
    const std::string path(request->path, strnlen(request->path, sizeof request->path));
    // In step playback all members share one decoder, so the picture is taken from the member's
    // own window in it. A false result from windowIndex leaves the decoder at 0, which ends the
    // call with 1.
    if (m_syncMode) {
        int index = 0;
        const uint32_t decoder = windowIndex(handle, &index) ? decoderHandle(uint32_t(handle)) : 0;
        if (!decoder)
            return 1;
        return NAV_CapturePicture(decoder, index, path.c_str()) == 0 ? 0 : 1;
    }
    if (targetWord(request) == kTargetFile)
        return NAV_CapturePicture(uint32_t(handle), 0, path.c_str()) == 0 ? 0 : 1;
    Json::Value p(Json::objectValue);
    p["HPLAY"] = uint32_t(handle);
    p["FILENAME"] = path;
    return command("CAPTUREPIC", p) == NAPI_OK ? 0 : 1;
}

// Records in one of two ways, chosen by word8. With 0 the SDK is told to write the file itself;
// with 1 a file is opened here and hung on the stream's context. Stoplocalrecord must be called
// with the same choice as its source, since each way is ended differently.
int QRMWin::StartlocalrecordFile(int handle, const LocalRecordRequest *request, int login)
{
    if (!handle || !request || !login)
        return 1;
    const std::string path = slashes(request->path);
    if (request->word8 == 0) {
        Json::Value p(Json::objectValue);
        p["HPLAY"] = uint32_t(handle);
        p["FILENAME"] = path;
        return command("RECORDSTART", p) == NAPI_OK ? 0 : 1;
    }
    if (request->word8 != 1)
        return 1;
    uint32_t target = uint32_t(handle);
    int slot = 0;
    // A member handle is no stream of its own here, so the file goes on the master's context at
    // the member's place: handle 5 uses slot 4. A master stream of 1 or less means StartPlay has
    // not yet brought a real stream. Outside step playback slot 0 is used.
    if (m_syncMode) {
        if (!m_syncMaster || m_syncMaster->stream <= 1 || handle <= 0 || handle >= 17 || !m_syncSlots[handle])
            return 1;
        target = uint32_t(m_syncMaster->stream);
        slot = handle - 1;
    }
    QMutexLocker lock(&m_streamMutex);
    JsonStreamContext *c = streamContext(target);
    if (!c)
        return 1;
    // The stream mutex is taken first and the file mutex second, here and in Stoplocalrecord. Keep
    // that order, or two threads could each wait for the lock the other holds.
    QMutexLocker files(&c->fileMutex);
    if (c->recordFiles[slot])
        return 0; // already recording: the first file stays
    // Append keeps what a file of that name already holds. The context takes the file over only
    // after it has opened, so a failed open frees it here.
    auto *f = new QFile(QString::fromLocal8Bit(path.c_str()));
    if (!f->open(QIODevice::WriteOnly | QIODevice::Append)) {
        delete f;
        return 1;
    }
    c->recordFiles[slot] = f;
    return 0;
}

int QRMWin::Stoplocalrecord(int handle, void *, void *, int source, int)
{
    if (!handle)
        return 1;
    if (source == 0) {
        Json::Value p(Json::objectValue);
        p["HPLAY"] = uint32_t(handle);
        return command("RECORDSTOP", p) == NAPI_OK ? 0 : 1;
    }
    if (source != 1)
        return 1;
    uint32_t target = uint32_t(handle);
    int slot = 0;
    // The same mapping as in StartlocalrecordFile, so that stopping reaches the slot the start had
    // filled.
    if (m_syncMode) {
        if (!m_syncMaster || m_syncMaster->stream <= 1 || handle <= 0 || handle >= 17 || !m_syncSlots[handle])
            return 1;
        target = uint32_t(m_syncMaster->stream);
        slot = handle - 1;
    }
    QMutexLocker lock(&m_streamMutex);
    JsonStreamContext *c = streamContext(target);
    if (!c)
        return 1;
    QMutexLocker files(&c->fileMutex);
    // Deleting a QFile also closes it. With no recording running the pointer is null, the delete
    // does nothing and the call still returns 0. Clearing the slot lets the next start open a new
    // file.
    delete c->recordFiles[slot];
    c->recordFiles[slot] = nullptr;
    return 0;
}

TalkContext *QRMWin::StartDualtalk(int login, const TalkRequest *)
{
    if (!login)
        return nullptr;
    // A token only: the device talks on its own, the console sends and plays no audio here.
    auto *token = new TalkContext{};
    token->handle = login;
    token->instance = 1;
    Json::Value p(Json::objectValue);
    p["HDEV"] = hdev(login);
    if (command("TALKSTART", p) != NAPI_OK) {
        // On refusal the token is freed here, so a caller that gets null has nothing to stop. A
        // token that is returned must go back to StopDualtalk, which frees it.
        delete token;
        return nullptr;
    }
    return token;
}

void QRMWin::StopDualtalk(int login, TalkContext *token)
{
    if (!login || !token)
        return;
    Json::Value p(Json::objectValue);
    p["HDEV"] = hdev(login);
    command("TALKSTOP", p);
    delete token;
}

// A local file's own player; -1 when the handle is a stream whose decoder must be found.
static int setFileSound(int handle, int target, int on)
{
    // Three answers are possible: 1 for a missing handle, 0 when the sound was set, and -1 when
    // setSound still has to find the decoder.
    if (!handle)
        return 1;
    if (target != kTargetFile)
        return -1;
    NAV_SetSound(uint32_t(handle), 0, on);
    return 0;
}

int QRMWin::setSound(int handle, int target, int on)
{
    const int quick = setFileSound(handle, target, on);
    if (quick >= 0)
        return quick;
    int index = 0;
    if (!windowIndex(handle, &index))
        return 1;
    const uint32_t decoder = decoderHandle(uint32_t(handle));
    if (!decoder)
        return 1;
    NAV_SetSound(decoder, index, on);
    return 0;
}

int QRMWin::OpenSound(int handle, int target, int) { return setSound(handle, target, 1); }
int QRMWin::CloseSound(int handle, int target, int) { return setSound(handle, target, 0); }

// The handle is only checked for being nonzero. NAV_SetVolume receives no decoder or window, so
// nothing here ties the volume to one stream. The accepted range is 0 to 100, both ends included.
int QRMWin::SetPlayVolume(int handle, int volume, int, int)
{
    if (!handle || volume < 0 || volume > 100)
        return 1;
    NAV_SetVolume(volume);
    return 0;
}

// Called back by the decoder with the context given at registration. It draws nothing itself but
// posts an event, which may be done from another thread, and the receiver handles it in its own
// event loop. Qt frees the posted event.
void QRMWin::postDrawRequest(void *context, void *, int, int)
{
    auto *c = static_cast<DrawCallbackContext *>(context);
    if (c && c->receiver)
        QCoreApplication::postEvent(c->receiver, new QRMDrawRectEvent);
}

int QRMWin::RegisterDrawFun(int handle, void *function, qintptr userValue, QWidget *)
{
    if (!handle)
        return 1;
    int index = 0;
    if (!windowIndex(handle, &index))
        return 1;
    const uint32_t decoder = decoderHandle(uint32_t(handle));
    if (!decoder)
        return 1;
    if (function) {
        // The user value must be null or a pointer to a QObject, because postDrawRequest posts to
        // it. The receiver is not owned by the context.
        auto *context = new DrawCallbackContext{reinterpret_cast<QObject *>(userValue), function};
        // The new context is registered before the older one is deleted below, so the hook is
        // moved on first and then the old memory goes.
        NAV_RegisterOSDCallBack(decoder, index, &QRMWin::postDrawRequest, context);
        if (m_syncMode) {
            QMutexLocker lock(&m_syncDrawMutex);
            delete m_syncDrawContexts[handle];
            m_syncDrawContexts[handle] = context;
        } else {
            QMutexLocker lock(&m_drawMutex);
            // Without an earlier entry take() gives a null pointer, and deleting that does
            // nothing.
            delete m_drawContexts.take(uint32_t(handle));
            m_drawContexts.insert(uint32_t(handle), context);
        }
        return 0;
    }
    // The hook is taken off before its context goes.
    NAV_RegisterOSDCallBack(decoder, index, nullptr, nullptr);
    if (m_syncMode) {
        QMutexLocker lock(&m_syncDrawMutex);
        delete m_syncDrawContexts[handle];
        m_syncDrawContexts[handle] = nullptr;
    } else {
        QMutexLocker lock(&m_drawMutex);
        delete m_drawContexts.take(uint32_t(handle));
    }
    return 0;
}

// A width or height of 0 switches zoom off and sends an empty area. Otherwise the rectangle, in
// units of the given width and height, is turned into whole percent of the picture. Zooming in is
// refused unless RegisterDrawFun has set a hook for this handle; switching off needs none.
int QRMWin::AdjustViewArea(int handle, const void *rect, int width, int height, int)
{
    if (!handle)
        return 1;
    int index = 0;
    if (!windowIndex(handle, &index))
        return 1;
    const uint32_t decoder = decoderHandle(uint32_t(handle));
    if (!decoder)
        return 1;
    NAV_Rect area{0, 0, 0, 0};
    const bool on = width != 0 && height != 0;
    if (on) {
        bool hooked;
        if (m_syncMode) {
            QMutexLocker lock(&m_syncDrawMutex);
            hooked = m_syncDrawContexts[handle] != nullptr;
        } else {
            QMutexLocker lock(&m_drawMutex);
            hooked = m_drawContexts.contains(uint32_t(handle));
        }
        if (!hooked || !rect)
            return 1;
        // The rectangle comes as four 32-bit integers in the order left, top, right, bottom.
        int32_t r[4];
        std::memcpy(r, rect, sizeof r);
        // The fraction is cut, not rounded: with a width of 704, a left edge of 176 gives 25, and
        // 100 gives 14.2 and so 14.
        area.left = int(std::trunc(double(r[0]) * 100.0 / width));
        area.top = int(std::trunc(double(r[1]) * 100.0 / height));
        area.right = int(std::trunc(double(r[2]) * 100.0 / width));
        area.bottom = int(std::trunc(double(r[3]) * 100.0 / height));
        if (area.right > 100 || area.bottom > 100 || area.left < 0 || area.top < 0)
            return 1;
    }
    return NAV_Zoom(decoder, index, on ? 1 : 0, &area, 0) == 0 ? 0 : 1;
}

// --- local file player ----------------------------------------------------------------------

PlayContext *QRMWin::OpenPlayFile(const PlayWindow *window, FilePlayRequest *request)
{
    if (!window || !request || !request->path)
        return nullptr;
    auto *record = new PlayContext{};
    record->statusReceiver = request->statusReceiver;
    record->userValue = request->userValue;
    record->flags = window->flags;
    record->adapter = this;
    // The context has to exist before the player, as NAV_PlayFile takes it as the callback's
    // argument.
    auto *context = new JsonStreamContext;
    context->kind = 4;
    context->adapter = this;
    context->receiver = request->statusReceiver;
    context->userValue = request->userValue;
    const uint32_t hwnd = rmRegisterWindow(reinterpret_cast<QObject *>(request->userValue), request->statusReceiver,
                                           unsigned(window->flags));
    if (hwnd)
        context->windows.push_back(hwnd);
    const uint32_t player = NAV_PlayFile(request->path, hwnd, &QRMWin::jsonSdkCallback, context);
    if (!player) {
        delete context;
        delete record;
        return nullptr;
    }
    request->instance = int(player);
    record->stream = player;
    record->instance = int(player);
    context->handle = player;
    // A file player is its own decoder, so both fields hold the same number, and it is also the
    // key under which the time and seek calls find the context.
    context->decoderHandle = player;
    QMutexLocker lock(&m_streamMutex);
    m_streams.insert(player, context);
    return record;
}

int QRMWin::GetPlayFileTimeRange(int player, void *outStart, void *outEnd)
{
    if (!player)
        return 1;
    // Both outputs are 64-bit and either may be null. They are zeroed before the lookup, so an
    // unknown player leaves 0 in them and not old values.
    auto *start = static_cast<uint64_t *>(outStart);
    auto *end = static_cast<uint64_t *>(outEnd);
    if (start)
        *start = 0;
    if (end)
        *end = 0;
    QMutexLocker lock(&m_streamMutex);
    const JsonStreamContext *c = streamContext(uint32_t(player));
    if (!c)
        return 1;
    if (end)
        *end = c->totalSeconds; // seconds for this family
    return 0;
}

int QRMWin::SetCurPlayedTime(int player, int time1, int time2)
{
    if (!player)
        return 1;
    // The position is a 64-bit count of microseconds split in two, low half first. The casts to
    // unsigned keep a negative low half from spilling into the high one. With time1 705032704 and
    // time2 1 the sum is 5000000000, which is 5000 seconds.
    const uint64_t position = uint64_t(uint32_t(time1)) | uint64_t(uint32_t(time2)) << 32;
    const uint64_t seconds = position / 1000000u;
    QMutexLocker lock(&m_streamMutex);
    const JsonStreamContext *c = streamContext(uint32_t(player));
    // A seek past the known length is refused, not clipped. The exact last second is allowed.
    if (!c || seconds > 0xFFFFFFFFu || seconds > c->totalSeconds)
        return 1;
    NAV_Seek(uint32_t(player), uint32_t(seconds));
    return 0;
}

int QRMWin::SetCurPlayedTimeEX(int player, int time1, int time2)
{
    return SetCurPlayedTime(player, time1, time2);
}

void QRMWin::ClosePlayFile(PlayContext *record)
{
    if (!record)
        return;
    // The player first: once it is closed its callback no longer reaches the context.
    NAV_Close(uint32_t(record->stream));
    {
        QMutexLocker lock(&m_streamMutex);
        delete m_streams.take(uint32_t(record->stream));
    }
    delete record;
}
