/*
 * Drives one playback pane: it takes a channel, opens the files listed for its window as one list
 * in the play SDK, and keeps the returned object and handle until stop() closes them. Buttons and
 * menu entries end in the same methods, which record the mode and refresh the controls through
 * updatePlayControls(). The player answers with events handled in customEvent(), while a timer
 * reports the time of a pane that plays on its own. Panes share the page's pointer to the current
 * pane, which decides the border and who holds the sound. A channel has to be set before play()
 * does anything.
 */
#include "widget_local_playback_video.h"
#include "localplaybackhelpers.h"

#include "localplaybacklog.h"
#include "widget_localplayback_timectrl.h"

#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkcuruserright.h"
#include "db/zkrightactions.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "device/sdk/qzkadapter.h"
#include "device/sdk/zkevents.h"
#include "device/session/zkdevice.h"
#include "liveview/livesupport.h"
#include "liveview/previewvideo.h"
#include "widget_localvideo_controlbar.h"
#include "localrecord/filesearch.h"
#include "localrecord/wallclock.h"
#include "localrecord/zktreemodel.h"
#include "playback/playbackzoom.h"
#include "playback/widget_video.h"

#include <QAction>
#include <QApplication>
#include <QDataStream>
#include <QDrag>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolButton>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kLocalPlaybackVideoProgressMs = 1000;
constexpr int kLocalPlaybackVideoNoticeMs = 3000;
// play() sets exactly one of these two: a pane without a master starts at once, a pane given a
// master handle joins it.
constexpr int kStartAtOnce = 64;
constexpr int kJoinMaster = 128;
constexpr int kLocalPlayer = 256;
constexpr int kLocalPlaybackVideoCaptureFlag = 0x20;
constexpr int kFileListEnded = 11;
constexpr int kZoomDragStep = 4;
constexpr int kMinZoomArea = 10;
constexpr int kLocalPlaybackVideoCaptureKindLocalPlayer = 1;
// The two fill functions write by byte offset up to these sizes. Static asserts in capture() and
// record() tie them to the SDK structures.
constexpr int kCaptureRequestSize = 284;
constexpr int kRecordRequestSize = 536;
constexpr int kSkyEditionA = 20;
constexpr int kSkyEditionB = 24;
constexpr int kOrangeBorderEdition = 27;

constexpr int kTextPrevious = 568;
constexpr int kTextNext = 570;
constexpr int kTextExitFullScreen = 1232;
constexpr int kTextFullScreen = 1233;
constexpr int kTextStopRecording = 1234;
constexpr int kTextStartRecording = 1235;
constexpr int kLocalPlaybackVideoTextZoom = 1236;
constexpr int kLocalPlaybackVideoTextCapture = 1237;
constexpr int kTextRecord = 1238;
constexpr int kLocalPlaybackVideoTextSound = 1239;
constexpr int kLocalPlaybackVideoTextPlay = 1240;
constexpr int kLocalPlaybackVideoTextPause = 1241;
constexpr int kLocalPlaybackVideoTextStop = 1242;
constexpr int kLocalPlaybackVideoTextSlow = 1243;
constexpr int kLocalPlaybackVideoTextFast = 1244;
constexpr int kTextSingle = 1245;
constexpr int kTextOpenSound = 1246;
constexpr int kTextCloseSound = 1247;
constexpr int kTextCaptureNoTime = 1251;
constexpr int kLocalPlaybackVideoTextCaptureFailed = 1252;
constexpr int kTextRecordNoTime = 1254;
constexpr int kTextRecordStarted = 1255;
constexpr int kTextRecordFailed = 1256;
constexpr int kTextOpenFailed = 3943;
constexpr int kTextPathTooLong = 3944;

// These rules match by object name, so a pane renamed after buildForm() would lose its border.
const QString kNormalBorder = QStringLiteral("QFrame#ui_Widget_local_Playback_Video{border:1px solid rgb(0,0,0);}");
const QString kSelectedBorder = QStringLiteral("QFrame#ui_Widget_local_Playback_Video{border:1px solid rgb(255,255,0);}");
const QString kSelectedBorderOrange = QStringLiteral("QFrame#ui_Widget_local_Playback_Video{border:1px solid rgb(255,153,0);}");

// The range test holds only while the modes from ModeSlow2 to ModeSlow16 are consecutive numbers
// with no other mode among them; isFast() rests on the same rule.
bool isSlow(int mode)
{
    return mode >= Widget_local_Playback_Video::ModeSlow2 && mode <= Widget_local_Playback_Video::ModeSlow16;
}

bool isFast(int mode)
{
    return mode >= Widget_local_Playback_Video::ModeFast2 && mode <= Widget_local_Playback_Video::ModeFast16;
}

// Copying the bytes puts no alignment demand on the offset. The caller must make sure that offset
// + 4 stays inside the block.
void putWord(void *block, int offset, qint32 value)
{
    std::memcpy(static_cast<char *>(block) + offset, &value, sizeof value);
}

// A path into a zeroed field; false when its UTF-8 does not fit with the terminating zero.
bool putPath(void *block, int offset, const QString &path)
{
    // The limit counts UTF-8 bytes, not characters: 100 characters of three bytes each take 300.
    const QByteArray bytes = path.toUtf8();
    // A path of exactly kPathBytes is refused too, since its zero would have no room. An empty
    // path also gives false, so callers that want to tell the two cases apart look at
    // path.isEmpty().
    if (bytes.isEmpty() || bytes.size() >= Widget_local_Playback_Video::kPathBytes)
        return false;
    // No zero is written here. It is the one left by the caller's memset, which therefore has to
    // come first.
    std::memcpy(static_cast<char *>(block) + offset, bytes.constData(), size_t(bytes.size()));
    return true;
}

} // namespace

// --- pure rules ------------------------------------------------------------------------------

int Widget_local_Playback_Video::fastModeAfter(int mode)
{
    // One press moves one step towards fast: 7 goes to 6, then 5, then 4, and 16 climbs to 19 and
    // stays there. From ModeSlow2 the next step is ModeFast2, so normal speed is skipped, and
    // pause or single step also lead straight to ModeFast2.
    switch (mode) {
    case ModeNormal:
    case ModePause:
    case ModeSingle:
    case ModeSlow2: return ModeFast2;
    case 5: return 4;
    case 6: return 5;
    case 7: return 6;
    case 16: return 17;
    case 17: return 18;
    case 18:
    case 19: return 19;
    // A mode without a case of its own comes back unchanged.
    default: return mode;
    }
}

// The mirror of fastModeAfter(): 19 goes to 18, 17 and 16, ModeFast2 drops to ModeSlow2 without
// stopping at normal speed, and 7 is the slowest step and stays.
int Widget_local_Playback_Video::slowModeAfter(int mode)
{
    switch (mode) {
    case ModeNormal:
    case ModePause:
    case ModeSingle:
    case ModeFast2: return ModeSlow2;
    case 4: return 5;
    case 5: return 6;
    case 6:
    case 7: return 7;
    case 17: return 16;
    case 18: return 17;
    case 19: return 18;
    default: return mode;
    }
}

