// Playing on the remote playback page: every cell on its own, or the cells of one device in
// step under one shared player; page-wide speed, seeking, the common pointer and sound.
#include "widget_playback.h"
#include "playbackhelpers.h"
#include "widget_playback_filedownload.h"

#include "widget_playback_timectrl.h"
#include "widget_playback_video.h"

#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkgroupchannel.h"
#include "device/sdk/qzkadapter.h"
#include "device/session/zkdevice.h"
#include "device/session/zkdevinforecord.h"
#include "liveview/livesupport.h"
#include "liveview/widget_mainview.h"
#include "widgets/zkcalendar.h"

#include <QCheckBox>
#include <QLabel>
#include <QTimer>
#include <QToolButton>

namespace {

constexpr int kModeNormal = 1;
constexpr int kModeStop = 2;
constexpr int kModePause = 3;
constexpr int kPlaybackPlayFlagPartner = 18;
constexpr int kFamilyJson = 1;

// The ID is compared together with the family, so equal IDs in two families count as different
// devices.
bool sameDevice(const ZKDevice *a, const ZKDevice *b)
{
    return a->FactoryType == b->FactoryType && a->ID == b->ID;
}

// The wall-clock time is read as UTC, so no time zone or daylight saving shift enters;
// changeSysPointerTimer reads positions back the same way. For example, 1970-01-02 00:00:10 gives
// 86,410,000,000.
qint64 microsecondsOf(const QDate &day, const QTime &time)
{
    return QDateTime(day, time, Qt::UTC).toMSecsSinceEpoch() * 1000;
}

} // namespace

bool Widget_Playback::isPlaying() const
{
    if (m_pSysPlayRecord)
        return true;
    // Just the cells of the current layout are looked at, and the second bound guards against a
    // window count larger than the vector.
    for (int i = 0; i < m_nWndCount && i < m_vecVideos.size(); ++i)
        if (m_vecVideos[i]->playRecord())
            return true;
    return false;
}

void Widget_Playback::stopAllPlayback()
{
    stop();
}

void Widget_Playback::stopChannelPlayback(ZKGroupChannel *channel)
{
    if (!channel)
        return;
    // The shared player serves all joined cells at once, so one affected channel ends the whole
    // synchronous playback before the cells are handled one by one.
    if (m_pSysPlayRecord) {
        bool shown = false;
        for (Widget_Playback_Video *cell : m_vecVideos)
            shown = shown || cell->channel() == channel;
        if (shown)
            stop();
    }
    for (Widget_Playback_Video *cell : m_vecVideos) {
        // A download of the channel ends while its device can still be told, also one whose
        // dialog outlived a later search of the cell.
        Widget_Playback_FileDownload *download = cell->downloadDialog();
        if (download && download->channel() == channel && download->isBusy())
            download->stopdownload();
        if (cell->channel() != channel)
            continue;
        // A session that ends only to log in again leaves the cell waiting to play on, as it
        // leaves live panes; the operator's logout closes it.
        const ZKDevice *device = channel->device();
        if (device && device->loggingOutToRetry() && cell->holdForDevice())
            continue;
        // The cell stops while it still has its channel; the binding goes last.
        cell->stop();
        cell->unbindChannel();
    }
}

// Wider than isPlaying: it goes through all cells, not just those of the current layout, and a
// busy download counts as open too.
bool Widget_Playback::hasOpenChannels() const
{
    if (m_pSysPlayRecord)
        return true;
    for (const Widget_Playback_Video *cell : m_vecVideos) {
        if (cell->playRecord())
            return true;
        if (const Widget_Playback_FileDownload *download = cell->downloadDialog(); download && download->isBusy())
            return true;
    }
    return false;
}

void Widget_Playback::forgetUser()
{
    // Ends a shared player first, so the loop below finds at most playback that belongs to single
    // cells.
    stop();
    for (int i = 0; i < m_vecVideos.size(); ++i) {
        Widget_Playback_Video *cell = m_vecVideos[i];
        cell->dropDownloadDialog();
        if (cell->playRecord())
            cell->stop();
        // Cell index and timeline row are the same number, here as in play().
        m_pTimeCtrl->clearRecords(i);
        cell->setHasRecords(false);
        cell->unbindChannel();
    }
    m_pCalendar->clearMarks();
    m_nSearchWnd = 0;
}

void Widget_Playback::stopLivePreviewForPlayback()
{
    for (Widget_MainView *page : Widget_MainView::allPages()) {
        if (page->hasOpenedVideo())
            page->mutexStopAllPreview();
        return;
    }
}

