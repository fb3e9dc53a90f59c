/*
 * Plays one channel's recordings in a grid cell, with a title clock, the picture, a control bar
 * shown on hover and a context menu. Buttons and menu actions lead to the same slots; the slots
 * for play, pause and speed pass a mode to the SDK adapter, keep it in m_nPlayMode and call
 * updateControls(), which enables controls by that mode. The player handle m_pPlayRecord is set by
 * play() and cleared by stop(), so most methods test it first. Player events return through
 * customEvent(), while a clock timer reads the played time and a second timer retries after a
 * device outage. In synchronous play (m_bSysPlay) the cell joins a master player and signals the
 * page about an outage or the end of play. A channel must be bound and its records added to the
 * time line before play() can start anything.
 */
#include "widget_playback_video.h"
#include "playbackhelpers.h"

#include "playbackzoom.h"
#include "widget_playback_filedownload.h"
#include "widget_playback_timectrl.h"
#include "widget_video.h"

#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "common/zklogcategories.h"
#include "db/zkcuruserright.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "device/sdk/qzkadapter.h"
#include "device/sdk/zkevents.h"
#include "device/session/zkdevice.h"
#include "device/session/zkdevinforecord.h"
#include "liveview/livesupport.h"
#include "liveview/previewvideo.h"
#include "liveview/widget_video_controlbar.h"
#include "localrecord/filesearch.h"
#include "log/zklog.h"
#include "widgets/dialog_base.h"

#include <QAction>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimeZone>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstring>

namespace {

// Period of the title clock in milliseconds; each tick also stores the time from which an
// interrupted playback later resumes.
constexpr int kTitleClockMs = 1000;
constexpr int kNoticeMs = 3000;
constexpr int kTitleHeight = 20;
constexpr int kButtonIcon = 20;
// A zoom drag counts only beyond this distance in x or y: 3 pixels are still ignored, 4 start a
// rectangle.
constexpr int kSelectThreshold = 3;
constexpr int kMinViewSize = 10;
// One of these two goes into PlayWindow::flags: the first for a cell that plays alone, the second
// when a master handle is given.
constexpr int kStartAtOnce = 64;
constexpr int kJoinMaster = 128;
// Bit in a frame event's flags that tells a picture to be saved to a file from one to be shown.
constexpr int kCaptureFlag = 0x20;
constexpr int kSourcePlayback = 1;
// This code arrives in a PlayMessage event, while the two below arrive in PlayStatus events, so
// the numbers are compared in separate branches of customEvent().
constexpr int kPlayEnded = 11;
constexpr int kPlayStatusSlowDevice = 304;
constexpr int kPlayStatusLost = 306;
// Last argument of QZKAdapterSetPlayMode while the device itself runs the fast speed, chosen by
// speed control kind 1 or 2. Without device speed control that argument is 0.
constexpr int kSpeedArgKind1 = 1000;
constexpr int kSpeedArgKind2 = 2000;
constexpr int kSkyEditionA = 20;
constexpr int kSkyEditionB = 24;
constexpr int kOrangeBorderEdition = 27;
constexpr int kDeviceKindPerChannel = 3;
constexpr int kChannelConnected = 2;

// Keys for uiText(). The words come from the text table, so a changed number shows another text
// without any compile error.
constexpr int kTextWindow = 1096;
constexpr int kTextExitFullScreen = 1147;
constexpr int kTextFullScreen = 1148;
constexpr int kTextStopRecording = 1149;
constexpr int kTextStartRecording = 1150;
constexpr int kTextZoom = 1151;
constexpr int kTextCapture = 1152;
constexpr int kTextRecord = 1153;
constexpr int kTextSound = 1154;
constexpr int kPlaybackVideoTextDownload = 1155;
constexpr int kTextPlay = 1156;
constexpr int kTextPause = 1157;
constexpr int kPlaybackVideoTextStop = 1158;
constexpr int kTextSlow = 1159;
constexpr int kTextFast = 1160;
constexpr int kTextSingle = 1161;
constexpr int kTextSoundAction = 1162;
constexpr int kTextDeviceOffline = 1168;
constexpr int kTextCaptureFailed = 1170;
constexpr int kTextRecordFailed = 1173;
constexpr int kTextOpenSound = 1246;
constexpr int kTextCloseSound = 1247;
constexpr int kTextPlaybackLost = 1766;
constexpr int kTextAwaitsDevice = 8914; // "Remote playback of %1 stopped: its device is away ..."
constexpr int kTextResumed = 8915;      // "Remote playback of %1 plays on from %2."
constexpr int kTextSyncStopped = 8916;  // "Remote playback stopped: the device of %1 is away."
constexpr int kDefaultResumeRetryMs = 2000;
// Shared by all cells and read when a resume timer is started, so a new value does not alter a
// timer that already runs.
int g_resumeRetryMs = kDefaultResumeRetryMs;

const QString kNoClock = QStringLiteral("0000-00-00 00:00:00");
// The selector names the object so that the border stays off the child widgets. It works only
// while buildForm() gives the cell this same object name.
const QString kNormalBorder = QStringLiteral("QFrame#Widget_Playback_Video{border:1px solid rgb(0,0,0);}");
const QString kSelectedBorder = QStringLiteral("QFrame#Widget_Playback_Video{border:1px solid rgb(255,255,0);}");
const QString kSelectedBorderOrange = QStringLiteral("QFrame#Widget_Playback_Video{border:1px solid rgb(255,153,0);}");

QIcon skinIcon(const QString &name)
{
    return QIcon(Model_ServiceLocator::iconPath(name));
}

// Narrows its arguments to the request's small fields without a range check, so the caller must
// pass a valid date and clock values.
RecordTime recordTimeOf(const QDate &day, int hour, int minute, int second)
{
    RecordTime t;
    t.year = uint16_t(day.year());
    t.month = uint8_t(day.month());
    t.day = uint8_t(day.day());
    t.hour = uint8_t(hour);
    t.minute = uint8_t(minute);
    t.second = uint8_t(second);
    return t;
}

// Microseconds since 1970 to a whole second, half a second rounded up, as UTC.
QDateTime utcOfMicroseconds(qint64 us)
{
    // Example: 1,499,999 us becomes 1,999,999 / 1,000,000 = 1 s, while 1,500,000 us becomes 2 s.
    // ChangePlayTime() builds its times in UTC as well, so a time read here can be sent back
    // without a zone shift.
    return QDateTime::fromSecsSinceEpoch((us + 500000) / 1000000, Qt::UTC);
}

} // namespace

// --- pure rules ------------------------------------------------------------------------------

int Widget_Playback_Video::fastModeAfter(int mode)
{
    // Moves one step up the ladder SLOW16 to FAST16, through NORMAL. Pause and single picture
    // count as normal, so both go to FAST2; SLOW4 needs two steps to reach NORMAL. FAST16 is the
    // top and returns itself.
    switch (mode) {
    case QPLAY_MODE_NORMAL:
    case QPLAY_MODE_PAUSE:
    case QPLAY_MODE_SINGLE: return QPLAY_MODE_FAST2;
    case QPLAY_MODE_SLOW2: return QPLAY_MODE_NORMAL;
    case QPLAY_MODE_SLOW4: return QPLAY_MODE_SLOW2;
    case QPLAY_MODE_SLOW8: return QPLAY_MODE_SLOW4;
    case QPLAY_MODE_SLOW16: return QPLAY_MODE_SLOW8;
    case QPLAY_MODE_FAST2: return QPLAY_MODE_FAST4;
    case QPLAY_MODE_FAST4: return QPLAY_MODE_FAST8;
    case QPLAY_MODE_FAST8:
    case QPLAY_MODE_FAST16: return QPLAY_MODE_FAST16;
    // A mode outside the ladder, such as STOP, comes back unchanged, and fast() leaves early on
    // that result.
    default: return mode;
    }
}

