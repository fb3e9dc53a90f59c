// The second family's record search, remote playback (single and in step) and downloads.
#include "qrmwin.h"

#include "rmsearch.h"
#include "zkevents.h"

#include "json/jsonwire.h"
#include "json/napi.h"
#include "nav/nav.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>

#include <algorithm>
#include <cstring>

using namespace orvadex;

namespace {

// These sizes go to command() along with the request; the search over many recordings gets the
// largest.
constexpr int kSearchReplySize = 102400;
constexpr int kDownloadSearchReplySize = 10240;
constexpr int kDevTimeReplySize = 1024;
// The two values of a query's word0 that QueryRecordEx serves; with another value it returns 0
// before sending anything.
constexpr int kSearchDays = 101;
constexpr int kSearchMonth = 102;
// Bits in the window's flags. The first starts a stream of its own at once; the second only enters
// the channel in a slot for StartPlay. If both are set the first wins, in starting as in stopping.
constexpr unsigned kPlayNow = 64;
constexpr unsigned kRmWinPlayJoinMaster = 128;

// Copying the bytes avoids reading a struct through a pointer that may not be aligned for it.
RecordTime timeAt(const uint8_t *p)
{
    RecordTime t;
    std::memcpy(&t, p, sizeof t);
    return t;
}

// Two digits or four of a text, non-digits read as 0.
int digits(const std::string &s, size_t pos, size_t n)
{
    // Positions past the end also count as 0, so short text never reads out of bounds. Separators
    // are not skipped: in "20240315" position 4 with length 2 gives 3, but in "2024-03-15" it
    // gives 0.
    int v = 0;
    for (size_t i = pos; i < pos + n; ++i) {
        const char c = i < s.size() ? s[i] : '0';
        v = v * 10 + ((c >= '0' && c <= '9') ? c - '0' : 0);
    }
    return v;
}

// Writes 8 bytes, the year with its low byte first. "20240315093000" becomes 232, 7, 3, 15, 9, 30,
// 0, 0, since 2024 is 7 * 256 + 232.
void putTime(uint8_t *p, const std::string &s)
{
    const int year = digits(s, 0, 4);
    p[0] = uint8_t(year & 0xFF);
    p[1] = uint8_t(year >> 8);
    p[2] = uint8_t(digits(s, 4, 2));
    p[3] = uint8_t(digits(s, 6, 2));
    p[4] = uint8_t(digits(s, 8, 2));
    p[5] = uint8_t(digits(s, 10, 2));
    p[6] = uint8_t(digits(s, 12, 2));
    p[7] = 0;
}

std::string text(const RecordTime &t) { return QRMWin::timeText(t).toStdString(); }

} // namespace

void QRMWin::sendSearchResult(QObject *receiver, int type, const QByteArray &entry, qintptr userValue)
{
    if (!receiver)
        return;
    // Synchronous on the receiver's own thread (the page has every result when the search
    // returns); posted, in order, to a receiver living on another thread.
    if (receiver->thread() == QThread::currentThread()) {
        // A sent event can live on the stack because sendEvent returns after it was handled. A
        // posted one must come from the heap, as Qt keeps it and deletes it later.
        QDevDataEvent event(type, entry.constData(), int(entry.size()), userValue);
        QCoreApplication::sendEvent(receiver, &event);
    } else {
        QCoreApplication::postEvent(receiver, new QDevDataEvent(type, entry.constData(), int(entry.size()), userValue));
    }
}

