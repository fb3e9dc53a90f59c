/*
 * Shows one channel live in a small window, with a control bar that appears while the mouse is
 * over it. The window owns the PreviewVideo and the bar, and the bar works on the same video
 * through a plain pointer, so the bar must go, or forget the video, before the video is deleted.
 * Bar actions look up the channel first and, for capture, recording and PTZ, ask for the right at
 * the moment of use. Live windows are also kept in a list, through which a session hook stops
 * those on a device that is logging out.
 */
#include "zkpreviewvideoforemap.h"
#include "emaptoast.h"

#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkcuruserright.h"
#include "db/zkrightactions.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "device/sdk/qzkadapter.h"
#include "device/session/zkdevice.h"
#include "device/session/zksubsystemhooks.h"
#include "liveview/previewrgbpanel.h"
#include "liveview/previewvideoframe.h"
#include "liveview/previewvideo.h"
#include "liveview/widget_mainview_ptz.h"
#include "log/zklog.h"
#include "widgets/dialog_base.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kPtzTitle = 553;
constexpr int kReadingColoursText = 554;
constexpr int kColoursReadText = 555;
constexpr int kSendingColoursText = 556;
constexpr int kColoursSentText = 557;
constexpr int kResettingColoursText = 558;
constexpr int kColoursResetText = 559;
constexpr int kPtzFailedText = 560;
constexpr int kNoChannelText = 561;

QIcon skinIcon(const char *name)
{
    return QIcon(Model_ServiceLocator::iconPath(QString::fromLatin1(name)));
}

ZKCurUserRight *rights()
{
    return Model_ServiceLocator::curUserRight();
}

// The preview windows alive now. A window outlives the event that closed it (it is deleted
// later), and the device may log out in between: its session and play contexts go with it.
QList<ZKPreviewVideoForEmap *> &openPreviews()
{
    static QList<ZKPreviewVideoForEmap *> previews;
    return previews;
}

// A device that logs out stops the previews on its session before the session closes.
class PreviewSessionHooks : public ZKChainedHooks
{
public:
    static void ensureInstalled()
    {
        // Lives for the process: the chain it sits in outlives every static destructor.
        static auto *hooks = new PreviewSessionHooks;
        if (!hooks->isInstalled())
            hooks->install();
    }