// The path starts at byte 8, and the two words at 276 and 280 close the block, 280 + 4 = 284. The
// size is checked before the memset so that a short buffer is never written. After false the block
// is incomplete and must not be handed to the SDK.
bool Widget_local_Playback_Video::fillCaptureRequest(void *request, int size, const QString &path, int windowIndex)
{
    if (!request || size < kCaptureRequestSize)
        return false;
    std::memset(request, 0, size_t(kCaptureRequestSize));
    if (!putPath(request, 8, path))
        return false;
    putWord(request, 276, windowIndex);
    putWord(request, 280, kLocalPlayer);
    return true;
}

// The path field runs from 16 to 276 and the picture field from 276 to 536, which leaves 260 bytes
// for each. Both names must fit: if the first fails, the second is not even tried, and the block
// then holds only its kind and player words.
bool Widget_local_Playback_Video::fillRecordRequest(void *request, int size, const QString &path,
                                                    const QString &picture, int kind)
{
    if (!request || size < kRecordRequestSize)
        return false;
    std::memset(request, 0, size_t(kRecordRequestSize));
    putWord(request, 0, kind);
    putWord(request, 8, kLocalPlayer);
    return putPath(request, 16, path) && putPath(request, 276, picture);
}

// --- construction ----------------------------------------------------------------------------

Widget_local_Playback_Video::Widget_local_Playback_Video(QWidget *page, Widget_local_Playback_Video **currentVideo,
                                                         widget_Localplayback_timectrl *timeCtrl)
    : QFrame(page), m_ppCurVideo(currentVideo), m_pTimeCtrl(timeCtrl), m_pPage(page)
{
    // The form has to exist first, because updatePlayControls() touches every button and action
    // without testing for null.
    buildForm();
    updatePlayControls(m_nPlayMode, m_bSysPlay);
    // The timer is only prepared here. play() starts it for a pane that plays on its own, and
    // stop() halts it.
    m_pTimer = new QTimer(this);
    m_pTimer->setInterval(kLocalPlaybackVideoProgressMs);
    connect(m_pTimer, &QTimer::timeout, this, &Widget_local_Playback_Video::SetTitelTime);
}

Widget_local_Playback_Video::~Widget_local_Playback_Video()
{
    // stop() still uses the buttons, the video widget and the timer. They are children, which the
    // base class deletes only after this body has run.
    if (m_pPlayObject && !m_bSysPlay)
        stop();
    // The pointer belongs to the page and outlives the pane. Left as it is, the next setSelected()
    // of another pane would call into a deleted object.
    if (m_ppCurVideo && *m_ppCurVideo == this)
        *m_ppCurVideo = nullptr;
}

QToolButton *Widget_local_Playback_Video::makeButton(const QString &name, const QString &icon, int iconSize, int tip)
{
    auto *b = new QToolButton(this);
    b->setProperty("paneButton", name); // the bar renames it for its style sheet
    b->setIcon(skinIcon(icon));
    b->setIconSize(QSize(iconSize, iconSize));
    b->setToolTip(uiText(tip));
    b->setAutoRaise(true);
    return b;
}

// The order of the calls is the order of the menu, and m_pMenu must exist already. The action's
// parent is the pane, not the menu, which is what action() relies on.
QAction *Widget_local_Playback_Video::makeAction(const QString &name, const QString &icon, int text)
{
    auto *a = new QAction(skinIcon(icon), uiText(text), this);
    a->setObjectName(name);
    m_pMenu->addAction(a);
    return a;
}

// Searches by the property set in makeButton(), which gives the button no object name. A name that
// no button carries yields null.
QToolButton *Widget_local_Playback_Video::button(const QString &name) const
{
    for (QToolButton *b : {m_pBtnPlay, m_pBtnPause, m_pBtnStop, m_pBtnFast, m_pBtnSlow, m_pBtnSingle, m_pBtnZoom,
                           m_pBtnCapture, m_pBtnRecord, m_pBtnSound})
        if (b->property("paneButton").toString() == name)
            return b;
    return nullptr;
}

QAction *Widget_local_Playback_Video::action(const QString &name) const
{
    // The entries are direct children of the pane, so an action of the same name deeper in the
    // widget tree is not picked up.
    return findChild<QAction *>(name, Qt::FindDirectChildrenOnly);
}

