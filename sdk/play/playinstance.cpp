#include "playinstance.h"

#include "audiooutput.h"
#include "mediasource.h"

#include <media/bitmapfont.h>
#include <media/g711.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <pthread.h>

extern "C" {
#include <libavutil/frame.h>
}

namespace orvadex::play {

using namespace std::chrono;
using media::Codec;
using media::Frame;
using media::StreamKind;

std::atomic<bool> PlayInstance::s_shortageReported{false};
std::atomic<int> PlayInstance::s_keptPictures{0};
std::atomic<int> MicSettings::volume{100};
std::atomic<bool> MicSettings::mute{false};

namespace {

constexpr int kDefaultCushionMs = 500;
constexpr auto kIdleWait = milliseconds(100);
constexpr int64_t kJumpUs = 3000000; // a time step this large is a reposition, not a stall
// How long before it is due a live picture is decoded and shown: enough for the decoding itself.
constexpr int64_t kDecodeLeadUs = 3000;
// A device answers "more" with about a second of pictures. One request is out at a time, so
// that after a reposition at most one answer of the old position is still on its way; it is
// asked again when the answer stays short or is lost.
constexpr int64_t kAnswerUs = 900000;
constexpr auto kReaskAfter = milliseconds(1000);
// A member of a synchronised group that showed no sign of work for this long (no data, a
// stalled device) is not waited for.
constexpr int64_t kStepStallNs = 1000000000;
constexpr auto kStepPoll = milliseconds(5);

int64_t steadyNs()
{
    return duration_cast<nanoseconds>(SteadyClock::now().time_since_epoch()).count();
}

std::string lowerSuffix(const std::string &path)
{
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string s = path.substr(dot + 1);
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

const char *imageFormatFor(const std::string &path)
{
    const std::string s = lowerSuffix(path);
    if (s == "jpg" || s == "jpeg")
        return "JPEG";
    if (s == "png")
        return "PNG";
    if (s == "bmp")
        return "BMP";
    return nullptr;
}

// The day of the device's clock: its times are its wall clock labelled UTC.
int64_t deviceDay(int64_t timestampUs)
{
    constexpr int64_t kDayUs = 86400LL * 1000000;
    return timestampUs >= 0 ? timestampUs / kDayUs : (timestampUs - kDayUs + 1) / kDayUs;
}

// Pictures a little out of order, or a little ahead of their arrivals, are no clock change.
constexpr int64_t kClockStepUs = 2 * 1000000;

double speedOfMode(int mode)
{
    if (mode >= ZKPLAY_MODE_SLOW_2 && mode <= ZKPLAY_MODE_SLOW_16)
        return 1.0 / double(1 << (mode - ZKPLAY_MODE_SLOW_2 + 1));
    if (mode >= ZKPLAY_MODE_FAST_2 && mode <= ZKPLAY_MODE_FAST_32)
        return double(1 << (mode - ZKPLAY_MODE_FAST_2 + 1));
    return 1.0;
}

// OSD texts are burnt in with the small built-in font, so no font machinery is needed on
// library threads.
// Positions are in picture pixels; a picture converted to another size gets them scaled.
void drawOsd(uint8_t *pixels, int stride, int width, int height, const std::map<int, ZKPlayOsdText> &osd,
             int pictureWidth, int pictureHeight)
{
    const int scale = std::max(1, height / 288);
    for (const auto &entry : osd) {
        const ZKPlayOsdText &text = entry.second;
        const int x = pictureWidth > 0 ? int(int64_t(text.x) * width / pictureWidth) : text.x;
        const int y = pictureHeight > 0 ? int(int64_t(text.y) * height / pictureHeight) : text.y;
        media::drawTextRgb32(pixels, stride, width, height, x, y, scale,
                             std::string(text.text, strnlen(text.text, sizeof text.text)), text.color & 0xFFFFFF);
    }
}

} // namespace

// --- PlayClock ------------------------------------------------------------------------------

bool PlayClock::now(int64_t &mediaUs) const
{
    std::lock_guard lock(m_mutex);
    if (!m_anchored)
        return false;
    if (m_paused) {
        mediaUs = m_mediaUs;
        return true;
    }
    const auto elapsed = duration_cast<microseconds>(SteadyClock::now() - m_wall).count();
    mediaUs = m_mediaUs + int64_t(double(elapsed) * m_speed);
    return true;
}

SteadyClock::time_point PlayClock::due(int64_t mediaUs, microseconds delay)
{
    std::lock_guard lock(m_mutex);
    if (!m_anchored) {
        m_anchored = true;
        m_mediaUs = mediaUs;
        m_wall = SteadyClock::now() + delay;
    }
    if (m_paused)
        return SteadyClock::time_point::max();
    return m_wall + microseconds(int64_t(double(mediaUs - m_mediaUs) / m_speed));
}

void PlayClock::reset()
{
    std::lock_guard lock(m_mutex);
    m_anchored = false;
}

void PlayClock::holdBack(int64_t mediaUs)
{
    std::lock_guard lock(m_mutex);
    if (!m_anchored || m_paused)
        return;
    reanchor(SteadyClock::now());
    if (m_mediaUs > mediaUs)
        m_mediaUs = mediaUs;
}

void PlayClock::reanchor(SteadyClock::time_point wall)
{
    const auto elapsed = duration_cast<microseconds>(wall - m_wall).count();
    if (!m_paused && elapsed > 0)
        m_mediaUs += int64_t(double(elapsed) * m_speed);
    m_wall = wall;
}

void PlayClock::setSpeed(double speed)
{
    std::lock_guard lock(m_mutex);
    if (m_anchored)
        reanchor(SteadyClock::now());
    m_speed = speed;
}

void PlayClock::setPaused(bool paused)
{
    std::lock_guard lock(m_mutex);
    if (m_anchored)
        reanchor(SteadyClock::now());
    m_paused = paused;
}

bool PlayClock::paused() const
{
    std::lock_guard lock(m_mutex);
    return m_paused;
}

double PlayClock::speed() const
{
    std::lock_guard lock(m_mutex);
    return m_speed;
}

// --- PlayInstance: life ---------------------------------------------------------------------

PlayInstance::PlayInstance(int id, int kind) : m_id(id), m_kind(kind)
{
    if (kind != ZKPLAY_KIND_SYNC_MASTER) {
        ++m_runningThreads;
        // What arrives before the thread runs waits for it in the queues.
        m_worker.start(
            [this] {
                // Named so that profilers and the benchmarks can tell the players' time apart.
                pthread_setname_np(pthread_self(), "zkplay");
                run();
                --m_runningThreads;
            },
            [this] {
                fail(ZKPLAY_E_STATE, "no thread for the player");
                --m_runningThreads;
            });
    }
}

PlayInstance::~PlayInstance()
{
    shutdown();
    {
        std::lock_guard pic(m_pictureMutex);
        keepPictureLocked(nullptr);
    }
    freeConversion(&m_sws);
    freeConversion(&m_paintSws);
}

bool PlayInstance::shutdown()
{
    bool joinedAll = true;
    {
        std::unique_lock cb(m_callbackMutex);
        m_callbacksEnabled = false;
        waitCallbacksIdle(cb);
    }
    m_talkRunning = false;
    m_convertCancel = true;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_playing = false;
    }
    m_wake.notify_all();
    std::thread worker;
    if (m_worker.take(&worker) == StartedThread::GivenUp)
        --m_runningThreads;
    // A callback that destroys its own instance runs on one of these threads: let it finish alone.
    for (std::thread *t : {&worker, &m_talkThread, &m_convertThread}) {
        if (!t->joinable())
            continue;
        if (t->get_id() == std::this_thread::get_id()) {
            t->detach();
            joinedAll = false;
        } else
            t->join();
    }
    std::lock_guard rec(m_recordMutex);
    if (m_record)
        m_record->close();
    m_record.reset();
    m_nextRecord.reset();
    std::lock_guard lock(m_mutex);
    if (joinedAll)
        m_master.reset();
    return joinedAll;
}

std::string PlayInstance::lastError() const
{
    std::lock_guard lock(m_mutex);
    return m_lastError;
}

int PlayInstance::fail(int code, const std::string &text)
{
    std::lock_guard lock(m_mutex);
    m_lastError = text;
    return code;
}

// --- play control ---------------------------------------------------------------------------

int PlayInstance::setWindow(ZKPlayWindow window)
{
    std::lock_guard lock(m_mutex);
    m_window = window;
    return ZKPLAY_OK;
}

int PlayInstance::startPlay()
{
    {
        std::lock_guard cb(m_callbackMutex);
        m_callbacksEnabled = true;
    }
    {
        std::lock_guard lock(m_mutex);
        if (m_kind == ZKPLAY_KIND_FILE && !m_source)
            return ZKPLAY_E_STATE;
        m_playing = true;
        m_resync = true;
        m_needDataReported = false;
    }
    m_wake.notify_all();
    notifyMembers();
    return ZKPLAY_OK;
}

int PlayInstance::stopPlay()
{
    {
        std::lock_guard lock(m_mutex);
        m_playing = false;
    }
    leaveStep();
    // Wait for a callback in progress, and let none start after this returns.
    {
        std::unique_lock cb(m_callbackMutex);
        m_callbacksEnabled = false;
        waitCallbacksIdle(cb);
    }
    m_wake.notify_all();
    notifyMembers();
    return ZKPLAY_OK;
}

void PlayInstance::notifyMembers()
{
    std::vector<std::shared_ptr<PlayInstance>> members;
    {
        std::lock_guard lock(m_mutex);
        for (const auto &w : m_members)
            if (auto m = w.lock())
                members.push_back(m);
    }
    for (const auto &m : members) {
        {
            std::lock_guard lock(m->m_mutex);
            m->m_resync = true;
        }
        m->m_wake.notify_all();
    }
}

bool PlayInstance::effectivePlaying() const
{
    // Called with m_mutex held; a member follows its master.
    if (m_master) {
        std::lock_guard lock(m_master->m_mutex);
        return m_master->m_playing || m_playing;
    }
    return m_playing;
}

void PlayInstance::leaveStep()
{
    m_stepShownUs = 0;
    m_stepPendingUs = 0;
}

void PlayInstance::markAlive()
{
    m_stepAliveNs = steadyNs();
}

bool PlayInstance::waitsForSlowerMember(const std::shared_ptr<PlayInstance> &master, int64_t ts, int64_t interval) const
{
    std::vector<std::shared_ptr<PlayInstance>> others;
    {
        std::lock_guard lock(master->m_mutex);
        for (const auto &w : master->m_members)
            if (auto m = w.lock(); m && m.get() != this)
                others.push_back(m);
    }
    const int64_t now = steadyNs();
    for (const auto &other : others) {
        const int64_t shown = other->m_stepShownUs;
        if (shown == 0 || now - other->m_stepAliveNs > kStepStallNs)
            continue; // not in step yet, at its end, or without data
        if (shown >= ts - interval || shown < ts - kJumpUs)
            continue; // close enough, or on another stretch of time (not repositioned with us)
        const int64_t pending = other->m_stepPendingUs;
        if (pending != 0 && pending >= ts)
            continue; // its next picture is at least as new: nothing to wait for
        return true;
    }
    return false;
}

uint64_t PlayInstance::curPlayedTime() const
{
    if (m_kind == ZKPLAY_KIND_SYNC_MASTER) {
        int64_t mediaUs = 0;
        return m_clock.now(mediaUs) && mediaUs > 0 ? uint64_t(mediaUs) : 0;
    }
    return uint64_t(m_curTimeUs.load());
}

PlayClock &PlayInstance::clock()
{
    return m_master ? m_master->m_clock : m_clock;
}

int PlayInstance::inputNetFrame(const void *data, int length)
{
    if (m_kind == ZKPLAY_KIND_FILE || m_kind == ZKPLAY_KIND_SYNC_MASTER)
        return fail(ZKPLAY_E_STATE, "this kind of instance takes no stream data");
    if (length < 0 || length > kMaxInputLength || (length > 0 && !data))
        return fail(ZKPLAY_E_INVALIDARG, "stream data length out of range");
    if (length == 0) {
        // No data is the end of the stream: show what is buffered, then report the end.
        {
            std::lock_guard lock(m_mutex);
            m_endOfStream = true;
        }
        m_wake.notify_all();
        return ZKPLAY_OK;
    }
    int message = 0;
    int result = ZKPLAY_OK;
    size_t queued = 0;
    bool wakeWorker = false;
    {
        std::lock_guard input(m_inputMutex);
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return ZKPLAY_E_STATE;
        if (m_streamFailed) {
            m_lastError = "the stream was damaged; clear the frame buffer to take it again";
            return ZKPLAY_E_BADDATA;
        }
        if (m_queue.size() >= kMaxQueuedFrames || m_queuedBytes >= kMaxQueuedBytes) {
            // Refused whole: the caller keeps the data and may offer it again later.
            ++m_refused;
            m_lastError = "frame buffer full";
            if (m_kind == ZKPLAY_KIND_LIVE && !s_shortageReported.exchange(true))
                message = ZKPLAY_MSG_RESOURCE_SHORTAGE;
            result = ZKPLAY_E_OUTOFMEMORY;
        } else if (!m_reader.push(static_cast<const uint8_t *>(data), size_t(length))) {
            m_streamFailed = true;
            m_lastError = "damaged stream: " + m_reader.error();
            message = ZKPLAY_MSG_STREAM_ERROR;
            result = ZKPLAY_E_BADDATA;
        } else {
            Frame frame;
            const auto arrived = SteadyClock::now();
            while (m_reader.next(frame)) {
                ++m_received;
                if (frame.header.kind == StreamKind::End) {
                    m_endOfStream = true;
                    continue;
                }
                if (m_kind == ZKPLAY_KIND_LIVE && frame.header.kind == StreamKind::Video)
                    markClockStepLocked(frame, arrived);
                m_queuedBytes += frame.payload.size();
                m_queue.push_back(std::move(frame));
                m_endReported = false;
            }
            dataArrived();
            queued = m_queue.size();
            wakeWorker = m_waitingForWork;
        }
    }
    if (message)
        postMessage(message);
    if (result != ZKPLAY_OK)
        return result;
    uint32_t peak = m_peakQueued.load();
    while (queued > peak && !m_peakQueued.compare_exchange_weak(peak, uint32_t(queued))) {
    }
    // A worker waiting for a picture's time takes the new frame when it comes back for more:
    // waking it for each frame would only put it back to sleep.
    if (wakeWorker)
        m_wake.notify_all();
    return ZKPLAY_OK;
}

int PlayInstance::setCushionRange(int enabled, int milliseconds)
{
    if (enabled && (milliseconds < 0 || milliseconds > 60000))
        return fail(ZKPLAY_E_INVALIDARG, "buffering range out of range");
    std::lock_guard lock(m_mutex);
    m_cushionMs = enabled ? milliseconds : 0;
    m_resync = true;
    return ZKPLAY_OK;
}

int PlayInstance::setMessageCallback(ZKPlayMessageCallback cb, void *ctx)
{
    std::unique_lock lock(m_callbackMutex);
    m_messageCb = cb;
    m_messageCtx = ctx;
    waitCallbacksIdle(lock);
    return ZKPLAY_OK;
}

int PlayInstance::setCrossDayCallback(ZKPlayMessageCallback cb, void *ctx)
{
    std::unique_lock lock(m_callbackMutex);
    m_crossDayCb = cb;
    m_crossDayCtx = ctx;
    waitCallbacksIdle(lock);
    return ZKPLAY_OK;
}

int PlayInstance::setImageCallback(const ZKPlayFrameCallbacks *cbs, ZKPlayWindow window)
{
    if (cbs && (!cbs->alloc || !cbs->done))
        return fail(ZKPLAY_E_INVALIDARG, "frame callbacks need both functions");
    {
        std::unique_lock lock(m_callbackMutex);
        m_hasFrameCbs = cbs != nullptr;
        m_frameCbs = cbs ? *cbs : ZKPlayFrameCallbacks{};
        waitCallbacksIdle(lock);
    }
    std::lock_guard lock(m_mutex);
    if (window)
        m_window = window;
    return ZKPLAY_OK;
}

int PlayInstance::addSyncMember(const std::shared_ptr<PlayInstance> &member)
{
    if (m_kind != ZKPLAY_KIND_SYNC_MASTER)
        return fail(ZKPLAY_E_INVALIDARG, "not a synchronised-playback master");
    if (member->m_kind != ZKPLAY_KIND_PLAYBACK && member->m_kind != ZKPLAY_KIND_FILE)
        return fail(ZKPLAY_E_INVALIDARG, "only playback and file instances play in step");
    {
        std::lock_guard lock(member->m_mutex);
        if (member->m_master)
            return fail(ZKPLAY_E_STATE, "instance already plays in a group");
        member->m_master = shared_from_this();
        member->m_resync = true;
    }
    std::lock_guard lock(m_mutex);
    m_members.push_back(member);
    return ZKPLAY_OK;
}

int PlayInstance::setPlayMode(int mode, int value)
{
    const bool known = mode == ZKPLAY_MODE_NORMAL || mode == ZKPLAY_MODE_REPOSITION
                       || mode == ZKPLAY_MODE_PAUSE || mode == ZKPLAY_MODE_STEP
                       || (mode >= ZKPLAY_MODE_SLOW_2 && mode <= ZKPLAY_MODE_SLOW_16)
                       || (mode >= ZKPLAY_MODE_FAST_2 && mode <= ZKPLAY_MODE_FAST_32);
    if (!known)
        return fail(ZKPLAY_E_INVALIDARG, "unknown play mode");
    std::shared_ptr<PlayInstance> master;
    {
        std::lock_guard lock(m_mutex);
        master = m_master;
        if (mode == ZKPLAY_MODE_REPOSITION) {
            // The stream continues at another time: the clock follows the next picture.
            m_resync = true;
            m_endOfStream = false;
            m_endReported = false;
            m_needDataReported = false;
            m_newestInputUs = 0;
            ++m_seekCount;
            leaveStep();
        } else {
            m_mode = mode;
            // A speed the device applies itself (value 1000 or 2000) arrives at normal pace.
            m_deviceSpeed = value != 0;
            if (mode == ZKPLAY_MODE_STEP)
                ++m_stepPending;
        }
    }
    PlayClock &c = master ? master->m_clock : m_clock;
    if (mode == ZKPLAY_MODE_REPOSITION) {
        c.reset();
    } else {
        c.setPaused(mode == ZKPLAY_MODE_PAUSE || mode == ZKPLAY_MODE_STEP);
        c.setSpeed(value != 0 ? 1.0 : speedOfMode(mode));
    }
    m_wake.notify_all();
    notifyMembers();
    return ZKPLAY_OK;
}

int PlayInstance::clearFrameBuffer()
{
    std::lock_guard input(m_inputMutex);
    m_reader.reset();
    {
        std::lock_guard lock(m_mutex);
        m_queue.clear();
        m_queuedBytes = 0;
        m_streamFailed = false;
        m_resync = true;
        m_endOfStream = false;
        m_endReported = false;
        m_needDataReported = false;
        m_newestInputUs = 0;
        m_lastInputUs = 0;
        ++m_seekCount;
        leaveStep();
    }
    clock().reset();
    m_wake.notify_all();
    return ZKPLAY_OK;
}

int PlayInstance::repaint()
{
    deliverPicture();
    return ZKPLAY_OK;
}

// --- the worker -----------------------------------------------------------------------------

bool PlayInstance::askForData()
{
    const auto now = SteadyClock::now();
    if (m_needDataReported && now - m_needDataAt < kReaskAfter)
        return false;
    m_needDataReported = true;
    m_needDataAt = now;
    m_needDataFromUs = m_newestInputUs;
    return true;
}

void PlayInstance::dataArrived()
{
    if (m_queue.empty())
        return;
    const int64_t newest = m_queue.back().header.timestampUs;
    if (m_newestInputUs == 0)
        m_needDataFromUs = m_queue.front().header.timestampUs; // the answer's first pictures
    // A step back in time is a new position: whatever was asked is answered.
    if ((m_newestInputUs != 0 && newest < m_newestInputUs) || newest >= m_needDataFromUs + kAnswerUs)
        m_needDataReported = false;
    m_newestInputUs = newest;
}

bool PlayInstance::takeWork(Frame &frame, bool &fromQueue)
{
    // m_mutex held by the caller.
    const bool live = m_kind == ZKPLAY_KIND_LIVE || m_kind == ZKPLAY_KIND_TALK;
    const bool playing = effectivePlaying();
    const bool running = playing && (!clock().paused() || m_stepPending > 0);
    if (m_kind == ZKPLAY_KIND_FILE) {
        if (!m_source || !running || m_endReported)
            return false;
        fromQueue = false;
        return true; // read outside the lock
    }
    if (m_queue.empty() || (!live && !running))
        return false;
    frame = std::move(m_queue.front());
    m_queue.pop_front();
    m_queuedBytes -= frame.payload.size();
    fromQueue = true;
    m_frameInHand = true;
    return true;
}

void PlayInstance::run()
{
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        Frame frame;
        bool fromQueue = false;
        if (!takeWork(frame, fromQueue)) {
            const bool playing = effectivePlaying();
            int message = 0;
            if (m_kind == ZKPLAY_KIND_PLAYBACK && playing && m_queue.empty()) {
                if (m_endOfStream && !m_endReported) {
                    m_endReported = true;
                    leaveStep(); // nothing more to show: the group does not wait for it
                    message = ZKPLAY_MSG_END;
                } else if (!m_endOfStream && askForData()) {
                    message = ZKPLAY_MSG_NEED_DATA;
                }
            }
            if (message) {
                lock.unlock();
                postMessage(message);
                lock.lock();
                continue;
            }
            m_waitingForWork = true;
            m_wake.wait_for(lock, kIdleWait);
            m_waitingForWork = false;
            continue;
        }
        const bool moreQueued = !m_queue.empty();
        if (m_kind == ZKPLAY_KIND_PLAYBACK && !m_endOfStream) {
            // Ask for more before the buffer runs dry.
            const int cushion = m_cushionMs < 0 ? 1000 : std::max(m_cushionMs, 200);
            const int64_t buffered = m_queue.empty() ? 0
                                     : m_queue.back().header.timestampUs - m_queue.front().header.timestampUs;
            if (buffered < int64_t(cushion) * 1000 && askForData()) {
                lock.unlock();
                postMessage(ZKPLAY_MSG_NEED_DATA);
                lock.lock();
            }
        }
        if (!fromQueue) {
            // Read under the lock: a seek repositions the same source.
            frame.timeShiftUs = 0;
            if (!m_source->next(frame)) {
                const std::string error = m_source->error();
                m_endReported = true;
                leaveStep(); // nothing more to show: the group does not wait for it
                if (!error.empty())
                    m_lastError = error;
                lock.unlock();
                if (!error.empty())
                    postMessage(ZKPLAY_MSG_STREAM_ERROR);
                postMessage(ZKPLAY_MSG_END);
                lock.lock();
                continue;
            }
            ++m_received;
        }
        lock.unlock();
        if (frame.header.kind == StreamKind::Video)
            handleVideo(frame, moreQueued);
        else if (frame.header.kind == StreamKind::Audio)
            handleAudio(frame);
        lock.lock();
        m_frameInHand = false;
    }
}