void Widget_Playback::sendSyncPlayMode(int mode, int value)
{
    if (!m_pSysPlayRecord)
        return;
    // The shared instance is addressed through m_nSysWnd, the cell index that play() chose, so
    // this call depends on play() having completed its choice.
    QZKAdapterSetPlayMode(m_pSysSession, m_pSysPlayRecord->instance, mode, 1, m_nSysWnd, value);
}

// Has three ways through: an existing shared player is just put back to normal speed, without the
// synchronous check box each cell plays by itself, and with it a new shared player is built for
// the cells of one device.
void Widget_Playback::play()
{
    if (editionFlag(kPlaybackPlayFlagPartner))
        stopLivePreviewForPlayback();
    if (m_pSysPlayRecord) {
        // Covers pause as well as the fast and slow modes; at normal speed a second press changes
        // nothing.
        if (m_nSysPlayMode != kModeNormal) {
            m_nSysPlayMode = kModeNormal;
            updatePlayButtons(m_nSysPlayMode, true);
            sendSyncPlayMode(kModeNormal, 0);
        }
        return;
    }
    const AppConfig *config = AppConfig::instance();
    const bool autoSound = config && config->autoOpenSound.value() && config->enableMultiSound.value();
    if (m_CkbSynchronous->checkState() != Qt::Checked) {
        for (int i = 0; i < m_vecVideos.size(); ++i) {
            // Handle 0 stands in place of a shared instance. Cells that could not start have no
            // record afterwards, so their timeline rows are not marked as playing.
            m_vecVideos[i]->play(0);
            if (m_vecVideos[i]->playRecord())
                m_pTimeCtrl->setPlaying(i, true, false);
        }
        m_bSysPlay = false;
        if (autoSound)
            openAllChannelsSound();
        return;
    }

    ZKGroupChannel *taken = nullptr;
    // Picks the cells that can take part: they need recordings on their timeline row and a bound
    // channel. The last match becomes m_nSysWnd, so with recordings in cells 0 and 2 of one device
    // it ends as 2. A second device aborts the start, because one shared player works on one
    // device session.
    for (int i = 0; i < m_nWndCount; ++i) {
        if (m_pTimeCtrl->recordCount(i) <= 0)
            continue;
        ZKGroupChannel *channel = m_vecVideos[i]->channel();
        if (!channel)
            continue;
        m_nSysWnd = i;
        if (taken && taken->device() && channel->device() && !sameDevice(taken->device(), channel->device())) {
            LiveNotice::text(uiText(kTextTwoDevices));
            m_nSysWnd = -1;
            return;
        }
        taken = channel;
    }
    if (!taken || !taken->device()) {
        m_nSysWnd = -1;
        return;
    }
    ZKDevice *device = taken->device();
    m_bSysPlay = true;
    m_pSysDevice = device;
    m_pSysSession = device->session();
    // If the query fails the kind is 0, and playback goes on; fast() and slow() pass the kind on
    // when they work out the speed value.
    ZKDevInfoRecord info;
    m_nSpeedCtrlKind = device->queryDeviceInfo(m_pSysSession, info) == 0
        ? info.byte(Widget_Playback_Video::kSpeedControlKindByte) : 0;
    MasterRequest target;
    target.statusReceiver = this;
    target.userValue = reinterpret_cast<qintptr>(this);
    // The session is passed by address here and again when the instance is destroyed, so the
    // member must stay in place for as long as the player lives.
    m_pSysPlayRecord = QZKAdapterCreatePlayInstance(device->FactoryType, &m_pSysSession, &target, 0);
    if (!m_pSysPlayRecord) {
        m_pSysSession = nullptr;
        m_pSysDevice = nullptr;
        m_nSysWnd = -1;
        // Nothing plays: the operator learns why the button did nothing.
        LiveNotice::text(uiText(kTextSyncStartFailed));
        return;
    }
    const QPlayHandle handle = m_pSysPlayRecord->instance;
    // The cells join the created instance before it is started, so they begin together.
    for (Widget_Playback_Video *cell : m_vecVideos)
        cell->play(handle);
    QZKAdapterStartPlay(m_pSysSession, m_pSysPlayRecord, 0);
    // The day of the cells that play, kept by value.
    m_sysDate = m_vecVideos[m_nSysWnd]->searchDate();
    // changePlayPos refuses to seek without a valid day, hence the fallback to the first day
    // selected in the calendar.
    if (!m_sysDate.isValid()) {
        const QList<QDate> days = calendar()->selectedDates();
        m_sysDate = days.isEmpty() ? QDate() : days.first();
    }
    m_pPointerTimer->start();
    // With the last argument true the row number is ignored and the common pointer is switched on.
    m_pTimeCtrl->setPlaying(0, true, true);
    m_nSysPlayMode = kModeNormal;
    if (!anyCellPlays()) {
        // Not one cell joined (rights, devices gone): nothing would ever play.
        stop();
        // Comes after stop(), which has already destroyed the player and put the buttons back to
        // the stopped state.
        LiveNotice::text(uiText(kTextSyncStartFailed));
        return;
    }
    if (autoSound)
        openAllChannelsSound();
    updatePlayButtons(kModeNormal, m_bSysPlay);
}

