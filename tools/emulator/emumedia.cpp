#include "emumedia.h"

#include <atomic>
#include <ctime>
#include <time.h>

#include "media/mediaframe.h"
#include "media/recordfile.h"
#include "media/testpatterngenerator.h"

#include <QtCore/QDateTime>
#include <algorithm>
#include <mutex>
#include <pthread.h>
#include <tuple>

namespace orvadex::emu {

namespace {

constexpr int kLoopFps = 25;

using LoopKey = std::tuple<QByteArray, int, int, bool, PtzView>;

// The time drawn on a looped second, its top left corner in picture pixels.
struct Stamp
{
    std::string text;
    int x = 0;
    int y = -1;
    friend auto operator<=>(const Stamp &, const Stamp &) = default;
};

// The loops of the cameras' resting views are kept: recordings and most live streams show
// them. A view a PTZ move made is kept only while a live stream shows it, or a camera moved
// about for a shift would keep a loop for every view it ever showed; so is a second with the
// time on it.
struct LoopCache
{
    std::mutex mutex;
    std::map<LoopKey, std::shared_ptr<const MediaLoop>> loops;
    std::map<LoopKey, std::weak_ptr<const MediaLoop>> moved;
    std::map<std::pair<LoopKey, Stamp>, std::weak_ptr<const MediaLoop>> stamped;
};

struct PtzViews
{
    std::mutex mutex;
    std::map<std::pair<QByteArray, int>, PtzView> views;
    std::map<std::tuple<QByteArray, int, int>, PtzView> presets;
};

PtzViews &ptzViews()
{
    static PtzViews v;
    return v;
}

// PTZ command codes the emulated camera follows.
enum PtzCommand { PtzUp = 1, PtzDown = 2, PtzLeft = 3, PtzRight = 4, PtzUpLeft = 5, PtzUpRight = 6,
                  PtzDownLeft = 7, PtzDownRight = 8, PtzZoomIn = 11, PtzZoomOut = 12, PtzPresetSet = 91,
                  PtzPresetClear = 92, PtzPresetCall = 93 };

LoopCache &cache()
{
    static LoopCache c;
    return c;
}

std::atomic<bool> g_cameraLike{true};

} // namespace

StreamSize streamSize(int streamCode)
{
    switch (streamCode) {
    case StreamMain:
    case StreamZero:
        return {704, 576};
    case StreamSub:
        return {352, 288};
    case StreamMobile:
        return {176, 144};
    default:
        return {};
    }
}

void nameEmulatorThread(const char *name)
{
    pthread_setname_np(pthread_self(), name);
}

void setCameraLikeStreams(bool on)
{
    g_cameraLike = on;
}

bool cameraLikeStreams()
{
    return g_cameraLike;
}

PtzView ptzView(const QByteArray &deviceName, int channel)
{
    auto &v = ptzViews();
    std::lock_guard lock(v.mutex);
    auto it = v.views.find({deviceName, channel});
    return it == v.views.end() ? PtzView{} : it->second;
}

bool applyPtzCommand(const QByteArray &deviceName, int channel, int command, int firstValue)
{
    auto &v = ptzViews();
    std::lock_guard lock(v.mutex);
    PtzView &view = v.views[{deviceName, channel}];
    const PtzView before = view;
    int pan = 0, tilt = 0, zoom = 0;
    switch (command) {
    case PtzUp: tilt = -1; break;
    case PtzDown: tilt = 1; break;
    case PtzLeft: pan = -1; break;
    case PtzRight: pan = 1; break;
    case PtzUpLeft: tilt = -1; pan = -1; break;
    case PtzUpRight: tilt = -1; pan = 1; break;
    case PtzDownLeft: tilt = 1; pan = -1; break;
    case PtzDownRight: tilt = 1; pan = 1; break;
    case PtzZoomIn: zoom = 1; break;
    case PtzZoomOut: zoom = -1; break;
    case PtzPresetSet:
        v.presets[{deviceName, channel, firstValue}] = view;
        return false;
    case PtzPresetClear:
        v.presets.erase({deviceName, channel, firstValue});
        return false;
    case PtzPresetCall:
        if (auto it = v.presets.find({deviceName, channel, firstValue}); it != v.presets.end())
            view = it->second;
        return view != before;
    default:
        return false;
    }
    // Movements and zoom carry 0 to start and 1 to stop; a start steps once.
    if (firstValue != 0)
        return false;
    view.pan = ((view.pan + pan) % PtzView::kPanSteps + PtzView::kPanSteps) % PtzView::kPanSteps;
    view.tilt = std::clamp(view.tilt + tilt, -PtzView::kTiltLimit, PtzView::kTiltLimit);
    view.zoom = std::clamp(view.zoom + zoom, 0, PtzView::kZoomLimit);
    return view != before;
}

void resetPtzViews()
{
    auto &v = ptzViews();
    std::lock_guard lock(v.mutex);
    v.views.clear();
    v.presets.clear();
}

std::shared_ptr<const MediaLoop> liveLoopFor(const std::shared_ptr<const MediaLoop> &loop)
{
    if (!loop || loop->channel < 0 || loop->streamCode == StreamZero)
        return loop;
    const PtzView view = ptzView(loop->deviceName, loop->channel);
    if (view == loop->view)
        return loop;
    QString error;
    auto next = mediaLoop(loop->deviceName, loop->channel, loop->streamCode, &error, view);
    return next ? next : loop;
}

namespace {

// The channel's name the pictures carry at their top left; a moved camera says where it looks,
// also in the plain test pattern.
std::string loopLabel(const QByteArray &deviceName, int channel, int streamCode, const PtzView &view)
{
    std::string label =
        (streamCode == StreamZero ? deviceName + " ZERO" : deviceName + " CH" + QByteArray::number(channel + 1)).toStdString();
    if (view != PtzView{})
        label += " PTZ " + std::to_string(view.pan) + "," + std::to_string(view.tilt) + " x"
                 + std::to_string(100 + 25 * view.zoom) + "%";
    return label;
}

// Encodes one looped second of a channel's stream.
std::shared_ptr<MediaLoop> encodeLoop(const QByteArray &deviceName, int channel, int streamCode, bool camera,
                                      const PtzView &view, const Stamp &stamp, QString *error)
{
    const StreamSize size = streamSize(streamCode);
    media::GeneratorOptions o;
    o.width = size.width;
    o.height = size.height;
    o.fps = kLoopFps;
    o.label = loopLabel(deviceName, channel, streamCode, view);
    o.keyFrameInterval = kLoopFps; // the loop starts over at a key frame
    o.startTimeUs = 1;
    o.burnClock = false; // a loop's pictures are sent again with other times
    o.stampText = stamp.text;
    o.stampX = stamp.x;
    o.stampY = stamp.y;
    o.content = camera ? media::PictureContent::Camera : media::PictureContent::Pattern;
    if (view != PtzView{}) {
        o.panX = double(view.pan) / PtzView::kPanSteps;
        o.panY = double(view.tilt) / (4 * PtzView::kTiltLimit);
        o.zoom = 1 + 0.25 * view.zoom;
    }
    std::string why;
    auto gen = media::TestPatternGenerator::create(o, &why);
    if (!gen) {
        if (error)
            *error = QString::fromStdString(why);
        return {};
    }
    auto loop = std::make_shared<MediaLoop>();
    loop->width = size.width;
    loop->height = size.height;
    loop->frameDurationUs = gen->frameDurationUs();
    loop->deviceName = deviceName;
    loop->channel = channel;
    loop->streamCode = streamCode;
    loop->view = view;
    for (int i = 0; i < kLoopFps; ++i) {
        auto f = gen->nextFrame();
        if (f.empty()) {
            if (error)
                *error = QString::fromStdString(gen->error());
            return {};
        }
        loop->frames.push_back(std::move(f));
    }
    return loop;
}

} // namespace

std::shared_ptr<const MediaLoop> mediaLoop(const QByteArray &deviceName, int channel, int streamCode, QString *error,
                                           const PtzView &view)
{
    const StreamSize size = streamSize(streamCode);
    if (size.width == 0) {
        if (error)
            *error = QStringLiteral("unknown stream code %1").arg(streamCode);
        return {};
    }
    auto &c = cache();
    std::lock_guard lock(c.mutex);
    const bool camera = g_cameraLike;
    const auto key = std::make_tuple(deviceName, channel, streamCode, camera, view);
    const bool resting = view == PtzView{};
    if (resting) {
        if (auto it = c.loops.find(key); it != c.loops.end())
            return it->second;
    } else if (auto it = c.moved.find(key); it != c.moved.end()) {
        if (auto shown = it->second.lock())
            return shown;
    }
    std::shared_ptr<const MediaLoop> loop = encodeLoop(deviceName, channel, streamCode, camera, view, {}, error);
    if (!loop)
        return {};
    if (resting) {
        c.loops[key] = loop;
    } else {
        std::erase_if(c.moved, [](const auto &entry) { return entry.second.expired(); });
        c.moved[key] = loop;
    }
    return loop;
}

QString timeOverlayText(const TimeOverlay &overlay, int64_t wallUs)
{
    return QDateTime::fromMSecsSinceEpoch(wallUs / 1000, Qt::UTC).toString(overlay.format);
}

std::shared_ptr<const MediaLoop> timedLoop(const std::shared_ptr<const MediaLoop> &loop, const TimeOverlay &overlay,
                                           int64_t wallUs)
{
    if (!loop || !overlay.shown || loop->channel < 0)
        return loop;
    // Placed in device space, drawn at the picture's scale; a time that would leave the
    // picture's right or bottom edge starts further in, as a device keeps its labels on screen.
    const int scale = std::max(1, loop->height / 144);
    Stamp stamp;
    stamp.text = timeOverlayText(overlay, wallUs).toStdString();
    const int textWidth = int(stamp.text.size()) * 6 * scale + 2 * scale;
    const int textHeight = 9 * scale;
    if (overlay.y < 0) {
        stamp.x = 8; // under the name, where the name starts
    } else {
        stamp.x = std::clamp(overlay.x * loop->width / TimeOverlay::kDeviceWidth, 0, std::max(0, loop->width - textWidth));
        stamp.y = std::clamp(overlay.y * loop->height / TimeOverlay::kDeviceHeight, 0, std::max(0, loop->height - textHeight));
        // The name keeps its place at the top left. A time whose box would meet the name's (a
        // 12-hour time pushed in from the right edge, a time placed on the name) takes the line
        // under the name instead, so that each reads on its own.
        const int nameRight = 8 + int(loopLabel(loop->deviceName, loop->channel, loop->streamCode, loop->view).size()) * 6 * scale;
        const int nameBottom = 8 + 8 * scale; // 7 rows of the font and a row apart
        const int underName = 8 + 10 * scale; // the generator's line under the name
        if (stamp.x < nameRight + scale && stamp.x + textWidth > 8 && stamp.y < nameBottom && stamp.y + textHeight > 8)
            stamp.y = std::min(underName, std::max(0, loop->height - textHeight));
    }
    const bool camera = g_cameraLike;
    const auto key = std::make_pair(std::make_tuple(loop->deviceName, loop->channel, loop->streamCode, camera, loop->view),
                                    stamp);
    auto &c = cache();
    {
        std::lock_guard lock(c.mutex);
        if (auto it = c.stamped.find(key); it != c.stamped.end())
            if (auto shown = it->second.lock())
                return shown;
    }
    // Made outside the lock: a second is made every second, and other streams go on meanwhile.
    std::shared_ptr<const MediaLoop> stamped =
        encodeLoop(loop->deviceName, loop->channel, loop->streamCode, camera, loop->view, stamp, nullptr);
    if (!stamped)
        return loop;
    std::lock_guard lock(c.mutex);
    std::erase_if(c.stamped, [](const auto &entry) { return entry.second.expired(); });
    if (auto it = c.stamped.find(key); it != c.stamped.end())
        if (auto shown = it->second.lock())
            return shown; // another stream made the same second meanwhile
    c.stamped[key] = stamped;
    return stamped;
}

namespace {
std::atomic<int64_t> g_streamClockOffsetUs{0};
}

void setStreamClockOffsetUs(int64_t offsetUs)
{
    g_streamClockOffsetUs = offsetUs;
}

int64_t streamClockOffsetUs()
{
    return g_streamClockOffsetUs;
}

namespace {
// The C library's reading of the zone: it follows every TZ rule, daylight saving of less than an
// hour included.
int localUtcOffsetS(std::time_t at)
{
    std::tm local{};
    return localtime_r(&at, &local) ? int(local.tm_gmtoff) : 0;
}
} // namespace

int64_t deviceWallClockUs()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return (int64_t(now.tv_sec) + localUtcOffsetS(now.tv_sec)) * 1000000 + now.tv_nsec / 1000;
}