// Returns 1 when the search was carried out, even if it found nothing, and 0 on failure, the
// reverse of the calls that return 0 for success. Results do not come back in the return value;
// each goes to the request's receiver through sendSearchResult.
int QRMWin::QueryRecordEx(int login, const RecordQueryRequest *request)
{
    if (!login || !request)
        return 0;
    const uint8_t *q = request->query;
    uint32_t channelWord = 0;
    // The query is a packed block: channel at 0, start time at 4, end time at 12 and record type
    // at 20.
    std::memcpy(&channelWord, q, 4);
    const RecordTime start = timeAt(q + 4);
    const RecordTime end = timeAt(q + 12);
    int32_t recordType = 0;
    std::memcpy(&recordType, q + 20, 4);
    if (recordType != 1 && recordType != 2 && recordType != -1)
        return 0;
    Json::Value p(Json::objectValue);
    p["HDEV"] = hdev(login);
    p["STREAMTYPE"] = 1u;
    const char *key;
    if (request->word0 == kSearchMonth) {
        key = "SEARCHMONTH";
        p["YEAR"] = uint32_t(start.year);
        p["MONTH"] = uint32_t(start.month);
        // The month search sends the channel word unchanged, while the day search turns a channel
        // number into a bit.
        p["CHANNEL"] = channelWord;
    } else if (request->word0 == kSearchDays) {
        // The number becomes a shift count below, and shifting a 32-bit value by 32 or more is
        // undefined. Channel 3 is sent as 8.
        if (channelWord >= 32)
            return 0;
        key = "SEARCHDAY";
        // The search covers whole days: the dates are kept, but the times asked for are replaced
        // by 00:00:00 and 23:59:59.
        RecordTime from = start, to = end;
        from.hour = from.minute = from.second = 0;
        to.hour = 23;
        to.minute = to.second = 59;
        p["STARTTIME"] = text(from);
        p["ENDTIME"] = text(to);
        p["CHANNEL"] = 1u << channelWord;
    } else {
        return 0;
    }
    Json::Value reply;
    if (command(key, p, nullptr, &reply, kSearchReplySize) != NAPI_OK)
        return 0;
    const Json::Value &r = reply["RESPONSE"];
    const int n = json::intOf(r, "COUNT");
    if (request->word0 == kSearchMonth) {
        const Json::Value &days = r["CALENDER"];
        // COUNT comes from the reply and may exceed the list, so the array's own size also ends
        // the loop.
        for (int i = 0; i < n && days.isArray() && Json::ArrayIndex(i) < days.size(); ++i) {
            const std::string day = days[i].isString() ? days[i].asString() : std::string();
            // A day's entry has 12 bytes with the year at 4 and 5, low byte first, the month at 6
            // and the day at 7. The rest stays 0.
            QByteArray entry(12, '\0');
            auto *b = reinterpret_cast<uint8_t *>(entry.data());
            const int year = digits(day, 0, 4);
            b[4] = uint8_t(year & 0xFF);
            b[5] = uint8_t(year >> 8);
            b[6] = uint8_t(digits(day, 4, 2));
            b[7] = uint8_t(digits(day, 6, 2));
            sendSearchResult(request->receiver, ZKEvent::RecordSummary, entry, request->userValue);
        }
        return 1;
    }
    const Json::Value &starts = r["STARTTIME"];
    const Json::Value &ends = r["ENDTIME"];
    const Json::Value &types = r["TYPE"];
    for (int i = 0; i < n; ++i) {
        const auto idx = Json::ArrayIndex(i);
        // Start and end times are parallel lists joined by index. A recording that lacks either
        // one is skipped, and the others still go out.
        if (!starts.isArray() || !ends.isArray() || idx >= starts.size() || idx >= ends.size() || !starts[idx].isString()
            || !ends[idx].isString())
            continue;
        // A recording's entry has 28 bytes: its own length first, the start time at 4, the end
        // time at 12 and the type at 20.
        QByteArray entry(28, '\0');
        auto *b = reinterpret_cast<uint8_t *>(entry.data());
        b[0] = 28;
        putTime(b + 4, starts[idx].asString());
        putTime(b + 12, ends[idx].asString());
        const int type = (types.isArray() && idx < types.size() && types[idx].isInt()) ? types[idx].asInt() : 0;
        // Reply type 1 is passed on as 2. Any other, also a missing or non-integer one, is passed
        // on as 1.
        b[20] = type == 1 ? 2 : 1;
        sendSearchResult(request->receiver, ZKEvent::RecordEntry, entry, request->userValue);
    }
    return 1;
}

// --- remote playback ------------------------------------------------------------------------

