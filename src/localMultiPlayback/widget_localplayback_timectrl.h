#pragma once

#include <QFrame>
#include <QHash>
#include <QLabel>
#include <QRect>
#include <QWidget>

#include <array>

#include "localrecord/wallclock.h"

class QHBoxLayout;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

// Arithmetic shared by the ruler and the record bars: a window of 12 steps that starts at begin,
// drawn from margin with stepWidth pixels per step. A step width below one pixel (a label
// narrower than its margins, or before the first resize) has no scale: x maps to begin and
// nothing is drawn. Positions are real seconds since the start of the listed day, which lasts 23,
// 24 or 25 hours.
namespace LocalTimeScale {
// The day the tree lists; without one, a plain day of 24 hours.
WallClock::LocalDay listedDay();
int dayLength(const WallClock::LocalDay &day);
// The wall clock at a position of the day, as text.
QString wallText(const WallClock::LocalDay &day, qint64 position, const QString &format);
int positionToX(int begin, int step, int stepWidth, int margin, int position);
// Wrapped into the day.
int xToPosition(int begin, int step, int stepWidth, int margin, int x, int dayLength);
// The x of a position counted from begin within the day, so that a window that starts the evening
// before still finds the morning's positions.
int wrappedPositionX(int begin, int step, int stepWidth, int margin, int position, int dayLength);
// The x of a point d seconds after begin.
int offsetToX(int step, int stepWidth, int margin, int d);
} // namespace LocalTimeScale

// The drawing part of the ruler: 12 steps of one day with tick labels, the centre time and the
// time under the mouse; dragged to move, zoomed by steps of 7200 to 300 seconds.
class LocalTimeRuler_label : public QLabel
{
    Q_OBJECT
public:
    static constexpr int kSteps = 12;
    static constexpr int kMargin = 18;
    static constexpr int kLevelCount = 6;
    static int stepOfLevel(int level);
    // The step fitting records from start to end, positions of the listed day (hours counted
    // inclusively).
    static int fittedStepOfPositions(int start, int end);

    explicit LocalTimeRuler_label(QWidget *parent = nullptr);

    int positionToX(int position) const;
    int xToPosition(int x) const;
    void fitRulerToRecords();

    int beginPosition() const { return m_begin; }
    int centrePosition() const { return m_centre; }
    int hoverPosition() const { return m_hover; } // -1: no pointer over the steps
    int step() const { return m_step; }
    int stepWidth() const { return m_stepWidth; }
    int rulerWidth() const { return m_rulerWidth; }
    int zoomLevel() const { return m_zoomLevel; }
    // The playing position of the chosen pane (-1: nothing plays). The red time then
    // names it and stands over it; with nothing playing it is the window's centre, at the centre.
    void setPlayPosition(int position);
    int playPosition() const { return m_play; }
    // The red time's text and where it is drawn.
    QString markerText() const;
    QRect markerRect() const;
    // The x of every tick drawn for the present window.
    QList<int> tickPositions() const;
    // The hour labels drawn for the present window, one per tick.
    QStringList tickLabels() const;
    // The window from a position of the listed day; a step of a zoom level takes that level.
    void setWindow(int begin, int step);
    int dayLength() const;

signals:
    // The window's step and its first position (of the listed day).
    void ZoomChangeSignal(int timeWidth, int beginPosition);
    void RulerWidthChange(int width);

public slots:
    void forward();
    void back();
    void zoomout();
    void zoomin();
    void ZoomChange();
    // The position under the pointer on a record bar; -1: the pointer left.
    void mouseMoveRes(int position);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    int wrap(int position) const;
    void windowChanged();

    int m_begin = 12 * 3600;
    int m_play = -1;
    int m_margin = kMargin;
    int m_step = 7200;
    int m_stepWidth = 0;
    QColor m_markerColour{255, 0, 0};
    int m_rulerWidth = 0;
    int m_centre = 0;
    int m_zoomLevel = 0;
    bool m_pressed = false;
    int m_lastX = 0;
    int m_hover = -1;
};

// The ruler row: earlier/later and zoom buttons around the label.
class widget_Localplayback_TimeRuler : public QWidget
{
    Q_OBJECT
public:
    explicit widget_Localplayback_TimeRuler(QWidget *parent = nullptr);
    LocalTimeRuler_label *label() const { return m_pLabel; }
    void fitRulerToRecords();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QToolButton *m_pLeft = nullptr;
    QToolButton *m_pRight = nullptr;
    QToolButton *m_pZoomOut = nullptr;
    QToolButton *m_pZoomIn = nullptr;
    LocalTimeRuler_label *m_pLabel = nullptr;
    QHBoxLayout *m_pLayout = nullptr;
};

// The strip of one record bar: the window's record files as green bars on the ruler's scale,
// the play marker and, in synchronous play, the seek pointer.
class LocalRecTimeLabel : public QLabel
{
    Q_OBJECT
public:
    static constexpr int kMargin = 3;

    explicit LocalRecTimeLabel(QWidget *parent = nullptr);

    int xToPosition(int x) const;
    // Shows the file list the window is mapped to now (read again at every paint, so a list the
    // model freed is never drawn).
    void reloadRecords(int windowIndex);
    void setWindowIndex(int index) { m_windowIndex = index; }
    void dropRecords();
    // The records drawn now: whole spans in bar pixels, after the midnight rule and the cut.
    QList<QRect> recordRects() const;
    int recordCount() const;