void Widget_Playback::pause()
{
    if (m_pSysPlayRecord) {
        // The mode is stored as well as sent, since play() and the speed buttons decide from the
        // stored mode what comes next.
        m_nSysPlayMode = kModePause;
        sendSyncPlayMode(kModePause, 0);
        updatePlayButtons(m_nSysPlayMode, true);
        return;
    }
    for (Widget_Playback_Video *cell : m_vecVideos)
        cell->pause();
}

void Widget_Playback::fast()
{
    if (!m_pSysPlayRecord) {
        for (Widget_Playback_Video *cell : m_vecVideos)
            cell->fast();
        showSpeedOfPlayingCell();
        return;
    }
    bool raise = false;
    // The next mode is derived from the current one, and the speed value from that new mode and
    // the raise flag, so these two calls cannot change places.
    m_nSysPlayMode = syncFastMode(m_nSysPlayMode, &raise);
    sendSyncPlayMode(m_nSysPlayMode, syncSpeedValue(m_nSysPlayMode, raise, m_nSpeedCtrlKind));
    updatePlayButtons(m_nSysPlayMode, true);
}

void Widget_Playback::slow()
{
    if (!m_pSysPlayRecord) {
        for (Widget_Playback_Video *cell : m_vecVideos)
            cell->slow();
        showSpeedOfPlayingCell();
        return;
    }
    bool raise = false;
    // Same sequence as in fast(), with the slow step in place of the fast one.
    m_nSysPlayMode = syncSlowMode(m_nSysPlayMode, &raise);
    sendSyncPlayMode(m_nSysPlayMode, syncSpeedValue(m_nSysPlayMode, raise, m_nSpeedCtrlKind));
    updatePlayButtons(m_nSysPlayMode, true);
}

void Widget_Playback::stop()
{
    if (m_pSysPlayRecord) {
        PlayContext *record = m_pSysPlayRecord;
        // Cleared first: the cells' stop reports come back here while this runs.
        m_pSysPlayRecord = nullptr;
        // The adapter calls still need m_pSysSession, which is why only the record is cleared up
        // front and the session further down. A nested stop() during these calls finds no shared
        // record and merely stops the cells.
        QZKAdapterStopPlay(m_pSysSession, record, 0);
        QZKAdapterDestroyPlayInstance(&m_pSysSession, record, 0);
        for (Widget_Playback_Video *cell : m_vecVideos)
            cell->stop();
        m_pPointerTimer->stop();
        m_pTimeCtrl->setPlaying(0, false, true);
        // Puts the common pointer back to midnight, so that the next start does not briefly show
        // the old position.
        m_pTimeCtrl->setPlayTime(0, 0, 0, 0, true);
        m_sysDate = QDate();
        m_pSysDevice = nullptr;
        m_pSysSession = nullptr;
        m_nSysWnd = -1;
        m_nSysPlayMode = kModeStop;
        updatePlayButtons(kModeStop, m_bSysPlay);
    } else {
        for (Widget_Playback_Video *cell : m_vecVideos)
            cell->stop();
    }
    setButtonIcon(m_pBtnSound, QStringLiteral("playback-sound_off"));
}

void Widget_Playback::sysCheckChanged(int state)
{
    if (state == Qt::Checked) {
        m_bSysPlay = true;
        // Ticking the box starts nothing; it hands control from the cells to the page buttons,
        // which then follow the shared mode.
        for (Widget_Playback_Video *cell : m_vecVideos)
            cell->updateControls(true);
        updatePlayButtons(m_nSysPlayMode, true);
        return;
    }
    m_bSysPlay = false;
    for (Widget_Playback_Video *cell : m_vecVideos)
        cell->updateControls(false);
    // Separate cells can be in different modes at the same time, so no page button can be ruled
    // out and all are enabled.
    for (QToolButton *b : {m_pBtnPlay, m_pBtnPause, m_pBtnStop, m_pBtnBack, m_pBtnForward, m_pBtnSound})
        b->setEnabled(true);
}

