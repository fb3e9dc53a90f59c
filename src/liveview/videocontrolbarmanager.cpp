/*
 * Puts a button bar over the live pane under the pointer and carries out what its buttons ask. The
 * filter installed on the panes turns enter and leave events into enterPane() and leavePane(),
 * which keep m_hovered and place the bar. Buttons act on m_hovered and most then ask the grid to
 * select that pane, while PTZ commands go to m_selected, with rights checked again at each
 * command. The colour panel keeps a target pane of its own from the moment it opens, so moving the
 * pointer does not redirect it.
 */
#include "videocontrolbarmanager.h"
#include "liveviewicons.h"
#include "common/zklogcategories.h"

#include "livesupport.h"
#include "previewregistry.h"
#include "previewrgbpanel.h"
#include "previewvideo.h"
#include "previewvideoframe.h"
#include "widget_mainview_ptz.h"
#include "widget_video_controlbar.h"

#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkcuruserright.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "db/zkrightactions.h"
#include "device/sdk/qzkadapter.h"
#include "device/sdk/zkrequests.h"
#include "device/session/zkdevice.h"
#include "widgets/dialog_base.h"

#include <QApplication>
#include <QCursor>
#include <QDebug>
#include <QIcon>
#include <QMouseEvent>
#include <QScreen>
#include <QToolButton>

namespace {

constexpr int kFlagBrandEdition = 18;

constexpr int kVideoControlBarManagerTextCapture = 745;
constexpr int kVideoControlBarManagerTextRecord = 746;
constexpr int kTextMagnifier = 747;
constexpr int kVideoControlBarManagerTextPtz = 748;
constexpr int kVideoControlBarManagerTextStop = 749;
constexpr int kVideoControlBarManagerTextSwitchRecord = 750;
constexpr int kTextColour = 751;
constexpr int kTextSound = 752;
constexpr int kTextPtzTitle = 753;
constexpr int kTextColourSending = 754;
constexpr int kTextColourSent = 755;
constexpr int kTextColourResetting = 756;
constexpr int kTextColourReset = 757;
constexpr int kTextColourReading = 758;
constexpr int kTextColourRead = 759;
constexpr int kTextNoPane = 760;
constexpr int kTextEmptyPane = 761;
constexpr int kTextPtzFailed = 763;

// Colours the device's reset leaves to its own defaults; sharpness goes back to the middle.
constexpr uint8_t kResetSharpness = 120;

// Set on a device whose channels take no colour adjustment from the bar.
const char kNoColourButtonProperty[] = "noColourButton";

// Without settings the answer is false, which gives the bar its PTZ button. The constructor builds
// the bar by this answer and later calls ask again, so it must not change while a manager lives.
bool controlBarBrandEdition()
{
    const AppConfig *c = AppConfig::instance();
    return c && c->flag(kFlagBrandEdition);
}

// No device, or a device on which the property was not set, counts as false and keeps the colour
// button.
bool noColourButton(const ZKDevice *device)
{
    return device && device->property(kNoColourButtonProperty).toBool();
}

} // namespace