    void setTimeSpan(int step, int begin);
    void setStepWidth(int width);
    void setPlayState(bool playing, bool sysPlay);
    void setPlayPosition(int position);
    void showSyncPointer(int x, bool show);

    int windowIndex() const { return m_windowIndex; }
    bool isPlaying() const { return m_playing; }
    bool isSynchronous() const { return m_synchronous; }
    bool pointerVisible() const { return m_pointerVisible; }
    int pointerX() const { return m_pointerX; }
    int playX() const { return m_playX; }
    int playPosition() const { return m_play; } // -1: nothing plays
    QRect drawableRect() const { return m_drawable; }
    int stepWidth() const { return m_stepWidth; }

signals:
    // Positions of the listed day.
    void mouseMove(int position); // -1: the pointer left
    void SendChangePos(int position, int wndIndex);
    void showSynMouseSignal(int x, bool show);
    void progressBarPress();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    const QList<struct RecordFileItem *> *records() const;

    int m_begin = 12 * 3600;
    int m_step = 7200;
    int m_stepWidth = 0;
    QRect m_drawable{0, 0, -1, -1};
    bool m_playing = false;
    bool m_synchronous = false;
    bool m_seeking = false;
    bool m_pointerVisible = false;
    int m_pointerX = 3;
    int m_playX = 3;
    int m_play = -1;
    int m_windowIndex = -1;
    int m_margin = kMargin;
    int m_fileList = -1; // the model's list the window showed when bound; -1 none
};

// One record bar: a name cell and the strip.
class widget_Localplayback_ProgressBar : public QFrame
{
    Q_OBJECT
public:
    explicit widget_Localplayback_ProgressBar(QWidget *parent = nullptr);

    void setSelected(bool selected);
    void setName(const QString &name);
    QString name() const;
    void setWindowIndex(int index);
    int windowIndex() const { return m_windowIndex; }
    void clearRecords();
    int recordCount() const;
    void setPlayState(bool playing, bool sysPlay);
    void setPlayPosition(int position);
    void setTimeSpan(int step, int begin);
    void setStepWidth(int width);
    void showSyncPointer(int x, bool show);
    LocalRecTimeLabel *timeLabel() const { return m_pTime; }

private:
    int m_windowIndex = -1;
    QLabel *m_pName = nullptr;
    LocalRecTimeLabel *m_pTime = nullptr;
    QHBoxLayout *m_pLayout = nullptr;
};

// The 32 record bars, one per playback window, in slot order.
class widget_Localplayback_AllBars : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxBars = 32;
    static constexpr int kBarHeight = 25;

    widget_Localplayback_AllBars(QWidget *parent, int count);

    void clearBarRecords(int index);
    // The bar in slot index shows the files of that window (the slot's own when -1).
    void bindBar(int index, int window = -1);
    void swapBars(int a, int b);
    void selectBar(int index);
    void reloadBarRecords(int index);
    // A position of the listed day; -1: nothing plays.
    void setBarPlayTime(int index, int position);
    int barRecordCount(int index) const;
    void setBarPlaying(int index, bool playing, bool sysPlay);

    widget_Localplayback_ProgressBar *bar(int slot) const;
    int slotOrder(int position) const { return m_slotOrder[size_t(position)]; }
    bool isSynchronous() const { return m_synchronous; }

signals:
    // Positions of the listed day.
    void mouseMoveSignal(int position);
    void SendChangePos(int position, int index);
    void MousePressSignal(int ProgressBarIndex);

public slots:
    void zoomChangeRes(int timeWidth, int beginPosition);
    void rulerWidthChange(int width);
    void mouseMoveRes(int position);
    void SendChangePosRes(int position, int index);
    void ShowSynMousePointer(int x, bool show);
    void progressBarPressRes();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int slotOfSender() const;

    std::array<widget_Localplayback_ProgressBar *, kMaxBars> m_bars{};
    int m_count = kMaxBars;
    bool m_synchronous = false;
    QVBoxLayout *m_pLayout = nullptr;
    std::array<unsigned char, kMaxBars> m_slotOrder{};
};

// The time control under the local playback panes: the ruler over the 32 record bars. The page
// and the panes reach the bars through it.
class widget_Localplayback_timectrl : public QWidget
{
    Q_OBJECT
public:
    explicit widget_Localplayback_timectrl(QWidget *parent = nullptr);

    void fitRulerToRecords();
    void clearBarRecords(int index);
    void bindBar(int index, int window = -1);
    void swapBars(int a, int b);
    void selectBar(int index);
    void reloadBarRecords(int index);
    // A position of the listed day; -1: nothing plays.
    void setBarPlayTime(int index, int position);
    int barRecordCount(int index) const;
    void setBarPlaying(int index, bool playing, bool sysPlay);

    widget_Localplayback_AllBars *bars() const { return m_pBars; }
    widget_Localplayback_TimeRuler *ruler() const { return m_pRuler; }

signals:
    // A seek to a position of the listed day (either pass of a repeated hour).
    void SendChangePos(int position, int index);
    void sendProgressbarPress(int index);

public slots:
    void SendChangePosRes(int position, int index);

private:
    widget_Localplayback_AllBars *m_pBars = nullptr;
    widget_Localplayback_TimeRuler *m_pRuler = nullptr;
    QVBoxLayout *m_pLayout = nullptr;
    QScrollArea *m_pScroll = nullptr;
    int m_nCount = widget_Localplayback_AllBars::kMaxBars;
    // What the ruler's red time follows: the selected window's play time.
    int m_nRulerWindow = 0;
    bool m_bSynchronous = false;
    QHash<int, int> m_playPositions;
};
