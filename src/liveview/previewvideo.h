#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QMutex>
#include <QPoint>
#include <QPointer>
#include <QVector>
#include <QWidget>

#include <atomic>

class QTimer;
#include <cstdint>

struct PlayContext;
class QPainter;
class QRGBImageEvent;
class QRecordErrorEvent;
class QZKFactory;
class ZKDevice;
class ZKGroupChannel;
class ZKGroupDevice;
class ZKVideoScreen;
struct PreviewRequest;

// Colour record of a channel (device parameter type 508).
struct PreviewColorParam
{
    int32_t size = 16;
    int32_t selector = 0;
    uint8_t hue = 0;
    uint8_t brightness = 0;
    uint8_t contrast = 0;
    uint8_t saturation = 0;
    uint8_t defaultFlag = 0;
    uint8_t sharpness = 0;
    uint8_t range = 0;
    uint8_t zero = 0;
};
static_assert(sizeof(PreviewColorParam) == 16, "the colour record is 16 bytes");

// Switch of a device's composite zero channel.
struct ZeroChannelSwitchCmd
{
    int32_t size = 32;
    uint8_t one = 1;
    uint8_t mode = 0; // 1 one channel alone, 0 the composite
    uint8_t channel = 0;
    uint8_t rest[25] = {};
};
static_assert(sizeof(ZeroChannelSwitchCmd) == 32, "the zero-channel command is 32 bytes");

// Render surface of a pane: shows the newest picture the player delivered.
class VideoScreen : public QWidget
{
    Q_OBJECT
public:
    explicit VideoScreen(QWidget *parent);
    void bind(QZKFactory *handle, PlayContext *record);
    void clear();
    void reattach(PlayContext *record);
    bool isBound() const { return m_bound; }
    PlayContext *playRecord() const { return m_record; }
    // A picture was announced but not painted yet (a hidden pane paints nothing).
    bool awaitsPaint() const { return m_deferredUnpainted; }
    // Takes the picture (shared, not copied) and schedules a repaint.
    void showPicture(const QImage &picture);
    // The player has a new picture of size for a pane that converts it when painting; false
    // when the pane shows nothing (the picture is then the caller's to give back).
    bool showDeferred(QSize size);
    // The picture shown; of a pane that converts when painting, the player's last one converted now.
    QImage picture() const;
    bool showsDeferred() const { return !m_deferredSize.isEmpty(); }
    // Panes at least this large (device pixels) convert their pictures when painting them,
    // straight into the window's image; smaller ones get them converted on the player threads,
    // where the picture just decoded is still in the core's cache (for the sixteen panes of a
    // full-screen grid that costs less than converting a cold picture on the GUI thread, and
    // copying so small a picture is cheap).
    static constexpr int kDeferMinWidth = 400;
    static constexpr int kDeferMinHeight = 300;
    void setTrueAspect(bool on);
    bool hasLogo() const { return m_logo; }
    // Where the picture is drawn inside the surface.
    QRect pictureRect() const;
    // Why the stream of the pane ended, written over the dark pane until the operator acts.
    void setReason(const QString &text);
    const QString &reason() const { return m_reason; }

    ~VideoScreen() override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Pictures for the pane (the parent receives the frames) come at the size drawn.
    void publishTarget();
    void paintDeferred(QPainter &painter, const QRect &target, const QRegion &region);

    QZKFactory *m_handle = nullptr;
    PlayContext *m_record = nullptr;
    bool m_bound = false;
    bool m_logo = false;
    bool m_trueAspect = false;
    QImage m_picture;
    QSize m_deferredSize;            // the player's last picture, converted at paint time
    bool m_deferredUnpainted = false; // the player waits for it to be painted
    QImage m_frame;                  // where it is converted when it cannot go to the window
    QString m_reason;
};

