#pragma once

#include <QDateTime>
#include <QFrame>
#include <QPointer>
#include <QPoint>
#include <QRect>

#include "db/zkrightactions.h"

#include <mutex>

class QAction;
class QMenu;
class QRecordErrorEvent;
class QTimer;
class QToolButton;
class QZKFactory;
class Widget_Video;
class Widget_Video_Controlbar;
using Widget_LocalVideo_Controlbar = Widget_Video_Controlbar;
class ZKGroupChannel;
class widget_Localplayback_timectrl;
struct ChannelFileList;

using QPlayHandle = int;

// One pane of the local playback page: plays one channel's record files of the chosen day as
// one time line, on its own or joined to the page's synchronous master, with pause, single
// frames, four slow and four fast speeds, digital zoom, capture, clip recording and sound; its
// record bar follows the played time while it plays on its own.
class Widget_local_Playback_Video : public QFrame
{
    Q_OBJECT
public:
    enum PlayMode {
        ModeNormal = 1,
        ModeStopped = 2,
        ModePause = 3,
        ModeSlow2 = 4,
        ModeSlow16 = 7,
        ModeFast2 = 16,
        ModeFast16 = 19,
        ModeSingle = 48,
    };
    static constexpr const char *kDragFormat = "Local-preview-video-drag";
    // A path the play SDK takes: 259 bytes of UTF-8 and the terminating zero.
    static constexpr int kPathBytes = 260;

    // The speed steps of the panes and of synchronous playback.
    static int fastModeAfter(int mode);
    static int slowModeAfter(int mode);

    Widget_local_Playback_Video(QWidget *page, Widget_local_Playback_Video **currentVideo,
                                widget_Localplayback_timectrl *timeCtrl);
    ~Widget_local_Playback_Video() override;

    void setChannel(ZKGroupChannel *channel);
    void releaseIdleChannel();
    void setWindowIndex(int index) { m_nWndIndex = index; }
    int windowIndex() const { return m_nWndIndex; }
    void setHasFiles(bool has);
    bool hasFiles() const { return m_bHasFiles; }
    void seekTo(const QDateTime &time);
    void emitPlayTime(const QDateTime &time);
    void updatePlayControls(int mode, bool sysPlay);

    ZKGroupChannel *channel() const;
    int playHandle() const { return m_nPlayHandle; }
    QZKFactory *playObject() const { return m_pPlayObject; }
    QTimer *progressTimer() const { return m_pTimer; }
    bool isSoundOn() const { return m_bSoundOn; }
    bool holdsSound() const { return m_bHoldsSound; }
    bool isSynchronous() const { return m_bSysPlay; }
    bool isRecording() const { return m_bRecording; }
    bool isZoom() const { return m_bZoom; }
    int playMode() const { return m_nPlayMode; }
    int sdkType() const { return m_nSdkType; }
    QString recordFile() const { return m_strRecordFile; }
    QRect zoomRect() const { return m_rcZoom; }
    Widget_Video *videoSurface() const { return m_pVideo; }
    Widget_LocalVideo_Controlbar *controlBar() const { return m_pControlBar; }
    QMenu *contextMenu() const { return m_pMenu; }
    QToolButton *button(const QString &name) const;
    QAction *action(const QString &name) const;

