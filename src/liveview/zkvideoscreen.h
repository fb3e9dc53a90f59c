#pragma once

#include <QList>
#include <QModelIndex>
#include <QPointer>
#include <QTimer>
#include <QVector>
#include <QWidget>

class PreviewVideoFrame;
class QAction;
class QGridLayout;
class QMenu;
class QStackedWidget;
class ZKGroupChannel;
class ZKVideoScreenLayout;
struct MainViewStatus;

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
    void onStopRecord(const QString &text);
    void updateSoundStatus(bool bopen);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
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
    QGridLayout *m_grid = nullptr;
    bool m_fullScreen = false;
};
