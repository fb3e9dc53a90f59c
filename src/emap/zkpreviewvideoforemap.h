#pragma once

#include "device/sdk/zkrequests.h"

#include <QFrame>

class Dialog_Base;
class PreviewRgbPanel;
class PreviewVideo;
class QToolButton;
class Widget_MainView_PTZ;
class ZKDevice;
class ZKGroupChannel;

// The bar over the bottom of a map or alarm preview window: snapshot, manual recording and the
// magnifier; sound, colour and PTZ buttons exist with their panels but are not laid out.
class ZKVideoControlBar : public QFrame
{
    Q_OBJECT
public:
    static constexpr quint32 kCruiseCommand = 51;

    ZKVideoControlBar(PreviewVideo *video, QWidget *parent = nullptr);
    ~ZKVideoControlBar() override;

    void updateButtons();

    // The PTZ request of each slot (channel number first), for tests.
    static ZKNetPTZRequest normalRequest(int channelNo, quint32 p1, quint32 p2);
    static ZKNetPTZRequest presetRequest(int channelNo, quint32 index);
    static ZKNetPTZRequest cruiseRequest(int channelNo, int deviceKind, quint32 number, quint32 value);
    // Where a panel of width pw opens beside a window at (wx, wy): right of it, or left of it when
    // it would pass the desktop's right edge (gx: the bar's parent on the desktop).
    static QPoint panelPosition(int gx, int pw, int desktopWidth, int wx, int wy);

    QToolButton *captureButton() const { return m_capture; }
    QToolButton *recordButton() const { return m_record; }
    QToolButton *ptzButton() const { return m_ptz; }
    QToolButton *magnifierButton() const { return m_magnifier; }
    QToolButton *colourButton() const { return m_colour; }
    QToolButton *soundButton() const { return m_sound; }
    PreviewRgbPanel *colourPanel() const { return m_rgbPanel; }
    Dialog_Base *ptzDialog() const { return m_ptzDialog; }
    void forgetVideo() { m_video = nullptr; }

public slots:
    void doSwitchMagnifierMode();

private slots:
    void showRgbPanel();
    void doRgbRefresh();
    void doRgbResetDefault();
    void ptzNormalCtrl(quint32 command, quint32 p1, quint32 p2);
    void ptzPresetCtrl(quint32 index, quint32 command);
    void ptzCruiseCtrl(quint32 number, quint32 value);
    void openPtzPanel();
    void doStartCapture();
    void doStartOrStopRecord();
    void doOpenOrCloseSound();

private:
    void placePanel(QWidget *panel);
    void sendPtz(int command, const ZKNetPTZRequest &request);
    ZKGroupChannel *channel() const;

    QToolButton *m_capture = nullptr;
    QToolButton *m_record = nullptr;
    QToolButton *m_ptz = nullptr;
    QToolButton *m_magnifier = nullptr;
    QToolButton *m_colour = nullptr;
    QToolButton *m_sound = nullptr;
    PreviewRgbPanel *m_rgbPanel = nullptr;
    Dialog_Base *m_ptzDialog = nullptr;
    Widget_MainView_PTZ *m_ptzPanel = nullptr;
    PreviewVideo *m_video = nullptr;
};

// A small live window of one channel with the bar shown while the mouse is over it; the map
// canvas and the alarm pop-up put it in a frame that deletes itself on close.
class ZKPreviewVideoForEmap : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 300;
    static constexpr int kBarHeight = 30;

    ZKPreviewVideoForEmap(ZKGroupChannel *channel, QWidget *parent = nullptr);
    ~ZKPreviewVideoForEmap() override;

    // Stops the stream once and logs the closed live view; the destructor does it when still due.
    void releaseVideo();
    // The device's session is about to close: the stream on it stops now, the window stays.
    void stopForDevice(ZKDevice *device);
    PreviewVideo *video() const { return m_video; }
    ZKVideoControlBar *controlBar() const { return m_bar; }
    bool isClosed() const { return m_closed; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    PreviewVideo *m_video = nullptr;
    ZKVideoControlBar *m_bar = nullptr;
    bool m_closed = false;
    bool m_pressed = false;
    bool m_moved = false;
};
