#include "emumedia.h"

#include "media/mediaframe.h"
#include "media/testpatterngenerator.h"

#include <QtCore/QDateTime>
#include <algorithm>
#include <mutex>
#include <tuple>

namespace orvadex::emu {

namespace {

constexpr int kLoopFps = 25;

struct LoopCache
{
    std::mutex mutex;
    std::map<std::tuple<QByteArray, int, int>, std::shared_ptr<const MediaLoop>> loops;
};

LoopCache &cache()
{
    static LoopCache c;
    return c;
}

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

std::shared_ptr<const MediaLoop> mediaLoop(const QByteArray &deviceName, int channel, int streamCode, QString *error)
{
    const StreamSize size = streamSize(streamCode);
    if (size.width == 0) {
        if (error)
            *error = QStringLiteral("unknown stream code %1").arg(streamCode);
        return {};
    }
    auto &c = cache();
    std::lock_guard lock(c.mutex);
    const auto key = std::make_tuple(deviceName, channel, streamCode);
    if (auto it = c.loops.find(key); it != c.loops.end())
        return it->second;
    media::GeneratorOptions o;
    o.width = size.width;
    o.height = size.height;
    o.fps = kLoopFps;
    o.label = (streamCode == StreamZero ? deviceName + " ZERO" : deviceName + " CH" + QByteArray::number(channel + 1)).toStdString();
    o.keyFrameInterval = kLoopFps; // the loop starts over at a key frame
    o.startTimeUs = 1;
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
    for (int i = 0; i < kLoopFps; ++i) {
        auto f = gen->nextFrame();
        if (f.empty()) {
            if (error)
                *error = QString::fromStdString(gen->error());
            return {};
        }
        loop->frames.push_back(std::move(f));
    }
    c.loops[key] = loop;
    return loop;
}

void LiveStreams::start(uint32_t id, std::shared_ptr<const MediaLoop> loop)
{
    Live l;
    l.loop = std::move(loop);
    l.timestampUs = QDateTime::currentMSecsSinceEpoch() * 1000;
    l.due = Clock::now();
    m_live[id] = std::move(l);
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
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(l.due - now).count();
        ms = std::min<int>(ms, int(std::max<long long>(0, wait)));
    }
    return ms;
}

std::vector<LiveStreams::Due> LiveStreams::takeDue()
{
    std::vector<Due> out;
    const auto now = Clock::now();
    for (auto &[id, l] : m_live) {
        // A session that fell far behind skips ahead instead of bursting.
        if (now - l.due > std::chrono::seconds(1))
            l.due = now;
        while (l.due <= now) {
            std::vector<uint8_t> frame = l.loop->frames[l.index];
            media::restampFrame(frame, l.timestampUs, l.sequence++);
            out.push_back({id, QByteArray(reinterpret_cast<const char *>(frame.data()), qsizetype(frame.size()))});
            l.index = (l.index + 1) % l.loop->frames.size();
            l.timestampUs += l.loop->frameDurationUs;
            l.due += std::chrono::microseconds(l.loop->frameDurationUs);
        }
    }
    return out;
}

} // namespace orvadex::emu