bool PlayInstance::waitUntil(SteadyClock::time_point when)
{
    std::unique_lock lock(m_mutex);
    return !m_wake.wait_until(lock, when, [this] { return m_stopping || m_resync; });
}

void PlayInstance::handleVideo(Frame &frame, bool moreQueued)
{
    const int64_t ts = frame.header.timestampUs;
    bool pictureWanted = false;
    bool recordFailed = false;
    uint64_t recordSerial = 0;
    {
        std::lock_guard rec(m_recordMutex);
        if (m_nextRecord && frame.header.isKeyFrame()) {
            // A switched file starts at a key frame, so both files play on their own.
            if (m_record)
                m_record->close();
            m_record = std::move(m_nextRecord);
            m_recordFirst = m_recordLast = 0;
            m_recordHeld = false;
            m_recordFailed = false;
            m_recordKept = false;
            m_recordError.clear();
            m_recordSystemError = 0;
        }
        if (frame.clockStep != 0)
            m_clockStepToTell = frame.clockStep; // told once the picture has passed the file
        if (m_record && !m_recordFailed && m_recordHoldsAtDayChange && m_recordFirst != 0
            && (frame.clockStep != 0 || deviceDay(ts) != deviceDay(m_recordFirst)))
            m_recordHeld = true; // no file spans a clock change or runs into the next day
        if (m_record && !m_recordFailed && !m_recordHeld) {
            // A clip keeps the recording's own times, not those of the list's time line. One
            // that runs on into a file of another pass of the clock keeps the first file's
            // offset, so that its times never go back.
            const int64_t shift = m_recordFirst != 0 ? m_recordShiftUs : frame.timeShiftUs;
            const int64_t own = ts - shift;
            frame.header.timestampUs = own;
            const bool written = m_record->write(frame);
            frame.header.timestampUs = ts;
            if (!written) {
                failRecordLocked(m_record->error(), m_record->systemError());
                recordFailed = true;
            } else if (m_record->started()) {
                if (m_recordFirst == 0) {
                    m_recordFirst = own;
                    m_recordShiftUs = shift;
                }
                m_recordLast = std::max(m_recordLast, own);
            }
        }
        pictureWanted = !m_recordPicturePath.empty();
        recordSerial = m_recordSerial;
    }
    if (recordFailed)
        postMessage(ZKPLAY_MSG_RECORD_ERROR);

    bool playing, flush, live = m_kind == ZKPLAY_KIND_LIVE;
    int cushion;
    int64_t skipUntil;
    uint64_t seekAtStart;
    std::shared_ptr<PlayInstance> master;
    {
        std::lock_guard lock(m_mutex);
        master = m_master;
        seekAtStart = m_seekCount;
        playing = effectivePlaying();
        flush = m_flushDecoder;
        m_flushDecoder = false;
        cushion = m_cushionMs < 0 ? kDefaultCushionMs : m_cushionMs;
        skipUntil = m_skipUntilUs;
    }
    if (!playing && !pictureWanted) {
        // A member of a group waits for its master to play: what it skipped now would put it
        // out of step with the others.
        std::unique_lock lock(m_mutex);
        while (m_master && !m_stopping && m_seekCount == seekAtStart && !effectivePlaying())
            m_wake.wait_for(lock, milliseconds(20));
        if (m_stopping || m_seekCount != seekAtStart)
            return;
        playing = effectivePlaying();
    }
    if (live && playing && !master && cushion > 0)
        waitToDecode(ts, cushion);
    if (flush)
        m_decoder.flush();
    if (!playing && !pictureWanted) {
        // Nothing shown and nothing decoded: only the time moves on (it names record files).
        // The decoder misses this frame, so it starts again at a key frame: until a picture is
        // wanted again it is given back with its picture pools (a stream that is only recorded
        // wants one per file). So is the picture kept for captures: nothing is shown.
        m_decoder.release();
        {
            std::lock_guard pic(m_pictureMutex);
            keepPictureLocked(nullptr);
        }
        m_curTimeUs = ts;
        checkCrossDay(ts);
        return;
    }
    if (!m_decoder.decode(frame)) {
        if (!m_decoder.error().empty()) {
            std::lock_guard lock(m_mutex);
            m_lastError = m_decoder.error();
        }
        if (!playing) {
            m_curTimeUs = ts; // waiting for the key frame of the record file's picture
            checkCrossDay(ts);
        }
        return;
    }
    ++m_decoded;
    {
        std::lock_guard pic(m_pictureMutex);
        keepPictureLocked(m_decoder.pictureRef());
        m_picWidth = m_decoder.width();
        m_picHeight = m_decoder.height();
    }
    if (pictureWanted) {
        std::string path;
        {
            std::lock_guard rec(m_recordMutex);
            path.swap(m_recordPicturePath);
        }
        if (!path.empty()) {
            AVFrame *copy = m_decoder.pictureRef();
            std::string error;
            int systemError = 0;
            if (!saveImage(copy, path, &error, &systemError)) {
                // The file's picture is part of the recording: a disk that refuses it refuses
                // the file too.
                bool failedNow = false;
                {
                    std::lock_guard rec(m_recordMutex);
                    if (m_record && !m_recordFailed && m_recordSerial == recordSerial) {
                        failRecordLocked(error, systemError);
                        failedNow = true;
                    }
                }
                if (failedNow)
                    postMessage(ZKPLAY_MSG_RECORD_ERROR);
            }
            av_frame_free(&copy);
        }
    }
    if (!playing) {
        checkCrossDay(ts);
        return;
    }
    if (skipUntil && ts < skipUntil)
        return; // decoded only to reach the position asked for
    if (skipUntil) {
        std::lock_guard lock(m_mutex);
        if (m_seekCount == seekAtStart)
            m_skipUntilUs = 0;
    }

    PlayClock *clockOfGroup;
    {
        std::lock_guard lock(m_mutex);
        clockOfGroup = &clock();
    }
    PlayClock &c = *clockOfGroup;
    const int64_t interval = frame.header.sampleRate >= 1000 ? 1000000000LL / frame.header.sampleRate : 40000;
    if (master) {
        markAlive();
        m_stepPendingUs = ts;
    }
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping || m_seekCount != seekAtStart)
                return; // repositioned while this picture waited: it is from before
            if (m_resync) {
                m_resync = false;
                if (!m_master)
                    c.reset();
            }
            if (m_stepPending > 0) {
                --m_stepPending;
                break;
            }
        }
        if (live && cushion == 0)
            break;
        const auto now = SteadyClock::now();
        auto due = c.due(ts, live ? microseconds(int64_t(cushion) * 1000) : microseconds(0));
        if (due == SteadyClock::time_point::max()) {
            waitUntil(now + milliseconds(50)); // paused
            continue;
        }
        const int64_t lateUs = duration_cast<microseconds>(now - due).count();
        const int64_t earlyUs = -lateUs;
        if (earlyUs > kJumpUs || lateUs > kJumpUs + int64_t(cushion) * 1000) {
            // A jump in the stream's times (or a long stall): follow the new times.
            c.reset();
            continue;
        }
        if (live && lateUs > std::max<int64_t>(2 * interval, int64_t(cushion) * 500) && moreQueued) {
            // Live video shows the newest picture; a stale one is skipped.
            ++m_dropped;
            m_curTimeUs = ts;
            return;
        }
        if (lateUs >= 0 && master && c.speed() <= 1.0) {
            // In a group every shown picture stays within one interval of the others: a member
            // ahead waits for the slowest, and the shared clock is taken back to a member that
            // comes late, so the others wait by the clock instead of running away. Faster than
            // real time each member shows what it reaches, as the clock runs.
            markAlive();
            if (waitsForSlowerMember(master, ts, interval)) {
                waitUntil(now + kStepPoll);
                continue;
            }
            if (lateUs > interval)
                c.holdBack(ts);
        }
        // A live picture decoded for its time (waitToDecode) is shown at once: waiting out the
        // lead would wake the thread a second time and convert a picture gone cold in the cache.
        if (live && !master && earlyUs <= kDecodeLeadUs)
            break;
        if (lateUs >= 0)
            break;
        if (master)
            markAlive();
        if (!waitUntil(due)) {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                return;
        }
    }
    {
        std::lock_guard lock(m_mutex);
        if (m_seekCount != seekAtStart)
            return;
        m_curTimeUs = ts;
        if (master) {
            m_stepShownUs = ts;
            m_stepPendingUs = 0;
        }
    }
    present(ts);
}