VideoControlBarManager::VideoControlBarManager(ZKVideoScreen *grid) : QWidget(grid), m_grid(grid)
{
    // An invisible helper at the grid's origin: it only watches and owns.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The bar is handed the grid rather than this widget, because children of a hidden widget do
    // not show.
    hide();

    m_buttons[Capture] = makeButton(kVideoControlBarManagerTextCapture, "playback-capture", {16, 16});
    m_buttons[Record] = makeButton(kVideoControlBarManagerTextRecord, "playback-record", {16, 16});
    m_buttons[Ptz] = makeButton(kVideoControlBarManagerTextPtz, "playback-ptz", {16, 16});
    m_buttons[Stop] = makeButton(kVideoControlBarManagerTextStop, "playback-exit", {16, 16});
    m_buttons[Magnifier] = makeButton(kTextMagnifier, "playback-zoomout", {21, 17});
    m_buttons[Colour] = makeButton(kTextColour, "playback-rgb", {16, 16});
    m_buttons[Sound] = makeButton(kTextSound, "playback-sound_on", {16, 16});
    m_buttons[SwitchRecord] = makeButton(kVideoControlBarManagerTextSwitchRecord, "switch-record", {16, 16});
    connect(m_buttons[Capture], &QToolButton::clicked, this, &VideoControlBarManager::doStartCapture);
    connect(m_buttons[Record], &QToolButton::clicked, this, &VideoControlBarManager::doStartOrStopRecord);
    connect(m_buttons[Ptz], &QToolButton::clicked, this, &VideoControlBarManager::openPtzPanel);
    connect(m_buttons[Stop], &QToolButton::clicked, this, &VideoControlBarManager::doStopPreview);
    connect(m_buttons[Magnifier], &QToolButton::clicked, this, &VideoControlBarManager::doSwitchMagnifierMode);
    connect(m_buttons[Colour], &QToolButton::clicked, this, &VideoControlBarManager::showRgbPanel);
    connect(m_buttons[Sound], &QToolButton::clicked, this, &VideoControlBarManager::doOpenOrCloseSound);
    connect(m_buttons[SwitchRecord], &QToolButton::clicked, this, &VideoControlBarManager::doSwitchRecord);

    // The order of this list is the order of places in the bar. With the PTZ button the colour
    // button is sixth; without it, fifth. applyColourButtonFlag() depends on that.
    QList<QWidget *> right{m_buttons[Capture], m_buttons[Record]};
    if (!controlBarBrandEdition())
        right << m_buttons[Ptz];
    right << m_buttons[Stop] << m_buttons[Magnifier] << m_buttons[Colour] << m_buttons[Sound];
    m_bar = new Widget_Video_Controlbar(grid, {}, right);
    m_bar->setObjectName(QStringLiteral("previewControlBar"));
    m_bar->hide();
    m_bar->setSideMargin(kBarSideMargin);
    // Buttons left out of the bar still live with it.
    for (QToolButton *b : m_buttons)
        if (!b->parentWidget())
            b->setParent(m_bar);
    // Left in the bar's care but outside its list, these buttons would appear along with the bar
    // unless they are hidden explicitly.
    if (controlBarBrandEdition())
        m_buttons[Ptz]->hide();
    m_buttons[SwitchRecord]->hide();

    m_ptzPanel = new Widget_MainView_PTZ(nullptr);
    m_ptzDialog = new Dialog_Base(m_ptzPanel, uiText(kTextPtzTitle), this, false);
    m_ptzDialog->setModal(false);
    m_ptzDialog->move(kPtzDialogX, kPtzDialogY);
    m_ptzDialog->hide();

    // Without a parent the panel is a window of its own, placed in screen coordinates, and the
    // destructor has to delete it.
    m_rgbPanel = new PreviewRgbPanel(nullptr);
    m_rgbPanel->setObjectName(QStringLiteral("rgbPanel"));
    m_rgbPanel->setFixedSize(kRgbPanelWidth, kRgbPanelHeight);
    m_rgbPanel->hide();

    connect(m_ptzPanel, &Widget_MainView_PTZ::ptzNormalCtrlReq, this, &VideoControlBarManager::ptzNormalCtrl);
    connect(m_ptzPanel, &Widget_MainView_PTZ::ptzPresetCtrlReq, this, &VideoControlBarManager::ptzPresetCtrl);
    connect(m_ptzPanel, &Widget_MainView_PTZ::ptzCruiseCtrlReq, this, &VideoControlBarManager::ptzCruiseCtrl);
    connect(m_rgbPanel, &PreviewRgbPanel::refreshRgbRequest, this, &VideoControlBarManager::doRgbRefresh);
    connect(m_rgbPanel, &PreviewRgbPanel::resetRgbRequest, this, &VideoControlBarManager::doRgbResetDefault);
    connect(m_bar, &Widget_Video_Controlbar::controlBarWasHiden, this, &VideoControlBarManager::doControlBarWasHiden);
    if (grid) {
        // Button handlers do not write m_selected themselves; they ask the grid, and
        // setSelectedVideo() is where the manager learns of the selection.
        connect(this, &VideoControlBarManager::setVideoSelRequest, grid,
                qOverload<PreviewVideoFrame *>(&ZKVideoScreen::setSelectedVideo));
        // Panes the grid made before it was handed this manager.
        for (PreviewVideoFrame *pane : grid->panes())
            pane->installEventFilter(this);
    }
}