void Widget_local_Playback_Video::buildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ui_Widget_local_Playback_Video"));
    resize(400, 269);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Raised);
    setWindowTitle(QStringLiteral("Frame"));
    setAcceptDrops(true);
    setMouseTracking(true);
    m_pVideo = new Widget_Video(this);
    m_pVideo->setObjectName(QStringLiteral("video"));
    m_pVideo->setMouseTracking(true);
    // Over the picture the mouse events go to the video widget, not to the pane. The filter lets
    // eventFilter() read a zoom drag from them.
    m_pVideo->installEventFilter(this);

    // Either edition flag is enough, and it changes only the icon for slow, on the button and in
    // the menu alike.
    const bool sky = editionFlag(kSkyEditionA) || editionFlag(kSkyEditionB);
    const QString slowIcon = sky ? QStringLiteral("playback-back_sky") : QStringLiteral("playback-back");
    m_pBtnZoom = makeButton(QStringLiteral("zoom"), QStringLiteral("playback-zoomout"), 20, kLocalPlaybackVideoTextZoom);
    m_pBtnCapture = makeButton(QStringLiteral("capture"), QStringLiteral("playback-capture"), 16, kLocalPlaybackVideoTextCapture);
    m_pBtnRecord = makeButton(QStringLiteral("record"), QStringLiteral("playback-record"), 16, kTextRecord);
    m_pBtnSound = makeButton(QStringLiteral("sound"), QStringLiteral("playback-sound_off"), 16, kLocalPlaybackVideoTextSound);
    m_pBtnPlay = makeButton(QStringLiteral("play"), QStringLiteral("mainview-play"), 16, kLocalPlaybackVideoTextPlay);
    m_pBtnPause = makeButton(QStringLiteral("pause"), QStringLiteral("playback-stop"), 16, kLocalPlaybackVideoTextPause);
    m_pBtnStop = makeButton(QStringLiteral("stop"), QStringLiteral("playback-exit"), 16, kLocalPlaybackVideoTextStop);
    m_pBtnSlow = makeButton(QStringLiteral("slow"), slowIcon, 16, kLocalPlaybackVideoTextSlow);
    m_pBtnFast = makeButton(QStringLiteral("fast"), QStringLiteral("playback-forward"), 16, kLocalPlaybackVideoTextFast);
    m_pBtnSingle = makeButton(QStringLiteral("single"), QStringLiteral("playback-ff"), 16, kTextSingle);
    connect(m_pBtnZoom, &QToolButton::clicked, this, &Widget_local_Playback_Video::zoom);
    connect(m_pBtnCapture, &QToolButton::clicked, this, &Widget_local_Playback_Video::capture);
    connect(m_pBtnRecord, &QToolButton::clicked, this, &Widget_local_Playback_Video::record);
    connect(m_pBtnSound, &QToolButton::clicked, this, &Widget_local_Playback_Video::sound);
    connect(m_pBtnPlay, &QToolButton::clicked, this, qOverload<>(&Widget_local_Playback_Video::play));
    connect(m_pBtnPause, &QToolButton::clicked, this, &Widget_local_Playback_Video::pause);
    connect(m_pBtnStop, &QToolButton::clicked, this, &Widget_local_Playback_Video::stop);
    connect(m_pBtnSlow, &QToolButton::clicked, this, &Widget_local_Playback_Video::slow);
    connect(m_pBtnFast, &QToolButton::clicked, this, &Widget_local_Playback_Video::fast);
    connect(m_pBtnSingle, &QToolButton::clicked, this, &Widget_local_Playback_Video::single);
    // The overload without arguments is named on purpose: clicked() carries a bool, which is false
    // for a plain button and would tell setSelected(bool) to deselect. Qt calls slots in the order
    // they were connected, so the button's command runs before the pane is selected.
    for (QToolButton *b : {m_pBtnZoom, m_pBtnCapture, m_pBtnRecord, m_pBtnSound, m_pBtnPlay, m_pBtnPause, m_pBtnStop,
                           m_pBtnSlow, m_pBtnFast, m_pBtnSingle})
        connect(b, &QToolButton::clicked, this, qOverload<>(&Widget_local_Playback_Video::setSelected));

    const QList<QWidget *> left{m_pBtnPlay, m_pBtnPause, m_pBtnStop, m_pBtnSlow, m_pBtnFast, m_pBtnSingle};
    const QList<QWidget *> right{m_pBtnZoom, m_pBtnCapture, m_pBtnRecord, m_pBtnSound};
    m_pControlBar = new Widget_LocalVideo_Controlbar(this, left, right);
    m_pControlBar->hide();

    m_pMenu = new QMenu(this);
    m_pActPlay = makeAction(QStringLiteral("play"), QStringLiteral("mainview-play"), kLocalPlaybackVideoTextPlay);
    m_pActPause = makeAction(QStringLiteral("pause"), QStringLiteral("playback-stop"), kLocalPlaybackVideoTextPause);
    m_pActStop = makeAction(QStringLiteral("stop"), QStringLiteral("playback-exit"), kLocalPlaybackVideoTextStop);
    m_pActFast = makeAction(QStringLiteral("fast"), QStringLiteral("playback-forward"), kLocalPlaybackVideoTextFast);
    m_pActSlow = makeAction(QStringLiteral("slow"), slowIcon, kLocalPlaybackVideoTextSlow);
    m_pActSingle = makeAction(QStringLiteral("single"), QStringLiteral("playback-ff"), kTextSingle);
    m_pActPre = makeAction(QStringLiteral("previous"), QStringLiteral("local_playback_pre"), kTextPrevious);
    m_pActNext = makeAction(QStringLiteral("next"), QStringLiteral("local_playback_next"), kTextNext);
    m_pMenu->addSeparator();
    m_pActZoom = makeAction(QStringLiteral("zoom"), QStringLiteral("playback-zoomout"), kLocalPlaybackVideoTextZoom);
    m_pActCapture = makeAction(QStringLiteral("capture"), QStringLiteral("playback-capture"), kLocalPlaybackVideoTextCapture);
    m_pActRecord = makeAction(QStringLiteral("record"), QStringLiteral("playback-record"), kTextRecord);
    m_pActSound = makeAction(QStringLiteral("sound"), QStringLiteral("playback-sound_off"), kTextOpenSound);
    m_pMenu->addSeparator();
    m_pActFullScreen = makeAction(QStringLiteral("fullscreen"), QStringLiteral("mainview-fullscreen"), kTextFullScreen);
    connect(m_pActPlay, &QAction::triggered, this, [this] { play(); });
    connect(m_pActPause, &QAction::triggered, this, &Widget_local_Playback_Video::pause);
    // Queued, so stop() runs from the event loop once the menu has finished handling the click,
    // not in the middle of it.
    connect(m_pActStop, &QAction::triggered, this, &Widget_local_Playback_Video::stop, Qt::QueuedConnection);
    connect(m_pActFast, &QAction::triggered, this, &Widget_local_Playback_Video::fast);
    connect(m_pActSlow, &QAction::triggered, this, &Widget_local_Playback_Video::slow);
    connect(m_pActSingle, &QAction::triggered, this, &Widget_local_Playback_Video::single);
    connect(m_pActZoom, &QAction::triggered, this, &Widget_local_Playback_Video::zoom);
    connect(m_pActCapture, &QAction::triggered, this, &Widget_local_Playback_Video::capture);
    connect(m_pActRecord, &QAction::triggered, this, &Widget_local_Playback_Video::record);
    connect(m_pActSound, &QAction::triggered, this, &Widget_local_Playback_Video::sound);
    // The page is known only as a widget, so its slots are called by name. A name the page does
    // not declare to the meta-object system does nothing but log a warning. The lambda keeps the
    // bare pointer, so only string literals should be passed.
    auto toPage = [this](QAction *a, const char *slot) {
        connect(a, &QAction::triggered, this, [this, slot] {
            if (m_pPage)
                QMetaObject::invokeMethod(m_pPage, slot);
        });
    };
    toPage(m_pActPre, "OnPreScreen");
    toPage(m_pActNext, "OnNextScreen");
    toPage(m_pActFullScreen, "FullScreen");
    setStyleSheet(kNormalBorder);
}

// --- binding ---------------------------------------------------------------------------------

ZKGroupChannel *Widget_local_Playback_Video::channel() const
{
    return m_pChannel;
}

void Widget_local_Playback_Video::setChannel(ZKGroupChannel *channel)
{
    // Null does not unbind the pane; releaseIdleChannel() is the way to do that.
    if (!channel)
        return;
    m_pChannel = channel;
    // The device's type is what play() later passes on to choose the SDK that opens the files.
    if (const ZKDevice *d = channel->device())
        m_nSdkType = d->FactoryType;
}

void Widget_local_Playback_Video::releaseIdleChannel()
{
    // A pane with an open player keeps its channel, so stop() has to come first if the channel is
    // to go.
    if (!m_pChannel || m_pPlayObject)
        return;
    m_pChannel = nullptr;
    m_nSdkType = -1;
    // setSelected() does not select a pane without a channel, so the selection goes together with
    // it.
    if (m_ppCurVideo && *m_ppCurVideo == this) {
        setStyleSheet(kNormalBorder);
        *m_ppCurVideo = nullptr;
    }
}

void Widget_local_Playback_Video::setHasFiles(bool has)
{
    // While the pane is stopped, this flag alone decides whether play is enabled, hence the
    // refresh. enterEvent() also shows the control bar only when it is set.
    m_bHasFiles = has;
    updatePlayControls(m_nPlayMode, m_bSysPlay);
}

void Widget_local_Playback_Video::seekTo(const QDateTime &time)
{
    if (!time.isValid() || !m_pPlayObject || !m_nPlayHandle)
        return;
    // An instant of the day: the play SDK's absolute form (its EX form counts from the list's start).
    const qint64 us = FileSearch::dateTimeToMicroseconds(time);
    // The 64-bit time is passed as two 32-bit halves, low half first. 5,000,000,000 microseconds
    // go as low 705,032,704 and high 1. The casts run through unsigned types so that the shift
    // brings in no sign bits.
    QZKAdapterSetCurPlayedTime(m_pPlayObject, m_nPlayHandle, int(quint32(quint64(us))), int(quint32(quint64(us) >> 32)));
}

// For a time supplied from outside the pane. SetTitelTime() sends the same signal from the pane's
// own player.
void Widget_local_Playback_Video::emitPlayTime(const QDateTime &time)
{
    emit updateTimeposForPlay(time);
}

// An invalid result means there is no time to show, either because nothing is open or because the
// SDK answered 0. Callers have to test isValid() before using it.
QDateTime Widget_local_Playback_Video::playerTime() const
{
    if (!m_pPlayObject || !m_nPlayHandle)
        return {};
    const qint64 us = QZKAdapterGetCurPlayedTime(m_pPlayObject, m_nPlayHandle, kLocalPlayer, 0);
    return us == 0 ? QDateTime() : FileSearch::microsecondsToDateTime(quint64(us));
}