// A live picture is decoded when it is about due rather than as soon as the one before was shown:
// converted straight after its decoding it is still in the cache, and the conversion costs about
// half of what it costs a frame later.
void PlayInstance::waitToDecode(int64_t ts, int cushionMs)
{
    PlayClock *c = nullptr;
    {
        std::lock_guard lock(m_mutex);
        if (m_resync || m_stopping)
            return; // the clock is anchored again after the decoding
        c = &clock();
    }
    int64_t mediaNow = 0;
    if (!c->now(mediaNow))
        return;
    const auto due = c->due(ts, microseconds(int64_t(cushionMs) * 1000));
    if (due == SteadyClock::time_point::max())
        return;
    const int64_t earlyUs = duration_cast<microseconds>(due - SteadyClock::now()).count();
    if (earlyUs > kDecodeLeadUs && earlyUs <= kJumpUs)
        waitUntil(due - microseconds(kDecodeLeadUs));
}

// The device's clock set: a live stream's times go back, or leap ahead both of the time that
// passed since the last picture and of the earliest the pictures ever came for their times.
// Pictures that come late and then all at once never run ahead; nor do those that resume after a
// break of the device's own, nor those it skipped after one that reached us late.
void PlayInstance::markClockStepLocked(Frame &frame, SteadyClock::time_point arrived)
{
    const int64_t ts = frame.header.timestampUs;
    const int64_t arrivedUs = duration_cast<microseconds>(arrived.time_since_epoch()).count();
    const int64_t lagUs = arrivedUs - ts;
    if (m_lastInputUs != 0) {
        const int64_t stepped = ts - m_lastInputUs;
        const int64_t passed = arrivedUs - m_lastInputAtUs;
        if (stepped < -kClockStepUs)
            frame.clockStep = ZKPLAY_CLOCK_SET_BACK;
        else if (stepped > passed + kClockStepUs && lagUs < m_leastLagUs - kClockStepUs)
            frame.clockStep = ZKPLAY_CLOCK_SET_FORWARD;
    }
    m_leastLagUs = m_lastInputUs == 0 || frame.clockStep != 0 ? lagUs : std::min(m_leastLagUs, lagUs);
    m_lastInputUs = ts;
    m_lastInputAtUs = arrivedUs;
}

