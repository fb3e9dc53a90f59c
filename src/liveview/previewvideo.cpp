#include "previewvideo.h"

#include "livesupport.h"
#include "previewregistry.h"
#include "previewvideoframe.h"
#include "zkvideoscreen.h"

#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "common/zklogcategories.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "device/sdk/qzkadapter.h"
#include "device/sdk/zkevents.h"
#include "device/sdk/zkrequests.h"
#include "device/session/zkdevice.h"
#include "localrecord/filesearch.h"

#include <play/zkplay.h>

#include <QBoxLayout>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QTimer>

#include <cmath>
#include <cstring>

namespace {

constexpr int kTextCaptureFailed = 417;
constexpr int kTextNoFrameTime = 418;
constexpr int kTextRecordStartFailed = 419;
constexpr int kTextRecordStarted = 420;
constexpr int kTextRecordStopFailed = 421;
constexpr int kTextSwitchFailed = 422;
constexpr int kTextSwitchDone = 423;
constexpr int kTextColourFailed = 424;
constexpr int kTextPlayStopped = 2156;
constexpr int kTextStreamLost = 2183;
constexpr int kTextStreamLostOf = 8180; // "... of %1 - %2 ...": device, channel
constexpr int kTextStreamLostWaiting = 8181; // as 8180, and it comes back with the device
constexpr int kTextStreamUndecodable = 8422; // "... of %1 - %2 cannot be decoded": device, channel
// The same ends of several panes: "... of %1 channels of %2 ...": how many, the devices.
constexpr int kTextStreamsLost = 8721;
constexpr int kTextStreamsLostWaiting = 8722;
constexpr int kTextStreamsUndecodable = 8723;
constexpr int kTextRecordingStopped = 8310; // "Recording of %1 stopped: %2": device/channel, why
constexpr int kTextStreamRefused = 2184;
constexpr int kTextStreamEnded = 2185;

constexpr int kColourParamType = 508;
constexpr int kZeroChannelCommand = 336;
constexpr int kZeroChannelQuerySize = 40;
constexpr int kZeroChannelReplyLimitMs = 6000;
constexpr int kResourceShortage = ZKPLAY_MSG_RESOURCE_SHORTAGE;
constexpr int kStreamDamaged = ZKPLAY_MSG_STREAM_ERROR;
constexpr int kPictureWatchTicks = 4; // checks per time-out
int g_pictureTimeoutMs = PreviewVideo::kDefaultPictureTimeoutMs;
int g_resumeRetryMs = PreviewVideo::kDefaultResumeRetryMs;
constexpr int kPlayStopped = 306;
constexpr int kSnapshotFlag = ZKPLAY_FLAG_SNAPSHOT;

const char kWhiteSheet[] = "QWidget{background-color: #ffffff;}";

bool logoEdition()
{
    const AppConfig *c = AppConfig::instance();
    return c && (c->flag(20) || c->flag(24) || c->flag(46) || c->flag(55));
}

// Where the picture's top-left pixel lies in the image the painter draws on, when the picture can
// be written there straight: a raster image of 32-bit RGB reached by a whole-pixel translation,
// with the picture inside the image, its system clip and the region being painted (else opaque
// children or parts not being repainted would be overwritten). Null otherwise.
uchar *directPixels(QPainter &painter, const QRect &target, const QRegion &region, qsizetype *stride)
{
    QPaintEngine *engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || !engine->paintDevice()
        || engine->paintDevice()->devType() != QInternal::Image || painter.hasClipping())
        return nullptr;
    auto *image = static_cast<QImage *>(engine->paintDevice());
    if (image->format() != QImage::Format_RGB32 && image->format() != QImage::Format_ARGB32_Premultiplied)
        return nullptr;
    const QTransform t = painter.deviceTransform();
    const QPoint offset(qRound(t.dx()), qRound(t.dy()));
    if (t.type() > QTransform::TxTranslate || qreal(offset.x()) != t.dx() || qreal(offset.y()) != t.dy())
        return nullptr;
    const QRect device = target.translated(offset);
    if (!image->rect().contains(device))
        return nullptr;
    const QRegion clip = engine->systemClip();
    if (!clip.isEmpty() && !QRegion(device).subtracted(clip).isEmpty())
        return nullptr;
    if (!QRegion(target).subtracted(region).isEmpty())
        return nullptr;
    // The converter may use whole rows from the picture's first pixel on: the last one must lie
    // inside the image too.
    const qsizetype first = device.y() * image->bytesPerLine() + qsizetype(device.x()) * 4;
    if (first + device.height() * image->bytesPerLine() > image->sizeInBytes())
        return nullptr;
    *stride = image->bytesPerLine();
    // The engine writes these bytes too: no detaching.
    return const_cast<uchar *>(image->constBits()) + first;
}

int deviceStatusOf(const ZKGroupDevice *gd, const ZKDevice *device)
{
    if (gd)
        return gd->deviceStatus();
    return device ? device->status() : ZKDevice::Offline;
}

} // namespace

// --- render surface --------------------------------------------------------------------------

VideoScreen::VideoScreen(QWidget *parent) : QWidget(parent), m_logo(logoEdition())
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
}

VideoScreen::~VideoScreen()
{
    FrameTargets::remove(parent());
}

void VideoScreen::publishTarget()
{
    const QSize device = size() * devicePixelRatio();
    // Converting on the GUI thread saves the copy of each picture, but the many small panes of
    // the larger layouts would load it, while the player threads convert in parallel. At another
    // ratio than 1 the picture cannot be written to the window's image unscaled.
    const bool deferred = devicePixelRatio() == 1.0 && device.width() >= kDeferMinWidth
                          && device.height() >= kDeferMinHeight;
    FrameTargets::set(parent(), device, m_trueAspect, deferred);
}

void VideoScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    publishTarget();
}

void VideoScreen::bind(QZKFactory *handle, PlayContext *record)
{
    m_handle = handle;
    m_record = record;
    m_bound = record != nullptr;
    if (m_bound)
        FrameTargets::resumePool(parent());
}

void VideoScreen::clear()
{
    m_bound = false;
    m_record = nullptr;
    m_handle = nullptr;
    m_picture = QImage();
    m_deferredSize = QSize();
    m_frame = QImage();
    // The stream stopped: its pooled pictures go back, the next stream's come at its size.
    FrameTargets::releasePool(parent());
    if (m_deferredUnpainted) {
        m_deferredUnpainted = false;
        FrameTargets::pictureTaken(parent());
    }
    update();
}

void VideoScreen::reattach(PlayContext *record)
{
    m_bound = true;
    if (!m_record)
        m_record = record;
    FrameTargets::resumePool(parent());
}

void VideoScreen::showPicture(const QImage &picture)
{
    if (!m_bound)
        return;
    // A picture of the size before it covers what that one covered: the bars beside it stay.
    const bool sameArea = !m_picture.isNull() && m_picture.size() == picture.size();
    m_picture = picture;
    m_deferredSize = QSize();
    if (!isVisible())
        return;
    if (sameArea)
        update(pictureRect());
    else
        update();
}

QImage VideoScreen::picture() const
{
    if (!m_picture.isNull() || !showsDeferred() || !m_record)
        return m_picture;
    QImage image(m_deferredSize, QImage::Format_RGB32);
    if (image.isNull()
        || QZKAdapterConvertPicture(m_handle, m_record->instance, image.bits(), int(image.bytesPerLine()),
                                    image.width(), image.height()) != 0)
        return QImage();
    return image;
}

