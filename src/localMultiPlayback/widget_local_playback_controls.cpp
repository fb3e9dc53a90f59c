// The control strip of the local playback page and synchronous playback under one master clock.
#include "widget_local_playback.h"
#include "localplaybackhelpers.h"

#include "localplaybacklog.h"
#include "widget_local_playback_video.h"
#include "widget_local_playback_videos.h"
#include "widget_localplayback_timectrl.h"

#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkgroupchannel.h"
#include "device/sdk/qzkadapter.h"
#include "device/session/zkdevice.h"
#include "liveview/livesupport.h"
#include "localrecord/filesearch.h"
#include "localrecord/wallclock.h"
#include "localrecord/zktreemodel.h"
#include "playback/widget_playback.h"
#include "widgets/zkcalendar.h"

#include <QCheckBox>
#include <QLabel>
#include <QTimer>
#include <QToolButton>

namespace {
// Ids handed to uiText() for the button tips; initButtons() looks each one up once, when it fills
// the strip.
constexpr int kLocalPlaybackControlsTextPlay = 1392;
constexpr int kLocalPlaybackControlsTextPause = 1393;
constexpr int kLocalPlaybackControlsTextStop = 1394;
constexpr int kLocalPlaybackControlsTextFast = 1395;
constexpr int kLocalPlaybackControlsTextSlow = 1396;
constexpr int kLocalPlaybackControlsTextFullScreen = 1397;
constexpr int kTextLayout = 1398;
constexpr int kLocalPlaybackControlsTextSound = 1399;
// Either of these edition flags is enough to give the slow button its other icon; no other button
// depends on them.
constexpr int kLocalPlaybackControlsSkyEditionA = 20;
constexpr int kLocalPlaybackControlsSkyEditionB = 24;
// The numeric value of Qt::Checked, compared with the plain int that sysCheckChanged() receives.
constexpr int kChecked = 2;
constexpr int kTextNoRecordingThere = 8007; // "%1": the time the operator asked for

// Whether one of the window's files covers the instant (seconds since 1970).
bool windowHasRecordAt(int window, qint64 at)
{
    // A missing tree model and a window without a file list both count as "no recording", so a
    // seek there is refused rather than tried.
    const ZKTreeModel *tree = ZKTreeModel::instance();
    const QList<RecordFileItem *> *files = tree ? tree->windowFiles(window) : nullptr;
    if (!files)
        return false;
    // Both ends are inclusive and null entries are skipped. A file from second 100 to second 160
    // covers 100 and 160, but not 161.
    for (const RecordFileItem *file : *files)
        if (file && ZKTreeModel::startInstant(file) <= at && at <= ZKTreeModel::endInstant(file))
            return true;
    return false;
}

// True only when sound should open by itself and several channels may sound at once.
// openAllChannelsSound() tests just the second setting, so the automatic calls after a start check
// this first.
bool bothSoundSettings()
{
    const AppConfig *c = AppConfig::instance();
    return c && c->autoOpenSound.value() && c->enableMultiSound.value();
}
} // namespace

void widget_local_playback::initButtons()
{
    const bool sky = editionFlag(kLocalPlaybackControlsSkyEditionA) || editionFlag(kLocalPlaybackControlsSkyEditionB);
    const struct {
        QToolButton *button;
        QString icon;
        int tip;
    } table[] = {
        {m_pBtnPlay, QStringLiteral("mainview-play"), kLocalPlaybackControlsTextPlay},
        {m_pBtnPause, QStringLiteral("playback-stop"), kLocalPlaybackControlsTextPause},
        {m_pBtnStop, QStringLiteral("playback-exit"), kLocalPlaybackControlsTextStop},
        {m_pBtnBack, sky ? QStringLiteral("playback-back_sky") : QStringLiteral("playback-back"), kLocalPlaybackControlsTextSlow},
        {m_pBtnForward, QStringLiteral("playback-forward"), kLocalPlaybackControlsTextFast},
        {m_pBtnFullScreen, QStringLiteral("mainview-fullscreen"), kLocalPlaybackControlsTextFullScreen},
        {m_pBtnLayoutOne, QStringLiteral("playback-layout1"), kTextLayout},
        {m_pBtnSound, QStringLiteral("playback-sound_off"), kLocalPlaybackControlsTextSound},
    };
    for (const auto &entry : table) {
        entry.button->setIcon(skinIcon(entry.icon));
        entry.button->setToolTip(uiText(entry.tip));
    }
    m_pBtnSearch->setObjectName(QStringLiteral("pushbutton"));
    m_pBtnSearch->setIcon(skinIcon(QStringLiteral("serch")));
}

