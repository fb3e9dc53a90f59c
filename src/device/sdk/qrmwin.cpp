// The second family's adapter: message protocol, login, device information, live preview,
// PTZ, the colour parameter and the SDK's callback.
#include "qrmwin.h"

#include "qzkwin.h"
#include "rmsearch.h"
#include "zkevents.h"

#include "json/jsonwire.h"
#include "json/napi.h"
#include "nav/nav.h"
#include "net/zknet.h"
#include "protocol/records.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QThreadPool>
#include <QtCore/QTimeZone>

#include <algorithm>
#include <utility>
#include <cstring>
#include <unordered_map>

using namespace orvadex;

namespace {

constexpr int kParamColour = 508;
constexpr int kColourRecordSize = 16;
constexpr int kInfoReplySize = 10240;
constexpr int kParamReplySize = 102400;
// LOGIN's verdicts on a login the device did not take.
constexpr int kWrongPasswordStatus = 1;
constexpr int kNoSuchUserStatus = 2;
constexpr int kTooManyUsersStatus = 3;
constexpr int kCertificateChangedStatus = 5;

// The connection code the network family reports for the same outcome, so that the session
// says why and tries again as it does for that family; a refusal without a known reason is a
// plain refusal, a device not reached one that cannot be connected.
int failedLoginCode(int rc, int status)
{
    if (rc != NAPI_OK)
        return ZKNET_CONNECT_FAILED;
    switch (status) {
    case kWrongPasswordStatus:
        return ZKNET_WRONG_PASSWORD;
    case kNoSuchUserStatus:
        return ZKNET_NO_SUCH_USER;
    case kTooManyUsersStatus:
        return ZKNET_TOO_MANY_USERS;
    case kCertificateChangedStatus:
        return ZKNET_CERTIFICATE_CHANGED;
    default:
        return ZKNET_LOGIN_REFUSED;
    }
}

// The device-access PTZ codes and the device's PTZCMD numbers.
constexpr int kPtzTable[][2] = {{1, 1},   {2, 2},   {3, 3},   {4, 4},   {5, 22},  {6, 23},  {7, 24},
                                {8, 25},  {11, 7},  {12, 8},  {13, 9},  {14, 10}, {15, 5},  {16, 6},
                                {21, 11}, {51, 16}, {91, 14}, {92, 17}, {93, 15}};

Json::Value callbackParam(JsonStreamContext *context)
{
    Json::Value p(Json::objectValue);
    // Addresses travel as 64-bit numbers: a 32-bit word would cut them on this platform.
    p["CALLBACK"] = Json::UInt64(reinterpret_cast<uintptr_t>(&QRMWin::jsonSdkCallback));
    p["USERDATA"] = Json::UInt64(reinterpret_cast<uintptr_t>(context));
    return p;
}

} // namespace

JsonStreamContext::~JsonStreamContext()
{
    QMutexLocker lock(&fileMutex);
    for (QFile *&f : recordFiles) {
        delete f;
        f = nullptr;
    }
    lock.unlock();
    for (uint32_t w : windows)
        NAV_UnregisterWindow(w);
}

// --- SDK lifetime ---------------------------------------------------------------------------

int jsonSdkInit()
{
    return QRMWin::command("INIT", Json::Value()) == NAPI_OK ? 0 : 1;
}

namespace {
QThreadPool &loginPool();
} // namespace

void jsonSdkUninit()
{
    // Logins still queued are dropped: after the release nobody waits for them.
    loginPool().clear();
    QRMWin::command("UNINIT", Json::Value());
}

void jsonSdkSetEncryption(int)
{
    // The SDK always seals its connections; there is nothing to choose.
}

// --- helpers --------------------------------------------------------------------------------