bool VideoScreen::showDeferred(QSize size)
{
    if (!m_bound || size.isEmpty())
        return false;
    m_picture = QImage(); // gives a pooled picture back
    m_deferredSize = size;
    m_deferredUnpainted = true;
    if (isVisible())
        update();
    return true;
}

void VideoScreen::setTrueAspect(bool on)
{
    m_trueAspect = on;
    publishTarget();
    update();
}

QRect VideoScreen::pictureRect() const
{
    const QSize picture = m_picture.isNull() ? m_deferredSize : m_picture.size();
    if (picture.isEmpty())
        return rect();
    QSize s = (QSizeF(picture) / devicePixelRatio()).toSize();
    // A picture the player already fitted to the pane is drawn as it is, not scaled by a pixel
    // (it comes a column narrower than a pane of odd width).
    const bool fits = s.width() <= width() && s.height() <= height();
    const bool widthFits = s.width() >= width() - 1, heightFits = s.height() >= height() - 1;
    const bool fitted = fits && (m_trueAspect ? (widthFits || heightFits) : (widthFits && heightFits));
    if (!fitted && !m_trueAspect)
        return rect();
    if (!fitted)
        s.scale(size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s);
}

void VideoScreen::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const bool hasPicture = !m_picture.isNull() || showsDeferred();
    if (m_bound && !hasPicture && m_record)
        QZKAdapterNSynchroRePaint(m_handle, m_record->instance); // the player hands its last picture again
    if (m_bound && hasPicture) {
        const QRect target = pictureRect();
        // Only the bars beside the picture: filling the whole pane first would write each of its
        // pixels twice per picture.
        if (target != rect()) {
            for (const QRect &bar : event->region().subtracted(target))
                painter.fillRect(bar, Qt::black);
        }
        // Plain scaling: the picture is redrawn at the stream's rate.
        if (!m_picture.isNull())
            painter.drawImage(target, m_picture);
        else
            paintDeferred(painter, target, event->region());
    } else if (m_logo && m_reason.isEmpty()) {
        painter.drawPixmap(rect(), QPixmap(Model_ServiceLocator::iconPath(QStringLiteral("logo"))));
    } else {
        // A stopped pane is as dark as an empty one: the light window colour of the skin would
        // flash white over the grid after a stop or a user switch.
        painter.fillRect(rect(), Qt::black);
        if (!m_reason.isEmpty()) {
            // Small panes of a large grid still show the whole reason.
            QFont f = font();
            f.setPixelSize(std::clamp(height() / 12, 9, 18));
            painter.setFont(f);
            painter.setPen(QColor(0xff, 0xd0, 0x60));
            painter.drawText(rect().adjusted(4, 4, -4, -4), Qt::AlignCenter | Qt::TextWordWrap, m_reason);
        }
    }
}

void VideoScreen::setReason(const QString &text)
{
    if (text == m_reason)
        return;
    m_reason = text;
    update();
}

// Converts the player's last picture (which may be newer than the one announced) straight into
// the window's image where it can, else into a picture of the pane's own that is then drawn.
void VideoScreen::paintDeferred(QPainter &painter, const QRect &target, const QRegion &region)
{
    const int instance = m_record ? m_record->instance : 0;
    qsizetype stride = 0;
    bool shown = false;
    if (uchar *pixels = directPixels(painter, target, region, &stride)) {
        shown = QZKAdapterConvertPicture(m_handle, instance, pixels, int(stride), target.width(), target.height()) == 0;
    } else {
        if (m_frame.size() != m_deferredSize)
            m_frame = QImage(m_deferredSize, QImage::Format_RGB32);
        shown = !m_frame.isNull()
                && QZKAdapterConvertPicture(m_handle, instance, m_frame.bits(), int(m_frame.bytesPerLine()),
                                            m_frame.width(), m_frame.height()) == 0;
        if (shown)
            painter.drawImage(target, m_frame);
    }
    if (!shown)
        painter.fillRect(target, Qt::black);
    if (m_deferredUnpainted) {
        m_deferredUnpainted = false;
        FrameTargets::pictureTaken(parent());
    }
}

// --- pure rules ------------------------------------------------------------------------------

PreviewVideo::PreviewFacts PreviewVideo::previewFacts(const ZKGroupChannel *channel, const ZKDevice *device,
                                                      int requestedStream)
{
    PreviewFacts f;
    f.requestedStream = requestedStream;
    if (!channel)
        return f;
    f.channelNo = channel->NO;
    if (!device)
        return f;
    f.zeroChannelDevice = device->hasZeroChannel != 0;
    f.deviceKind = device->kind;
    f.infoByte244 = device->devInfo.byte(ZKDevInfoRecord::kAnalogNibble);
    const int no = channel->NO;
    f.hasStatus = device->hasChannelStatus() && unsigned(no) < device->ChannelNum && no < device->channelStatus().size();
    if (f.hasStatus) {
        const ZKChannelStatus &status = device->channelStatus().at(no);
        f.videoLoss = status.videoLoss() != 0;
        f.abilities = status.word(ZKChannelStatus::kAbilityOffset);
    }
    return f;
}

PreviewVideo::PreviewPlan PreviewVideo::planPreview(const PreviewFacts &f)
{
    PreviewPlan plan;
    if (f.hasStatus && f.videoLoss) {
        plan.videoLoss = true;
        return plan;
    }
    plan.stream = f.requestedStream == 0 ? 0 : f.requestedStream == 1 ? 1 : 2;
    plan.channel = f.channelNo;
    if (f.channelNo == kZeroChannelNo && f.zeroChannelDevice) {
        plan.stream = 4;
        plan.channel = 0;
    }
    if (f.deviceKind == 3 || (f.infoByte244 & 0x0F) != 0) {
        if (f.hasStatus && plan.stream != 4) {
            if (plan.stream == 0 && !(f.abilities & 1))
                plan.stream = 1;
            else if (plan.stream == 1 && !(f.abilities & 2))
                plan.stream = 0;
            else if (plan.stream == 2 && !(f.abilities & 4))
                plan.stream = 1;
        }
        plan.buffering = plan.stream != 0 ? 8 : 7;
    } else {
        plan.buffering = 3;
    }
    plan.storedStream = plan.stream;
    return plan;
}

bool PreviewVideo::mapZoom(int zoom[4], const int sel[4], int ws, int hs)
{
    if (zoom[0] > zoom[2] || zoom[1] > zoom[3]) {
        std::copy_n(sel, 4, zoom);
        return true;
    }
    if (ws <= 0 || hs <= 0)
        return false;
    const float sx = float(zoom[2] - zoom[0] + 1) / float(ws);
    const float sy = float(zoom[3] - zoom[1] + 1) / float(hs);
    const int left = zoom[0] + int(std::trunc(float(sel[0]) * sx));
    const int top = zoom[1] + int(std::trunc(float(sel[1]) * sy));
    const int width = int(std::trunc(float(sel[2] - sel[0] + 1) * sx));
    const int height = int(std::trunc(float(sel[3] - sel[1] + 1) * sy));
    if (width < kMinZoomSide || height < kMinZoomSide)
        return false;
    zoom[0] = left;
    zoom[1] = top;
    zoom[2] = left + width - 1;
    zoom[3] = top + height - 1;
    return true;
}

int PreviewVideo::zeroChannelTileAt(int tiles, QSize pane, QPoint press)
{
    int g = 0;
    if (tiles == 4)
        g = 2;
    else if (tiles == 6 || tiles == 9)
        g = 3;
    else if (tiles == 8 || tiles == 16)
        g = 4;
    if (g == 0 || pane.width() < g || pane.height() < g || press.x() < 0 || press.y() < 0)
        return -1;
    const int col = press.x() / (pane.width() / g);
    const int row = press.y() / (pane.height() / g);
    int index;
    if (tiles == 6 || tiles == 8) {
        if (col < g - 1 && row < g - 1)
            index = 0;
        else if (row >= g - 1)
            index = g + col;
        else
            index = row + 1;
    } else {
        // The strip the integer division leaves at the right edge belongs to no tile; taken as
        // it stands it would pick the first tile of the next row.
        if (col >= g)
            return -1;
        index = col + g * row;
    }
    return index < tiles ? index : -1;
}