// The manager goes with its grid (as its child), so the grid never keeps a stale pointer.
VideoControlBarManager::~VideoControlBarManager()
{
    delete m_rgbPanel; // a top-level window of its own
}

// The button comes without a parent. The bar takes those in its list, and the constructor gives it
// the rest.
QToolButton *VideoControlBarManager::makeButton(int tip, const char *icon, QSize iconSize)
{
    auto *b = new QToolButton;
    b->setToolTip(uiText(tip));
    b->setIcon(skinIcon(icon));
    b->setIconSize(iconSize);
    return b;
}

// --- rules -----------------------------------------------------------------------------------

ZKDevice *VideoControlBarManager::deviceOfChannel(const ZKGroupChannel *channel)
{
    if (!channel)
        return nullptr;
    // The channel's own device comes first and the one of its group entry is the fallback. The
    // result is null when neither is known, so callers must test it.
    if (ZKDevice *d = channel->device())
        return d;
    ZKGroupDevice *gd = channel->groupDevice();
    return gd ? gd->device() : nullptr;
}

// Both flags are in and out values. Without a usable status record PTZ is switched on but
// colourEnabled keeps what the caller put in, which is why callers fill both from the present
// button states first.
void VideoControlBarManager::ptzAndColourStates(const ZKDevice *device, const ZKGroupChannel *channel,
                                                bool &ptzEnabled, bool &colourEnabled)
{
    // The channel number is tested against the device's channel count and also against the length
    // of the status list, since at() must not be given an index beyond the list.
    if (device && channel && device->hasChannelStatus() && channel->NO < device->ChannelNum
        && channel->NO < device->channelStatus().size() && device->kind == 3) {
        const uint32_t abilities = device->channelStatus().at(channel->NO).word(ZKChannelStatus::kAbilityOffset);
        colourEnabled = (abilities & kColourAbility) != 0;
        ptzEnabled = (abilities & kPtzAbility) != 0;
        return;
    }
    ptzEnabled = true;
}

// The quiet form of checkPtz(), for when the selection moves and no message is wanted. A channel
// without a group entry is decided by the user's right alone.
bool VideoControlBarManager::mayControlPtz(ZKGroupChannel *channel)
{
    if (!channel || !ZKRights::allows(ZKRights::LivePtz, channel->ID))
        return false;
    const ZKGroupDevice *gd = channel->groupDevice();
    return !gd || gd->deviceAllows(ZKGroupDevice::PtzRight, channel);
}

// The form for an operator's explicit request: a refusal by the device's account is reported, not
// just returned.
bool VideoControlBarManager::checkPtz(ZKGroupChannel *channel)
{
    if (!channel || !ZKRights::check(ZKRights::LivePtz, channel->ID))
        return false;
    // The device's own account may not steer this channel: to the operator the same lacking right.
    const ZKGroupDevice *gd = channel->groupDevice();
    if (gd && !gd->deviceAllows(ZKGroupDevice::PtzRight, channel)) {
        ZKRights::refuse(ZKRights::PtzControl);
        return false;
    }
    return true;
}

// Starts at the window's lower left corner and then moves into the available area. With a window
// bottom of 1079, a dialog 300 high and an area from 0 to 1039, 779 is lowered to 740, so the last
// row is 1039. The +1 is there because bottom() and right() name the last pixel inside; std::max
// keeps the limits in the order std::clamp requires.
QPoint VideoControlBarManager::ptzDialogPosition(const QRect &window, QSize dialog, const QRect &available)
{
    QPoint p(window.left(), window.bottom() - dialog.height());
    // The whole dialog stays on the screen: its buttons at the bottom are what the operator
    // needs. A dialog larger than the area keeps its top-left corner inside it.
    const int right = std::max(available.left(), available.right() - dialog.width() + 1);
    const int bottom = std::max(available.top(), available.bottom() - dialog.height() + 1);
    p.setX(std::clamp(p.x(), available.left(), right));
    p.setY(std::clamp(p.y(), available.top(), bottom));
    return p;
}