PlayContext *QRMWin::StartRecordPlayEx(int login, const RecordPlayRequest *request, const PlayWindow *window)
{
    if (!login || !request || !window)
        return nullptr;
    auto *record = new PlayContext{};
    record->adapter = this;
    record->statusReceiver = request->statusReceiver;
    record->userValue = request->userValue;
    record->flags = window->flags;
    record->channel = request->channel;
    record->login = login;
    const std::string start = text(request->start);
    const unsigned flags = unsigned(window->flags);
    // The limit of 16 channels matches slots 1 to 16 in step playback and keeps the shift for the
    // channel mask in range.
    if (request->channel < 0 || request->channel >= 16) {
        delete record;
        return nullptr;
    }
    if (flags & kPlayNow) {
        auto *context = new JsonStreamContext;
        context->kind = 2;
        context->adapter = this;
        context->receiver = request->statusReceiver;
        context->userValue = request->userValue;
        const uint32_t hwnd = rmRegisterWindow(reinterpret_cast<QObject *>(request->userValue), request->statusReceiver, flags);
        if (hwnd)
            context->windows.push_back(hwnd);
        Json::Value p(Json::objectValue);
        p["CALLBACK"] = Json::UInt64(reinterpret_cast<uintptr_t>(&QRMWin::jsonSdkCallback));
        // The context's address travels as a number and comes back to the callback, so the context
        // must outlive the stream. StopRecordPlay therefore sends the stop command before it
        // deletes it.
        p["USERDATA"] = Json::UInt64(reinterpret_cast<uintptr_t>(context));
        p["HDEV"] = hdev(login);
        p["STARTTIME"] = start;
        p["HWND"] = hwnd;
        p["CHANNEL"] = int(1u << request->channel);
        p["STREAMTYPE"] = 1;
        uint32_t stream = 0;
        // A success code without a stream number also counts as failure, since nothing could later
        // be stopped or looked up by 0.
        if (command("REMOTEPLAY", p, &stream) != NAPI_OK || !stream) {
            delete context;
            delete record;
            return nullptr;
        }
        context->handle = stream;
        {
            QMutexLocker lock(&m_streamMutex);
            m_streams.insert(stream, context);
        }
        record->stream = stream;
        record->instance = int(stream);
        return record;
    }
    // Joining starts no stream; it only notes window and start time until StartPlay.
    // CreatePlayInstance must have run before, because it switches step mode on; without it the
    // request fails.
    if ((flags & kRmWinPlayJoinMaster) && m_syncMode) {
        // Slots are numbered from 1 so that a handle of 0 can still mean none: channel 0 gets slot
        // 1. This number serves as the record's stream and is what windowIndex later looks up.
        const int index = request->channel + 1;
        delete m_syncSlots[index];
        auto *slot = new SyncMemberSlot;
        slot->record = record;
        slot->widget = window->widget;
        slot->frameReceiver = request->userValue;
        std::strncpy(slot->startTime, start.c_str(), sizeof slot->startTime - 1);
        m_syncSlots[index] = slot;
        record->stream = index;
        record->instance = index;
        return record;
    }
    delete record;
    return nullptr;
}

// In step mode this does nothing and the record stays allocated. Members can thus be released only
// after DestroyPlayInstance has switched the mode off.
void QRMWin::StopRecordPlay(PlayContext *record, int)
{
    if (!record || m_syncMode)
        return;
    const unsigned flags = unsigned(record->flags);
    if (flags & kPlayNow) {
        Json::Value p(Json::objectValue);
        p["HPLAY"] = uint32_t(record->stream);
        command("REMOTEPLAYSTOP", p);
        QMutexLocker lock(&m_streamMutex);
        delete m_streams.take(uint32_t(record->stream));
    } else if (flags & kRmWinPlayJoinMaster) {
        if (record->stream > 0 && record->stream < 17 && m_syncSlots[record->stream]) {
            // The slot lets go of the record before it is deleted, as the record is freed once, at
            // the end of this method.
            m_syncSlots[record->stream]->record = nullptr;
            delete m_syncSlots[record->stream];
            m_syncSlots[record->stream] = nullptr;
        }
    }
    delete record;
}

