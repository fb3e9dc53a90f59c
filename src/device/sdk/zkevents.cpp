#include "zkevents.h"

#include <QHash>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <mutex>

#include "protocol/bytes.h"

using orvadex::proto::ByteReader;

QFileEvent::QFileEvent(int type, int code, qintptr data, qintptr userValue, int extra)
    : QEvent(QEvent::Type(type)), m_code(code), m_second(data), m_third(-1), m_userValue(userValue), m_extra(extra)
{
    if (code == ZKEvent::kUpgradeRecordCode) {
        // The progress record is 12 bytes: word 4 value, byte 8 code, byte 9 percentage.
        ByteReader r(reinterpret_cast<const void *>(data), data ? 12 : 0);
        r.skip(4);
        const int32_t value = r.i32();
        const int8_t c = int8_t(r.u8());
        const int8_t s = int8_t(r.u8());
        m_code = r.ok() ? c : 0;
        m_second = r.ok() ? s : 0;
        m_third = r.ok() ? value : -1;
    }
}

QAlaramEvent::QAlaramEvent(int type, int code, qintptr userValue, const char *data, int length)
    : QEvent(QEvent::Type(type)), m_code(0), m_userValue(0)
{
    if (data && length >= 0 && length < ZKEvent::kMaxMessagePayload) {
        m_code = code;
        m_userValue = userValue;
        m_payload = QByteArray(data, length);
    }
}

QDevDataEvent::QDevDataEvent(int type, const void *data, int length, qintptr userValue)
    : QEvent(QEvent::Type(type)), m_userValue(0)
{
    if (data && length >= 0 && length < ZKEvent::kMaxDevDataPayload) {
        m_payload = QByteArray(static_cast<const char *>(data), length);
        m_userValue = userValue;
    }
}

namespace {
std::mutex g_pendingFramesMutex;
QHash<const QObject *, int> g_pendingFrames;

struct FrameTarget
{
    QSize size;
    bool keepAspect = false;
    bool deferred = false;
    bool announced = false; // deferred: a picture was told of and is not yet painted
    // The stream stopped: pictures still on their way (a player finishing its frame) are made
    // without joining the pool, which stays empty until the next stream is bound.
    bool released = false;
    std::vector<QImage> pool;
};
// Guarded by g_pendingFramesMutex.
QHash<const QObject *, FrameTarget> g_frameTargets;

// Frames waiting in the queue, the one being filled and the one shown, with one to spare.
constexpr size_t kFramePoolSize = QRGBImageEvent::kMaxPendingFrames + 3;

QSize fittedSize(const FrameTarget &target, int width, int height)
{
    QSize out = target.size;
    if (target.keepAspect && width > 0 && height > 0)
        out = QSize(width, height).scaled(target.size, Qt::KeepAspectRatio);
    // An odd width makes the scaler interpolate chroma at every column, three to four times the
    // cost of an even one: the picture is made one column narrower and drawn unscaled instead.
    return QSize(std::max(2, out.width() & ~1), std::max(2, out.height()));
}

// An RGB32 image whose rows hold whole groups of 8 pixels: the player's scaler writes such rows
// in one pass, where a row of another width goes through a buffer and is copied.
QImage paddedImage(QSize size)
{
    if (size.isEmpty() || size.width() > (1 << 16) || size.height() > (1 << 16))
        return QImage();
    const qsizetype stride = qsizetype((size.width() + 7) & ~7) * 4;
    void *pixels = std::aligned_alloc(64, size_t((stride * size.height() + 63) & ~qsizetype(63)));
    if (!pixels)
        return QImage();
    return QImage(static_cast<uchar *>(pixels), size.width(), size.height(), stride, QImage::Format_RGB32,
                  [](void *p) { std::free(p); }, pixels);
}

// A free image of the size from the receiver's pool, or a null one. Called with
// g_pendingFramesMutex held.
QImage freePooledImage(const FrameTarget &target, QSize size)
{
    for (const QImage &candidate : target.pool)
        if (candidate.size() == size && candidate.isDetached())
            return candidate;
    return QImage();
}

// A new image joins the receiver's pool. Room is made from an image nobody holds any more (given
// to dropped, to be freed once the lock is let go), else the pool stays as it is. Called with
// g_pendingFramesMutex held.
void joinPool(FrameTarget &target, const QImage &image, QImage *dropped)
{
    if (target.pool.size() >= kFramePoolSize) {
        const auto freeOne = std::find_if(target.pool.begin(), target.pool.end(),
                                          [](const QImage &i) { return i.isDetached(); });
        if (freeOne == target.pool.end())
            return;
        *dropped = std::move(*freeOne);
        target.pool.erase(freeOne);
    }
    target.pool.push_back(image);
}
} // namespace

void FrameTargets::set(const QObject *receiver, QSize size, bool keepAspect, bool deferred)
{
    if (!receiver)
        return;
    std::lock_guard lock(g_pendingFramesMutex);
    if (size.width() < 2 || size.height() < 2) {
        g_frameTargets.remove(receiver);
        return;
    }
    FrameTarget &target = g_frameTargets[receiver];
    target.size = size;
    target.keepAspect = keepAspect;
    if (target.deferred != deferred) {
        target.deferred = deferred;
        target.announced = false;
        if (deferred)
            target.pool.clear(); // images in use stay alive with their holders
    }
}