// The panel goes to the right of the bar with their bottoms level. With a bar at 1500, 400 wide, a
// panel of 200 and a desktop of 1920, 2100 is too far and it flips to 1300. A bar at 100 that is
// 1800 wide leaves no room on either side, so the panel starts at 100, over the bar.
QPoint VideoControlBarManager::rgbPanelPosition(QPoint bar, QSize barSize, QSize panel, int desktopWidth)
{
    int x = bar.x() + barSize.width();
    if (x + panel.width() > desktopWidth) {
        x = bar.x() - panel.width();
        if (x < 0)
            x = bar.x();
    }
    return {x, bar.y() + barSize.height() - panel.height()};
}

QPoint VideoControlBarManager::cursorInGrid() const
{
    // Pane geometry is relative to the grid, so the cursor is brought into the same coordinates
    // before it is compared.
    return m_grid ? m_grid->mapFromGlobal(QCursor::pos()) : QPoint(-1, -1);
}

// Coordinates alone cannot tell whether another window covers the grid. Walking up from the widget
// under the cursor finds the grid just when the pointer really rests on it or on one of its
// descendants.
bool VideoControlBarManager::pointerOnGrid() const
{
    for (QWidget *w = QApplication::widgetAt(QCursor::pos()); w; w = w->parentWidget())
        if (w == m_grid)
            return true;
    return false;
}

// --- panes -----------------------------------------------------------------------------------

bool VideoControlBarManager::eventFilter(QObject *watched, QEvent *event)
{
    auto *pane = qobject_cast<PreviewVideoFrame *>(watched);
    if (!pane)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // Together with m_moved this tells a click from a drag: a move counts only while a button
        // is down, and the release reads the result.
        m_pressed = true;
        m_moved = false;
        break;
    case QEvent::MouseMove:
        if (m_pressed)
            m_moved = true;
        break;
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // A click without a drag in zoom mode shows the whole picture again.
        if (mouse->button() == Qt::LeftButton && m_hovered && m_hovered->previewVideo()->isZooming() && !m_moved) {
            // Switching the mode twice leaves the pane in zoom mode but with the enlargement gone.
            doSwitchMagnifierMode();
            doSwitchMagnifierMode();
        }
        m_pressed = false;
        break;
    }
    case QEvent::MouseButtonDblClick:
        // Qt sends this in place of the second press, so m_pressed stays false; the pane becomes
        // the target of the bar even if its enter event was passed over.
        m_hovered = pane;
        break;
    case QEvent::Enter:
        // Showing, moving or hiding the bar under the pointer can itself cause enter and leave
        // events. The flag drops those that arrive while one is still being handled.
        if (!m_busy) {
            m_busy = true;
            enterPane(pane);
            m_busy = false;
        }
        break;
    case QEvent::Leave:
        if (!m_busy) {
            m_busy = true;
            leavePane(pane);
            m_busy = false;
        }
        break;
    case QEvent::Resize:
        // A hidden bar is placed when it is shown again.
        if (m_bar->isVisible())
            placeControlBar(m_hovered);
        break;
    default:
        break;
    }
    // The manager just watches: the panes still receive these events and handle their own dragging
    // and clicks.
    return false;
}

void VideoControlBarManager::applyColourButtonFlag(ZKDevice *device)
{
    const bool hide = noColourButton(device);
    // The bar's sixth place holds the colour button only while the PTZ button is in the bar.
    if (!controlBarBrandEdition()) {
        // Laying the bar out again is limited to a real change, as this runs on every entry into a
        // pane with a channel.
        if (m_bar->hideSixthRight() != hide) {
            m_bar->setHideSixthRight(hide);
            m_bar->updateLayout();
        }
        m_buttons[Colour]->setVisible(!hide);
    } else {
        m_bar->setWidgetHidden(m_buttons[Colour], hide);
    }
}