QString widget_local_playback::speedText(int mode)
{
    return Widget_Playback::speedText(mode);
}

bool widget_local_playback::synchronousTimerRunning() const
{
    return m_pSysTimer->isActive();
}

// The strip has three independent groups: Play, Pause, and the rest (stop, slow, fast and sound),
// which are switched together.
void widget_local_playback::setControlsEnabled(bool play, bool pause, bool rest)
{
    m_pBtnPlay->setEnabled(play);
    m_pBtnPause->setEnabled(pause);
    for (QToolButton *b : {m_pBtnStop, m_pBtnBack, m_pBtnForward, m_pBtnSound})
        b->setEnabled(rest);
}

// Maps a play-mode code to the buttons that make sense for it. In this class 1 is set on play, 3
// on pause and 2 when no synchronous run exists; 4 to 7 and 16 to 19 leave every button usable.
void widget_local_playback::updateControlButtons(int mode, bool sync)
{
    // Panes playing on their own can each be in a different state, so no single mode fits the
    // strip: everything stays enabled and the mode is ignored.
    if (!sync) {
        setControlsEnabled(true, true, true);
        return;
    }
    // Mode 2 leaves only Play usable, since there is no master yet to pause, step or stop. A code
    // outside the listed ones, such as 8, leaves the buttons as they were.
    if (mode == 1)
        setControlsEnabled(false, true, true);
    else if (mode == 2)
        setControlsEnabled(true, false, false);
    else if (mode == 3)
        setControlsEnabled(true, false, true);
    else if ((mode >= 4 && mode <= 7) || (mode >= 16 && mode <= 19))
        setControlsEnabled(true, true, true);
    // The label reads m_nSysSpeed, not the mode passed in, so callers have to store the new speed
    // before calling this function.
    updateSpeedStatus(m_nSysSpeed, m_bSysPlay);
}

// In synchronous mode the group has one speed and the mode argument is ignored. Otherwise the
// label belongs to the current pane and is blank while that pane has no play handle.
void widget_local_playback::updateSpeedStatus(int mode, bool bSysPlay)
{
    if (!bSysPlay && (!m_pCurVideo || !m_pCurVideo->playHandle())) {
        m_pSpeed->clear();
        return;
    }
    m_pSpeed->setText(speedText(bSysPlay ? m_nSysSpeed : mode));
}

// The sound button follows the current pane alone. Without a play handle there is nothing to hear,
// so it shows the off icon and is disabled.
void widget_local_playback::refreshSoundButton()
{
    if (m_pCurVideo && m_pCurVideo->playHandle()) {
        m_pBtnSound->setIcon(skinIcon(m_pCurVideo->isSoundOn() ? QStringLiteral("playback-sound_on")
                                                                : QStringLiteral("playback-sound_off")));
        m_pBtnSound->setEnabled(true);
    } else {
        m_pBtnSound->setIcon(skinIcon(QStringLiteral("playback-sound_off")));
        m_pBtnSound->setEnabled(false);
    }
}

void widget_local_playback::soundStateChangedRes()
{
    refreshSoundButton();
}

void widget_local_playback::sound()
{
    if (!m_pCurVideo)
        return;
    if (m_pCurVideo->isSoundOn()) {
        m_pBtnSound->setIcon(skinIcon(QStringLiteral("playback-sound_off")));
        m_pCurVideo->closeSound();
    } else {
        m_pBtnSound->setIcon(skinIcon(QStringLiteral("playback-sound_on")));
        m_pCurVideo->openSound();
    }
}