// The mirror of fastModeAfter(): FAST4 goes to FAST2 and then to NORMAL, while normal, pause and
// single picture go to SLOW2. SLOW16 is the bottom and returns itself.
int Widget_Playback_Video::slowModeAfter(int mode)
{
    switch (mode) {
    case QPLAY_MODE_NORMAL:
    case QPLAY_MODE_PAUSE:
    case QPLAY_MODE_SINGLE: return QPLAY_MODE_SLOW2;
    case QPLAY_MODE_SLOW2: return QPLAY_MODE_SLOW4;
    case QPLAY_MODE_SLOW4: return QPLAY_MODE_SLOW8;
    case QPLAY_MODE_SLOW8:
    case QPLAY_MODE_SLOW16: return QPLAY_MODE_SLOW16;
    case QPLAY_MODE_FAST2: return QPLAY_MODE_NORMAL;
    case QPLAY_MODE_FAST4: return QPLAY_MODE_FAST2;
    case QPLAY_MODE_FAST8: return QPLAY_MODE_FAST4;
    case QPLAY_MODE_FAST16: return QPLAY_MODE_FAST8;
    default: return mode;
    }
}

// Turns a play mode into the level sent to the device. Level 0 means no device speed control,
// either because the device has none (kind 0) or because the mode is not a fast one.
int Widget_Playback_Video::speedLevelFor(int kind, int mode)
{
    if (kind == 0 || !isFastMode(mode))
        return 0;
    // Kind 1 has a single fast level, so FAST2 and FAST16 both give 1.
    if (kind == 1)
        return 1;
    // FAST2 gives 1 and each further enum value one more, so the levels depend on the numeric
    // order of the fast modes.
    return mode - QPLAY_MODE_FAST2 + 1;
}

// --- construction ----------------------------------------------------------------------------

Widget_Playback_Video::Widget_Playback_Video(QWidget *parent, Widget_Playback_Video **currentVideo,
                                             Widget_Playback_TimeCtrl *timeCtrl)
    : QFrame(parent), m_ppCurVideo(currentVideo), m_pTimeCtrl(timeCtrl), m_pParent(parent)
{
    // The form has to come first, because updateControls() dereferences the buttons and actions
    // created there.
    buildForm();
    updateControls(false);
    // Only created here. It runs between play() and stop(), and not for a cell in synchronous
    // play.
    m_pTimer = new QTimer(this);
    m_pTimer->setInterval(kTitleClockMs);
    connect(m_pTimer, &QTimer::timeout, this, &Widget_Playback_Video::SetTitelTime);
    // Gets no interval here; the code that starts it passes the retry time.
    m_resumeTimer = new QTimer(this);
    connect(m_resumeTimer, &QTimer::timeout, this, &Widget_Playback_Video::tryResume);
}

void Widget_Playback_Video::setResumeRetryMs(int ms)
{
    // Zero or a negative value brings the default of 2000 ms back, so the timer can't be made to
    // spin.
    g_resumeRetryMs = ms > 0 ? ms : kDefaultResumeRetryMs;
}

Widget_Playback_Video::~Widget_Playback_Video()
{
    // Must happen in this destructor: stop() uses the labels, buttons and video widget, which the
    // base class deletes afterwards as children.
    if (m_pPlayRecord && !m_bSysPlay)
        stop();
    // The current-cell pointer is shared with the other cells, and setSelected() dereferences it,
    // so it must not keep pointing at a destroyed cell.
    if (m_ppCurVideo && *m_ppCurVideo == this)
        *m_ppCurVideo = nullptr;
}

// The tip is a text table key, not a text. The button belongs to the cell and is also entered in
// m_buttons, where button() finds it under this first name.
QToolButton *Widget_Playback_Video::makeButton(const QString &objectName, const QString &icon, int tip)
{
    auto *b = new QToolButton(this);
    b->setObjectName(objectName); // the bar renames it for its style sheet; the table keeps it
    m_buttons.insert(objectName, b);
    b->setIcon(skinIcon(icon));
    b->setIconSize(QSize(kButtonIcon, kButtonIcon));
    b->setToolTip(uiText(tip));
    b->setAutoRaise(true);
    return b;
}

// The action is appended to the menu at once, so the order of calls in buildForm() is the order of
// the menu, and m_pMenu must exist before the first call.
QAction *Widget_Playback_Video::makeAction(const QString &icon, int text)
{
    auto *a = new QAction(skinIcon(icon), uiText(text), this);
    m_pMenu->addAction(a);
    return a;
}

