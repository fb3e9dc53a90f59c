// The C surface of the network SDK.
#include "zknet.h"

#include "netsession.h"
#include "protocol/bytes.h"
#include "protocol/mediareplies.h"
#include "protocol/replies.h"
#include "protocol/socketio.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <optional>
#include <set>
#include <string>
#include <sys/socket.h>

using namespace orvadex::proto;
using orvadex::net::NetSession;
using orvadex::net::Reply;
using orvadex::net::SessionParams;

namespace {

// Held as int because they are compared with the signed size and count fields of the callers' C
// records.
constexpr int kMaxRecord = int(kMaxParamRecord);
constexpr int kMaxItems = int(kMaxParamItems);
constexpr qint64 kMaxFirmware = 512ll * 1024 * 1024;
// Each chunk is one UpgradeData request: a file of 200000 bytes goes out as three chunks of 65536
// and a last one of 3392.
constexpr int kUpgradeChunk = 64 * 1024;

// Each search thread gets its own copy, so ZKNetSetSearchTarget changes later searches and not one
// already running. ZKNetSetNewDevInfo falls back on the same address and takes its port from here.
struct SearchTarget
{
    std::string address = "255.255.255.255";
    int port = ZKNET_SEARCH_PORT;
    int durationMs = 3000;
};

// The state shared by all C functions. The mutex guards every field but stopping, and is released
// before a session is started, stopped or asked, because those calls can wait or lead to callbacks
// that enter the SDK again.
struct Sdk
{
    std::mutex mutex;
    bool initialised = false;
    uint8_t encryptionMode = 1;
    int timeoutMs = 5000;
    // Handles count up from 1, since 0 tells the caller that the login failed. Neither ZKNetInit
    // nor ZKNetRelease resets the counter, so a handle from before a release does not come to mean
    // a new session.
    int nextLogin = 1;
    int nextUpgrade = 1;
    std::map<int, std::shared_ptr<NetSession>> sessions;
    // Upgrade handle to session and the device's own upgrade id. The pointer is weak so that a
    // forgotten upgrade entry does not keep a stopped session alive.
    std::map<int, std::pair<std::weak_ptr<NetSession>, uint32_t>> upgrades;
    SearchTarget search;
    struct Search
    {
        std::thread thread;
        // Set as the thread's last step, so joining a search whose flag is true waits for no more
        // than the thread's exit.
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Search> searches;
    // Atomic because the search threads poll it without taking the mutex.
    std::atomic<bool> stopping{false};
};

Sdk &sdk()
{
    // Built on the first call, which the language makes thread-safe, so the order in which other
    // statics are set up does not matter.
    static Sdk s;
    return s;
}

// Each thread has its own last error, so a failure on one thread does not overwrite what another
// is about to read. Successful calls do not clear it; it means something only right after a call
// that failed.
thread_local std::string t_lastError;
thread_local int t_lastKind = ZKNET_FAILURE_OTHER;

void setError(const QString &text, int kind = ZKNET_FAILURE_OTHER)
{
    t_lastError = text.toStdString();
    t_lastKind = kind;
}

// A bool argument selects this overload exactly, while a ZKNET_FAILURE_ constant goes to the int
// one; keep the types apart, or a kind would be read as a yes or no.
void setError(const QString &text, bool timedOut)
{
    setError(text, timedOut ? ZKNET_FAILURE_TIMED_OUT : ZKNET_FAILURE_OTHER);
}

// A device-information answer that is not one record: too little of it, or too much.
int deviceInfoAnswerKind(const QByteArray &answer)
{
    if (answer.size() < 4)
        return ZKNET_FAILURE_SHORT_ANSWER;
    // The answer starts with a word giving the record's size, followed by the record itself.
    const uint32_t declared = getU32(reinterpret_cast<const uint8_t *>(answer.constData()));
    const qsizetype carried = answer.size() - 4;
    // Either number being too small counts as short: a right size word followed by one byte too
    // few is short, just like a size word that is itself too small.
    if (declared < sizeof(ZKDeviceInfo) || carried < qsizetype(sizeof(ZKDeviceInfo)))
        return ZKNET_FAILURE_SHORT_ANSWER;
    // Reached only for an answer the parser has already refused, so one that is not short is
    // classed as too long.
    return ZKNET_FAILURE_LONG_ANSWER;
}

// Returns an owning pointer, so the session outlives the lock and stays valid for the caller even
// when ZKNetConnectionStop drops it from the map meanwhile. An unknown handle sets the last error,
// so callers need only return their failure value.
std::shared_ptr<NetSession> session(int login)
{
    auto &s = sdk();
    std::lock_guard lock(s.mutex);
    auto it = s.sessions.find(login);
    if (it == s.sessions.end()) {
        setError(QStringLiteral("unknown login handle"));
        return {};
    }
    return it->second;
}

// The common path of the three connection starters. It returns the handle without waiting for the
// connection; how the login went is told later through the status callback. A result of 0 means
// that nothing was started.
int startConnection(const ZKNetConnectRecord &rec, int32_t idType, const char *serverName, uint8_t loginMode,
                    const char *pinnedFingerprint = nullptr)
{
    auto &s = sdk();
    // The port must lie in 1 to 65535 because it is narrowed to 16 bits below, where 65536 would
    // turn into 0.
    if (!rec.address || !rec.user || !rec.password || rec.port <= 0 || rec.port > 65535) {
        setError(QStringLiteral("incomplete connection record"));
        return 0;
    }
    SessionParams p;
    // QByteArray copies the text, so the caller may free its record and strings as soon as this
    // function returns.
    p.host = QByteArray(rec.address);
    p.port = uint16_t(rec.port);
    p.user = QByteArray(rec.user);
    p.password = QByteArray(rec.password);
    // Surrounding white space is cut off, so a fingerprint read with its line end still compares
    // equal. A null or blank one leaves the field empty, which means that no certificate is pinned
    // yet.
    p.pinnedFingerprint = pinnedFingerprint ? QByteArray(pinnedFingerprint).trimmed() : QByteArray();
    p.context = rec.context;
    p.messageCallback = rec.messageCallback;
    p.statusCallback = rec.statusCallback;
    p.idType = idType;
    p.serverName = serverName ? QByteArray(serverName) : QByteArray();
    p.loginMode = loginMode;
    int login;
    std::shared_ptr<NetSession> ns;
    {
        std::lock_guard lock(s.mutex);
        if (!s.initialised) {
            setError(QStringLiteral("SDK not initialised"));
            return 0;
        }
        // Taken under the lock and handed over with the parameters: ZKNetSetEncription and
        // ZKNetSetTimeout therefore act on connections started after them, not on existing ones.
        p.encryptionMode = s.encryptionMode;
        p.timeoutMs = s.timeoutMs;
        login = s.nextLogin++;
        ns = std::make_shared<NetSession>(std::move(p));
        s.sessions[login] = ns;
    }
    // Called with the mutex released, as callbacks may come before start() returns and may call
    // SDK functions that take the same mutex. The session is already in the map by then.
    ns->start();
    return login;
}

// Separates two kinds of failure: without ok no usable reply came, and the session's own error and
// time-out flag are passed on; with ok but another status the device did answer and said no.
bool replyOk(const Reply &r)
{
    if (!r.ok)
        setError(r.error, r.timedOut);
    else if (r.status != StatusOk)
        setError(QStringLiteral("device refused the request (%1)").arg(r.status));
    return r.ok && r.status == StatusOk;
}

// A presence byte comes first: a null condition is the single byte 0, any other is 1, the size
// word and then all values. The receiver can thus tell no condition from one full of zeros.
QByteArray conditionBytes(const ParamCondition *c)
{
    ByteWriter w;
    if (!c) {
        w.u8(0);
    } else {
        w.u8(1).i32(c->size);
        for (int v : c->values)
            w.i32(v);
    }
    return w.take();
}

// Used by the waiting and the asynchronous queries alike, so both send the same layout. Callers
// without a channel pass -1.
QByteArray queryParamPayload(int32_t type, ParamKind kind, const ParamCondition *cond, int32_t channel)
{
    ByteWriter w;
    w.i32(type).u32(kind).bytes(conditionBytes(cond)).i32(channel);
    return w.take();
}

// The answer as one record: its header, then its items.
QByteArray wholeRecord(const ParamAnswer &a)
{
    QByteArray whole = a.header;
    for (const auto &item : a.items)
        whole += item;
    return whole;
}

// On false the last error is already set, whether by the handle lookup, the reply check or the
// parse, so callers return their 0 without adding one.
bool queryParam(int login, int32_t type, ParamKind kind, const ParamCondition *cond, int32_t channel, ParamAnswer *out)
{
    auto ns = session(login);
    if (!ns)
        return false;
    const Reply r = ns->request(Msg::QueryParam, queryParamPayload(type, kind, cond, channel));
    if (!replyOk(r))
        return false;
    if (!parseParamAnswer(r.payload, out)) {
        setError(QStringLiteral("malformed parameter answer"));
        return false;
    }
    return true;
}

// The callbacks run on the calling thread before this returns. The pointers they get lead into the
// local answer and die with it, so a callback must copy what it wants to keep.
int queryParamCallback(int login, const ParamQueryRequest *req, ParamKind kind)
{
    if (!req)
        return 0;
    ParamAnswer a;
    if (!queryParam(login, req->type, kind, req->condition, -1, &a))
        return 0;
    if (req->headerCallback && !a.header.isEmpty())
        req->headerCallback(a.header.constData(), int(a.header.size()), req->userValue);
    if (req->itemCallback)
        for (const auto &item : a.items)
            req->itemCallback(item.constData(), int(item.size()), req->userValue);
    return 1;
}

// Fills one of two shapes: a list of equal slots when listBuffer and itemSize are given, otherwise
// a single buffer that takes the header and all items back to back.
int queryParamBuffer(int login, ParamQueryExRequest *req, ParamKind kind)
{
    if (!req)
        return 0;
    ParamAnswer a;
    if (!queryParam(login, req->type, kind, req->condition, -1, &a))
        return 0;
    // itemCount is the number of slots on entry and of items written on return. With 3 slots, 5
    // items give 3 and 2 items give 2; a negative count is taken as no slots.
    if (req->listBuffer && req->itemSize > 0) {
        // Per-item list: each item must fit its slot; no more items than slots are written.
        const int n = std::min<int>(int(a.items.size()), std::max(0, req->itemCount));
        // All sizes are checked before the first copy, so an item that does not fit leaves the
        // caller's list untouched.
        for (int i = 0; i < n; ++i) {
            if (a.items[size_t(i)].size() > req->itemSize) {
                setError(QStringLiteral("parameter item larger than its slot"));
                return 0;
            }
        }
        auto *dst = static_cast<char *>(req->listBuffer);
        // The offset is widened before the multiplication so that it is not worked out in int. An
        // item shorter than its slot leaves the rest of that slot as the caller had it.
        for (int i = 0; i < n; ++i)
            std::memcpy(dst + qsizetype(i) * req->itemSize, a.items[size_t(i)].constData(), size_t(a.items[size_t(i)].size()));
        req->itemCount = n;
        return 1;
    }
    if (!req->buffer || req->size <= 0)
        return 0;
    const QByteArray whole = wholeRecord(a);
    // The record is copied whole or not at all; a buffer that is too small is not partly filled.
    if (whole.isEmpty() || whole.size() > req->size) {
        setError(whole.isEmpty() ? QStringLiteral("empty parameter record") : QStringLiteral("parameter record larger than the buffer"));
        return 0;
    }
    std::memcpy(req->buffer, whole.constData(), size_t(whole.size()));
    return 1;
}

// All records travel in one request, with their count ahead of them, so there is a single answer
// for the whole set and not one for each record.
int setParamRecords(int login, int32_t type, const ParamCondition *cond, const std::vector<QByteArray> &records)
{
    auto ns = session(login);
    if (!ns)
        return 0;
    ByteWriter w;
    w.i32(type).bytes(conditionBytes(cond)).u32(uint32_t(records.size()));
    for (const auto &r : records)
        w.blob(r);
    return replyOk(ns->request(Msg::SetParam, w.data())) ? 1 : 0;
}

// Runs on a thread of its own and takes its arguments by value, as the caller's record may be gone
// by then. On every path, a failed bind included, the callback gets one null record last, which
// marks the end.
void runSearch(ZKNetSearchRecord rec, SearchTarget target)
{
    QString error;
    int fd = bindUdp("0.0.0.0", 0, nullptr, true, &error);
    if (fd < 0) {
        if (rec.callback)
            rec.callback(nullptr, rec.context);
        return;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(target.port));
    resolveIpv4(QByteArray::fromStdString(target.address), &to.sin_addr.s_addr);
    // True only for 255.255.255.255. With a single device's address set as the target, the
    // loopback probe is left out.
    const bool probeLoopback = to.sin_addr.s_addr == htonl(INADDR_BROADCAST);
    sockaddr_in loopback = to;
    loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // One nonce serves the whole search and goes into each repeated probe, so a late answer to the
    // first probe still counts after the second has gone out.
    const QByteArray nonce = randomBytes(kNonceSize);
    FrameHeader h;
    h.type = uint16_t(Msg::SearchProbe);
    ByteWriter probe;
    probe.bytes(nonce).u8(rec.flags);
    const QByteArray probeFrame = encodeFrame(h, probe.data());

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto end = start + std::chrono::milliseconds(target.durationMs);
    // A search of 3000 ms probes at 0, 1000 and 2000 ms, which makes up for lost datagrams. The
    // floor of 100 ms keeps a very short search from flooding the network.
    const auto resendEvery = std::chrono::milliseconds(std::max(100, target.durationMs / 3));
    auto nextProbe = start;
    std::set<std::string> seen;
    while (!sdk().stopping && Clock::now() < end) {
        if (Clock::now() >= nextProbe) {
            ::sendto(fd, probeFrame.constData(), size_t(probeFrame.size()), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
            // A broadcast never reaches devices on this machine's loopback (nor leaves a machine
            // whose only interface is loopback), so they are asked directly as well.
            if (probeLoopback)
                ::sendto(fd, probeFrame.constData(), size_t(probeFrame.size()), 0, reinterpret_cast<sockaddr *>(&loopback), sizeof loopback);
            // Counts from the planned time and not from now, so delays in the loop do not add up.
            nextProbe += resendEvery;
        }
        pollfd p{fd, POLLIN, 0};
        // The short wait bounds how long the loop takes to notice stopping or its end time;
        // ZKNetRelease joins this thread and would otherwise hang on a silent network.
        if (::poll(&p, 1, 50) <= 0)
            continue;
        char buf[2048];
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        const ssize_t n = ::recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr *>(&from), &fromLen);
        // A hit is exactly one header, the echoed nonce and one record; anything else is dropped.
        if (n != kHeaderSize + kNonceSize + qsizetype(sizeof(DevSearchRecord)))
            continue;
        char sender[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &from.sin_addr, sender, sizeof sender);
        DevSearchRecord record;
        if (!parseSearchHit(QByteArray(buf, qsizetype(n)), nonce, sender, &record))
            continue;
        namespace s = orvadex::rec::search;
        // A device answers each probe it hears, perhaps over both broadcast and loopback, but is
        // reported once. The media port is part of the key so that several devices behind one MAC
        // address stay separate.
        const std::string key = orvadex::rec::textAt(record.bytes, s::Mac, s::MacWidth) + "/" + std::to_string(orvadex::rec::u32At(record.bytes, s::MediaPort));
        if (!seen.insert(key).second)
            continue;
        if (rec.callback)
            rec.callback(&record, rec.context);
    }
    ::close(fd);
    if (rec.callback)
        rec.callback(nullptr, rec.context);
}

} // namespace

// Can be called again after ZKNetRelease: clearing stopping is what lets new searches run instead
// of ending at their first check.
ZKNET_API int ZKNetInit()
{
    auto &s = sdk();
    std::lock_guard lock(s.mutex);
    s.initialised = true;
    s.stopping = false;
    return 1;
}

// Closes the door first, then waits. With initialised false no new login or search can begin, and
// the maps are swapped out so that stopping and joining happen without the mutex, which a callback
// still running may need.
ZKNET_API void ZKNetRelease()
{
    auto &s = sdk();
    std::map<int, std::shared_ptr<NetSession>> sessions;
    std::vector<Sdk::Search> searches;
    {
        std::lock_guard lock(s.mutex);
        s.initialised = false;
        s.stopping = true;
        sessions.swap(s.sessions);
        searches.swap(s.searches);
        s.upgrades.clear();
    }
    for (auto &[login, ns] : sessions)
        ns->stop();
    for (auto &search : searches)
        if (search.thread.joinable())
            search.thread.join();
}

ZKNET_API void ZKNetSetEncription(unsigned char mode)
{
    auto &s = sdk();
    std::lock_guard lock(s.mutex);
    s.encryptionMode = mode;
}

// Values are forced into 50 to 120000 ms, so 0 becomes 50 and does not mean waiting for ever.
ZKNET_API void ZKNetSetTimeout(int milliseconds)
{
    auto &s = sdk();
    std::lock_guard lock(s.mutex);
    s.timeoutMs = std::clamp(milliseconds, 50, 120000);
}

// The pointer leads into this thread's own string and holds only until the next failure on the
// same thread replaces the text, so callers should copy it.
ZKNET_API const char *ZKNetLastError()
{
    return t_lastError.c_str();
}

ZKNET_API int ZKNetLastErrorTimedOut()
{
    return t_lastKind == ZKNET_FAILURE_TIMED_OUT ? 1 : 0;
}

ZKNET_API int ZKNetLastErrorKind()
{
    return t_lastKind;
}

ZKNET_API int ZKNetConnectionStart(ZKNetConnectRecord *record)
{
    return record ? startConnection(*record, 0, nullptr, 0) : 0;
}

ZKNET_API int ZKNetConnectionStartEx(ZKNetConnectRecordEx *record)
{
    return record ? startConnection(record->basic, record->idType, record->serverName, record->loginMode) : 0;
}

ZKNET_API int ZKNetConnectionStartPinned(ZKNetConnectRecordEx *record, const char *fingerprint)
{
    return record ? startConnection(record->basic, record->idType, record->serverName, record->loginMode, fingerprint) : 0;
}

// Returns the length without the closing zero, so the buffer needs one byte more: a fingerprint of
// 64 characters needs a size of at least 65. When there is none yet or it does not fit, the buffer
// becomes an empty string.
ZKNET_API int ZKNetGetPeerCertificate(int login, char *buffer, int size)
{
    auto ns = session(login);
    if (!ns || !buffer || size <= 0)
        return 0;
    const QByteArray fp = ns->peerFingerprint();
    if (fp.isEmpty() || fp.size() >= size) {
        buffer[0] = '\0';
        return 0;
    }
    std::memcpy(buffer, fp.constData(), size_t(fp.size()));
    buffer[fp.size()] = '\0';
    return int(fp.size());
}

// Leaves the session in the map, so the handle stays known and ZKNetConnectionStop must still be
// called. The lookup is done by hand so that an unknown handle does not disturb the last error.
ZKNET_API void ZKNetConnectionAbort(int login)
{
    std::shared_ptr<NetSession> ns;
    {
        auto &s = sdk();
        std::lock_guard lock(s.mutex);
        auto it = s.sessions.find(login);
        if (it != s.sessions.end())
            ns = it->second;
    }
    if (ns)
        ns->abort();
}

// The session leaves the map before it is stopped, so later calls with the handle find nothing,
// while calls already under way hold their own pointer. Setting the caller's handle to 0 makes a
// second stop do nothing.
ZKNET_API void ZKNetConnectionStop(int *login)
{
    if (!login || *login == 0)
        return;
    std::shared_ptr<NetSession> ns;
    {
        auto &s = sdk();
        std::lock_guard lock(s.mutex);
        auto it = s.sessions.find(*login);
        if (it != s.sessions.end()) {
            ns = it->second;
            s.sessions.erase(it);
        }
    }
    if (ns)
        ns->stop();
    *login = 0;
}

ZKNET_API int ZKNetGetDevInfo(int login, void *buffer, int size)
{
    // A larger buffer is accepted, but only sizeof(ZKDeviceInfo) bytes are ever written to it.
    if (!buffer || size < int(sizeof(ZKDeviceInfo))) {
        setError(QStringLiteral("device-information buffer too small"));
        return 0;
    }
    auto ns = session(login);
    if (!ns)
        return 0;
    // What the login read serves the first call, whatever it was; later calls ask the device.
    const NetSession::LoginInfo first = ns->loggedIn() ? ns->takeLoginDeviceInfo() : NetSession::LoginInfo{};
    QByteArray answer = first.answer;
    // The order of the checks matters: a broken connection explains itself first, then a time-out,
    // then a refusal. Only when the login's result is not available, because nothing was asked or
    // it was already handed out, is a new request sent.
    if (!first.answered) {
        // Reading it with the login ended the connection: why is the answer, not "lost".
        if (const int kind = ns->loginInfoFailure(); kind != ZKNET_FAILURE_OTHER) {
            setError(kind == ZKNET_FAILURE_FOREIGN_BYTES ? QStringLiteral("device answered with bytes of another protocol")
                                                         : QStringLiteral("device stopped in the middle of its answer"),
                     kind);
            return 0;
        }
        if (first.timedOut) {
            setError(QStringLiteral("device did not answer in time"), ZKNET_FAILURE_TIMED_OUT);
            return 0;
        }
        // The request went out and its wait ended with neither an answer nor a time-out, which
        // leaves a refusal.
        if (first.asked) {
            setError(QStringLiteral("device refused its information"));
            return 0;
        }
        const Reply r = ns->request(Msg::GetDevInfo, {});
        if (!replyOk(r))
            return 0;
        answer = r.payload;
    }
    QByteArray info;
    // The answer kept from the login and a fresh one pass the same check, so the copy below relies
    // on the record's size in both cases.
    if (!parseDeviceInfoAnswer(answer, &info)) {
        setError(QStringLiteral("device-information record of wrong size"), deviceInfoAnswerKind(answer));
        return 0;
    }
    std::memcpy(buffer, info.constData(), sizeof(ZKDeviceInfo));
    return 1;
}

ZKNET_API int ZKNetPTZControl(int login, int command, const ZKNetPTZRequest *request)
{
    if (!request)
        return 0;
    auto ns = session(login);
    if (!ns)
        return 0;
    ByteWriter w;
    w.i32(command).i32(request->channel);
    for (int v : request->values)
        w.i32(v);
    return replyOk(ns->request(Msg::PtzControl, w.data())) ? 1 : 0;
}

// The four functions from here on differ in two choices only: current or default values, and
// delivery through callbacks or into the caller's buffers.
ZKNET_API int ZKNetQueryParam(int login, const ParamQueryRequest *request)
{
    return queryParamCallback(login, request, ParamCurrent);
}

ZKNET_API int ZKNetQueryParamEx(int login, ParamQueryExRequest *request)
{
    return queryParamBuffer(login, request, ParamCurrent);
}

ZKNET_API int ZKNetQueryDefaultParam(int login, const ParamQueryRequest *request, int)
{
    return queryParamCallback(login, request, ParamDefault);
}

ZKNET_API int ZKNetQueryDefaultParamEx(int login, ParamQueryExRequest *request, int)
{
    return queryParamBuffer(login, request, ParamDefault);
}

// Unlike the other queries this one sends no ParamCondition; its optional 4-byte condition travels
// in the channel field instead.
ZKNET_API int ZKNetQueryTemporaryParam(int login, ZKNetTemporaryParamRequest *request)
{
    if (!request || request->itemSize <= 0 || request->itemSize > kMaxRecord)
        return 0;
    int32_t condition = 0;
    // Copied bytewise, since the caller's pointer need not be aligned for an int. A missing
    // condition, or one of another size, leaves 0.
    if (request->condition && request->conditionSize == 4)
        std::memcpy(&condition, request->condition, 4);
    ParamAnswer a;
    if (!queryParam(login, request->type, ParamTemporary, nullptr, condition, &a))
        return 0;
    // Every item is measured before the first callback, so the caller gets either the full set or
    // nothing, not a part of it followed by a failure.
    for (const auto &item : a.items) {
        if (item.size() != request->itemSize) {
            setError(QStringLiteral("temporary parameter item of wrong size"));
            return 0;
        }
    }
    if (request->itemCallback)
        for (const auto &item : a.items)
            request->itemCallback(item.constData(), int(item.size()), request->userValue);
    return 1;
}

// The records lie back to back, each opening with a size word that counts itself. With sizes 12
// and 20 the second record starts at byte 12 and the walk ends at 32. No total length is given, so
// the caller's memory must really hold count such records.
ZKNET_API int ZKNetSetParam(int login, const ParamSetRequest *request)
{
    if (!request || !request->records || request->count <= 0 || request->count > kMaxItems)
        return 0;
    std::vector<QByteArray> records;
    const auto *p = static_cast<const uint8_t *>(request->records);
    for (int i = 0; i < request->count; ++i) {
        const uint32_t size = getU32(p);
        // A size below 4 could not even cover its own size word, and 0 would leave the walk
        // standing on the same record. One bad record ends the call before anything is sent.
        if (size < 4 || size > uint32_t(kMaxRecord)) {
            setError(QStringLiteral("parameter record with an impossible size word"));
            return 0;
        }
        records.emplace_back(reinterpret_cast<const char *>(p), qsizetype(size));
        p += size;
    }
    return setParamRecords(login, request->type, request->condition, records);
}

ZKNET_API int ZKNetSetParamEx(int login, const ParamQueryExRequest *request)
{
    if (!request)
        return 0;
    std::vector<QByteArray> records;
    // As in the query, the list comes before the single buffer. Here every slot is sent at its
    // full itemSize, so unused bytes at the end of a slot go to the device too.
    if (request->listBuffer && request->itemSize > 0) {
        if (request->itemCount <= 0 || request->itemCount > kMaxItems || request->itemSize > kMaxRecord)
            return 0;
        const auto *p = static_cast<const char *>(request->listBuffer);
        for (int i = 0; i < request->itemCount; ++i)
            records.emplace_back(p + qsizetype(i) * request->itemSize, request->itemSize);
    } else {
        if (!request->buffer || request->size <= 0 || request->size > kMaxRecord)
            return 0;
        records.emplace_back(static_cast<const char *>(request->buffer), request->size);
    }
    return setParamRecords(login, request->type, request->condition, records);
}

ZKNET_API int ZKNetRemoteTest(int login, const ZKNetRemoteTestRecord *record)
{
    // Null data is fine as long as the length is 0, for commands that carry nothing.
    if (!record || record->length < 0 || record->length > kMaxRecord || (record->length > 0 && !record->data))
        return 0;
    auto ns = session(login);
    if (!ns)
        return 0;
    // Registered before the command is sent, because the device's messages about it arrive on the
    // session thread and may come before this call has its reply.
    ns->setRemoteTestCallback(record->commandId, record->callback, record->context);
    ByteWriter w;
    w.u16(record->commandId).i32(record->timeoutMs).blob(QByteArray(static_cast<const char *>(record->data), record->length));
    // Here 1 only means that the command was sent. Whether the device then refused it can be asked
    // with ZKNetRemoteTestRefused.
    if (record->noWait)
        return ns->post(Msg::RemoteTest, w.data()) ? 1 : 0;
    const Reply r = ns->request(Msg::RemoteTest, w.data());
    if (!r.ok) {
        setError(r.error);
        return 0;
    }
    return r.status == StatusOk ? 1 : 0;
}

ZKNET_API int ZKNetRemoteTestRefused(int login)
{
    auto ns = session(login);
    return ns && ns->remoteCommandRefused() ? 1 : 0;
}

ZKNET_API void ZKNetSimpleCmd(int login, const ZKNetSimpleCmdRecord *record)
{
    if (!record)
        return;
    auto ns = session(login);
    if (!ns)
        return;
    ByteWriter w;
    w.i32(record->command).i32(record->messageCode);
    // Command 336 points at a small record; every other command carries two plain values.
    if (record->command == 336 && record->value1 && record->value2 > 0 && record->value2 <= 1024) {
        // Both forms write the same fields in the same order, ending in a blob, so the receiver
        // needs one layout. The pointer itself means nothing to the device, so 0 stands in its
        // place and the bytes follow in the blob.
        w.i32(0).i32(int32_t(record->value2)).blob(QByteArray(reinterpret_cast<const char *>(record->value1), qsizetype(record->value2)));
    } else {
        w.i32(int32_t(record->value1)).i32(int32_t(record->value2)).blob({});
    }
    ns->post(Msg::SimpleCmd, w.data());
}

// A return of 1 promises only that the request went out; the callback then runs on the session
// thread. It gets null and -1 for a lost, refused, unreadable or empty answer alike.
ZKNET_API int ZKNetQueryParamAsync(int login, int32_t type, const ParamCondition *condition,
                                   ZKNetParamAnswerCallback callback, void *context)
{
    if (!callback)
        return 0;
    auto ns = session(login);
    if (!ns)
        return 0;
    return ns->requestAsync(Msg::QueryParam, queryParamPayload(type, ParamCurrent, condition, -1),
                            [callback, context](const Reply &r) {
                                ParamAnswer a;
                                QByteArray whole;
                                if (r.ok && r.status == StatusOk && parseParamAnswer(r.payload, &a))
                                    whole = wholeRecord(a);
                                if (whole.isEmpty())
                                    callback(nullptr, -1, context);
                                else
                                    callback(whole.constData(), int(whole.size()), context);
                            })
               ? 1
               : 0;
}

ZKNET_API int ZKNetQueryLog(int login, const ZKNetQueryLogRecord *record)
{
    if (!record || !record->query)
        return 0;
    auto ns = session(login);
    if (!ns)
        return 0;
    // The callback, its receiver and the query are copied out of the record, which belongs to the
    // caller and may be gone when the answer arrives.
    const ZKNetLogCallback cb = record->callback;
    void *receiver = record->receiver;
    const QByteArray query(reinterpret_cast<const char *>(record->query->bytes), sizeof(LogQueryCondition));
    return ns->requestAsync(Msg::QueryLog, query, [cb, receiver](const Reply &r) {
        if (!cb)
            return;
        // A refused query or an unreadable answer is told apart from an empty log.
        if (!r.ok || r.status != StatusOk) {
            cb(nullptr, -1, receiver);
            return;
        }
        QByteArray data;
        // The length tells the cases apart: -1 is a failure, 0 with a null pointer an empty log,
        // and anything above 0 the number of bytes.
        if (!parseLogAnswer(r.payload, &data))
            cb(nullptr, -1, receiver);
        else
            cb(data.isEmpty() ? nullptr : data.constData(), int(data.size()), receiver);
    }) ? 1 : 0;
}

// Returns as soon as the device has accepted the start; the file itself is sent by a worker
// thread, and progress reaches the callback. The device's id names the upgrade on the wire, while
// the returned handle is the SDK's own.
ZKNET_API int ZKNetStartRemoteUpgradeEx(int login, const ZKNetUpgradeRecord *record)
{
    if (!record || !record->path)
        return 0;
    auto ns = session(login);
    if (!ns)
        return 0;
    // Shared because the worker reads on after this function has returned; the file closes when
    // the worker lets go of it.
    auto file = std::make_shared<QFile>(QString::fromUtf8(record->path));
    if (!file->open(QIODevice::ReadOnly) || file->size() <= 0 || file->size() > kMaxFirmware) {
        setError(QStringLiteral("firmware file cannot be read"));
        return 0;
    }
    ByteWriter w;
    w.i32(record->kind).i32(record->transfer).i32(record->channelMask).u64(uint64_t(file->size()))
        .str(QFileInfo(*file).fileName().toUtf8().left(255));
    const Reply r = ns->request(Msg::UpgradeStart, w.data());
    if (!replyOk(r))
        return 0;
    uint32_t deviceId = 0;
    if (!parseUpgradeStarted(r.payload, &deviceId))
        return 0;
    int handle;
    {
        auto &s = sdk();
        std::lock_guard lock(s.mutex);
        // Device ids are given out by each device on its own, so two devices may use the same one;
        // the SDK's handle keeps them apart.
        handle = s.nextUpgrade++;
        s.upgrades[handle] = {ns, deviceId};
    }
    // Set before the worker starts, so that progress reported for the very first chunk finds its
    // callback.
    ns->setUpgradeCallback(deviceId, record->callback, record->context, handle);
    // The session keeps the worker thread, so a strong pointer held by the worker would tie the
    // session's life to the upload. It takes one for a single chunk at a time and gives up when
    // the session is gone.
    std::weak_ptr<NetSession> weak = ns;
    ns->addWorker(std::thread([weak, file, deviceId] {
        qint64 offset = 0;
        while (!file->atEnd()) {
            auto ns = weak.lock();
            if (!ns)
                return;
            const QByteArray chunk = file->read(kUpgradeChunk);
            ByteWriter d;
            d.u32(deviceId).u64(uint64_t(offset)).blob(chunk);
            // Waits for the device's word on each chunk, so one chunk at a time is under way and
            // the offset, 0, 65536, 131072 and so on, moves on only past accepted data.
            const Reply r = ns->request(Msg::UpgradeData, d.data());
            if (!r.ok || r.status != StatusOk)
                return; // stopped or failed: the device reports the end through progress
            offset += chunk.size();
        }
    }));
    return handle;
}

// Only tells the device to stop and does not wait for the worker, which ends once a chunk is
// refused or fails. The entry is removed at once, so a second call with the same handle does
// nothing.
ZKNET_API void ZKNetStopRemoteUpgrade(int handle)
{
    std::shared_ptr<NetSession> ns;
    uint32_t deviceId = 0;
    {
        auto &s = sdk();
        std::lock_guard lock(s.mutex);
        auto it = s.upgrades.find(handle);
        if (it == s.upgrades.end())
            return;
        ns = it->second.first.lock();
        deviceId = it->second.second;
        s.upgrades.erase(it);
    }
    if (ns) {
        ByteWriter w;
        w.u32(deviceId);
        ns->post(Msg::UpgradeStop, w.data());
    }
}

namespace orvadex::net {
// The lookup above has internal linkage; this gives the SDK's other source files a way to reach
// it.
std::shared_ptr<NetSession> sessionForLogin(int login)
{
    return session(login);
}
} // namespace orvadex::net

ZKNET_API void ZKNetAlarmSubscribe(int login, int on)
{
    auto ns = session(login);
    if (!ns)
        return;
    ByteWriter w;
    w.u32(on ? 1 : 0);
    ns->post(Msg::AlarmSubscribe, w.data());
}

// Each value is taken by itself, and an invalid one keeps the old setting: null, 0 and 5000 change
// the duration alone. Durations above 60000 ms are cut to that.
ZKNET_API void ZKNetSetSearchTarget(const char *address, int port, int durationMs)
{
    auto &s = sdk();
    std::lock_guard lock(s.mutex);
    if (address && *address)
        s.search.address = address;
    if (port > 0 && port < 65536)
        s.search.port = port;
    if (durationMs > 0)
        s.search.durationMs = std::min(durationMs, 60000);
}

// Returns once the search thread is started; the callback runs on that thread.
ZKNET_API int ZKNetSearchDev(const ZKNetSearchRecord *record)
{
    if (!record)
        return 0;
    auto &s = sdk();
    std::lock_guard lock(s.mutex);
    if (!s.initialised)
        return 0;
    // Finished searches are joined here, so that their threads do not pile up.
    for (auto it = s.searches.begin(); it != s.searches.end();) {
        if (it->done->load()) {
            it->thread.join();
            it = s.searches.erase(it);
        } else {
            ++it;
        }
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    // The record and the target are copied while the lock is held. The flag is shared between the
    // thread and its entry, so it stays valid when the vector moves its entries or ZKNetRelease
    // swaps them out.
    s.searches.push_back({std::thread([rec = *record, target = s.search, done] {
                              runSearch(rec, target);
                              *done = true;
                          }),
                          done});
    return 1;
}

namespace {

// Sends one frame and waits for the answer of the given type that echoes the nonce; its body
// after the nonce, or nothing.
// A network-settings challenge comes with the iteration count (u32) and the 16-byte salt of the
// device's password verifier; the proof is keyed with that verifier.
constexpr int kNetSaltSize = 16;
// The challenge is followed by 4 bytes of iteration count and 16 of salt, so the reply is 20 bytes
// longer than the challenge.
constexpr int kNetChallengeReplySize = orvadex::rec::netmodify::kChallengeSize + 4 + kNetSaltSize;

std::optional<QByteArray> udpExchange(int fd, const sockaddr_in &to, Msg type, Msg answer, const QByteArray &body,
                                      int answerSize, int timeoutMs)
{
    // A new nonce for each exchange keeps a late or repeated answer to an earlier one from being
    // taken for this one's.
    const QByteArray nonce = randomBytes(kNonceSize);
    FrameHeader h;
    h.type = uint16_t(type);
    const QByteArray frame = encodeFrame(h, nonce + body);
    if (::sendto(fd, frame.constData(), size_t(frame.size()), 0, reinterpret_cast<const sockaddr *>(&to), sizeof to) < 0)
        return std::nullopt;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Foreign or malformed datagrams are dropped without ending the wait; only a matching answer
    // or the deadline does that. A poll begun just before the deadline may run up to 50 ms past
    // it.
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        char buf[256];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n != kHeaderSize + kNonceSize + answerSize)
            continue;
        const QByteArray dgram(buf, qsizetype(n));
        const auto hdr = decodeHeader(dgram.left(kHeaderSize));
        if (!hdr || hdr->type != uint16_t(answer) || dgram.mid(kHeaderSize, kNonceSize) != nonce)
            continue;
        return dgram.mid(kHeaderSize + kNonceSize);
    }
    return std::nullopt;
}

} // namespace