// Opens step mode and must come before the members join. The adapter keeps ownership of the master
// it returns, and a second call frees the earlier one.
PlayContext *QRMWin::CreatePlayInstance(const MasterRequest *request, int mode)
{
    if (!request || mode != 0)
        return nullptr;
    auto *master = new PlayContext{};
    master->statusReceiver = request->statusReceiver;
    master->userValue = request->userValue;
    master->flags = int(kRmWinPlayJoinMaster);
    // A placeholder: it is not 0, so the master passes checks for a missing stream, while the
    // tests for a stream of 1 or less still see that nothing plays yet.
    master->stream = 1;
    master->instance = 1;
    master->adapter = this;
    delete m_syncMaster;
    m_syncMaster = master;
    m_syncMode = true;
    return master;
}

// Starts one stream for all joined members. Each filled slot adds a bit to the channel mask and a
// window to the list. Slots 1 and 4 give the mask 1 + 8 = 9, with window indexes 0 and 1.
int QRMWin::StartPlay(int login, PlayContext *master, int mode)
{
    if (!master || mode != 0 || !login || !m_syncMaster)
        return 1;
    auto *context = new JsonStreamContext;
    context->kind = 3;
    context->adapter = this;
    context->receiver = m_syncMaster->statusReceiver;
    context->userValue = m_syncMaster->userValue;
    uint32_t mask = 0;
    std::string start;
    std::vector<int> members;
    // Slot 0 stands for no channel; a shift by -1 would be meaningless.
    for (int i = 1; i < 17; ++i) {
        if (!m_syncSlots[i])
            continue;
        mask |= 1u << (i - 1);
        members.push_back(i);
        // Each member overwrites the last, so the common start time is that of the highest filled
        // slot.
        start = m_syncSlots[i]->startTime;
    }
    // From 1 to 15 members are accepted. With none there is nothing to ask for, and a start time
    // is required.
    if (mask == 0 || start.empty() || members.size() >= 16) {
        delete context;
        return 1;
    }
    Json::Value p(Json::objectValue);
    p["CALLBACK"] = Json::UInt64(reinterpret_cast<uintptr_t>(&QRMWin::jsonSdkCallback));
    p["USERDATA"] = Json::UInt64(reinterpret_cast<uintptr_t>(context));
    p["HDEV"] = hdev(login);
    p["STARTTIME"] = start;
    p["HWND"] = Json::Value(Json::arrayValue);
    for (size_t j = 0; j < members.size(); ++j) {
        SyncMemberSlot *slot = m_syncSlots[members[j]];
        // Indexes run without gaps in slot order. Capture, sound, zoom and the overlay use them to
        // address a member inside the shared decoder.
        slot->windowIndex = int(j);
        const uint32_t hwnd = rmRegisterWindow(reinterpret_cast<QObject *>(slot->frameReceiver), context->receiver,
                                               slot->record ? unsigned(slot->record->flags) : 0);
        if (hwnd)
            context->windows.push_back(hwnd);
        // A window of 0 is still entered in the list, so that its positions keep matching the
        // window indexes. Only nonzero windows are noted in the context.
        p["HWND"][Json::ArrayIndex(j)] = hwnd;
    }
    p["CHANNEL"] = mask;
    p["STREAMTYPE"] = 1;
    uint32_t stream = 0;
    if (command("REMOTEPLAY", p, &stream) != NAPI_OK || !stream) {
        delete context;
        return 1;
    }
    // The real stream number replaces the placeholder, and from here on calls for a member can be
    // led to the master's stream.
    context->handle = stream;
    master->stream = stream;
    master->instance = int(stream);
    m_syncMaster->stream = stream;
    m_syncMaster->instance = int(stream);
    QMutexLocker lock(&m_streamMutex);
    m_streams.insert(stream, context);
    return 0;
}

// Only ends the stream at the device side of the SDK. The master record itself stays until
// DestroyPlayInstance.
void QRMWin::StopPlay(PlayContext *master, int mode)
{
    if (mode != 0 || !master || !master->stream)
        return;
    Json::Value p(Json::objectValue);
    p["HPLAY"] = uint32_t(master->stream);
    command("REMOTEPLAYSTOP", p);
}

