/*
 * Shows live channels in a grid of panes, page by page, and carries the actions on them. The panes
 * form one growing list; a layout decides how many make a page, and m_pageStart is the list index
 * of the first one on view. restoreLayout() rebuilds the visible page from these, while
 * updatePageInfo() steps back when the page lies beyond the last open pane. Most actions work on
 * m_selected, which a mouse press on a pane sets through the event filter. After a change the grid
 * tells its control bars, if it has them, and emits signals for the surrounding page.
 */
#include "zkvideoscreen.h"
#include "liveviewicons.h"

#include "mainviewstatus.h"
#include "previewregistry.h"
#include "previewvideo.h"
#include "previewvideoframe.h"
#include "zkliveviewhooks.h"
#include "zkvideoscreenlayout.h"

#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkcuruserright.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "db/zkgroupsmodel.h"
#include "device/sdk/qzkadapter.h"
#include "device/sdk/zkrequests.h"
#include "device/session/zkdevice.h"
#include "localrecord/zklocaldiskinfo.h"

#include <QAction>
#include <QCursor>
#include <QDir>
#include <QGridLayout>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QStackedWidget>
#include <QWindow>

#include <cstring>

namespace {

// Numbers under which uiText() finds the captions and messages of this grid.
constexpr int kTextStop = 563;
constexpr int kTextCapture = 564;
constexpr int kTextRecord = 565;
constexpr int kTextSwitchRecord = 566;
constexpr int kTextPtz = 567;
constexpr int kTextPreviousPartner = 568;
constexpr int kTextPrevious = 569;
constexpr int kTextNext = 570;
constexpr int kTextAllSoundOn = 571;
constexpr int kTextAllSoundOff = 572;
// Takes two arguments, the current page and the number of pages, both counted from 1.
constexpr int kTextPageInfo = 580;
constexpr int kTextStopRecord = 581;
constexpr int kTextExitFullScreen = 582;
constexpr int kTextFullScreen = 583;
constexpr int kTextDiskShort = 8313; // "less than %1 MB are free in %2"

// Stream codes as setMainStream() takes them.
constexpr int kMainStream = 0;
constexpr int kSubStream = 1;

const char kDeselectedSheet[] = "PreviewVideoFrame {background-color: rgb(78,76,87);border: 1px solid rgb(0, 0, 0);}";
// The leading dot limits a sheet to PreviewVideoFrame itself; without it, as in the sheet above,
// subclasses match as well.
const char kUnselectedSheet[] = ".PreviewVideoFrame { border: 1px solid rgb(0, 0, 0); }";
const char kOrangeSheet[] = ".PreviewVideoFrame { border:1px solid rgb(255,153,0); }";
const char kRedSheet[] = ".PreviewVideoFrame { border:1px solid rgb(255,0,0); }";
const char kYellowSheet[] = ".PreviewVideoFrame { border:1px solid rgb(255,255,0); }";

// The channel's own device comes first, its group's device second. Null comes back for a null
// channel or when neither is known.
ZKDevice *deviceOfChannel(ZKGroupChannel *channel)
{
    if (!channel)
        return nullptr;
    if (ZKDevice *d = channel->device())
        return d;
    ZKGroupDevice *gd = channel->groupDevice();
    return gd ? gd->device() : nullptr;
}

QList<ZKVideoScreen *> &gridList()
{
    // Built on first use, so it is ready for a grid however early that is created.
    static QList<ZKVideoScreen *> grids;
    return grids;
}

} // namespace

// Returns a copy, so a caller's loop is not disturbed by a grid that comes or goes meanwhile.
QList<ZKVideoScreen *> ZKVideoScreen::allGrids()
{
    return gridList();
}