// Stacks the title bar and the video in a layout, but leaves the control bar out of it: the bar
// floats over the picture and resizeEvent() places it.
void Widget_Playback_Video::buildForm()
{
    setObjectName(QStringLiteral("Widget_Playback_Video"));
    resize(400, 269);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Raised);
    auto *outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *titleBar = new QWidget(this);
    titleBar->setObjectName(QStringLiteral("titlebar"));
    titleBar->setFixedHeight(kTitleHeight);
    auto *titleLayout = new QHBoxLayout(titleBar);
    titleLayout->setSpacing(0);
    titleLayout->setContentsMargins(5, 0, 5, 0);
    m_pWindowLabel = new QLabel(titleBar);
    m_pWindowLabel->setObjectName(QStringLiteral("window"));
    m_pDateTimeLabel = new QLabel(kNoClock, titleBar);
    m_pDateTimeLabel->setObjectName(QStringLiteral("datetime"));
    titleLayout->addWidget(m_pWindowLabel);
    titleLayout->addSpacerItem(new QSpacerItem(233, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    titleLayout->addWidget(m_pDateTimeLabel);
    outer->addWidget(titleBar);

    setMouseTracking(true);
    m_pVideo = new Widget_Video(this);
    m_pVideo->setObjectName(QStringLiteral("video"));
    m_pVideo->setMouseTracking(true);
    // Lets eventFilter() see the video widget's mouse events, from which the zoom rectangle is
    // made.
    m_pVideo->installEventFilter(this);
    outer->addWidget(m_pVideo, 1);

    // Either edition flag switches the slow icon, which the button and the menu entry below share.
    const bool sky = editionFlag(kSkyEditionA) || editionFlag(kSkyEditionB);
    const QString slowIcon = sky ? QStringLiteral("playback-back_sky") : QStringLiteral("playback-back");
    m_pBtnZoom = makeButton(QStringLiteral("zoom"), QStringLiteral("playback-zoomout"), kTextZoom);
    m_pBtnCapture = makeButton(QStringLiteral("capture"), QStringLiteral("playback-capture"), kTextCapture);
    m_pBtnRecord = makeButton(QStringLiteral("record"), QStringLiteral("playback-record"), kTextRecord);
    m_pBtnSound = makeButton(QStringLiteral("sound"), QStringLiteral("playback-sound_off"), kTextSound);
    m_pBtnDownload = makeButton(QStringLiteral("download"), QStringLiteral("playback-download"), kPlaybackVideoTextDownload);
    m_pBtnPlay = makeButton(QStringLiteral("play"), QStringLiteral("mainview-play"), kTextPlay);
    m_pBtnPause = makeButton(QStringLiteral("pause"), QStringLiteral("playback-stop"), kTextPause);
    m_pBtnStop = makeButton(QStringLiteral("stop"), QStringLiteral("playback-exit"), kPlaybackVideoTextStop);
    m_pBtnSlow = makeButton(QStringLiteral("slow"), slowIcon, kTextSlow);
    m_pBtnFast = makeButton(QStringLiteral("fast"), QStringLiteral("playback-forward"), kTextFast);
    m_pBtnSingle = makeButton(QStringLiteral("single"), QStringLiteral("playback-ff"), kTextSingle);
    connect(m_pBtnZoom, &QToolButton::clicked, this, &Widget_Playback_Video::zoom);
    connect(m_pBtnCapture, &QToolButton::clicked, this, &Widget_Playback_Video::capture);
    connect(m_pBtnRecord, &QToolButton::clicked, this, &Widget_Playback_Video::record);
    connect(m_pBtnSound, &QToolButton::clicked, this, &Widget_Playback_Video::sound);
    connect(m_pBtnDownload, &QToolButton::clicked, this, &Widget_Playback_Video::fileDownload);
    // play() is overloaded, and qOverload<> picks the one without arguments. The checked flag of
    // clicked() must not end up as a master handle.
    connect(m_pBtnPlay, &QToolButton::clicked, this, qOverload<>(&Widget_Playback_Video::play));
    connect(m_pBtnPause, &QToolButton::clicked, this, &Widget_Playback_Video::pause);
    connect(m_pBtnStop, &QToolButton::clicked, this, &Widget_Playback_Video::stop);
    connect(m_pBtnSlow, &QToolButton::clicked, this, &Widget_Playback_Video::slow);
    connect(m_pBtnFast, &QToolButton::clicked, this, &Widget_Playback_Video::fast);
    connect(m_pBtnSingle, &QToolButton::clicked, this, &Widget_Playback_Video::single);
    // Connected after the action slots, so a click first acts and then selects the cell. The sound
    // button is absent because sound() selects the cell itself.
    for (QToolButton *b : {m_pBtnZoom, m_pBtnCapture, m_pBtnRecord, m_pBtnDownload, m_pBtnPlay, m_pBtnPause, m_pBtnStop,
                           m_pBtnSlow, m_pBtnFast, m_pBtnSingle})
        connect(b, &QToolButton::clicked, this, qOverload<>(&Widget_Playback_Video::setSelected));

    const QList<QWidget *> left{m_pBtnPlay, m_pBtnPause, m_pBtnStop, m_pBtnSlow, m_pBtnFast, m_pBtnSingle};
    const QList<QWidget *> right{m_pBtnZoom, m_pBtnCapture, m_pBtnRecord, m_pBtnSound, m_pBtnDownload};
    m_pControlBar = new Widget_Video_Controlbar(this, left, right);
    // Stays hidden until the pointer enters a cell that has records.
    m_pControlBar->hide();

    m_pMenu = new QMenu(this);
    m_pActPlay = makeAction(QStringLiteral("mainview-play"), kTextPlay);
    m_pActPause = makeAction(QStringLiteral("playback-stop"), kTextPause);
    m_pActStop = makeAction(QStringLiteral("playback-exit"), kPlaybackVideoTextStop);
    m_pActFast = makeAction(QStringLiteral("playback-forward"), kTextFast);
    m_pActSlow = makeAction(slowIcon, kTextSlow);
    m_pActSingle = makeAction(QStringLiteral("playback-ff"), kTextSingle);
    m_pMenu->addSeparator();
    m_pActZoom = makeAction(QStringLiteral("playback-zoomout"), kTextZoom);
    m_pActCapture = makeAction(QStringLiteral("playback-capture"), kTextCapture);
    m_pActRecord = makeAction(QStringLiteral("playback-record"), kTextRecord);
    m_pActSound = makeAction(QStringLiteral("playback-sound_off"), kTextSoundAction);
    m_pActDownload = makeAction(QStringLiteral("playback-download"), kPlaybackVideoTextDownload);
    m_pMenu->addSeparator();
    m_pActFullScreen = makeAction(QStringLiteral("mainview-fullscreen"), kTextFullScreen);
    connect(m_pActPlay, &QAction::triggered, this, [this] { play(); });
    connect(m_pActPause, &QAction::triggered, this, &Widget_Playback_Video::pause);
    // Queued, so that stop() runs from the event loop once the menu has finished delivering its
    // trigger; the other actions run directly.
    connect(m_pActStop, &QAction::triggered, this, &Widget_Playback_Video::stop, Qt::QueuedConnection);
    connect(m_pActFast, &QAction::triggered, this, &Widget_Playback_Video::fast);
    connect(m_pActSlow, &QAction::triggered, this, &Widget_Playback_Video::slow);
    connect(m_pActSingle, &QAction::triggered, this, &Widget_Playback_Video::single);
    connect(m_pActZoom, &QAction::triggered, this, &Widget_Playback_Video::zoom);
    connect(m_pActCapture, &QAction::triggered, this, &Widget_Playback_Video::capture);
    connect(m_pActRecord, &QAction::triggered, this, &Widget_Playback_Video::record);
    connect(m_pActSound, &QAction::triggered, this, &Widget_Playback_Video::sound);
    connect(m_pActDownload, &QAction::triggered, this, &Widget_Playback_Video::fileDownload);
    connect(m_pActFullScreen, &QAction::triggered, this, [this] {
        // The parent is asked by method name, so the cell needs no knowledge of its class. A
        // parent without an invokable FullScreen() simply ignores the action.
        if (m_pParent && m_pParent->metaObject()->indexOfMethod("FullScreen()") >= 0)
            QMetaObject::invokeMethod(m_pParent, "FullScreen");
    });
    setStyleSheet(kNormalBorder);
}

QToolButton *Widget_Playback_Video::button(const QString &objectName) const
{
    // An unknown name gives a null pointer.
    return m_buttons.value(objectName);
}

QString Widget_Playback_Video::titleText() const
{
    return m_pWindowLabel->text();
}

QString Widget_Playback_Video::clockText() const
{
    return m_pDateTimeLabel->text();
}

void Widget_Playback_Video::setTitleText(const QString &text)
{
    m_pWindowLabel->setText(text);
}

// --- binding ---------------------------------------------------------------------------------

void Widget_Playback_Video::setChannel(ZKGroupChannel *channel)
{
    if (channel != m_pChannel) {
        // Another channel (or another search): what waited for the old device is over.
        m_waiting = false;
        m_resumeTimer->stop();
    }
    // A running player is left alone here. Since session() and stop() reach the device through the
    // channel, playback should be stopped before another channel is bound.
    m_pChannel = channel;
}

ZKGroupChannel *Widget_Playback_Video::channel() const
{
    return m_pChannel;
}

void Widget_Playback_Video::unbindChannel()
{
    // A playing cell keeps its channel, because stop() could not reach the player's session
    // without it. A cell that only waits for its device has no player, so it is released and its
    // waiting ends.
    if (m_pPlayRecord)
        return;
    m_waiting = false;
    m_resumeTimer->stop();
    if (m_pTimeCtrl)
        m_pTimeCtrl->clearRecords(m_nCellIndex);
    m_pChannel = nullptr;
}

void Widget_Playback_Video::setHasRecords(bool has)
{
    m_bHasRecords = has;
    // Passes the stored flag back in, so the synchronous state survives the refresh.
    updateControls(m_bSysPlay);
}

ZKDevice *Widget_Playback_Video::device() const
{
    // A cell without a channel has no device, and session() then gives null too, so callers can
    // test a single result.
    return m_pChannel ? m_pChannel->device() : nullptr;
}

QZKFactory *Widget_Playback_Video::session() const
{
    ZKDevice *d = device();
    return d ? d->session() : nullptr;
}

int Widget_Playback_Video::instance() const
{
    // Gives 0 when nothing plays. Steps that address the player by instance must therefore run
    // before stop() clears m_pPlayRecord.
    return m_pPlayRecord ? m_pPlayRecord->instance : 0;
}

bool Widget_Playback_Video::deviceUsable() const
{
    const ZKDevice *d = device();
    if (!d)
        return false;
    // For this kind of device each channel has its own connection state, so one channel can be
    // usable or lost independently of the rest. Other devices are judged as a whole below.
    if (d->kind == kDeviceKindPerChannel && d->hasPerChannelStatus())
        return d->channelStatusState(m_pChannel->NO) == kChannelConnected;
    return d->status() == ZKDevice::Online;
}

bool Widget_Playback_Video::allowed(ZKRights::Action action) const
{
    // The table tells the refusal, in the one form every page uses.
    return ZKRights::check(action, m_pChannel ? m_pChannel->ID : -1);
}

// Asks the player for its position in microseconds. The result is invalid when nothing plays or
// the player answers 0, so callers test isValid() first. Repositioning passes flag 0, while the
// title clock and captures pass 1.
QDateTime Widget_Playback_Video::playedTime(int flag) const
{
    if (!m_pPlayRecord)
        return {};
    const qint64 us = QZKAdapterGetCurPlayedTime(session(), instance(), flag, 0);
    return us == 0 ? QDateTime() : utcOfMicroseconds(us);
}

// --- play, pause, speeds ---------------------------------------------------------------------

void Widget_Playback_Video::play()
{
    play(0);
}

// Starts the search day from its beginning, or returns a player that is already open to normal
// speed. A handle of 0 plays the cell alone; any other value joins it to that master player.
void Widget_Playback_Video::play(QPlayHandle sysPlayID)
{
    // Without a record bar on this cell's row there is nothing to play, and the call ends without
    // a notice.
    if (!m_pChannel || !m_pTimeCtrl || m_pTimeCtrl->recordCount(m_nCellIndex) <= 0)
        return;
    if (!allowed(ZKRights::PlaybackPlay))
        return;
    ZKDevice *d = device();
    if (!d)
        return;
    ZKDevInfoRecord info;
    // Asked again at every call, since another device may be bound by now. A failed query counts
    // as kind 0, no device speed control.
    m_nSpeedCtrlKind = d->queryDeviceInfo(d->session(), info) == 0 ? info.byte(kSpeedControlKindByte) : 0;
    // The overall status decides only for devices judged as a whole; one with per-channel status
    // goes on to the start request.
    if (!(d->kind == kDeviceKindPerChannel && d->hasPerChannelStatus()) && d->status() != ZKDevice::Online) {
        LiveNotice::text(uiText(kTextDeviceOffline));
        return;
    }
    // Not stopped means paused, slow, fast or single: the open player is set back to normal and no
    // second one is started.
    if (m_nPlayMode != QPLAY_MODE_STOP) {
        m_nPlayMode = QPLAY_MODE_NORMAL;
        // True means that the device's own fast delivery has just been ended. The stream is then
        // asked for again from the time being shown, before the player's mode changes.
        if (applyDeviceSpeedControl(m_nPlayMode))
            repositionToPlayTime(false);
        QZKAdapterSetPlayMode(session(), instance(), QPLAY_MODE_NORMAL, 1, 0, 0);
        updateControls(m_bSysPlay);
        return;
    }
    RecordPlayRequest request;
    request.channel = m_pChannel->NO;
    request.word4 = m_nRecordType;
    // The request spans the whole day, 00:00:00 to 23:59:59. A start within the day is reached
    // afterwards through ChangePlayTime(), as tryResume() does.
    request.start = recordTimeOf(m_searchDate, 0, 0, 0);
    request.end = recordTimeOf(m_searchDate, 23, 59, 59);
    request.userValue = reinterpret_cast<qintptr>(this);
    // Names this cell as receiver of the player's status, which customEvent() handles.
    request.statusReceiver = this;
    request.flag = uint8_t(m_nStreamType);
    PlayWindow window;
    window.widget = m_pVideo;
    window.master = sysPlayID;
    window.flags = sysPlayID ? kJoinMaster : kStartAtOnce;
    window.reserved = m_nCellIndex;
    // On failure nothing in the cell has changed yet: the mode is still STOP and m_pPlayRecord
    // still null, which is how tryResume() notices a refused start.
    PlayContext *record = QZKAdapterStartRecordPlayEx(d->session(), &request, &window);
    if (!record)
        return;
    m_pPlayRecord = record;
    m_nPlayMode = QPLAY_MODE_NORMAL;
    // Forgets the last position of an earlier playback. Otherwise an outage before the first clock
    // tick would resume at that old time instead of 00:00.
    m_lastPlayed = QTime();
    watchDevice(d);
    m_pVideo->bind(d->session(), record->instance);
    m_pChannel->setPlaybackState(ZKGroupChannel::StateStreaming, true);
    logPlaybackOpened(m_pChannel.data());
    m_bSysPlay = sysPlayID != 0;
    // Only a cell that plays alone runs its clock timer and marks its own row on the time line.
    if (!m_bSysPlay) {
        m_pTimer->start();
        m_pTimeCtrl->setPlaying(m_nCellIndex, true, false);
    }
    updateControls(m_bSysPlay);
    emit playStatusChanged(true);
}

void Widget_Playback_Video::pause()
{
    if (!m_pChannel || !device() || !m_pPlayRecord)
        return;
    // Device speed control is left as it was. If fast play was under it, a later play() still
    // finds it active, switches it off and repositions the stream.
    m_nPlayMode = QPLAY_MODE_PAUSE;
    QZKAdapterSetPlayMode(session(), instance(), m_nPlayMode, 1, 0, 0);
    updateControls(m_bSysPlay);
}

void Widget_Playback_Video::single()
{
    if (!m_pChannel || !device() || !m_pPlayRecord)
        return;
    // The mode is sent even when it is already SINGLE, so repeated clicks each reach the player.
    m_nPlayMode = QPLAY_MODE_SINGLE;
    QZKAdapterSetPlayMode(session(), instance(), m_nPlayMode, 1, 0, 0);
    updateControls(m_bSysPlay);
}

// Brings the device's own speed control in line with a mode and keeps the level last sent. It
// returns true only when the control was active before and no longer is, which callers take as the
// sign to reposition.
bool Widget_Playback_Video::applyDeviceSpeedControl(int mode)
{
    const bool wasActive = m_bDevSpeedCtrl;
    if (m_nSpeedCtrlKind == 0) {
        m_bDevSpeedCtrl = false;
        m_nSpeedLevel = 0;
        return false;
    }
    m_bDevSpeedCtrl = isFastMode(mode);
    if (!m_bDevSpeedCtrl)
        m_nSpeedLevel = 0;
    // Without a player nothing can be sent, but the flags above already follow the mode.
    if (!m_pPlayRecord)
        return wasActive && !m_bDevSpeedCtrl;
    if (m_bDevSpeedCtrl) {
        const int wanted = speedLevelFor(m_nSpeedCtrlKind, mode);
        // A level is sent only when it changes. With kind 1, going from FAST2 to FAST4 keeps level
        // 1 and sends nothing.
        if (wanted != m_nSpeedLevel) {
            QZKAdapterReqRecordPlayCtrol(session(), m_pPlayRecord, wanted);
            m_nSpeedLevel = wanted;
        }
    } else if (wasActive) {
        // Level 0 goes out once, at the moment fast play is left.
        QZKAdapterReqRecordPlayCtrol(session(), m_pPlayRecord, 0);
    }
    return wasActive && !m_bDevSpeedCtrl;
}

void Widget_Playback_Video::fast()
{
    if (!m_pChannel || !device() || !m_pPlayRecord)
        return;
    const int next = fastModeAfter(m_nPlayMode);
    // An unchanged mode that is not fast, such as STOP, has no next step. At FAST16 the mode is
    // also unchanged, but it is sent to the player again.
    if (next == m_nPlayMode && !isFastMode(next))
        return;
    // Read before applyDeviceSpeedControl(), which overwrites it.
    const bool wasActive = m_bDevSpeedCtrl;
    m_nPlayMode = next;
    applyDeviceSpeedControl(next);
    const bool active = m_bDevSpeedCtrl;
    const int speedArg = active ? (m_nSpeedCtrlKind == 1 ? kSpeedArgKind1 : m_nSpeedCtrlKind == 2 ? kSpeedArgKind2 : 0) : 0;
    // With kind 2 every fast step repositions the stream and clears what was buffered at the old
    // speed. Example: from NORMAL to FAST2 the level goes from 0 to 1, the stream restarts at the
    // played time with a cleared buffer, and the speed argument is 2000.
    if ((wasActive && !active) || (active && m_nSpeedCtrlKind == 2))
        repositionToPlayTime(active && m_nSpeedCtrlKind == 2);
    QZKAdapterSetPlayMode(session(), instance(), m_nPlayMode, 1, 0, speedArg);
    updateControls(m_bSysPlay);
}

void Widget_Playback_Video::slow()
{
    if (!m_pChannel || !device() || !m_pPlayRecord)
        return;
    const int next = slowModeAfter(m_nPlayMode);
    if (next == m_nPlayMode && !isSlowMode(next))
        return;
    const bool wasActive = m_bDevSpeedCtrl;
    // The old level is saved because applyDeviceSpeedControl() replaces it, and the comparison
    // below needs both.
    const int oldLevel = m_nSpeedLevel;
    m_nPlayMode = next;
    applyDeviceSpeedControl(next);
    const bool active = m_bDevSpeedCtrl;
    const int speedArg = active ? (m_nSpeedCtrlKind == 1 ? kSpeedArgKind1 : m_nSpeedCtrlKind == 2 ? kSpeedArgKind2 : 0) : 0;
    if ((wasActive && !active) || (active && m_nSpeedCtrlKind == 2)) {
        // The buffer is cleared only when the device stays in fast play at a lower level. With
        // kind 2, level 2 to 1 repositions and clears; FAST2 to NORMAL gives level 0, so it
        // repositions without clearing. With kind 1, FAST4 to FAST2 does neither.
        const bool clear = m_nSpeedLevel >= 1 && m_nSpeedLevel < oldLevel;
        if (clear || !active)
            repositionToPlayTime(clear);
    }
    QZKAdapterSetPlayMode(session(), instance(), m_nPlayMode, 1, 0, speedArg);
    updateControls(m_bSysPlay);
}

// Asks for the stream again from the moment now shown, so that data sent at the former speed is
// not played on. If the player can't tell its time, the stream stays where it is.
void Widget_Playback_Video::repositionToPlayTime(bool clearBuffer)
{
    if (!m_pPlayRecord)
        return;
    const QDateTime t = playedTime(0);
    if (!t.isValid())
        return;
    // The flag is raised for this one call only. A later move along the time line would otherwise
    // clear the buffer too.
    if (clearBuffer)
        m_pPlayRecord->clearOnReposition = 1;
    ChangePlayTime(t.time().hour(), t.time().minute(), t.time().second());
    if (clearBuffer)
        m_pPlayRecord->clearOnReposition = 0;
}

void Widget_Playback_Video::ChangePlayTime(int hour, int minute, int second)
{
    if (!m_pPlayRecord)
        return;
    // The project's SDK takes the start of the range; the range always runs to the day's end.
    const QDateTime at(m_searchDate, QTime(hour, minute, second), Qt::UTC);
    // Milliseconds times 1000 give the microseconds the adapter takes. 01:00:00 lies 3,600,000 ms
    // after the day's midnight, which is 3,600,000,000 us.
    QZKAdapterReposRecordData(session(), m_pPlayRecord, at.toMSecsSinceEpoch() * 1000);
}

// --- stop ------------------------------------------------------------------------------------

// The player ends the clip whatever it answers: a refused stop is told as a failed recording
// that keeps what plays.
void Widget_Playback_Video::stopRecording()
{
    uint64_t start = 0, end = 0;
    const int result = QZKAdapterStoplocalrecord(session(), instance(), &start, &end, 1, 0);
    if (result != 0)
        qCWarning(lcPlayback) << "playback recording of cell" << m_nCellIndex << "stop refused" << result;
    // Cleared even after a refusal, so the next click on the button starts a new clip.
    m_bRecording = false;
    m_pBtnRecord->setIcon(skinIcon(QStringLiteral("playback-record")));
    LiveNotice::clipStopped(channelTitle(), result, m_strRecordFile, start, end);
}

QString Widget_Playback_Video::channelTitle() const
{
    const ZKGroupDevice *groupDevice = m_pChannel ? m_pChannel->groupDevice() : nullptr;
    const QString channel = m_pChannel ? m_pChannel->Name : QString();
    // Gives for example "Gate/Camera 1". Without a group device only the channel name is left, and
    // without a channel an empty text.
    return groupDevice ? groupDevice->Name + QLatin1Char('/') + channel : channel;
}

// The player gave up on the clip's file (a full disk, a folder that refuses it): the cell stops
// recording and says why. What was written and plays stays; only a file without a playable frame goes.
void Widget_Playback_Video::recordFileFailed(const QRecordErrorEvent *failure)
{
    // Events are handled later than they are posted, so a failure may belong to a player or clip
    // that has already ended. Only the current player's failure may end the current recording.
    if (!m_bRecording || !m_pPlayRecord || failure->context() != m_pPlayRecord)
        return;
    uint64_t start = 0, end = 0;
    // The result is not needed, since the clip has failed anyway; the call closes it and fills the
    // time range for the notice.
    QZKAdapterStoplocalrecord(session(), instance(), &start, &end, 1, 0);
    m_bRecording = false;
    m_pBtnRecord->setIcon(skinIcon(QStringLiteral("playback-record")));
    const QString name = channelTitle();
    const bool kept = LiveNotice::recordingFailed(name, failure->reason(), m_strRecordFile, start, end);
    qCWarning(lcPlayback) << "recording of" << name << "into" << m_strRecordFile << "failed:" << failure->reason()
                  << (kept ? "(kept)" : "(nothing plays, removed)");
}

void Widget_Playback_Video::stop()
{
    // Stopped by hand (or for good): it no longer waits for its device.
    m_waiting = false;
    // Comes before the early return on purpose: a waiting cell has no player, yet stopping it must
    // end the waiting.
    m_resumeTimer->stop();
    ZKDevice *d = device();
    if (!m_pChannel || !m_pPlayRecord || !d)
        return;
    // Recording, zoom and sound are closed while the player still exists, because each of them
    // addresses it through instance(), which becomes 0 once m_pPlayRecord is cleared.
    if (m_bRecording)
        stopRecording();
    // zoom() is a toggle, and with m_bZoom set it switches zoom off.
    if (m_bZoom)
        zoom();
    // Either flag is enough: a cell can have sound switched on while another cell holds the
    // output.
    if (m_bSoundOn || m_bSoundOwner)
        closeSound();
    QZKAdapterStopRecordPlay(d->session(), m_pPlayRecord, 0);
    logPlaybackClosed(m_pChannel.data());
    m_nPlayMode = QPLAY_MODE_STOP;
    m_pDateTimeLabel->setText(kNoClock);
    m_pPlayRecord = nullptr;
    m_pVideo->unbind();
    // Only an offline device makes the channel offline; any other status, even one between the
    // two, returns it to online.
    m_pChannel->setPlaybackState(d->status() == ZKDevice::Offline ? ZKGroupChannel::StateOffline
                                                                  : ZKGroupChannel::StateOnline,
                                 true);
    // Only a cell playing alone resets its row, and its pointer goes back to 00:00:00.
    if (!m_bSysPlay) {
        m_pTimer->stop();
        if (m_pTimeCtrl) {
            m_pTimeCtrl->setPlaying(m_nCellIndex, false, false);
            m_pTimeCtrl->setPlayTime(m_nCellIndex, 0, 0, 0, false);
        }
    }
    updateControls(m_bSysPlay);
    m_bDevSpeedCtrl = false;
    m_nSpeedLevel = 0;
    update();
    // Sent last, when the mode, handle and controls are already in their stopped state for whoever
    // listens.
    emit playStatusChanged(false);
}

// --- outages of the device --------------------------------------------------------------------

void Widget_Playback_Video::watchDevice(ZKDevice *device)
{
    // Keeps one connection at a time. Without this test each replay on the same device would add
    // another, and one login signal would call deviceLoginState() several times.
    if (m_watched == device)
        return;
    if (m_watched)
        disconnect(m_watched, &ZKDevice::loginSuccessful, this, &Widget_Playback_Video::deviceLoginState);
    m_watched = device;
    if (device)
        connect(device, &ZKDevice::loginSuccessful, this, &Widget_Playback_Video::deviceLoginState);
}

void Widget_Playback_Video::deviceLoginState(bool ok)
{
    // The resume is put off to the event loop, so the device can finish delivering its signal
    // first. tryResume() then checks again whether the cell still waits.
    if (ok) {
        // Back: a waiting cell need not wait for its next look.
        if (m_waiting)
            QTimer::singleShot(0, this, &Widget_Playback_Video::tryResume);
        return;
    }
    // A failed login matters only to a cell that plays; a waiting one goes on with its timer.
    if (!m_pPlayRecord || !m_pChannel)
        return;
    if (m_bSysPlay) {
        // The cells in step share one player: the page stops them all, and says so.
        LiveNotice::text(uiText(kTextSyncStopped).arg(channelTitle()));
        emit deviceAway();
        return;
    }
    awaitDevice();
}

// True means that the cell waits for its device, either already or from now on. False leaves the
// matter to the caller: nothing plays, no channel is bound, or the cell plays in step with others.
bool Widget_Playback_Video::holdForDevice()
{
    if (m_waiting)
        return true;
    if (!m_pPlayRecord || m_bSysPlay || !m_pChannel)
        return false;
    awaitDevice();
    return true;
}

// The stream went with the device's connection: it is ended here (its session is still there to
// be told), and the cell plays on from the same time once the device is back, as live panes do.
void Widget_Playback_Video::awaitDevice()
{
    // Before its clock first ran it had played nothing yet: the day plays from its start.
    const QTime at = m_lastPlayed.isValid() ? m_lastPlayed : QTime(0, 0);
    // Has to come before the next two lines, because stop() ends all waiting. The position was
    // copied beforehand for the notice and the resume.
    stop();
    m_waiting = true;
    m_resumeAt = at;
    qCInfo(lcPlayback) << "playback of" << channelTitle() << "waits for its device, at" << at;
    LiveNotice::text(uiText(kTextAwaitsDevice).arg(channelTitle(), at.toString(QStringLiteral("HH:mm:ss"))));
    // The timer repeats, so the device is looked at every interval until tryResume() stops it.
    m_resumeTimer->start(g_resumeRetryMs);
}

void Widget_Playback_Video::tryResume()
{
    // The waiting was called off or the channel has gone meanwhile, so the timer must not go on
    // ticking.
    if (!m_waiting || !m_pChannel) {
        m_waiting = false;
        m_resumeTimer->stop();
        return;
    }
    // The timer is left running here, and the next tick looks again.
    if (m_pPlayRecord || !deviceUsable())
        return;
    const QTime at = m_resumeAt;
    m_waiting = false;
    m_resumeTimer->stop();
    play();
    // play() reports no result, so the missing handle tells of the refusal. m_resumeAt is
    // unchanged, and the next attempt aims at the same time.
    if (!m_pPlayRecord) {
        // Refused for now (a device still starting): looked at again later.
        m_waiting = true;
        m_resumeTimer->start(g_resumeRetryMs);
        return;
    }
    // play() opened the day at 00:00:00, so the stream is now moved to where it broke off, for
    // example 14:05:10.
    ChangePlayTime(at.hour(), at.minute(), at.second());
    qCInfo(lcPlayback) << "playback of" << channelTitle() << "plays on from" << at;
    LiveNotice::text(uiText(kTextResumed).arg(channelTitle(), at.toString(QStringLiteral("HH:mm:ss"))));
}

// --- title clock and controls ----------------------------------------------------------------

void Widget_Playback_Video::SetTitelTime()
{
    // With the device away the clock stands still, and m_lastPlayed keeps the last time shown,
    // which awaitDevice() uses as the resume point.
    if (!m_pPlayRecord || !m_pChannel || !device() || !deviceUsable())
        return;
    const QDateTime t = playedTime(1);
    if (!t.isValid())
        return;
    const QDate d = t.date();
    const QTime tm = t.time();
    m_lastPlayed = tm;
    m_pDateTimeLabel->setText(QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", d.year(), d.month(), d.day(),
                                                tm.hour(), tm.minute(), tm.second()));
    // A cell in synchronous play leaves its own pointer on the time line where it is.
    if (!m_bSysPlay && m_pTimeCtrl)
        m_pTimeCtrl->setPlayTime(m_nCellIndex, tm.hour(), tm.minute(), tm.second(), false);
}