void PlayInstance::present(int64_t ts)
{
    checkCrossDay(ts);
    deliverPicture();
}

// Streams that are only recorded cross midnight too: their files are cut there.
void PlayInstance::checkCrossDay(int64_t ts)
{
    const int64_t day = deviceDay(ts);
    int code = 0;
    {
        std::lock_guard lock(m_mutex);
        if (const int step = m_clockStepToTell.exchange(0))
            code = step;
        else if (m_lastDay >= 0 && day != m_lastDay)
            code = ZKPLAY_CROSS_DAY;
        m_lastDay = day;
    }
    if (code != 0) {
        ZKPlayMessageCallback fn = nullptr;
        void *ctx = nullptr;
        {
            std::lock_guard cb(m_callbackMutex);
            if (m_crossDayCb && enterCallback()) {
                fn = m_crossDayCb;
                ctx = m_crossDayCtx;
            }
        }
        if (fn) {
            fn(code, ctx);
            leaveCallback();
        }
    }
}

void PlayInstance::deliverPicture()
{
    ZKPlayFrameCallbacks frameCbs{};
    ZKPlayDrawCallback drawCb = nullptr;
    void *drawUser = nullptr;
    {
        std::lock_guard cb(m_callbackMutex);
        if (!m_hasFrameCbs || !enterCallback())
            return;
        frameCbs = m_frameCbs;
        drawCb = m_drawCb;
        drawUser = m_drawUser;
    }
    // The user's functions run with no lock of this instance held.
    const CallbackScope leave(this);
    int w = 0, h = 0;
    AVFrame *picture = lastPictureRef(w, h);
    if (!picture)
        return;
    ZKPlayFrameBuffer buffer{};
    if (frameCbs.alloc(w, h, frameCbs.frameReceiver, &buffer) != 0 || (!buffer.pixels && !buffer.token)) {
        ++m_dropped;
        av_frame_free(&picture);
        return;
    }
    // No pixels but a token: the receiver converts the picture itself when it shows it.
    if (buffer.pixels) {
        // The size the receiver shows the picture at, converted to in the same step. The buffer
        // is of that size, so it is honoured whatever the flags say.
        int outW = w, outH = h;
        if (buffer.width > 0 && buffer.height > 0) {
            outW = buffer.width;
            outH = buffer.height;
        }
        const int stride = buffer.stride >= outW * 4 ? buffer.stride : outW * 4;
        const bool rowEndsFree = buffer.stride >= ((outW + 7) & ~7) * 4;
        // A repaint runs on the caller's thread while the worker's decoder may have moved on.
        renderPicture(picture, w, h, {buffer.pixels, stride, outW, outH, rowEndsFree}, m_sws, m_swsMutex, drawCb,
                      drawUser);
    }
    av_frame_free(&picture);
    frameCbs.done(buffer.token, frameCbs.playFlags, 0, frameCbs.statusReceiver);
    ++m_shown;
}