ZKVideoScreen::ZKVideoScreen(QWidget *parent) : QWidget(parent)
{
    gridList().append(this);
    ZKLiveViewHooks::ensureInstalled();
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    setAutoFillBackground(true);
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    // The single layout is recognised by its address: isEnlarged() and maxmizeOrRestoreVideo()
    // compare against this very pointer. At the start chosen and displayed are both single, which
    // does not count as enlarged.
    m_single = ZKVideoScreenLayoutManager::instance()->layout(ZKVideoScreenLayoutManager::kSingleLayout);
    m_chosen = m_displayed = m_single;

    const AppConfig *c = AppConfig::instance();
    m_menu = new QMenu(this);
    // Each action belongs to the grid. With inMenu false it is created but gets no place in the
    // context menu.
    auto add = [&](int text, const char *icon, bool inMenu) {
        auto *a = new QAction(skinIcon(icon), uiText(text), this);
        if (inMenu)
            m_menu->addAction(a);
        return a;
    };
    m_stopAction = add(kTextStop, "playback-exit", true);
    // Queued, so the stop runs from the event loop after the menu has finished handling the click.
    connect(m_stopAction, &QAction::triggered, this, &ZKVideoScreen::stopCurPreview, Qt::QueuedConnection);
    m_captureAction = add(kTextCapture, "playback-capture", true);
    connect(m_captureAction, &QAction::triggered, this, &ZKVideoScreen::startCapture);
    m_recordAction = add(kTextRecord, "playback-record", true);
    connect(m_recordAction, &QAction::triggered, this, &ZKVideoScreen::startOrStopRecord);
    m_switchRecordAction = add(kTextSwitchRecord, "switch-record", false);
    m_ptzAction = add(kTextPtz, "playback-ptz", true);
    m_ptzAction->setVisible(!(c && c->flag(18)));
    connect(m_ptzAction, &QAction::triggered, this, &ZKVideoScreen::openPtzPanel);
    m_menu->addSeparator();
    m_previousAction = add(c && c->flag(15) ? kTextPreviousPartner : kTextPrevious, "playback-back", true);
    connect(m_previousAction, &QAction::triggered, this, &ZKVideoScreen::lastScreenPage);
    m_nextAction = add(kTextNext, "playback-forward", true);
    connect(m_nextAction, &QAction::triggered, this, &ZKVideoScreen::nextScreenPage);
    m_soundOnAction = add(kTextAllSoundOn, "playback-sound_on", false);
    connect(m_soundOnAction, &QAction::triggered, this, &ZKVideoScreen::openAllVideosSound);
    m_soundOffAction = add(kTextAllSoundOff, "playback-sound_off", false);
    connect(m_soundOffAction, &QAction::triggered, this, &ZKVideoScreen::closeAllVideosSound);
    m_menu->addSeparator();
    m_fullScreenAction = add(kTextFullScreen, "mainview-fullscreen", true);
    connect(m_fullScreenAction, &QAction::triggered, this, &ZKVideoScreen::dofullOrRestoreScreen);
    m_renderModeAction = new QAction(skinIcon("mainview-fullscreen"), QStringLiteral("Original"), this);
    connect(m_renderModeAction, &QAction::triggered, this, &ZKVideoScreen::doVideoModeSwicthClicked);
    // The disk guard runs on a thread of its own: its request arrives queued.
    if (ZKLocalDiskInfo *guard = ZKLocalDiskInfo::getInstance())
        connect(guard, &ZKLocalDiskInfo::stopRecordRequest, this, &ZKVideoScreen::onStopRecord);

    m_restoreTimer.setSingleShot(true);
    connect(&m_restoreTimer, &QTimer::timeout, this, &ZKVideoScreen::doRestorePreview);
    // Precise: a coarse timer may fire a little early, and the limit is checked on the clock.
    m_relayTimer.setTimerType(Qt::PreciseTimer);
    m_relayTimer.setSingleShot(true);
    connect(&m_relayTimer, &QTimer::timeout, this, &ZKVideoScreen::doStopRelayPreview);
    m_relayElapsed.start();
}

ZKVideoScreen::~ZKVideoScreen()
{
    // Leaves the list first, so code that walks allGrids() while the panes stop does not meet a
    // grid being destroyed.
    gridList().removeAll(this);
    delete m_pendingStatus;
    m_pendingStatus = nullptr;
    // Streams end with the grid; the cells go with it as children.
    for (PreviewVideoFrame *pane : std::as_const(m_panes))
        pane->stop();
}

bool ZKVideoScreen::flag(int n) const
{
    return AppConfig::editionFlag(n);
}

bool ZKVideoScreen::multiSound() const
{
    // Without a configuration the answer is no, and the calls that open or close all sounds do
    // nothing.
    const AppConfig *c = AppConfig::instance();
    return c && c->enableMultiSound.value();
}

bool ZKVideoScreen::isEnlarged() const
{
    // Enlarged means one pane shown in place of a larger chosen layout. A grid whose chosen layout
    // is the single one is never enlarged.
    return m_displayed == m_single && m_chosen != m_single;
}

// At least 1 whatever the layout says, because the page arithmetic divides by it.
int ZKVideoScreen::panesPerPage() const
{
    return m_displayed ? std::max(1, m_displayed->videoCount()) : 1;
}