void LiveStreams::start(uint32_t id, std::shared_ptr<const MediaLoop> loop)
{
    Live l;
    l.base = liveLoopFor(loop);
    l.zoneOffsetS = localUtcOffsetS(std::time(nullptr));
    l.clockOffsetUs = clockOffsetUs();
    l.timestampUs = deviceWallClockUs() + l.clockOffsetUs;
    l.loop = secondOf(l.base, l.timestampUs);
    l.due = Clock::now();
    m_live[id] = std::move(l);
}

std::shared_ptr<const MediaLoop> LiveStreams::secondOf(const std::shared_ptr<const MediaLoop> &base, int64_t wallUs) const
{
    if (!m_overlayOf || !base || base->streamCode == StreamZero)
        return base;
    return timedLoop(base, m_overlayOf(base->channel), wallUs);
}

int64_t LiveStreams::clockOffsetUs() const
{
    return g_streamClockOffsetUs + (m_deviceClock ? m_deviceClock->setOffsetUs() : 0);
}

bool LiveStreams::stop(uint32_t id)
{
    return m_live.erase(id) != 0;
}

int LiveStreams::msUntilDue(int limit) const
{
    const auto now = Clock::now();
    int ms = limit;
    for (const auto &[id, l] : m_live) {
        // Rounded up: a frame due in 0.4 ms must not make the caller poll without waiting.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(l.due - now).count();
        ms = std::min<int>(ms, int(std::max<long long>(0, wait)));
    }
    return ms;
}