void PlayInstance::keepPictureLocked(AVFrame *picture)
{
    if (m_lastPicture)
        s_keptPictures.fetch_sub(1, std::memory_order_relaxed);
    av_frame_free(&m_lastPicture);
    m_lastPicture = picture;
    if (m_lastPicture)
        s_keptPictures.fetch_add(1, std::memory_order_relaxed);
}

AVFrame *PlayInstance::lastPictureRef(int &w, int &h)
{
    std::lock_guard pic(m_pictureMutex);
    if (!m_lastPicture)
        return nullptr;
    w = m_picWidth;
    h = m_picHeight;
    return av_frame_clone(m_lastPicture);
}

void PlayInstance::renderPicture(const AVFrame *picture, int w, int h, const Canvas &out, SwsContext *&sws,
                                 std::mutex &swsMutex, ZKPlayDrawCallback drawCb, void *drawUser)
{
    ViewArea view;
    std::map<int, ZKPlayOsdText> osd;
    {
        std::lock_guard lock(m_mutex);
        view = m_view;
        osd = m_osd;
    }
    bool ok = false;
    {
        std::lock_guard lock(swsMutex);
        ok = frameToRgb32(picture, out.pixels, out.stride, view, &sws, out.width, out.height, out.rowEndsFree);
    }
    if (!ok)
        for (int y = 0; y < out.height; ++y)
            std::memset(out.pixels + ptrdiff_t(y) * out.stride, 0, size_t(out.width) * 4);
    drawOsd(out.pixels, out.stride, out.width, out.height, osd, w, h);
    if (drawCb) {
        QImage image(out.pixels, out.width, out.height, out.stride, QImage::Format_RGB32);
        QPainter painter(&image);
        drawCb(&painter, out.width, out.height, drawUser, int(int64_t(view.left) * out.width / w),
               int(int64_t(view.top) * out.height / h));
    }
}

int PlayInstance::convertPicture(uint8_t *pixels, int stride, int width, int height)
{
    if (!pixels || width < 2 || height < 2 || width > kMaxConvertSide || height > kMaxConvertSide
        || stride < width * 4)
        return ZKPLAY_E_INVALIDARG;
    ZKPlayDrawCallback drawCb = nullptr;
    void *drawUser = nullptr;
    {
        std::lock_guard cb(m_callbackMutex);
        // Stopped: the draw callback's owner may be going, and the picture is stale anyway.
        if (!enterCallback())
            return ZKPLAY_E_STATE;
        drawCb = m_drawCb;
        drawUser = m_drawUser;
    }
    const CallbackScope leave(this);
    int w = 0, h = 0;
    AVFrame *picture = lastPictureRef(w, h);
    if (!picture)
        return ZKPLAY_E_STATE;
    // A context of its own: the worker may be converting for the frame receiver meanwhile.
    renderPicture(picture, w, h, {pixels, stride, width, height}, m_paintSws, m_paintSwsMutex, drawCb, drawUser);
    av_frame_free(&picture);
    return ZKPLAY_OK;
}

namespace {
// The instances whose callbacks this thread is inside (a callback may stop its own instance).
thread_local std::vector<const PlayInstance *> t_callingOut;
} // namespace

bool PlayInstance::enterCallback()
{
    if (!m_callbacksEnabled)
        return false;
    ++m_callbacksRunning;
    t_callingOut.push_back(this);
    return true;
}