// One live pane: binds a channel, plays its live stream and does everything the operator does
// with one live picture.
class PreviewVideo : public QWidget
{
    Q_OBJECT
public:
    // What a start asks of the device, from the channel and its device.
    struct PreviewPlan
    {
        bool videoLoss = false;
        int channel = 0;    // request channel
        int stream = 0;     // 0 main, 1 sub, 2 mobile, 4 zero channel
        int buffering = 3;
        int storedStream = 0; // written back to the channel
    };
    // What the start depends on, read from the channel and its device.
    struct PreviewFacts
    {
        int channelNo = 0;
        int requestedStream = 0;
        bool zeroChannelDevice = false;
        int deviceKind = 0;
        int infoByte244 = 0;
        bool hasStatus = false; // the channel has a status record
        bool videoLoss = false;
        uint32_t abilities = 0; // bit 0 main, bit 1 sub, bit 2 mobile
    };
    struct ZeroChannelAction
    {
        bool command = false;
        int mode = 0;
        int channel = 0;
        bool toggle = false;
    };
    static constexpr int kZeroChannelNo = 200;
    static constexpr int kEmptyTile = 32;
    static constexpr int kMinZoomSide = 10;
    static constexpr int kDragThreshold = 4;
    static constexpr int kRuleWidth = 704;
    static constexpr int kRuleHeight = 576;
    // A playing stream that yields no picture for this long is ended as a lost stream.
    static constexpr int kDefaultPictureTimeoutMs = 10000;
    // A pane waiting for its device tries its stream again this often while the device is online.
    static constexpr int kDefaultResumeRetryMs = 3000;
    static constexpr int kMaxResumeRetryMs = 30000;

    PreviewVideo(QObject *owner, QWidget *parent);
    ~PreviewVideo() override;

    // Pure rules, exposed for tests.
    static PreviewFacts previewFacts(const ZKGroupChannel *channel, const ZKDevice *device, int requestedStream);
    static PreviewPlan planPreview(const PreviewFacts &facts);
    // New zoom area from a normalised selection on a surface of ws x hs; false keeps the old.
    static bool mapZoom(int zoom[4], const int selection[4], int ws, int hs);
    static int zeroChannelTileAt(int tiles, QSize pane, QPoint press);
    static ZeroChannelAction zeroChannelAction(int tiles, int singleFlag, bool notEnlarged, int tileChannel);
    static int32_t colorSelector(int channel);
    static int recordKindForSetting(int recordType);
    // For every pane; tests shorten it.
    static void setPictureTimeout(int milliseconds);
    static int pictureTimeout();
    static void setResumeRetry(int milliseconds);
    static int resumeRetry();

    void setChannel(ZKGroupChannel *channel);
    void stopPlaying(bool keepChannel);
    ZKGroupChannel *channel() const;
    QObject *ownerFrame() const { return m_owner; }
    void setVideoLoss(bool lost);
    void switchZeroChannelMode(bool notEnlarged);
    void getVideoColor(uint8_t *colour, uint8_t *brightness, uint8_t *contrast, uint8_t *saturation,
                       uint8_t *sharpness, uint8_t *rangeCode);
    void setVideoColor(uint8_t colour, uint8_t brightness, uint8_t contrast, uint8_t saturation, uint8_t sharpness,
                       int defaultFlag);
    // Map and alarm preview window.
    void bindChannel(ZKGroupChannel *channel);
    // A channel set, possibly deleted since (channel() is then null).
    bool isBound() const { return m_bound; }
    void startPreview();
    void stopPreview();

