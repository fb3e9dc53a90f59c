#pragma once

#include "threadstarter.h"
#include "zkplay.h"
#include "videodecoder.h"

#include <media/mediaframe.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct AVFrame;
struct SwsContext;

namespace orvadex::play {

class AudioOutput;
class MediaSource;
class RecordWriter;

using SteadyClock = std::chrono::steady_clock;

// Media time against wall time. Shared by the members of a synchronised group, so that they
// show the pictures of the same moment together.
class PlayClock
{
public:
    // Media time now; false while not anchored.
    bool now(int64_t &mediaUs) const;
    // Wall time at which a media time is due; anchors the clock at the first call.
    SteadyClock::time_point due(int64_t mediaUs, std::chrono::microseconds delay);
    void reset();
    // Takes the media time back to mediaUs when it ran past it, so that a group waits for a
    // member that fell behind instead of leaving it there.
    void holdBack(int64_t mediaUs);
    void setSpeed(double speed);
    void setPaused(bool paused);
    bool paused() const;
    double speed() const;

private:
    void reanchor(SteadyClock::time_point wall);

    mutable std::mutex m_mutex;
    bool m_anchored = false;
    bool m_paused = false;
    double m_speed = 1.0;
    int64_t m_mediaUs = 0;
    SteadyClock::time_point m_wall;
};

class PlayInstance : public std::enable_shared_from_this<PlayInstance>
{
public:
    static constexpr size_t kMaxQueuedFrames = 300;
    static constexpr size_t kMaxQueuedBytes = 24U * 1024U * 1024U;
    static constexpr int kMaxInputLength = 8 * 1024 * 1024;
    static constexpr int kMaxConvertSide = 16384;

    PlayInstance(int id, int kind);
    ~PlayInstance();

    int id() const { return m_id; }
    int kind() const { return m_kind; }
    std::string lastError() const;

    // Stops every thread; false when called on one of its own threads (the thread then ends
    // on its own and the object must be kept alive until the library is released).
    bool shutdown();

    int setWindow(ZKPlayWindow window);
    int startPlay();
    int stopPlay();
    int inputNetFrame(const void *data, int length);
    int setCushionRange(int enabled, int milliseconds);
    int setMessageCallback(ZKPlayMessageCallback cb, void *ctx);
    int setCrossDayCallback(ZKPlayMessageCallback cb, void *ctx);
    int setImageCallback(const ZKPlayFrameCallbacks *cbs, ZKPlayWindow window);
    int addSyncMember(const std::shared_ptr<PlayInstance> &member);
    int setPlayMode(int mode, int value);
    int playMode() const { return m_mode; }
    // A synchronised-playback master answers with the shared clock its members show.
    uint64_t curPlayedTime() const;
    int clearFrameBuffer();
    int repaint();
    // Converts the last picture into the caller's pixels, as a frame receiver gets it.
    int convertPicture(uint8_t *pixels, int stride, int width, int height);

    int capturePicture(const char *path);
    int startLocalRecord(const char *path, const char *picturePath, int kind, uint32_t options = 0);
    int stopLocalRecord(uint64_t *start, uint64_t *end);
    // Why the running record file failed ("" while it is written well), and the system's error
    // number of it (ENOSPC for a full disk, 0 when not known).
    std::string recordError(int *systemError) const;
    int switchRecordFile(const char *path, int kind);

    int openSound();
    int closeSound();
    int setVolume(int volume);
    int volume() const;
    int setMute(int mute);
    int mute() const;

    int startDualTalk(const ZKPlayAudioFormat *format);
    int setDualCallback(ZKPlayDualCallback cb, void *ctx);
    int stopDualTalk();

    int openFiles(const std::vector<std::string> &paths, const std::vector<int64_t> &shiftsUs = {});
    int setFilePosition(uint64_t position, bool fromStart);
    int fileTimeRange(uint64_t *start, uint64_t *end);
    int closeFile();

    int adjustViewArea(int left, int right, int top, int bottom);
    int pictureSize(int *width, int *height);
    int posImage(int x, int y, ZKPlayPosImage *pos);
    int setDrawCallback(ZKPlayDrawCallback cb, void *user, ZKPlayWindow window);
    int setActualProportion(int on);
    int setOsd(int index, const ZKPlayOsdText *text);
    int removeOsd(int index);

    int createPicture(const ZKPlayPicRequest *request);
    int startConvert(const char *source, const char *target, void *user, ZKPlayConvertCallback cb);
    int stopConvert();

    void statistics(ZKPlayStatistics *out);

    // Threads of this instance still running (a detached thread counts until it ends).
    int runningThreads() const { return m_runningThreads; }

