#pragma once

#include "widgets/widget_dialogbase.h"

#include <QHash>
#include <QtGlobal>

class QComboBox;
class QEvent;
class QFrame;
class QLabel;
class QPushButton;
class QSlider;
class QStackedWidget;
class QTableWidget;
class QToolButton;

// The pan-tilt-zoom panel: direction pad with auto scan in its centre, zoom, focus and iris,
// speed, presets and cruise. It knows no channel: every click becomes one of three requests,
// and whoever owns the panel applies them to the channel it serves. The owner reports a preset
// the device accepted back through markPresetSet / markPresetCleared.
class Widget_MainView_PTZ : public Widget_DialogBase
{
    Q_OBJECT
public:
    // Command codes carried by the requests.
    enum Command : quint32 {
        Up = 1,
        Down = 2,
        Left = 3,
        Right = 4,
        UpLeft = 5,
        UpRight = 6,
        DownLeft = 7,
        DownRight = 8,
        ZoomPlus = 11,
        ZoomMinus = 12,
        FocusMinus = 13,
        FocusPlus = 14,
        IrisPlus = 15,
        IrisMinus = 16,
        AutoScan = 21,
        Cruise = 51,
        PresetSet = 91,
        PresetClear = 92,
        PresetCall = 93,
    };
    static constexpr int kPresetCount = 255;
    static constexpr int kMaxSpeed = 100;
    static constexpr int kInitialSpeed = 50;
    static constexpr int kToastMs = 3000;

    explicit Widget_MainView_PTZ(QWidget *parent = nullptr);
    ~Widget_MainView_PTZ() override;

    // The device accepted the set (or clear) this panel asked for: mark (or unmark) its row.
    void markPresetSet();
    void markPresetCleared();

    // Presets 33, 34 and 92 to 99 are the camera's own; indexes are zero-based.
    static bool isBuiltInPreset(int index);
    // True when the next auto-scan click (in any panel) starts the scan.
    static bool autoScanStartsNext();

    bool compactLayout() const { return m_compact; }
    // The index the preset buttons act on, -1 when none is current.
    int presetIndex() const;

    QSlider *speedSlider() const { return m_slider; }
    QTableWidget *presetTable() const { return m_presetTable; }
    QStackedWidget *pageStack() const { return m_stack; }
    QComboBox *presetCombo() const { return m_comPreset; }
    QComboBox *cruiseCombo() const { return m_comCruise; }
    // One of the 18 pad and lens cells by its form name ("left_top_above", ...), or null.
    QPushButton *padButton(const QString &name) const { return m_padButtons.value(name); }
    QToolButton *presetCallButton() const { return m_compact ? m_btnGoto : m_presetPlay; }
    QToolButton *presetSetButton() const { return m_compact ? m_btnAdd : m_presetEdit; }
    QToolButton *presetClearButton() const { return m_compact ? m_btnDel : m_presetDelete; }
    QToolButton *cruiseStartButton() const { return m_compact ? m_btnStart : m_patternPlay; }
    QToolButton *cruiseStopButton() const { return m_compact ? m_btnStop : m_patternStop; }
    QPushButton *speedMinusButton() const { return m_sliderMinus; }
    QPushButton *speedPlusButton() const { return m_sliderPlus; }
    QPushButton *presetPageButton() const { return m_presetButton; }
    QPushButton *cruisePageButton() const { return m_patternButton; }

signals:
    // (command, stop, speed): stop 0 starts the movement, 1 ends it; speed 0 to 100.
    void ptzNormalCtrlReq(quint32 command, quint32 stop, quint32 speed);
    // (index, command): zero-based preset index; command 91 set, 92 clear, 93 call.
    void ptzPresetCtrlReq(quint32 index, quint32 command);
    // (stop, reserved): (0, 0) starts the cruise, (1, 0) stops it.
    void ptzCruiseCtrlReq(quint32 stop, quint32 reserved);

public slots:
    void slot_1();
    void slot_2();
    void slot_4();
    void slot_5();
    void presetPlay();
    void presetedit();
    void presetDelete();
    void patternplay();
    void patternstop();
    void startOrStopAutoScan();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildForm();
    void fillPresetTable();
    void applyLayoutVariant();
    void connectForm();
    void applyTexts();
    // Asks before a preset is cleared; true only for Yes.
    bool confirmClear();
    bool compactNow() const;
    void setNameCell(int row, const QString &text);

    bool m_compact = false;
    // Row of the last set or clear sent, so the mark lands on the preset that was asked for.
    int m_pendingSetRow = -1;
    int m_pendingClearRow = -1;

    QHash<QString, QPushButton *> m_padButtons;
    QHash<QObject *, quint32> m_watched;
    QSlider *m_slider = nullptr;
    QPushButton *m_sliderMinus = nullptr;
    QPushButton *m_sliderPlus = nullptr;
    QLabel *m_labPreset = nullptr;
    QComboBox *m_comPreset = nullptr;
    QToolButton *m_btnAdd = nullptr;
    QToolButton *m_btnDel = nullptr;
    QToolButton *m_btnGoto = nullptr;
    QLabel *m_labCruise = nullptr;
    QComboBox *m_comCruise = nullptr;
    QToolButton *m_btnStart = nullptr;
    QToolButton *m_btnStop = nullptr;
    QPushButton *m_presetButton = nullptr;
    QPushButton *m_patternButton = nullptr;
    QStackedWidget *m_stack = nullptr;
    QToolButton *m_presetPlay = nullptr;
    QToolButton *m_presetEdit = nullptr;
    QToolButton *m_presetDelete = nullptr;
    QTableWidget *m_presetTable = nullptr;
    QToolButton *m_patternPlay = nullptr;
    QToolButton *m_patternStop = nullptr;
};

// The question asked before a preset is cleared: Yes ends with 1, Cancel with -1.
class widget_mainview_ptz_preset_informatiom : public Widget_DialogBase
{
    Q_OBJECT
public:
    explicit widget_mainview_ptz_preset_informatiom(QWidget *parent = nullptr);

    QPushButton *yesButton() const { return m_btnYes; }
    QPushButton *cancelButton() const { return m_btnCancel; }

public slots:
    void additems();
    void cancel();

private:
    QLabel *m_label = nullptr;
    QFrame *m_frame = nullptr;
    QPushButton *m_btnYes = nullptr;
    QPushButton *m_btnCancel = nullptr;
};