PreviewVideo::ZeroChannelAction PreviewVideo::zeroChannelAction(int tiles, int singleFlag, bool notEnlarged,
                                                                int tileChannel)
{
    ZeroChannelAction a;
    if (tiles == 1) {
        a.toggle = singleFlag == 1;
        return a;
    }
    if (singleFlag == 1) {
        if (notEnlarged) {
            a.command = true;
            a.mode = 0;
            a.channel = kZeroChannelNo;
        }
        a.toggle = true;
        return a;
    }
    if (tileChannel < 0 || tileChannel == kEmptyTile)
        return a;
    a.command = true;
    a.mode = 1;
    a.channel = tileChannel;
    a.toggle = !(!notEnlarged && tiles > 1 && singleFlag == 0);
    return a;
}

int32_t PreviewVideo::colorSelector(int channel)
{
    if (channel >= 0 && channel < 32)
        return int32_t(1u << channel);
    return int32_t(uint32_t(channel) - 0x10000u);
}

int PreviewVideo::recordKindForSetting(int recordType)
{
    switch (recordType) {
    case 0: return ZKPLAY_RECORD_OWN;
    case 1: return ZKPLAY_RECORD_AVI;
    case 2: return ZKPLAY_RECORD_MP4;
    default: return ZKPLAY_RECORD_BY_NAME;
    }
}

// --- the pane --------------------------------------------------------------------------------

PreviewVideo::PreviewVideo(QObject *owner, QWidget *parent) : QWidget(parent), m_owner(owner)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *inner = new QHBoxLayout;
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    outer->addLayout(inner);
    m_screen = new VideoScreen(this);
    inner->addWidget(m_screen);
    m_screen->installEventFilter(this);
    m_pictureWatch = new QTimer(this);
    connect(m_pictureWatch, &QTimer::timeout, this, &PreviewVideo::checkPictures);
    m_resumeTimer = new QTimer(this);
    connect(m_resumeTimer, &QTimer::timeout, this, &PreviewVideo::tryResume);
}

PreviewVideo::~PreviewVideo()
{
    // A pane destroyed while playing releases its stream and its registry entry.
    if (m_channel)
        stopPlaying(false);
}

int PreviewVideo::playInstance() const
{
    return m_record ? m_record->instance : 0;
}

void PreviewVideo::zoomArea(int out[4]) const
{
    std::copy_n(m_zoom, 4, out);
}

namespace {

// Panes whose devices come back together (a fleet after an outage) start their streams one per
// turn of the event loop: each start makes a player, and sixty-four of them in one go held the
// window still for seconds.
class ResumePacer : public QObject
{
public:
    static void add(PreviewVideo *pane)
    {
        static QPointer<ResumePacer> pacer;
        if (!pacer)
            pacer = new ResumePacer(QCoreApplication::instance());
        if (!pacer->m_panes.contains(pane))
            pacer->m_panes.append(pane);
        if (!pacer->m_timer.isActive())
            pacer->m_timer.start(0);
    }

private:
    explicit ResumePacer(QObject *parent) : QObject(parent)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            while (!m_panes.isEmpty()) {
                const QPointer<PreviewVideo> pane = m_panes.takeFirst();
                if (pane) {
                    pane->tryResume();
                    break;
                }
            }
            if (m_panes.isEmpty())
                m_timer.stop();
        });
    }
    QList<QPointer<PreviewVideo>> m_panes;
    QTimer m_timer;
};

} // namespace

void PreviewVideo::connectDevice(ZKDevice *device)
{
    if (m_device)
        disconnect(m_device, nullptr, this, nullptr);
    m_device = device;
    if (device) {
        connect(device, &ZKDevice::loginSuccessful, this, &PreviewVideo::deviceLoginState, Qt::UniqueConnection);
        connect(device, &ZKDevice::devVideolossState, this, &PreviewVideo::notifyvideolossState, Qt::UniqueConnection);
    }
}

ZKGroupChannel *PreviewVideo::channel() const
{
    return m_channel;
}

void PreviewVideo::setChannel(ZKGroupChannel *channel)
{
    m_drawsRules = false;
    watchChannel(channel);
    if (!channel)
        return;
    clearEndReason(); // the operator put another channel here
    m_channelNo = channel->NO;
    m_streamCode = int16_t(channel->StreamType);
    registerPreviewVideo(channel, this);
    m_groupDevice = channel->groupDevice();
    ZKDevice *device = nullptr;
    if (channel->isVirtual || (m_groupDevice && m_groupDevice->isVirtual))
        device = channel->device();
    else
        device = m_groupDevice ? m_groupDevice->device() : channel->device();
    m_factoryType = device ? device->FactoryType : -1;
    m_handle = device ? device->session() : nullptr;
    if (device && device->hasAnalyticsHolder(m_channelNo)) {
        m_drawsRules = true;
        refreshRules();
    }
    connectDevice(device);
}

void PreviewVideo::play()
{
    startStream(false);
}

void PreviewVideo::startStream(bool answerLater)
{
    if (!m_channel || m_record || deviceStatusOf(m_groupDevice, m_device) != ZKDevice::Online)
        return;
    ZKDevice *device = m_device;
    // The handle of a device that logged in again after binding.
    m_handle = device ? device->session() : m_handle;
    const PreviewPlan plan = planPreview(previewFacts(m_channel, device, m_streamCode));
    if (plan.videoLoss) {
        setStyleSheet(QString::fromLatin1(kWhiteSheet));
        return;
    }
    m_channel->setLiveState(ZKGroupChannel::StateStreaming, true);
    m_channel->StreamType = ushort(plan.storedStream);
    m_streamCode = int16_t(plan.stream);
    if (device)
        device->requestStatusReport();

    PreviewRequest request;
    request.channel = plan.channel;
    request.stream = uint8_t(plan.stream);
    request.word8 = 0;
    request.word12 = 1;
    request.frameReceiver = this;
    request.statusReceiver = this;
    request.buffering = plan.buffering;
    request.answerLater = answerLater;
    PlayWindow window;
    window.widget = m_screen;
    m_record = QZKAdapterStartPreview(m_handle, &request, &window);
    if (!m_record) {
        // Nothing plays: the channel is not shown as previewing, and a later play() retries.
        m_channel->setLiveState(ZKGroupChannel::StateOnline, true);
        m_playing = false;
        return;
    }
    if (m_drawsRules)
        QZKAdapterRegisterDrawFun(m_handle, m_record->instance, reinterpret_cast<void *>(&PreviewVideo::drawRules),
                                  reinterpret_cast<qintptr>(this), m_screen);
    m_screen->bind(m_handle, m_record);
    m_playing = true;
    m_keepChannel = false;
    setStyleSheet(QString());
    watchPictures(true);
}

void PreviewVideo::setPictureTimeout(int milliseconds)
{
    g_pictureTimeoutMs = qMax(100, milliseconds);
}

int PreviewVideo::pictureTimeout()
{
    return g_pictureTimeoutMs;
}

void PreviewVideo::setResumeRetry(int milliseconds)
{
    g_resumeRetryMs = qMax(50, milliseconds);
}

int PreviewVideo::resumeRetry()
{
    return g_resumeRetryMs;
}

