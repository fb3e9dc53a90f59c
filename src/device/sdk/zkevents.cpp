#include "zkevents.h"

#include <QHash>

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
} // namespace

QRGBImageEvent::QRGBImageEvent(QObject *receiver, int width, int height)
    : QEvent(QEvent::Type(ZKEvent::Frame)), m_receiver(receiver), m_image(width, height, QImage::Format_RGB32)
{
    std::lock_guard lock(g_pendingFramesMutex);
    ++g_pendingFrames[m_receiver];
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
    {
        std::lock_guard lock(g_pendingFramesMutex);
        if (g_pendingFrames.value(receiver) >= kMaxPendingFrames)
            return nullptr;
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
