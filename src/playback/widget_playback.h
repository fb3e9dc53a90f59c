#pragma once

#include "device/sdk/zkrequests.h"

#include <QDate>
#include <QFrame>
#include <QModelIndex>
#include <QPointer>
#include <QVector>

class QCheckBox;
class QComboBox;
class QEvent;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTimer;
class QVBoxLayout;
class QToolButton;
class QZKFactory;
class Widget_Playback_TimeCtrl;
class Widget_Playback_Video;
class Widget_Playback_Videos;
class Widget_SearchBox;
class ZKDevice;
class ZKGroupChannel;
class ZkCalendar;
class ZkComboBox;
class ZkTreeView;

using QPlayHandle = int;

// The remote playback page ("playback"): the channels ticked in the device tree are searched on
// their devices for the days of the shown month that hold recordings and for the recordings of
// one day, one channel per cell; the cells then play each on their own or, for the channels of
// one device, in step under one shared player. Page-wide speed, seeking from the time line,
// layouts of 1 to 16 cells, full screen and sound.
class Widget_Playback : public QFrame
{
    Q_OBJECT
public:
    // Texts.
    static constexpr int kTextStreamType = 1275;
    static constexpr int kTextFileType = 1084;
    static constexpr int kTextSynchronous = 1092;
    static constexpr int kTextSearch = 1093;
    static constexpr int kTextDropDuringSync = 1094;
    static constexpr int kTextNothingFound = 1095;
    static constexpr int kTextWindow = 1096;
    static constexpr int kTextPasswordTitle = 1108;
    static constexpr int kTextPasswordChanged = 1109;
    static constexpr int kTextPasswordNotChanged = 1110;
    static constexpr int kTextChannelCount = 1111;
    static constexpr int kTextOthersNothingFound = 1112;
    static constexpr int kTextDeviceOffline = 1113;
    static constexpr int kTextTwoDevices = 1114;
    static constexpr int kTextNoPlaybackRight = 8002;     // one dropped channel
    static constexpr int kTextNoPlaybackRightList = 8003; // "%1": the refused channel numbers
    static constexpr int kTextStopBeforeSearch = 3820;
    static constexpr int kTextSyncStartFailed = 3821;

    // Record-search query types and result colours.
    static constexpr int kQueryDay = 101;
    static constexpr int kQueryMonth = 102;
    // Channels a month query can name: 0 to 31 in its mask, then ten more mask words.
    static constexpr int kMonthQueryChannels = 32 + 10 * 32;
    static QRgb segmentColour(int recordType);
    // The record search of a month (all record types) for one channel, or of a day for one
    // channel; false, and nothing built, for a channel a month query cannot name.
    static bool buildMonthQuery(int channelNo, const QDate &month, QObject *page, RecordQueryRequest *query);
    static void buildDayQuery(int channelNo, const QDate &day, int recordTypeMask, int streamType, QObject *page,
                              RecordQueryRequest *query);

    // The page-wide speed steps of synchronous playback: the mode after Forward and Back, and
    // whether the step raises the device's speed request.
    static int syncFastMode(int mode, bool *raise);
    static int syncSlowMode(int mode, bool *raise);
    // The extra value a synchronous play-mode request carries.
    static int syncSpeedValue(int mode, bool raise, int speedCtrlKind);
    static QString speedText(int mode);
    // Layout codes: the grid, the size of its big cells (0 none) and how many cells it shows;
    // false for a code that is not one.
    static bool layoutOf(int code, int *rows, int *columns, int *bigCell, int *cells);

    explicit Widget_Playback(QWidget *parent = nullptr);
    ~Widget_Playback() override;

    // Every playback page that exists, in creation order.
    static QList<Widget_Playback *> allPages();

    // For the rest of the console.
    Q_INVOKABLE bool isPlaying() const;
    Q_INVOKABLE void stopAllPlayback();
    void stopChannelPlayback(ZKGroupChannel *channel);
    // A switch of user: whether the page plays or downloads anything of the previous user, and
    // forgetting all of it (playback, downloads, search results) so the next user starts empty.
    bool hasOpenChannels() const;
    void forgetUser();
    QWidget *ownerWindow() const { return m_pOwnerWindow; }
    Q_INVOKABLE void setOwnerWindow(QWidget *window);
    const QVector<Widget_Playback_Video *> &videos() const { return m_vecVideos; }
    void updateStreamTypeVisible();