// Sets which buttons and actions can be used from the play mode, m_bHasRecords and the synchronous
// flag. The argument also becomes the new m_bSysPlay, so callers that want no change must pass the
// member itself.
void Widget_Playback_Video::updateControls(bool synchronous)
{
    m_pBtnDownload->setEnabled(m_bHasRecords);
    m_pActDownload->setEnabled(m_bHasRecords);
    m_bSysPlay = synchronous;
    // The order matters: setTransport() addresses this list, the action list below and its table
    // of states by one common index.
    const QList<QToolButton *> transport{m_pBtnPlay, m_pBtnPause, m_pBtnStop, m_pBtnSlow, m_pBtnFast, m_pBtnSingle};
    const QList<QAction *> transportActions{m_pActPlay, m_pActPause, m_pActStop, m_pActSlow, m_pActFast, m_pActSingle};
    const QList<QToolButton *> tools{m_pBtnZoom, m_pBtnCapture, m_pBtnRecord, m_pBtnSound};
    const QList<QAction *> toolActions{m_pActZoom, m_pActCapture, m_pActRecord, m_pActSound};
    auto setTools = [&](bool on) {
        for (QToolButton *b : tools)
            b->setEnabled(on);
        for (QAction *a : toolActions)
            a->setEnabled(on);
    };
    auto setTransport = [&](bool play, bool pause, bool rest) {
        // The first two places are play and pause; stop, slow, fast and single share the third
        // value.
        const bool states[] = {play, pause, rest, rest, rest, rest};
        for (int i = 0; i < transport.size(); ++i) {
            transport[i]->setEnabled(states[i]);
            transportActions[i]->setEnabled(states[i]);
        }
    };
    const int m = m_nPlayMode;
    const bool moving = isSlowMode(m) || isFastMode(m) || m == QPLAY_MODE_SINGLE;
    if (!m_bSysPlay) {
        if (m == QPLAY_MODE_NORMAL) {
            setTransport(false, true, true);
            setTools(true);
        } else if (m == QPLAY_MODE_STOP) {
            // A stopped cell offers nothing but play, and that only when it has records.
            setTransport(m_bHasRecords, false, false);
            setTools(false);
            // Overrides the setting made at the top: a stopped cell offers no download, even when
            // it has records.
            m_pBtnDownload->setEnabled(false);
            m_pActDownload->setEnabled(false);
        } else if (m == QPLAY_MODE_PAUSE) {
            setTransport(true, false, true);
            setTools(true);
        } else if (moving) {
            setTransport(true, true, true);
            setTools(true);
        }
    } else {
        // Cells in step can't be paused or sped up one by one, so their transport controls are all
        // off and only the tools follow the mode.
        setTransport(false, false, false);
        if (m == QPLAY_MODE_NORMAL || isSlowMode(m) || isFastMode(m)) {
            setTools(true);
            m_pBtnDownload->setEnabled(true);
        } else if (m == QPLAY_MODE_STOP || m == QPLAY_MODE_PAUSE) {
            setTools(false);
        }
    }
    // Only the current cell reports its speed, so listeners aren't misled by changes in the other
    // cells.
    if (m_ppCurVideo && *m_ppCurVideo == this)
        emit speedStatusChanged(m_nPlayMode, m_bSysPlay);
}