// Changes a device's network settings without a login, over UDP in two steps: the device hands out
// a challenge, then gets the new settings with a proof made from the password. 1 means that the
// device confirmed the change.
ZKNET_API int ZKNetSetNewDevInfo(const DevNetModifyRequest *request)
{
    namespace nm = orvadex::rec::netmodify;
    if (!request)
        return 0;
    SearchTarget target;
    int timeoutMs;
    {
        auto &s = sdk();
        std::lock_guard lock(s.mutex);
        target = s.search;
        // The limit applies to each of the two exchanges, so the call can block for about 6
        // seconds in all.
        timeoutMs = std::min(s.timeoutMs, 3000);
    }
    DevNetModifyRequest sent = *request;
    // The password must be read out before its field is zeroed in the copy. The zeroed copy is
    // what gets sent, so the password itself does not travel; only the proof depends on it.
    const QByteArray password = QByteArray::fromStdString(orvadex::rec::textAt(sent.bytes, nm::Password, nm::PasswordWidth));
    std::memset(sent.bytes + nm::Password, 0, nm::PasswordWidth);
    const QByteArray mac(reinterpret_cast<const char *>(sent.bytes + nm::Mac), nm::MacWidth);

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(target.port));
    // The device answers at the address it has now; only without one is the search target used.
    std::memcpy(&to.sin_addr.s_addr, sent.bytes + nm::PreviousAddress, 4);
    if (to.sin_addr.s_addr == 0)
        resolveIpv4(QByteArray::fromStdString(target.address), &to.sin_addr.s_addr);
    QString error;
    int fd = bindUdp("0.0.0.0", 0, nullptr, true, &error);
    if (fd < 0)
        return 0;
    int result = 0;
    const auto reply = udpExchange(fd, to, Msg::SetNetworkChallenge, Msg::SetNetworkChallengeReply, mac,
                                   kNetChallengeReplySize, timeoutMs);
    // A stranger on the LAN may answer too: an iteration count out of bounds gets no proof.
    const uint32_t iterations = reply ? getU32(reinterpret_cast<const uint8_t *>(reply->constData()) + nm::kChallengeSize) : 0;
    if (reply && iterations >= kMinKdfIterations && iterations <= kMaxKdfIterations) {
        const QByteArray challenge = reply->left(nm::kChallengeSize);
        const QByteArray salt = reply->mid(nm::kChallengeSize + 4, kNetSaltSize);
        const QByteArray body(reinterpret_cast<const char *>(sent.bytes), sizeof sent.bytes);
        QByteArray verifier = passwordVerifier(password, salt, iterations);
        // The proof covers exactly the bytes sent ahead of it, the zeroed password field included,
        // so body must not change between here and the sending.
        const QByteArray proof = orvadex::proto::netSettingsProof(verifier, challenge, body);
        // The key is overwritten as soon as the proof exists, so it does not linger in memory
        // during the second exchange.
        verifier.fill(0);
        const auto status = udpExchange(fd, to, Msg::SetNetwork, Msg::SetNetworkResult, body + proof, 4, timeoutMs);
        // Without a status the result stays 0. That does not prove that the settings are
        // unchanged: the device may have applied them and its answer been lost.
        if (status)
            result = getU32(reinterpret_cast<const uint8_t *>(status->constData())) == StatusOk ? 1 : 0;
    }
    ::close(fd);
    return result;
}
