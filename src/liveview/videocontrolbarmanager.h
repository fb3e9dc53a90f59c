#pragma once

#include "zkvideoscreen.h"

#include "device/sdk/zkrequests.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>

class Dialog_Base;
class PreviewRgbPanel;
class PreviewVideoFrame;
class QToolButton;
class Widget_MainView_PTZ;
class Widget_Video_Controlbar;
class ZKDevice;
class ZKGroupChannel;

// Gives every pane of one live grid its floating tool bar: watches the panes, shows the bar
// along the bottom edge of the pane under the mouse and carries out its buttons on that pane
// (stop, snapshot, recording, sound, digital zoom, colours, PTZ). It owns the floating PTZ
// dialog and the colour panel, and sends the PTZ commands of any PTZ panel for the grid's
// selected pane.
class VideoControlBarManager : public QWidget, public ZKVideoControlBars
{
    Q_OBJECT
public:
    static constexpr int kBarSideMargin = 20;
    static constexpr int kPtzDialogX = 600;
    static constexpr int kPtzDialogY = 300;
    static constexpr int kRgbPanelWidth = 230;
    static constexpr int kRgbPanelHeight = 170;
    static constexpr int kScreenMargin = 3;
    static constexpr uint32_t kColourAbility = 0x10;
    static constexpr uint32_t kPtzAbility = 0x400;
    static constexpr uint32_t kSoundInfoBit = 0x200;
    static constexpr int kSoundInfoOffset = 120;
    static constexpr quint32 kCruiseCommand = 51;
    static constexpr quint32 kPresetSet = 91;
    static constexpr quint32 kPresetClear = 92;

    // The bar's buttons, in the order of its button list.
    enum Button { Capture, Record, Ptz, Stop, Magnifier, Colour, Sound, SwitchRecord, ButtonCount };

    explicit VideoControlBarManager(ZKVideoScreen *grid);
    ~VideoControlBarManager() override;

    // PTZ and colour button states for a channel of a device: only kind-3 devices with status
    // records say per channel; otherwise PTZ is enabled and the colour button keeps its state.
    static void ptzAndColourStates(const ZKDevice *device, const ZKGroupChannel *channel, bool &ptzEnabled,
                                   bool &colourEnabled);
    // Where the PTZ dialog goes: along the bottom of the window, kept wholly inside the
    // available area (already shrunk by the screen margin) where it fits.
    static QPoint ptzDialogPosition(const QRect &window, QSize dialog, const QRect &available);
    // Where the colour panel goes: right of the bar, else left of it, its bottom level with
    // the bar's bottom (the bar's top-left corner in global coordinates).
    static QPoint rgbPanelPosition(QPoint bar, QSize barSize, QSize panel, int desktopWidth);
    // The rectangle in which the cursor still counts as on the pane (the bar sits inside it).
    static QRect leaveRect(const QRect &pane) { return pane.adjusted(1, 0, -2, -1); }
    // The device of a channel (its own, else its group device's).
    static ZKDevice *deviceOfChannel(const ZKGroupChannel *channel);
    // The user's PTZ right and, once the device has reported it, the device's own PTZ
    // permission on the channel.
    static bool mayControlPtz(ZKGroupChannel *channel);
    // mayControlPtz(), or the lacking PTZ Control right told through the action table.
    static bool checkPtz(ZKGroupChannel *channel);
    // PTZ command records, every word the command does not use zero: a movement {channel,
    // stop, speed}, a preset {channel, index + 1}, the cruise {channel, stop, 1}.
    static ZKNetPTZRequest movementRecord(int channel, quint32 stop, quint32 speed);
    static ZKNetPTZRequest presetRecord(int channel, quint32 index);
    static ZKNetPTZRequest cruiseRecord(int channel, quint32 stop);

    ZKVideoScreen *grid() const { return m_grid; }
    Widget_Video_Controlbar *controlBar() const { return m_bar; }
    PreviewRgbPanel *rgbPanel() const { return m_rgbPanel; }
    Dialog_Base *ptzDialog() const { return m_ptzDialog; }
    Widget_MainView_PTZ *ptzPanel() const { return m_ptzPanel; }
    PreviewVideoFrame *hoveredPane() const { return m_hovered; }
    PreviewVideoFrame *selectedPane() const { return m_selected; }
    QToolButton *button(Button b) const { return m_buttons[b]; }

    // Puts the bar on a pane (nothing for null) and refreshes the buttons.
    void placeControlBar(PreviewVideoFrame *pane);

    // ZKVideoControlBars
    void hidePtzDialog() override;
    void hideControlBar() override;
    void placeOnSelected() override;
    QObject *paneEventFilter() override { return this; }
    void paneShowsChannel(PreviewVideoFrame *pane) override;

signals:
    void setVideoSelRequest(PreviewVideoFrame *pane);

public slots:
    void openPtzPanel() override;
    void setSelectedVideo(PreviewVideoFrame *pane) override;
    void updateButtonStatus() override;
    void doStopPreview();
    void doStartCapture();
    void doStartOrStopRecord();
    void doOpenOrCloseSound();
    void doSwitchRecord();
    void showRgbPanel();
    void doRgbRefresh();
    void doRgbResetDefault();
    void doControlBarWasHiden();
    void ptzNormalCtrl(quint32 command, quint32 stop, quint32 speed);
    void ptzPresetCtrl(quint32 index, quint32 command);
    void ptzCruiseCtrl(quint32 stop, quint32 reserved);
    void doSwitchMagnifierMode();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QToolButton *makeButton(int tip, const char *icon, QSize iconSize);
    void enterPane(PreviewVideoFrame *pane);
    void leavePane(PreviewVideoFrame *pane);
    void applyColourButtonFlag(ZKDevice *device);
    void followRecordState();
    void followSoundState();
    // The selected pane's channel and device when a PTZ command may go out; null otherwise
    // (a refused right is told and closes the PTZ dialog).
    ZKGroupChannel *ptzChannel(ZKDevice **device);
    bool sendPtz(ZKDevice *device, int command, const void *record);
    QPoint cursorInGrid() const;
    // The pointer lies on the grid (or on the bar over it), not on a window above it.
    bool pointerOnGrid() const;

    ZKVideoScreen *m_grid = nullptr;
    Widget_Video_Controlbar *m_bar = nullptr;
    PreviewRgbPanel *m_rgbPanel = nullptr;
    Dialog_Base *m_ptzDialog = nullptr;
    Widget_MainView_PTZ *m_ptzPanel = nullptr;
    QPointer<PreviewVideoFrame> m_hovered;
    QPointer<PreviewVideoFrame> m_selected;
    bool m_pressed = false;
    bool m_moved = false;
    QToolButton *m_buttons[ButtonCount] = {};
    bool m_busy = false;
};