    void closeDeviceChannels(ZKDevice *device) override
    {
        if (device) {
            // The loop runs over a copy because a preview destroyed meanwhile removes itself from
            // the live list. The lookup before each call then keeps a pointer left over in the
            // copy from being used.
            const QList<ZKPreviewVideoForEmap *> previews = openPreviews();
            for (ZKPreviewVideoForEmap *preview : previews)
                if (openPreviews().contains(preview))
                    preview->stopForDevice(device);
        }
        // Passed on last, so the previews have stopped before the rest of the chain acts on the
        // device. A null device is passed on as well.
        next()->closeDeviceChannels(device);
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Control bar

ZKVideoControlBar::ZKVideoControlBar(PreviewVideo *video, QWidget *parent)
    : QFrame(parent)
    , m_video(video)
{
    setObjectName(QStringLiteral("EMappreviewBar"));
    auto *layout = new QHBoxLayout(this);
    const auto makeButton = [this](int tip, const char *icon, QSize iconSize) {
        auto *b = new QToolButton(this);
        b->setToolTip(uiText(tip));
        b->setIconSize(iconSize);
        b->setIcon(skinIcon(icon));
        return b;
    };
    m_capture = makeButton(547, "playback-capture", {16, 16});
    m_record = makeButton(548, "playback-record", {16, 16});
    m_magnifier = makeButton(549, "playback-zoomout", {21, 17});
    m_ptz = makeButton(550, "playback-ptz", {16, 16});
    m_colour = makeButton(551, "playback-rgb", {16, 16});
    m_sound = makeButton(552, "playback-sound_on", {16, 16});
    m_ptz->hide();
    m_colour->hide();
    m_sound->hide();
    layout->addStretch();
    layout->addWidget(m_capture, 0, Qt::AlignRight);
    layout->addWidget(m_record, 0, Qt::AlignRight);
    layout->addWidget(m_magnifier, 0, Qt::AlignRight);
    layout->setContentsMargins(0, 0, 40, 0);
    layout->setSpacing(6);
    connect(m_capture, &QToolButton::clicked, this, &ZKVideoControlBar::doStartCapture);
    connect(m_record, &QToolButton::clicked, this, &ZKVideoControlBar::doStartOrStopRecord);
    connect(m_magnifier, &QToolButton::clicked, this, &ZKVideoControlBar::doSwitchMagnifierMode);
    connect(m_ptz, &QToolButton::clicked, this, &ZKVideoControlBar::openPtzPanel);
    connect(m_colour, &QToolButton::clicked, this, &ZKVideoControlBar::showRgbPanel);
    connect(m_sound, &QToolButton::clicked, this, &ZKVideoControlBar::doOpenOrCloseSound);

    m_ptzPanel = new Widget_MainView_PTZ(nullptr);
    m_ptzDialog = new Dialog_Base(m_ptzPanel, uiText(kPtzTitle), this, false);
    m_ptzDialog->move(600, 300);
    m_ptzDialog->hide();
    m_rgbPanel = new PreviewRgbPanel(nullptr);
    m_rgbPanel->setObjectName(QStringLiteral("rgbPanel"));
    m_rgbPanel->setFixedSize(230, 170);
    m_rgbPanel->hide();
    connect(m_ptzPanel, &Widget_MainView_PTZ::ptzNormalCtrlReq, this, &ZKVideoControlBar::ptzNormalCtrl);
    connect(m_ptzPanel, &Widget_MainView_PTZ::ptzPresetCtrlReq, this, &ZKVideoControlBar::ptzPresetCtrl);
    connect(m_ptzPanel, &Widget_MainView_PTZ::ptzCruiseCtrlReq, this, &ZKVideoControlBar::ptzCruiseCtrl);
    connect(m_rgbPanel, &PreviewRgbPanel::refreshRgbRequest, this, &ZKVideoControlBar::doRgbRefresh);
    connect(m_rgbPanel, &PreviewRgbPanel::resetRgbRequest, this, &ZKVideoControlBar::doRgbResetDefault);
    // Has to follow the creation of the buttons, since updateButtons uses them without a null
    // test.
    updateButtons();
    for (QToolButton *b : {m_capture, m_record, m_ptz, m_magnifier, m_colour, m_sound})
        b->setObjectName(QStringLiteral("emapPreviewButton"));
}

ZKVideoControlBar::~ZKVideoControlBar()
{
    delete m_rgbPanel; // a top-level window of its own
    m_video = nullptr;
}

ZKGroupChannel *ZKVideoControlBar::channel() const
{
    // Null means either no video or no channel bound to it. A non-null result therefore also
    // proves that m_video is set, and the slots below use m_video on that ground.
    return m_video ? m_video->channel() : nullptr;
}

void ZKVideoControlBar::updateButtons()
{
    ZKGroupChannel *c = channel();
    ZKCurUserRight *r = rights();
    // The enabled states are a snapshot taken here; a right that changes later does not reach the
    // buttons until the next call, so the slots ask again.
    m_capture->setEnabled(r && r->canCapture(c));
    m_record->setEnabled(r && r->canRecord(c));
    m_ptz->setEnabled(c && ZKRights::allows(ZKRights::LivePtz, c->ID));
    const bool recording = m_video && m_video->isRecording();
    m_record->setIcon(skinIcon(recording ? "playback-record_r" : "playback-record"));
    const bool soundOn = m_video && m_video->isSoundOn();
    m_sound->setIcon(skinIcon(soundOn ? "playback-sound_on" : "playback-sound_off"));
}

void ZKVideoControlBar::doStartCapture()
{
    ZKGroupChannel *c = channel();
    if (!c)
        return;
    // Asked again at the click, because the button may have been enabled under earlier rights.
    if (!ZKRights::check(ZKRights::LiveCapture, c->ID))
        return;
    m_video->capture();
}

void ZKVideoControlBar::doStartOrStopRecord()
{
    ZKGroupChannel *c = channel();
    if (c) {
        if (!ZKRights::check(ZKRights::LiveRecord, c->ID))
            return;
        m_video->record();
    }
    // The icon follows what the video reports after the call, not the click, so a recording that
    // did not start is not shown as running.
    const bool recording = m_video && m_video->isRecording();
    m_record->setIcon(skinIcon(recording ? "playback-record_r" : "playback-record"));
}

void ZKVideoControlBar::doOpenOrCloseSound()
{
    if (!channel())
        return;
    m_video->openOrCloseSound();
    m_sound->setIcon(skinIcon(m_video->isSoundOn() ? "playback-sound_on" : "playback-sound_off"));
}

void ZKVideoControlBar::doSwitchMagnifierMode()
{
    if (channel())
        m_video->zoom();
}

QPoint ZKVideoControlBar::panelPosition(int gx, int pw, int desktopWidth, int wx, int wy)
{
    // gx decides the side, while wx and wy give the position. On a desktop 1920 wide with a panel
    // of 230, gx = 1200 gives 1830 and the panel opens at wx + 400; gx = 1300 gives 1930, too far,
    // and it opens at wx - 230.
    if (gx + pw + ZKPreviewVideoForEmap::kWidth > desktopWidth)
        return QPoint(wx - pw, wy);
    return QPoint(wx + ZKPreviewVideoForEmap::kWidth, wy);
}

void ZKVideoControlBar::placePanel(QWidget *panel)
{
    QWidget *host = parentWidget() ? parentWidget() : this;
    const int gx = host->mapToGlobal(QPoint(0, 0)).x();
    const QScreen *screen = host->screen() ? host->screen() : QGuiApplication::primaryScreen();
    // QRect::right() is left + width - 1, so adding 1 gives the edge itself in desktop
    // coordinates: a second screen starting at 1920 and 1920 wide yields 3840. Without a screen
    // the 0 sends the panel to the left of any window at a non-negative gx.
    const int desktopWidth = screen ? screen->geometry().right() + 1 : 0;
    const QWidget *top = window();
    panel->move(panelPosition(gx, panel->width(), desktopWidth, top->x(), top->y()));
    panel->show();
}

void ZKVideoControlBar::showRgbPanel()
{
    placePanel(m_rgbPanel);
    m_rgbPanel->setInfoText(uiText(kReadingColoursText));
    if (m_video) {
        uint8_t colour = 0, brightness = 0, contrast = 0, saturation = 0, sharpness = 0, range = 0;
        // The values start at zero, so the panel gets defined numbers even if the call leaves some
        // of them unwritten.
        m_video->getVideoColor(&colour, &brightness, &contrast, &saturation, &sharpness, &range);
        m_rgbPanel->setValues(colour, brightness, contrast, saturation, sharpness, range);
    }
    m_rgbPanel->setInfoText(uiText(kColoursReadText));
}

void ZKVideoControlBar::doRgbRefresh()
{
    if (!m_video)
        return;
    m_rgbPanel->setInfoText(uiText(kSendingColoursText));
    uint8_t colour = 0, brightness = 0, contrast = 0, saturation = 0, sharpness = 0;
    m_rgbPanel->getValues(&colour, &brightness, &contrast, &saturation, &sharpness);
    // The panel supplies five values; the sixth argument is 0 here, where doRgbResetDefault passes
    // 1.
    m_video->setVideoColor(colour, brightness, contrast, saturation, sharpness, 0);
    m_rgbPanel->setInfoText(uiText(kColoursSentText));
}

void ZKVideoControlBar::doRgbResetDefault()
{
    if (!m_video)
        return;
    m_rgbPanel->setInfoText(uiText(kResettingColoursText));
    m_video->setVideoColor(0, 0, 0, 0, 120, 1);
    uint8_t colour = 0, brightness = 0, contrast = 0, saturation = 0, sharpness = 0, range = 0;
    // Read back after the reset, so the sliders show what the video now reports and not the
    // numbers just sent.
    m_video->getVideoColor(&colour, &brightness, &contrast, &saturation, &sharpness, &range);
    m_rgbPanel->setValues(colour, brightness, contrast, saturation, sharpness, range);
    m_rgbPanel->setInfoText(uiText(kColoursResetText));
}

void ZKVideoControlBar::openPtzPanel()
{
    ZKGroupChannel *c = channel();
    // Unlike the other slots, this one tells the operator why nothing opens.
    if (!c) {
        toast(kNoChannelText);
        return;
    }
    if (!ZKRights::check(ZKRights::LivePtz, c->ID))
        return;
    // The device's own account may not steer this channel: to the operator the same lacking right.
    if (auto *gd = qobject_cast<ZKGroupDevice *>(c->parent()); gd && !gd->deviceChannelRight(ZKGroupDevice::PtzRight, c)) {
        ZKRights::refuse(ZKRights::PtzControl);
        return;
    }
    placePanel(m_ptzDialog);
}

ZKNetPTZRequest ZKVideoControlBar::normalRequest(int channelNo, quint32 p1, quint32 p2)
{
    // Zero-initialised, so fields not set here go out as zero. The casts keep the 32 bits of each
    // parameter as they are.
    ZKNetPTZRequest r{};
    r.channel = channelNo;
    r.values[0] = int32_t(p1);
    r.values[1] = int32_t(p2);
    return r;
}

ZKNetPTZRequest ZKVideoControlBar::presetRequest(int channelNo, quint32 index)
{
    ZKNetPTZRequest r{};
    r.channel = channelNo;
    // The panel's index counts from 0 and the request from 1: index 0 is sent as 1, index 4 as 5.
    r.values[0] = int32_t(index + 1);
    return r;
}

ZKNetPTZRequest ZKVideoControlBar::cruiseRequest(int channelNo, int deviceKind, quint32 number, quint32 value)
{
    ZKNetPTZRequest r{};
    r.channel = channelNo;
    r.values[0] = int32_t(number);
    // Kind 3 gets a fixed 1 in place of the value. For number 2 and value 7 it is sent 2 and 1,
    // other kinds 2 and 7.
    r.values[1] = deviceKind == 3 ? 1 : int32_t(value);
    return r;
}

void ZKVideoControlBar::sendPtz(int command, const ZKNetPTZRequest &request)
{
    // Shared end of the three PTZ slots. The channel is looked up afresh, and a channel without a
    // device ends the command silently.
    ZKGroupChannel *c = channel();
    ZKDevice *device = c ? c->device() : nullptr;
    if (!device)
        return;
    // Rights are asked at every command: they may have changed since the panel opened.
    if (!ZKRights::check(ZKRights::LivePtz, c->ID))
        return;
    // The adapter takes a non-const pointer, so it works on a copy and the caller's request stays
    // unchanged.
    ZKNetPTZRequest copy = request;
    if (QZKAdapterPTZControl(device->session(), command, &copy) == 1)
        toast(kPtzFailedText);
}

void ZKVideoControlBar::ptzNormalCtrl(quint32 command, quint32 p1, quint32 p2)
{
    // The request carries the channel's NO, while the rights check in sendPtz uses its ID; the two
    // must not be swapped.
    if (ZKGroupChannel *c = channel())
        sendPtz(int(command), normalRequest(c->NO, p1, p2));
}

void ZKVideoControlBar::ptzPresetCtrl(quint32 index, quint32 command)
{
    if (ZKGroupChannel *c = channel())
        sendPtz(int(command), presetRequest(c->NO, index));
}

void ZKVideoControlBar::ptzCruiseCtrl(quint32 number, quint32 value)
{
    ZKGroupChannel *c = channel();
    // The device is tested here already, before sendPtz does it, because its kind is needed to
    // build the request.
    if (c && c->device())
        sendPtz(int(kCruiseCommand), cruiseRequest(c->NO, c->device()->kind, number, value));
}

// ---------------------------------------------------------------------------------------------
// Window

ZKPreviewVideoForEmap::ZKPreviewVideoForEmap(ZKGroupChannel *channel, QWidget *parent)
    : QFrame(parent)
{
    setFixedSize(kWidth, kHeight);
    // The window filters its own events, so eventFilter sees mouse presses before the normal
    // handlers, including those a child ignored and Qt passed up to its parent.
    installEventFilter(this);
    PreviewSessionHooks::ensureInstalled();
    // Listed before the stream starts, so a logout from then on finds this window.
    openPreviews().append(this);
    m_video = new PreviewVideo(nullptr, this);
    m_video->bindChannel(channel);
    m_video->startPreview();
    m_video->show();
    m_video->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Created after the video, whose pointer it keeps and whose state it reads at once in
    // updateButtons.
    m_bar = new ZKVideoControlBar(m_video, this);
    // A recording that ends on its own (a full disk) is not left showing on the bar.
    connect(m_video, &PreviewVideo::videoStatusChanged, m_bar, &ZKVideoControlBar::updateButtons);
    m_bar->setFixedSize(kWidth, kBarHeight);
    m_bar->setAutoFillBackground(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->addWidget(m_video);
    // The bar is not in the layout, which would give it a strip of its own. It is raised above the
    // video and placed by hand at y = 300 - 30 = 270.
    m_bar->raise();
    m_bar->move(0, kHeight - kBarHeight);
    m_bar->hide();
}

ZKPreviewVideoForEmap::~ZKPreviewVideoForEmap()
{
    // Removed first, so the session hook cannot reach a window that is already being torn down.
    openPreviews().removeAll(this);
    if (!m_closed)
        releaseVideo();
}

void ZKPreviewVideoForEmap::stopForDevice(ZKDevice *device)
{
    ZKGroupChannel *channel = m_video ? m_video->channel() : nullptr;
    if (!channel || !device)
        return;
    // The device the stream was opened on, as PreviewVideo::bindChannel chose it.
    const ZKGroupDevice *gd = channel->groupDevice();
    // The two ways to a device can differ, so a match on either one stops the stream.
    if (channel->device() != device && !(gd && gd->device() == device))
        return;
    m_video->stopPreview();
    logLiveViewClosed(channel);
    // The record icon and the enabled states are refreshed, since the window remains on screen
    // after the stop.
    if (m_bar)
        m_bar->updateButtons();
}

void ZKPreviewVideoForEmap::releaseVideo()
{
    if (m_closed)
        return;
    // The bar goes before the video because it holds a plain pointer to it. Forgetting the video
    // first makes channel() return null, so a slot that still runs during the teardown does
    // nothing with it.
    if (m_bar) {
        m_bar->forgetVideo();
        m_bar->setParent(nullptr);
        delete m_bar;
        m_bar = nullptr;
    }
    if (m_video) {
        // The channel is fetched before the stop, as the log entry needs it afterwards. With no
        // channel bound there is nothing to stop or to log.
        if (ZKGroupChannel *channel = m_video->channel()) {
            m_video->stopPreview();
            logLiveViewClosed(channel);
        }
        m_video->setParent(nullptr);
        delete m_video;
        m_video = nullptr;
    }
    // Makes a second call return at once, so an explicit release followed by the destructor stops
    // and logs only once.
    m_closed = true;
}

void ZKPreviewVideoForEmap::enterEvent(QEnterEvent *event)
{
    // The bar is null after releaseVideo, while the window itself can still receive events until
    // it is deleted.
    if (m_bar)
        m_bar->show();
    QFrame::enterEvent(event);
}

void ZKPreviewVideoForEmap::leaveEvent(QEvent *event)
{
    if (m_bar)
        m_bar->hide();
    QFrame::leaveEvent(event);
}

bool ZKPreviewVideoForEmap::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            m_pressed = true;
            m_moved = false;
            break;
        case QEvent::MouseMove:
            // Only movement between press and release counts, so hovering beforehand does not
            // spoil a click.
            if (m_pressed)
                m_moved = true;
            break;
        case QEvent::MouseButtonRelease:
            // A left click without movement acts; press, move and release is taken as a drag and
            // leaves the picture alone. The bar test covers a window already released.
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && m_pressed && !m_moved && m_bar) {
                // Off and on again: an enlarged picture goes back to the whole and the magnifier stays on.
                m_bar->doSwitchMagnifierMode();
                m_bar->doSwitchMagnifierMode();
            }
            // Cleared for every button and outcome, so a later move or release without a press of
            // its own is ignored.
            m_pressed = false;
            break;
        default: break;
        }
    }
    // The events are only watched here: the base class decides, so the usual handling still
    // follows.
    return QFrame::eventFilter(watched, event);
}
