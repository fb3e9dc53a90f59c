#pragma once

#include <QFrame>
#include <QList>
#include <QModelIndex>
#include <QTime>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTimer;
class QToolButton;
class QVBoxLayout;
class QZKFactory;
class Widget_Local_Playback_Videos;
class Widget_SearchBox;
class Widget_local_Playback_Video;
class Widget_local_playback_layoutMenu;
class ZKGroupChannel;
class ZKVideoScreenLayout;
class ZkCalendar;
class ZkComboBox;
class ZkTreeView;
class ZKLoaclPlayBackDelege;
class widget_Localplayback_timectrl;
struct PlayContext;

// The local playback page ("localplayback"): the channels with recordings on this PC, days
// with recordings marked in the calendar, a day's files of the checked channels put into up to
// 32 panes in 12 layouts, played each on its own or in step under one master clock, with a
// zoomable ruler over one record bar per pane.
class widget_local_playback : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kTextFileType = 1084;
    static constexpr int kTextContinuous = 1086;
    static constexpr int kTextSynchronous = 1092;
    static constexpr int kTextSearch = 1093;
    static constexpr int kTextSearching = 883;
    static constexpr int kTextDropDuringSync = 1391;
    static constexpr int kTextSelectChannels = 1400;
    static constexpr int kTextAllRefused = 1401;
    static constexpr int kTextSomeRefused = 1402;
    static constexpr int kTextStopBeforeSearch = 3940;
    static constexpr int kTextSyncStartFailed = 3941;
    static constexpr int kTextNoLocalPlaybackRight = 8700;
    static constexpr int kMaxVideos = 32;
    static constexpr int kLocalPlayer = 256;

    explicit widget_local_playback(QWidget *parent = nullptr);
    ~widget_local_playback() override;

    // Every page now open (one per main-window tab at most), for the hooks.
    static QList<widget_local_playback *> allPages();

    QWidget *parentWindow() const { return m_pParentWindow; }
    void setParentWindow(QWidget *window) { m_pParentWindow = window; }
    Q_INVOKABLE bool isVideosFullScreen() const;
    bool isPlaying() const;
    void stopAll();
    void stopChannel(ZKGroupChannel *channel);

    // Layout operations.
    void applyLayout(int layoutIndex, int firstPane, int mode);
    int usedPaneCount() const;

    // What tests and the gallery look at.
    const QList<Widget_local_Playback_Video *> &videos() const { return m_videos; }
    Widget_local_Playback_Video *currentVideo() const { return m_pCurVideo; }
    widget_Localplayback_timectrl *timeCtrl() const { return m_pTimeCtrl; }
    Widget_Local_Playback_Videos *grid() const { return m_pVideos; }
    Widget_local_playback_layoutMenu *layoutMenu() const { return m_pLayoutMenu; }
    ZkCalendar *calendar() const { return m_pCalendar; }
    ZkTreeView *treeView() const { return m_pTreeView; }
    QCheckBox *synchronousBox() const { return m_CkbSynchronous; }
    QPushButton *searchButton() const { return m_pBtnSearch; }
    QToolButton *controlButton(const QString &objectName) const;
    QLabel *speedLabel() const { return m_pSpeed; }
    ZKVideoScreenLayout *currentLayout() const { return m_pCurLayout; }
    int pageStart() const { return m_nPageStart; }
    int currentLayoutIndex() const { return m_nCurLayoutIndex; }
    // Window indexes of the panes on show, in grid order.
    QList<int> shownPanes() const;
    bool synchronousFlag() const { return m_bSysPlay; }
    PlayContext *masterContext() const { return m_pSysPlayContext; }
    QZKFactory *masterSession() const { return m_pSysSession; }
    int masterWindow() const { return m_nSysWndIndex; }
    int synchronousSpeed() const { return m_nSysSpeed; }
    bool synchronousTimerRunning() const;

    // The speed label of a play-mode code.
    static QString speedText(int mode);

