#pragma once
// Custom events by which SDK callbacks reach their receivers on the GUI thread. Each event
// owns a copy of its payload.
#include <QtCore/QByteArray>
#include <QtCore/QEvent>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <utility>

struct PlayContext;

namespace ZKEvent {
enum Type {
    Connect = 1000,
    SearchHit = 1001,
    ConnectExtra = 1002,
    RecordEntry = 1003,
    RecordSummary = 1004,
    PlayMessage = 1005,
    DeviceMessage = 1006,
    UpgradeProgress = 1007,
    DownloadProgress = 1008,
    Frame = 1009,
    RemoteReply = 1010,
    TalkNoData = 1011,
    CrossDay = 1012,
    IdLogin = 1013,
    P2PLogin = 1014,
    Analysis = 1015,
    PlayStatus = 1016,
    QueryLog = 1017,
    DrawRect = 1018,
    PreviewStatus = 1019,
    PreviewPlayMessage = 1020,
    RecordError = 1021,
};
constexpr int kMaxMessagePayload = 1048576; // alarm, analysis and log payloads stay below
constexpr int kMaxDevDataPayload = 1024;    // search hits and record entries stay below
constexpr int kUpgradeRecordCode = 402;
} // namespace ZKEvent

class QConnectEvent : public QEvent
{
public:
    QConnectEvent(int type, int code, qintptr userValue) : QEvent(QEvent::Type(type)), m_code(code), m_userValue(userValue) {}
    int code() const { return m_code; }
    qintptr userValue() const { return m_userValue; }

private:
    int m_code;
    qintptr m_userValue;
};

class QFileEvent : public QEvent
{
public:
    // For code 402 data points at the SDK's progress record (signed byte 8 -> code, signed
    // byte 9 -> second word, word 4 -> third word); otherwise data is a plain value.
    QFileEvent(int type, int code, qintptr data, qintptr userValue, int extra);
    int code() const { return m_code; }
    qintptr second() const { return m_second; }
    int third() const { return m_third; }
    qintptr userValue() const { return m_userValue; }
    int extra() const { return m_extra; }

private:
    int m_code;
    qintptr m_second;
    int m_third;
    qintptr m_userValue;
    int m_extra;
};

// Device message, remote-command reply: a copy of the payload below 1 MiB, else nothing.
class QAlaramEvent : public QEvent
{
public:
    QAlaramEvent(int type, int code, qintptr userValue, const char *data, int length);
    int code() const { return m_code; }
    qintptr userValue() const { return m_userValue; }
    const QByteArray &payload() const { return m_payload; }
    int length() const { return int(m_payload.size()); }

private:
    int m_code;
    qintptr m_userValue;
    QByteArray m_payload;
};

class QInAnalysisEvent : public QAlaramEvent
{
public:
    using QAlaramEvent::QAlaramEvent;
};

// Search hits and record entries: a copy below 1024 bytes, else nothing.
class QDevDataEvent : public QEvent
{
public:
    QDevDataEvent(int type, const void *data, int length, qintptr userValue);
    const QByteArray &payload() const { return m_payload; }
    int length() const { return int(m_payload.size()); }
    qintptr userValue() const { return m_userValue; }

private:
    QByteArray m_payload;
    qintptr m_userValue;
};

// Where a frame receiver shows its pictures. Frames for a receiver with a target are converted
// straight to that size (fitted into it when keepAspect) into images of a small pool of its own,
// so a steady stream allocates nothing and the pane draws the picture without scaling it again.
// Set on the GUI thread as the receiver's size changes, read on the player's threads.
// A deferred receiver converts its pictures itself when it paints them: its frames come without
// pixels, and while one it was told of is not yet painted further pictures are skipped, so the
// player counts as shown only pictures that reach the screen.
namespace FrameTargets {
void set(const QObject *receiver, QSize size, bool keepAspect, bool deferred = false);
// A deferred receiver painted (or dropped) the picture it was told of and takes the next one.
void pictureTaken(const QObject *receiver);
// Also releases the receiver's pooled images; call it before the receiver goes.
void remove(const QObject *receiver);
// Lets go of the receiver's pooled images and keeps its target: a pane whose stream stopped
// holds no pictures while it waits (images still held elsewhere stay with their holders).
void releasePool(const QObject *receiver);
// The receiver's next stream is bound: its pictures are pooled again.
void resumePool(const QObject *receiver);
// Images in the receiver's pool; every receiver's together for null.
int pooledImages(const QObject *receiver = nullptr);
// The size a picture of width x height goes out at for the receiver (the picture's own size
// without a target).
QSize outputSize(const QObject *receiver, int width, int height);
} // namespace FrameTargets

