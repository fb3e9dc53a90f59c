#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QModelIndex>
#include <QPointer>
#include <QTimer>
#include <QVector>
#include <QWidget>

#include <functional>

class PreviewVideoFrame;
class QAction;
class QDropEvent;
class QGridLayout;
class QMenu;
class QMimeData;
class QStackedWidget;
class ZKDevice;
class ZKGroup;
class ZKGroupChannel;
class ZKGroupDevice;
class ZKVideoScreenLayout;
struct MainViewStatus;
struct VideoStatus;

// What the grid asks of the floating control bar of its panes. The grid works without one;
// the control-bar manager implements it and is handed to setControlBars.
class ZKVideoControlBars
{
public:
    virtual ~ZKVideoControlBars() = default;
    virtual void updateButtonStatus() {}
    virtual void hidePtzDialog() {}
    virtual void setSelectedVideo(PreviewVideoFrame *pane) {}
    virtual void openPtzPanel() {}
    virtual void hideControlBar() {}
    // Places the bar on the selected pane again (after a resize of the grid).
    virtual void placeOnSelected() {}
    // Installed as event filter on every pane the grid creates, before the grid itself.
    virtual QObject *paneEventFilter() { return nullptr; }
    // A pane began to show a channel: the bar goes to it when the pointer already rests there.
    virtual void paneShowsChannel(PreviewVideoFrame *pane) {}
};

// The live view's video area: lays out its reusable panes in one of the grid layouts, shows
// one page of them, enlarges one pane, keeps the selection, offers the pane menu and switches
// to full screen.
class ZKVideoScreen : public QWidget
{
    Q_OBJECT
public:
    enum OpenMode { OpenAll = 1, OpenDevice = 2, OpenChannel = 3 };
    static constexpr int kVisibleChannelsCommand = 402;
    static constexpr int kVisibleChannelsSize = 36;
    static constexpr int kVisibleChannelsFlag = 220;
    // Relay-connected devices are shown for this long after the last relay channel opened.
    static constexpr int kRelayLimitMs = 180000;
    static constexpr int kRestoreDelayMs = 600;
    static constexpr int kPaneLimit = 64;
    static constexpr int kWidePaneLimit = 128; // edition flag 8
    static constexpr char kTreeDragFormat[] = "grouptree-drag";
    static constexpr int kPasswordTitleText = 573;
    static constexpr int kPasswordDoneText = 574;
    static constexpr int kPasswordFailText = 575;

    explicit ZKVideoScreen(QWidget *parent = nullptr);
    ~ZKVideoScreen() override;

    // Every live grid alive, in creation order.
    static QList<ZKVideoScreen *> allGrids();

    // The 36-byte visible-channel notice of one device: the record size, then bit n of word
    // n / 32 (from offset 4) for each visible channel number n below 256.
    static QByteArray visibleChannelsPayload(const QList<int> &channelNumbers);

    void setControlBars(ZKVideoControlBars *bars) { m_controlBars = bars; }
    ZKVideoControlBars *controlBars() const { return m_controlBars; }

    int openMode() const { return m_openMode; }
    void setOpenMode(int mode) { m_openMode = mode; }
    QObject *lastDroppedObject() const { return m_lastDropped; }
    void setLastDroppedObject(QObject *object) { m_lastDropped = object; }
    PreviewVideoFrame *selectedVideo() const { return m_selected; }
    ZKVideoScreenLayout *chosenLayout() const { return m_chosen; }
    ZKVideoScreenLayout *displayedLayout() const { return m_displayed; }
    bool isEnlarged() const;
    bool isFullScreenMode() const { return m_fullScreen; }
    int pageStart() const { return m_pageStart; }
    int panesPerPage() const;
    const QVector<PreviewVideoFrame *> &panes() const { return m_panes; }
    // The pane of that index, created when the vector does not reach it yet.
    PreviewVideoFrame *paneAt(int index);
    int lastOpenIndex() const;
    int pageCount() const;
    QMenu *contextMenu() const { return m_menu; }
    QTimer *restoreTimer() { return &m_restoreTimer; }
    QTimer *relayTimer() { return &m_relayTimer; }
    QList<ZKGroupChannel *> &rememberedChannels() { return m_remembered; }
    int soundCount() const { return m_soundCount; }
    // Shows a channel in the pane of that index (the pane is created when needed).
    PreviewVideoFrame *showChannelInPane(int index, ZKGroupChannel *channel);

    void fillViewStatus(MainViewStatus &status) const;

