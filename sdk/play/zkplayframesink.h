#pragma once

#include "zkplay.h"

#include <QImage>

#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

// A render surface without a window: receives the pictures of a play instance through the frame
// callbacks and keeps only the newest one (a slot, not a queue, so a slow reader never makes
// pictures pile up). Pictures wider than 700 and lower than 300 pixels are stretched to a height
// of 576, as the console shows them.
class ZKPlayFrameSink
{
public:
    struct Picture
    {
        QImage image;
        unsigned int flags = 0;
        void *userValue = nullptr;
        std::chrono::steady_clock::time_point arrived;
        quint64 sequence = 0;
    };

    ZKPlayFrameSink() = default;
    ZKPlayFrameSink(const ZKPlayFrameSink &) = delete;
    ZKPlayFrameSink &operator=(const ZKPlayFrameSink &) = delete;

    // The callback record to hand to ZKPlayImageCallback.
    ZKPlayFrameCallbacks callbacks(unsigned int playFlags = 0, void *statusReceiver = nullptr);

    // Called on the library's thread after each stored picture (optional).
    void setOnPicture(std::function<void(const Picture &)> f);
    // Refuse buffers from now on (the library then skips pictures).
    void setRefuse(bool refuse);

    Picture latest() const;
    quint64 count() const;
    // Size asked for by the library for the last picture, before any stretching.
    QSize decodedSize() const;

    static QSize displaySize(int width, int height);

private:
    static int allocate(int width, int height, void *receiver, ZKPlayFrameBuffer *buffer);
    static void complete(void *token, unsigned int flags, int unused, void *userValue);

    mutable std::mutex m_mutex;
    Picture m_latest;
    quint64 m_count = 0;
    QSize m_decodedSize;
    bool m_refuse = false;
    std::function<void(const Picture &)> m_onPicture;
    // Picture buffers handed out before; one no longer referenced elsewhere is used again, so a
    // steady stream allocates nothing.
    std::vector<QImage> m_pool;
};