// In synchronous mode the buttons follow the mode: playing disables play, pausing disables pause,
// and a stop leaves just play. The pause button is thus disabled when stopped or paused, which
// changePlayPos uses as its test for a paused player.
void Widget_Playback::updatePlayButtons(int mode, bool synchronous)
{
    QToolButton *const buttons[] = {m_pBtnPlay, m_pBtnPause, m_pBtnStop, m_pBtnBack, m_pBtnForward, m_pBtnSound};
    if (!synchronous) {
        for (QToolButton *b : buttons)
            b->setEnabled(true);
        return;
    }
    auto set = [&](bool play, bool pause, bool rest) {
        // Stop, back, forward and sound share one value, in the order of the array above.
        const bool states[] = {play, pause, rest, rest, rest, rest};
        for (int i = 0; i < 6; ++i)
            buttons[i]->setEnabled(states[i]);
    };
    if (mode == kModeNormal) {
        set(false, true, true);
    } else if (mode == kModeStop) {
        set(true, false, false);
    } else if (mode == kModePause) {
        set(true, false, true);
    } else if ((mode >= 4 && mode <= 7) || (mode >= 16 && mode <= 19)) {
        set(true, true, true);
    }
    updateSpeedStatus(m_nSysPlayMode, m_bSysPlay);
}

void Widget_Playback::showSpeedOfPlayingCell()
{
    // Every cell stepped; without a chosen cell the label would stay empty: the chosen cell's
    // speed, else the first playing cell's.
    const Widget_Playback_Video *shown = (m_pCurVideo && m_pCurVideo->playRecord()) ? m_pCurVideo : nullptr;
    for (const Widget_Playback_Video *cell : m_vecVideos)
        if (!shown && cell->playRecord())
            shown = cell;
    // If no cell plays, the label keeps its previous text.
    if (shown)
        m_pLbSpeed->setText(speedText(shown->playMode()));
}

void Widget_Playback::updateSpeedStatus(int mode, bool synchronous)
{
    // The shared mode wins in synchronous playback; otherwise the label is filled only while the
    // chosen cell plays.
    if ((m_pCurVideo && m_pCurVideo->playRecord()) || synchronous)
        m_pLbSpeed->setText(speedText(synchronous ? m_nSysPlayMode : mode));
    else
        m_pLbSpeed->clear();
}

void Widget_Playback::changeSysPointerTimer()
{
    if (!m_pSysPlayRecord)
        return;
    const qint64 t = QZKAdapterGetCurPlayedTime(m_pSysSession, m_pSysPlayRecord->instance, 1, m_nSysWnd);
    // Zero would be drawn as midnight, so the pointer stays where it was instead.
    if (t == 0)
        return;
    // The position is in microseconds and is rounded to the nearest second: 12,600,000 becomes 13,
    // while 12,400,000 becomes 12.
    const QDateTime at = QDateTime::fromSecsSinceEpoch((t + 500000) / 1000000, Qt::UTC);
    for (Widget_Playback_Video *cell : m_vecVideos)
        cell->SetTitelTime();
    const QTime tm = at.time();
    m_pTimeCtrl->setPlayTime(0, tm.hour(), tm.minute(), tm.second(), m_bSysPlay);
}

