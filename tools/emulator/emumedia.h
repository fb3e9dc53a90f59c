#pragma once
// Media side of an emulated device: per channel a main, sub and mobile stream of test
// pictures, encoded once per process and looped with running time stamps.
#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace orvadex::emu {

// Stream codes of a preview request.
enum StreamCode { StreamMain = 0, StreamSub = 1, StreamMobile = 2, StreamZero = 4 };

struct StreamSize
{
    int width = 0;
    int height = 0;
};

// Picture size of a stream code; 0 x 0 for an unknown code.
StreamSize streamSize(int streamCode);

// Where a channel's camera looks, in steps that PTZ commands change: pan wraps around, tilt
// and zoom stop at their ends.
struct PtzView
{
    static constexpr int kPanSteps = 16;  // one turn
    static constexpr int kTiltLimit = 4;  // steps up or down from level
    static constexpr int kZoomLimit = 6;  // steps of a quarter magnification
    int pan = 0;
    int tilt = 0;
    int zoom = 0;
    friend bool operator==(const PtzView &, const PtzView &) = default;
    friend auto operator<=>(const PtzView &, const PtzView &) = default;
};

// One looped stream: the wire frames of one second, the first a key frame.
struct MediaLoop
{
    std::vector<std::vector<uint8_t>> frames;
    int64_t frameDurationUs = 40000;
    int width = 0;
    int height = 0;
    // Whose picture it is, so that a live stream can follow the channel's PTZ view.
    QByteArray deviceName;
    int channel = -1;
    int streamCode = -1;
    PtzView view;
};

// The PTZ view of a device's channel; a command the emulated camera follows changes it (the
// start of a movement or zoom steps once, a preset call returns to the view stored under the
// preset). False when the command moves nothing.
PtzView ptzView(const QByteArray &deviceName, int channel);
bool applyPtzCommand(const QByteArray &deviceName, int channel, int command, int firstValue);
// Forgets every channel's view (tests).
void resetPtzViews();

// A device stamps its pictures with its own wall clock, labelled UTC as its record lists are:
// the PC's local time here, which steps with the zone's clock changes (daylight saving).
int64_t deviceWallClockUs();
// Offset of every device's streams' clock from the device's wall clock, in microseconds (0: the
// wall clock). Lets a test put a stream a few seconds before midnight, or set every running
// stream's clock at once: running streams step with it.
void setStreamClockOffsetUs(int64_t offsetUs);
int64_t streamClockOffsetUs();

// One device's clock: the streams' clock, moved by what was set on this device (a time written
// to it by an operator or a client). The device answers it and its live streams stamp their
// pictures by it, so that a clock set on a device moves its pictures with it, and only its own.
class DeviceClock
{
public:
    // Wall time now, labelled UTC, in microseconds.
    int64_t nowUs() const { return deviceWallClockUs() + streamClockOffsetUs() + m_setUs; }
    // The clock reads the wall time given (labelled UTC) from now on, and runs on from there.
    void setNowUs(int64_t wallUs) { m_setUs = wallUs - deviceWallClockUs() - streamClockOffsetUs(); }
    // How far the setting moved the clock from the streams' clock.
    int64_t setOffsetUs() const { return m_setUs; }

private:
    std::atomic<int64_t> m_setUs{0};
};

// Names the calling thread "emu-..." so that a benchmark running the emulator in-process can
// tell its CPU time from the console's.
void nameEmulatorThread(const char *name);

// What the streams started afterwards show: camera-like pictures (the default), or the cheap
// test pattern that costs little to encode and decode.
void setCameraLikeStreams(bool on);
bool cameraLikeStreams();

// What a device draws over a channel's pictures besides the name: the time of its own clock,
// where (device space, 704 x 576; a negative y puts it under the name) and in which form (a
// QDateTime format of the wall time).
struct TimeOverlay
{
    static constexpr int kDeviceWidth = 704;
    static constexpr int kDeviceHeight = 576;
    bool shown = false;
    int x = 0;
    int y = -1;
    QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
};
// The overlay of a channel now: asked whenever a stream starts a looped second.
using TimeOverlayOf = std::function<TimeOverlay(int channel)>;

// The text a picture stamped at wallUs (wall time labelled UTC) carries.
QString timeOverlayText(const TimeOverlay &overlay, int64_t wallUs);

// The loop of a channel's stream, made on first use and shared by every session; the camera's
// resting view unless one is given (recordings keep it; live streams follow the PTZ view).
std::shared_ptr<const MediaLoop> mediaLoop(const QByteArray &deviceName, int channel, int streamCode, QString *error,
                                           const PtzView &view = {});
// The loop's second with the time drawn on, for pictures from wallUs: made for each second
// shown and shared while a stream shows it. The loop itself when the overlay is not shown or
// the stamped loop cannot be made.
std::shared_ptr<const MediaLoop> timedLoop(const std::shared_ptr<const MediaLoop> &loop, const TimeOverlay &overlay,
                                           int64_t wallUs);