void PlayInstance::leaveCallback()
{
    const auto mine = std::find(t_callingOut.rbegin(), t_callingOut.rend(), this);
    if (mine != t_callingOut.rend())
        t_callingOut.erase(std::next(mine).base());
    {
        std::lock_guard cb(m_callbackMutex);
        --m_callbacksRunning;
    }
    m_callbacksIdle.notify_all();
}

void PlayInstance::waitCallbacksIdle(std::unique_lock<std::recursive_mutex> &lock)
{
    const auto own = std::count(t_callingOut.begin(), t_callingOut.end(), this);
    m_callbacksIdle.wait(lock, [&] { return m_callbacksRunning <= own; });
}

void PlayInstance::postMessage(int code)
{
    ZKPlayMessageCallback fn = nullptr;
    void *ctx = nullptr;
    {
        std::lock_guard cb(m_callbackMutex);
        if (!m_messageCb || !enterCallback())
            return;
        fn = m_messageCb;
        ctx = m_messageCtx;
    }
    fn(code, ctx);
    leaveCallback();
}

void PlayInstance::handleAudio(const Frame &frame)
{
    std::lock_guard sound(m_soundMutex);
    if (!m_audio)
        return;
    std::vector<int16_t> samples;
    const std::vector<uint8_t> &p = frame.payload;
    switch (frame.header.codec) {
    case Codec::G711U:
        for (uint8_t b : p)
            samples.push_back(media::ulawToLinear(b));
        break;
    case Codec::G711A:
        for (uint8_t b : p)
            samples.push_back(media::alawToLinear(b));
        break;
    case Codec::PcmS16:
        for (size_t i = 0; i + 1 < p.size(); i += 2)
            samples.push_back(int16_t(p[i] | (p[i + 1] << 8)));
        break;
    default:
        return;
    }
    const uint32_t rate = frame.header.sampleRate >= 4000 && frame.header.sampleRate <= 48000
                              ? frame.header.sampleRate
                              : 8000;
    m_audio->write(samples.data(), samples.size(), rate);
    m_audioSamples += samples.size();
}

// --- pictures -------------------------------------------------------------------------------

bool PlayInstance::saveImage(AVFrame *frame, const std::string &path, std::string *error, int *systemError)
{
    const char *format = imageFormatFor(path);
    if (!format) {
        *error = "picture file must end in .jpg, .jpeg, .png or .bmp";
        return false;
    }
    if (!frame) {
        *error = "no picture yet";
        return false;
    }
    QImage image(frame->width, frame->height, QImage::Format_RGB32);
    if (image.isNull() || !frameToRgb32(frame, image.bits(), int(image.bytesPerLine()))) {
        *error = "cannot convert the picture";
        return false;
    }
    // Encoded in memory first: an encoder that fails on a full disk half-way leaves an empty or
    // cut file behind (and libpng complains on standard error). The file is written whole or
    // removed.
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image)) {
        *error = "cannot encode the picture: " + writer.errorString().toStdString();
        return false;
    }
    errno = 0;
    std::FILE *file = std::fopen(path.c_str(), "wb");
    bool written = file && std::fwrite(encoded.constData(), 1, size_t(encoded.size()), file) == size_t(encoded.size());
    int errorNumber = errno;
    if (file && std::fclose(file) != 0 && written) {
        written = false;
        errorNumber = errno;
    }
    if (!written) {
        if (file)
            std::remove(path.c_str());
        *error = "cannot write " + path + ": " + std::strerror(errorNumber);
        if (systemError)
            *systemError = errorNumber;
        return false;
    }
    return true;
}

int PlayInstance::capturePicture(const char *path)
{
    if (!path || !*path)
        return fail(ZKPLAY_E_INVALIDARG, "no picture path");
    if (!imageFormatFor(path))
        return fail(ZKPLAY_E_INVALIDARG, "picture file must end in .jpg, .jpeg, .png or .bmp");
    int w = 0, h = 0;
    AVFrame *copy = lastPictureRef(w, h);
    if (!copy)
        return fail(ZKPLAY_E_STATE, "no picture has been decoded yet");
    std::string error;
    const bool ok = saveImage(copy, path, &error);
    av_frame_free(&copy);
    return ok ? ZKPLAY_OK : fail(ZKPLAY_E_FILE, error);
}

int PlayInstance::createPicture(const ZKPlayPicRequest *request)
{
    if (!request || !request->sourcePath || !request->picturePath)
        return fail(ZKPLAY_E_INVALIDARG, "source and picture paths are needed");
    if (!imageFormatFor(request->picturePath))
        return fail(ZKPLAY_E_INVALIDARG, "picture file must end in .jpg, .jpeg, .png or .bmp");
    std::string error;
    auto source = openMediaSource(request->sourcePath, &error);
    if (!source)
        return fail(ZKPLAY_E_FILE, error);
    VideoDecoder decoder;
    Frame frame;
    for (int i = 0; i < 600 && source->next(frame); ++i) {
        if (frame.header.kind != StreamKind::Video || !decoder.decode(frame))
            continue;
        AVFrame *picture = decoder.pictureRef();
        const bool ok = saveImage(picture, request->picturePath, &error);
        av_frame_free(&picture);
        return ok ? ZKPLAY_OK : fail(ZKPLAY_E_FILE, error);
    }
    return fail(ZKPLAY_E_BADDATA, "no picture decodes from " + std::string(request->sourcePath));
}

// --- local recording ------------------------------------------------------------------------

int PlayInstance::startLocalRecord(const char *path, const char *picturePath, int kind, uint32_t options)
{
    if (m_kind == ZKPLAY_KIND_TALK || m_kind == ZKPLAY_KIND_SYNC_MASTER)
        return fail(ZKPLAY_E_STATE, "this kind of instance does not record");
    if (!path || !*path)
        return fail(ZKPLAY_E_INVALIDARG, "no record file path");
    if (kind != ZKPLAY_RECORD_BY_NAME && kind != ZKPLAY_RECORD_OWN && kind != ZKPLAY_RECORD_AVI
        && kind != ZKPLAY_RECORD_MP4)
        return fail(ZKPLAY_E_INVALIDARG, "unknown record file kind");
    std::lock_guard rec(m_recordMutex);
    if (m_record)
        return fail(ZKPLAY_E_STATE, "already recording");
    std::string error;
    auto writer = createRecordWriter(path, RecordKind(kind), &error);
    if (!writer)
        return fail(ZKPLAY_E_FILE, error);
    m_record = std::move(writer);
    m_recordFirst = m_recordLast = 0;
    m_recordHoldsAtDayChange = (options & ZKPLAY_RECORD_HOLD_AT_DAY_CHANGE) != 0;
    m_recordHeld = false;
    m_recordPicturePath = picturePath ? picturePath : "";
    ++m_recordSerial;
    m_recordFailed = false;
    m_recordKept = false;
    m_recordError.clear();
    m_recordSystemError = 0;
    return ZKPLAY_OK;
}

void PlayInstance::failRecordLocked(const std::string &reason, int systemError)
{
    m_recordFailed = true;
    m_recordError = reason;
    m_recordSystemError = systemError;
    m_recordPicturePath.clear();
    // The file ends here: whole when the disk refused a frame before any of it was written, else
    // at its last whole frame or fragment. Kept when that much plays.
    const bool whole = m_record->close();
    int64_t start = 0, end = 0;
    m_recordKept = m_record->started() && m_recordFirst != 0 && playableSpan(m_record->path(), &start, &end);
    if (m_recordKept && !whole)
        m_recordLast = std::clamp(end, m_recordFirst, m_recordLast);
    std::lock_guard lock(m_mutex);
    m_lastError = "local recording: " + reason;
}

std::string PlayInstance::recordError(int *systemError) const
{
    std::lock_guard rec(m_recordMutex);
    if (systemError)
        *systemError = m_recordFailed ? m_recordSystemError : 0;
    return m_recordFailed ? m_recordError : std::string();
}