// Gives the time that names captures and clips, while the timer reports the plain playerTime().
QDateTime Widget_local_Playback_Video::currentPlayTime() const
{
    const QDateTime t = playerTime();
    const ZKTreeModel *tree = ZKTreeModel::instance();
    const WallClock::LocalDay day(tree ? tree->day() : QDate());
    // Without a tree or a day there is nothing to map onto, so the player's own time is returned,
    // valid or not.
    if (!t.isValid() || !day.isValid())
        return t;
    // The wall clock of the moment playing: the second pass of a repeated hour reads its hour.
    return day.wallTimeAt(day.positionOfPlayTime(t));
}

// --- controls --------------------------------------------------------------------------------

void Widget_local_Playback_Video::updatePlayControls(int mode, bool sysPlay)
{
    // The mode argument chooses which controls are enabled, but the signal at the end reports
    // m_nPlayMode, so callers set the member before calling. The flag for synchronous play is
    // stored here as a side effect.
    m_bSysPlay = sysPlay;
    const QList<QToolButton *> transport{m_pBtnPlay, m_pBtnPause, m_pBtnStop, m_pBtnFast, m_pBtnSlow, m_pBtnSingle};
    const QList<QAction *> transportActions{m_pActPlay, m_pActPause, m_pActStop, m_pActFast, m_pActSlow, m_pActSingle};
    const QList<QToolButton *> tools{m_pBtnZoom, m_pBtnCapture, m_pBtnRecord, m_pBtnSound};
    const QList<QAction *> toolActions{m_pActZoom, m_pActCapture, m_pActRecord, m_pActSound};
    auto setTools = [&](bool on) {
        for (QToolButton *b : tools)
            b->setEnabled(on);
        for (QAction *a : toolActions)
            a->setEnabled(on);
    };
    // The states are matched by position, so both transport lists must keep the order play, pause,
    // stop, fast, slow, single. The last four share one state.
    auto setTransport = [&](bool play, bool pause, bool rest) {
        const bool states[] = {play, pause, rest, rest, rest, rest};
        for (int i = 0; i < transport.size(); ++i) {
            transport[i]->setEnabled(states[i]);
            transportActions[i]->setEnabled(states[i]);
        }
    };
    // In synchronous play the pane's own transport stays off whatever the mode. A mode that meets
    // neither test below leaves the tools as they were.
    if (sysPlay) {
        setTransport(false, false, false);
        if (mode == ModeNormal || isSlow(mode) || isFast(mode))
            setTools(true);
        else if (mode == ModeStopped || mode == ModePause)
            setTools(false);
    } else if (mode == ModeNormal) {
        setTransport(false, true, true);
        setTools(true);
    } else if (mode == ModeStopped) {
        // A stopped pane offers play alone, and that only when it has files.
        setTransport(m_bHasFiles, false, false);
        setTools(false);
    } else if (mode == ModePause) {
        setTransport(true, false, true);
        setTools(true);
    } else if (isSlow(mode) || isFast(mode) || mode == ModeSingle) {
        setTransport(true, true, true);
        setTools(true);
    }
    // Only the current pane reports its speed, so a change in another pane does not overwrite what
    // is shown for the selected one. setSelected() sends the signal itself when the selection
    // moves.
    if (m_ppCurVideo && *m_ppCurVideo == this)
        emit speedStatusChanged(m_nPlayMode, m_bSysPlay);
}

// Needs an open player; pause(), single(), fast() and slow() check for one before they come here.
void Widget_local_Playback_Video::setMode(int mode)
{
    m_nPlayMode = mode;
    QZKAdapterSetPlayMode(m_pPlayObject, m_nPlayHandle, mode, kLocalPlayer, 0, 0);
    updatePlayControls(m_nPlayMode, m_bSysPlay);
}

// --- play ------------------------------------------------------------------------------------

void Widget_local_Playback_Video::play()
{
    // Zero means no master: the pane plays on its own time.
    play(0);
}

// With a player already open this only returns to normal speed. Otherwise the window's list is
// turned into an array, opened, and the object and handle are kept for the calls that follow. A
// handle other than 0 makes the pane join that master, and then the pane runs neither its timer
// nor its bar.
void Widget_local_Playback_Video::play(QPlayHandle sysPlayID)
{
    // The files listed for this pane's window, never another pane's.
    const ZKTreeModel *tree = ZKTreeModel::instance();
    const ChannelFileList *entry = tree ? tree->windowFileList(m_nWndIndex) : nullptr;
    if (!m_pChannel || !entry || !entry->files)
        return;
    // The list may have been loaded again for another channel since this pane took it.
    if (entry->channelId != int(qint32(quint32(quint64(m_pChannel->ID)))))
        return;
    // The files are not opened again, so play resumes from pause, single step or any slow or fast
    // mode at the current position.
    if (m_pPlayObject) {
        m_nPlayMode = ModeNormal;
        QZKAdapterSetPlayMode(m_pPlayObject, m_nPlayHandle, ModeNormal, kLocalPlayer, 0, 0);
        updatePlayControls(ModeNormal, false);
        return;
    }
    int count = 0;
    QList<qint64> shifts;
    // From here on the array belongs to this method and has to be freed on every way out.
    char *array = ZKTreeModel::playFileArray(entry, &count, &shifts);
    if (!array)
        return;
    if (count <= 0) {
        std::free(array);
        return;
    }
    // The play SDK takes the list as paths; each record starts with its zero-ended path.
    std::vector<const char *> paths;
    paths.reserve(size_t(count));
    // These are pointers into the array, not copies. Record i starts at i times the record size.
    for (int i = 0; i < count; ++i)
        paths.push_back(array + size_t(i) * sizeof(PlayListRecord));
    PlayWindow window;
    window.widget = m_pVideo;
    window.master = sysPlayID;
    window.flags = sysPlayID ? kJoinMaster : kStartAtOnce;
    window.reserved = m_nWndIndex;
    FilePlayRequest request;
    request.statusReceiver = this;
    request.userValue = reinterpret_cast<qintptr>(this);
    request.files = paths.data();
    request.fileCount = count;
    // The files play on the day's time line: a second pass of a repeated hour after the first.
    std::vector<int64_t> shiftsUs(shifts.begin(), shifts.end());
    // The shifts are used only when there is exactly one per file; otherwise the list opens
    // without them. The request holds a bare pointer, so the vector has to live until the open
    // call returns.
    if (shiftsUs.size() == size_t(count))
        request.fileShiftsUs = shiftsUs.data();
    QZKFactory *object = QZKAdapterOpenPlayFileListEx(m_nSdkType, &window, &request);
    if (object) {
        // Object and handle are stored before the sound is touched, since openSound() and
        // closeSound() return at once without them.
        m_pPlayObject = object;
        m_nPlayHandle = request.instance;
        m_nPlayMode = ModeNormal;
        updatePlayControls(ModeNormal, false);
        m_bHasFiles = true;
        m_pVideo->bind(m_pPlayObject, m_nPlayHandle);
        const AppConfig *c = AppConfig::instance();
        if (c && c->autoOpenSound.value())
            openSound();
        else
            closeSound();
        // updatePlayControls() has just stored false for this flag, so it is set to its real value
        // here and the controls are worked out a second time.
        m_bSysPlay = sysPlayID != 0;
        // Only a pane on its own reports times and marks its bar as playing.
        if (!m_bSysPlay) {
            m_pTimer->start();
            if (m_pTimeCtrl)
                m_pTimeCtrl->setBarPlaying(m_nWndIndex, true, false);
        }
        updatePlayControls(m_nPlayMode, m_bSysPlay);
        emit playStatusChanged(true);
    } else {
        // The files went or cannot be read: said, rather than a pane that silently stays black.
        qWarning("local playback: the record files of window %d could not be opened", m_nWndIndex);
        LiveNotice::text(uiText(kTextOpenFailed));
    }
    // The paths in the request point into this array, so it can go only after the open call has
    // returned.
    std::free(array);
}