void FrameTargets::pictureTaken(const QObject *receiver)
{
    std::lock_guard lock(g_pendingFramesMutex);
    const auto it = g_frameTargets.find(receiver);
    if (it != g_frameTargets.end())
        it->announced = false;
}

void FrameTargets::remove(const QObject *receiver)
{
    std::lock_guard lock(g_pendingFramesMutex);
    g_frameTargets.remove(receiver);
}

void FrameTargets::releasePool(const QObject *receiver)
{
    std::lock_guard lock(g_pendingFramesMutex);
    const auto it = g_frameTargets.find(receiver);
    if (it != g_frameTargets.end()) {
        it->pool = {};
        it->released = true;
    }
}

void FrameTargets::resumePool(const QObject *receiver)
{
    std::lock_guard lock(g_pendingFramesMutex);
    const auto it = g_frameTargets.find(receiver);
    if (it != g_frameTargets.end())
        it->released = false;
}

int FrameTargets::pooledImages(const QObject *receiver)
{
    std::lock_guard lock(g_pendingFramesMutex);
    if (receiver)
        return int(g_frameTargets.value(receiver).pool.size());
    qsizetype n = 0;
    for (const FrameTarget &target : std::as_const(g_frameTargets))
        n += qsizetype(target.pool.size());
    return int(n);
}

QSize FrameTargets::outputSize(const QObject *receiver, int width, int height)
{
    std::lock_guard lock(g_pendingFramesMutex);
    const auto it = g_frameTargets.constFind(receiver);
    return it == g_frameTargets.constEnd() ? QSize(width, height) : fittedSize(*it, width, height);
}

QRGBImageEvent::QRGBImageEvent(QObject *receiver, int width, int height)
    : QEvent(QEvent::Type(ZKEvent::Frame)), m_receiver(receiver), m_image(width, height, QImage::Format_RGB32)
{
    std::lock_guard lock(g_pendingFramesMutex);
    ++g_pendingFrames[m_receiver];
}

QRGBImageEvent::QRGBImageEvent(QObject *receiver, const QImage &pooled)
    : QEvent(QEvent::Type(ZKEvent::Frame)), m_receiver(receiver), m_image(pooled), m_atTarget(true)
{
    // Counted by create(), which holds the lock.
}

QRGBImageEvent::QRGBImageEvent(QObject *receiver, QSize size)
    : QEvent(QEvent::Type(ZKEvent::Frame)), m_receiver(receiver), m_atTarget(true), m_deferredSize(size)
{
    // Counted by create(), which holds the lock.
}

QRGBImageEvent::~QRGBImageEvent()
{
    std::lock_guard lock(g_pendingFramesMutex);
    auto it = g_pendingFrames.find(m_receiver);
    if (it != g_pendingFrames.end() && --it.value() <= 0)
        g_pendingFrames.erase(it);
}

QRGBImageEvent *QRGBImageEvent::create(QObject *receiver, int width, int height)
{
    QImage made, dropped; // allocated and freed outside the lock
    {
        std::unique_lock lock(g_pendingFramesMutex);
        if (g_pendingFrames.value(receiver) >= kMaxPendingFrames)
            return nullptr;
        auto it = g_frameTargets.find(receiver);
        if (it != g_frameTargets.end() && it->deferred) {
            if (it->announced)
                return nullptr;
            auto *event = new (std::nothrow) QRGBImageEvent(receiver, fittedSize(*it, width, height));
            if (event) {
                it->announced = true;
                ++g_pendingFrames[receiver];
            }
            return event;
        }
        if (it != g_frameTargets.end()) {
            const QSize size = fittedSize(*it, width, height);
            QImage image = it->released ? QImage() : freePooledImage(*it, size);
            if (image.isNull()) {
                // Every player and the GUI thread (for each frame it frees) take this lock: a
                // new picture's memory, which on a busy machine can take long to map, is
                // allocated without it.
                lock.unlock();
                made = paddedImage(size);
                if (made.isNull())
                    return nullptr;
                lock.lock();
                it = g_frameTargets.find(receiver);
                if (it != g_frameTargets.end() && !it->deferred && !it->released
                    && fittedSize(*it, width, height) == size)
                    joinPool(*it, made, &dropped);
                image = made;
            }
            auto *event = new (std::nothrow) QRGBImageEvent(receiver, image);
            if (event)
                ++g_pendingFrames[receiver];
            return event;
        }
    }
    return new (std::nothrow) QRGBImageEvent(receiver, width, height);
}

QQueryLogEvent::QQueryLogEvent(QObject *receiver, const char *data, int length)
    : QEvent(QEvent::Type(ZKEvent::QueryLog)), m_receiver(nullptr)
{
    if (length < 0)
        m_status = Status::Failed;
    else if (length >= ZKEvent::kMaxMessagePayload)
        m_status = Status::TooLarge;
    else if (data && length > 0) {
        m_receiver = receiver;
        m_payload = QByteArray(data, length);
    }
}

QQueryLogEvent::QQueryLogEvent(QObject *receiver, const QByteArray &payload, Status status)
    : QEvent(QEvent::Type(ZKEvent::QueryLog)), m_receiver(receiver), m_payload(payload), m_status(status)
{
}