// --- sound -----------------------------------------------------------------------------------

void Widget_Playback_Video::sound()
{
    if (!m_pPlayRecord)
        return;
    const bool wasOn = m_bSoundOn;
    // m_bSoundOn holds the operator's choice and m_bSoundOwner tells whether this cell has the
    // output now. The two differ while another cell is selected.
    m_bSoundOn = !m_bSoundOn;
    if (wasOn)
        closeSound();
    else
        openSound();
    // Comes after the switch: if the cell was not current, the former one now gives up its output
    // but keeps its choice.
    setSelected(true);
}

void Widget_Playback_Video::openSound()
{
    ZKDevice *d = device();
    if (!m_pChannel || !d || !m_pPlayRecord)
        return;
    ZKLiveSoundHub *hub = ZKLiveSoundHub::instance();
    hub->openChannelSound(d->session(), m_pPlayRecord, 1);
    m_bSoundOn = true;
    m_bSoundOwner = true;
    m_pBtnSound->setIcon(skinIcon(QStringLiteral("playback-sound_on")));
    // UniqueConnection keeps repeated calls from adding a second connection; closeSound() removes
    // it again.
    connect(hub, &ZKLiveSoundHub::closeSoundRequest, this, &Widget_Playback_Video::closeSoundSwitchVideo,
            Qt::UniqueConnection);
    emit soundStateChanged();
}

