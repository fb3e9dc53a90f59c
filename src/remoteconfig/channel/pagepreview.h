#pragma once
// The live picture of one channel inside a configuration page: the preview area the player
// renders into, starting and stopping the preview, the draw callback that paints the page's
// overlay on every rendered picture, and the choice of stream and buffering.
#include <QImage>
#include <QVector>
#include <QWidget>

#include <atomic>
#include <cstdint>

class QPainter;
class QZKFactory;
struct PlayContext;
struct ZKChannelStatus;

// Shows the pictures the player delivers. It fills the preview area and lets the mouse through,
// so the page's event filter on the area sees every press.
class PreviewSurface : public QWidget
{
    Q_OBJECT
public:
    explicit PreviewSurface(QWidget *area);
    ~PreviewSurface() override;

    void showPicture(const QImage &picture);
    void clear();
    const QImage &picture() const { return m_picture; }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QImage m_picture;
};

class PagePreview
{
public:
    // Device space of the coordinates the parameter records carry.
    static constexpr int kDeviceWidth = 704;
    static constexpr int kDeviceHeight = 576;
    // Stream codes and buffering codes of a preview request.
    static constexpr int kMainStream = 0;
    static constexpr int kSubStream = 1;
    static constexpr int kBuffer500Ms = 3;
    static constexpr int kBuffer100Ms = 7;
    static constexpr int kBuffer200Ms = 8;
    // Function bit (status word at 44) of a channel that previews its sub-stream.
    static constexpr uint32_t kPreviewSubStreamBit = 0x2;

    struct StreamChoice
    {
        int stream = kSubStream;
        int buffering = kBuffer500Ms;
        bool operator==(const StreamChoice &o) const { return stream == o.stream && buffering == o.buffering; }
    };
    // Stream and buffering of the privacy zone page: classic devices the sub-stream at 500 ms;
    // newer ones the sub-stream at 200 ms unless the channel's status says it previews the main
    // stream (then 100 ms). No status array counts as the sub-stream.
    static StreamChoice channelStream(int kind, uint8_t byte244, const QVector<ZKChannelStatus> *states, int channel);
    // The region-of-interest page: channel 0, sub-stream at 200 ms, on every device.
    static StreamChoice cameraStream() { return {kSubStream, kBuffer200Ms}; }

    // The page's overlay, painted on the rendered picture in preview-area pixels.
    using DrawFunction = void (*)(void *painter, int width, int height, void *user, int x, int y);

    // area: the page's preview area, painted the grey of an idle preview.
    explicit PagePreview(QWidget *area);
    ~PagePreview();
    PagePreview(const PagePreview &) = delete;
    PagePreview &operator=(const PagePreview &) = delete;

    // Starts the channel's stream into the area and registers draw with user as its user value.
    // Nothing when a preview runs or without a handle; false when the device refused.
    bool start(QZKFactory *handle, QObject *owner, int channel, StreamChoice choice, DrawFunction draw, void *user);
    // Stops a running preview; the draw callback goes with the player.
    void stop(QZKFactory *handle);
    // Asks the player to paint its last picture again, which runs the draw callback.
    void repaint(QZKFactory *handle);

    // Read by the render thread.
    bool isPreviewing() const { return m_previewing.load(); }
    int channel() const { return m_channel; }
    PlayContext *context() const { return m_context; }
    QWidget *area() const { return m_area; }
    PreviewSurface *surface() const { return m_surface; }

    static void paintIdleGrey(QWidget *area);

private:
    QWidget *m_area;
    PreviewSurface *m_surface;
    PlayContext *m_context = nullptr;
    std::atomic<bool> m_previewing{false};
    int m_channel = -1;
};