public slots:
    void searchResponse(QString text);
    void searchResponse(ZKGroupChannel *channel, QWidget *widget);
    void clearAllRecfiles();
    void searchRecFilesByMonth();
    void searchRecFilesByDay();
    void syncCurrentPlaybackVideo(QModelIndex index);
    void curIndexChangedRes();
    void syncPlayBackGroupTree(int index);
    void profressbarSelected();
    void updateTimeposForPlayRes(QDateTime playTime);
    void progressbarPressRes(int index);
    void curUserChangeRes();

    // Controls and synchronous playback.
    void play();
    void pause();
    void stop();
    void fast();
    void slow();
    void sound();
    void sysCheckChanged(int state);
    void changeSysPointerTimer();
    // A seek to a position of the listed day (either pass of an hour the clock repeated).
    void changePlayPos(int position, int wndIndex);
    void playStatusChangeRes(bool bPlay);
    void filePlayEndRes();
    void soundStateChangedRes();
    void updateSpeedStatus(int mode, bool bSysPlay);
    void openAllChannelsSound();

    // Layouts.
    void FullScreen();
    void setVideoLayout();
    void layout1Response();
    void layout4Response();
    void mouseDoubleRes();
    void switchLayoutMaxOrOneRes(QWidget *widget);
    void switchVideoLayout(int index);
    void switchVideoFrameRes(Widget_local_Playback_Video *source, Widget_local_Playback_Video *target);
    void OnPreScreen();
    void OnNextScreen();

private:
    void showSpeedOfPlayingPane();
    void setupUi();
    void initButtons();
    void updateControlButtons(int mode, bool sync);
    void refreshSoundButton();
    void setControlsEnabled(bool play, bool pause, bool rest);
    int indexOfPane(const QObject *object) const;
    bool anyPanePlays() const;
    QDate selectedDay() const;
    void startSynchronous();
    void stopSynchronous();
    // Hides the channels the user may not play back here, and the devices and groups left
    // without one.
    void applyTreeRights();

    // Form.
    QHBoxLayout *m_pHorizontalLayout = nullptr;
    QFrame *m_pLayoutLeft = nullptr;
    QVBoxLayout *m_pVerticalLayout2 = nullptr;
    QVBoxLayout *m_pVerticalLayout = nullptr;
    QLabel *m_pLbFileType = nullptr;
    ZkComboBox *m_pCbFileType = nullptr;
    QCheckBox *m_CkbSynchronous = nullptr;
    QPushButton *m_pBtnSearch = nullptr;
    QVBoxLayout *m_pLayoutRight = nullptr;
    QStackedWidget *m_pVideosStackedWidget = nullptr;
    QFrame *m_pControlBar = nullptr;
    QToolButton *m_pBtnPlay = nullptr;
    QToolButton *m_pBtnPause = nullptr;
    QToolButton *m_pBtnStop = nullptr;
    QToolButton *m_pBtnBack = nullptr;
    QToolButton *m_pBtnForward = nullptr;
    QToolButton *m_pBtnFullScreen = nullptr;
    QToolButton *m_pBtnLayoutOne = nullptr;
    QToolButton *m_pBtnSound = nullptr;
    QLabel *m_pSpeed = nullptr;

    Widget_local_Playback_Video *m_pCurVideo = nullptr;
    ZkTreeView *m_pTreeView = nullptr;
    ZKLoaclPlayBackDelege *m_pDelegate = nullptr;
    Widget_Local_Playback_Videos *m_pVideos = nullptr;
    QList<Widget_local_Playback_Video *> m_videos;
    widget_Localplayback_timectrl *m_pTimeCtrl = nullptr;
    Widget_local_playback_layoutMenu *m_pLayoutMenu = nullptr;
    Widget_SearchBox *m_pSearchBox = nullptr;
    ZkCalendar *m_pCalendar = nullptr;
    QWidget *m_pParentWindow = nullptr;
    int m_nMaxVideos = kMaxVideos;

    bool m_bSysPlay = false;
    PlayContext *m_pSysPlayContext = nullptr;
    QZKFactory *m_pSysSession = nullptr;
    int m_nSysSpeed = 2;
    int m_nSysWndIndex = -1;
    QTimer *m_pSysTimer = nullptr;

    ZKVideoScreenLayout *m_pCurLayout = nullptr;
    ZKVideoScreenLayout *m_pLastLayout = nullptr;
    ZKVideoScreenLayout *m_pOneLayout = nullptr;
    int m_nCurLayoutIndex = -1;
    int m_nPageStart = 0;
};