void VideoControlBarManager::enterPane(PreviewVideoFrame *pane)
{
    ZKGroupChannel *channel = pane->channel();
    // An empty pane has nothing to control, so a bar left from the pane before is taken away.
    if (!channel) {
        if (m_bar->isVisible())
            hideControlBar();
        return;
    }
    ZKDevice *device = deviceOfChannel(channel);
    applyColourButtonFlag(device);
    // The present states go in first because ptzAndColourStates() may leave the colour flag as it
    // finds it.
    bool ptz = m_buttons[Ptz]->isEnabled(), colour = m_buttons[Colour]->isEnabled();
    ptzAndColourStates(device, channel, ptz, colour);
    m_buttons[Ptz]->setEnabled(ptz);
    m_buttons[Colour]->setEnabled(colour);
    // An enter event can be handled after the pointer has moved on; the bar then stays where it
    // is.
    if (!pane->geometry().contains(cursorInGrid()))
        return;
    if (m_hovered && m_hovered != pane && m_bar->isVisible())
        hideControlBar();
    // Set before placeControlBar(), whose button update reads m_hovered rather than the pane
    // passed in. Placing comes before show(), so the bar does not appear at its old position
    // first.
    m_hovered = pane;
    m_bar->raise();
    m_bar->hideMenu();
    placeControlBar(pane);
    if (m_bar->isHidden())
        m_bar->show();
    qCDebug(lcLiveView).noquote() << "control bar shown on" << channel->Name;
}

// A pane hears of the pointer only when it enters: a channel that starts under a pointer resting
// there would get its bar only once the pointer left and came back.
void VideoControlBarManager::paneShowsChannel(PreviewVideoFrame *pane)
{
    // All of these must hold: no enter or leave in progress, the pane visible, the pointer within
    // it, and no other window in between.
    if (!pane || m_busy || !pane->isVisible() || !pane->geometry().contains(cursorInGrid()) || !pointerOnGrid())
        return;
    m_busy = true;
    enterPane(pane);
    m_busy = false;
}

void VideoControlBarManager::leavePane(PreviewVideoFrame *pane)
{
    // Onto the bar, which lies inside the pane's border: the pane keeps it.
    if (leaveRect(pane->geometry()).contains(cursorInGrid())) {
        // Hiding the bar at this point would put the pointer back on the pane, whose enter event
        // would show the bar again, and the two would alternate.
        m_hovered = pane;
        return;
    }
    if (m_bar->isVisible())
        hideControlBar();
}

void VideoControlBarManager::placeControlBar(PreviewVideoFrame *pane)
{
    if (!pane)
        return;
    // The bar lies along the bottom inside a border of one pixel. For a pane at 0,0 of 400 by 300
    // and a bar 30 high, the width is 398 and the position 1,269, so its last row is 298 and the
    // border row 299 stays free.
    m_bar->setFixedWidth(std::max(0, pane->width() - 2));
    m_bar->move(pane->x() + 1, pane->y() + pane->height() - m_bar->height() - 1);
    updateButtonStatus();
}

void VideoControlBarManager::hideControlBar()
{
    // m_hovered is left as it is, so code that runs after hiding, such as the selection request in
    // doStopPreview(), still has its pane.
    m_bar->hide();
    m_bar->hideMenu();
    qCDebug(lcLiveView) << "control bar hidden";
}

void VideoControlBarManager::placeOnSelected()
{
    // The bar belongs to the pane whose buttons it carries.
    if (m_bar->isVisible())
        placeControlBar(m_hovered ? m_hovered.data() : m_selected.data());
}

void VideoControlBarManager::hidePtzDialog()
{
    m_ptzDialog->hide();
}

void VideoControlBarManager::setSelectedVideo(PreviewVideoFrame *pane)
{
    // Stored before the test below, so that the dialog and the next command refer to the same
    // pane. A null pane also closes the dialog, as there is nothing left to steer.
    m_selected = pane;
    // The open dialog steers the selected pane: not one the user may not steer.
    if (m_ptzDialog->isVisible() && (!pane || !mayControlPtz(pane->channel())))
        hidePtzDialog();
}

// --- buttons ---------------------------------------------------------------------------------