void Widget_Playback_Video::closeSound()
{
    m_pBtnSound->setIcon(skinIcon(QStringLiteral("playback-sound_off")));
    // The icon and flags are reset even without a player; only the adapter call needs one.
    if (m_pPlayRecord)
        QZKAdapterCloseSound(session(), instance(), 1, 0);
    m_bSoundOn = false;
    m_bSoundOwner = false;
    disconnect(ZKLiveSoundHub::instance(), &ZKLiveSoundHub::closeSoundRequest, this,
               &Widget_Playback_Video::closeSoundSwitchVideo);
    if (device())
        emit soundStateChanged();
}

void Widget_Playback_Video::openSoundSwitchVideo()
{
    // Sound returns to a newly selected cell only if it was switched on there and is not already
    // playing.
    if (!m_bSoundOn || m_bSoundOwner)
        return;
    openSound();
}

void Widget_Playback_Video::closeSoundSwitchVideo()
{
    if (!m_bSoundOn || !m_bSoundOwner)
        return;
    // Clears both flags, so the choice has to be set again on the next line.
    closeSound();
    m_bSoundOn = true; // the operator's choice stays; only the output went elsewhere
}

void Widget_Playback_Video::setSoundValue(int value)
{
    // 0 and 100 are both accepted. A value outside is dropped, not clamped, and so is one given
    // while sound is off.
    if (value < 0 || value > 100 || !m_bSoundOn || !m_pPlayRecord)
        return;
    QZKAdapterSetPlayVolume(session(), instance(), value, 1, 0);
}

// --- selection -------------------------------------------------------------------------------

void Widget_Playback_Video::setSelected()
{
    setSelected(true);
}