// Turns a time picked on the timeline into an absolute position. Under a shared player the index
// is not used, and the timeline sends -1 for it; otherwise it names the one cell to move. Without
// a valid day nothing is sought.
void Widget_Playback::changePlayPos(QTime time, int wndIndex)
{
    QDate day;
    if (m_pSysPlayRecord)
        day = m_sysDate;
    else if (wndIndex >= 0 && wndIndex < m_vecVideos.size())
        day = m_vecVideos[wndIndex]->searchDate();
    if (!day.isValid() || !time.isValid())
        return;
    const qint64 at = microsecondsOf(day, time);
    if (m_pSysPlayRecord) {
        // This family moves the shared player with a single call and needs no stop and restart.
        if (m_pSysDevice && m_pSysDevice->FactoryType == kFamilyJson) {
            QZKAdapterReposRecordData(m_pSysSession, m_pSysPlayRecord, at);
            return;
        }
        // For the other families the shared player is halted, each joined cell's own record is
        // moved to the same position, and only then does the player start again, so no cell runs
        // ahead of the rest.
        QZKAdapterStopPlay(m_pSysSession, m_pSysPlayRecord, 0);
        for (Widget_Playback_Video *cell : m_vecVideos) {
            ZKGroupChannel *channel = cell->channel();
            if (channel && channel->device() && cell->playRecord())
                QZKAdapterReposRecordData(channel->device()->session(), cell->playRecord(), at);
        }
        // A disabled pause button means that the player was paused. The restart below ends the
        // pause, so mode and buttons have to follow.
        if (!m_pBtnPause->isEnabled()) {
            // The shared player starts again at normal speed.
            m_nSysPlayMode = kModeNormal;
            m_pBtnPause->setEnabled(true);
            m_pBtnPlay->setEnabled(false);
        }
        QZKAdapterStartPlay(m_pSysSession, m_pSysPlayRecord, 0);
        return;
    }
    if (wndIndex < 0 || wndIndex >= m_vecVideos.size())
        return;
    Widget_Playback_Video *cell = m_vecVideos[wndIndex];
    ZKGroupChannel *channel = cell->channel();
    if (cell->playRecord() && channel && channel->device())
        QZKAdapterReposRecordData(channel->device()->session(), cell->playRecord(), at);
}

void Widget_Playback::sound()
{
    if (m_bAllSoundOn) {
        setButtonIcon(m_pBtnSound, QStringLiteral("playback-sound_off"));
        for (Widget_Playback_Video *cell : m_vecVideos)
            cell->closeSound();
        m_bAllSoundOn = false;
        return;
    }
    setButtonIcon(m_pBtnSound, QStringLiteral("playback-sound_on"));
    bool opened = false;
    for (Widget_Playback_Video *cell : m_vecVideos) {
        // Cells that are paused or run at another speed are left silent.
        if (cell->playRecord() && cell->playMode() == kModeNormal) {
            cell->openSound();
            cell->setSelected(true);
            opened = true;
        }
    }
    // If no cell qualified, the flag stays false and the next press tries to open the sound again
    // instead of closing it.
    m_bAllSoundOn = opened;
}

void Widget_Playback::openAllChannelsSound()
{
    const AppConfig *config = AppConfig::instance();
    // Several cells may sound at once only if this setting is on; without it neither this method
    // nor closeAllChannelsSound touches a cell.
    if (!config || !config->enableMultiSound.value())
        return;
    for (Widget_Playback_Video *cell : m_vecVideos)
        if (!cell->isSoundOn())
            cell->openSound();
}

void Widget_Playback::closeAllChannelsSound()
{
    const AppConfig *config = AppConfig::instance();
    if (!config || !config->enableMultiSound.value())
        return;
    for (Widget_Playback_Video *cell : m_vecVideos)
        if (cell->isSoundOn())
            cell->closeSound();
}

void Widget_Playback::updateSoundButton()
{
    if (editionFlag(kPlaybackPlayFlagPartner))
        return;
    // The button reflects the chosen cell alone, even if others are audible.
    if (m_pCurVideo && m_pCurVideo->playRecord()) {
        setButtonIcon(m_pBtnSound,
                      m_pCurVideo->isSoundOn() ? QStringLiteral("playback-sound_on") : QStringLiteral("playback-sound_off"));
        m_pBtnSound->setEnabled(true);
    } else {
        setButtonIcon(m_pBtnSound, QStringLiteral("playback-sound_off"));
        m_pBtnSound->setEnabled(false);
    }
}

void Widget_Playback::playStatusChangeRes(bool playing)
{
    if (playing) {
        // The synchronous choice and the day are locked during playback, since both decide how the
        // running players were set up.
        m_CkbSynchronous->setEnabled(false);
        calendar()->setEnabled(false);
        m_pBtnSound->setEnabled(true);
    } else {
        // One cell ending does not unlock the page while another still plays.
        if (anyCellPlays())
            return;
        m_CkbSynchronous->setEnabled(true);
        calendar()->setEnabled(true);
        m_pBtnSound->setEnabled(false);
    }
    // Runs last and can override the enabled state set above, depending on whether the chosen cell
    // plays.
    updateSoundButton();
}

void Widget_Playback::filePlayEndRes()
{
    // When the last cell reaches its end, stop() also releases the shared player and resets the
    // page's buttons and pointer.
    if (!anyCellPlays())
        stop();
}

void Widget_Playback::soundStateChangedRes()
{
    updateSoundButton();
}