void widget_local_playback::openAllChannelsSound()
{
    const AppConfig *c = AppConfig::instance();
    if (!c || !c->enableMultiSound.value())
        return;
    // Panes that already sound are skipped, so openSound() is not repeated on them.
    for (Widget_local_Playback_Video *pane : std::as_const(m_videos))
        if (!pane->isSoundOn())
            pane->openSound();
}

// --- the controls ------------------------------------------------------------------------------

void widget_local_playback::play()
{
    // A non-null master context is the test for a running synchronous group here and in pause(),
    // fast(), slow() and stop(). Commands then go to the master alone, not to the panes.
    if (m_pSysPlayContext) {
        // Already at mode 1, so nothing is sent. After a pause (3) or a speed step, the same
        // button brings the group back to 1.
        if (m_nSysSpeed == 1)
            return;
        m_nSysSpeed = 1;
        updateControlButtons(1, m_bSysPlay);
        QZKAdapterSetPlayMode(m_pSysSession, m_pSysPlayContext->instance, 1, kLocalPlayer, m_nSysWndIndex, 0);
        return;
    }
    // The box only arms synchronous playback; the master is created here, on the first Play after
    // it was checked.
    if (m_CkbSynchronous->isChecked()) {
        startSynchronous();
        return;
    }
    // Instance 0 stands for no master: each pane runs on its own. startSynchronous() passes the
    // master's instance instead.
    for (Widget_local_Playback_Video *pane : std::as_const(m_videos))
        pane->play(0);
    m_bSysPlay = false;
    if (bothSoundSettings())
        openAllChannelsSound();
}

void widget_local_playback::pause()
{
    if (m_pSysPlayContext) {
        m_nSysSpeed = 3;
        QZKAdapterSetPlayMode(m_pSysSession, m_pSysPlayContext->instance, 3, kLocalPlayer, m_nSysWndIndex, 0);
        updateControlButtons(3, m_bSysPlay);
        return;
    }
    for (Widget_local_Playback_Video *pane : std::as_const(m_videos))
        pane->pause();
}

void widget_local_playback::fast()
{
    if (m_pSysPlayContext) {
        // The next mode is worked out from the stored one, so m_nSysSpeed must keep matching what
        // the master was last told.
        m_nSysSpeed = Widget_local_Playback_Video::fastModeAfter(m_nSysSpeed);
        QZKAdapterSetPlayMode(m_pSysSession, m_pSysPlayContext->instance, m_nSysSpeed, kLocalPlayer, m_nSysWndIndex, 0);
        updateControlButtons(m_nSysSpeed, m_bSysPlay);
        return;
    }
    for (Widget_local_Playback_Video *pane : std::as_const(m_videos))
        pane->fast();
    showSpeedOfPlayingPane();
}

void widget_local_playback::slow()
{
    if (m_pSysPlayContext) {
        m_nSysSpeed = Widget_local_Playback_Video::slowModeAfter(m_nSysSpeed);
        QZKAdapterSetPlayMode(m_pSysSession, m_pSysPlayContext->instance, m_nSysSpeed, kLocalPlayer, m_nSysWndIndex, 0);
        updateControlButtons(m_nSysSpeed, m_bSysPlay);
        return;
    }
    for (Widget_local_Playback_Video *pane : std::as_const(m_videos))
        pane->slow();
    showSpeedOfPlayingPane();
}

void widget_local_playback::showSpeedOfPlayingPane()
{
    // Every pane stepped; without a chosen pane the speed label would stay empty: show the
    // chosen pane's speed, else the first playing pane's.
    const Widget_local_Playback_Video *shown = (m_pCurVideo && m_pCurVideo->playHandle()) ? m_pCurVideo : nullptr;
    // The loop ends at the first match: with no playing chosen pane and panes 2 and 5 playing, the
    // speed of pane 2 is shown.
    for (int i = 0; i < m_videos.size() && !shown; ++i)
        if (m_videos.at(i)->playHandle())
            shown = m_videos.at(i);
    if (shown)
        m_pSpeed->setText(speedText(shown->playMode()));
    else
        m_pSpeed->clear();
}