// A new pane is wired up completely before it joins the list, and it stays hidden until
// restoreLayout() puts it on a page. Its parent is this grid, which eventFilter() checks.
PreviewVideoFrame *ZKVideoScreen::createPane()
{
    auto *pane = new PreviewVideoFrame(this);
    pane->previewVideo()->setGrid(this);
    connect(pane, &PreviewVideoFrame::videoStatusChanged, this, &ZKVideoScreen::doVideoStatusChanged);
    connect(pane, &PreviewVideoFrame::previewStoped, this, &ZKVideoScreen::doPreviewStoped);
    connect(pane, &PreviewVideoFrame::switchVideoFrame, this, &ZKVideoScreen::doSwitchVideoFrame);
    connect(pane, &PreviewVideoFrame::videoSoundChanged, this, &ZKVideoScreen::updateSoundStatus);
    connect(pane, &PreviewVideoFrame::channelShown, this, [this](PreviewVideoFrame *shown) {
        if (m_controlBars)
            m_controlBars->paneShowsChannel(shown);
    });
    if (m_controlBars)
        if (QObject *filter = m_controlBars->paneEventFilter())
            pane->installEventFilter(filter);
    // Qt calls the filter installed last first, so the grid has already moved the selection when
    // the control bars' filter sees the same press.
    pane->installEventFilter(this);
    pane->hide();
    m_panes.append(pane);
    return pane;
}

PreviewVideoFrame *ZKVideoScreen::paneAt(int index)
{
    if (index < 0)
        return nullptr;
    // Fills the list up to the index: asking for pane 5 when two exist creates four. A negative
    // index gives null instead.
    while (m_panes.size() <= index)
        createPane();
    return m_panes[index];
}

PreviewVideoFrame *ZKVideoScreen::showChannelInPane(int index, ZKGroupChannel *channel)
{
    PreviewVideoFrame *pane = paneAt(index);
    if (pane)
        pane->setChannel(channel);
    return pane;
}

// Returns 0 both when nothing is open and when just the first pane is, so callers always have a
// page to work with.
int ZKVideoScreen::lastOpenIndex() const
{
    for (int i = int(m_panes.size()) - 1; i >= 0; --i)
        if (m_panes[i]->channel())
            return i;
    return 0;
}

int ZKVideoScreen::pageCount() const
{
    // With 4 panes per page and pane 9 the last open one, 9 / 4 + 1 gives 3 pages. Empty panes
    // before it count towards the pages.
    return lastOpenIndex() / panesPerPage() + 1;
}

int ZKVideoScreen::getOpenedVideoCount() const
{
    int n = 0;
    for (const PreviewVideoFrame *pane : m_panes)
        n += pane->channel() ? 1 : 0;
    return n;
}

// --- layout and pages ------------------------------------------------------------------------

void ZKVideoScreen::setLayout(ZKVideoScreenLayout &layout)
{
    // Keeps the address, so the layout must outlive its use here. Choosing a layout also ends an
    // enlargement and returns to the first page.
    m_chosen = m_displayed = &layout;
    m_pageStart = 0;
    restoreLayout(0);
    // The selected pane may have fallen off the page; the selection then moves to the first pane.
    if (!m_panes.isEmpty() && m_selected && m_selected->isHidden())
        setSelectedVideo(m_panes.first());
}

// Puts the panes from start onwards into the cells of the displayed layout, creating those still
// lacking. Returns the index after the last one used. Callers set m_pageStart and m_displayed
// beforehand, because the page text and the cells are taken from them.
int ZKVideoScreen::restoreLayout(int start)
{
    start = std::max(0, start);
    for (PreviewVideoFrame *pane : std::as_const(m_panes))
        pane->hide();
    // QWidget does not take a second layout while one is set, so the old one goes first. The panes
    // are children of the grid and survive it.
    delete m_grid;
    m_grid = new QGridLayout;
    m_grid->setContentsMargins(1, 1, 1, 1);
    m_grid->setHorizontalSpacing(0);
    m_grid->setVerticalSpacing(0);
    int i = start;
    const auto cells = m_displayed->panes();
    for (const ZKVideoScreenLayout::Pane &cell : cells) {
        m_grid->addWidget(paneAt(i), cell.row, cell.column, cell.span, cell.span);
        ++i;
    }
    // Equal rows and columns whatever the panes show.
    for (int r = 0; r < m_displayed->rows(); ++r)
        m_grid->setRowStretch(r, 1);
    for (int c = 0; c < m_displayed->columns(); ++c)
        m_grid->setColumnStretch(c, 1);
    // Qualified because this class has a setLayout() of its own, for pane layouts.
    QWidget::setLayout(m_grid);
    updatePageInfo();
    for (int k = start; k < i; ++k)
        m_panes[k]->show();
    sendVisibleChannels(start, i);
    return i;
}

