#pragma once

#include <QDate>
#include <QFrame>
#include <QHash>
#include <QPointer>
#include <QRect>
#include <QTime>

#include "db/zkrightactions.h"

#include <mutex>

class QAction;
class QLabel;
class QMenu;
class QRecordErrorEvent;
class QTimer;
class QToolButton;
class QZKFactory;
class Dialog_Base;
class Widget_Playback_FileDownload;
class Widget_Playback_TimeCtrl;
class Widget_Video;
class Widget_Video_Controlbar;
class ZKDevice;
class ZKGroupChannel;
struct PlayContext;

using QPlayHandle = int;

// One cell of the remote-playback grid: plays the recordings of its bound channel for the whole
// searched day into its render surface, on its own or in step with the page's other cells, with
// pause, single frames, four slow and four fast speeds, digital zoom, capture, local recording
// and sound. Its row on the time line follows the played time while it plays on its own.
class Widget_Playback_Video : public QFrame
{
    Q_OBJECT
public:
    enum PlayMode {
        QPLAY_MODE_NORMAL = 1,
        QPLAY_MODE_STOP = 2,
        QPLAY_MODE_PAUSE = 3,
        QPLAY_MODE_SLOW2 = 4,
        QPLAY_MODE_SLOW4 = 5,
        QPLAY_MODE_SLOW8 = 6,
        QPLAY_MODE_SLOW16 = 7,
        QPLAY_MODE_FAST2 = 16,
        QPLAY_MODE_FAST4 = 17,
        QPLAY_MODE_FAST8 = 18,
        QPLAY_MODE_FAST16 = 19,
        QPLAY_MODE_SINGLE = 48,
    };
    // Byte of the device-information record that names the device's speed control.
    static constexpr int kSpeedControlKindByte = 282;

    Widget_Playback_Video(QWidget *parent, Widget_Playback_Video **currentVideo, Widget_Playback_TimeCtrl *timeCtrl);
    ~Widget_Playback_Video() override;

    // The speed steps: the mode after fast() and slow(); other modes stay.
    static int fastModeAfter(int mode);
    static int slowModeAfter(int mode);
    static bool isFastMode(int mode) { return mode >= QPLAY_MODE_FAST2 && mode <= QPLAY_MODE_FAST16; }
    static bool isSlowMode(int mode) { return mode >= QPLAY_MODE_SLOW2 && mode <= QPLAY_MODE_SLOW16; }
    // The control level a device of this speed-control kind gets for a mode (0 none).
    static int speedLevelFor(int kind, int mode);

    void setChannel(ZKGroupChannel *channel);
    void unbindChannel();
    ZKGroupChannel *channel() const;
    void setSearchDate(const QDate &date) { m_searchDate = date; }
    QDate searchDate() const { return m_searchDate; }
    void setCellIndex(int index) { m_nCellIndex = index; }
    int cellIndex() const { return m_nCellIndex; }
    void setRecordType(int type) { m_nRecordType = type; }
    int recordType() const { return m_nRecordType; }
    void setStreamType(int type) { m_nStreamType = type; }
    int streamType() const { return m_nStreamType; }
    void setHasRecords(bool has);
    bool hasRecords() const { return m_bHasRecords; }
    PlayContext *playRecord() const { return m_pPlayRecord; }
    int playMode() const { return m_nPlayMode; }
    bool isSysPlay() const { return m_bSysPlay; }
    bool isSoundOn() const { return m_bSoundOn; }
    bool isSoundOwner() const { return m_bSoundOwner; }
    bool isRecording() const { return m_bRecording; }
    QString recordFile() const { return m_strRecordFile; }
    bool isZoom() const { return m_bZoom; }
    // Stopped by an outage of its device, to play on from resumeTime() once it is back.
    bool waitsForDevice() const { return m_waiting; }
    // Its device's session ends only to log in again: a cell that plays on its own (or already
    // waits) waits for it instead of being closed. False when it neither plays nor waits.
    bool holdForDevice();
    QTime resumeTime() const { return m_resumeAt; }
    // For tests: how often a waiting cell looks whether its device is back.
    static void setResumeRetryMs(int ms);
    QRect viewRect() const { return m_rcView; }
    bool devSpeedCtrl() const { return m_bDevSpeedCtrl; }
    int speedLevel() const { return m_nSpeedLevel; }
    int speedCtrlKind() const { return m_nSpeedCtrlKind; }
    Widget_Playback_TimeCtrl *timeCtrl() const { return m_pTimeCtrl; }
    // The cell's one download dialog (null until first opened, or after its cell changed).
    Widget_Playback_FileDownload *downloadDialog() const;
    Dialog_Base *downloadShell() const;
    // Stops the kept download dialog's download and destroys it.
    void dropDownloadDialog();
    Widget_Video *videoSurface() const { return m_pVideo; }
    Widget_Video_Controlbar *controlBar() const { return m_pControlBar; }
    QMenu *contextMenu() const { return m_pMenu; }
    QToolButton *button(const QString &objectName) const;
    QString titleText() const;
    QString clockText() const;
    void setTitleText(const QString &text);
    void updateControls(bool synchronous);
    // The played time of the playback (UTC), invalid when the player has none yet.
    QDateTime playedTime(int flag) const;
    // Moves the playback to a time of the searched day (the page's seek).
    void ChangePlayTime(int hour, int minute, int second);

signals:
    void playStatusChanged(bool bPlay);
    void mouseDoubleClickSignal();
    void curIndexChanged();
    void filePlayEnd();
    // The device of a cell in the page's synchronous playback went away.
    void deviceAway();
    void soundStateChanged();
    void speedStatusChanged(int mode, bool bSysPlay);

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
    void fileDownload();
    void SetTitelTime();
    void setSoundValue(int value);
    void closeSound();
    void openSound();
    void closeSoundSwitchVideo();
    void openSoundSwitchVideo();
    void setSelected(bool bSelect);
    void setSelected();
    // The channel's device went away (false) or is back (true): a cell that played on its own
    // waits for it and plays on from where it was.
    void deviceLoginState(bool ok);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void customEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void buildForm();
    QToolButton *makeButton(const QString &objectName, const QString &icon, int tip);
    QAction *makeAction(const QString &icon, int text);
    ZKDevice *device() const;
    QZKFactory *session() const;
    int instance() const;
    bool deviceUsable() const;
    // Whether the user may take the action on the cell's channel; when not, says which right he lacks.
    bool allowed(ZKRights::Action action) const;
    // Applies the device's speed control for a mode; true when a fast mode played with the
    // device's help ended.
    bool applyDeviceSpeedControl(int mode);
    void repositionToPlayTime(bool clearBuffer);
    void stopRecording();
    QString channelTitle() const;
    void recordFileFailed(const QRecordErrorEvent *failure);
    static void zoomDrawCallback(void *painter, int width, int height, void *user, int x, int y);
    void finishSelection();
    void watchDevice(ZKDevice *device);
    void awaitDevice();
    void tryResume();