// The pointer passed in is not used; the adapter frees its own master, after which the caller's
// copy must not be touched. The members' slots remain and are released one by one through
// StopRecordPlay.
int QRMWin::DestroyPlayInstance(PlayContext *, int mode)
{
    if (mode != 0)
        return 1;
    m_syncMode = false;
    delete m_syncMaster;
    m_syncMaster = nullptr;
    return 0;
}

void QRMWin::ReposRecordData(PlayContext *record, qint64 time)
{
    if (!record || !record->stream || !time)
        return;
    uint32_t stream = uint32_t(record->stream);
    // Members share one stream, so seeking with any member's record moves them all.
    if (m_syncMode) {
        if (!m_syncMaster || m_syncMaster->stream <= 1)
            return;
        stream = uint32_t(m_syncMaster->stream);
    }
    // The 64-bit value is not a count of time but holds the bytes of a RecordTime, so it is copied
    // into one, not converted.
    RecordTime t;
    std::memcpy(static_cast<void *>(&t), &time, sizeof t);
    Json::Value p(Json::objectValue);
    p["HPLAY"] = stream;
    p["STARTTIME"] = text(t);
    command("REMOTEPLAYSEEK", p);
}

// The target picks the clock: 1 the position of a remote stream, 0 the device's own time, 256 the
// position in a local file. All answers are in microseconds, and 0 also stands for failure.
qint64 QRMWin::GetCurPlayedTime(int login, int stream, int target, int)
{
    if (!stream)
        return 0;
    if (target == 1) {
        uint32_t key = uint32_t(stream);
        if (m_syncMode) {
            if (!m_syncMaster || m_syncMaster->stream <= 1)
                return 0;
            key = uint32_t(m_syncMaster->stream);
        }
        QMutexLocker lock(&m_streamMutex);
        const JsonStreamContext *c = streamContext(key);
        return c ? c->playTimeUs.load() : 0;
    }
    if (target == 0) {
        if (!login)
            return 0;
        Json::Value p(Json::objectValue);
        p["HDEV"] = hdev(login);
        std::string reply;
        if (command("GETDEVTIME", p, nullptr, nullptr, kDevTimeReplySize, nullptr, &reply) != NAPI_OK)
            return 0;
        // The device's clock comes as UTC text; no zone shift is applied.
        int64_t seconds = 0;
        return json::parseTimeText(reply, &seconds) ? seconds * 1000000 : 0;
    }
    if (target == 256) {
        QMutexLocker lock(&m_streamMutex);
        const JsonStreamContext *c = streamContext(uint32_t(stream));
        // Widening before the multiplication matters: 5000 seconds are 5000000000 microseconds,
        // more than 32 bits hold.
        return c ? qint64(c->currentSeconds) * 1000000 : 0;
    }
    return 0;
}

int QRMWin::SetPlayMode(int stream, int code, int target, int, int)
{
    if (!stream)
        return 1;
    // A local file's handle is already the player; any other stream goes through its decoder. No
    // window index is passed on, so in step playback the mode is not set for a single member.
    const uint32_t player = target == 256 ? uint32_t(stream) : decoderHandle(uint32_t(stream));
    if (!player)
        return 1;
    // Codes 4 to 7 set speeds -2 to -16 and 16 to 20 set 2 to 32, doubling at each step. An
    // unknown code changes nothing and returns 1.
    switch (code) {
    case 1: NAV_Pause(player, 0); break;
    case 3: NAV_Pause(player, 1); break;
    case 4: NAV_SetSpeed(player, -2); break;
    case 5: NAV_SetSpeed(player, -4); break;
    case 6: NAV_SetSpeed(player, -8); break;
    case 7: NAV_SetSpeed(player, -16); break;
    case 16: NAV_SetSpeed(player, 2); break;
    case 17: NAV_SetSpeed(player, 4); break;
    case 18: NAV_SetSpeed(player, 8); break;
    case 19: NAV_SetSpeed(player, 16); break;
    case 20: NAV_SetSpeed(player, 32); break;
    case 48: NAV_PlayFrame(player, 1); break;
    default: return 1;
    }
    return 0;
}