QString PreviewVideo::streamEndText(int textId) const
{
    // Streams of a whole device or of several panes go at once: each notice says which it is,
    // named as the tree names the device and the channel.
    const bool named = textId == kTextStreamLost || textId == kTextStreamUndecodable || textId == kTextStreamLostWaiting;
    if (!named || !m_channel) {
        if (textId == kTextStreamLostWaiting)
            return uiText(kTextStreamLost);
        return textId == kTextStreamUndecodable ? uiText(textId).arg(QString(), QString()) : uiText(textId);
    }
    const QString device = m_groupDevice ? m_groupDevice->Name : m_device ? m_device->Name : QString();
    if (textId == kTextStreamUndecodable)
        return uiText(textId).arg(device, m_channel->Name);
    if (device.isEmpty())
        return uiText(kTextStreamLost);
    return uiText(textId == kTextStreamLostWaiting ? textId : kTextStreamLostOf).arg(device, m_channel->Name);
}

void PreviewVideo::tellStreamEnd(int textId, const QString &text)
{
    const QString device = m_groupDevice ? m_groupDevice->Name : m_device ? m_device->Name : QString();
    int gathered = 0;
    if (textId == kTextStreamLost)
        gathered = kTextStreamsLost;
    else if (textId == kTextStreamLostWaiting)
        gathered = kTextStreamsLostWaiting;
    else if (textId == kTextStreamUndecodable)
        gathered = kTextStreamsUndecodable;
    if (!gathered || !m_channel || device.isEmpty()) {
        LiveNotice::text(text);
        return;
    }
    LiveNotice::streamEnded(gathered, this, device, text, uiText(gathered));
}

QString PreviewVideo::endReason() const
{
    return m_screen->reason();
}

void PreviewVideo::clearEndReason()
{
    m_screen->setReason(QString());
}

void PreviewVideo::watchPictures(bool on)
{
    if (!on) {
        m_pictureWatch->stop();
        return;
    }
    m_sincePicture.start();
    m_pictureWatch->start(qMax(25, g_pictureTimeoutMs / kPictureWatchTicks));
}

void PreviewVideo::checkPictures()
{
    if (!m_playing || !m_record) {
        m_pictureWatch->stop();
        return;
    }
    // A picture waiting to be painted (the pane is hidden) shows the stream is alive.
    if (m_screen->awaitsPaint())
        m_sincePicture.restart();
    // Packets may still arrive, but a stream that yields no picture is as good as lost.
    if (m_sincePicture.elapsed() >= g_pictureTimeoutMs)
        endStream(kTextStreamLost);
}

void PreviewVideo::endStream(int textId)
{
    m_pictureWatch->stop();
    if (textId == kTextStreamLost && waitsForDevice()) {
        waitForDevice();
        return;
    }
    const QString reason = streamEndText(textId);
    tellStreamEnd(textId, reason);
    stopOwnerCell();
    m_screen->clear();
    // The notice goes after a moment; the pane keeps saying why it went dark.
    m_screen->setReason(reason);
}

bool PreviewVideo::waitsForDevice() const
{
    // The map and alarm preview window closes its pane as before; a cell of the grid stays.
    return m_bound && m_channel && qobject_cast<PreviewVideoFrame *>(m_owner);
}

void PreviewVideo::waitForDevice()
{
    // Lost once, told once: a retry that fails again before its first picture stays quiet.
    const bool told = m_waiting;
    if (told && !m_record)
        return; // the same loss heard again (the stream's end and the device's)
    if (!told) {
        m_soundOnResume = m_soundOn;
        m_resumeDelay = g_resumeRetryMs;
    } else {
        // A device that takes the stream but sends nothing is asked less and less often: each
        // start waits for its answer.
        m_resumeDelay = qMin(2 * m_resumeDelay, qMax(g_resumeRetryMs, kMaxResumeRetryMs));
    }
    m_waiting = true;
    // The channel stays bound and registered: its live state follows the device (streaming
    // while it is online, offline while streaming while it is away).
    stopPlaying(true);
    const QString reason = streamEndText(kTextStreamLostWaiting);
    if (!told)
        tellStreamEnd(kTextStreamLostWaiting, reason);
    m_screen->setReason(reason);
    m_resumeTimer->start(m_resumeDelay);
    emit videoStatusChanged();
}

bool PreviewVideo::waitForSessionRetry()
{
    if (!waitsForDevice() || (!m_record && !m_waiting))
        return false;
    waitForDevice();
    return true;
}

void PreviewVideo::tryResume()
{
    if (!m_waiting || !m_channel) {
        m_resumeTimer->stop();
        return;
    }
    if (m_record || deviceStatusOf(m_groupDevice, m_device) != ZKDevice::Online)
        return;
    qCDebug(lcLiveView) << "resuming the live stream of channel" << m_channelNo;
    // A fleet that comes back resumes many panes at once: none waits on the GUI thread for its
    // device's answer (a refusal comes as the stream's status, and the pane waits on).
    startStream(true);
    if (!m_channel)
        return;
    if (!m_record) {
        // Still held by the pane, which tries again later.
        m_channel->setLiveState(ZKGroupChannel::StateStreaming, true);
        m_resumeDelay = qMin(2 * m_resumeDelay, qMax(g_resumeRetryMs, kMaxResumeRetryMs));
        m_resumeTimer->start(m_resumeDelay);
        return;
    }
    if (m_soundOnResume)
        openSound();
    emit videoStatusChanged();
}

bool PreviewVideo::awaitDevice()
{
    if (!waitsForDevice() || m_record)
        return false;
    if (m_waiting)
        return true;
    ZKDevice *device = m_device;
    const bool online = deviceStatusOf(m_groupDevice, m_device) == ZKDevice::Online;
    // A channel the device itself reports unconnected stays closed, as before.
    if (online && device && device->hasPerChannelStatus() && device->channelStatusState(m_channelNo) != 2)
        return false;
    m_waiting = true;
    m_soundOnResume = false;
    m_resumeDelay = g_resumeRetryMs;
    // Held by the pane: the device's status moves the state on (streaming once it is back).
    m_channel->setLiveState(online ? ZKGroupChannel::StateStreaming : ZKGroupChannel::StateOfflineStreaming, true);
    m_resumeTimer->start(m_resumeDelay);
    if (online)
        ResumePacer::add(this);
    emit videoStatusChanged();
    return true;
}

void PreviewVideo::endWait()
{
    m_waiting = false;
    m_soundOnResume = false;
    m_resumeTimer->stop();
    clearEndReason();
}

void PreviewVideo::stopPlaying(bool keepChannel)
{
    const int status = deviceStatusOf(m_groupDevice, m_device);
    watchPictures(false);
    m_screen->clear();
    if (m_recording)
        record();
    if (m_zooming)
        zoom();
    if (m_record) {
        endStreamOf(status);
    }
    m_playing = false;
    if (!keepChannel && m_waiting)
        endWait(); // closed or given another channel: it stays as the operator left it
    if (!keepChannel && m_bound) {
        if (m_channel) {
            unregisterPreviewVideo(m_channel);
            m_channel->setLiveState(status == ZKDevice::Offline ? ZKGroupChannel::StateOffline
                                                                : ZKGroupChannel::StateOnline,
                                    true);
        }
        watchChannel(nullptr);
        m_factoryType = -1;
        connectDevice(nullptr);
        m_groupDevice = nullptr;
        setStyleSheet(QString::fromLatin1(kWhiteSheet));
    }
    update();
}