void ZKVideoScreen::restoreLayout()
{
    restoreLayout(m_pageStart);
}

// The block opens with its own size as a 32-bit number, followed by one bit per channel in 32-bit
// words. Channel 37 sets bit 5 of the second word, at offset 4 + 4 * 1 = 8.
QByteArray ZKVideoScreen::visibleChannelsPayload(const QList<int> &channelNumbers)
{
    QByteArray payload(kVisibleChannelsSize, '\0');
    const int32_t size = kVisibleChannelsSize;
    std::memcpy(payload.data(), &size, sizeof size);
    // Bits are set, not added, so a channel shown twice or two banks never spill into others.
    for (int n : channelNumbers) {
        // Numbers outside 0 to 255 are skipped. Channel 255 reaches offset 32, so
        // kVisibleChannelsSize must be at least 36.
        if (n < 0 || n >= 256)
            continue;
        const int offset = 4 + 4 * (n / 32);
        uint32_t word;
        std::memcpy(&word, payload.constData() + offset, sizeof word);
        word |= 1u << (n % 32);
        std::memcpy(payload.data() + offset, &word, sizeof word);
    }
    return payload;
}

void ZKVideoScreen::sendVisibleChannels(int start, int end)
{
    // Two parallel lists: channels[i] holds the channel numbers on view for devices[i]. This way a
    // device gets one request however many of its channels the page shows.
    QList<ZKDevice *> devices;
    QList<QList<int>> channels;
    for (int k = start; k < end && k < m_panes.size(); ++k) {
        ZKGroupChannel *channel = m_panes[k]->channel();
        ZKDevice *device = deviceOfChannel(channel);
        // Covers empty panes as well as channels without a device.
        if (!device)
            continue;
        int at = int(devices.indexOf(device));
        if (at < 0) {
            devices.append(device);
            channels.append(QList<int>());
            at = int(devices.size()) - 1;
        }
        channels[at].append(channel->NO);
    }
    for (int d = 0; d < devices.size(); ++d) {
        ZKDevice *device = devices[d];
        // The record read at login: no device round trip on every page change.
        if (!device->session() || device->devInfo.byte(kVisibleChannelsFlag) == 0)
            continue;
        const QByteArray payload = visibleChannelsPayload(channels[d]);
        RemoteTestRequest request;
        request.commandId = kVisibleChannelsCommand;
        request.data = payload.constData();
        request.length = kVisibleChannelsSize;
        request.timeoutMs = 0;
        request.receiver = this;
        request.userValue = 0;
        // A layout change must not wait for one round trip per device.
        request.noWait = true;
        QZKAdapterRemoteTest(device->session(), &request);
    }
}

void ZKVideoScreen::switchStream(PreviewVideoFrame *pane, int code)
{
    if (pane)
        pane->previewVideo()->setMainStream(code);
}

void ZKVideoScreen::nextScreenPage()
{
    if (m_panes.isEmpty())
        paneAt(0);
    // The first pane of the page being left goes back to the sub stream, so this must happen
    // before m_pageStart moves on.
    if (!flag(18) && m_pageStart < m_panes.size())
        switchStream(m_panes[m_pageStart], kSubStream);
    // With 4 panes per page and pane 9 the last open one, the starts run 0, 4, 8, and then 12
    // exceeds 9 and wraps to 0.
    m_pageStart += panesPerPage();
    if (m_pageStart > lastOpenIndex())
        m_pageStart = 0;
    restoreLayout(m_pageStart);
    // A selected pane that is still on view keeps the selection, and the new page's streams stay
    // as they are. Otherwise its first pane is selected and gets the main stream.
    if (m_selected && !m_selected->isHidden())
        return;
    setSelectedVideo(m_panes[m_pageStart]);
    if (!flag(18))
        switchStream(m_panes[m_pageStart], kMainStream);
}

