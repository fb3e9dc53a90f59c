#pragma once
// Media side of an emulated device: per channel a main, sub and mobile stream of test
// pictures, encoded once per process and looped with running time stamps.
#include <QtCore/QByteArray>
#include <QtCore/QString>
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

// One looped stream: the wire frames of one second, the first a key frame.
struct MediaLoop
{
    std::vector<std::vector<uint8_t>> frames;
    int64_t frameDurationUs = 40000;
    int width = 0;
    int height = 0;
};

// Offset of the streams' clock from the PC's, in microseconds, for streams started afterwards
// (0: the PC's time). Lets a test put a stream a few seconds before midnight.
void setStreamClockOffsetUs(int64_t offsetUs);
int64_t streamClockOffsetUs();

// Names the calling thread "emu-..." so that a benchmark running the emulator in-process can
// tell its CPU time from the console's.
void nameEmulatorThread(const char *name);

// What the streams started afterwards show: camera-like pictures (the default), or the cheap
// test pattern that costs little to encode and decode.
void setCameraLikeStreams(bool on);
bool cameraLikeStreams();

// The loop of a channel's stream, made on first use and shared by every session.
std::shared_ptr<const MediaLoop> mediaLoop(const QByteArray &deviceName, int channel, int streamCode, QString *error);

// The live streams of one session: which frame of which stream is due when.
class LiveStreams
{
public:
    using Clock = std::chrono::steady_clock;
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
        std::shared_ptr<const MediaLoop> loop;
        size_t index = 0;
        uint32_t sequence = 0;
        int64_t timestampUs = 0;
        Clock::time_point due;
    };
    std::map<uint32_t, Live> m_live;
};

} // namespace orvadex::emu

namespace orvadex::emu {

// Answer to a record search (query type 101 day, 102 month; the 64-byte query of the SDK):
// u32 entry count, 28-byte entries, u32 summary count, 12-byte summaries. Every channel of a
// device records each day on a fixed schedule: hh:00:00 to hh:20:00 every hour, record type 1
// in even hours and 4 in odd ones; an entry's size is that of its ".rf" file, from the bytes
// per second of the channel's recording. Empty when the query is malformed.
QByteArray answerRecordQuery(int channels, int32_t type, const QByteArray &query,
                             const std::function<uint32_t(int channel)> &bytesPerSecond);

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
        int64_t startUs = 0;
        int64_t endUs = 0;
        int64_t frame = 0;
        uint32_t sequence = 0;
        bool holding = false;
        bool ended = false;
    };
    std::map<uint32_t, Playback> m_streams;
};

} // namespace orvadex::emu

namespace orvadex::emu {

// A JPEG picture of the channel, as the device's snapshot function takes it (704 x 576).
QByteArray capturePicture(const QByteArray &deviceName, int channel);

} // namespace orvadex::emu