    // Decoded pictures the instances of the process keep (their last one each).
    static int keptPictures() { return s_keptPictures.load(std::memory_order_relaxed); }

    // Set when a shortage was reported, so each shortage is told once.
    static std::atomic<bool> s_shortageReported;

private:
    int fail(int code, const std::string &text);
    void run();
    bool takeWork(media::Frame &frame, bool &fromQueue);
    bool effectivePlaying() const;
    PlayClock &clock();
    void handleVideo(media::Frame &frame, bool moreQueued);
    void handleAudio(const media::Frame &frame);
    void checkCrossDay(int64_t ts);
    void markClockStepLocked(media::Frame &frame, SteadyClock::time_point arrived);
    void present(int64_t timestampUs);
    void deliverPicture();
    struct Canvas
    {
        uint8_t *pixels;
        int stride;
        int width;
        int height;
        bool rowEndsFree = false; // the bytes past each row's pixels are padding
    };
    // The picture (of w x h) converted into out, the OSD texts and the draw callback over it.
    void renderPicture(const AVFrame *picture, int w, int h, const Canvas &out, SwsContext *&sws,
                       std::mutex &swsMutex, ZKPlayDrawCallback drawCb, void *drawUser);
    void postMessage(int code);
    // With m_callbackMutex held: counts one call out (false when callbacks are off). The call
    // itself is made after the lock is let go and ends with leaveCallback().
    bool enterCallback();
    void leaveCallback();
    // Leaves the callback entered before, at the end of its scope.
    struct CallbackScope
    {
        explicit CallbackScope(PlayInstance *instance) : self(instance) {}
        ~CallbackScope() { self->leaveCallback(); }
        CallbackScope(const CallbackScope &) = delete;
        CallbackScope &operator=(const CallbackScope &) = delete;
        PlayInstance *self;
    };
    // A new reference to the last decoded picture and its size, or null when there is none.
    AVFrame *lastPictureRef(int &w, int &h);
    // With m_pictureMutex held: the picture kept in place of the last one (null: none).
    void keepPictureLocked(AVFrame *picture);
    // With m_callbackMutex held in lock: waits until no callback runs on another thread.
    void waitCallbacksIdle(std::unique_lock<std::recursive_mutex> &lock);
    void notifyMembers();
    // Synchronised groups: where this member stands, published for the others.
    void leaveStep();
    void markAlive();
    // True while another member of the group shows a picture older than ts by more than one
    // interval and is not about to show one at ts or later: this one waits for it.
    bool waitsForSlowerMember(const std::shared_ptr<PlayInstance> &master, int64_t ts, int64_t interval) const;
    bool askForData(); // m_mutex held
    void dataArrived(); // m_mutex held
    bool waitUntil(SteadyClock::time_point when);
    void waitToDecode(int64_t ts, int cushionMs);
    void talkLoop();
    void convertLoop(std::string source, std::string target, void *user, ZKPlayConvertCallback cb);
    bool saveImage(AVFrame *frame, const std::string &path, std::string *error, int *systemError = nullptr);
    // With m_recordMutex held: the record file failed; nothing more is written to it and its
    // picture is not taken. What it holds that plays is closed and kept (m_recordKept). The
    // caller posts ZKPLAY_MSG_RECORD_ERROR once the lock is let go.
    void failRecordLocked(const std::string &reason, int systemError);

    const int m_id;
    const int m_kind;

    mutable std::mutex m_mutex;              // everything below unless said otherwise
    std::condition_variable m_wake;
    std::deque<media::Frame> m_queue;
    size_t m_queuedBytes = 0;
    bool m_frameInHand = false;              // taken from the queue, not yet played
    bool m_endOfStream = false;
    bool m_endReported = false;
    bool m_needDataReported = false;         // a request for more is out
    SteadyClock::time_point m_needDataAt{};  // when it went out
    int64_t m_needDataFromUs = 0;            // the newest picture time when it went out
    int64_t m_newestInputUs = 0;             // 0: nothing taken since the last clear
    bool m_stopping = false;
    bool m_waitingForWork = false;           // the worker sleeps until work comes
    bool m_playing = false;
    bool m_streamFailed = false;
    int m_stepPending = 0;
    int m_cushionMs = -1;                    // -1: the default, 0: off
    int m_mode = ZKPLAY_MODE_NORMAL;
    bool m_deviceSpeed = false;
    bool m_resync = true;
    int64_t m_skipUntilUs = 0;
    uint64_t m_seekCount = 0;                // repositions so far: a picture from before one is stale
    bool m_flushDecoder = false;             // a seek: old references are useless
    ZKPlayWindow m_window = 0;
    ViewArea m_view;
    std::map<int, ZKPlayOsdText> m_osd;
    bool m_actualProportion = false;
    std::string m_lastError;
    std::shared_ptr<PlayInstance> m_master;
    std::vector<std::weak_ptr<PlayInstance>> m_members;
    std::unique_ptr<MediaSource> m_source;
    int64_t m_lastDay = -1;
    std::atomic<int> m_clockStepToTell{0}; // a clock change that passed the record file, to be told
    // The latest live picture's time and its arrival, and the least of arrival less time since
    // the last clock change (steady clock), under m_mutex: a clock change is found on the
    // pictures as they come.
    int64_t m_lastInputUs = 0;
    int64_t m_lastInputAtUs = 0;
    int64_t m_leastLagUs = 0;