void ZKVideoScreen::lastScreenPage()
{
    if (m_panes.isEmpty())
        paneAt(0);
    m_pageStart -= panesPerPage();
    // Going back from the first page lands on the last: with pane 9 open and 4 per page, 9 / 4 * 4
    // = 8.
    if (m_pageStart < 0)
        m_pageStart = lastOpenIndex() / panesPerPage() * panesPerPage();
    restoreLayout(m_pageStart);
    if (m_selected && !m_selected->isHidden())
        return;
    setSelectedVideo(m_panes[m_pageStart]);
}

void ZKVideoScreen::updatePageInfo()
{
    const int last = lastOpenIndex();
    const int perPage = panesPerPage();
    // The page has emptied, for example after stops. With start 8, pane 5 the last open one and 4
    // per page, the start becomes 4. It is set before the rebuild, which calls this method again;
    // the new start cannot exceed last, so the nesting ends there.
    if (last < m_pageStart) {
        m_pageStart = last / perPage * perPage;
        restoreLayout(m_pageStart);
        // With nothing open last is 0, and the list may still be empty.
        if (last < m_panes.size())
            setSelectedVideo(m_panes[last]);
        return; // the rebuild told the page already
    }
    emit updatePageInfoRequest(uiText(kTextPageInfo).arg(m_pageStart / perPage + 1).arg(pageCount()));
}

// --- selection -------------------------------------------------------------------------------

void ZKVideoScreen::setSelectedVideo(PreviewVideoFrame *pane)
{
    // Clearing the selection also closes the PTZ dialog, since that works on the selected pane.
    // The tree is left alone, because syncGroupTree() does nothing without a selection.
    if (!pane) {
        if (m_selected) {
            m_selected->setStyleSheet(QString::fromLatin1(kDeselectedSheet));
            m_selected->setSoundFocus(false);
        }
        m_selected = nullptr;
        if (m_controlBars) {
            m_controlBars->hidePtzDialog();
            m_controlBars->setSelectedVideo(nullptr);
        }
        syncGroupTree();
        emit curVideoStatusChanged(nullptr);
        updatePageInfo();
        return;
    }
    // Selecting the same pane again announces it once more, so listeners can catch up with a
    // changed channel, but leaves border and sound focus as they are.
    if (pane == m_selected) {
        syncGroupTree();
        emit curVideoStatusChanged(pane);
        return;
    }
    if (m_selected) {
        m_selected->setStyleSheet(QString::fromLatin1(kUnselectedSheet));
        // The old pane gives up the sound focus before the new one receives it.
        m_selected->setSoundFocus(false);
    }
    if (m_controlBars)
        m_controlBars->setSelectedVideo(pane);
    // Must be set before syncGroupTree() and updatePageInfo(), which both work from the members
    // rather than from the argument.
    m_selected = pane;
    pane->setSoundFocus(true);
    syncGroupTree();
    emit curVideoStatusChanged(pane);
    updatePageInfo();
    if (flag(27)) {
        pane->setStyleSheet(QString::fromLatin1(kOrangeSheet));
    } else {
        // Without flag 27 the border tells how the device is reached: red when its relayMode is
        // not 0, yellow otherwise and for a pane with no device.
        ZKDevice *device = deviceOfChannel(pane->channel());
        if (device && device->relayMode != 0) {
            pane->setStyleSheet(QString::fromLatin1(kRedSheet));
            return;
        }
        pane->setStyleSheet(QString::fromLatin1(kYellowSheet));
    }
    if (pane->isHidden()) {
        const int index = int(m_panes.indexOf(pane));
        if (index >= 0) {
            // Turns to the page that holds the pane: index 10 with 4 per page starts at 8.
            m_pageStart = index / panesPerPage() * panesPerPage();
            restoreLayout(m_pageStart);
        }
    }
}

void ZKVideoScreen::syncGroupTree()
{
    if (!m_selected)
        return;
    // Stays invalid for an empty pane or without a model, and is emitted all the same, so the tree
    // learns that no channel corresponds to the selection.
    QModelIndex index;
    if (ZKGroupChannel *channel = m_selected->channel())
        if (ZKGroupsModel *model = Model_ServiceLocator::groupsModel())
            index = model->indexOfObject(channel);
    emit syncGroupTreeRequest(index);
}

bool ZKVideoScreen::eventFilter(QObject *watched, QEvent *event)
{
    auto *pane = qobject_cast<PreviewVideoFrame *>(watched);
    if (pane && pane->parent() == this) {
        // A double click begins with an ordinary press, so the pane is already selected when
        // maxmizeOrRestoreVideo() acts on the selection. The event is not swallowed here and still
        // reaches the pane.
        if (event->type() == QEvent::MouseButtonPress) {
            m_restoreSelection = nullptr;
            setSelectedVideo(pane);
        }
        else if (event->type() == QEvent::MouseButtonDblClick)
            maxmizeOrRestoreVideo(false);
    }
    return QWidget::eventFilter(watched, event);
}