void Widget_Playback_Video::setSelected(bool bSelect)
{
    // Already current: repeated clicks neither restyle the cell nor emit the signals again.
    if (!m_ppCurVideo || *m_ppCurVideo == this)
        return;
    // The former cell gives up the sound output before this one takes it, so the two don't sound
    // together.
    if (Widget_Playback_Video *previous = *m_ppCurVideo) {
        previous->setStyleSheet(kNormalBorder);
        previous->closeSoundSwitchVideo();
    }
    if (bSelect) {
        *m_ppCurVideo = this;
        setStyleSheet(editionFlag(kOrangeBorderEdition) ? kSelectedBorderOrange : kSelectedBorder);
        openSoundSwitchVideo();
    } else {
        *m_ppCurVideo = nullptr;
    }
    // Emitted after the shared pointer has changed, so receivers already read the new current
    // cell.
    emit curIndexChanged();
    emit speedStatusChanged(m_nPlayMode, m_bSysPlay);
}

// --- capture and recording -------------------------------------------------------------------

void Widget_Playback_Video::capture()
{
    if (!m_pPlayRecord || !m_pChannel || !device())
        return;
    if (!allowed(ZKRights::PlaybackCapture))
        return;
    // The file is named by the time in the recording, not by the present time, so a picture can't
    // be taken before the player knows its position.
    const QDateTime t = playedTime(1);
    if (!t.isValid())
        return;
    const QString path = FileSearch::makeCaptureFileNameAt(t, m_pChannel.data(), FileSearch::KindPlaybackCapture);
    CaptureRequest request;
    // Measured in UTF-8 bytes, as accented or Chinese letters take more than one. A path exactly
    // as long as the buffer is refused too, since the ending zero needs a place.
    if (path.isEmpty() || path.toUtf8().size() >= int(sizeof request.path)) {
        LiveNotice::text(uiText(kTextCaptureFailed));
        return;
    }
    FileSearch::copyToBuffer(request.path, path, int(sizeof request.path));
    request.reserved276[0] = m_nCellIndex;
    request.reserved276[1] = kSourcePlayback;
    if (QZKAdapterCapture(session(), &request, 1, m_pPlayRecord) == 0)
        LiveNotice::message(path, 1, kNoticeMs);
    else
        LiveNotice::text(uiText(kTextCaptureFailed));
}

void Widget_Playback_Video::record()
{
    if (!m_pPlayRecord || !m_pChannel)
        return;
    // Stopping a recording needs no right.
    if (!m_bRecording && !allowed(ZKRights::PlaybackRecord))
        return;
    if (m_bRecording) {
        // The slot is a toggle: the same button ends a running clip.
        stopRecording();
        return;
    }
    const QString path = FileSearch::makeRecordFileName(m_pChannel.data(), FileSearch::KindPlaybackClip);
    LocalRecordRequest request;
    if (path.isEmpty() || path.toUtf8().size() >= int(sizeof request.path)) {
        m_bRecording = false;
        LiveNotice::text(uiText(kTextRecordFailed));
        return;
    }
    // Kept because the notices on stopping or failure need the path long after the request has
    // gone.
    m_strRecordFile = path;
    const AppConfig *c = AppConfig::instance();
    // The file's content follows the same setting as its suffix.
    request.word0 = PreviewVideo::recordKindForSetting(c ? c->recordType.value() : 0);
    request.word8 = kSourcePlayback;
    FileSearch::copyToBuffer(request.path, path, int(sizeof request.path));
    FileSearch::copyToBuffer(request.secondPath, FileSearch::snapshotNameOfVideo(path), int(sizeof request.secondPath));
    if (QZKAdapterStartlocalrecordFile(session(), instance(), &request) == 0) {
        // Set only once the player has accepted the clip, so a refused start leaves the cell as
        // not recording.
        m_bRecording = true;
        m_pBtnRecord->setIcon(skinIcon(QStringLiteral("playback-record_r")));
    } else {
        m_bRecording = false;
        LiveNotice::text(uiText(kTextRecordFailed));
    }
}

Widget_Playback_FileDownload *Widget_Playback_Video::downloadDialog() const
{
    return m_pDownload;
}

Dialog_Base *Widget_Playback_Video::downloadShell() const
{
    return m_pDownloadShell;
}

void Widget_Playback_Video::dropDownloadDialog()
{
    // A running download is stopped before its dialog is deleted.
    if (m_pDownload && m_pDownload->isBusy())
        m_pDownload->stopdownload();
    delete m_pDownloadShell.data();
}

void Widget_Playback_Video::fileDownload()
{
    if (!m_pChannel || !m_pChannel->device())
        return;
    if (!allowed(ZKRights::PlaybackDownload))
        return;
    // The cell keeps one dialog: reopening shows it again with the rows' states; a dialog of
    // another channel or day is replaced unless it is still downloading.
    if (m_pDownload && m_pDownloadShell) {
        // Channel and day must both match for the dialog to be reused as it stands.
        const bool same = m_pDownload->channel() == m_pChannel && m_pDownload->searchDate() == m_searchDate;
        if (same || m_pDownload->isBusy()) {
            // The rows are reloaded only when no download runs, so work in progress is not
            // disturbed.
            if (!m_pDownload->isBusy())
                m_pDownload->loadRecords();
            m_pDownloadShell->show();
            m_pDownloadShell->raise();
            m_pDownloadShell->activateWindow();
            return;
        }
        delete m_pDownloadShell;
    }
    auto *content = new Widget_Playback_FileDownload(m_pChannel.data(), m_nStreamType, this);
    // Not counted: a hidden dialog kept for reuse must not hold alarm pop-ups back.
    auto *shell = new Dialog_Base(content, uiText(kPlaybackVideoTextDownload), this, false);
    shell->setWindowModality(Qt::WindowModal);
    // Closing the dialog also stops its download, as it would otherwise go on unseen.
    connect(shell, &Dialog_Base::sendCloseReq, content, &Widget_Playback_FileDownload::stopdownload);
    m_pDownload = content;
    m_pDownloadShell = shell;
    shell->show();
}

// --- digital zoom ----------------------------------------------------------------------------

void Widget_Playback_Video::zoomDrawCallback(void *painter, int width, int height, void *user, int, int)
{
    // A static function has no object of its own, so zoom() registers the cell's address as the
    // user value and gets it back here.
    auto *self = static_cast<Widget_Playback_Video *>(user);
    auto *p = static_cast<QPainter *>(painter);
    if (!self || !p)
        return;
    QRect select;
    QSize surface;
    {
        std::lock_guard lock(self->m_drawMutex);
        // After a press without a drag the rectangle is still null, and nothing is drawn.
        if (!self->m_drawSelecting || self->m_drawSelect.isNull())
            return;
        // The rectangle and the surface size are copied under the lock and drawn after it is
        // released, so the mouse handling never waits for painting.
        select = self->m_drawSelect.normalized();
        surface = self->m_drawSurface;
    }
    PlaybackZoom::drawBand(p, width, height, select, surface);
}

void Widget_Playback_Video::zoom()
{
    if (!m_pPlayRecord || !m_pChannel || !device())
        return;
    if (!m_bZoom) {
        // If the player refuses the callback, zoom stays off and the cell is unchanged.
        if (QZKAdapterRegisterDrawFun(session(), instance(), reinterpret_cast<void *>(&Widget_Playback_Video::zoomDrawCallback),
                                      reinterpret_cast<qintptr>(this), m_pVideo) != 0)
            return;
        const QPixmap cursor(Model_ServiceLocator::iconPath(QStringLiteral("playback-zoomout")));
        // A hot spot of -1, -1 puts it at the centre of the picture. If the icon can't be loaded,
        // a cross is used.
        m_pVideo->setCursor(cursor.isNull() ? QCursor(Qt::CrossCursor) : QCursor(cursor, -1, -1));
        m_bZoom = true;
        m_rcView = QRect();
        return;
    }
    // The callback is taken away before the selection it reads is reset.
    QZKAdapterRegisterDrawFun(session(), instance(), nullptr, reinterpret_cast<qintptr>(this), m_pVideo);
    // Four zeros together with a size of 0 by 0 bring the whole picture back.
    const int32_t whole[4] = {0, 0, 0, 0};
    QZKAdapterAdjustViewArea(session(), instance(), whole, 0, 0);
    m_pVideo->unsetCursor();
    m_bZoom = false;
    m_bSelecting = false;
    m_rcView = QRect();
    m_rcSelect = QRect();
    {
        std::lock_guard lock(m_drawMutex);
        m_drawSelecting = false;
        m_drawSelect = QRect();
    }
    m_pVideo->setBand(QRect());
}