std::vector<LiveStreams::Due> LiveStreams::takeDue()
{
    std::vector<Due> out;
    const auto now = Clock::now();
    const int zoneOffsetS = localUtcOffsetS(std::time(nullptr));
    for (auto &[id, l] : m_live) {
        // The device's clock was set forward or back (daylight saving): its pictures follow.
        if (zoneOffsetS != l.zoneOffsetS) {
            l.timestampUs += int64_t(zoneOffsetS - l.zoneOffsetS) * 1000000;
            l.zoneOffsetS = zoneOffsetS;
        }
        // Its clock was set (by an operator, or by a test for every device): they step with it.
        if (const int64_t offset = clockOffsetUs(); offset != l.clockOffsetUs) {
            l.timestampUs += offset - l.clockOffsetUs;
            l.clockOffsetUs = offset;
        }
        // A session that fell far behind skips ahead instead of bursting. The camera's clock ran
        // on meanwhile: the pictures it skipped leave a gap of whole frames in time, as a camera
        // that drops frames keeps its cadence, not a recording shorter than the time it took.
        if (now - l.due > std::chrono::seconds(1)) {
            const int64_t behindUs = std::chrono::duration_cast<std::chrono::microseconds>(now - l.due).count();
            const int64_t skippedUs = behindUs / l.loop->frameDurationUs * l.loop->frameDurationUs;
            l.timestampUs += skippedUs;
            l.due += std::chrono::microseconds(skippedUs);
        }
        while (l.due <= now) {
            std::vector<uint8_t> frame = l.loop->frames[l.index];
            media::restampFrame(frame, l.timestampUs, l.sequence++);
            out.push_back({id, QByteArray(reinterpret_cast<const char *>(frame.data()), qsizetype(frame.size()))});
            l.index = (l.index + 1) % l.loop->frames.size();
            l.timestampUs += l.loop->frameDurationUs;
            l.due += std::chrono::microseconds(l.loop->frameDurationUs);
            if (l.index == 0) {
                // A PTZ move, and the time of the next second, show from the next key frame.
                l.base = liveLoopFor(l.base);
                l.loop = secondOf(l.base, l.timestampUs);
            }
        }
    }
    return out;
}

} // namespace orvadex::emu