    // The capture request of the play SDK: path at byte 8, window index at 276, 256 at 280;
    // false when the path does not fit.
    static bool fillCaptureRequest(void *request, int size, const QString &path, int windowIndex);
    // The clip request: 1 at byte 0, 256 at 8, the clip at 16 and its picture at 276.
    static bool fillRecordRequest(void *request, int size, const QString &path, const QString &picture, int kind);

signals:
    void playStatusChanged(bool bPlay);
    void mouseDoubleClickSignal();
    void curIndexChanged();
    void videoSelected2profressbarSel();
    void filePlayEnd();
    void soundStateChanged();
    void speedStatusChanged(int mode, bool bSysPlay);
    void switchVideoFrame(Widget_local_Playback_Video *source, Widget_local_Playback_Video *target);
    // The player's time (the listed day's time line, WallClock::LocalDay).
    void updateTimeposForPlay(QDateTime playTime);

public slots:
    void play(QPlayHandle sysPlayID);
    void play();
    void pause();
    void stop();
    void fast();
    void slow();
    void single();
    void zoom();
    void capture();
    void record();
    void sound();
    void SetTitelTime();
    void setSoundValue(int value);
    void closeSound();
    void openSound();
    void openSoundSwitchVideo();
    void closeSoundSwitchVideo();
    void setSelected(bool bSelect);
    void setSelected();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void customEvent(QEvent *event) override;
    void recordFileFailed(const QRecordErrorEvent *failure);
    QString channelTitle() const;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void buildForm();
    QToolButton *makeButton(const QString &name, const QString &icon, int iconSize, int tip);
    QAction *makeAction(const QString &name, const QString &icon, int text);
    void setMode(int mode);
    // The player's time, and the wall clock of the moment it plays.
    QDateTime playerTime() const;
    QDateTime currentPlayTime() const;
    bool pageFullScreen() const;
    // Whether the user may take the action on the pane's channel; when not, says which right he lacks.
    bool allowed(ZKRights::Action action) const;
    void endZoomDrag();
    static void zoomDrawCallback(void *painter, int width, int height, void *user, int x, int y);
    Widget_local_Playback_Video *paneOfDrag(const QObject *source) const;

    QRect m_rcRubber{0, 0, -1, -1};
    QRect m_rcZoom{0, 0, -1, -1};
    Widget_local_Playback_Video **m_ppCurVideo = nullptr;
    widget_Localplayback_timectrl *m_pTimeCtrl = nullptr;
    QWidget *m_pPage = nullptr;
    int m_nPlayMode = ModeStopped;
    bool m_bSysPlay = false;
    bool m_bRecording = false;
    int m_nSdkType = -1;
    bool m_bMoved = false;
    QMenu *m_pMenu = nullptr;
    bool m_bHasFiles = false;
    QZKFactory *m_pPlayObject = nullptr;
    int m_nPlayHandle = 0;
    int m_nWndIndex = 0;
    // A copy the local record tree owns: a reload of the tree deletes it.
    QPointer<ZKGroupChannel> m_pChannel;
    Widget_Video *m_pVideo = nullptr;
    QTimer *m_pTimer = nullptr;
    bool m_bSoundOn = false;
    QString m_strRecordFile;
    bool m_bZoom = false;
    bool m_bDragging = false;
    QPoint m_ptPress;
    QPoint m_ptCurrent;
    bool m_bHoldsSound = false;
    QPoint m_ptDragStart;
    Widget_LocalVideo_Controlbar *m_pControlBar = nullptr;

    QToolButton *m_pBtnPlay = nullptr;
    QToolButton *m_pBtnPause = nullptr;
    QToolButton *m_pBtnStop = nullptr;
    QToolButton *m_pBtnFast = nullptr;
    QToolButton *m_pBtnSlow = nullptr;
    QToolButton *m_pBtnSingle = nullptr;
    QToolButton *m_pBtnZoom = nullptr;
    QToolButton *m_pBtnCapture = nullptr;
    QToolButton *m_pBtnRecord = nullptr;
    QToolButton *m_pBtnSound = nullptr;
    QAction *m_pActPlay = nullptr;
    QAction *m_pActPause = nullptr;
    QAction *m_pActStop = nullptr;
    QAction *m_pActFast = nullptr;
    QAction *m_pActSlow = nullptr;
    QAction *m_pActSingle = nullptr;
    QAction *m_pActPre = nullptr;
    QAction *m_pActNext = nullptr;
    QAction *m_pActZoom = nullptr;
    QAction *m_pActCapture = nullptr;
    QAction *m_pActRecord = nullptr;
    QAction *m_pActSound = nullptr;
    QAction *m_pActFullScreen = nullptr;

    // What the play SDK's drawing callback reads on its own thread.
    mutable std::mutex m_drawMutex;
    bool m_drawDragging = false;
    QRect m_drawRubber;
    QSize m_drawSurface;
};