int QRMWin::command(const char *key, const Json::Value &param, uint32_t *handleOut, Json::Value *reply, int replySize,
                    int *statusOut, std::string *plainReply)
{
    const std::string text = json::command(key, param);
    std::vector<char> buffer;
    if (replySize > 0)
        buffer.assign(size_t(replySize), '\0');
    const int rc = NAPI_JsonCommand(text.c_str(), handleOut, replySize > 0 ? buffer.data() : nullptr, replySize, statusOut);
    if (rc != NAPI_OK || replySize <= 0)
        return rc;
    if (plainReply) {
        *plainReply = std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
        return rc;
    }
    if (reply) {
        reply->clear();
        if (!json::parse(buffer.data(), buffer.size(), reply))
            return -1;
    }
    return rc;
}

int QRMWin::ptzCode(int command)
{
    for (const auto &row : kPtzTable)
        if (row[0] == command)
            return row[1];
    return 0;
}

uint32_t QRMWin::channelMask(int count)
{
    uint32_t mask = 0;
    for (int i = 0; i < count && i < 32; ++i)
        mask = mask * 2 + 1;
    return mask;
}

bool QRMWin::progressEvent(int state, uint32_t total, uint32_t got, int *code, qintptr *data)
{
    switch (state) {
    case 1:
        if (total == 0)
            return false;
        *code = 295;
        *data = qintptr(double(got) * 100.0 / double(total));
        return true;
    case 2:
        *code = 293;
        *data = 0;
        return true;
    case 3:
        *code = 290;
        *data = 0;
        return true;
    default:
        return false;
    }
}