void PreviewVideo::endStreamOf(int status)
{
    ZKDevice *device = m_device;
    if (!device && m_channel) {
        const ZKGroupDevice *gd = m_channel->groupDevice();
        device = m_channel->isVirtual || !gd ? m_channel->device() : gd->device();
    }
    if (status == ZKDevice::NotConnected || !device || device->session() != m_handle) {
        // The session was closed (or replaced by a new login) and its handle with it, but not
        // the stream it started: the player, its decoder and pictures go without the handle.
        QZKAdapterReleaseEndedPreview(m_factoryType, m_record);
        m_soundOn = m_soundHeld = false;
        disconnect(ZKLiveSoundHub::instance(), nullptr, this, nullptr);
    } else {
        closeSound();
        QZKAdapterStopPreview(m_handle, m_record);
    }
    m_record = nullptr;
}

void PreviewVideo::watchChannel(ZKGroupChannel *channel)
{
    if (m_channel && m_channel != channel)
        disconnect(m_channel, &QObject::destroyed, this, nullptr);
    m_channel = channel;
    m_bound = channel != nullptr;
    // The tree deleted the channel while it was shown: its stream goes now, not at the next
    // action on the pane.
    if (channel)
        connect(channel, &QObject::destroyed, this, &PreviewVideo::channelDeleted, Qt::UniqueConnection);
}

void PreviewVideo::channelDeleted()
{
    stopPlaying(false);
}

void PreviewVideo::stop()
{
    stopPlaying(false);
}

void PreviewVideo::setMainStream(int code)
{
    if (code == m_streamCode || !m_playing || !m_record)
        return;
    const bool soundWasOn = m_soundOn;
    m_keepChannel = true;
    stopPlaying(true);
    m_streamCode = int16_t(code);
    play();
    if (soundWasOn)
        openSound();
}

void PreviewVideo::deviceLoginState(bool ok)
{
    if (!ok) {
        m_screen->clear();
        // The device went away under the stream: the pane waits for it instead of a picture
        // that will not come.
        if (m_record && waitsForDevice())
            waitForDevice();
        else if (m_waiting && m_channel && m_channel->liveState() != ZKGroupChannel::StateOfflineStreaming)
            // A session that logged itself out to try again showed the channel as closed.
            m_channel->setLiveState(ZKGroupChannel::StateOfflineStreaming, true);
        return;
    }
    // Back: a waiting pane need not wait for its next retry.
    if (m_waiting) {
        m_resumeDelay = g_resumeRetryMs;
        m_resumeTimer->start(m_resumeDelay);
        ResumePacer::add(this);
    }
}

void PreviewVideo::notifyvideolossState(int channel, bool lost)
{
    if (channel != m_channelNo || !m_channel)
        return;
    setVideoLoss(lost);
}

void PreviewVideo::setVideoLoss(bool lost)
{
    if (lost) {
        m_keepChannel = true;
        stopPlaying(true);
    } else {
        play();
    }
}

// --- sound -----------------------------------------------------------------------------------

void PreviewVideo::openSound()
{
    if (m_soundOn || !m_record)
        return;
    ZKLiveSoundHub::instance()->openChannelSound(m_handle, m_record, 1);
    m_soundOn = true;
    m_soundHeld = true;
    connect(ZKLiveSoundHub::instance(), &ZKLiveSoundHub::closeSoundRequest, this,
            &PreviewVideo::closeSoundSwitchVideo, Qt::UniqueConnection);
}

void PreviewVideo::closeSound()
{
    if (!m_soundOn || !m_record)
        return;
    QZKAdapterCloseSound(m_handle, m_record->instance, 0, 0);
    m_soundHeld = false;
    m_soundOn = false;
    disconnect(ZKLiveSoundHub::instance(), nullptr, this, nullptr);
    emit videoStatusChanged();
}

void PreviewVideo::openSoundSwitchVideo()
{
    if (!m_soundOn || !m_record || m_soundHeld)
        return;
    ZKLiveSoundHub::instance()->openChannelSound(m_handle, m_record, 0);
    m_soundHeld = true;
    connect(ZKLiveSoundHub::instance(), &ZKLiveSoundHub::closeSoundRequest, this,
            &PreviewVideo::closeSoundSwitchVideo, Qt::UniqueConnection);
}

void PreviewVideo::closeSoundSwitchVideo()
{
    if (!m_soundOn || !m_record || !m_soundHeld)
        return;
    QZKAdapterCloseSound(m_handle, m_record->instance, 0, 0);
    m_soundHeld = false;
    disconnect(ZKLiveSoundHub::instance(), nullptr, this, nullptr);
    emit videoStatusChanged();
}

void PreviewVideo::openOrCloseSound()
{
    if (deviceStatusOf(m_groupDevice, m_device) != ZKDevice::Online)
        return;
    if (m_soundOn)
        closeSound();
    else
        openSound();
}

// --- pictures and recording -----------------------------------------------------------------

void PreviewVideo::capture()
{
    if (!m_record || m_record->instance == 0)
        return;
    const qint64 time = QZKAdapterGetCurPlayedTime(m_handle, m_record->instance, 0, 0);
    if (time == 0)
        return;
    const QString path = FileSearch::makeCaptureFileNameAt(FileSearch::microsecondsToDateTime(quint64(time)), m_channel, FileSearch::KindLiveCapture);
    CaptureRequest request;
    // A path the request cannot hold whole is refused rather than cut.
    if (path.isEmpty() || path.toUtf8().size() >= int(sizeof request.path)) {
        LiveNotice::text(uiText(kTextCaptureFailed));
        return;
    }
    FileSearch::copyToBuffer(request.path, path, int(sizeof request.path));
    if (QZKAdapterCapture(m_handle, &request, 1, m_record) == 0)
        LiveNotice::message(path, 1, 3000);
    else
        LiveNotice::text(uiText(kTextCaptureFailed));
}

void PreviewVideo::record()
{
    if (!m_record || m_record->instance == 0)
        return;
    if (m_recording) {
        if (finishRecording())
            LiveNotice::message(m_recordPath, 2, 3000);
        else
            LiveNotice::message(uiText(kTextRecordStopFailed), 0, 3000);
        emit videoStatusChanged();
        return;
    }
    const qint64 time = QZKAdapterGetCurPlayedTime(m_handle, m_record->instance, 0, 0);
    if (time == 0) {
        LiveNotice::text(uiText(kTextNoFrameTime));
        return;
    }
    const QString path = FileSearch::makeRecordFileNameAt(FileSearch::microsecondsToDateTime(quint64(time)), m_channel, FileSearch::KindLiveRecord);
    LocalRecordRequest request;
    if (path.isEmpty() || path.toUtf8().size() >= int(sizeof request.path)) {
        LiveNotice::message(uiText(kTextRecordStartFailed), 0, 3000);
        return;
    }
    const QString picture = FileSearch::snapshotNameOfVideo(path);
    const AppConfig *c = AppConfig::instance();
    request.word0 = recordKindForSetting(c ? c->recordType.value() : 0);
    FileSearch::copyToBuffer(request.path, path, int(sizeof request.path));
    FileSearch::copyToBuffer(request.secondPath, picture, int(sizeof request.secondPath));
    if (QZKAdapterStartlocalrecordFile(m_handle, m_record->instance, &request) == 0) {
        m_recording = true;
        m_recordPath = path;
        LiveNotice::message(uiText(kTextRecordStarted), 0, 3000);
    } else {
        LiveNotice::message(uiText(kTextRecordStartFailed), 0, 3000);
    }
    emit videoStatusChanged();
}