// --- enlarging -------------------------------------------------------------------------------

void ZKVideoScreen::maxmizeOrRestoreVideo(bool bIgnoreZeroChn)
{
    if (!m_selected)
        return;
    ZKGroupChannel *channel = m_selected->channel();
    // On a device with a zero channel, that channel's pane switches its own mode instead of being
    // enlarged. bIgnoreZeroChn skips this and goes straight to the layout.
    if (!bIgnoreZeroChn && channel && channel->NO == PreviewVideo::kZeroChannelNo) {
        ZKDevice *device = deviceOfChannel(channel);
        if (device && device->hasZeroChannel) {
            m_selected->previewVideo()->switchZeroChannelMode(m_displayed == m_single);
            return;
        }
    }
    if (m_chosen == m_single)
        return;
    // Equal layouts mean the grid is not enlarged yet. An empty pane is not enlarged.
    if (m_displayed == m_chosen) {
        if (!channel)
            return;
        m_displayed = m_single;
        // In the single layout a page is one pane, so the page start is the index of the pane
        // itself.
        m_pageStart = int(m_panes.indexOf(m_selected));
        restoreLayout(m_pageStart);
        if (!flag(18))
            switchStream(m_selected, flag(31) || flag(53) ? kSubStream : kMainStream);
    } else {
        // Has to come first, because panesPerPage() reads the displayed layout. Pane 6, enlarged
        // with start 6, returns to start 6 / 4 * 4 = 4 in a layout of four.
        m_displayed = m_chosen;
        m_pageStart = int(m_panes.indexOf(m_selected)) / panesPerPage() * panesPerPage();
        restoreLayout(m_pageStart);
        if (!flag(18))
            switchStream(m_selected, kSubStream);
    }
    emit curVideoStatusChanged(m_selected);
    if (m_controlBars)
        m_controlBars->updateButtonStatus();
}

// --- stopping and swapping -------------------------------------------------------------------

void ZKVideoScreen::stopAllPreview()
{
    for (PreviewVideoFrame *pane : std::as_const(m_panes)) {
        // The channel is read before stop(), while the pane still holds it.
        forgetOperatorStopped(pane->channel());
        pane->stop();
        pane->previewVideo()->clearEndReason(); // the reasons were seen: the grid starts afresh
    }
    if (m_controlBars)
        m_controlBars->hideControlBar();
    updatePageInfo();
    syncGroupTree();
}

void ZKVideoScreen::stopCurPreview()
{
    // Without a selection nothing is stopped, but the control bar, page text and tree are still
    // brought up to date.
    if (m_selected) {
        forgetOperatorStopped(m_selected->channel());
        m_selected->stop();
        m_selected->previewVideo()->clearEndReason();
    }
    if (m_controlBars)
        m_controlBars->hideControlBar();
    updatePageInfo();
    syncGroupTree();
}

void ZKVideoScreen::doPreviewStoped(PreviewVideoFrame *pane)
{
    updatePageInfo();
    syncGroupTree();
    // Compared after updatePageInfo(), since that call can move the selection.
    if (pane == m_selected)
        emit curVideoStatusChanged(m_selected);
}

void ZKVideoScreen::doVideoStatusChanged()
{
    if (m_controlBars)
        m_controlBars->updateButtonStatus();
    // A pane that stopped recording on its own (a full disk, the disk guard): the page's record
    // button follows the selected pane (the brand edition's, every pane), so it is not left
    // showing a recording.
    auto *pane = qobject_cast<PreviewVideoFrame *>(sender());
    // sender() is null when this is called directly instead of by a signal; then just the control
    // bars are refreshed. For an unselected pane the signal goes out only while it is not
    // recording.
    if (pane && (pane == m_selected || !pane->previewVideo()->isRecording()))
        emit curVideoStatusChanged(m_selected);
}

// --- pane actions ----------------------------------------------------------------------------

void ZKVideoScreen::switchRecord()
{
    if (m_selected)
        m_selected->switchRecord();
}

void ZKVideoScreen::openPtzPanel()
{
    if (m_controlBars)
        m_controlBars->openPtzPanel();
}

void ZKVideoScreen::startCapture()
{
    if (m_selected)
        m_selected->capture();
}