    QRect m_rcSelect;
    QRect m_rcView;
    bool m_bDevSpeedCtrl = false;
    int m_nSpeedCtrlKind = 0;
    Widget_Playback_Video **m_ppCurVideo = nullptr;
    Widget_Video_Controlbar *m_pControlBar = nullptr;
    QDate m_searchDate;
    Widget_Playback_TimeCtrl *m_pTimeCtrl = nullptr;
    QWidget *m_pParent = nullptr;
    int m_nRecordType = -1;
    int m_nStreamType = 0;
    int m_nPlayMode = QPLAY_MODE_STOP;
    bool m_bSysPlay = false;
    bool m_bRecording = false;
    QToolButton *m_pBtnPlay = nullptr;
    QToolButton *m_pBtnPause = nullptr;
    QToolButton *m_pBtnStop = nullptr;
    QToolButton *m_pBtnFast = nullptr;
    QToolButton *m_pBtnSlow = nullptr;
    QToolButton *m_pBtnSingle = nullptr;
    QToolButton *m_pBtnZoom = nullptr;
    QToolButton *m_pBtnDownload = nullptr;
    QToolButton *m_pBtnCapture = nullptr;
    QToolButton *m_pBtnRecord = nullptr;
    QToolButton *m_pBtnSound = nullptr;
    QAction *m_pActPlay = nullptr;
    QAction *m_pActPause = nullptr;
    QAction *m_pActStop = nullptr;
    QAction *m_pActFast = nullptr;
    QAction *m_pActSlow = nullptr;
    QAction *m_pActSingle = nullptr;
    QAction *m_pActZoom = nullptr;
    QAction *m_pActCapture = nullptr;
    QAction *m_pActRecord = nullptr;
    QAction *m_pActSound = nullptr;
    QAction *m_pActDownload = nullptr;
    QAction *m_pActFullScreen = nullptr;
    QMenu *m_pMenu = nullptr;
    bool m_bHasRecords = false;
    PlayContext *m_pPlayRecord = nullptr;
    int m_nCellIndex = 0;
    // Kept after a search; the channel may be deleted while the cell is idle.
    QPointer<ZKGroupChannel> m_pChannel;
    Widget_Video *m_pVideo = nullptr;
    QTimer *m_pTimer = nullptr;
    bool m_bSoundOn = false;
    bool m_bSoundOwner = false;
    QString m_strRecordFile;
    bool m_bZoom = false;
    bool m_bSelecting = false;
    QPoint m_ptPress;
    QPoint m_ptCurrent;
    bool m_bMoved = false;
    int m_nSpeedLevel = 0;
    QHash<QString, QToolButton *> m_buttons;
    QLabel *m_pWindowLabel = nullptr;
    QLabel *m_pDateTimeLabel = nullptr;
    // One download dialog per cell, reused while its channel and day stay; guarded, since
    // the shell may go before the cell does.
    QPointer<Widget_Playback_FileDownload> m_pDownload;
    QPointer<Dialog_Base> m_pDownloadShell;
    // The outage of the device: the time last played, and the look whether it is back.
    QTime m_lastPlayed;
    QTime m_resumeAt;
    bool m_waiting = false;
    QTimer *m_resumeTimer = nullptr;
    QPointer<ZKDevice> m_watched;

    // What the play SDK's drawing callback reads on its render thread.
    mutable std::mutex m_drawMutex;
    bool m_drawSelecting = false;
    QRect m_drawSelect;
    QSize m_drawSurface;
};