void Widget_local_Playback_Video::pause()
{
    if (!m_pChannel || !m_pPlayObject)
        return;
    setMode(ModePause);
}

void Widget_local_Playback_Video::single()
{
    if (!m_pChannel || !m_pPlayObject)
        return;
    // The current mode is not compared first, so every press sends the single-step mode to the
    // player again.
    setMode(ModeSingle);
}

void Widget_local_Playback_Video::fast()
{
    if (!m_pChannel || !m_pPlayObject)
        return;
    setMode(fastModeAfter(m_nPlayMode));
}

void Widget_local_Playback_Video::slow()
{
    if (!m_pChannel || !m_pPlayObject)
        return;
    setMode(slowModeAfter(m_nPlayMode));
}

void Widget_local_Playback_Video::stop()
{
    // The order below matters: ending the zoom, the sound and a running clip each need the object
    // and the handle, so all three come before the player is closed and the members are cleared.
    if (!m_pPlayObject)
        return;
    // zoom() is a toggle, so it may be called only while the zoom is on; otherwise it would switch
    // it on.
    if (m_bZoom)
        zoom();
    // A pane that lent its sound to another still has m_bSoundOn set. Closing clears both flags,
    // so the choice does not carry over to the next play.
    if (m_bSoundOn || m_bHoldsSound)
        closeSound();
    if (m_bRecording) {
        uint64_t start = 0, end = 0;
        const int result = QZKAdapterStoplocalrecord(m_pPlayObject, m_nPlayHandle, &start, &end, kLocalPlayer, 0);
        m_bRecording = false;
        m_pBtnRecord->setIcon(skinIcon(QStringLiteral("playback-record")));
        LiveNotice::clipStopped(channelTitle(), result, m_strRecordFile, start, end);
    }
    QZKAdapterClosePlayFile(m_pPlayObject);
    m_pVideo->unbind();
    m_nPlayMode = ModeStopped;
    // Cleared before the controls are refreshed and the signal goes out, so that whoever reacts to
    // it finds the pane idle and not a closed player.
    m_pPlayObject = nullptr;
    m_nPlayHandle = 0;
    m_pTimer->stop();
    if (!m_bSysPlay && m_pTimeCtrl)
        m_pTimeCtrl->setBarPlaying(m_nWndIndex, false, false);
    // The channel and m_bHasFiles stay, so play is enabled again and can open the window's list
    // once more.
    updatePlayControls(m_nPlayMode, m_bSysPlay);
    emit playStatusChanged(false);
    update();
}

// Called by the timer each second. A tick without a valid time is skipped, so the position shown
// last stays.
void Widget_local_Playback_Video::SetTitelTime()
{
    if (!m_nPlayHandle || !m_pChannel || !m_pPlayObject)
        return;
    const QDateTime t = playerTime();
    if (!t.isValid())
        return;
    if (m_pTimeCtrl && !m_bSysPlay)
        emit updateTimeposForPlay(t);
}

// --- capture and clips -----------------------------------------------------------------------

bool Widget_local_Playback_Video::allowed(ZKRights::Action action) const
{
    // The table tells the refusal, in the one form every page uses.
    return ZKRights::check(action, m_pChannel ? m_pChannel->ID : -1);
}

void Widget_local_Playback_Video::capture()
{
    if (!m_nPlayHandle || !m_pChannel)
        return;
    if (!allowed(ZKRights::LocalPlaybackCapture))
        return;
    // The file is named after the moment being played, not the clock on the wall, so without a
    // play time no name can be made.
    const QDateTime t = currentPlayTime();
    if (!t.isValid()) {
        LiveNotice::text(uiText(kTextCaptureNoTime));
        return;
    }
    const QString path = FileSearch::makeCaptureFileNameAt(t, m_pChannel.data(), FileSearch::KindLocalPlaybackCapture);
    CaptureRequest request;
    // The request is filled by byte offset, so a structure of another size must fail to compile
    // here and not be written wrongly at run time.
    static_assert(sizeof(CaptureRequest) == kCaptureRequestSize, "the capture request is 284 bytes");
    if (!fillCaptureRequest(&request, int(sizeof request), path, m_nWndIndex)) {
        // A cut path would name another file than the one reported.
        LiveNotice::text(uiText(path.isEmpty() ? kLocalPlaybackVideoTextCaptureFailed : kTextPathTooLong));
        return;
    }
    // Zero means success, as it does for the other SDK calls tested in this class.
    if (QZKAdapterCapture(m_pPlayObject, &request, kLocalPlaybackVideoCaptureKindLocalPlayer, m_pPlayObject->filePlay) == 0)
        LiveNotice::message(path, 1, kLocalPlaybackVideoNoticeMs);
    else
        LiveNotice::text(uiText(kLocalPlaybackVideoTextCaptureFailed));
}

// Works as a toggle: a running clip is stopped and reported, otherwise a new one is started under
// the time being played.
void Widget_local_Playback_Video::record()
{
    if (!m_nPlayHandle || !m_pChannel)
        return;
    // Stopping a clip needs no right.
    if (!m_bRecording && !allowed(ZKRights::LocalPlaybackRecord))
        return;
    if (m_bRecording) {
        uint64_t start = 0, end = 0;
        const int result = QZKAdapterStoplocalrecord(m_pPlayObject, m_nPlayHandle, &start, &end, kLocalPlayer, 0);
        if (result != 0)
            qCDebug(lcLocalPlayback) << "record stop refused" << result;
        // The flag and icon are reset whatever the SDK answered. The result goes to the notice,
        // which tells the operator how the clip ended.
        m_bRecording = false;
        m_pBtnRecord->setIcon(skinIcon(QStringLiteral("playback-record")));
        LiveNotice::clipStopped(channelTitle(), result, m_strRecordFile, start, end);
        return;
    }
    const QDateTime t = currentPlayTime();
    if (!t.isValid()) {
        LiveNotice::text(uiText(kTextRecordNoTime));
        return;
    }
    const QString path = FileSearch::makeRecordFileNameAt(t, m_pChannel.data(), FileSearch::KindLocalPlaybackClip);
    LocalRecordRequest request;
    static_assert(sizeof(LocalRecordRequest) == kRecordRequestSize, "the record request is 536 bytes");
    // The clip's content follows the record-file setting, as its suffix does.
    const AppConfig *c = AppConfig::instance();
    // Without a configuration the kind for setting 0 is used.
    const int kind = PreviewVideo::recordKindForSetting(c ? c->recordType.value() : 0);
    // The picture's name is derived from the clip's path, and either one being too long stops the
    // recording before it starts.
    if (!fillRecordRequest(&request, int(sizeof request), path, FileSearch::snapshotNameOfVideo(path), kind)) {
        LiveNotice::text(uiText(path.isEmpty() ? kTextRecordFailed : kTextPathTooLong));
        return;
    }
    if (QZKAdapterStartlocalrecordFile(m_pPlayObject, m_nPlayHandle, &request) == 0) {
        // Kept for the notices at the end of the clip, which need the name long after this call.
        // It changes only when a start succeeds.
        m_strRecordFile = path;
        m_bRecording = true;
        m_pBtnRecord->setIcon(skinIcon(QStringLiteral("playback-record_r")));
        LiveNotice::text(uiText(kTextRecordStarted));
    } else {
        LiveNotice::text(uiText(kTextRecordFailed));
    }
}