void VideoControlBarManager::updateButtonStatus()
{
    PreviewVideoFrame *pane = m_hovered;
    ZKGroupChannel *channel = pane ? pane->channel() : nullptr;
    // With no pane or an empty one the buttons keep their last state.
    if (!channel)
        return;
    ZKDevice *device = deviceOfChannel(channel);
    // The buttons follow what the channel can do; without the right a click says which right
    // is lacking.
    m_buttons[Capture]->setEnabled(true);
    m_buttons[Record]->setEnabled(true);
    bool ptz = m_buttons[Ptz]->isEnabled(), colour = m_buttons[Colour]->isEnabled();
    ptzAndColourStates(device, channel, ptz, colour);
    m_buttons[Ptz]->setEnabled(ptz);
    m_buttons[Colour]->setEnabled(colour);
    // Without the PTZ button the sixth place is not the colour button's: the bar keeps the
    // colour button out by name instead.
    if (controlBarBrandEdition())
        m_bar->setWidgetHidden(m_buttons[Colour], noColourButton(device));
    // Without a player found for the channel there is no recording or sound state to follow, so
    // those buttons keep their last look.
    if (!getPreviewVideoByChannel(channel))
        return;
    followRecordState();
    // The record read at login: asking the device again would block every hover on the network.
    const bool known = device && device->session();
    // The sound button goes when there is no session or when the login record lacks the sound bit.
    // The order of the test matters: the record is read only once device and session are known.
    m_bar->setWidgetHidden(m_buttons[Sound], !known || (device->devInfo.word(kSoundInfoOffset) & kSoundInfoBit) == 0);
    followSoundState();
}

void VideoControlBarManager::followRecordState()
{
    // The player is looked up by channel, not taken from the pane. When none is found it counts as
    // not recording, which also disables the button for switching the record.
    const PreviewVideo *video = m_hovered ? getPreviewVideoByChannel(m_hovered->channel()) : nullptr;
    const bool recording = video && video->isRecording();
    m_buttons[Record]->setIcon(skinIcon(recording ? "playback-record_r" : "playback-record"));
    m_buttons[SwitchRecord]->setEnabled(recording);
}

void VideoControlBarManager::followSoundState()
{
    const bool on = m_hovered && m_hovered->previewVideo()->isSoundOn();
    m_buttons[Sound]->setIcon(skinIcon(on ? "playback-sound_on" : "playback-sound_off"));
}

void VideoControlBarManager::doStopPreview()
{
    if (!m_hovered)
        return;
    // The channel is read ahead of stop(), while the pane still shows it.
    if (m_grid)
        m_grid->forgetOperatorStopped(m_hovered->channel());
    m_hovered->stop();
    hideControlBar();
    emit setVideoSelRequest(m_hovered);
}

void VideoControlBarManager::doStartCapture()
{
    if (!m_hovered)
        return;
    m_hovered->capture();
    emit setVideoSelRequest(m_hovered);
}

void VideoControlBarManager::doStartOrStopRecord()
{
    if (!m_hovered)
        return;
    m_hovered->startOrStopRecord();
    // The icon is taken from the player afterwards instead of being flipped, so a recording that
    // did not start is not shown as running. The sound button works the same way.
    followRecordState();
    emit setVideoSelRequest(m_hovered);
}

void VideoControlBarManager::doOpenOrCloseSound()
{
    if (!m_hovered)
        return;
    m_hovered->openOrCloseSound();
    followSoundState();
    emit setVideoSelRequest(m_hovered);
}

void VideoControlBarManager::doSwitchRecord()
{
    if (!m_hovered)
        return;
    m_hovered->switchRecord();
    emit setVideoSelRequest(m_hovered);
}

void VideoControlBarManager::doSwitchMagnifierMode()
{
    // Also used by the event filter on a click. Unlike the other buttons, this one does not ask
    // for the pane to be selected.
    if (m_hovered && m_hovered->channel())
        m_hovered->previewVideo()->zoom();
}

void VideoControlBarManager::doControlBarWasHiden()
{
    // The bar hid itself with its pop-up; nothing of the manager's depends on it.
    qCDebug(lcLiveView) << "control bar hidden";
}

// --- PTZ dialog ------------------------------------------------------------------------------