// Closes the record file; false when it holds no recording (then it goes, unless it has data:
// recorded data is never thrown away). A file the disk stopped just before keeps what plays.
bool PreviewVideo::finishRecording()
{
    quint64 start = 0, end = 0;
    const int result = QZKAdapterStoplocalrecord(m_handle, m_record->instance, &start, &end, 0, 0);
    m_recording = false;
    if (start != 0 && end != 0 && (result == 0 || FileSearch::recordingPlays(m_recordPath)))
        return true;
    const QFileInfo info(m_recordPath);
    if (!info.exists() || info.size() == 0)
        QFile::remove(m_recordPath);
    return false;
}

QString PreviewVideo::channelTitle() const
{
    const QString device = m_groupDevice ? m_groupDevice->Name : m_device ? m_device->Name : QString();
    const QString channel = m_channel ? m_channel->Name : QString();
    return device.isEmpty() ? channel : device + QLatin1Char('/') + channel;
}

// The console itself ends the recording (the disk guard): what was recorded stays, as after the
// operator's stop, and the notice names the channel and why.
void PreviewVideo::stopRecording(const QString &reason)
{
    if (!m_recording || !m_record || m_record->instance == 0)
        return;
    const bool kept = finishRecording();
    qCWarning(lcLiveView) << "recording of" << channelTitle() << "into" << m_recordPath << "stopped:" << reason;
    LiveNotice::text(uiText(kTextRecordingStopped).arg(channelTitle(), reason));
    if (kept)
        LiveNotice::message(m_recordPath, 2, 3000);
    emit videoStatusChanged();
}

// The player gave up on the pane's record file (a full disk, a folder that refuses it): the pane
// stops recording and says why. What was written and plays stays where recordings are found; only
// a file without a playable frame goes, and the notice says which happened.
void PreviewVideo::recordFileFailed(const QRecordErrorEvent *failure)
{
    if (!m_recording || !m_record || failure->context() != m_record)
        return;
    quint64 start = 0, end = 0;
    QZKAdapterStoplocalrecord(m_handle, m_record->instance, &start, &end, 0, 0);
    m_recording = false;
    const QString name = channelTitle();
    const bool kept = LiveNotice::recordingFailed(name, failure->reason(), m_recordPath, start, end);
    qCWarning(lcLiveView) << "recording of" << name << "into" << m_recordPath << "failed:" << failure->reason()
                          << (kept ? "(kept)" : "(nothing plays, removed)");
    emit videoStatusChanged();
}

void PreviewVideo::switchRecord()
{
    if (!m_recording || !m_record)
        return;
    const QString path = FileSearch::makeRecordFileName(m_channel, FileSearch::KindLiveRecord);
    struct RecordSwitchRequest
    {
        int32_t kind = 0;
        char path[260] = {};
        char rest[8] = {};
    } request;
    static_assert(sizeof(RecordSwitchRequest) == 272, "the record switch request is 272 bytes");
    if (path.isEmpty() || path.toUtf8().size() >= int(sizeof request.path)) {
        LiveNotice::text(uiText(kTextSwitchFailed));
        return;
    }
    FileSearch::copyToBuffer(request.path, path, int(sizeof request.path));
    if (QZKAdapterSwitchRecordFile(m_handle, m_record->instance, &request) == 0) {
        // Only a switch that happened moves the pane on to the new file.
        m_recordPath = path;
        LiveNotice::text(uiText(kTextSwitchDone));
    } else {
        LiveNotice::text(uiText(kTextSwitchFailed));
    }
}

// --- digital zoom ----------------------------------------------------------------------------

void PreviewVideo::resetZoom()
{
    m_zoom[0] = 0;
    m_zoom[1] = 0;
    m_zoom[2] = -1;
    m_zoom[3] = -1;
    m_drag[0] = 0;
    m_drag[1] = 0;
    m_drag[2] = -1;
    m_drag[3] = -1;
    m_dragging = false;
}

void PreviewVideo::zoom()
{
    if (!m_record || m_record->instance == 0)
        return;
    const int instance = m_record->instance;
    if (m_zooming) {
        void *callback = m_drawsRules ? reinterpret_cast<void *>(&PreviewVideo::drawRules) : nullptr;
        QZKAdapterRegisterDrawFun(m_handle, instance, callback, reinterpret_cast<qintptr>(this), m_screen);
        const int32_t whole[4] = {0, 0, 0, 0};
        QZKAdapterAdjustViewArea(m_handle, instance, whole, 0, 0);
        resetZoom();
        m_screen->unsetCursor();
        m_zooming = false;
    } else {
        if (QZKAdapterRegisterDrawFun(m_handle, instance, reinterpret_cast<void *>(&PreviewVideo::drawZoomRect),
                                      reinterpret_cast<qintptr>(this), m_screen) != 0)
            return;
        const QPixmap cursor(Model_ServiceLocator::iconPath(QStringLiteral("playback-zoomout")));
        m_screen->setCursor(cursor.isNull() ? QCursor(Qt::CrossCursor) : QCursor(cursor, -1, -1));
        m_zooming = true;
        resetZoom();
    }
    emit videoStatusChanged();
}

bool PreviewVideo::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_screen)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const QPoint pos = static_cast<QMouseEvent *>(event)->position().toPoint();
        m_lastPress = pos;
        m_surfaceWidth = std::max(1, m_screen->width());
        m_surfaceHeight = std::max(1, m_screen->height());
        if (m_zooming) {
            m_dragging = true;
            m_dragStart = m_dragCurrent = pos;
        }
        break;
    }
    case QEvent::MouseMove: {
        if (!m_zooming || !m_dragging)
            break;
        const QPoint pos = static_cast<QMouseEvent *>(event)->position().toPoint();
        if (std::abs(pos.x() - m_dragStart.x()) < kDragThreshold && std::abs(pos.y() - m_dragStart.y()) < kDragThreshold)
            break;
        m_dragCurrent = pos;
        m_drag[0] = m_dragStart.x();
        m_drag[1] = m_dragStart.y();
        m_drag[2] = pos.x();
        m_drag[3] = pos.y();
        m_screen->update();
        break;
    }
    case QEvent::MouseButtonRelease: {
        if (!m_zooming || !m_dragging)
            break;
        if (m_drag[0] == 0 && m_drag[1] == 0 && m_drag[2] == -1 && m_drag[3] == -1) {
            m_dragging = false;
            break;
        }
        const int sel[4] = {std::min<int>(m_drag[0], m_drag[2]), std::min<int>(m_drag[1], m_drag[3]),
                            std::max<int>(m_drag[0], m_drag[2]), std::max<int>(m_drag[1], m_drag[3])};
        const int ws = m_screen->width(), hs = m_screen->height();
        if (mapZoom(m_zoom, sel, ws, hs) && m_record)
            QZKAdapterAdjustViewArea(m_handle, m_record->instance, m_zoom, ws, hs);
        m_drag[0] = 0;
        m_drag[1] = 0;
        m_drag[2] = -1;
        m_drag[3] = -1;
        m_dragging = false;
        m_screen->update();
        break;
    }
    default:
        break;
    }
    return false;
}

// Player thread: draws the selection being dragged, mapped from the surface to the picture.
void PreviewVideo::drawZoomRect(void *painter, int w, int h, void *user, int, int)
{
    auto *self = static_cast<PreviewVideo *>(user);
    auto *p = static_cast<QPainter *>(painter);
    if (!self || !p || !self->m_dragging)
        return;
    const int l = self->m_drag[0], t = self->m_drag[1], r = self->m_drag[2], b = self->m_drag[3];
    if (l > r && r == -1)
        return;
    const int sw = self->m_surfaceWidth, sh = self->m_surfaceHeight;
    const QRect box(QPoint(std::min(l, r) * w / sw, std::min(t, b) * h / sh),
                    QPoint(std::max(l, r) * w / sw, std::max(t, b) * h / sh));
    p->setPen(QPen(QColor(255, 0, 0), 1, Qt::SolidLine));
    p->setBrush(Qt::NoBrush);
    p->drawRect(box);
}