#include "protocol/bytes.h"

#include <QtCore/QDate>

namespace orvadex::emu {

namespace {

constexpr int kSegmentSeconds = 20 * 60;
constexpr uint32_t kBytesPerSecond = 32 * 1024;

QDateTime readTime(proto::ByteReader &rd)
{
    const int year = rd.u16();
    const int month = rd.u8(), day = rd.u8(), hour = rd.u8(), minute = rd.u8(), second = rd.u8();
    rd.u8();
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

void writeTime(proto::ByteWriter &w, const QDateTime &t, uint8_t flag)
{
    w.u16(uint16_t(t.date().year())).u8(uint8_t(t.date().month())).u8(uint8_t(t.date().day()));
    w.u8(uint8_t(t.time().hour())).u8(uint8_t(t.time().minute())).u8(uint8_t(t.time().second())).u8(flag);
}

// The device clock's wall time, labelled UTC as the query's times are.
QDateTime recordedUntil(const QDateTime &deviceClock)
{
    const QDateTime clock = deviceClock.isValid() ? deviceClock : QDateTime::currentDateTime();
    const QTime t = clock.time();
    return QDateTime(clock.date(), QTime(t.hour(), t.minute(), t.second()), Qt::UTC); // whole seconds, as listed
}

} // namespace

QByteArray answerRecordQuery(int channels, int32_t type, const QByteArray &query,
                             const std::function<uint32_t(int channel)> &bytesPerSecond, const QDateTime &deviceClock)
{
    const QDateTime now = recordedUntil(deviceClock);
    if (query.size() != 64)
        return {};
    proto::ByteReader rd(query);
    const uint32_t channelWord = rd.u32();
    const QDateTime from = readTime(rd);
    const QDateTime to = readTime(rd);
    const int32_t typeMask = rd.i32();
    if (!rd.ok() || !from.isValid() || !to.isValid() || to < from || from.daysTo(to) > 62)
        return {};
    proto::ByteWriter w;
    if (type == 101) {
        const int channel = int(channelWord);
        QList<QByteArray> entries;
        if (channel >= 0 && channel < channels) {
            const uint32_t perSecond = bytesPerSecond ? bytesPerSecond(channel) : kBytesPerSecond;
            for (QDate d = from.date(); d <= to.date(); d = d.addDays(1)) {
                for (int h = 0; h < 24; ++h) {
                    const QDateTime start(d, QTime(h, 0), Qt::UTC);
                    const QDateTime end = std::min(start.addSecs(kSegmentSeconds), now);
                    const int32_t recType = h % 2 == 0 ? 1 : 4;
                    if (end <= start || end <= from || start > to || !(typeMask & recType))
                        continue;
                    const auto seconds = uint32_t(start.secsTo(end));
                    proto::ByteWriter e;
                    e.u32(28);
                    writeTime(e, start, 0);
                    writeTime(e, end, 0);
                    e.i32(recType).u32(uint32_t(media::kRecordFileHeaderSize) + seconds * perSecond);
                    entries << e.data();
                }
            }
        }
        w.u32(uint32_t(entries.size()));
        for (const auto &e : entries)
            w.bytes(e);
        w.u32(0);
        return w.data();
    }
    if (type == 102) {
        w.u32(0);
        QList<QByteArray> days;
        if ((channelWord & ((channels >= 32) ? 0xFFFFFFFFu : ((1u << channels) - 1))) != 0) {
            // A day counts once its first recording has begun.
            for (QDate d = from.date(); d <= to.date() && QDateTime(d, QTime(0, 0), Qt::UTC) < now; d = d.addDays(1)) {
                proto::ByteWriter s;
                s.u32(12).u16(uint16_t(d.year())).u8(uint8_t(d.month())).u8(uint8_t(d.day())).u32(0);
                days << s.data();
            }
        }
        w.u32(uint32_t(days.size()));
        for (const auto &s : days)
            w.bytes(s);
        return w.data();
    }
    return {};
}

} // namespace orvadex::emu



namespace orvadex::emu {

int64_t recordTimeUs(const QByteArray &t)
{
    if (t.size() != 8)
        return 0;
    const auto *p = reinterpret_cast<const uint8_t *>(t.constData());
    const QDateTime dt(QDate(p[0] | p[1] << 8, p[2], p[3]), QTime(p[4], p[5], p[6]), Qt::UTC);
    return dt.isValid() ? dt.toMSecsSinceEpoch() * 1000 : 0;
}

bool PlaybackStreams::start(uint32_t id, std::shared_ptr<const MediaLoop> loop, int64_t startUs, int64_t endUs)
{
    if (!loop || startUs <= 0 || endUs <= startUs)
        return false;
    Playback p;
    p.loop = std::move(loop);
    p.second = p.loop;
    p.startUs = startUs;
    p.endUs = endUs;
    m_streams[id] = std::move(p);
    return true;
}

bool PlaybackStreams::stop(uint32_t id)
{
    return m_streams.erase(id) != 0;
}

std::vector<QByteArray> PlaybackStreams::batch(uint32_t id, int frames)
{
    std::vector<QByteArray> out;
    auto it = m_streams.find(id);
    if (it == m_streams.end())
        return out;
    Playback &p = it->second;
    if (p.holding || p.ended)
        return out;
    const auto &loop = *p.loop;
    for (int i = 0; i < frames; ++i) {
        const int64_t ts = p.startUs + p.frame * loop.frameDurationUs;
        if (ts >= p.endUs) {
            media::FrameHeader end;
            end.kind = media::StreamKind::End;
            end.timestampUs = ts;
            end.sequence = p.sequence++;
            const auto bytes = media::encodeFrame(end, nullptr, 0);
            out.emplace_back(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
            p.ended = true;
            break;
        }
        const int64_t inLoop = p.frame % int64_t(loop.frames.size());
        // Each recorded second carries the time it was recorded at, when the device shows it.
        if (inLoop == 0 && m_overlayOf)
            p.second = timedLoop(p.loop, m_overlayOf(p.loop->channel), ts);
        std::vector<uint8_t> f = p.second->frames[size_t(inLoop)];
        media::restampFrame(f, ts, p.sequence++);
        out.emplace_back(reinterpret_cast<const char *>(f.data()), qsizetype(f.size()));
        ++p.frame;
    }
    return out;
}

void PlaybackStreams::reposition(uint32_t id, int64_t timeUs)
{
    auto it = m_streams.find(id);
    if (it == m_streams.end())
        return;
    Playback &p = it->second;
    const int64_t loopFrames = int64_t(p.loop->frames.size());
    const int64_t t = std::clamp(timeUs, p.startUs, p.endUs - 1);
    const int64_t n = (t - p.startUs) / p.loop->frameDurationUs;
    p.frame = n - n % loopFrames; // loops start with a key frame
    p.holding = true;
    p.ended = false;
}

void PlaybackStreams::replay(uint32_t id)
{
    if (auto it = m_streams.find(id); it != m_streams.end())
        it->second.holding = false;
}

} // namespace orvadex::emu

#include "media/bitmapfont.h"

#include <QtCore/QBuffer>
#include <QtGui/QImage>

namespace orvadex::emu {

QByteArray capturePicture(const QByteArray &deviceName, int channel)
{
    QImage image(704, 576, QImage::Format_RGB32);
    static constexpr QRgb kBars[] = {0xffc0c0c0, 0xffc0c000, 0xff00c0c0, 0xff00c000, 0xffc000c0, 0xffc00000, 0xff0000c0};
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = kBars[x * 7 / image.width()];
    }
    const std::string label = (deviceName + " CH" + QByteArray::number(channel + 1) + " SNAPSHOT").toStdString();
    media::drawTextRgb32(image.bits(), int(image.bytesPerLine()), image.width(), image.height(), 16, 16, 3, label, 0xffffff);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return out;
}

} // namespace orvadex::emu