void ZKVideoScreen::startOrStopRecord()
{
    if (!m_selected)
        return;
    // record() works as a toggle, so the control bars and the page are told afterwards, when the
    // new state can be read.
    m_selected->record();
    if (m_controlBars)
        m_controlBars->updateButtonStatus();
    emit curVideoStatusChanged(m_selected);
}

void ZKVideoScreen::StartAllVideoRecord()
{
    // Panes that already record are left out, because record() would end their recording.
    for (PreviewVideoFrame *pane : std::as_const(m_panes))
        if (pane->channel() && !pane->previewVideo()->isRecording())
            pane->record();
    if (m_controlBars)
        m_controlBars->updateButtonStatus();
    emit curVideoStatusChanged(m_selected);
}

void ZKVideoScreen::StopAllVideoRecord()
{
    // The counterpart: the toggle is called just for panes that are recording, so none is started
    // by it.
    for (PreviewVideoFrame *pane : std::as_const(m_panes))
        if (pane->channel() && pane->previewVideo()->isRecording())
            pane->record();
    if (m_controlBars)
        m_controlBars->updateButtonStatus();
    emit curVideoStatusChanged(m_selected);
}

void ZKVideoScreen::StartAllVideoCapture()
{
    for (PreviewVideoFrame *pane : std::as_const(m_panes))
        if (pane->channel())
            pane->capture();
}

void ZKVideoScreen::onStopRecord(const QString &drive)
{
    // The drive serves the message alone. Every recording pane of the grid is stopped with the
    // same reason, whichever drive it writes to.
    const QString reason = uiText(kTextDiskShort).arg(ZKLocalDiskInfo::kStopRecordMB).arg(QDir::toNativeSeparators(drive));
    for (PreviewVideoFrame *pane : std::as_const(m_panes))
        if (pane->previewVideo()->isRecording())
            pane->previewVideo()->stopRecording(reason);
}

void ZKVideoScreen::doVideoModeSwicthClicked()
{
    for (PreviewVideoFrame *pane : std::as_const(m_panes))
        if (pane->channel())
            pane->toggleTrueAspect();
}

// --- sound -----------------------------------------------------------------------------------

void ZKVideoScreen::openAllVideosSound()
{
    if (!multiSound())
        return;
    for (PreviewVideoFrame *pane : std::as_const(m_panes)) {
        if (pane->channel()) {
            pane->setSound(true);
            ++m_soundCount;
        }
    }
    if (m_controlBars)
        m_controlBars->updateButtonStatus();
    emit curVideoStatusChanged(m_selected);
}

void ZKVideoScreen::closeAllVideosSound()
{
    if (!multiSound())
        return;
    m_soundCount = 0;
    for (PreviewVideoFrame *pane : std::as_const(m_panes))
        if (pane->channel())
            pane->setSound(false);
    if (m_controlBars)
        m_controlBars->updateButtonStatus();
    emit curVideoStatusChanged(m_selected);
}

// Keeps a running count of sounding panes and compares it with the open ones. With 4 panes open,
// the fourth sound turned on reports true; turning one off leaves 3 and reports false.
void ZKVideoScreen::updateSoundStatus(bool bopen)
{
    const int open = getOpenedVideoCount();
    if (bopen) {
        ++m_soundCount;
        if (m_soundCount == open)
            emit ChangeSoundBtnStatus(true);
    } else {
        --m_soundCount;
        if (m_soundCount < open)
            emit ChangeSoundBtnStatus(false);
    }
}

void ZKVideoScreen::muteUnselectedVideos()
{
    // Takes away the sound focus, leaving the panes' own sound setting to setSound(). Empty panes
    // are passed over.
    for (PreviewVideoFrame *pane : std::as_const(m_panes))
        if (pane->channel() && pane != m_selected)
            pane->setSoundFocus(false);
}

// The argument is the action to take, not the state wanted: true closes the sounds.
// startOrStopAllRecord() follows the same pattern, with true for stop.
void ZKVideoScreen::openOrCloseAllSound(bool close)
{
    if (close)
        closeAllVideosSound();
    else
        openAllVideosSound();
}

void ZKVideoScreen::startOrStopAllRecord(bool stop)
{
    if (stop)
        StopAllVideoRecord();
    else
        StartAllVideoRecord();
}

void ZKVideoScreen::setAllStreamCode(int code)
{
    for (PreviewVideoFrame *pane : std::as_const(m_panes))
        if (pane->channel())
            pane->previewVideo()->setMainStream(code);
}