    void setGrid(ZKVideoScreen *grid) { m_grid = grid; }
    ZKVideoScreen *grid() const { return m_grid; }
    VideoScreen *videoScreen() const { return m_screen; }
    bool isPlaying() const { return m_playing; }
    // Why the last stream ended, shown in the pane until the operator acts; empty when none.
    QString endReason() const;
    void clearEndReason();
    // The stream was lost with its device: the pane keeps its channel and plays it again by
    // itself once the device is back (until its first picture it still counts as waiting).
    bool isWaitingForDevice() const { return m_waiting; }
    // A pane waiting for its device starts its stream again if the device is back.
    void tryResume();
    // A cell given a channel whose device is away (or just back, its channels not yet shown
    // online) keeps it and plays once the device is there; false when the pane does not wait.
    bool awaitDevice();
    // The device's session goes only to come back: a pane of a grid cell that plays or waits
    // waits for it (true); false leaves the pane to be stopped.
    bool waitForSessionRetry();
    bool isRecording() const { return m_recording; }
    bool isSoundOn() const { return m_soundOn; }
    bool isSoundHeld() const { return m_soundHeld; }
    bool isZooming() const { return m_zooming; }
    PlayContext *playRecord() const { return m_record; }
    int playInstance() const;
    QZKFactory *handle() const { return m_handle; }
    int streamCode() const { return m_streamCode; }
    bool trueAspect() const { return m_trueAspect; }
    void setTrueAspect(bool on);
    const QString &recordFilePath() const { return m_recordPath; }
    // Ends a running recording for a reason of the console's own; the notice names the channel.
    void stopRecording(const QString &reason);
    QPoint lastPressPoint() const { return m_lastPress; }
    void zoomArea(int out[4]) const;

signals:
    void videoStatusChanged();

public slots:
    void play();
    void stop();
    void zoom();
    void capture();
    void record();
    void switchRecord();
    void openOrCloseSound();
    void openSound();
    void closeSound();
    void openSoundSwitchVideo();
    void closeSoundSwitchVideo();
    void setMainStream(int code);
    void deviceLoginState(bool ok);
    void notifyvideolossState(int channel, bool lost);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void customEvent(QEvent *event) override;

private:
    void recordFileFailed(const QRecordErrorEvent *failure);
    bool finishRecording();
    // "device/channel" as notices name it.
    QString channelTitle() const;
    static void drawRules(void *painter, int w, int h, void *user, int mx, int my);
    static void drawZoomRect(void *painter, int w, int h, void *user, int mx, int my);
    void refreshVideoColor();
    void handleZeroChannelReply(const QByteArray &reply);
    void handleFrame(QRGBImageEvent *event);
    // Points the pane at a channel (or none) and stops it if the tree deletes that channel.
    void watchChannel(ZKGroupChannel *channel);
    // A member slot, so that watching the same channel again adds no second connection.
    void channelDeleted();
    void stopOwnerCell();
    void stopForResourceShortage();
    // Reports the end of the stream with the text and stops the pane's cell.
    void endStream(int textId);
    // A pane of a grid cell keeps its channel when the stream goes with the device.
    bool waitsForDevice() const;
    void waitForDevice();
    void endWait();
    // Starts the stream; answerLater: without waiting on the GUI thread for the device's answer.
    void startStream(bool answerLater);
    QString streamEndText(int textId) const;
    // Shows the stream end's notice: the named ones gathered with other panes' ends of the kind.
    void tellStreamEnd(int textId, const QString &text);
    void watchPictures(bool on);
    void checkPictures();
    void refreshRules();
    void resetZoom();
    void connectDevice(ZKDevice *device);
    // Frees the pane's stream and player, through its session while that still lives.
    void endStreamOf(int deviceStatus);

    // Zoom selection, read by the drawing callback on the player's thread.
    std::atomic<int> m_drag[4] = {0, 0, -1, -1};
    std::atomic<bool> m_dragging{false};
    std::atomic<int> m_surfaceWidth{1};
    std::atomic<int> m_surfaceHeight{1};
    int m_zoom[4] = {0, 0, -1, -1};
    bool m_playing = false;
    VideoScreen *m_screen = nullptr;
    ZKVideoScreen *m_grid = nullptr;
    // The tree's objects can go while a pane still shows them: the pointers clear themselves.
    QPointer<ZKGroupDevice> m_groupDevice;
    QPointer<ZKGroupChannel> m_channel;
    bool m_bound = false;
    QObject *m_owner = nullptr;
    QPointer<ZKDevice> m_device;
    bool m_recording = false;
    bool m_keepChannel = false;
    bool m_soundOn = false;
    bool m_soundHeld = false;
    bool m_zooming = false;
    bool m_drawsRules = false;
    int m_channelNo = 0;
    int m_factoryType = -1;
    bool m_notEnlarged = true;
    int16_t m_streamCode = 0;
    QZKFactory *m_handle = nullptr;
    PlayContext *m_record = nullptr;
    QTimer *m_pictureWatch = nullptr;
    QTimer *m_resumeTimer = nullptr;
    bool m_waiting = false;
    bool m_soundOnResume = false; // the sound the lost stream had comes back with it
    int m_resumeDelay = kDefaultResumeRetryMs;
    QElapsedTimer m_sincePicture;
    PreviewColorParam m_color;
    QPoint m_dragStart;
    QPoint m_dragCurrent;
    QString m_recordPath;
    bool m_trueAspect = false;
    QPoint m_lastPress;
    // Rules in device space, copied on the GUI thread when the device sends new ones; the
    // drawing callback scales them under the lock into the cached copies.
    QMutex m_rulesMutex;
    QVector<int16_t> m_lineRules;  // ten values per line
    QVector<int16_t> m_areaRules;  // sixteen values per area
    QVector<int16_t> m_rectRules;  // four values per rectangle
    QVector<int> m_scaledLines, m_scaledAreas, m_scaledRects;
    int m_scaleKey[4] = {-1, -1, -1, -1};
};
