/*
 * Plays recorded files of several channels in a grid of panes, each with a bar on a common time
 * control. A search by day, or a channel dropped on a pane, loads files into the record tree under
 * the pane's window index, gives the pane its channel and binds the bar at the pane's position to
 * that window. Position in m_videos and window index start equal but part once panes are swapped,
 * so slots that need the pane turn sender() into a position. Layout changes set m_pCurLayout and
 * then place the panes through applyLayout.
 */
#include "widget_local_playback.h"

#include "localplaybacklog.h"
#include "widget_local_playback_video.h"
#include "widget_local_playback_videos.h"
#include "widget_localplayback_timectrl.h"
#include "zkloaclplaybackdelege.h"

#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "common/zksplashscreen.h"
#include "db/zkcuruserright.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupsmodel.h"
#include "db/zkusersmodel.h"
#include "playback/playbackpageframe.h"
#include "liveview/livesupport.h"
#include "liveview/zkvideoscreenlayout.h"
#include "localrecord/mediafilerights.h"
#include "localrecord/zktreemodel.h"
#include "widgets/widget_searchbox.h"
#include "widgets/zkcalendar.h"
#include "widgets/zkcombobox.h"
#include "widgets/zktreeview.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace {
constexpr int kSysTimerMs = 1000;
constexpr int kTimeCtrlHeight = 130;
constexpr int kLeftWidth = 205;
constexpr int kControlBarHeight = 60;
constexpr int kLayoutMenuLift = 91;

// The list behind allPages(), built on first use. The constructor adds a page as its last step and
// the destructor removes it as its first, so callers that walk the list do not meet a half-built
// page.
QList<widget_local_playback *> &openPages()
{
    static QList<widget_local_playback *> pages;
    return pages;
}
} // namespace

QList<widget_local_playback *> widget_local_playback::allPages()
{
    return openPages();
}

