/*
 * Supplies pixel buffers to the play library and keeps the newest finished picture for readers on
 * other threads. allocate takes a free image from a small pool and passes it along as a token;
 * complete turns that token back into a picture, stretches it if needed, stores it and tells the
 * listener. One mutex guards the state shared by both callbacks and the readers.
 */
#include "zkplayframesink.h"

namespace {

constexpr int kStretchMinWidth = 700;
constexpr int kStretchMaxHeight = 300;
constexpr int kStretchHeight = 576;
constexpr size_t kPoolSize = 4;

// Holds its own image reference, so the pixels stay valid even if the pool drops the entry before
// completion.
struct PendingPicture
{
    ZKPlayFrameSink *sink;
    QImage image;
};

} // namespace

// The record carries a raw pointer to this sink, so the sink must outlive the last callback made
// with it.
ZKPlayFrameCallbacks ZKPlayFrameSink::callbacks(unsigned int playFlags, void *statusReceiver)
{
    ZKPlayFrameCallbacks c{};
    c.alloc = &ZKPlayFrameSink::allocate;
    c.done = &ZKPlayFrameSink::complete;
    c.playFlags = playFlags;
    c.frameReceiver = this;
    c.statusReceiver = statusReceiver;
    return c;
}

void ZKPlayFrameSink::setOnPicture(std::function<void(const Picture &)> f)
{
    std::lock_guard lock(m_mutex);
    m_onPicture = std::move(f);
}

void ZKPlayFrameSink::setRefuse(bool refuse)
{
    std::lock_guard lock(m_mutex);
    m_refuse = refuse;
}

ZKPlayFrameSink::Picture ZKPlayFrameSink::latest() const
{
    std::lock_guard lock(m_mutex);
    return m_latest;
}

quint64 ZKPlayFrameSink::count() const
{
    std::lock_guard lock(m_mutex);
    return m_count;
}

QSize ZKPlayFrameSink::decodedSize() const
{
    std::lock_guard lock(m_mutex);
    return m_decodedSize;
}

QSize ZKPlayFrameSink::displaySize(int width, int height)
{
    // Both comparisons are strict: 704x288 becomes 704x576, while 700x288 and 704x300 stay as they
    // are.
    if (width > kStretchMinWidth && height < kStretchMaxHeight)
        return QSize(width, kStretchHeight);
    return QSize(width, height);
}

int ZKPlayFrameSink::allocate(int width, int height, void *receiver, ZKPlayFrameBuffer *buffer)
{
    auto *sink = static_cast<ZKPlayFrameSink *>(receiver);
    if (!sink || !buffer || width <= 0 || height <= 0)
        return -1;
    QImage image;
    {
        std::lock_guard lock(sink->m_mutex);
        if (sink->m_refuse)
            return -1;
        sink->m_decodedSize = QSize(width, height);
        for (QImage &candidate : sink->m_pool) {
            // Detached means only the pool still refers to the image; one being filled, stored as
            // latest or held by a reader is passed over.
            if (candidate.width() == width && candidate.height() == height && candidate.isDetached()) {
                image = candidate;
                break;
            }
        }
        if (image.isNull()) {
            image = QImage(width, height, QImage::Format_RGB32);
            if (sink->m_pool.size() >= kPoolSize)
                sink->m_pool.erase(sink->m_pool.begin());
            sink->m_pool.push_back(image);
        }
    }
    auto *pending = new PendingPicture{sink, image};
    image = QImage();
    if (pending->image.isNull()) {
        delete pending;
        return -1;
    }
    // The pool keeps a reference, so bits() would detach: write through the shared data, which
    // nobody else reads while the library fills it.
    buffer->pixels = const_cast<uint8_t *>(pending->image.constBits());
    buffer->token = pending;
    return 0;
}

void ZKPlayFrameSink::complete(void *token, unsigned int flags, int, void *userValue)
{
    auto *pending = static_cast<PendingPicture *>(token);
    if (!pending)
        return;
    ZKPlayFrameSink *sink = pending->sink;
    Picture picture;
    const QSize shown = displaySize(pending->image.width(), pending->image.height());
    picture.image = shown == pending->image.size()
                        ? std::move(pending->image)
                        : pending->image.scaled(shown, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    delete pending;
    picture.flags = flags;
    picture.userValue = userValue;
    picture.arrived = std::chrono::steady_clock::now();
    std::function<void(const Picture &)> onPicture;
    {
        std::lock_guard lock(sink->m_mutex);
        // Numbering starts at 1, so a jump between two reads of latest tells how many pictures
        // were replaced unseen.
        picture.sequence = ++sink->m_count;
        sink->m_latest = picture;
        onPicture = sink->m_onPicture;
    }
    // Called on a copy after unlocking, so the listener may call latest or setOnPicture without
    // deadlock.
    if (onPicture)
        onPicture(picture);
}