// For a device "Gate" and a channel "Cam 1" this gives "Gate/Cam 1". Without a group device only
// the channel's name is returned, and without a channel an empty string.
QString Widget_local_Playback_Video::channelTitle() const
{
    const ZKGroupDevice *groupDevice = m_pChannel ? m_pChannel->groupDevice() : nullptr;
    const QString channel = m_pChannel ? m_pChannel->Name : QString();
    return groupDevice ? groupDevice->Name + QLatin1Char('/') + channel : channel;
}

// The player gave up on the clip's file (a full disk, a folder that refuses it): the pane stops
// recording and says why. What was written and plays stays; only a file without a playable frame goes.
void Widget_local_Playback_Video::recordFileFailed(const QRecordErrorEvent *failure)
{
    // The context tells which player the event came from. One that was still on its way from a
    // player closed earlier does not match and must not stop the present clip. The null test has
    // to stand before the comparison.
    if (!m_bRecording || !m_pPlayObject || failure->context() != m_pPlayObject->filePlay)
        return;
    uint64_t start = 0, end = 0;
    // The result is not looked at, since the failure is already known. The call is still needed to
    // end the clip and to get its start and end times.
    QZKAdapterStoplocalrecord(m_pPlayObject, m_nPlayHandle, &start, &end, kLocalPlayer, 0);
    m_bRecording = false;
    m_pBtnRecord->setIcon(skinIcon(QStringLiteral("playback-record")));
    const QString name = channelTitle();
    const bool kept = LiveNotice::recordingFailed(name, failure->reason(), m_strRecordFile, start, end);
    qCWarning(lcLocalPlayback) << "recording of" << name << "into" << m_strRecordFile << "failed:" << failure->reason()
                  << (kept ? "(kept)" : "(nothing plays, removed)");
}

// --- sound -----------------------------------------------------------------------------------

void Widget_local_Playback_Video::sound()
{
    if (!m_nPlayHandle)
        return;
    if (m_bSoundOn)
        closeSound();
    else
        openSound();
    // By now openSound() has set m_bHoldsSound, or closeSound() has cleared m_bSoundOn. Either way
    // openSoundSwitchVideo(), called while the pane is being selected, returns without opening the
    // sound a second time.
    setSelected(true);
}

void Widget_local_Playback_Video::openSound()
{
    if (!m_pPlayObject || !m_nPlayHandle)
        return;
    ZKLiveSoundHub *hub = ZKLiveSoundHub::instance();
    hub->openChannelSound(m_pPlayObject, m_pPlayObject->filePlay, 1);
    // Two flags describe the sound: m_bSoundOn is the operator's choice for this pane,
    // m_bHoldsSound says whether the pane has the sound right now. They differ while another pane
    // is selected.
    m_bSoundOn = true;
    m_bHoldsSound = true;
    m_pBtnSound->setIcon(skinIcon(QStringLiteral("playback-sound_on")));
    // Connected after the hub has opened the channel, so a request it raises during that call does
    // not reach a pane that was not connected yet. The unique connection keeps repeated opens from
    // calling the slot several times.
    connect(hub, &ZKLiveSoundHub::closeSoundRequest, this, &Widget_local_Playback_Video::closeSoundSwitchVideo,
            Qt::UniqueConnection);
    emit soundStateChanged();
}

// Drops the operator's choice as well as the sound itself. closeSoundSwitchVideo() is the variant
// that keeps the choice.
void Widget_local_Playback_Video::closeSound()
{
    if (!m_pPlayObject || !m_nPlayHandle)
        return;
    m_pBtnSound->setIcon(skinIcon(QStringLiteral("playback-sound_off")));
    QZKAdapterCloseSound(m_pPlayObject, m_nPlayHandle, 1, 0);
    m_bSoundOn = false;
    m_bHoldsSound = false;
    disconnect(ZKLiveSoundHub::instance(), &ZKLiveSoundHub::closeSoundRequest, this,
               &Widget_local_Playback_Video::closeSoundSwitchVideo);
    emit soundStateChanged();
}

void Widget_local_Playback_Video::openSoundSwitchVideo()
{
    // Passes only for a pane whose sound was chosen and then given up, that is with m_bSoundOn set
    // and m_bHoldsSound clear.
    if (!m_bSoundOn || m_bHoldsSound || !m_pPlayObject)
        return;
    ZKLiveSoundHub *hub = ZKLiveSoundHub::instance();
    hub->openChannelSound(m_pPlayObject, m_pPlayObject->filePlay, 1);
    m_bHoldsSound = true;
    connect(hub, &ZKLiveSoundHub::closeSoundRequest, this, &Widget_local_Playback_Video::closeSoundSwitchVideo,
            Qt::UniqueConnection);
    emit soundStateChanged();
}

void Widget_local_Playback_Video::closeSoundSwitchVideo()
{
    // Choice and hold go from true, true to true, false, and openSoundSwitchVideo() brings them
    // back to true, true when the pane is selected again.
    if (!m_bSoundOn || !m_bHoldsSound)
        return;
    closeSound();
    m_bSoundOn = true; // the operator's choice stays; the pane takes the sound back when selected
}

void Widget_local_Playback_Video::setSoundValue(int value)
{
    // Values outside 0 to 100 are dropped, not clamped, and so is a volume for a pane whose sound
    // is off.
    if (value < 0 || value > 100 || !m_pPlayObject || !m_bSoundOn)
        return;
    QZKAdapterSetPlayVolume(m_pPlayObject, m_nPlayHandle, value, kLocalPlayer, 0);
}

// --- selection -------------------------------------------------------------------------------

void Widget_local_Playback_Video::setSelected()
{
    setSelected(true);
}

// Moves the page's selection. If this pane is already the current one nothing happens, whatever
// bSelect says. The previous pane gives up its sound before this one takes it, so the two are not
// heard together.
void Widget_local_Playback_Video::setSelected(bool bSelect)
{
    if (!m_ppCurVideo || *m_ppCurVideo == this)
        return;
    if (Widget_local_Playback_Video *previous = *m_ppCurVideo) {
        previous->setStyleSheet(kNormalBorder);
        previous->closeSoundSwitchVideo();
    }
    // A click on a pane without a channel ends with no pane selected, since the previous one has
    // already lost its border.
    if (bSelect && m_pChannel) {
        *m_ppCurVideo = this;
        setStyleSheet(editionFlag(kOrangeBorderEdition) ? kSelectedBorderOrange : kSelectedBorder);
        openSoundSwitchVideo();
    } else {
        *m_ppCurVideo = nullptr;
    }
    // The signals go out after the shared pointer has changed, so that slots reading it see the
    // new state.
    emit videoSelected2profressbarSel();
    emit curIndexChanged();
    // The new pane's mode has not changed, so updatePlayControls() does not run and its speed has
    // to be announced here.
    emit speedStatusChanged(m_nPlayMode, m_bSysPlay);
}