widget_local_playback::widget_local_playback(QWidget *parent)
    : QFrame(parent), m_pParentWindow(parent)
{
    QElapsedTimer clock;
    clock.start();
    m_pLayoutMenu = new Widget_local_playback_layoutMenu(this);
    setupUi();

    m_pSearchBox = new Widget_SearchBox;
    m_pTreeView = new ZkTreeView;
    m_pTreeView->setFocusPolicy(Qt::NoFocus);
    // The view does not take ownership of its delegate, so the destructor deletes it.
    m_pDelegate = new ZKLoaclPlayBackDelege;
    m_pTreeView->setItemDelegate(m_pDelegate);
    m_pTreeView->setModel(ZKTreeModel::getInstance());
    m_pTreeView->setIconSize(QSize(25, 25));
    m_pTreeView->setHeaderHidden(true);
    m_pTreeView->setChannelDragEnabled(true);
    auto *treeBlock = new QVBoxLayout;
    treeBlock->setContentsMargins(0, 0, 0, 0);
    treeBlock->setSpacing(3);
    treeBlock->addWidget(m_pSearchBox, 0);
    treeBlock->addWidget(m_pTreeView, 1);
    m_pVerticalLayout2->insertLayout(0, treeBlock);
    qCDebug(lcLocalPlayback) << "startTime1" << clock.nsecsElapsed() / 1000;

    m_pCalendar = new ZkCalendar(QDate::currentDate(), this);
    // Goes in before the last item of the box, so what the frame put last stays last.
    m_pVerticalLayout->insertWidget(m_pVerticalLayout->count() - 1, m_pCalendar);

    m_pVideos = new Widget_Local_Playback_Videos;
    m_pVideosStackedWidget->addWidget(m_pVideos);
    m_pTimeCtrl = new widget_Localplayback_timectrl;
    m_pTimeCtrl->setFixedHeight(kTimeCtrlHeight);
    m_pLayoutRight->addWidget(m_pTimeCtrl);
    qCDebug(lcLocalPlayback) << "startTime2" << clock.nsecsElapsed() / 1000;

    for (int i = 0; i < m_nMaxVideos; ++i) {
        // Each pane gets the address of m_pCurVideo, so all panes share one notion of the current
        // pane. They become children of m_pVideos, whose grid applyLayout fills.
        auto *pane = new Widget_local_Playback_Video(this, &m_pCurVideo, m_pTimeCtrl);
        pane->setParent(m_pVideos);
        connect(pane, &Widget_local_Playback_Video::playStatusChanged, this, &widget_local_playback::playStatusChangeRes);
        connect(pane, &Widget_local_Playback_Video::mouseDoubleClickSignal, this, &widget_local_playback::mouseDoubleRes);
        connect(pane, &Widget_local_Playback_Video::curIndexChanged, this, &widget_local_playback::curIndexChangedRes);
        connect(pane, &Widget_local_Playback_Video::videoSelected2profressbarSel, this,
                &widget_local_playback::profressbarSelected);
        connect(pane, &Widget_local_Playback_Video::filePlayEnd, this, &widget_local_playback::filePlayEndRes);
        connect(pane, &Widget_local_Playback_Video::soundStateChanged, this, &widget_local_playback::soundStateChangedRes);
        connect(pane, &Widget_local_Playback_Video::speedStatusChanged, this, &widget_local_playback::updateSpeedStatus);
        connect(pane, &Widget_local_Playback_Video::switchVideoFrame, this, &widget_local_playback::switchVideoFrameRes);
        connect(pane, &Widget_local_Playback_Video::updateTimeposForPlay, this,
                &widget_local_playback::updateTimeposForPlayRes);
        // The window index is set once here and travels with the pane; it keys the pane's file
        // list in the record tree.
        pane->setWindowIndex(i);
        pane->hide();
        m_videos.append(pane);
    }
    qCDebug(lcLocalPlayback) << "startTime3" << clock.nsecsElapsed() / 1000;

    // m_pCurLayout must be null before the call below, because applyLayout looks up a layout index
    // only when no layout is set.
    m_pCurVideo = nullptr;
    m_pCurLayout = nullptr;
    m_pLastLayout = nullptr;
    applyLayout(1, 0, 0);
    m_pLastLayout = m_pCurLayout;

    connect(m_pBtnSound, &QToolButton::clicked, this, &widget_local_playback::sound);
    connect(m_pBtnLayoutOne, &QToolButton::clicked, this, &widget_local_playback::layout1Response);
    connect(m_pSearchBox, &Widget_SearchBox::searchRequest, this, qOverload<QString>(&widget_local_playback::searchResponse));
    connect(m_pVideos, &Widget_Local_Playback_Videos::searhRequest, this,
            qOverload<ZKGroupChannel *, QWidget *>(&widget_local_playback::searchResponse));
    connect(m_pVideos, &Widget_Local_Playback_Videos::switchLayoutMaxOrOneReq, this,
            &widget_local_playback::switchLayoutMaxOrOneRes);
    connect(m_pBtnSearch, &QPushButton::clicked, this, &widget_local_playback::searchRecFilesByDay);
    connect(m_pBtnPlay, &QToolButton::clicked, this, &widget_local_playback::play);
    connect(m_pBtnPause, &QToolButton::clicked, this, &widget_local_playback::pause);
    connect(m_pBtnStop, &QToolButton::clicked, this, &widget_local_playback::stop);
    connect(m_pBtnForward, &QToolButton::clicked, this, &widget_local_playback::fast);
    connect(m_pBtnBack, &QToolButton::clicked, this, &widget_local_playback::slow);
    connect(m_pTimeCtrl, &widget_Localplayback_timectrl::SendChangePos, this, &widget_local_playback::changePlayPos);
    connect(m_pTimeCtrl, &widget_Localplayback_timectrl::sendProgressbarPress, this,
            &widget_local_playback::progressbarPressRes);
    connect(m_CkbSynchronous, &QCheckBox::stateChanged, this, &widget_local_playback::sysCheckChanged);
    // Slots run in the order they were connected: the old day's files and bars are cleared first,
    // then the marks are rebuilt for the checked channels.
    connect(m_pCalendar, &ZkCalendar::dateChanged, this, &widget_local_playback::clearAllRecfiles);
    connect(m_pCalendar, &ZkCalendar::dateChanged, this, &widget_local_playback::searchRecFilesByMonth);
    connect(ZKTreeModel::getInstance(), &ZKTreeModel::LocalRecordChannleCheckBoxChange, this,
            &widget_local_playback::searchRecFilesByMonth);
    connect(m_pBtnFullScreen, &QToolButton::clicked, this, &widget_local_playback::FullScreen);
    connect(m_pLayoutMenu, &Widget_local_playback_layoutMenu::currentIndexChanged, this,
            &widget_local_playback::switchVideoLayout);
    connect(m_pTreeView, &ZkTreeView::clicked, this, &widget_local_playback::syncCurrentPlaybackVideo);
    if (ZKUsersModel *users = Model_ServiceLocator::usersModel())
        connect(users, &ZKUsersModel::curUserChangeSingal, this, &widget_local_playback::curUserChangeRes);
    // The tree shows each user his own channels, as the record tree and the groups change.
    ZKTreeModel *records = ZKTreeModel::getInstance();
    for (auto changed : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(records, changed, this, &widget_local_playback::applyTreeRights);
    connect(records, &QAbstractItemModel::modelReset, this, &widget_local_playback::applyTreeRights);
    connect(records, &QAbstractItemModel::layoutChanged, this, &widget_local_playback::applyTreeRights);
    // Queued, so the rights are applied from the event loop and not in the middle of the groups
    // model's own row change.
    if (ZKGroupsModel *groups = Model_ServiceLocator::groupsModel())
        for (auto changed : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            connect(groups, changed, this, &widget_local_playback::applyTreeRights, Qt::QueuedConnection);
    applyTreeRights();
    setControlsEnabled(true, true, true);
    m_pBtnSound->setEnabled(true);
    // Only prepared here; the timer is not started in the constructor.
    m_pSysTimer = new QTimer(this);
    connect(m_pSysTimer, &QTimer::timeout, this, &widget_local_playback::changeSysPointerTimer);
    m_pSysTimer->setInterval(kSysTimerMs);

    m_pCbFileType->addItem(uiText(kTextContinuous));
    m_pCbFileType->setCurrentIndex(0);

    // Kept as a pointer because the layout toggles compare m_pCurLayout with it by identity to
    // tell whether a single pane is shown. Both must therefore come from the same manager.
    m_pOneLayout = ZKPlayBackVideoScreenLayoutManager::instance()->layout(0);
    initButtons();
    m_pBtnSound->setEnabled(false);
    // Folders and save paths stay as they are while this page may play from them.
    ZKTreeModel::getInstance()->setLocalPlaybackOpen(true);
    m_pLbFileType->setText(uiText(kTextFileType));
    m_CkbSynchronous->setText(uiText(kTextSynchronous));
    m_pBtnSearch->setText(uiText(kTextSearch));
    openPages().append(this);
}

// Takes the page off the list first, so that stopping a channel elsewhere no longer reaches it.
// Playback then ends, synchronous play before the single panes, and only after that are the file
// lists cleared and the tree told that the page is closed.
widget_local_playback::~widget_local_playback()
{
    openPages().removeAll(this);
    if (m_pSysPlayContext)
        stop();
    for (Widget_local_Playback_Video *pane : std::as_const(m_videos))
        if (pane->playObject())
            pane->stop();
    clearAllRecfiles();
    if (ZKTreeModel *tree = ZKTreeModel::instance())
        tree->setLocalPlaybackOpen(false);
    // The model is shared and is not the view's to delete. Detaching it first also leaves the view
    // no rows to draw with the delegate deleted next.
    m_pTreeView->setModel(nullptr);
    delete m_pDelegate;
    m_pDelegate = nullptr;
}

void widget_local_playback::setupUi()
{
    setObjectName(QStringLiteral("localplayback"));
    // The frame is a local helper that is gone when this method returns, so every widget and
    // layout needed later has to be copied into a member here.
    PlaybackPageFrame frame(this, kLeftWidth, kControlBarHeight, QSize(32, 28));
    m_pHorizontalLayout = frame.pageLayout;
    m_pLayoutLeft = frame.left;
    m_pVerticalLayout2 = frame.leftOuter;
    m_pVerticalLayout = frame.leftBox;
    m_pLbFileType = frame.fileTypeLabel;
    m_pCbFileType = frame.fileTypeCombo;
    m_CkbSynchronous = frame.synchronousBox;
    m_pBtnSearch = frame.searchButton;
    m_pLayoutRight = frame.right;
    m_pVideosStackedWidget = frame.stack;
    m_pControlBar = frame.controlBar;
    m_pBtnPlay = frame.addButton("m_pBtnPlay");
    m_pBtnPause = frame.addButton("m_pBtnPause");
    m_pBtnStop = frame.addButton("m_pBtnStop");
    m_pBtnBack = frame.addButton("m_pBtnBack");
    m_pBtnForward = frame.addButton("m_pBtnForward");
    m_pBtnFullScreen = frame.addButton("m_pBtnFullScreen");
    m_pBtnLayoutOne = frame.addButton("m_pBtnLayoutOne");
    m_pBtnSound = frame.addButton("m_pBtnSound");
    m_pSpeed = frame.addSpeedLabel();
}

// Null when no tool button below the control bar has this name, so the result needs a check.
QToolButton *widget_local_playback::controlButton(const QString &objectName) const
{
    return m_pControlBar->findChild<QToolButton *>(objectName);
}

// --- busy, stop all, stop one channel -------------------------------------------------------

bool widget_local_playback::isVideosFullScreen() const
{
    return m_pVideos && m_pVideos->isFullScreenShown();
}

// Looks at play handles in all panes, including those that the current layout does not show.
bool widget_local_playback::anyPanePlays() const
{
    for (const Widget_local_Playback_Video *pane : m_videos)
        if (pane->playHandle())
            return true;
    return false;
}

// The synchronous context counts on its own, even at a moment when no pane holds a handle.
bool widget_local_playback::isPlaying() const
{
    return m_pSysPlayContext || anyPanePlays();
}

void widget_local_playback::stopAll()
{
    stop();
}

void widget_local_playback::stopChannel(ZKGroupChannel *channel)
{
    if (!channel)
        return;
    // The panes hold the record tree's copies; the caller names the channel of the groups.
    auto same = [channel](const ZKGroupChannel *c) { return c && (c == channel || c->ID == channel->ID); };
    // Synchronous play is stopped as a whole, even if only one pane shows the channel; the
    // matching panes are released afterwards. Without it, only the matching panes stop and the
    // others play on.
    if (m_pSysPlayContext) {
        stop();
        for (Widget_local_Playback_Video *pane : std::as_const(m_videos))
            if (same(pane->channel()))
                pane->releaseIdleChannel();
    } else {
        for (Widget_local_Playback_Video *pane : std::as_const(m_videos))
            if (same(pane->channel())) {
                // Stopped before it is released, as in the synchronous case.
                pane->stop();
                pane->releaseIdleChannel();
            }
    }
    // A released pane's bar shows nothing any more.
    for (int i = 0; i < m_videos.size(); ++i)
        if (!m_videos.at(i)->channel()) {
            m_pTimeCtrl->clearBarRecords(i);
            m_videos.at(i)->setHasFiles(false);
        }
}

// Gives the position in m_videos, which is also the bar's number, and not the window index. After
// positions 0 and 3 are swapped, the pane with window 3 is found at 0. Returns -1 for null and for
// an object that is not a pane of this page, so slots can pass sender() unchecked.
int widget_local_playback::indexOfPane(const QObject *object) const
{
    for (int i = 0; i < m_videos.size(); ++i)
        if (m_videos.at(i) == object)
            return i;
    return -1;
}

// An invalid date when nothing is selected; the searches test for that before loading files.
QDate widget_local_playback::selectedDay() const
{
    const QList<QDate> days = m_pCalendar->selectedDates();
    return days.isEmpty() ? QDate() : days.first();
}

// --- searching -------------------------------------------------------------------------------

void widget_local_playback::searchResponse(QString)
{
    // The search field is shown; its requests have no effect on this page.
}

// Marks the days on which at least one checked, permitted channel has records. The old marks go
// first, so with no channel checked, or too many, the calendar ends up without marks.
void widget_local_playback::searchRecFilesByMonth()
{
    m_pCalendar->clearMarks();
    ZKTreeModel *tree = ZKTreeModel::getInstance();
    const QList<ZKGroupChannel *> checked = tree->checkedChannels();
    if (checked.isEmpty() || checked.size() > ZKTreeModel::kMaxCheckedChannels)
        return;
    for (ZKGroupChannel *channel : checked) {
        if (!MediaFileRights::allowsChannelPlayback(channel->ID))
            continue;
        for (const QDate &day : tree->recordDaysOfChannel(channel))
            m_pCalendar->markDate(day);
    }
}

// Empties the file lists in the tree before the bars are reloaded, so a bar that reads its list
// again finds nothing. Panes without a channel are skipped, which is why the search by day clears
// all the bars itself as well.
void widget_local_playback::clearAllRecfiles()
{
    if (ZKTreeModel *tree = ZKTreeModel::instance())
        tree->clearWindowFiles();
    for (int i = 0; i < m_videos.size(); ++i) {
        Widget_local_Playback_Video *pane = m_videos.at(i);
        if (!pane->channel())
            continue;
        m_pTimeCtrl->reloadBarRecords(i);
        pane->releaseIdleChannel();
        pane->setHasFiles(false);
    }
}

// Loads the selected day for the checked channels, one pane per channel from position 0. The
// checks for playing panes and for the selection come before any clearing, so a refusal leaves the
// page as it was.
void widget_local_playback::searchRecFilesByDay()
{
    const std::unique_ptr<ZkSplashScreen> splash = ZkSplashScreen::waitingScreen(uiText(kTextSearching), this);
    m_pBtnSearch->setEnabled(false);
    // Has to run before each return, or the search button would stay disabled.
    auto finish = [&] {
        m_pBtnSearch->setEnabled(true);
        splash->close();
    };
    // Checked before anything is cleared: the playing panes keep their files and bars.
    if (anyPanePlays()) {
        LiveNotice::text(uiText(kTextStopBeforeSearch));
        finish();
        return;
    }
    // A refused selection changes no pane either.
    ZKTreeModel *tree = ZKTreeModel::getInstance();
    const QList<ZKGroupChannel *> checked = tree->checkedChannels();
    if (checked.isEmpty() || checked.size() > m_nMaxVideos) {
        LiveNotice::text(uiText(kTextSelectChannels));
        finish();
        return;
    }
    clearAllRecfiles();
    for (int i = 0; i < m_nMaxVideos; ++i) {
        m_pTimeCtrl->clearBarRecords(i);
        m_videos.at(i)->setHasFiles(false);
    }
    const QDate day = selectedDay();
    // Tested after the clearing, so without a selected day the panes are left empty.
    if (!day.isValid()) {
        finish();
        return;
    }
    int refused = 0;
    // j is the position of both channel and pane. A refused channel leaves its pane empty and
    // later ones do not move up: with three checked and the second refused, panes 0 and 2 are
    // filled.
    for (int j = 0; j < checked.size(); ++j) {
        ZKGroupChannel *channel = checked.at(j);
        if (MediaFileRights::allowsChannelPlayback(channel->ID)) {
            // The files are kept by the pane's own window, which travels with the pane.
            Widget_local_Playback_Video *pane = m_videos.at(j);
            // The bar at position j reads the list of window w. If panes 0 and 3 have been
            // swapped, the first channel loads into window 3 and bar 0 is bound to window 3.
            const int w = pane->windowIndex();
            tree->loadWindowFiles(channel, day, w);
            pane->setChannel(channel);
            const QList<RecordFileItem *> *files = tree->windowFiles(w);
            if (files && !files->isEmpty()) {
                pane->setHasFiles(true);
                m_pTimeCtrl->bindBar(j, w);
            }
        } else {
            ++refused;
        }
    }
    m_pTimeCtrl->fitRulerToRecords();
    if (refused > 0)
        LiveNotice::text(uiText(refused == checked.size() ? kTextAllRefused : kTextSomeRefused));
    // The ticks are used up by the search; the next one needs a new selection.
    tree->clearCheckedChannels();
    finish();
}

// Handles a channel dropped on a pane: ends what that pane plays, loads the selected day into its
// own window and starts playing at once. Refused during synchronous play, for an unknown pane and
// for a channel without the playback right, in each case before anything changes.
void widget_local_playback::searchResponse(ZKGroupChannel *channel, QWidget *widget)
{
    if (m_pSysPlayContext) {
        LiveNotice::text(uiText(kTextDropDuringSync));
        return;
    }
    Widget_local_Playback_Video *pane = nullptr;
    // The widget may be a child inside the pane, so the search climbs the parents until it meets
    // one.
    for (QWidget *w = widget; w && !pane; w = w->parentWidget())
        pane = qobject_cast<Widget_local_Playback_Video *>(w);
    const int index = indexOfPane(pane);
    if (!channel || index < 0)
        return;
    if (!MediaFileRights::allowsChannelPlayback(channel->ID)) {
        LiveNotice::text(uiText(kTextNoLocalPlaybackRight));
        return;
    }
    const int w = pane->windowIndex();
    ZKTreeModel *tree = ZKTreeModel::getInstance();
    if (pane->playHandle()) {
        // The old channel is unchecked here because pane->channel() still names it; setChannel
        // below replaces it.
        pane->progressTimer()->stop();
        tree->uncheckChannelOfWindow(w, pane->channel());
        m_pTimeCtrl->clearBarRecords(index);
        pane->stop();
    }
    pane->setHasFiles(false);
    const QDate day = selectedDay();
    // By now the earlier playback has ended and the pane is marked as having no files, so without
    // a selected day it simply stays stopped.
    if (!day.isValid())
        return;
    tree->addCheckedChannel(channel);
    // Loaded into this pane's own list: the other panes keep theirs.
    tree->loadWindowFiles(channel, day, w);
    pane->setChannel(channel);
    m_pTimeCtrl->bindBar(index, w);
    const QList<RecordFileItem *> *files = tree->windowFiles(w);
    if (files && !files->isEmpty())
        pane->setHasFiles(true);
    m_pTimeCtrl->fitRulerToRecords();
    // With the synchronous box ticked the page's play() takes over in place of the pane's own.
    if (m_CkbSynchronous->isChecked())
        play();
    else
        pane->play(0);
    pane->setSelected(true);
    tree->clearCheckedChannels();
}

// --- keeping the selection in step -----------------------------------------------------------

void widget_local_playback::syncCurrentPlaybackVideo(QModelIndex index)
{
    // Selects the pane that plays the clicked tree row. Groups and channels without a pane
    // deselect the current pane instead; if several panes hold the channel, the first is taken.
    ZKTreeModel *tree = ZKTreeModel::getInstance();
    QObject *object = tree->itemType(index) == ZKTreeModel::ChannelItem ? tree->itemOf(index) : nullptr;
    int found = -1;
    if (object)
        for (int i = 0; i < m_videos.size(); ++i)
            if (m_videos.at(i)->channel() == object) {
                found = i;
                break;
            }
    if (found < 0) {
        if (m_pCurVideo)
            m_pCurVideo->setSelected(false);
        return;
    }
    const int count = m_pCurLayout ? m_pCurLayout->videoCount() : 1;
    if (found < m_nPageStart || found >= m_nPageStart + count) {
        // Turns to the page that contains the pane. With 4 panes to a page and pane 6 found, 6 / 4
        // * 4 gives a start of 4. The index -1 keeps the current layout.
        m_nPageStart = (found / count) * count;
        applyLayout(-1, m_nPageStart, 0);
    }
    m_videos.at(found)->setSelected(true);
}

void widget_local_playback::curIndexChangedRes()
{
    refreshSoundButton();
    syncPlayBackGroupTree(indexOfPane(sender()));
}

// The opposite direction of syncCurrentPlaybackVideo: selects the pane's channel in the tree and
// scrolls to it. A pane without a channel, or one whose channel has no row, clears the selection,
// so the tree does not point at another pane's channel.
void widget_local_playback::syncPlayBackGroupTree(int index)
{
    if (index < 0 || index >= m_videos.size())
        return;
    ZKGroupChannel *channel = m_videos.at(index)->channel();
    if (!channel) {
        m_pTreeView->clearSelection();
        return;
    }
    const QModelIndex row = ZKTreeModel::getInstance()->indexOfChannel(channel);
    if (row.isValid()) {
        m_pTreeView->setCurrentIndex(row);
        m_pTreeView->scrollTo(row, QAbstractItemView::EnsureVisible);
    } else {
        m_pTreeView->clearSelection();
    }
}

void widget_local_playback::profressbarSelected()
{
    const int index = indexOfPane(sender());
    const bool bound = index >= 0 && m_videos.at(index)->channel();
    // A pane without a channel has no bar to select, and -1 is passed for it.
    m_pTimeCtrl->selectBar(bound ? index : -1);
}

void widget_local_playback::updateTimeposForPlayRes(QDateTime playTime)
{
    const int index = indexOfPane(sender());
    if (index < 0 || !playTime.isValid())
        return;
    const WallClock::LocalDay day(selectedDay());
    // The bar takes seconds into the day. With no day selected, the time of day alone is used:
    // 01:02:03 gives 3723.
    m_pTimeCtrl->setBarPlayTime(index, day.isValid() ? int(day.positionOfPlayTime(playTime))
                                                         : playTime.time().msecsSinceStartOfDay() / 1000);
}

// Bar numbers are pane positions, so the index is used directly; a bar whose pane has no channel
// does nothing.
void widget_local_playback::progressbarPressRes(int index)
{
    if (index >= 0 && index < m_videos.size() && m_videos.at(index)->channel())
        m_videos.at(index)->setSelected(true);
}

// Playback stops before the file lists are cleared. The selection is then checked against the new
// user's rights, and only after that are the calendar marks rebuilt, since they are drawn from the
// checked channels.
void widget_local_playback::curUserChangeRes()
{
    stop();
    if (ZKTreeModel *tree = ZKTreeModel::instance()) {
        tree->clearWindowFiles();
        // A selection the previous user left holds nothing this one may not search.
        const QList<ZKGroupChannel *> checked = tree->checkedChannels();
        // One channel without the right drops the whole selection. The loop walks its own copy of
        // the list, so clearing the tree's selection does not disturb it.
        for (const ZKGroupChannel *channel : checked)
            if (!MediaFileRights::allowsChannelPlayback(channel->ID)) {
                tree->clearCheckedChannels();
                break;
            }
    }
    // Nor do the calendar's marks show his days.
    searchRecFilesByMonth();
    applyTreeRights();
    for (int i = 0; i < m_videos.size(); ++i) {
        Widget_local_Playback_Video *pane = m_videos.at(i);
        pane->setHasFiles(false);
        if (pane->channel())
            m_pTimeCtrl->reloadBarRecords(i);
    }
    // Needs at least one pane, which the constructor provides.
    m_videos.first()->setSelected(true);
}

void widget_local_playback::applyTreeRights()
{
    ZKTreeModel *tree = ZKTreeModel::instance();
    // Rows are hidden by the record tree's own row numbers, so this only fits a view that shows
    // that model directly.
    if (!tree || m_pTreeView->model() != tree)
        return;
    const ZKCurUserRight *right = Model_ServiceLocator::curUserRight();
    const bool everything = right && right->isSuperUser();
    auto channelOf = [tree](const QModelIndex &index) {
        return tree->itemType(index) == ZKTreeModel::ChannelItem ? static_cast<const ZKGroupChannel *>(tree->itemOf(index))
                                                                  : nullptr;
    };
    // Every channel of the tree is asked about at once.
    QSet<qint64> ids;
    // A std::function, because a lambda cannot call itself by name when declared with auto.
    std::function<void(const QModelIndex &)> collect = [&](const QModelIndex &parent) {
        for (int row = 0; row < tree->rowCount(parent); ++row) {
            const QModelIndex index = tree->index(row, 0, parent);
            if (const ZKGroupChannel *channel = channelOf(index))
                ids.insert(channel->ID);
            else
                collect(index);
        }
    };
    collect(QModelIndex());
    const QSet<qint64> allowed = MediaFileRights::channelsAllowingPlayback(ids);
    // Returns whether the row is shown: a channel by the right, any other row by its children.
    std::function<bool(const QModelIndex &)> apply = [&](const QModelIndex &parent) {
        bool any = false;
        for (int row = 0; row < tree->rowCount(parent); ++row) {
            const QModelIndex index = tree->index(row, 0, parent);
            bool shown = false;
            if (const ZKGroupChannel *channel = channelOf(index)) {
                shown = everything || allowed.contains(channel->ID);
            } else {
                // The recursion stands first on purpose: with the operands swapped, a super user's
                // groups would skip it and rows hidden for an earlier user would stay hidden. For
                // others a group shows only if something below it does: with channels 5 and 6 and
                // only 6 allowed, the group and 6 are shown.
                shown = apply(index) || everything;
            }
            m_pTreeView->setRowHidden(row, parent, !shown);
            any = any || shown;
        }
        return any;
    };
    apply(QModelIndex());
}

// --- layouts ---------------------------------------------------------------------------------

void widget_local_playback::applyLayout(int layoutIndex, int firstPane, int mode)
{
    // Mode 1 only rearranges: it reuses the grid and leaves each pane's visibility alone. Other
    // modes rebuild the grid and show the panes they place. A layoutIndex of -1 keeps
    // m_pCurLayout, and a real index is looked up only while m_pCurLayout is null, so callers
    // reset it before choosing another layout.
    if (mode != 1) {
        for (int i = 0; i < m_videos.size(); ++i) {
            Widget_local_Playback_Video *pane = m_videos.at(i);
            const bool keep = pane->playObject() && i >= firstPane && i <= firstPane + layoutIndex;
            if (!keep)
                pane->hide();
        }
    }
    auto *grid = qobject_cast<QGridLayout *>(m_pVideos->layout());
    if (mode != 1 || !grid) {
        // A widget accepts a new layout only after its old one is gone. Deleting the layout does
        // not delete the panes in it.
        delete m_pVideos->layout();
        grid = new QGridLayout;
    } else {
        // takeAt hands the item over to the caller, so it is deleted here; the pane inside it
        // lives on.
        while (QLayoutItem *item = grid->takeAt(0))
            delete item;
    }
    grid->setContentsMargins(1, 1, 1, 1);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    if (layoutIndex != -1 && !m_pCurLayout)
        m_pCurLayout = ZKPlayBackVideoScreenLayoutManager::instance()->layout(layoutIndex);
    // Even without a layout to apply, m_pVideos keeps a grid, empty as it is.
    if (!m_pCurLayout) {
        if (!m_pVideos->layout())
            m_pVideos->setLayout(grid);
        return;
    }
    quint8 rows = 0;
    quint8 columns = 0;
    m_pCurLayout->getSize(rows, columns);
    // Panes are handed out in reading order of the top-left cells. In a 3 x 3 grid with a 2 x 2
    // pane at (0, 0), the first goes there with span 2 and the next five to (0, 2), (1, 2), (2,
    // 0), (2, 1) and (2, 2).
    int next = firstPane;
    QList<Widget_local_Playback_Video *> placed;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const int span = m_pCurLayout->cellSpan(r, c);
            if (span == 0)
                continue;
            if (next >= 0 && next < m_videos.size()) {
                grid->addWidget(m_videos.at(next), r, c, span, span);
                placed << m_videos.at(next);
            }
            ++next; // cells after pane 31 stay empty
        }
    // Equal shares for every cell, empty ones included.
    for (int r = 0; r < rows; ++r)
        grid->setRowStretch(r, 1);
    for (int c = 0; c < columns; ++c)
        grid->setColumnStretch(c, 1);
    if (mode != 1)
        for (Widget_local_Playback_Video *pane : std::as_const(placed))
            pane->show();
    // A reused grid is already installed; only a new one has to be set.
    if (m_pVideos->layout() != grid)
        m_pVideos->setLayout(grid);
}

// Returns window indexes, not positions. isHidden() is true only for a pane hidden itself, so the
// result also holds while the whole page is out of sight.
QList<int> widget_local_playback::shownPanes() const
{
    QList<int> shown;
    auto *grid = qobject_cast<QGridLayout *>(m_pVideos->layout());
    if (!grid)
        return shown;
    for (int i = 0; i < grid->count(); ++i)
        if (auto *pane = qobject_cast<Widget_local_Playback_Video *>(grid->itemAt(i)->widget()))
            if (!pane->isHidden())
                shown << pane->windowIndex();
    return shown;
}

// One past the last pane with a channel, so gaps count: channels in panes 0 and 5 give 6. The
// paging methods use it as their end.
int widget_local_playback::usedPaneCount() const
{
    for (int i = int(m_videos.size()) - 1; i >= 0; --i)
        if (m_videos.at(i)->channel())
            return i + 1;
    return 0;
}

void widget_local_playback::layout1Response()
{
    const QPoint corner = m_pBtnLayoutOne->mapToGlobal(QPoint(0, 0));
    // The lift equals the menu's height of 91, so the menu ends where the button begins; change
    // the two together.
    m_pLayoutMenu->setGeometry(corner.x(), corner.y() - kLayoutMenuLift, 126, 91);
    m_pLayoutMenu->show();
}

// Choosing the layout already in use does nothing. Otherwise the view starts again at pane 0, and
// the new layout is also remembered as the one to return to from a single pane.
void widget_local_playback::switchVideoLayout(int index)
{
    if (index == m_nCurLayoutIndex)
        return;
    m_pCurLayout = nullptr;
    m_nCurLayoutIndex = index;
    applyLayout(index, 0, 2);
    m_pLastLayout = m_pCurLayout;
    m_nPageStart = 0;
}

// Goes back to the layout the constructor starts with, index 1 from pane 0; both pointers are
// reset so that the index is looked up afresh.
void widget_local_playback::layout4Response()
{
    m_pCurLayout = nullptr;
    m_pLastLayout = nullptr;
    applyLayout(1, 0, 0);
    m_pLastLayout = m_pCurLayout;
}

void widget_local_playback::setVideoLayout()
{
    layout4Response();
}

// Toggles between one pane and the layout before it, remembered in m_pLastLayout.
void widget_local_playback::mouseDoubleRes()
{
    const int i = indexOfPane(sender());
    if (i < 0)
        return;
    // The chooser's memory is left alone: a later choice of the same layout still applies.
    if (m_pCurLayout == m_pOneLayout) {
        m_pCurLayout = m_pLastLayout;
        const int n = m_pCurLayout ? m_pCurLayout->videoCount() : 1;
        // Returns to the page holding the pane, not to the first one: pane 6 with 4 to a page
        // starts at 4.
        m_nPageStart = (i / n) * n;
        applyLayout(-1, m_nPageStart, 0);
    } else {
        m_pLastLayout = m_pCurLayout;
        m_pCurLayout = m_pOneLayout;
        applyLayout(-1, i, 0);
        // Paging now continues from this pane, one pane at a time.
        m_nPageStart = i;
    }
}

// Does the same toggle for any widget inside a pane, but returns to pane 0. It does not store
// m_pLastLayout and relies on the constructor and switchVideoLayout having kept it equal to the
// layout in use.
void widget_local_playback::switchLayoutMaxOrOneRes(QWidget *widget)
{
    if (!widget)
        return;
    Widget_local_Playback_Video *pane = nullptr;
    for (QWidget *w = widget; w && !pane; w = w->parentWidget())
        pane = qobject_cast<Widget_local_Playback_Video *>(w);
    const int i = indexOfPane(pane);
    if (i < 0)
        return;
    if (m_pCurLayout == m_pOneLayout) {
        m_pCurLayout = m_pLastLayout;
        applyLayout(-1, 0, 0);
    } else {
        m_pCurLayout = m_pOneLayout;
        applyLayout(-1, i, 0);
    }
}

// Pages back through the used panes and wraps to the last page. With 10 used and 4 shown, going
// back from 0 gives -4, which becomes 4 * (9 / 4) = 8. Nothing happens when all used panes fit on
// one page.
void widget_local_playback::OnPreScreen()
{
    const int u = usedPaneCount();
    const int n = m_pCurLayout ? m_pCurLayout->videoCount() : 0;
    if (u == 0 || n == 0 || n >= u)
        return;
    m_nPageStart -= n;
    if (m_nPageStart < 0)
        m_nPageStart = n * ((u - 1) / n);
    applyLayout(-1, m_nPageStart, 0);
}

// Pages forward and wraps to the start: with 10 used and 4 shown, the starts run 0, 4, 8 and then
// 12, which is past the end and becomes 0.
void widget_local_playback::OnNextScreen()
{
    const int u = usedPaneCount();
    const int n = m_pCurLayout ? m_pCurLayout->videoCount() : 0;
    if (u == 0 || n == 0 || n >= u)
        return;
    m_nPageStart += n;
    if (m_nPageStart >= u)
        m_nPageStart = 0;
    applyLayout(-1, m_nPageStart, 0);
}

// Exchanges two panes in m_videos, so from here on their positions differ from their window
// indexes. An unknown pane, or one dropped on itself, changes nothing.
void widget_local_playback::switchVideoFrameRes(Widget_local_Playback_Video *source, Widget_local_Playback_Video *target)
{
    const int b = indexOfPane(source);
    const int c = indexOfPane(target);
    if (b < 0 || c < 0 || b == c)
        return;
    // Each pane keeps its window and so its file list; its bar moves with it.
    m_videos[c] = source;
    m_videos[b] = target;
    // Mode 1 puts the panes into their new cells without hiding or showing any, so a swap does not
    // touch visibility.
    applyLayout(-1, 0, 1);
    m_pTimeCtrl->swapBars(b, c);
}

void widget_local_playback::FullScreen()
{
    m_pVideos->toggleFullScreen();
}