class QRGBImageEvent : public QEvent
{
public:
    QRGBImageEvent(QObject *receiver, int width, int height);
    QRGBImageEvent(QObject *receiver, const QImage &pooled);
    // A picture the receiver converts itself, at size.
    QRGBImageEvent(QObject *receiver, QSize size);
    ~QRGBImageEvent() override;
    QRGBImageEvent(const QRGBImageEvent &) = delete;
    QRGBImageEvent &operator=(const QRGBImageEvent &) = delete;
    // A new frame event for the receiver, or null while kMaxPendingFrames of its frames still
    // wait in the event queue: a receiver that falls behind gets fewer pictures instead of an
    // ever-growing queue.
    static QRGBImageEvent *create(QObject *receiver, int width, int height);
    static constexpr int kMaxPendingFrames = 3;
    QObject *receiver() const { return m_receiver; }
    qintptr userValue() const { return m_userValue; }
    int flags() const { return m_flags; }
    void setDelivery(int flags, qintptr userValue) { m_flags = flags; m_userValue = userValue; }
    QImage image() const { return m_image; }
    QImage &pixels() { return m_image; }
    // The image is of the receiver's target size, not of the picture's own.
    bool atTargetSize() const { return m_atTarget; }
    // No pixels: the receiver converts the player's last picture itself, at deferredSize().
    bool isDeferred() const { return !m_deferredSize.isEmpty(); }
    QSize deferredSize() const { return m_deferredSize; }
    // Where the library writes: the image's bytes without detaching it from its pool.
    uchar *writablePixels() { return const_cast<uchar *>(std::as_const(m_image).constBits()); }

private:
    QObject *m_receiver;
    qintptr m_userValue = 0;
    QImage m_image;
    int m_flags = 0;
    bool m_atTarget = false;
    QSize m_deferredSize;
};

class QTalkEvent : public QConnectEvent
{
public:
    using QConnectEvent::QConnectEvent;
};

class QPlayEvent : public QConnectEvent
{
public:
    using QConnectEvent::QConnectEvent;
};

class QCrossDayEvent : public QEvent
{
public:
    QCrossDayEvent(int code, PlayContext *context) : QEvent(QEvent::Type(ZKEvent::CrossDay)), m_code(code), m_context(context) {}
    int code() const { return m_code; }
    PlayContext *context() const { return m_context; }

private:
    int m_code;
    PlayContext *m_context;
};

// The local record file of a stream cannot be written (a full disk, a folder that refuses it):
// the player wrote nothing more into it. Posted to the stream's status receiver.
class QRecordErrorEvent : public QEvent
{
public:
    QRecordErrorEvent(PlayContext *context, const QString &reason, int systemError)
        : QEvent(QEvent::Type(ZKEvent::RecordError)), m_context(context), m_reason(reason), m_systemError(systemError)
    {
    }
    PlayContext *context() const { return m_context; }
    const QString &reason() const { return m_reason; }
    // The system's error number (ENOSPC for a full disk), 0 when not known.
    int systemError() const { return m_systemError; }

private:
    PlayContext *m_context;
    QString m_reason;
    int m_systemError;
};

class QQueryLogEvent : public QEvent
{
public:
    // Failed: the device refused the query or its answer was unreadable (a negative length).
    // TooLarge: the answer was too long for an event and arrives without its bytes.
    enum class Status { Ok, Failed, TooLarge };

    QQueryLogEvent(QObject *receiver, const char *data, int length);
    QQueryLogEvent(QObject *receiver, const QByteArray &payload, Status status);
    QObject *receiver() const { return m_receiver; }
    const QByteArray &payload() const { return m_payload; }
    int length() const { return int(m_payload.size()); }
    Status status() const { return m_status; }

private:
    QObject *m_receiver;
    QByteArray m_payload;
    Status m_status = Status::Ok;
};

class QRMDrawRectEvent : public QEvent
{
public:
    QRMDrawRectEvent() : QEvent(QEvent::Type(ZKEvent::DrawRect)) {}
};

class QPreviewStatus : public QEvent
{
public:
    QPreviewStatus(int type, int status) : QEvent(QEvent::Type(type)), m_status(status) {}
    int status() const { return m_status; }

private:
    int m_status;
};