void VideoControlBarManager::openPtzPanel()
{
    // A null request would clear the grid's selection.
    if (m_hovered)
        emit setVideoSelRequest(m_hovered);
    // Read after the request above, because the dialog steers the selected pane, not the hovered
    // one. The three refusals go from general to particular: no pane, no channel, no right.
    if (!m_selected) {
        LiveNotice::text(uiText(kTextNoPane));
        return;
    }
    ZKGroupChannel *channel = m_selected->channel();
    if (!channel) {
        LiveNotice::text(uiText(kTextEmptyPane));
        return;
    }
    if (!checkPtz(channel))
        return;
    const QWidget *top = window();
    // The screen under the cursor counts, with the primary one as fallback when the cursor is on
    // none. The margin is taken off at the right and bottom only.
    QRect available;
    if (QScreen *screen = QGuiApplication::screenAt(QCursor::pos()))
        available = screen->availableGeometry();
    else if (QScreen *primary = QGuiApplication::primaryScreen())
        available = primary->availableGeometry();
    available.adjust(0, 0, -kScreenMargin, -kScreenMargin);
    m_ptzDialog->adjustSize(); // the size it will show with, not the size before its first showing
    m_ptzDialog->move(ptzDialogPosition(top->frameGeometry(), m_ptzDialog->size(), available));
    m_ptzDialog->show();
}

// --- colours ---------------------------------------------------------------------------------

void VideoControlBarManager::showRgbPanel()
{
    PreviewVideoFrame *pane = m_hovered;
    if (!pane || !pane->channel())
        return;
    // The right edge of the whole desktop over all screens, so the panel may cross onto a
    // neighbouring one. Two screens of 1920 side by side end at pixel 3839 and give 3840.
    int desktopWidth = 0;
    if (QScreen *primary = QGuiApplication::primaryScreen())
        desktopWidth = primary->virtualGeometry().right() + 1;
    // From here on refresh and reset go to this pane, wherever the pointer moves.
    m_rgbPanel->setTargetPane(pane);
    m_rgbPanel->move(rgbPanelPosition(m_bar->mapToGlobal(QPoint(0, 0)), m_bar->size(), m_rgbPanel->size(), desktopWidth));
    m_rgbPanel->show();
    m_rgbPanel->setInfoText(uiText(kTextColourReading));
    // Starting from zero gives the panel defined values even for those the call does not fill in.
    uint8_t colour = 0, brightness = 0, contrast = 0, saturation = 0, sharpness = 0, range = 0;
    pane->previewVideo()->getVideoColor(&colour, &brightness, &contrast, &saturation, &sharpness, &range);
    qCDebug(lcLiveView) << "vColor" << colour << "vBrigthtness" << brightness << "vContrast" << contrast << "vSaturation"
             << saturation << "vSharpness" << sharpness;
    m_rgbPanel->setValues(colour, brightness, contrast, saturation, sharpness, range);
    m_rgbPanel->setInfoText(uiText(kTextColourRead));
    emit setVideoSelRequest(pane);
}

void VideoControlBarManager::doRgbRefresh()
{
    PreviewVideoFrame *pane = m_rgbPanel->targetPane();
    PreviewVideo *video = pane ? pane->previewVideo() : nullptr;
    if (!video)
        return;
    m_rgbPanel->setInfoText(uiText(kTextColourSending));
    uint8_t colour = 0, brightness = 0, contrast = 0, saturation = 0, sharpness = 0;
    m_rgbPanel->getValues(&colour, &brightness, &contrast, &saturation, &sharpness);
    // The last argument is 0 for values chosen by the operator and 1 for the reset in
    // doRgbResetDefault().
    video->setVideoColor(colour, brightness, contrast, saturation, sharpness, 0);
    m_rgbPanel->setInfoText(uiText(kTextColourSent));
}

void VideoControlBarManager::doRgbResetDefault()
{
    PreviewVideoFrame *pane = m_rgbPanel->targetPane();
    PreviewVideo *video = pane ? pane->previewVideo() : nullptr;
    if (!video)
        return;
    m_rgbPanel->setInfoText(uiText(kTextColourResetting));
    video->setVideoColor(0, 0, 0, 0, kResetSharpness, 1);
    uint8_t colour = 0, brightness = 0, contrast = 0, saturation = 0, sharpness = 0, range = 0;
    // The panel cannot know the defaults the device has chosen, so they are read back and put on
    // the sliders.
    video->getVideoColor(&colour, &brightness, &contrast, &saturation, &sharpness, &range);
    m_rgbPanel->setValues(colour, brightness, contrast, saturation, sharpness, range);
    m_rgbPanel->setInfoText(uiText(kTextColourReset));
}