// --- digital zoom ----------------------------------------------------------------------------

void Widget_local_Playback_Video::zoomDrawCallback(void *painter, int width, int height, void *user, int, int)
{
    // The user value is the pane's own pointer, registered in zoom(). The pane must therefore
    // unregister the callback before the player goes, which stop() does by ending the zoom first.
    auto *self = static_cast<Widget_local_Playback_Video *>(user);
    auto *p = static_cast<QPainter *>(painter);
    if (!self || !p)
        return;
    QRect rubber;
    QSize surface;
    {
        // The members starting with m_draw are a second copy of the drag state, kept for this
        // callback. They are copied under the lock and painted after it is released, so the mouse
        // handlers do not wait for the drawing.
        std::lock_guard lock(self->m_drawMutex);
        if (!self->m_drawDragging || !self->m_drawRubber.isValid())
            return;
        rubber = self->m_drawRubber.normalized();
        surface = self->m_drawSurface;
    }
    PlaybackZoom::drawBand(p, width, height, rubber, surface);
}

// Works as a toggle. The zoom counts as on only if the player accepted the draw callback;
// otherwise cursor and state stay as they were.
void Widget_local_Playback_Video::zoom()
{
    if (!m_pPlayObject || !m_nPlayHandle)
        return;
    if (!m_bZoom) {
        if (QZKAdapterRegisterDrawFun(m_pPlayObject, m_nPlayHandle,
                                      reinterpret_cast<void *>(&Widget_local_Playback_Video::zoomDrawCallback),
                                      reinterpret_cast<qintptr>(this), m_pVideo)
            != 0)
            return;
        // If the icon cannot be loaded the pixmap is null, and a plain cross takes its place.
        const QPixmap cursor(Model_ServiceLocator::iconPath(QStringLiteral("playback-zoomout")));
        m_pVideo->setCursor(cursor.isNull() ? QCursor(Qt::CrossCursor) : QCursor(cursor));
        m_bZoom = true;
        return;
    }
    // A null function takes the callback away again.
    QZKAdapterRegisterDrawFun(m_pPlayObject, m_nPlayHandle, nullptr, reinterpret_cast<qintptr>(this), m_pVideo);
    m_rcZoom = QRect(0, 0, -1, -1);
    // This rectangle together with a surface of 0 by 0 puts the whole picture back.
    const int32_t whole[4] = {0, 0, -1, -1};
    QZKAdapterAdjustViewArea(m_pPlayObject, m_nPlayHandle, whole, 0, 0);
    m_pVideo->unsetCursor();
    m_bZoom = false;
    endZoomDrag();
}

// Clears both copies of the drag state. If the locked one were left, the callback would go on
// drawing the old band over the picture.
void Widget_local_Playback_Video::endZoomDrag()
{
    m_bDragging = false;
    m_rcRubber = QRect(0, 0, -1, -1);
    {
        std::lock_guard lock(m_drawMutex);
        m_drawDragging = false;
        m_drawRubber = QRect();
    }
    m_pVideo->setBand(QRect());
    m_pVideo->update();
}

bool Widget_local_Playback_Video::eventFilter(QObject *watched, QEvent *event)
{
    // Outside the zoom the mouse belongs to selecting and dragging the pane, so nothing is read
    // here. During the zoom the events are only watched, not swallowed: they still go on to the
    // video widget.
    if (watched != m_pVideo || !m_bZoom)
        return QFrame::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const QPoint p = static_cast<QMouseEvent *>(event)->position().toPoint();
        m_bDragging = true;
        m_ptPress = m_ptCurrent = p;
        m_bMoved = false;
        std::lock_guard lock(m_drawMutex);
        m_drawDragging = true;
        // The band is measured in pixels of the video widget, so that widget's size is kept with
        // it for the callback, which gets a width and height of its own.
        m_drawSurface = m_pVideo->size();
        break;
    }
    case QEvent::MouseMove:
        if (m_bDragging) {
            const QPoint p = static_cast<QMouseEvent *>(event)->position().toPoint();
            // Measured from the press on each axis alone: from 100, 100 a move to 103, 103 still
            // counts as a click, while 104, 100 starts a band.
            if (std::abs(p.x() - m_ptPress.x()) >= kZoomDragStep || std::abs(p.y() - m_ptPress.y()) >= kZoomDragStep) {
                m_ptCurrent = p;
                m_rcRubber = QRect(m_ptPress, m_ptCurrent);
                m_bMoved = true;
                {
                    std::lock_guard lock(m_drawMutex);
                    m_drawRubber = m_rcRubber;
                }
                m_pVideo->setBand(PlaybackZoom::spanned(m_rcRubber));
                m_pVideo->update();
            }
        }
        break;
    case QEvent::MouseButtonRelease:
        if (m_bDragging) {
            // At least 1, because a size of 0 is passed below only together with the whole
            // picture.
            const int w = qMax(1, m_pVideo->width());
            const int h = qMax(1, m_pVideo->height());
            // A click restores the whole picture; a band counts whichever way it was dragged.
            m_rcZoom = PlaybackZoom::afterDrag(m_rcZoom, m_rcRubber, m_bMoved, QSize(w, h), kMinZoomArea);
            // An invalid rectangle stands for no zoom, and the SDK then gets 0 by 0 as the
            // surface.
            const bool empty = !m_rcZoom.isValid();
            const int32_t area[4] = {m_rcZoom.left(), m_rcZoom.top(), m_rcZoom.right(), m_rcZoom.bottom()};
            QZKAdapterAdjustViewArea(m_pPlayObject, m_nPlayHandle, area, empty ? 0 : w, empty ? 0 : h);
            // Only the drag ends. The zoom stays on, so another band can be drawn until zoom() is
            // called again.
            endZoomDrag();
        }
        break;
    default:
        break;
    }
    return QFrame::eventFilter(watched, event);
}

// --- events from the player ------------------------------------------------------------------

void Widget_local_Playback_Video::customEvent(QEvent *event)
{
    switch (int(event->type())) {
    case ZKEvent::Frame: {
        auto *frame = static_cast<QRGBImageEvent *>(event);
        // One event type carries two kinds of picture. With flags of 0x21 the test gives 0x20 and
        // the picture is saved as a file; with 0x01 it gives 0 and the picture is shown.
        if (!(frame->flags() & kLocalPlaybackVideoCaptureFlag)) {
            // Frames still queued when stop() ran are dropped here, so a stopped pane is not
            // painted again.
            if (m_pPlayObject)
                m_pVideo->showPicture(frame->pixels());
            return;
        }
        const QString path = FileSearch::makeCaptureFileName(m_pChannel.data(), 8);
        if (path.isEmpty())
            return;
        if (frame->image().save(path, "PNG", 100))
            LiveNotice::message(path, 1, kLocalPlaybackVideoNoticeMs);
        else
            LiveNotice::text(uiText(kLocalPlaybackVideoTextCaptureFailed));
        return;
    }
    case ZKEvent::PlayMessage:
        // At the end of the list a pane on its own closes its player. A pane in synchronous play
        // only reports the end and stays open.
        if (static_cast<QConnectEvent *>(event)->code() == kFileListEnded) {
            qCDebug(lcLocalPlayback) << "PlaybackInfoEvent" << "videoStop";
            if (m_bSysPlay)
                emit filePlayEnd();
            else
                stop();
        }
        return;
    case ZKEvent::RecordError:
        recordFileFailed(static_cast<QRecordErrorEvent *>(event));
        return;
    case ZKEvent::DrawRect:
        // An event that arrives after the drag has ended must not bring the band back.
        if (m_bDragging)
            m_pVideo->setBand(PlaybackZoom::spanned(m_rcRubber));
        return;
    default:
        QFrame::customEvent(event);
    }
}