void Widget_Playback_Video::finishSelection()
{
    // Keeps the surface at least 1 by 1, so that scaling has no zero size to work with.
    const int w = std::max(1, m_pVideo->width());
    const int h = std::max(1, m_pVideo->height());
    // A drag up or to the left gives negative sizes, which normalized() turns round.
    const QRect select = m_rcSelect.isNull() ? QRect() : m_rcSelect.normalized();
    // A drag in an already enlarged view selects a part of that view, so it is converted to the
    // whole picture's scale. The first drag is taken as it is, and a plain click leaves a null
    // rectangle, which restores the whole picture.
    if (m_rcView.isValid() && m_bMoved) {
        m_rcView = PlaybackZoom::narrowed(m_rcView, select, QSize(w, h), kMinViewSize);
    } else {
        m_rcView = select;
    }
    if (m_rcView.isNull()) {
        const int32_t whole[4] = {0, 0, 0, 0};
        QZKAdapterAdjustViewArea(session(), instance(), whole, 0, 0);
    } else {
        // right() and bottom() are inclusive in QRect, so a first drag from (10,20) to (110,80)
        // sends exactly these four numbers, with the widget size as their scale.
        const int32_t area[4] = {m_rcView.left(), m_rcView.top(), m_rcView.right(), m_rcView.bottom()};
        QZKAdapterAdjustViewArea(session(), instance(), area, w, h);
    }
    m_bSelecting = false;
    m_rcSelect = QRect();
    {
        std::lock_guard lock(m_drawMutex);
        m_drawSelecting = false;
        m_drawSelect = QRect();
    }
    m_pVideo->setBand(QRect());
}

bool Widget_Playback_Video::eventFilter(QObject *watched, QEvent *event)
{
    // Outside zoom mode the mouse events pass untouched.
    if (watched != m_pVideo || !m_bZoom)
        return QFrame::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const QPoint p = static_cast<QMouseEvent *>(event)->position().toPoint();
        m_bSelecting = true;
        m_ptPress = m_ptCurrent = p;
        m_bMoved = false;
        // Held to the end of this case, so the drawing callback sees the new flag and surface size
        // together.
        std::lock_guard lock(m_drawMutex);
        m_drawSelecting = true;
        m_drawSurface = m_pVideo->size();
        break;
    }
    case QEvent::MouseMove:
        if (m_bSelecting) {
            const QPoint p = static_cast<QMouseEvent *>(event)->position().toPoint();
            m_bMoved = true;
            // Either direction is enough: a move of 4 across and 0 down counts as a drag.
            if (std::abs(p.x() - m_ptPress.x()) > kSelectThreshold || std::abs(p.y() - m_ptPress.y()) > kSelectThreshold) {
                m_ptCurrent = p;
                m_rcSelect = QRect(m_ptPress, m_ptCurrent);
                {
                    std::lock_guard lock(m_drawMutex);
                    m_drawSelect = m_rcSelect;
                }
                m_pVideo->update();
            }
        }
        break;
    case QEvent::MouseButtonRelease:
        if (m_bSelecting)
            finishSelection();
        break;
    default:
        break;
    }
    // The event is passed on as well, so the video widget still gets its mouse events.
    return QFrame::eventFilter(watched, event);
}

// --- events from the player ------------------------------------------------------------------

void Widget_Playback_Video::customEvent(QEvent *event)
{
    switch (int(event->type())) {
    case ZKEvent::Frame: {
        auto *frame = static_cast<QRGBImageEvent *>(event);
        // Frames may still be queued when stop() has run, so one without the capture flag is shown
        // only while a player exists.
        if (!(frame->flags() & kCaptureFlag)) {
            if (m_pPlayRecord)
                m_pVideo->showPicture(frame->pixels());
            return;
        }
        const QString path = FileSearch::makeCaptureFileName(m_pChannel.data(), FileSearch::KindPlaybackCapture);
        if (path.isEmpty())
            return;
        // Saved in the format its suffix names.
        if (frame->image().save(path, nullptr, 100))
            LiveNotice::message(path, 1, kNoticeMs);
        else
            LiveNotice::text(uiText(kTextCaptureFailed));
        return;
    }
    case ZKEvent::PlayMessage:
        // At the end of the records a single cell stops itself. Cells in step share a master, so
        // the page is told and decides for all of them.
        if (static_cast<QConnectEvent *>(event)->code() == kPlayEnded) {
            if (m_bSysPlay)
                emit filePlayEnd();
            else
                stop();
        }
        return;
    case ZKEvent::PlayStatus: {
        // For a slow device the level is sent directly, because applyDeviceSpeedControl() would
        // skip a level that has not changed.
        const int code = static_cast<QConnectEvent *>(event)->code();
        if (code == kPlayStatusLost) {
            LiveNotice::text(uiText(kTextPlaybackLost));
            stop();
        } else if (code == kPlayStatusSlowDevice && session() && m_pPlayRecord && isFastMode(m_nPlayMode)
                   && m_nSpeedCtrlKind != 0) {
            // The device fell behind: its speed control is sent again (the level kept stays).
            QZKAdapterReqRecordPlayCtrol(session(), m_pPlayRecord, speedLevelFor(m_nSpeedCtrlKind, m_nPlayMode));
        }
        return;
    }
    case ZKEvent::RecordError:
        recordFileFailed(static_cast<QRecordErrorEvent *>(event));
        return;
    case ZKEvent::DrawRect:
        // A late draw event after the selection has ended must not bring the band back.
        if (m_bSelecting)
            m_pVideo->setBand(m_rcSelect);
        return;
    default:
        QFrame::customEvent(event);
    }
}

// --- mouse and geometry ----------------------------------------------------------------------

void Widget_Playback_Video::mousePressEvent(QMouseEvent *event)
{
    // Comes first, so that the menu opened by a right click belongs to the current cell.
    setSelected(true);
    if (event->button() == Qt::RightButton) {
        // The texts are set each time the menu opens, since full screen, recording and sound can
        // change without it.
        const bool full = window() && window()->isFullScreen();
        m_pActFullScreen->setText(uiText(full ? kTextExitFullScreen : kTextFullScreen));
        m_pActRecord->setText(uiText(m_bRecording ? kTextStopRecording : kTextStartRecording));
        m_pActRecord->setIcon(skinIcon(m_bRecording ? QStringLiteral("playback-record_r") : QStringLiteral("playback-record")));
        m_pActSound->setText(uiText(m_bSoundOn ? kTextCloseSound : kTextOpenSound));
        // Shows what the entry will do, so it is the opposite of the state: the off icon while
        // sound is on.
        m_pActSound->setIcon(skinIcon(m_bSoundOn ? QStringLiteral("playback-sound_off") : QStringLiteral("playback-sound_on")));
        m_pMenu->popup(event->globalPosition().toPoint());
    }
    QFrame::mousePressEvent(event);
}

void Widget_Playback_Video::mouseDoubleClickEvent(QMouseEvent *event)
{
    emit mouseDoubleClickSignal();
    QFrame::mouseDoubleClickEvent(event);
}

void Widget_Playback_Video::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    const int h = m_pControlBar->height();
    // In a cell of 400 by 269 with a bar 30 high this gives x 2, y 238 and width 396, which leaves
    // the border visible. The max() keeps the width from going negative in a very narrow cell.
    m_pControlBar->setGeometry(2, height() - 1 - h, std::max(0, width() - 4), h);
}

void Widget_Playback_Video::enterEvent(QEnterEvent *event)
{
    QFrame::enterEvent(event);
    // A cell without records has nothing to control, so its bar stays hidden. raise() is needed
    // because the bar lies over the video widget.
    if (m_bHasRecords) {
        m_pControlBar->show();
        m_pControlBar->raise();
    }
}

void Widget_Playback_Video::leaveEvent(QEvent *event)
{
    QFrame::leaveEvent(event);
    // A leave event can also come while the pointer is still over the cell, for instance when a
    // pop-up opens. The real position decides, so the bar does not vanish under the pointer.
    if (!rect().contains(mapFromGlobal(QCursor::pos()))) {
        m_pControlBar->hideMenu();
        m_pControlBar->hide();
    }
}