// The loop a live stream of this loop's channel shows now: the same one while the channel's
// PTZ view is unchanged.
std::shared_ptr<const MediaLoop> liveLoopFor(const std::shared_ptr<const MediaLoop> &loop);

// The live streams of one session: which frame of which stream is due when.
class LiveStreams
{
public:
    using Clock = std::chrono::steady_clock;
    // The streams follow the device's clock; without one, the streams' clock.
    explicit LiveStreams(const DeviceClock *deviceClock = nullptr) : m_deviceClock(deviceClock) {}
    // Where the pictures' time overlay comes from; without it they carry none.
    void setTimeOverlay(TimeOverlayOf overlayOf) { m_overlayOf = std::move(overlayOf); }
    struct Due
    {
        uint32_t id;
        QByteArray frame;
    };

    void start(uint32_t id, std::shared_ptr<const MediaLoop> loop);
    bool stop(uint32_t id);
    bool empty() const { return m_live.empty(); }
    // Milliseconds until the next frame is due (limit when nothing runs).
    int msUntilDue(int limit) const;
    // Frames due now, in stream order.
    std::vector<Due> takeDue();

private:
    struct Live
    {
        std::shared_ptr<const MediaLoop> base; // the channel's loop, as its PTZ view shows it
        std::shared_ptr<const MediaLoop> loop; // the second sent: the base, or it with the time
        size_t index = 0;
        uint32_t sequence = 0;
        int64_t timestampUs = 0;
        int zoneOffsetS = 0; // the PC zone's offset the stamps follow
        int64_t clockOffsetUs = 0; // the clock offset they follow
        Clock::time_point due;
    };
    int64_t clockOffsetUs() const;
    // The loop of the second that starts with a picture stamped wallUs.
    std::shared_ptr<const MediaLoop> secondOf(const std::shared_ptr<const MediaLoop> &base, int64_t wallUs) const;
    const DeviceClock *m_deviceClock;
    TimeOverlayOf m_overlayOf;
    std::map<uint32_t, Live> m_live;
};

} // namespace orvadex::emu

namespace orvadex::emu {

// Answer to a record search (query type 101 day, 102 month; the 64-byte query of the SDK):
// u32 entry count, 28-byte entries, u32 summary count, 12-byte summaries. Every channel of a
// device records each day on a fixed schedule: hh:00:00 to hh:20:00 every hour, record type 1
// in even hours and 4 in odd ones; an entry's size is that of its ".rf" file, from the bytes
// per second of the channel's recording. Empty when the query is malformed.
// Nothing is recorded after the device's clock: a recording under way ends at that time and the
// month lists no later day, so the lists grow as the clock runs. An invalid clock means the
// host's.
QByteArray answerRecordQuery(int channels, int32_t type, const QByteArray &query,
                             const std::function<uint32_t(int channel)> &bytesPerSecond,
                             const QDateTime &deviceClock = {});

} // namespace orvadex::emu

namespace orvadex::emu {

// Recorded time of a query or play request: the 8-byte time record, read as UTC; 0 when invalid.
int64_t recordTimeUs(const QByteArray &timeRecord);

// The playback streams of one session. A stream sends nothing on its own: the client asks for
// batches, so the device never runs ahead of the player further than a batch.
class PlaybackStreams
{
public:
    static constexpr int kFirstBatch = 50;
    static constexpr int kBatch = 25;

    // Where the recorded pictures' time overlay comes from; without it they carry none.
    void setTimeOverlay(TimeOverlayOf overlayOf) { m_overlayOf = std::move(overlayOf); }
    bool start(uint32_t id, std::shared_ptr<const MediaLoop> loop, int64_t startUs, int64_t endUs);
    bool stop(uint32_t id);
    bool has(uint32_t id) const { return m_streams.count(id) != 0; }
    // The next frames from the stream's position; ends with an end-of-stream frame at the end
    // of the range. Nothing while the stream waits for a replay after a reposition.
    std::vector<QByteArray> batch(uint32_t id, int frames);
    // Moves to the key frame at or before the time (clamped to the range) and holds.
    void reposition(uint32_t id, int64_t timeUs);
    void replay(uint32_t id);
    bool ended(uint32_t id) const
    {
        auto it = m_streams.find(id);
        return it != m_streams.end() && it->second.ended;
    }

private:
    struct Playback
    {
        std::shared_ptr<const MediaLoop> loop;
        std::shared_ptr<const MediaLoop> second; // the looped second being sent, stamped or not
        int64_t startUs = 0;
        int64_t endUs = 0;
        int64_t frame = 0;
        uint32_t sequence = 0;
        bool holding = false;
        bool ended = false;
    };
    TimeOverlayOf m_overlayOf;
    std::map<uint32_t, Playback> m_streams;
};

} // namespace orvadex::emu

namespace orvadex::emu {

// A JPEG picture of the channel, as the device's snapshot function takes it (704 x 576).
QByteArray capturePicture(const QByteArray &deviceName, int channel);

} // namespace orvadex::emu