    // What tests and the gallery look at.
    Widget_Playback_Video *currentVideo() const { return m_pCurVideo; }
    Widget_Playback_TimeCtrl *timeCtrl() const { return m_pTimeCtrl; }
    Widget_Playback_Videos *grid() const { return m_pVideos; }
    ZkCalendar *calendar() const { return m_pCalendar; }
    ZkTreeView *treeView() const { return m_pTreeView; }
    QComboBox *streamTypeCombo() const { return m_pCbStreamType; }
    ZkComboBox *fileTypeCombo() const { return m_pCbFileType; }
    QCheckBox *synchronousCheck() const { return m_CkbSynchronous; }
    QPushButton *searchButton() const { return m_pBtnSearch; }
    QToolButton *button(const QString &objectName) const;
    QLabel *speedLabel() const { return m_pLbSpeed; }
    int showType() const { return m_nShowType; }
    int windowCount() const { return m_nWndCount; }
    int searchWindow() const { return m_nSearchWnd; }
    bool isSysPlay() const { return m_bSysPlay; }
    bool isSyncRunning() const { return m_pSysPlayRecord != nullptr; }
    int sysPlayMode() const { return m_nSysPlayMode; }
    int sysWindow() const { return m_nSysWnd; }
    int speedCtrlKind() const { return m_nSpeedCtrlKind; }
    bool allSoundOn() const { return m_bAllSoundOn; }
    PlayContext *sysPlayRecord() const { return m_pSysPlayRecord; }

public slots:
    void searchRecFilesByMonth();
    void searchRecFilesByDay();
    bool searchDayRecords(ZKGroupChannel *channel, const QDate *day);
    void searchResponse(ZKGroupChannel *channel, QWidget *widget);
    void searchResponse(QString text);
    void clearAllRecfiles();
    void curIndexChangedRes();
    void syncPlayBackGroupTree();
    void syncCurrentPlaybackVideo(const QModelIndex &index);

    void play();
    void pause();
    void stop();
    void fast();
    void slow();
    void sound();
    void sysCheckChanged(int state);
    void changePlayPos(QTime time, int wndIndex);
    void changeSysPointerTimer();
    void playStatusChangeRes(bool playing);
    void filePlayEndRes();
    void soundStateChangedRes();
    void updateSpeedStatus(int mode, bool synchronous);
    void openAllChannelsSound();
    void closeAllChannelsSound();

    int setVideoLayout(int showType);
    void layout1Response();
    void layout4Response();
    void layout9Response();
    void layout16Response();
    void mouseDoubleRes();
    void FullScreen();

protected:
    bool event(QEvent *event) override;
    void customEvent(QEvent *event) override;

private:
    void showSpeedOfPlayingCell();
    void buildForm();
    void fillCombos();
    void applyIconsAndTexts();
    bool deviceGate(ZKDevice *device) const;
    // The shared forced password change for a device that must get a new one; true when it ran
    // (the search ends there).
    bool interceptPasswordChange(ZKDevice *device);
    // Whether the operator and the device allow playback of the channel.
    bool playbackAllowed(ZKGroupChannel *channel) const;
    void updatePlayButtons(int mode, bool synchronous);
    void updateSoundButton();
    void sendSyncPlayMode(int mode, int value);
    void stopLivePreviewForPlayback();
    bool anyCellPlays() const;
    int cellIndexOf(QWidget *widget) const;
    QDate selectedDay() const;
    void handleResult(int type, const QByteArray &payload, int row);
    void setButtonIcon(QToolButton *button, const QString &icon);

    Widget_Playback_Video *m_pCurVideo = nullptr;
    ZkTreeView *m_pTreeView = nullptr;
    Widget_Playback_Videos *m_pVideos = nullptr;
    QVector<Widget_Playback_Video *> m_vecVideos;
    Widget_Playback_TimeCtrl *m_pTimeCtrl = nullptr;
    Widget_SearchBox *m_pSearchBox = nullptr;
    ZkCalendar *m_pCalendar = nullptr;
    int m_nSearchWnd = 0;

    // Synchronous playback.
    QPointer<ZKDevice> m_pSysDevice; // the tree may delete it while the cells play together
    QPointer<QWidget> m_pOwnerWindow;
    bool m_bSysPlay = false;
    PlayContext *m_pSysPlayRecord = nullptr;
    int m_nSysPlayMode = 2;
    QZKFactory *m_pSysSession = nullptr;
    int m_nSysWnd = -1;
    int m_nSpeedCtrlKind = 0;
    QTimer *m_pPointerTimer = nullptr;
    // The day of the running synchronous playback, kept by value: the calendar may move on.
    QDate m_sysDate;

    int m_nWndCount = 4;
    int m_nShowType = 0;
    int m_nLastShowType = -1;
    int m_nSingleWnd = -1;
    bool m_bAllSoundOn = false;

    // The form.
    QFrame *m_pLayoutLeft = nullptr;
    QVBoxLayout *m_pLeftBox = nullptr;
    QVBoxLayout *m_pLayoutRight = nullptr;
    QLabel *m_pLbStreamType = nullptr;
    QComboBox *m_pCbStreamType = nullptr;
    QLabel *m_pLbFileType = nullptr;
    ZkComboBox *m_pCbFileType = nullptr;
    QCheckBox *m_CkbSynchronous = nullptr;
    QPushButton *m_pBtnSearch = nullptr;
    QStackedWidget *m_pVideosStackedWidget = nullptr;
    QFrame *m_pControlBar = nullptr;
    QToolButton *m_pBtnPlay = nullptr;
    QToolButton *m_pBtnPause = nullptr;
    QToolButton *m_pBtnStop = nullptr;
    QToolButton *m_pBtnBack = nullptr;
    QToolButton *m_pBtnForward = nullptr;
    QToolButton *m_pBtnFullScreen = nullptr;
    QToolButton *m_pBtnLayoutOne = nullptr;
    QToolButton *m_pBtnLayoutTwo = nullptr;
    QToolButton *m_pBtnLayout9 = nullptr;
    QToolButton *m_pBtnLayout16 = nullptr;
    QToolButton *m_pBtnSound = nullptr;
    QLabel *m_pLbSpeed = nullptr;
};