// --- PTZ commands ----------------------------------------------------------------------------

ZKNetPTZRequest VideoControlBarManager::movementRecord(int channel, quint32 stop, quint32 speed)
{
    ZKNetPTZRequest r{}; // words a command does not use go out as zero
    r.channel = channel;
    // The casts keep the bits of the unsigned values; the record's words are signed.
    r.values[0] = int32_t(stop);
    r.values[1] = int32_t(speed);
    return r;
}

ZKNetPTZRequest VideoControlBarManager::presetRecord(int channel, quint32 index)
{
    ZKNetPTZRequest r{};
    r.channel = channel;
    // The panel counts presets from 0 and the record from 1, so index 0 goes out as 1 and index 7
    // as 8.
    r.values[0] = int32_t(index + 1);
    return r;
}

ZKNetPTZRequest VideoControlBarManager::cruiseRecord(int channel, quint32 stop)
{
    ZKNetPTZRequest r{};
    r.channel = channel;
    r.values[0] = int32_t(stop);
    r.values[1] = 1; // the one cruise route
    return r;
}

// Gives the channel and device for one command, or null when nothing may be sent. *device is
// written just on success, so callers test the returned channel and nothing else.
ZKGroupChannel *VideoControlBarManager::ptzChannel(ZKDevice **device)
{
    ZKGroupChannel *channel = m_selected ? m_selected->channel() : nullptr;
    // A null channel gives a null device, so an empty selection and a channel without a device end
    // silently in the same return.
    ZKDevice *d = deviceOfChannel(channel);
    if (!d)
        return nullptr;
    // Rights are asked at every command: the selection may have moved since the dialog opened.
    if (!checkPtz(channel)) {
        hidePtzDialog();
        return nullptr;
    }
    *device = d;
    return channel;
}

bool VideoControlBarManager::sendPtz(ZKDevice *device, int command, const void *record)
{
    // The device-access function takes a mutable pointer but only reads the record.
    if (QZKAdapterPTZControl(device->session(), command, const_cast<void *>(record)) != 0) {
        LiveNotice::text(uiText(kTextPtzFailed));
        return false;
    }
    return true;
}

void VideoControlBarManager::ptzNormalCtrl(quint32 command, quint32 stop, quint32 speed)
{
    ZKDevice *device = nullptr;
    ZKGroupChannel *channel = ptzChannel(&device);
    if (!channel)
        return;
    // The command code passes through from the panel unchanged; the record carries just the
    // channel, the stop word and the speed.
    const ZKNetPTZRequest record = movementRecord(channel->NO, stop, speed);
    sendPtz(device, int(command), &record);
}

void VideoControlBarManager::ptzPresetCtrl(quint32 index, quint32 command)
{
    ZKDevice *device = nullptr;
    ZKGroupChannel *channel = ptzChannel(&device);
    if (!channel)
        return;
    const ZKNetPTZRequest record = presetRecord(channel->NO, index);
    // The panel's marks must show what the device accepted, so a failed command leaves them alone.
    if (!sendPtz(device, int(command), &record))
        return;
    // Marks go to the panel that asked (the dialog's or the live page's own).
    auto *panel = qobject_cast<Widget_MainView_PTZ *>(sender());
    // sender() is null when this is called directly instead of through a signal. The command has
    // then been sent, but there is no panel to mark; commands other than set and clear leave no
    // mark either.
    if (!panel)
        return;
    if (command == kPresetSet)
        panel->markPresetSet();
    else if (command == kPresetClear)
        panel->markPresetCleared();
}

void VideoControlBarManager::ptzCruiseCtrl(quint32 stop, quint32)
{
    ZKDevice *device = nullptr;
    ZKGroupChannel *channel = ptzChannel(&device);
    if (!channel)
        return;
    // The second argument is ignored: start and stop use the same command code and differ in the
    // record's first word.
    const ZKNetPTZRequest record = cruiseRecord(channel->NO, stop);
    sendPtz(device, int(kCruiseCommand), &record);
}
