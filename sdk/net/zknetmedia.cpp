// Media functions of the network SDK: live preview streams carried on the device connection,
// each under its own stream id.
#include "zknet.h"

#include "netsession.h"
#include "protocol/bytes.h"
#include "protocol/mediareplies.h"

#include <QtCore/QDateTime>
#include <QtCore/QDebug>
#include <map>
#include <mutex>

using namespace orvadex::proto;
using orvadex::net::NetSession;

namespace {

// Opens live, playback, download and talk streams on a login's session, and runs two one-shot
// requests, recording search and picture capture. A start function takes a new stream id,
// registers its handlers, sends StreamStart and, on success, files a StreamEntry under a new
// handle in one process-wide table. Control, talk and stop calls find that entry by handle, or
// previews by login and context, copy it under the table's mutex and use the session after
// unlocking. A stop drops the entry first, then the handlers, then tells the device.
enum StreamKind : uint8_t { KindLive = 0, KindPlayback = 1, KindDownload = 2, KindTalk = 3 };

// Copied out of the table by value, so that callers can go on using it after the mutex is released
// and the entry itself may be erased.
struct StreamEntry
{
    int login = 0;
    // Weak, so an entry left in the table does not keep a closed session alive; a failed lock()
    // means there is no longer a stream to control or stop.
    std::weak_ptr<NetSession> session;
    uint32_t streamId = 0;
    void *context = nullptr;
};

// The mutex guards both the counter and the map. Entries leave only through the stop functions, so
// a stream that was lost or ended by the device keeps its entry until the caller stops it.
struct Streams
{
    std::mutex mutex;
    // Starts at 1 because 0 is the failure result of the start functions. Playback, download, talk
    // and preview draw from the same counter, so a handle names one stream whatever its kind.
    int nextHandle = 1;
    std::map<int, StreamEntry> entries;
};

Streams &streams()
{
    static Streams s;
    return s;
}

// Must be called without the table's mutex and after the entry was erased, so that no other call
// can find the stream while it is being taken down.
void endStream(const StreamEntry &e)
{
    auto ns = e.session.lock();
    if (!ns)
        return;
    // Handlers go before the stop message is sent: frames the device still sends until it handles
    // the stop then find no handler of this stream.
    ns->removeStream(e.streamId);
    ByteWriter w;
    w.u32(e.streamId);
    ns->post(Msg::StreamStop, w.data());
}

} // namespace

namespace {

// With waitForAnswer the handle means the device accepted the stream; without it, only that the
// request was sent. On either failure path the handlers are removed again, so a 0 result leaves
// nothing registered.
int startPreview(int login, const ZKNetPreviewRecord *record, bool waitForAnswer)
{
    if (!record || !record->dataCallback)
        return 0;
    auto ns = orvadex::net::sessionForLogin(login);
    if (!ns || !ns->loggedIn())
        return 0;
    const uint32_t id = ns->newStreamId();
    // Callbacks and context are copied out of the record, so the caller may discard it once the
    // start returns. Frames may reach the callback before the handle is known, so the callback has
    // to recognise its stream by the context.
    const ZKNetStreamDataCallback onData = record->dataCallback;
    const ZKNetStreamStatusCallback onStatus = record->statusCallback;
    void *context = record->context;
    // Registered before the request goes out: the first frames may overtake the reply.
    ns->addStream(id,
                  [onData, context](const QByteArray &frame) { onData(frame.constData(), int(frame.size()), context); },
                  [onStatus, context](int status) {
                      if (onStatus)
                          onStatus(status, context);
                  });
    ByteWriter w;
    w.u32(id).u8(KindLive).i32(record->channel).i32(record->streamWord).i32(record->word8).i32(record->word12);
    if (waitForAnswer) {
        const auto reply = ns->request(Msg::StreamStart, w.data());
        if (!reply.ok || reply.status != StatusOk) {
            ns->removeStream(id);
            return 0;
        }
    } else {
        // A refusal is the stream's status, through its own handler, so that it never
        // outlives the caller's stop; a lost connection reports the lost stream itself.
        std::weak_ptr<NetSession> weak = ns;
        // The reply handler holds the session weakly, so a pending answer does not prolong its
        // life, and it goes by stream id rather than by callback: once the stream is removed, a
        // late refusal has no handler to reach.
        const bool sent = ns->requestAsync(Msg::StreamStart, w.data(), [weak, id](const orvadex::net::Reply &reply) {
            if (!reply.ok || reply.status == StatusOk)
                return;
            if (auto session = weak.lock())
                session->reportStreamStatus(id, ZKNET_STREAM_REFUSED);
        });
        if (!sent) {
            ns->removeStream(id);
            return 0;
        }
    }
    auto &s = streams();
    // Locked only now, after the exchange with the device, so a slow answer does not block calls
    // on other streams.
    std::lock_guard lock(s.mutex);
    const int handle = s.nextHandle++;
    s.entries[handle] = StreamEntry{login, ns, id, context};
    return handle;
}

} // namespace