void ZKVideoScreen::fillViewStatus(MainViewStatus &status) const
{
    // While enlarged, the begin index stored next is the pane's own index rather than the start of
    // a page in the chosen layout.
    status.isScreenEnlarge = isEnlarged();
    status.screenBeginIndex = m_pageStart;
    for (int i = 0; i < m_panes.size(); ++i) {
        ZKGroupChannel *channel = m_panes[i]->channel();
        if (!channel)
            continue;
        VideoStatus v;
        v.groupChannelID = channel->ID;
        // The place in the whole list, not on the page. Empty panes are skipped, so open panes 0
        // and 3 give two entries with the indexes 0 and 3.
        v.videoIndex = i;
        v.isCurSelected = m_panes[i] == m_selected;
        const PreviewVideo *video = getPreviewVideoByChannel(channel);
        v.isSoundOn = video && video->isSoundOn();
        status.videos.append(v);
    }
}

// --- menu, keys and full screen --------------------------------------------------------------

void ZKVideoScreen::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::RightButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The menu concerns the selected pane, not the position of the click.
    ZKGroupChannel *channel = m_selected ? m_selected->channel() : nullptr;
    if (channel) {
        m_stopAction->setEnabled(true);
        const PreviewVideo *video = getPreviewVideoByChannel(channel);
        // A channel without a registered video gets no menu.
        if (!video)
            return;
        const bool recording = video->isRecording();
        // One entry serves both directions, so its caption and icon are set anew each time the
        // menu opens.
        m_recordAction->setText(uiText(recording ? kTextStopRecord : kTextRecord));
        m_recordAction->setIcon(skinIcon(recording ? "playback-record_r" : "playback-record"));
        m_switchRecordAction->setEnabled(recording);
        // Usable without the right as well: the pane then says which right is lacking.
        const bool live = channel->liveState() == ZKGroupChannel::StateStreaming;
        m_captureAction->setEnabled(live);
        m_recordAction->setEnabled(live);
        m_ptzAction->setEnabled(live);
    } else {
        // Without a channel the pane actions are greyed out; paging and full screen stay usable.
        for (QAction *a : {m_stopAction, m_recordAction, m_captureAction, m_switchRecordAction, m_ptzAction})
            a->setEnabled(false);
    }
    m_soundOnAction->setEnabled(multiSound());
    m_soundOffAction->setEnabled(multiSound());
    m_fullScreenAction->setText(uiText(m_fullScreen ? kTextExitFullScreen : kTextFullScreen));
    // popup() returns at once, so the streams' events go on being handled while the menu is open.
    m_menu->popup(event->globalPosition().toPoint());
}

void ZKVideoScreen::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        dofullOrRestoreScreen();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ZKVideoScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The control bars lie over the selected pane and must follow when its size changes.
    if (m_controlBars)
        m_controlBars->placeOnSelected();
}

void ZKVideoScreen::dofullOrRestoreScreen()
{
    // Remembered on the first call, because in full screen the grid has no parent to find the
    // stack by. A grid outside a stack cannot go full screen.
    if (!m_parentStack)
        m_parentStack = qobject_cast<QStackedWidget *>(parentWidget());
    if (!m_parentStack)
        return;
    QWidget *host = m_parentStack->window();
    if (!m_fullScreen) {
        // Taken out of the stack before it becomes a window; removeWidget() does not delete it.
        m_parentStack->removeWidget(this);
        // A window of its own on the screen under the mouse; the page's window steps aside.
        setParent(nullptr);
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        host->hide();
        if (QScreen *screen = QGuiApplication::screenAt(QCursor::pos())) {
            // Forces the native window into being; before that windowHandle() may be null and the
            // screen could not be set.
            winId();
            if (QWindow *w = windowHandle())
                w->setScreen(screen);
            move(screen->geometry().topLeft());
        }
        showFullScreen();
        setFocus();
        m_fullScreen = true;
    } else {
        // Leaves the full screen state while still a window, then becomes a plain widget again.
        showNormal();
        setWindowFlags(Qt::Widget);
        m_parentStack->addWidget(this);
        // addWidget() appends the grid without bringing it to the front, so it has to be made the
        // current page. The host window is shown once the grid is back in place.
        m_parentStack->setCurrentWidget(this);
        host->show();
        m_fullScreen = false;
    }
    m_fullScreenAction->setText(uiText(m_fullScreen ? kTextExitFullScreen : kTextFullScreen));
}