    // Opening channels. The stream a channel opens with: mobile (2) for devices of kinds 3 and
    // 4, else sub (1).
    static int liveStreamCode(const ZKDevice *device);
    // The current user's live-view right and, once the device has reported it, the device's own
    // live permission for the channel, asked at the moment of the action.
    static bool mayViewLive(ZKGroupChannel *channel);
    // The one toast of a device or group opening with failed channels.
    static QString openFailureText(int failedCount, const QString &channelName, bool someOffline,
                                   bool someWithoutRight, bool devicesOffline,
                                   bool noneOpened = false);
    // Drag data of a channel-tree row: the groups model's item ids and this process's mark, also
    // offered as kTreeDragFormat. Reading accepts only data this process made.
    static QMimeData *makeTreeDragData(const QModelIndex &index);
    static bool readTreeDragData(const QMimeData *data, int &kind, qint64 &id);
    int paneLimit() const;
    void openAllGroups();
    // A channel the operator stopped stays closed: it is neither remembered for reopening nor
    // reopened when its device logs in again.
    void forgetOperatorStopped(ZKGroupChannel *channel);
    // Replays a saved page 600 ms later (when "gen/liveviewstatus" is on).
    void setPendingRestore(const MainViewStatus &status);
    bool hasPendingRestore() const { return m_pendingStatus != nullptr; }
    void openChannelInVideo(const VideoStatus &status);
    // Live view and remote playback do not share device connections in the brand edition.
    bool stopRemotePlaybackForPreview();
    // Milliseconds of a monotonic clock for the relay time limit; tests drive their own.
    using Clock = std::function<qint64()>;
    void setRelayClock(Clock clock) { m_relayClock = std::move(clock); }
    bool hasNoOpenedVideo() const { return getOpenedVideoCount() == 0; }
    void muteUnselectedVideos();
    void openOrCloseAllSound(bool close);
    void startOrStopAllRecord(bool stop);
    void setAllStreamCode(int code);

signals:
    void curVideoStatusChanged(PreviewVideoFrame *pane);
    void syncGroupTreeRequest(const QModelIndex &index);
    void updatePageInfoRequest(const QString &text);
    void ChangeScreenLayoutRequest(int chCount);
    void ChangeSoundBtnStatus(bool allOn);

public slots:
    void setLayout(ZKVideoScreenLayout &layout);
    int restoreLayout(int start);
    void restoreLayout();
    void dofullOrRestoreScreen();
    void stopAllPreview();
    void stopCurPreview();
    void nextScreenPage();
    void lastScreenPage();
    void switchRecord();
    void openPtzPanel();
    void startCapture();
    void startOrStopRecord();
    void syncGroupTree();
    void setSelectedVideo(PreviewVideoFrame *pane);
    void maxmizeOrRestoreVideo(bool bIgnoreZeroChn);
    void maxmizeOrRestoreVideo() { maxmizeOrRestoreVideo(false); }
    void doSwitchVideoFrame(PreviewVideoFrame *source, PreviewVideoFrame *target);
    void doPreviewStoped(PreviewVideoFrame *pane);
    void doVideoStatusChanged();
    void updatePageInfo();
    int getOpenedVideoCount() const;
    void openAllVideosSound();
    void closeAllVideosSound();
    void doVideoModeSwicthClicked();
    void StartAllVideoRecord();
    void StopAllVideoRecord();
    void StartAllVideoCapture();
    void MutexStopAllPreview();
    void restoreOpenChannels(int num);
    void openChannel(ZKGroupChannel *channel);
    void openChannels(QList<ZKGroupChannel *> channels, int num, int bsend);
    void openChannels(QList<ZKGroupChannel *> channels, int num) { openChannels(channels, num, true); }
    void openChannels(QList<ZKGroupChannel *> channels) { openChannels(channels, -1, true); }
    void openDeviceRequest(ZKGroupDevice *device, QModelIndex index);
    void openGroupRequest(ZKGroup *group, QModelIndex index);
    void doStopRelayPreview();
    void doRestorePreview();
    void onStopRecord(const QString &text);
    void updateSoundStatus(bool bopen);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    // Where a drag comes from; null for drags from other applications.
    virtual QObject *dropSource(const QDropEvent *event) const;

private:
    bool acceptsTreeDrag(const QDropEvent *event, int *kind = nullptr, qint64 *id = nullptr) const;
    PreviewVideoFrame *visiblePaneAt(const QPoint &position) const;
    void startRelayLimit();
    qint64 relayNow() const;
    void reorderTreeAfterSwap(int target, ZKGroupChannel *a, ZKGroupChannel *b, ZKGroupDevice *d);
    PreviewVideoFrame *createPane();
    void sendVisibleChannels(int start, int end);
    void switchStream(PreviewVideoFrame *pane, int code);
    bool multiSound() const;
    bool flag(int n) const;

    int m_openMode = OpenChannel;
    QPointer<QObject> m_lastDropped;
    PreviewVideoFrame *m_selected = nullptr;
    QStackedWidget *m_parentStack = nullptr;
    ZKVideoScreenLayout *m_chosen = nullptr;
    ZKVideoScreenLayout *m_displayed = nullptr;
    ZKVideoScreenLayout *m_single = nullptr;
    int m_pageStart = 0;
    int m_soundCount = 0;
    QList<ZKGroupChannel *> m_remembered;
    QVector<PreviewVideoFrame *> m_panes;
    ZKVideoControlBars *m_controlBars = nullptr;
    QMenu *m_menu = nullptr;
    QAction *m_stopAction = nullptr;
    QAction *m_captureAction = nullptr;
    QAction *m_recordAction = nullptr;
    QAction *m_switchRecordAction = nullptr;
    QAction *m_ptzAction = nullptr;
    QAction *m_previousAction = nullptr;
    QAction *m_nextAction = nullptr;
    QAction *m_soundOnAction = nullptr;
    QAction *m_soundOffAction = nullptr;
    QAction *m_fullScreenAction = nullptr;
    QAction *m_renderModeAction = nullptr;
    QTimer m_restoreTimer;
    QTimer m_relayTimer;
    MainViewStatus *m_pendingStatus = nullptr;
    // The saved selected channel whose device had not logged in when the layout came back: it is
    // selected when its login opens it, unless the operator picked a pane first.
    QPointer<ZKGroupChannel> m_restoreSelection;
    // The saved pane of each restored channel (by channel ID) whose device had not logged in:
    // its login puts it back there, whatever order the devices answer in.
    QHash<qint64, int> m_savedPanes;
    Clock m_relayClock;
    QElapsedTimer m_relayElapsed;
    qint64 m_lastRelayOpen = 0;
    bool m_relayOpened = false;
    QGridLayout *m_grid = nullptr;
    bool m_fullScreen = false;
};