ZKNET_API int ZKNetStartPreview(int login, const ZKNetPreviewRecord *record)
{
    return startPreview(login, record, true);
}

ZKNET_API int ZKNetStartPreviewNoWait(int login, const ZKNetPreviewRecord *record)
{
    return startPreview(login, record, false);
}

// Ends every entry with this login and context, not just the first. The table does not note a
// stream's kind, so a playback, download or talk started with the same pair would match as well;
// contexts should differ between streams that are to be stopped separately.
ZKNET_API void ZKNetStopPreview(int login, void *context)
{
    // Matches are gathered under the lock and ended after it, because endStream calls into the
    // session, which should not happen with the table locked.
    std::vector<StreamEntry> ending;
    {
        auto &s = streams();
        std::lock_guard lock(s.mutex);
        for (auto it = s.entries.begin(); it != s.entries.end();) {
            if (it->second.login == login && it->second.context == context) {
                ending.push_back(it->second);
                // erase returns the next entry, so the iterator is advanced only in the other
                // branch; advancing here too would skip an entry.
                it = s.entries.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const auto &e : ending)
        endStream(e);
}

namespace {
constexpr uint32_t kMaxRecordResults = 4096;
}

// Blocks until the answer is in, then runs the callbacks on the calling thread, entries before
// summaries. Either callback may be null, and a search that finds nothing still returns 1. The
// data pointers belong to local lists, so a callback must copy what it wants to keep.
ZKNET_API int ZKNetQueryRecordEx(int login, const ZKNetRecordQueryRecord *record)
{
    if (!record)
        return 0;
    auto ns = orvadex::net::sessionForLogin(login);
    if (!ns || !ns->loggedIn())
        return 0;
    ByteWriter w;
    w.i32(record->type).bytes(QByteArray(reinterpret_cast<const char *>(record->query), sizeof record->query)).u8(record->flag);
    const auto reply = ns->request(Msg::QueryRecord, w.data());
    if (!reply.ok || reply.status != StatusOk)
        return 0;
    std::vector<QByteArray> entryList;
    std::vector<QByteArray> summaryList;
    if (!orvadex::proto::parseRecordQueryAnswer(reply.payload, ZKNET_RECORD_ENTRY_SIZE, ZKNET_RECORD_SUMMARY_SIZE,
                                                kMaxRecordResults, &entryList, &summaryList))
        return 0; // a cut answer hands out nothing
    for (const auto &e : entryList)
        if (record->entryCallback)
            record->entryCallback(e.constData(), int(e.size()), record->context);
    for (const auto &s : summaryList)
        if (record->summaryCallback)
            record->summaryCallback(s.constData(), int(s.size()), record->context);
    return 1;
}

// --- remote playback ------------------------------------------------------------------------

namespace {

enum ControlOp : uint32_t { OpMoreData = 1, OpReposition = 2, OpReplay = 3, OpPlayControl = 4 };

// True says that the message was posted, not that the device carried it out. The entry is copied
// first so that posting happens outside the table's lock.
bool streamControl(int handle, ControlOp op, int64_t value)
{
    StreamEntry e;
    {
        auto &s = streams();
        std::lock_guard lock(s.mutex);
        auto it = s.entries.find(handle);
        if (it == s.entries.end())
            return false;
        e = it->second;
    }
    auto ns = e.session.lock();
    if (!ns)
        return false;
    ByteWriter w;
    // One layout serves all four operations, with 0 as the value where none is needed. Negative
    // values keep their bits: a control of -1 travels as 0xFFFFFFFFFFFFFFFF.
    w.u32(e.streamId).u32(op).u64(uint64_t(value));
    return ns->post(Msg::StreamControl, w.data());
}

} // namespace

// Waits for the device's answer like the blocking preview, but registers an empty status handler:
// a lost or ended stream is not reported to the player through this record.
ZKNET_API int ZKNetStartRecordPlayEx(int login, const ZKNetRecordPlayRecord *record)
{
    if (!record || !record->dataCallback)
        return 0;
    auto ns = orvadex::net::sessionForLogin(login);
    if (!ns || !ns->loggedIn())
        return 0;
    const uint32_t id = ns->newStreamId();
    const ZKNetRecordDataCallback onData = record->dataCallback;
    void *context = record->context;
    ns->addStream(id,
                  [onData, context, id](const QByteArray &frame) {
                      // A 0 from the player is only logged. The frame is not kept or offered
                      // again, and the stream goes on.
                      if (!onData(frame.constData(), int(frame.size()), context))
                          qWarning("ZKNet: playback stream %u: the player refused a frame", id);
                  },
                  {});
    ByteWriter w;
    w.u32(id).u8(KindPlayback).i32(record->channel).i32(record->word4);
    w.bytes(QByteArray(reinterpret_cast<const char *>(record->start), 8));
    w.bytes(QByteArray(reinterpret_cast<const char *>(record->end), 8));
    w.u8(record->flag);
    const auto reply = ns->request(Msg::StreamStart, w.data());
    if (!reply.ok || reply.status != StatusOk) {
        ns->removeStream(id);
        return 0;
    }
    auto &s = streams();
    std::lock_guard lock(s.mutex);
    const int handle = s.nextHandle++;
    s.entries[handle] = StreamEntry{login, ns, id, context};
    return handle;
}

// Works for any handle in the table; the download and talk stops end here too. An unknown or
// already stopped handle is ignored, so stopping twice does no harm.
ZKNET_API void ZKNetStopRecordPlay(int stream)
{
    StreamEntry e;
    {
        auto &s = streams();
        std::lock_guard lock(s.mutex);
        auto it = s.entries.find(stream);
        if (it == s.entries.end())
            return;
        e = it->second;
        // Erased under the same lock as the lookup, so of two threads stopping one handle only one
        // goes on to end the stream.
        s.entries.erase(it);
    }
    endStream(e);
}

ZKNET_API int ZKNetReqRecordData(int stream)
{
    return streamControl(stream, OpMoreData, 0) ? 1 : 0;
}

ZKNET_API int ZKNetReposRecordData(int stream, int64_t timeUs)
{
    return streamControl(stream, OpReposition, timeUs) ? 1 : 0;
}

ZKNET_API int ZKNetReplayRecordData(int stream)
{
    return streamControl(stream, OpReplay, 0) ? 1 : 0;
}

ZKNET_API int ZKNetReqRecordPlayCtrol(int stream, int control)
{
    return streamControl(stream, OpPlayControl, control) ? 1 : 0;
}

// --- download -------------------------------------------------------------------------------

#include "media/mediaframe.h"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include "play/mediasource.h"
#include <cctype>
#include <functional>

namespace {

// State of one download, fed by the stream's frames. Pieces arrive in order, each closed by an End
// frame, and current names the one being received. It reaches pieces.size() only together with
// done, which is why take() may index pieces without a check. The first piece is opened by
// startDownload, later ones by their first frame.
struct Download
{
    struct Piece
    {
        std::string path;
        int format = 1;
        int64_t startUs = 0;
        int64_t endUs = 0;
    };
    std::vector<Piece> pieces;
    size_t current = 0;
    std::unique_ptr<orvadex::play::RecordWriter> writer;
    std::function<void(int code, intptr_t value, int index)> callback;
    // -1 differs from every real percentage, so a piece's first frame is reported even at 0
    // percent.
    int lastPercent = -1;
    bool done = false;
    bool currentOpened = false; // the current piece's file was made by this download
    int systemError = 0;        // why the current piece's file could not be written

    void report(int code, intptr_t value, int index)
    {
        if (callback)
            callback(code, value, index);
    }
    // For a piece that is being given up: the result of close() is ignored, unlike in
    // closeCurrent.
    void closeWriter()
    {
        if (writer)
            writer->close();
        writer.reset();
    }
    // A failing close counts as a failed piece, since the file is only complete once the writer
    // has finished it. The system error is taken before the writer is reset, as it is lost with
    // it.
    bool closeCurrent()
    {
        const bool ok = !writer || writer->close();
        if (!ok) {
            systemError = writer->systemError();
            qWarning("ZKNet: download target cannot be completed: %s", writer->error().c_str());
        }
        writer.reset();
        currentOpened = false;
        return ok;
    }
    // The piece in hand is given up: its part-written file goes, so that nothing is left that
    // looks like a whole recording. The failure's value is minus the system's error number when
    // the file could not be written, else the piece.
    void fail()
    {
        closeWriter();
        // Only a file this download opened is removed; if opening the target failed, whatever
        // stands at that path is left alone.
        if (currentOpened && current < pieces.size())
            std::remove(pieces[current].path.c_str());
        currentOpened = false;
        done = true;
        // With system error 28 the value is -28; with no system error and the third piece in hand
        // it is 2. The index argument names the piece in both cases.
        report(ZKNET_DOWNLOAD_FAILED, systemError > 0 ? -intptr_t(systemError) : intptr_t(current), int(current));
    }
    bool openCurrent()
    {
        std::string error;
        // The target's format flag picks the container: 2 AVI, 4 MP4, anything else ".rf".
        const int f = pieces[current].format;
        const auto kind = f == 2 ? orvadex::play::RecordKind::Avi
                        : f == 4 ? orvadex::play::RecordKind::Mp4
                                 : orvadex::play::RecordKind::Own;
        // Cleared so that a value found after a failure stems from this attempt and not from an
        // earlier call. If it stays 0, fail() reports the piece instead.
        errno = 0;
        writer = orvadex::play::createRecordWriter(pieces[current].path, kind, &error);
        if (!writer) {
            // Read before the warning is logged, since logging may itself change errno.
            systemError = errno;
            qWarning("ZKNet: download target cannot be written: %s", error.c_str());
            return false;
        }
        currentOpened = true;
        lastPercent = -1;
        return true;
    }
    // Runs on the session thread, one frame at a time.
    void take(const QByteArray &bytes)
    {
        if (done)
            return;
        orvadex::media::FrameHeader h;
        const auto *data = reinterpret_cast<const uint8_t *>(bytes.constData());
        // The frame must be exactly its header plus the payload size the header states. A shorter
        // or longer one fails the whole download, not just this piece.
        if (orvadex::media::parseHeader(data, size_t(bytes.size()), h) != orvadex::media::ParseStatus::Ok
            || size_t(bytes.size()) != orvadex::media::kFrameHeaderSize + h.payloadSize) {
            fail();
            return;
        }
        // Comes before the End check, so a later piece that consists of nothing but an End frame
        // still gets its file created and closed.
        if (!writer && !openCurrent()) {
            fail();
            return;
        }
        const Piece &p = pieces[current];
        if (h.kind == orvadex::media::StreamKind::End) {
            if (!closeCurrent()) {
                fail();
                return;
            }
            // Frame progress stops at 99, so this holds for each piece and 100 is reported only
            // after its file was closed successfully.
            if (lastPercent < 100)
                report(ZKNET_DOWNLOAD_PROGRESS, 100, int(current));
            // With three pieces the last End takes current from 2 to 3: done is set and the final
            // report carries index 2. After an earlier piece the writer stays empty until the next
            // frame opens the new target.
            if (++current == pieces.size()) {
                done = true;
                report(ZKNET_DOWNLOAD_DONE, 0, int(current - 1));
            }
            return;
        }
        orvadex::media::Frame frame;
        frame.header = h;
        frame.payload.assign(data + orvadex::media::kFrameHeaderSize, data + bytes.size());
        if (!writer->write(frame)) {
            systemError = writer->systemError();
            qWarning("ZKNet: download target cannot be written: %s", writer->error().c_str());
            fail();
            return;
        }
        const int64_t span = std::max<int64_t>(1, p.endUs - p.startUs);
        // For a ten-minute piece, a frame 150 seconds in gives 150000000 * 100 / 600000000 = 25.
        // Frames before the start count as 0, those at or past the end as 99.
        const int percent = int(std::clamp<int64_t>((h.timestampUs - p.startUs) * 100 / span, 0, 99));
        if (percent != lastPercent) {
            lastPercent = percent;
            report(ZKNET_DOWNLOAD_PROGRESS, percent, int(current));
        }
    }
};

// The year is little-endian: bytes E8 07 give 0x07E8 = 2024. Byte 7 is not read. An invalid date
// gives 0, which startDownload takes as a reason to refuse the request.
int64_t entryTimeUs(const uint8_t *t)
{
    const QDateTime dt(QDate(t[0] | t[1] << 8, t[2], t[3]), QTime(t[4], t[5], t[6]), Qt::UTC);
    return dt.isValid() ? dt.toMSecsSinceEpoch() * 1000 : 0;
}

} // namespace

namespace {

// One download stream: count entries with one target each, pieces sent one after the other.
int startDownload(int login, int32_t channel, const uint8_t *entryBytes, const ZKNetDownloadTarget *targets,
                  int count, uint8_t kind, uint8_t streamType,
                  std::function<void(int, intptr_t, int)> callback, void *context)
{
    if (!entryBytes || !targets || count <= 0 || count > ZKNET_MAX_DOWNLOAD_PIECES)
        return 0;
    auto ns = orvadex::net::sessionForLogin(login);
    if (!ns || !ns->loggedIn())
        return 0;
    auto download = std::make_shared<Download>();
    download->callback = std::move(callback);
    QByteArray entries;
    for (int i = 0; i < count; ++i) {
        // Entries lie back to back, so the third one starts at byte 56. Its start time is at
        // offset 4 and its end time at offset 12.
        const uint8_t *e = entryBytes + size_t(i) * ZKNET_RECORD_ENTRY_SIZE;
        const auto &target = targets[i];
        Download::Piece piece;
        // Bounded by the array size, so a path that fills all 260 bytes without a terminator is
        // still read correctly.
        piece.path = std::string(target.path, strnlen(target.path, sizeof target.path));
        piece.format = target.format;
        piece.startUs = entryTimeUs(e + 4);
        piece.endUs = entryTimeUs(e + 12);
        // Every piece is checked before the first file is opened, so one bad entry refuses the
        // whole request without touching the disk. An end after the start also keeps the
        // percentage meaningful.
        if (piece.path.empty() || piece.startUs == 0 || piece.endUs <= piece.startUs)
            return 0;
        download->pieces.push_back(piece);
        entries.append(reinterpret_cast<const char *>(e), ZKNET_RECORD_ENTRY_SIZE);
    }
    // The first target is opened now: a folder that cannot be written fails the start.
    if (!download->openCurrent())
        return 0;
    const uint32_t id = ns->newStreamId();
    // Both handlers share ownership of the download, which therefore lives as long as either is
    // registered; the table holds only the stream id.
    ns->addStream(id, [download](const QByteArray &frame) { download->take(frame); },
                  [download](int status) {
                      // The done check keeps an end or loss of the stream that follows the last
                      // piece from turning a finished download into a failed one.
                      if (status == ZKNET_STREAM_LOST || status == ZKNET_STREAM_ENDED || status == ZKNET_STREAM_REFUSED)
                          if (!download->done)
                              download->fail();
                  });
    ByteWriter w;
    w.u32(id).u8(KindDownload).i32(channel).i32(streamType).u8(kind);
    w.u32(uint32_t(count)).bytes(entries);
    const auto reply = ns->request(Msg::StreamStart, w.data());
    if (!reply.ok || reply.status != StatusOk) {
        // Handlers are removed before the writer is closed, because take() uses the same writer
        // from the session thread.
        ns->removeStream(id);
        download->closeWriter();
        std::remove(download->pieces.front().path.c_str()); // made empty above
        return 0;
    }
    auto &s = streams();
    std::lock_guard lock(s.mutex);
    const int handle = s.nextHandle++;
    s.entries[handle] = StreamEntry{login, ns, id, context};
    return handle;
}

// Letter case is ignored only on the path's side, so the suffixes passed in must be lower case.
// "clip.MP4" gives 4, "clip.avi.rf" gives 1.
int formatOfPath(const char *path)
{
    const std::string p(path);
    auto endsWith = [&p](const char *suffix) {
        const std::string s(suffix);
        // Without this check the unsigned subtraction below would wrap for a path shorter than the
        // suffix.
        if (p.size() < s.size())
            return false;
        for (size_t i = 0; i < s.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(p[p.size() - s.size() + i])) != s[i])
                return false;
        return true;
    };
    return endsWith(".avi") ? 2 : endsWith(".mp4") ? 4 : 1;
}

} // namespace

ZKNET_API int ZKNetStartDownloadRecordEx(int login, const ZKNetDownloadRecordEx *record)
{
    if (!record)
        return 0;
    const ZKNetDownloadCallback callback = record->callback;
    void *context = record->context;
    return startDownload(login, record->channel, record->entries, record->targets, record->count, record->kind,
                         record->streamType,
                         [callback, context](int code, intptr_t value, int index) {
                             if (callback)
                                 callback(code, value, index, context);
                         },
                         record->context);
}

// Builds a one-piece request of kind 1, by time, with stream type 0. The piece index is dropped
// from the reports since it could only be 0.
ZKNET_API int ZKNetStartDownloadRecord(int login, const ZKNetDownloadRecord *record)
{
    if (!record || !record->entry || !record->path)
        return 0;
    ZKNetDownloadTarget target{};
    const size_t length = strnlen(record->path, sizeof target.path);
    // A length of 260 means no terminator was found within the array, so the longest accepted path
    // has 259 bytes; the zeroed target then keeps it terminated for formatOfPath.
    if (length == 0 || length == sizeof target.path)
        return 0; // no path, or one the target cannot hold whole
    std::memcpy(target.path, record->path, length);
    target.format = formatOfPath(target.path);
    const ZKNetDownloadTimeCallback callback = record->callback;
    void *context = record->context;
    // One piece from the entry's start to its end.
    return startDownload(login, record->channel, record->entry, &target, 1, 1, 0,
                         [callback, context](int code, intptr_t value, int) {
                             if (callback)
                                 callback(code, value, context);
                         },
                         record->context);
}

ZKNET_API void ZKNetStopDownloadRecord(void *context)
{
    if (!context)
        return;
    // Reads a whole pointer-wide word, so the caller's context must begin with a field of that
    // width, not a bare 32-bit int. A 0 there matches no entry, as handles start at 1.
    ZKNetStopRecordPlay(int(*static_cast<const intptr_t *>(context)));
}

// --- device pictures and talk ---------------------------------------------------------------

#include <QtCore/QSaveFile>

ZKNET_API int ZKNetCapture(int login, const ZKNetCaptureRecord *record)
{
    if (!record)
        return 0;
    const QString path = QString::fromUtf8(record->path, qsizetype(strnlen(record->path, sizeof record->path)));
    if (path.isEmpty())
        return 0;
    auto ns = orvadex::net::sessionForLogin(login);
    if (!ns || !ns->loggedIn())
        return 0;
    ByteWriter w;
    w.i32(record->channel);
    const auto reply = ns->request(Msg::Capture, w.data());
    if (!reply.ok || reply.status != StatusOk)
        return 0;
    QByteArray picture;
    // Only a JPEG is saved: whatever else a device sends is not written as a picture.
    if (!orvadex::proto::parseCaptureAnswer(reply.payload, ZKNET_MAX_CAPTURE_BYTES, &picture))
        return 0;
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // write leaves an earlier picture at this path intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(picture) != picture.size() || !file.commit())
        return 0;
    return 1;
}

ZKNET_API int ZKNetStartDualtalk(int login, const ZKNetTalkRecord *record)
{
    if (!record || !record->dataCallback)
        return 0;
    auto ns = orvadex::net::sessionForLogin(login);
    if (!ns || !ns->loggedIn())
        return 0;
    const uint32_t id = ns->newStreamId();
    const ZKNetStreamDataCallback onData = record->dataCallback;
    void *context = record->context;
    // Shared rather than captured by value, so that the flag can be set inside the handler and
    // copies of the handler see the same one. It limits the end signal to one call even if several
    // end statuses arrive.
    auto ended = std::make_shared<bool>(false);
    ns->addStream(id, [onData, context](const QByteArray &frame) { onData(frame.constData(), int(frame.size()), context); },
                  [onData, context, ended](int status) {
                      if (status != ZKNET_STREAM_RUNNING && !*ended) {
                          *ended = true;
                          onData(nullptr, 0, context);
                      }
                  });
    ByteWriter w;
    // The four zeros fill the places of the channel and the three words that a preview sends.
    w.u32(id).u8(KindTalk).i32(0).i32(0).i32(0).i32(0);
    const auto reply = ns->request(Msg::StreamStart, w.data());
    if (!reply.ok || reply.status != StatusOk) {
        ns->removeStream(id);
        return 0;
    }
    auto &s = streams();
    std::lock_guard lock(s.mutex);
    const int handle = s.nextHandle++;
    s.entries[handle] = StreamEntry{login, ns, id, context};
    return handle;
}

ZKNET_API int ZKNetSendDualtalkData(int talk, const char *data, int length)
{
    if (!data || length <= 0 || uint32_t(length) > orvadex::media::kMaxPayloadSize)
        return 0;
    StreamEntry e;
    {
        auto &s = streams();
        std::lock_guard lock(s.mutex);
        auto it = s.entries.find(talk);
        if (it == s.entries.end())
            return 0;
        e = it->second;
    }
    auto ns = e.session.lock();
    // The login is checked again because it may have dropped since the talk began. QByteArray
    // copies the data, so the caller can reuse its buffer as soon as this returns.
    return ns && ns->loggedIn() && ns->sendStreamFrame(Msg::StreamData, e.streamId, QByteArray(data, length)) ? 1 : 0;
}

ZKNET_API void ZKNetStopDualtalk(void *context)
{
    if (!context)
        return;
    ZKNetStopRecordPlay(int(*static_cast<const intptr_t *>(context)));
}