// --- analytics rules -------------------------------------------------------------------------

void PreviewVideo::refreshRules()
{
    ZKDevice *device = m_device;
    if (!device && m_channel)
        device = m_channel->device();
    QVector<ZKLineRule> lines;
    QVector<ZKAreaRule> areas;
    QVector<ZKObjectRegion> regions;
    if (device) {
        device->peaRules(m_channelNo, lines, areas);
        device->oscRules(m_channelNo, regions);
    }
    QMutexLocker lock(&m_rulesMutex);
    m_lineRules.clear();
    for (const ZKLineRule &l : lines)
        m_lineRules << l.x1 << l.y1 << l.x2 << l.y2 << l.mx << l.my << l.ax << l.ay << l.bx << l.by;
    m_areaRules.clear();
    for (const ZKAreaRule &a : areas)
        for (int16_t v : a.values)
            m_areaRules << v;
    m_rectRules.clear();
    for (const ZKObjectRegion &r : regions)
        for (int16_t v : r.values)
            m_rectRules << v;
    m_scaleKey[0] = m_scaleKey[1] = m_scaleKey[2] = m_scaleKey[3] = -1;
}

// Player thread: rules were copied on the GUI thread; scaling and drawing happen under the
// lock, reusing the scaled copies while the drawing area stays the same.
void PreviewVideo::drawRules(void *painter, int w, int h, void *user, int mx, int my)
{
    auto *self = static_cast<PreviewVideo *>(user);
    auto *p = static_cast<QPainter *>(painter);
    if (!self || !p)
        return;
    QMutexLocker lock(&self->m_rulesMutex);
    const int key[4] = {w, h, mx, my};
    if (!std::equal(key, key + 4, self->m_scaleKey)) {
        const double dw = w - 2 * mx, dh = h - 2 * my;
        auto scale = [&](const QVector<int16_t> &in, QVector<int> &out, bool lines) {
            out.resize(in.size());
            for (int i = 0; i < in.size(); ++i) {
                const bool isX = i % 2 == 0;
                // The optional point R of a line stays -1 when absent.
                if (lines && i % 10 >= 8 && in[i - (i % 10) + 8] == -1) {
                    out[i] = -1;
                    continue;
                }
                out[i] = int(std::trunc((isX ? dw : dh) * in[i] / (isX ? kRuleWidth : kRuleHeight)));
            }
        };
        scale(self->m_lineRules, self->m_scaledLines, true);
        scale(self->m_areaRules, self->m_scaledAreas, false);
        scale(self->m_rectRules, self->m_scaledRects, false);
        std::copy_n(key, 4, self->m_scaleKey);
    }
    p->setBrush(Qt::NoBrush);
    const QPen linePen(QColor(255, 255, 0), 1), arrowPen(QColor(80, 241, 241), 1), rectPen(QColor(0, 0, 255), 1);
    const QVector<int> &ls = self->m_scaledLines;
    for (int i = 0; i + 10 <= ls.size(); i += 10) {
        p->setPen(linePen);
        p->drawLine(ls[i], ls[i + 1], ls[i + 2], ls[i + 3]);
        p->setPen(arrowPen);
        if (ls[i + 8] == -1)
            p->drawLine(ls[i + 4], ls[i + 5], ls[i + 6], ls[i + 7]);
        else
            p->drawLine(ls[i + 6], ls[i + 7], ls[i + 8], ls[i + 9]);
    }
    p->setPen(linePen);
    const QVector<int> &as = self->m_scaledAreas;
    for (int i = 0; i + 16 <= as.size(); i += 16) {
        QPoint points[8];
        for (int k = 0; k < 8; ++k)
            points[k] = QPoint(as[i + 2 * k], as[i + 2 * k + 1]);
        p->drawPolygon(points, 8);
    }
    p->setPen(rectPen);
    const QVector<int> &rs = self->m_scaledRects;
    for (int i = 0; i + 4 <= rs.size(); i += 4)
        p->drawRect(QRect(QPoint(rs[i], rs[i + 1]), QPoint(rs[i + 2], rs[i + 3])));
}

// --- colour ----------------------------------------------------------------------------------

namespace {

void copyColourItem(const char *data, int length, intptr_t user)
{
    auto *target = reinterpret_cast<PreviewColorParam *>(user);
    if (target && data && length >= int(sizeof(PreviewColorParam)))
        std::memcpy(target, data, sizeof(PreviewColorParam));
}

} // namespace

void PreviewVideo::refreshVideoColor()
{
    m_color = PreviewColorParam{};
    ParamCondition block{};
    block.size = sizeof block;
    // Bit n of word n / 32: every channel number up to 255 has its own bit.
    if (m_channelNo >= 0 && m_channelNo < 256)
        block.values[m_channelNo / 32] = int32_t(1u << (m_channelNo % 32));
    ParamQueryRequest request{};
    request.type = kColourParamType;
    request.condition = &block;
    request.itemSize = sizeof(PreviewColorParam);
    request.itemCallback = &copyColourItem;
    request.userValue = reinterpret_cast<intptr_t>(&m_color);
    if (QZKAdapterQueryParam(m_handle, &request) != 0)
        LiveNotice::text(uiText(kTextColourFailed));
}

void PreviewVideo::getVideoColor(uint8_t *colour, uint8_t *brightness, uint8_t *contrast, uint8_t *saturation,
                                 uint8_t *sharpness, uint8_t *rangeCode)
{
    refreshVideoColor();
    if (colour) *colour = m_color.hue;
    if (brightness) *brightness = m_color.brightness;
    if (contrast) *contrast = m_color.contrast;
    if (saturation) *saturation = m_color.saturation;
    if (sharpness) *sharpness = m_color.sharpness;
    if (rangeCode) *rangeCode = m_color.range & 0x03;
}

void PreviewVideo::setVideoColor(uint8_t colour, uint8_t brightness, uint8_t contrast, uint8_t saturation,
                                 uint8_t sharpness, int defaultFlag)
{
    PreviewColorParam record;
    record.selector = colorSelector(m_channelNo);
    record.hue = colour;
    record.brightness = brightness;
    record.contrast = contrast;
    record.saturation = saturation;
    record.defaultFlag = defaultFlag ? 1 : 0;
    record.sharpness = sharpness;
    m_color = record;
    ParamSetRequest request{};
    request.type = kColourParamType;
    request.records = &record;
    request.count = 1;
    if (QZKAdapterSetParam(m_handle, &request) != 0)
        LiveNotice::text(uiText(kTextColourFailed));
}

// --- composite zero channel ------------------------------------------------------------------

void PreviewVideo::switchZeroChannelMode(bool notEnlarged)
{
    m_notEnlarged = notEnlarged;
    static const char zeros[kZeroChannelQuerySize] = {};
    RemoteTestRequest request;
    request.commandId = kZeroChannelCommand;
    request.data = zeros;
    request.length = kZeroChannelQuerySize;
    request.timeoutMs = kZeroChannelReplyLimitMs;
    request.receiver = this;
    request.userValue = reinterpret_cast<qintptr>(this);
    if (QZKAdapterRemoteTest(m_handle, &request) == 1)
        LiveNotice::text(QStringLiteral("Zero-channel mode changed fail,please retry or give up!"));
}