int PlayInstance::stopLocalRecord(uint64_t *start, uint64_t *end)
{
    std::lock_guard rec(m_recordMutex);
    if (!m_record)
        return fail(ZKPLAY_E_STATE, "not recording");
    const bool failedBefore = m_recordFailed;
    const bool closed = !failedBefore && m_record->close();
    // A failed file tells the span it keeps, none when nothing of it plays.
    const bool hadFrames = failedBefore ? m_recordKept : m_record->started();
    const std::string why = failedBefore ? m_recordError : m_record->error();
    m_record.reset();
    m_nextRecord.reset();
    m_recordPicturePath.clear();
    m_recordFailed = false;
    m_recordKept = false;
    if (start)
        *start = uint64_t(hadFrames ? m_recordFirst : 0);
    if (end)
        *end = uint64_t(hadFrames ? m_recordLast : 0);
    if (!closed)
        return fail(ZKPLAY_E_FILE, why.empty() ? "the record file could not be completed" : why);
    if (!hadFrames)
        return fail(ZKPLAY_E_STATE, "nothing was recorded (no key frame arrived)");
    return ZKPLAY_OK;
}

int PlayInstance::switchRecordFile(const char *path, int kind)
{
    if (!path || !*path)
        return fail(ZKPLAY_E_INVALIDARG, "no record file path");
    std::lock_guard rec(m_recordMutex);
    if (!m_record)
        return fail(ZKPLAY_E_STATE, "not recording");
    std::string error;
    auto writer = createRecordWriter(path, RecordKind(kind), &error);
    if (!writer)
        return fail(ZKPLAY_E_FILE, error);
    m_nextRecord = std::move(writer);
    return ZKPLAY_OK;
}

// --- sound ----------------------------------------------------------------------------------

int PlayInstance::openSound()
{
    std::lock_guard sound(m_soundMutex);
    if (!m_audio) {
        m_audio = AudioOutput::create();
        m_audio->setVolume(m_volume);
        m_audio->setMute(m_mute);
    }
    return ZKPLAY_OK;
}

int PlayInstance::closeSound()
{
    std::lock_guard sound(m_soundMutex);
    m_audio.reset();
    return ZKPLAY_OK;
}

int PlayInstance::setVolume(int volume)
{
    if (volume < 0 || volume > 100)
        return fail(ZKPLAY_E_INVALIDARG, "volume must be 0 to 100");
    std::lock_guard sound(m_soundMutex);
    m_volume = volume;
    if (m_audio)
        m_audio->setVolume(volume);
    return ZKPLAY_OK;
}

int PlayInstance::volume() const
{
    std::lock_guard sound(const_cast<std::mutex &>(m_soundMutex));
    return m_volume;
}

int PlayInstance::setMute(int mute)
{
    std::lock_guard sound(m_soundMutex);
    m_mute = mute != 0;
    if (m_audio)
        m_audio->setMute(m_mute);
    return ZKPLAY_OK;
}

int PlayInstance::mute() const
{
    std::lock_guard sound(const_cast<std::mutex &>(m_soundMutex));
    return m_mute ? 1 : 0;
}

// --- talk -----------------------------------------------------------------------------------

int PlayInstance::startDualTalk(const ZKPlayAudioFormat *format)
{
    if (m_kind != ZKPLAY_KIND_TALK)
        return fail(ZKPLAY_E_STATE, "not a talk instance");
    if (!format || (format->sampleRate != 8000 && format->sampleRate != 16000)
        || format->bitsPerSample != 16 || format->encoding < 1 || format->encoding > 3)
        return fail(ZKPLAY_E_INVALIDARG, "talk format must be 8000 or 16000 Hz, 16 bit, encoding 1 to 3");
    if (m_talkRunning)
        return fail(ZKPLAY_E_STATE, "talk already running");
    // Talk on a PC whose sound system cannot be reached would send silence as if it ran.
    if (!AudioInput::silentBySetting() && !AudioInput::deviceAvailable())
        return fail(ZKPLAY_E_NODEVICE, "no microphone: the PC's sound system cannot be reached");
    if (m_talkThread.joinable())
        m_talkThread.join();
    m_talkFormat = *format;
    openSound();
    m_talkRunning = true;
    ++m_runningThreads;
    m_talkThread = std::thread([this] {
        talkLoop();
        --m_runningThreads;
    });
    return ZKPLAY_OK;
}

int PlayInstance::setDualCallback(ZKPlayDualCallback cb, void *ctx)
{
    std::unique_lock lock(m_callbackMutex);
    m_dualCb = cb;
    m_dualCtx = ctx;
    waitCallbacksIdle(lock);
    return ZKPLAY_OK;
}

int PlayInstance::stopDualTalk()
{
    {
        std::lock_guard lock(m_mutex);
        m_talkRunning = false;
    }
    m_wake.notify_all();
    if (m_talkThread.joinable() && m_talkThread.get_id() != std::this_thread::get_id())
        m_talkThread.join();
    closeSound();
    return ZKPLAY_OK;
}

void PlayInstance::talkLoop()
{
    constexpr int kPacketMs = 40;
    const uint32_t rate = m_talkFormat.sampleRate;
    const size_t samples = rate * kPacketMs / 1000;
    const Codec codec = m_talkFormat.encoding == 1 ? Codec::PcmS16
                        : m_talkFormat.encoding == 2 ? Codec::G711A
                                                     : Codec::G711U;
    uint32_t sequence = 0;
    auto send = [&](const int16_t *pcm, size_t count) {
        const int64_t ts = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
        const int level = MicSettings::mute ? 0 : MicSettings::volume.load();
        std::vector<uint8_t> payload;
        payload.reserve(count * 2);
        for (size_t i = 0; i < count; ++i) {
            const auto s = int16_t(int(pcm[i]) * level / 100);
            if (codec == Codec::PcmS16) {
                payload.push_back(uint8_t(s & 0xFF));
                payload.push_back(uint8_t((s >> 8) & 0xFF));
            } else {
                payload.push_back(codec == Codec::G711A ? media::linearToAlaw(s) : media::linearToUlaw(s));
            }
        }
        media::FrameHeader h;
        h.kind = StreamKind::Audio;
        h.codec = codec;
        h.flags = media::KeyFrame;
        h.sampleRate = rate;
        h.timestampUs = ts;
        h.sequence = sequence++;
        const std::vector<uint8_t> wire = media::encodeFrame(h, payload.data(), payload.size());
        ZKPlayDualCallback fn = nullptr;
        void *ctx = nullptr;
        {
            std::lock_guard cb(m_callbackMutex);
            if (!m_talkRunning || !m_dualCb || !enterCallback())
                return;
            fn = m_dualCb;
            ctx = m_dualCtx;
        }
        fn(int(wire.size()), reinterpret_cast<const char *>(wire.data()), ctx);
        leaveCallback();
    };

    // The microphone when there is one; otherwise silence at the talk's own pace, so the device
    // still receives a steady stream.
    std::unique_ptr<AudioInput> microphone = AudioInput::create(rate, samples, send);
    const std::vector<int16_t> silence(samples, 0);
    auto next = SteadyClock::now();
    while (m_talkRunning) {
        if (!microphone)
            send(silence.data(), silence.size());
        next += milliseconds(kPacketMs);
        std::unique_lock lock(m_mutex);
        m_wake.wait_until(lock, next, [this] { return m_stopping || !m_talkRunning; });
    }
    microphone.reset();
}

// --- file playback --------------------------------------------------------------------------

int PlayInstance::openFiles(const std::vector<std::string> &paths, const std::vector<int64_t> &shiftsUs)
{
    if (m_kind != ZKPLAY_KIND_FILE)
        return fail(ZKPLAY_E_STATE, "not a file instance");
    for (const std::string &p : paths)
        if (p.empty())
            return fail(ZKPLAY_E_INVALIDARG, "empty file path");
    std::string error;
    if (!shiftsUs.empty() && shiftsUs.size() != paths.size())
        return fail(ZKPLAY_E_INVALIDARG, "one time shift per file");
    auto source = shiftsUs.empty() && paths.size() == 1 ? openMediaSource(paths.front(), &error)
                  : shiftsUs.empty()                     ? openMediaPlaylist(paths, &error)
                                                         : openMediaPlaylist(paths, shiftsUs, &error);
    if (!source)
        return fail(ZKPLAY_E_FILE, error);
    {
        std::lock_guard lock(m_mutex);
        m_source = std::move(source);
        m_endReported = false;
        m_resync = true;
    }
    m_wake.notify_all();
    return ZKPLAY_OK;
}