void widget_local_playback::stop()
{
    // stopSynchronous() stops the panes itself, in the order the master needs, so the loop below
    // must not run for a group.
    if (m_pSysPlayContext) {
        stopSynchronous();
        return;
    }
    for (Widget_local_Playback_Video *pane : std::as_const(m_videos))
        pane->stop();
    m_pCalendar->setEnabled(true);
    m_nPageStart = 0;
}

// --- synchronous playback ----------------------------------------------------------------------

void widget_local_playback::sysCheckChanged(int state)
{
    if (state == kChecked) {
        m_bSysPlay = true;
        for (Widget_local_Playback_Video *pane : std::as_const(m_videos))
            pane->updatePlayControls(pane->playMode(), true);
        updateControlButtons(m_nSysSpeed, true);
        return;
    }
    m_bSysPlay = false;
    for (Widget_local_Playback_Video *pane : std::as_const(m_videos))
        pane->updatePlayControls(pane->playMode(), false);
    setControlsEnabled(true, true, true);
}

void widget_local_playback::startSynchronous()
{
    // The loop runs to the end, so the last pane with both a channel and records becomes master:
    // with records in panes 0, 3 and 5 it is 5. If none qualifies, the function returns before any
    // state has changed.
    int master = -1;
    for (int i = 0; i < m_videos.size(); ++i)
        if (m_videos.at(i)->channel() && m_pTimeCtrl->barRecordCount(i) > 0)
            master = i;
    if (master < 0)
        return;
    m_nSysWndIndex = master;
    m_bSysPlay = true;
    const Widget_local_Playback_Video *pane = m_videos.at(master);
    const ZKDevice *device = pane->channel()->device();
    // The master is created for the SDK type of the master pane's device. Without a device the
    // pane's own type is used, with a negative value raised to 0.
    const int sdkType = device ? device->FactoryType : qMax(0, pane->sdkType());
    MasterRequest request;
    request.statusReceiver = this;
    request.userValue = reinterpret_cast<qintptr>(this);
    m_pSysPlayContext = QZKAdapterCreatePlayInstance(sdkType, &m_pSysSession, &request, 1);
    if (!m_pSysPlayContext) {
        // Said, and back to armed: the box is still checked and Play may be tried again.
        qWarning("local playback: the synchronous master could not be created");
        m_nSysWndIndex = -1;
        LiveNotice::text(uiText(kTextSyncStartFailed));
        updateControlButtons(2, m_bSysPlay);
        return;
    }
    // The panes join the master's instance first and the master clock starts afterwards, so they
    // begin together.
    for (Widget_local_Playback_Video *video : std::as_const(m_videos))
        video->play(m_pSysPlayContext->instance);
    QZKAdapterStartPlay(m_pSysSession, m_pSysPlayContext, 1);
    m_pSysTimer->start();
    m_pTimeCtrl->setBarPlaying(0, true, true);
    // Stored before updateControlButtons(), whose speed label is taken from this field.
    m_nSysSpeed = 1;
    if (bothSoundSettings())
        openAllChannelsSound();
    updateControlButtons(1, m_bSysPlay);
}

void widget_local_playback::stopSynchronous()
{
    QZKAdapterStopPlay(m_pSysSession, m_pSysPlayContext, 1);
    // The panes leave the group before its master goes.
    for (Widget_local_Playback_Video *pane : std::as_const(m_videos))
        pane->stop();
    QZKAdapterDestroyPlayInstance(&m_pSysSession, m_pSysPlayContext, 1);
    m_pSysTimer->stop();
    m_pTimeCtrl->setBarPlaying(0, false, true);
    // Cleared only after the destroy call, which needs both pointers. From here on play(), pause()
    // and the others see a null context and treat the panes as independent.
    m_pSysPlayContext = nullptr;
    m_pSysSession = nullptr;
    m_nSysWndIndex = -1;
    m_nSysSpeed = 2;
    m_bSysPlay = false;
    updateControlButtons(2, false);
    m_nPageStart = 0;
}