// --- downloads ------------------------------------------------------------------------------

DownloadContext *QRMWin::StartDownloadRecord(int login, const DownloadRequest *request)
{
    // Below 32 the channel is a valid shift count for the one-bit mask sent with the search.
    if (!login || !request || !request->entry || !request->path || request->channel < 0 || request->channel >= 32)
        return nullptr;
    const std::string from = text(timeAt(request->entry + 4));
    const std::string to = text(timeAt(request->entry + 12));
    Json::Value p(Json::objectValue);
    p["HDEV"] = hdev(login);
    p["STARTTIME"] = from;
    p["ENDTIME"] = to;
    p["CHANNEL"] = 1u << request->channel;
    p["STREAMTYPE"] = 1;
    Json::Value reply;
    if (command("SEARCHDAY", p, nullptr, &reply, kDownloadSearchReplySize) != NAPI_OK)
        return nullptr;
    // Only one recording that holds the whole span can be fetched; adjacent ones together
    // do not count.
    const Json::Value &r = reply["RESPONSE"];
    const int n = json::intOf(r, "COUNT");
    const Json::Value &starts = r["STARTTIME"], &ends = r["ENDTIME"], &names = r["FILENAME"];
    std::string file;
    for (int i = 0; i < n; ++i) {
        const auto idx = Json::ArrayIndex(i);
        if (!starts.isArray() || !ends.isArray() || idx >= starts.size() || idx >= ends.size()
            || !starts[idx].isString() || !ends[idx].isString())
            continue;
        // The times are compared as text, which gives time order only while both sides have the
        // same fixed-width form with the year first. A recording from 09:00 to 11:00 holds a span
        // from 10:00 to 10:30; one ending at 10:15 does not. The first match ends the search, even
        // if it has no usable file name.
        if (from >= starts[idx].asString() && to <= ends[idx].asString()) {
            file = (names.isArray() && idx < names.size() && names[idx].isString()) ? names[idx].asString() : std::string();
            break;
        }
    }
    if (file.empty())
        return nullptr;
    auto *context = new DownloadContext{};
    context->receiver = request->receiver;
    context->userValue = request->userValue;
    // One poller serves all downloads. It is made at the first one and removed by
    // StopDownloadRecord when none is left.
    if (!m_downloadPoller)
        m_downloadPoller = new QThreadWorker;
    std::string path = request->path;
    std::replace(path.begin(), path.end(), '\\', '/');
    Json::Value d(Json::objectValue);
    d["HDEV"] = hdev(login);
    d["DEVFILENAME"] = file;
    d["SAVEFILENAME"] = path;
    uint32_t handle = 0;
    if (command("DOWNLOADVIDEO", d, &handle) != NAPI_OK || !handle) {
        delete context;
        return nullptr;
    }
    context->handle = handle;
    // Polling can begin only now, as it needs the handle that the command returned.
    m_downloadPoller->startDownloadPoll(handle, request->receiver);
    return context;
}

// Polling ends before the command itself is stopped, so the handle is no longer being asked about
// when it goes. The context is freed here and must not be used afterwards.
void QRMWin::StopDownloadRecord(DownloadContext *context)
{
    if (!context || !context->handle)
        return;
    // Only this download stops being polled; another one still running keeps its progress.
    if (m_downloadPoller) {
        m_downloadPoller->stopDownloadPoll(uint32_t(context->handle));
        if (!m_downloadPoller->polling()) {
            // The worker is told to stop before it is deleted, and the pointer is cleared so that
            // the next download makes a new one.
            m_downloadPoller->stopWork();
            delete m_downloadPoller;
            m_downloadPoller = nullptr;
        }
    }
    Json::Value p(Json::objectValue);
    p["HCOM"] = uint32_t(context->handle);
    command("STOPCOMMAND", p);
    delete context;
}