int PlayInstance::setFilePosition(uint64_t position, bool fromStart)
{
    std::unique_lock lock(m_mutex);
    if (!m_source)
        return ZKPLAY_E_STATE;
    int64_t t = fromStart ? m_source->startUs() + int64_t(position) : int64_t(position);
    t = std::clamp(t, m_source->startUs(), std::max(m_source->startUs(), m_source->endUs()));
    // The source is read by the worker without the lock; reposition it under the lock only
    // between reads: the worker takes the lock around each read.
    if (!m_source->seek(t)) {
        m_lastError = m_source->error();
        return ZKPLAY_E_FAIL;
    }
    m_skipUntilUs = t;
    m_flushDecoder = true;
    m_resync = true;
    m_endReported = false;
    ++m_seekCount;
    leaveStep();
    m_curTimeUs = t;
    if (clock().paused())
        ++m_stepPending;
    lock.unlock();
    clock().reset();
    m_wake.notify_all();
    return ZKPLAY_OK;
}

int PlayInstance::fileTimeRange(uint64_t *start, uint64_t *end)
{
    std::lock_guard lock(m_mutex);
    if (!m_source)
        return ZKPLAY_E_STATE;
    if (start)
        *start = uint64_t(m_source->startUs());
    if (end)
        *end = uint64_t(m_source->endUs());
    return ZKPLAY_OK;
}

int PlayInstance::closeFile()
{
    stopPlay();
    std::lock_guard lock(m_mutex);
    m_source.reset();
    return ZKPLAY_OK;
}

// --- view -----------------------------------------------------------------------------------

int PlayInstance::adjustViewArea(int left, int right, int top, int bottom)
{
    if (left < 0 || right < 0 || top < 0 || bottom < 0)
        return fail(ZKPLAY_E_INVALIDARG, "view margins cannot be negative");
    int w, h;
    {
        std::lock_guard pic(m_pictureMutex);
        w = m_picWidth;
        h = m_picHeight;
    }
    if (w > 0 && (left + right > w - 2 || top + bottom > h - 2))
        return fail(ZKPLAY_E_INVALIDARG, "view margins leave no picture");
    std::lock_guard lock(m_mutex);
    m_view = ViewArea{left, right, top, bottom};
    return ZKPLAY_OK;
}

int PlayInstance::pictureSize(int *width, int *height)
{
    std::lock_guard pic(m_pictureMutex);
    if (m_picWidth <= 0)
        return ZKPLAY_E_STATE;
    if (width)
        *width = m_picWidth;
    if (height)
        *height = m_picHeight;
    return ZKPLAY_OK;
}

int PlayInstance::posImage(int x, int y, ZKPlayPosImage *pos)
{
    if (!pos || pos->surfaceWidth <= 0 || pos->surfaceHeight <= 0)
        return fail(ZKPLAY_E_INVALIDARG, "surface size needed");
    int w, h;
    {
        std::lock_guard pic(m_pictureMutex);
        w = m_picWidth;
        h = m_picHeight;
    }
    if (w <= 0)
        return fail(ZKPLAY_E_STATE, "no picture yet");
    ViewArea v;
    {
        std::lock_guard lock(m_mutex);
        v = m_view;
    }
    const int64_t shownW = w - v.left - v.right, shownH = h - v.top - v.bottom;
    pos->pictureX = int(v.left + int64_t(x) * shownW / pos->surfaceWidth);
    pos->pictureY = int(v.top + int64_t(y) * shownH / pos->surfaceHeight);
    return ZKPLAY_OK;
}

int PlayInstance::setDrawCallback(ZKPlayDrawCallback cb, void *user, ZKPlayWindow window)
{
    std::unique_lock lock(m_callbackMutex);
    m_drawCb = cb;
    m_drawUser = user;
    waitCallbacksIdle(lock);
    Q_UNUSED(window);
    return ZKPLAY_OK;
}

int PlayInstance::setActualProportion(int on)
{
    std::lock_guard lock(m_mutex);
    m_actualProportion = on != 0;
    return ZKPLAY_OK;
}

int PlayInstance::setOsd(int index, const ZKPlayOsdText *text)
{
    if (!text || index < 0 || index > 15)
        return fail(ZKPLAY_E_INVALIDARG, "OSD index 0 to 15 and a text are needed");
    std::lock_guard lock(m_mutex);
    ZKPlayOsdText copy = *text;
    copy.text[sizeof copy.text - 1] = '\0';
    m_osd[index] = copy;
    return ZKPLAY_OK;
}

int PlayInstance::removeOsd(int index)
{
    std::lock_guard lock(m_mutex);
    return m_osd.erase(index) ? ZKPLAY_OK : ZKPLAY_E_INVALIDARG;
}

// --- conversion -----------------------------------------------------------------------------

int PlayInstance::startConvert(const char *source, const char *target, void *user, ZKPlayConvertCallback cb)
{
    if (!source || !*source || !target || !*target)
        return fail(ZKPLAY_E_INVALIDARG, "source and target paths are needed");
    if (std::string(source) == target)
        return fail(ZKPLAY_E_INVALIDARG, "source and target are the same file");
    if (m_convertThread.joinable())
        return fail(ZKPLAY_E_STATE, "a conversion already runs on this instance");
    std::string error;
    if (!openMediaSource(source, &error))
        return fail(ZKPLAY_E_FILE, error);
    m_convertCancel = false;
    ++m_runningThreads;
    m_convertThread = std::thread([this, s = std::string(source), t = std::string(target), user, cb] {
        convertLoop(s, t, user, cb);
        --m_runningThreads;
    });
    return ZKPLAY_OK;
}

int PlayInstance::stopConvert()
{
    m_convertCancel = true;
    if (m_convertThread.joinable() && m_convertThread.get_id() != std::this_thread::get_id())
        m_convertThread.join();
    return ZKPLAY_OK;
}

void PlayInstance::convertLoop(std::string sourcePath, std::string targetPath, void *user,
                               ZKPlayConvertCallback cb)
{
    auto report = [&](int percent) {
        {
            std::lock_guard lock(m_callbackMutex);
            if (!cb || !enterCallback())
                return;
        }
        cb(percent, user);
        leaveCallback();
    };
    std::string error;
    auto source = openMediaSource(sourcePath, &error);
    auto writer = source ? createRecordWriter(targetPath, RecordKind::ByName, &error) : nullptr;
    if (!source || !writer) {
        fail(ZKPLAY_E_FILE, error);
        report(-1);
        return;
    }
    const int64_t start = source->startUs(), span = std::max<int64_t>(1, source->endUs() - source->startUs());
    int last = -1;
    Frame frame;
    bool ok = true;
    while (!m_convertCancel && source->next(frame)) {
        if (!writer->write(frame)) {
            ok = false;
            error = writer->error();
            break;
        }
        const int percent = int(std::clamp<int64_t>((frame.header.timestampUs - start) * 100 / span, 0, 99));
        if (percent != last) {
            last = percent;
            report(percent);
        }
    }
    if (!source->error().empty()) {
        ok = false;
        error = source->error();
    }
    ok = writer->close() && ok && writer->started();
    if (m_convertCancel)
        return; // stopped by the caller: no last report
    if (!ok)
        fail(ZKPLAY_E_FILE, error.empty() ? "nothing to convert" : error);
    report(ok ? 100 : -1);
}

void PlayInstance::statistics(ZKPlayStatistics *out)
{
    out->framesReceived = m_received;
    out->framesDecoded = m_decoded;
    out->framesShown = m_shown;
    out->framesDropped = m_dropped;
    out->framesRefused = m_refused;
    out->audioSamplesPlayed = m_audioSamples;
    std::lock_guard lock(m_mutex);
    // The frame being played still counts: a caller reading zero knows every frame given so far
    // has been played or dropped.
    out->queuedFrames = uint32_t(m_queue.size() + (m_frameInHand ? 1 : 0));
    out->peakQueuedFrames = m_peakQueued;
}

} // namespace orvadex::play