void widget_local_playback::changeSysPointerTimer()
{
    if (!m_pSysPlayContext)
        return;
    // The adapter gives the master's position in microseconds. Zero is taken as no position yet
    // and skipped, so the panes are not sent a time from 1970.
    const qint64 us = QZKAdapterGetCurPlayedTime(m_pSysSession, m_pSysPlayContext->instance, kLocalPlayer, m_nSysWndIndex);
    if (us == 0)
        return;
    const QDateTime time = FileSearch::microsecondsToDateTime(quint64(us));
    qCDebug(lcLocalPlayback) << "dateTime" << time.toString(QStringLiteral("yyyyMMdd hh:mm:ss"));
    // One reading of the master serves every pane, so their pointers show the same moment.
    for (Widget_local_Playback_Video *pane : std::as_const(m_videos))
        pane->emitPlayTime(time);
}

void widget_local_playback::changePlayPos(int position, int wndIndex)
{
    const WallClock::LocalDay day(selectedDay());
    if (!day.isValid() || position < 0)
        return;
    // The player's time line and the ruler's positions are one: either pass of a repeated hour.
    const QDateTime target = day.playTimeAt(position);
    // The position counts seconds from the start of the selected day: 3661 means 3661 seconds
    // after startSecs(), which is 01:01:01 on a day without a clock change.
    const qint64 instant = day.startSecs() + position;
    // A seek into a gap would end the play silently: say so and keep playing where it was.
    bool covered = false;
    // For a group it is enough that one pane with a channel has a recording there; an independent
    // seek looks only at its own window.
    if (m_pSysPlayContext) {
        for (int i = 0; i < m_videos.size() && !covered; ++i)
            covered = m_videos.at(i)->channel() && windowHasRecordAt(i, instant);
    } else {
        covered = windowHasRecordAt(wndIndex, instant);
    }
    if (!covered) {
        LiveNotice::text(uiText(kTextNoRecordingThere).arg(day.wallTimeAt(position).toString(QStringLiteral("hh:mm:ss"))));
        return;
    }
    // The whole group moves: the master is halted, each playing pane is sent to the same target,
    // and then the master runs again. The pointer timer rests meanwhile, and wndIndex plays no
    // part.
    if (m_pSysPlayContext) {
        m_pSysTimer->stop();
        QZKAdapterStopPlay(m_pSysSession, m_pSysPlayContext, 1);
        for (Widget_local_Playback_Video *pane : std::as_const(m_videos))
            if (pane->channel() && pane->playHandle() && pane->playObject())
                pane->seekTo(target);
        QZKAdapterStartPlay(m_pSysSession, m_pSysPlayContext, 1);
        m_pSysTimer->start();
        return;
    }
    if (wndIndex < 0 || wndIndex >= m_videos.size())
        return;
    Widget_local_Playback_Video *pane = m_videos.at(wndIndex);
    if (!pane->playHandle() || !pane->channel())
        return;
    // The pane's progress timer is stopped around the seek, so it cannot move the bar back before
    // the new position is set.
    pane->progressTimer()->stop();
    pane->seekTo(target);
    m_pTimeCtrl->setBarPlayTime(wndIndex, position);
    pane->progressTimer()->start();
}

void widget_local_playback::playStatusChangeRes(bool bPlay)
{
    // While something plays, neither the mode nor the day may change, so the box and the calendar
    // are locked.
    if (bPlay) {
        m_CkbSynchronous->setEnabled(false);
        m_pCalendar->setEnabled(false);
        refreshSoundButton();
        return;
    }
    for (Widget_local_Playback_Video *pane : std::as_const(m_videos)) {
        // The first pane still playing ends the check and keeps both locked; they open again only
        // when the last pane has stopped.
        if (pane->playHandle())
            return;
        if (!pane->channel())
            pane->setHasFiles(false);
    }
    m_CkbSynchronous->setEnabled(true);
    m_pCalendar->setEnabled(true);
    refreshSoundButton();
}

// The end of a file goes through stop(), so it ends the whole group, or every independent pane,
// with the same teardown.
void widget_local_playback::filePlayEndRes()
{
    stop();
}