// --- mouse, drag and drop, geometry ------------------------------------------------------------

bool Widget_local_Playback_Video::pageFullScreen() const
{
    bool full = false;
    // The page is held as a plain widget, so the question goes through the meta-object. Testing
    // for the method first avoids a warning for a page that does not have it, which then counts as
    // not full screen.
    if (m_pPage && m_pPage->metaObject()->indexOfMethod("isVideosFullScreen()") >= 0)
        QMetaObject::invokeMethod(m_pPage, "isVideosFullScreen", Q_RETURN_ARG(bool, full));
    return full;
}

void Widget_local_Playback_Video::mousePressEvent(QMouseEvent *event)
{
    qCDebug(lcLocalPlayback) << "m_iWndIndex = " << m_nWndIndex;
    // Selected before anything else, so the menu that may follow works on the current pane.
    setSelected(true);
    if (event->button() == Qt::RightButton) {
        // The texts are set each time the menu opens, because full screen, recording and sound can
        // change without the menu being used.
        m_pActFullScreen->setText(uiText(pageFullScreen() ? kTextExitFullScreen : kTextFullScreen));
        m_pActRecord->setText(uiText(m_bRecording ? kTextStopRecording : kTextStartRecording));
        m_pActSound->setText(uiText(m_bHoldsSound ? kTextCloseSound : kTextOpenSound));
        m_pActSound->setIcon(skinIcon(m_bHoldsSound ? QStringLiteral("playback-sound_off") : QStringLiteral("playback-sound_on")));
        m_pMenu->popup(event->globalPosition().toPoint());
    } else if (event->button() == Qt::LeftButton) {
        // mouseMoveEvent() measures from this point to tell a drag from a click.
        m_ptDragStart = event->position().toPoint();
        event->accept();
        return;
    }
    QFrame::mousePressEvent(event);
}

void Widget_local_Playback_Video::mouseMoveEvent(QMouseEvent *event)
{
    // While the zoom is on, a move with the left button draws a band, so no pane is dragged then.
    // The distance adds both axes: where startDragDistance() is 10, a move of 6 across and 4 down
    // is enough.
    if (m_pChannel && !m_bZoom && (event->buttons() & Qt::LeftButton)
        && (event->position().toPoint() - m_ptDragStart).manhattanLength() >= QApplication::startDragDistance()) {
        auto *mime = new QMimeData;
        // Only the format matters: the drop looks the source up among the page's panes.
        mime->setData(QString::fromLatin1(kDragFormat), QByteArray::number(m_nWndIndex));
        // The drag takes over the mime data and Qt deletes the drag when it is finished, so
        // neither is freed here.
        auto *drag = new QDrag(this);
        drag->setMimeData(mime);
        const QPixmap icon(Model_ServiceLocator::iconPath(QStringLiteral("channel-preview")));
        if (!icon.isNull())
            drag->setPixmap(icon.scaledToHeight(30));
        drag->setHotSpot(QPoint(20, 13));
        // Runs an event loop of its own and returns only after the drop, so the target's
        // dropEvent() is handled during this call.
        drag->exec(Qt::MoveAction);
        return;
    }
    event->ignore();
}

void Widget_local_Playback_Video::mouseDoubleClickEvent(QMouseEvent *event)
{
    emit mouseDoubleClickSignal();
    // The base class handles a double click as a press, so mousePressEvent() runs again after the
    // signal has been sent.
    QFrame::mouseDoubleClickEvent(event);
}

Widget_local_Playback_Video *Widget_local_Playback_Video::paneOfDrag(const QObject *source) const
{
    // The source is null when the drag comes from another application, and the cast then gives
    // null as well. A pane dropped on itself is turned down too.
    auto *pane = qobject_cast<Widget_local_Playback_Video *>(const_cast<QObject *>(source));
    // Panes of this page only; the drag's bytes are never trusted.
    return (pane && pane != this && pane->m_pPage == m_pPage) ? pane : nullptr;
}

void Widget_local_Playback_Video::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasFormat(QString::fromLatin1(kDragFormat)) && paneOfDrag(event->source())) {
        event->setDropAction(Qt::MoveAction);
        // Without acceptance here Qt would not deliver the drop to this pane.
        event->accept();
        return;
    }
    event->ignore();
}

void Widget_local_Playback_Video::dropEvent(QDropEvent *event)
{
    if (!event->mimeData()->hasFormat(QString::fromLatin1(kDragFormat))) {
        event->ignore();
        return;
    }
    // The source is looked up again here, since the drop needs the pane itself and not only the
    // answer given on entering.
    Widget_local_Playback_Video *source = paneOfDrag(event->source());
    if (!source) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    // Nothing is exchanged here. Whoever receives the signal swaps the panes, with the dragged one
    // first and the target second.
    emit switchVideoFrame(source, this);
}

void Widget_local_Playback_Video::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    const int w = width();
    const int h = height();
    // Leaves one pixel on each side for the border. Both corners belong to the rectangle: at 400
    // by 269 it runs from 1, 1 to 398, 267, which is 398 by 267 pixels.
    m_pVideo->setGeometry(QRect(QPoint(1, 1), QPoint(w - 2, h - 2)));
    const int bar = m_pControlBar->height();
    // The bar keeps its own height: at 30 high in a pane of 269 it covers rows 238 to 267.
    m_pControlBar->setGeometry(QRect(QPoint(2, h - bar - 1), QPoint(w - 3, h - 2)));
}

void Widget_local_Playback_Video::enterEvent(QEnterEvent *event)
{
    QFrame::enterEvent(event);
    if (!m_pChannel)
        return;
    const int w = width();
    const int h = height();
    m_pVideo->setGeometry(QRect(QPoint(1, 1), QPoint(w - 2, h - 2)));
    const int bar = m_pControlBar->height();
    // One pixel higher and wider at both sides than after a resize: in the same pane of 269 the
    // bar covers rows 237 to 266.
    m_pControlBar->setGeometry(QRect(QPoint(1, h - bar - 2), QPoint(w - 2, h - 3)));
    if (m_bHasFiles) {
        m_pControlBar->show();
        // The video widget is a sibling covering the same place, so the bar has to be brought in
        // front of it.
        m_pControlBar->raise();
    }
}

void Widget_local_Playback_Video::leaveEvent(QEvent *event)
{
    QFrame::leaveEvent(event);
    // A leave event can also come while the pointer is still over the pane, for example when a
    // popup opens. The real position decides, so the bar does not vanish under the mouse.
    if (!rect().contains(mapFromGlobal(QCursor::pos()))) {
        m_pControlBar->hide();
        m_pControlBar->hideMenu();
    }
    const int w = width();
    const int h = height();
    m_pVideo->setGeometry(QRect(QPoint(1, 1), QPoint(w - 2, h - 2)));
}