void PreviewVideo::handleZeroChannelReply(const QByteArray &reply)
{
    if (reply.size() < 8)
        return;
    const int tiles = uint8_t(reply[4]);
    const int single = uint8_t(reply[5]);
    int tileChannel = -1;
    if (tiles != 1 && single != 1) {
        const int tile = zeroChannelTileAt(tiles, m_screen->size(), m_lastPress);
        if (tile >= 0 && 8 + tile < reply.size())
            tileChannel = uint8_t(reply[8 + tile]);
    }
    const ZeroChannelAction action = zeroChannelAction(tiles, single, m_notEnlarged, tileChannel);
    if (action.command) {
        ZeroChannelSwitchCmd cmd;
        cmd.mode = uint8_t(action.mode);
        cmd.channel = uint8_t(action.channel);
        QZKFactory *handle = m_device ? m_device->session() : m_handle;
        QZKAdapterSimpleCmd(handle, 0, kZeroChannelCommand, reinterpret_cast<qintptr>(&cmd), sizeof cmd);
    }
    if (action.toggle && m_grid)
        m_grid->maxmizeOrRestoreVideo(true);
}

// --- events ----------------------------------------------------------------------------------

void PreviewVideo::stopOwnerCell()
{
    if (auto *cell = qobject_cast<PreviewVideoFrame *>(m_owner))
        cell->stop();
    else
        stopPreview();
}

void PreviewVideo::stopForResourceShortage()
{
    ZKVideoScreen *grid = m_grid;
    const int scope = grid ? grid->openMode() : 3;
    if (scope == 1 && grid) {
        grid->stopAllPreview();
    } else if (scope == 2 && grid) {
        if (auto *gd = qobject_cast<ZKGroupDevice *>(grid->lastDroppedObject())) {
            const QList<ZKGroupChannel *> channels = gd->channels();
            for (ZKGroupChannel *c : channels)
                if (PreviewVideo *video = getPreviewVideoByChannel(c))
                    video->stopOwnerCell();
        }
    } else {
        stopOwnerCell();
    }
    ZKPlayClearFlag(1);
}

void PreviewVideo::handleFrame(QRGBImageEvent *event)
{
    if (event->flags() & kSnapshotFlag) {
        QImage picture = event->image();
        if (event->isDeferred()) {
            picture = QImage(event->deferredSize(), QImage::Format_RGB32);
            if (!picture.isNull()
                && QZKAdapterConvertPicture(m_handle, playInstance(), picture.bits(), int(picture.bytesPerLine()),
                                            picture.width(), picture.height()) != 0)
                picture = QImage();
            FrameTargets::pictureTaken(this);
        }
        const QString path = FileSearch::makeCaptureFileName(m_channel, FileSearch::KindLiveCapture);
        if (path.isEmpty())
            return;
        // Saved in the format its suffix names.
        if (!picture.isNull() && picture.save(path, nullptr, 100))
            LiveNotice::message(path, 1, 3000);
        else
            LiveNotice::message(uiText(kTextCaptureFailed), 0, 3000);
        return;
    }
    if (m_drawsRules && m_channel && (m_channel->peaDataReceived || m_channel->oscDataReceived)) {
        m_channel->peaDataReceived = false;
        m_channel->oscDataReceived = false;
        refreshRules();
    }
    if (!event->isDeferred())
        m_screen->showPicture(event->pixels());
    else if (!m_screen->showDeferred(event->deferredSize()))
        FrameTargets::pictureTaken(this);
}

void PreviewVideo::customEvent(QEvent *event)
{
    const int type = int(event->type());
    switch (type) {
    case ZKEvent::Frame: {
        auto *frame = static_cast<QRGBImageEvent *>(event);
        if (m_record) {
            m_sincePicture.restart();
            if (m_waiting)
                endWait(); // the stream is back
            handleFrame(frame);
        }
        else if (frame->isDeferred())
            FrameTargets::pictureTaken(this);
        break;
    }
    case ZKEvent::RemoteReply:
        handleZeroChannelReply(static_cast<QAlaramEvent *>(event)->payload());
        break;
    case ZKEvent::PlayStatus:
        if (static_cast<QConnectEvent *>(event)->code() == kPlayStopped) {
            LiveNotice::text(uiText(kTextPlayStopped));
            stopOwnerCell();
        }
        break;
    case ZKEvent::DrawRect:
        if (m_factoryType == 1)
            m_screen->update();
        break;
    case ZKEvent::PreviewStatus: {
        const int code = static_cast<QPreviewStatus *>(event)->status();
        if (code == 202) {
            if (m_record)
                m_screen->reattach(m_record);
        } else if (code == 208 && m_waiting && m_record && waitsForDevice()) {
            waitForDevice(); // a resume the device refused: tried again later, as a failed start
        } else if (code == 306 || code == 208 || code == 308) {
            endStream(code == 306 ? kTextStreamLost : code == 208 ? kTextStreamRefused : kTextStreamEnded);
        }
        break;
    }
    case ZKEvent::PreviewPlayMessage: {
        const int code = static_cast<QPreviewStatus *>(event)->status();
        if (code == kStreamDamaged) {
            // The player takes nothing more from a damaged stream: the pane would freeze on its
            // last picture.
            if (m_record)
                endStream(kTextStreamUndecodable);
            break;
        }
        LiveNotice::text(QStringLiteral("Computer resources shortage"));
        if (code == kResourceShortage)
            stopForResourceShortage();
        break;
    }
    case ZKEvent::RecordError:
        recordFileFailed(static_cast<QRecordErrorEvent *>(event));
        break;
    default:
        QWidget::customEvent(event);
        break;
    }
}

// --- map and alarm preview window -----------------------------------------------------------

void PreviewVideo::bindChannel(ZKGroupChannel *channel)
{
    connectDevice(nullptr);
    m_drawsRules = false;
    watchChannel(channel);
    if (!channel)
        return;
    m_channelNo = channel->NO;
    m_streamCode = int16_t(channel->StreamType == 0 || channel->StreamType == 1 ? channel->StreamType : 0);
    m_groupDevice = channel->groupDevice();
    ZKDevice *device = channel->isVirtual ? channel->device()
                                          : (m_groupDevice ? m_groupDevice->device() : channel->device());
    m_handle = device ? device->session() : nullptr;
    m_factoryType = device ? device->FactoryType : -1;
}

void PreviewVideo::startPreview()
{
    if (!m_channel || m_record || !m_groupDevice || m_groupDevice->deviceStatus() != ZKDevice::Online)
        return;
    PreviewRequest request;
    request.channel = m_channelNo;
    request.stream = m_streamCode != 0 ? 1 : 0;
    request.frameReceiver = this;
    request.statusReceiver = this;
    request.buffering = 3;
    PlayWindow window;
    window.widget = m_screen;
    m_record = QZKAdapterStartPreview(m_handle, &request, &window);
    if (!m_record)
        return;
    m_screen->bind(m_handle, m_record);
    m_playing = true;
    m_keepChannel = false;
}

void PreviewVideo::stopPreview()
{
    m_screen->clear();
    if (m_recording)
        record();
    if (m_zooming)
        zoom();
    if (m_record) {
        endStreamOf(deviceStatusOf(m_groupDevice, m_device));
        m_playing = false;
    }
    if (!m_keepChannel) {
        watchChannel(nullptr);
        m_factoryType = -1;
        // A stopped preview holds no session: the device may log out before the window goes.
        m_handle = nullptr;
    }
    update();
}

void PreviewVideo::setTrueAspect(bool on)
{
    m_trueAspect = on;
    m_screen->setTrueAspect(on);
    if (m_record)
        QZKAdapterRenderActualProportion(m_handle, m_record->instance, on ? 1 : 0);
}