    std::mutex m_inputMutex;                 // the parser of InputNetFrame
    media::FrameReader m_reader;

    // Guards the callback pointers; never held while a callback runs, so a callback may wait on
    // a thread that feeds this instance. Stopping waits for the calls in progress instead.
    std::recursive_mutex m_callbackMutex;
    std::condition_variable_any m_callbacksIdle;
    int m_callbacksRunning = 0;
    bool m_callbacksEnabled = true;
    ZKPlayMessageCallback m_messageCb = nullptr;
    void *m_messageCtx = nullptr;
    ZKPlayMessageCallback m_crossDayCb = nullptr;
    void *m_crossDayCtx = nullptr;
    ZKPlayFrameCallbacks m_frameCbs{};
    bool m_hasFrameCbs = false;
    std::mutex m_swsMutex;
    SwsContext *m_sws = nullptr;             // picture conversion, under m_swsMutex
    std::mutex m_paintSwsMutex;
    SwsContext *m_paintSws = nullptr;        // conversion on the receiver's thread, under m_paintSwsMutex
    ZKPlayDrawCallback m_drawCb = nullptr;
    void *m_drawUser = nullptr;
    ZKPlayDualCallback m_dualCb = nullptr;
    void *m_dualCtx = nullptr;

    static std::atomic<int> s_keptPictures;
    std::mutex m_pictureMutex;               // the decoder's last picture, for captures
    AVFrame *m_lastPicture = nullptr;
    int m_picWidth = 0, m_picHeight = 0;

    mutable std::mutex m_recordMutex;        // local recording, written on the worker thread
    std::unique_ptr<RecordWriter> m_record;
    std::unique_ptr<RecordWriter> m_nextRecord;
    std::string m_recordPicturePath;
    uint64_t m_recordSerial = 0;             // counts the record files started
    bool m_recordFailed = false;             // the running file could not be written
    std::string m_recordError;
    int m_recordSystemError = 0;
    int64_t m_recordFirst = 0, m_recordLast = 0;
    bool m_recordKept = false;               // the failed file plays, from m_recordFirst to m_recordLast
    int64_t m_recordShiftUs = 0;             // what the list added to the file's first picture
    bool m_recordHoldsAtDayChange = false;   // ZKPLAY_RECORD_HOLD_AT_DAY_CHANGE
    bool m_recordHeld = false;               // it took its last picture, and waits to be ended

    std::mutex m_soundMutex;
    std::unique_ptr<AudioOutput> m_audio;
    int m_volume = 100;
    bool m_mute = false;
    std::atomic<uint64_t> m_audioSamples{0};

    // A member of a synchronised group: the time of the picture it shows (0: none since the
    // last reposition, or at its end), of the picture waiting for its turn (0: none), and the
    // steady time in ns of its last sign of work (a member with no data stops counting).
    std::atomic<int64_t> m_stepShownUs{0};
    std::atomic<int64_t> m_stepPendingUs{0};
    std::atomic<int64_t> m_stepAliveNs{0};

    VideoDecoder m_decoder;                  // worker thread only
    PlayClock m_clock;
    std::atomic<int64_t> m_curTimeUs{0};

    StartedThread m_worker;
    std::thread m_talkThread;
    std::atomic<bool> m_talkRunning{false};
    ZKPlayAudioFormat m_talkFormat{};
    std::thread m_convertThread;
    std::atomic<bool> m_convertCancel{false};

    std::atomic<int> m_runningThreads{0};
    std::atomic<uint64_t> m_received{0}, m_decoded{0}, m_shown{0}, m_dropped{0}, m_refused{0};
    std::atomic<uint32_t> m_peakQueued{0};
};

// Microphone settings shared by every talk.
struct MicSettings
{
    static std::atomic<int> volume;
    static std::atomic<bool> mute;
};

} // namespace orvadex::play