QString QRMWin::timeText(const RecordTime &t)
{
    return QString::asprintf("%04d%02d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

void QRMWin::postConnectionEvent(int code, QObject *receiver, qintptr userValue)
{
    if (receiver && userValue)
        QCoreApplication::postEvent(receiver, new QConnectEvent(ZKEvent::Connect, code, userValue));
}

uint32_t QRMWin::queryDecoder(uint32_t stream)
{
    if (!stream)
        return 0;
    Json::Value p(Json::objectValue);
    p["HPLAY"] = stream;
    uint32_t decoder = 0;
    return command("GETDECODER", p, &decoder) == NAPI_OK ? decoder : 0;
}

JsonStreamContext *QRMWin::streamContext(uint32_t handle) const
{
    return m_streams.value(handle, nullptr);
}

uint32_t QRMWin::decoderHandle(uint32_t stream)
{
    if (!stream)
        return 0;
    uint32_t key = stream;
    if (m_syncMode) {
        if (!m_syncMaster || m_syncMaster->stream <= 1)
            return 0;
        key = uint32_t(m_syncMaster->stream);
    }
    QMutexLocker lock(&m_streamMutex);
    JsonStreamContext *c = streamContext(key);
    if (!c)
        return 0;
    if (!c->decoderHandle)
        c->decoderHandle = queryDecoder(key);
    return c->decoderHandle;
}

void QRMWin::releaseStreams()
{
    m_login.reset();
    {
        QMutexLocker lock(&m_streamMutex);
        qDeleteAll(m_streams);
        m_streams.clear();
    }
    {
        QMutexLocker lock(&m_drawMutex);
        qDeleteAll(m_drawContexts);
        m_drawContexts.clear();
    }
    QMutexLocker lock(&m_syncDrawMutex);
    for (auto *&c : m_syncDrawContexts) {
        delete c;
        c = nullptr;
    }
}

QRMWin::~QRMWin()
{
    releaseStreams();
    if (m_downloadPoller) {
        m_downloadPoller->stopWork();
        delete m_downloadPoller;
        m_downloadPoller = nullptr;
    }
    for (auto *&slot : m_syncSlots) {
        delete slot;
        slot = nullptr;
    }
    delete m_syncMaster;
    m_syncMaster = nullptr;
}

// --- login and device information ----------------------------------------------------------

int QRMWin::ConnectionStart(const ZKLoginParam *)
{
    return 0;
}

namespace {

// Logins wait on the network, not on the processor: many run side by side off the GUI thread.
QThreadPool &loginPool()
{
    static QThreadPool pool;
    static const bool sized = [] {
        pool.setMaxThreadCount(16);
        return true;
    }();
    (void)sized;
    return pool;
}

// The logins the SDK may still call back, by a number never used twice. The SDK's read thread
// can outlive the login object (stopped before the device answered, a LOGOUT the SDK refused),
// and an address could by then name another login; a number that is gone names nothing.
struct LoginRegistry
{
    QMutex mutex;
    quint64 next = 1;
    std::unordered_map<quint64, std::weak_ptr<JsonLogin>> logins;
};

LoginRegistry &loginRegistry()
{
    static LoginRegistry registry;
    return registry;
}

// A login whose number leaves the registry with its last owner: the adapter, the login's
// thread, or a callback running at that moment.
std::shared_ptr<JsonLogin> newRegisteredLogin(quint64 *token)
{
    LoginRegistry &registry = loginRegistry();
    QMutexLocker lock(&registry.mutex);
    const quint64 number = registry.next++;
    std::shared_ptr<JsonLogin> login(new JsonLogin, [number](JsonLogin *l) {
        {
            LoginRegistry &r = loginRegistry();
            QMutexLocker forget(&r.mutex);
            r.logins.erase(number);
        }
        delete l;
    });
    registry.logins.emplace(number, login);
    *token = number;
    return login;
}

// The SDK's callback of a login connection: runs only while it holds the login.
int loginCallback(int type, void *token, const char *data, int length, int index)
{
    std::shared_ptr<JsonLogin> login;
    {
        LoginRegistry &registry = loginRegistry();
        QMutexLocker lock(&registry.mutex);
        const auto it = registry.logins.find(quint64(reinterpret_cast<uintptr_t>(token)));
        if (it != registry.logins.end())
            login = it->second.lock();
    }
    if (!login)
        return 0;
    return QRMWin::jsonSdkCallback(type, &login->context, data, length, index);
}

// Reaches the device, reads its channel count and keeps the outcome; whatever the console asks
// of the login before that waits for it (QRMWin::hdev).
void runLogin(const std::shared_ptr<JsonLogin> &login, Json::Value p)
{
    {
        // Stopped before its turn came (a logout, the exit): the device is not reached for a
        // login nobody waits for any more, so queued logins never hold an exit.
        QMutexLocker lock(&login->mutex);
        if (login->closed) {
            login->done = true;
            login->settled.wakeAll();
            return;
        }
    }
    uint32_t handle = 0;
    int status = 0;
    Json::Value reply;
    const int rc = QRMWin::command("LOGIN", p, &handle, &reply, kInfoReplySize, &status);
    p["PASSWORD"] = "";
    const QByteArray certificate = QByteArray::fromStdString(json::stringOf(reply["RESPONSE"], "FINGERPRINT"));
    const bool ok = rc == NAPI_OK && status == 0 && handle != 0;
    int channels = JsonLogin::kCountUnread;
    if (ok) {
        Json::Value q(Json::objectValue);
        q["HDEV"] = handle;
        Json::Value info;
        if (QRMWin::command("GETCHANNELINFO", q, nullptr, &info, kInfoReplySize) == NAPI_OK)
            channels = std::clamp(json::intOf(info["RESPONSE"], "COUNT"), 0, 255);
    }
    QMutexLocker lock(&login->mutex);
    login->certificate = certificate;
    login->done = true;
    if (login->closed) {
        // Stopped while the device was being reached: the session it opened is closed here.
        login->settled.wakeAll();
        lock.unlock();
        if (ok) {
            Json::Value q(Json::objectValue);
            q["HDEV"] = handle;
            QRMWin::command("LOGOUT", q);
        }
        return;
    }
    login->handle = ok ? handle : 0;
    login->channelCount = channels;
    login->settled.wakeAll();
    const JsonStreamContext &c = login->context;
    if (ok && login->connectedSeen)
        QRMWin::postConnectionEvent(ZKNET_LOGGED_IN, c.receiver, c.userValue);
    else if (!ok)
        QRMWin::postConnectionEvent(failedLoginCode(rc, status), c.receiver, c.userValue);
}

} // namespace

int QRMWin::ConnectionStartEx(const ZKLoginParam *block)
{
    if (!block)
        return 0;
    quint64 token = 0;
    const std::shared_ptr<JsonLogin> login = newRegisteredLogin(&token);
    JsonStreamContext &context = login->context;
    context.kind = 0;
    context.adapter = this;
    context.receiver = block->receiver;
    context.userValue = block->userValue;
    context.login = login.get();
    // The SDK gets the login's number, not its address (loginCallback).
    Json::Value p(Json::objectValue);
    p["CALLBACK"] = Json::UInt64(reinterpret_cast<uintptr_t>(&loginCallback));
    p["USERDATA"] = Json::UInt64(token);
    p["DEVTYPE"] = 0;
    p["DEVIP"] = block->address ? block->address : "";
    p["DEVPORT"] = Json::UInt(uint32_t(block->port));
    p["USERNAME"] = block->user ? block->user : "";
    p["PASSWORD"] = block->password ? block->password : "";
    p["BLOCK"] = 0;
    p["CLIENTID"] = 0;
    if (block->certificate)
        p["FINGERPRINT"] = block->certificate;
    m_login = login;
    loginPool().start([login, p = std::move(p)]() mutable { runLogin(login, std::move(p)); });
    return kPendingLogin;
}

uint32_t QRMWin::hdev(int login) const
{
    if (login == 0)
        return 0;
    const std::shared_ptr<JsonLogin> l = m_login;
    if (!l)
        return 0;
    QMutexLocker lock(&l->mutex);
    // Bounded by the SDK's own connection and request time-outs; the limit only guards a hang.
    QDeadlineTimer limit(60000);
    while (!l->done && !l->closed)
        if (!l->settled.wait(&l->mutex, limit))
            break;
    return l->done && !l->closed ? l->handle : 0;
}

QByteArray QRMWin::PeerCertificate(int)
{
    const std::shared_ptr<JsonLogin> l = m_login;
    if (!l)
        return QByteArray();
    QMutexLocker lock(&l->mutex);
    return l->certificate;
}

void QRMWin::ConnectionStop(int *login)
{
    if (!login)
        return;
    uint32_t handle = 0;
    if (const std::shared_ptr<JsonLogin> l = m_login) {
        QMutexLocker lock(&l->mutex);
        l->closed = true;
        handle = l->done ? l->handle : 0; // a login still running is closed by its own thread
        l->settled.wakeAll();
    }
    if (handle) {
        Json::Value p(Json::objectValue);
        p["HDEV"] = handle;
        command("LOGOUT", p);
    }
    releaseStreams();
}

int QRMWin::GetDevInfo(int login, void *buffer, int size)
{
    if (!login || !buffer || size < int(sizeof(ZKDeviceInfo)))
        return 1;
    auto *b = static_cast<uint8_t *>(buffer);
    std::memset(b, 0, sizeof(ZKDeviceInfo));
    const uint32_t handle = hdev(login);
    if (!handle)
        return 1;
    // What the login read serves the first ask, even a failure: that ask is made on the GUI
    // thread, which must not wait for the device again. Later asks go to the device.
    int count = -1;
    if (const std::shared_ptr<JsonLogin> l = m_login) {
        QMutexLocker lock(&l->mutex);
        std::swap(count, l->channelCount);
    }
    if (count == JsonLogin::kCountUnread)
        return 1;
    if (count < 0) {
        Json::Value p(Json::objectValue);
        p["HDEV"] = handle;
        Json::Value reply;
        if (command("GETCHANNELINFO", p, nullptr, &reply, kInfoReplySize) != NAPI_OK)
            return 1;
        count = std::clamp(json::intOf(reply["RESPONSE"], "COUNT"), 0, 255);
    }
    namespace di = rec::devinfo;
    b[di::ChannelCount] = uint8_t(count);
    const uint32_t mask = channelMask(count);
    rec::setU32At(b, di::ChannelAbilities + 4, mask);  // live-view channels
    rec::setU32At(b, di::ChannelAbilities + 8, mask);  // playback channels
    b[di::ChannelAbilities + 20] = 1;                  // live view reported
    b[di::ChannelAbilities + 21] = 1;                  // playback reported
    b[di::ChannelAbilities + 24] |= 0x07;
    return 0;
}

// --- live preview ---------------------------------------------------------------------------

uint32_t rmRegisterWindow(QObject *receiver, QObject *statusReceiver, unsigned flags)
{
    if (!receiver)
        return 0;
    ZKPlayFrameCallbacks cbs{};
    cbs.alloc = &QZKWin::frameAllocCallback;
    cbs.done = &QZKWin::frameDoneCallback;
    cbs.playFlags = flags;
    cbs.frameReceiver = receiver;
    cbs.statusReceiver = statusReceiver;
    return NAV_RegisterWindow(&cbs);
}

PlayContext *QRMWin::StartPreview(int login, const PreviewRequest *request, const PlayWindow *window)
{
    if (!login || !request || !window || !window->widget)
        return nullptr;
    auto *context = new JsonStreamContext;
    context->kind = 1;
    context->adapter = this;
    context->receiver = request->statusReceiver;
    const uint32_t hwnd = rmRegisterWindow(request->frameReceiver, request->statusReceiver, unsigned(window->flags));
    if (hwnd)
        context->windows.push_back(hwnd);
    Json::Value p = callbackParam(context);
    p["HDEV"] = hdev(login);
    p["CHANNEL"] = uint32_t(request->channel);
    p["STREAMTYPE"] = int(request->stream);
    p["HWND"] = hwnd;
    uint32_t stream = 0;
    if (command("REALPLAY", p, &stream) != NAPI_OK || !stream) {
        delete context;
        return nullptr;
    }
    auto *record = new PlayContext{};
    if (const uint32_t decoder = queryDecoder(stream)) {
        context->decoderHandle = decoder;
        NAV_SetSound(decoder, 0, 1);
    }
    context->handle = stream;
    {
        QMutexLocker lock(&m_streamMutex);
        m_streams.insert(stream, context);
    }
    record->stream = stream;
    record->instance = int(stream);
    record->statusReceiver = request->statusReceiver;
    record->userValue = reinterpret_cast<qintptr>(request->frameReceiver);
    record->adapter = this;
    record->channel = request->channel;
    record->login = login;
    context->record = record;
    if (const std::shared_ptr<JsonLogin> l = m_login; l && request->statusReceiver) {
        QMutexLocker lock(&l->mutex);
        l->liveReceivers.push_back(request->statusReceiver);
    }
    return record;
}

void QRMWin::StopPreview(int login, PlayContext *record)
{
    if (!login || !record || !record->stream)
        return;
    Json::Value p(Json::objectValue);
    p["HPLAY"] = uint32_t(record->stream);
    command("REALPLAYSTOP", p);
    {
        QMutexLocker lock(&m_streamMutex);
        delete m_streams.take(uint32_t(record->stream));
    }
    if (const std::shared_ptr<JsonLogin> l = m_login; l && record->statusReceiver) {
        QMutexLocker lock(&l->mutex);
        auto &panes = l->liveReceivers;
        if (const auto it = std::find(panes.begin(), panes.end(), record->statusReceiver); it != panes.end())
            panes.erase(it);
    }
    delete record;
}

// --- PTZ and colours ------------------------------------------------------------------------

int QRMWin::PTZControl(int login, int command_, void *request)
{
    if (!login || !request)
        return 1;
    const int code = ptzCode(command_);
    if (!code)
        return 1;
    const auto *r = static_cast<const ZKNetPTZRequest *>(request);
    Json::Value p(Json::objectValue);
    p["HDEV"] = hdev(login);
    p["CHANNEL"] = uint32_t(r->channel);
    p["PTZCMD"] = uint32_t(code);
    // The caller's further words (preset number, speed) go along: presets would otherwise act
    // on whatever preset the device picks.
    for (int i = 0; i < 7; ++i)
        p["VALUES"][i] = r->values[i];
    return command("CONTROLPTZ", p) == NAPI_OK ? 0 : 1;
}

int QRMWin::QueryParam(int login, void *request)
{
    const auto *r = static_cast<const ParamQueryRequest *>(request);
    if (!login || !r || !r->itemCallback || !r->userValue || r->type != kParamColour || !r->condition)
        return 0;
    Json::Value p(Json::objectValue);
    p["HDEV"] = hdev(login);
    Json::Value reply;
    if (command("GETVIDEOPARAM", p, nullptr, &reply, kParamReplySize) != NAPI_OK)
        return 0;
    const Json::Value &resp = reply["RESPONSE"];
    const uint32_t mask = uint32_t(r->condition->values[0]);
    const uint32_t count = json::uintOf(resp, "COUNT");
    auto element = [&](const char *name, uint32_t i) -> uint8_t {
        const Json::Value &a = resp[name];
        if (!a.isArray() || i >= a.size())
            return 0;
        const Json::Value &v = a[Json::ArrayIndex(i)];
        return v.isUInt() ? uint8_t(v.asUInt()) : v.isInt() ? uint8_t(v.asInt()) : 0;
    };
    for (uint32_t i = 0; i < count && i < 32; ++i) {
        if (!(mask & (1u << i)))
            continue;
        uint8_t record[kColourRecordSize] = {};
        rec::setU32At(record, 0, kColourRecordSize);
        rec::setU32At(record, 4, mask);
        record[8] = element("CHORMA", i);
        record[9] = element("BRIGHT", i);
        record[10] = element("CONTRAST", i);
        record[11] = element("SATURA", i);
        r->itemCallback(reinterpret_cast<const char *>(record), kColourRecordSize, r->userValue);
        return 1;
    }
    return 0;
}

int QRMWin::SetParam(int login, void *request)
{
    const auto *r = static_cast<const ParamSetRequest *>(request);
    if (!login || !r || !r->records || r->type != kParamColour)
        return 0;
    const auto *record = static_cast<const uint8_t *>(r->records);
    const uint32_t mask = rec::u32At(record, 4);
    Json::Value p(Json::objectValue);
    p["HDEV"] = hdev(login);
    p["CHANNEL"] = int32_t(mask);
    // The mask is unsigned: channel 31 is a channel like any other.
    if (mask != 0) {
        int i = 0;
        while (!(mask & (1u << i)))
            ++i;
        const bool restore = record[12] == 1;
        p["BRIGHT"][i] = restore ? 33 : int(record[9]);
        p["CHORMA"][i] = restore ? 30 : int(record[8]);
        p["CONTRAST"][i] = restore ? 30 : int(record[10]);
        p["SATURA"][i] = restore ? 29 : int(record[11]);
    }
    return command("SETVIDEOPARAM", p) == NAPI_OK ? 1 : 0;
}

// --- the SDK's callback ---------------------------------------------------------------------

int QRMWin::jsonSdkCallback(int type, void *ctx, const char *data, int length, int index)
{
    auto *context = static_cast<JsonStreamContext *>(ctx);
    if (!context)
        return 0;
    switch (type) {
    case 1: {
        if ((context->kind != 2 && context->kind != 3) || !data || length <= 0)
            return 0;
        const int slot = context->kind == 2 ? 0 : index;
        if (slot < 0 || slot >= 16)
            return 0;
        QMutexLocker lock(&context->fileMutex);
        if (QFile *f = context->recordFiles[slot]; f && f->isOpen())
            f->write(data, length);
        return 0;
    }
    case 2:
        break;
    case 3:
    case 8:
    case 10: {
        const int code = type == 10 ? 101 : 105;
        if (JsonLogin *login = context->login) {
            // A stopped login tells nobody; a connection reported before the login's outcome is
            // kept is told by the login's thread once it is.
            QMutexLocker lock(&login->mutex);
            if (login->closed)
                return 0;
            if (type == 10 && !login->done) {
                login->connectedSeen = true;
                return 0;
            }
            postConnectionEvent(code, context->receiver, context->userValue);
            if (code == ZKNET_CONNECTION_LOST) {
                // The live streams went with the connection: each pane hears it now, as from the
                // network family, and stops its stream before the session replaces the login.
                for (QObject *pane : std::exchange(login->liveReceivers, {}))
                    QCoreApplication::postEvent(pane, new QPreviewStatus(ZKEvent::PreviewStatus, ZKNET_STREAM_LOST));
            }
            return 0;
        }
        if (context->adapter)
            postConnectionEvent(code, context->receiver, context->userValue);
        return 0;
    }
    case 7:
    case 15:
        if (context->receiver)
            QCoreApplication::postEvent(context->receiver, new QConnectEvent(ZKEvent::PlayMessage, 11, 0));
        return 0;
    case NAPI_CB_RECORD_ERROR:
        // The live pane's record file the disk refused: the pane hears why, as from the player.
        if (PlayContext *record = context->record.load(); record && context->receiver) {
            const QString reason = data && length > 0 ? QString::fromUtf8(data, int(strnlen(data, size_t(length)))) : QString();
            QCoreApplication::postEvent(context->receiver, new QRecordErrorEvent(record, reason, index));
        }
        return 0;
    default:
        return 0;
    }
    Json::Value message;
    if (!data || length <= 0 || !json::parse(data, size_t(length), &message))
        return 0;
    const std::string key = json::stringOf(message, "KEY");
    const Json::Value &p = message["PARAM"];
    if (key == "FRAMEINFO") {
        if (context->kind == 2 || context->kind == 3) {
            // The time on the wire is UTC: no zone shift is added.
            int64_t seconds = 0;
            if (p.isObject() && p.isMember("TIME") && json::parseTimeText(json::stringOf(p, "TIME"), &seconds))
                context->playTimeUs = seconds * 1000000;
        } else if (context->kind == 4 && p.isObject() && p.isMember("TOTALSEC") && p.isMember("CURSEC")) {
            context->totalSeconds = json::uintOf(p, "TOTALSEC");
            context->currentSeconds = json::uintOf(p, "CURSEC");
        }
    } else if (key == "VIDEOPROPERTY") {
        json::uintOf(p, "WIDTH");
        json::uintOf(p, "HEIGHT");
    } else if (key == "ALARMINFO") {
        const uint32_t alarmType = json::uintOf(p, "ALARMTYPE");
        const int32_t compare = json::intOf(p, "CMPTYPE");
        if (alarmType > 2) {
            json::uintOf(p, "STORAGETYPE");
            return 0;
        }
        const uint32_t channels = json::uintOf(p, "CHANNEL");
        const uint32_t active = json::uintOf(p, "CHANNELMASK");
        // A device time_t shown as the local wall-clock time, without a fixed zone shift.
        const QDateTime when = QDateTime::fromSecsSinceEpoch(qint64(json::uint64Of(p, "CURRENTTIME")), QTimeZone::systemTimeZone());
        const int code = alarmType == 0 ? 189 : alarmType == 1 ? 192 : 191;
        const int size = alarmType == 0 ? 16 : 20;
        // Every channel bit is looked at: a gap in the channel word does not hide later alarms.
        for (int i = 0; i < 32; ++i) {
            if (!(channels & (1u << i)) || !(active & (1u << i)))
                continue;
            uint8_t record[20] = {};
            rec::setU32At(record, 0, uint32_t(i));
            rec::setU32At(record, 4, uint32_t(compare));
            record[8] = uint8_t(when.date().year() & 0xFF);
            record[9] = uint8_t(when.date().year() >> 8);
            record[10] = uint8_t(when.date().month());
            record[11] = uint8_t(when.date().day());
            record[12] = uint8_t(when.time().hour());
            record[13] = uint8_t(when.time().minute());
            record[14] = uint8_t(when.time().second());
            if (context->receiver)
                QCoreApplication::postEvent(context->receiver,
                                            new QAlaramEvent(ZKEvent::DeviceMessage, code, context->userValue,
                                                             reinterpret_cast<const char *>(record), size));
        }
    }
    return 0;
}

// --- pictures of large panes ----------------------------------------------------------------

// A large pane is told only that a picture is ready and converts the player's last picture when
// it paints; without these its pictures would stay black.
int QRMWin::playInstance(int handle)
{
    int index = 0;
    if (!handle || !windowIndex(handle, &index))
        return 0;
    const uint32_t decoder = decoderHandle(uint32_t(handle));
    return decoder ? NAV_PlayInstance(decoder, index) : 0;
}

int QRMWin::NSynchroRePaint(int handle)
{
    const int instance = playInstance(handle);
    return instance > 0 && ZKPlayNSynchroRePaint(instance) == ZKPLAY_OK ? 0 : 1;
}

int QRMWin::ConvertPicture(int handle, uchar *pixels, int stride, int width, int height)
{
    const int instance = playInstance(handle);
    return instance > 0 && ZKPlayConvertPicture(instance, pixels, stride, width, height) == ZKPLAY_OK ? 0 : 1;
}

// --- operations this family does not have ----------------------------------------------------

int QRMWin::QueryParamEx(int, void *) { return 0; }
int QRMWin::QueryDefaultParam(int, void *) { return 0; }
int QRMWin::QueryDefaultParamEx(int, void *) { return 0; }
int QRMWin::SetParamEx(int, void *) { return 0; }
int QRMWin::StartRemoteUpgradeEx(int, const UpgradeRequest *) { return 0; }
DownloadContext *QRMWin::StartDownloadRecordEx(int, const DownloadRequestEx *) { return nullptr; }
PlayContext *QRMWin::OpenPlayFileListEx(const PlayWindow *, FilePlayRequest *) { return nullptr; }
bool QRMWin::QueryLog(int, const LogQueryRequest *) { return false; }
// Not available here, and reported as such: a picture the device never took must not be named.
int QRMWin::QueryTemporaryParam(int, void *) { return 0; }
int QRMWin::Capture(int, const CaptureRequest *) { return 0; }
int QRMWin::RemoteTest(int, const RemoteTestRequest *) { return 1; }
bool QRMWin::SetRemoteTestReceiver(int, qintptr, QObject *, int) { return false; }
int QRMWin::Startlocalrecord(int, void *) { return 1; }
int QRMWin::SwitchRecordFile(int, void *) { return 1; }
int QRMWin::GetPlayMode(int, int, int) { return 1; }
int QRMWin::RePaint(int) { return 1; }
int QRMWin::GetPlayVolume(int, int, int) { return 1; }
int QRMWin::SetMute(int, int, int, int) { return 1; }
int QRMWin::GetMute(int, int, int) { return 1; }
int QRMWin::SetMicPlayVolume(int) { return 1; }
int QRMWin::GetMicPlayVolume() { return 1; }
int QRMWin::SetMicMute(int) { return 1; }
int QRMWin::GetMicMute() { return 1; }
int QRMWin::GetPlayPicSize(int, int *, int *, int *, int) { return 1; }
int QRMWin::SetOsdString(int, int, const void *) { return 1; }
int QRMWin::RemoveOsdstring(int, int) { return 1; }
void QRMWin::ClearRemoteTestReceiver(int, int) {}
void QRMWin::StopRemoteUpgrade(int) {}
void QRMWin::AlarmSubscribe(int, int) {}
void QRMWin::ReqRecordPlayCtrol(PlayContext *, int) {}
void QRMWin::RenderActualProportion(int, int) {}
void QRMWin::SimpleCmd(int, int, int, qintptr, qintptr) {}
