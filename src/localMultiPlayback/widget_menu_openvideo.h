/*
 * Keeps the state of one local playback: the file handle, the play state, the time range, sound,
 * zoom and the widgets that show them. The inline getters return these members as they stand and
 * do not ask the file or the player. Operator commands arrive as private slots, while mouse input
 * on watched widgets and posted events come in through eventFilter and customEvent.
 */
#pragma once

#include "localfileplayback.h"
#include "widgets/widget_dialogbase.h"

#include <QPoint>

// Forward declarations are enough here because the header only stores, returns and compares
// pointers to these types. A file that calls through them needs their full headers.
class Widget_Video;
class QFrame;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QSlider;
class QTimer;
class QToolButton;
class QZKFactory;

// Plays record files that lie on the PC, one at a time, from a list the operator builds: play,
// pause, stop, slower and faster, single frame, seeking, digital zoom, sound and capture.
class Widget_Menu_OpenVideo : public Widget_DialogBase
{
    Q_OBJECT
public:
    Widget_Menu_OpenVideo(void *userData, QWidget *parent);
    ~Widget_Menu_OpenVideo() override;

    // Lists the file when needed, selects it and plays it from position (microseconds on the
    // file's own clock; 0 from the start).
    void openFile(const QString &path, quint64 position);

    int playState() const { return m_playState; }
    // Judged by the handle alone; whether playback runs is a separate matter, told by playState().
    bool isFileOpen() const { return m_fileHandle != nullptr; }
    bool soundOn() const { return m_soundOn; }
    bool zoomMode() const { return m_zoomMode; }
    int fileFamily() const { return m_fileFamily; }
    quint64 duration() const { return m_duration; }
    LocalFilePlayback::Area zoomArea() const { return m_zoomArea; }
    QString timeLabelText() const;
    QListWidget *listWidget() const { return m_listWidget; }
    QSlider *videoSlider() const { return m_videoSlider; }
    Widget_Video *renderSurface() const { return m_surface; }
    QToolButton *button(const QString &objectName) const;

public slots:
    void applyUserRights();
    void closeRsp();

private slots:
    void videoSliderPressed();
    void videoSliderReleased();
    void hideListWidget();
    void itemDoubleClicked();
    void stop();
    // Overloaded with play() below, so a connect by member pointer has to pick one with qOverload.
    void play(quint64 time);
    void play();
    void pause();
    void slow();
    void fast();
    void single_step();
    void sound();
    void capture();
    void OnTimer();
    void deleteOneItem();
    void clearAllItems();
    void openSound();
    void closeSound();
    void zoom();
    void addNewFile();

protected:
    // Returning true keeps the event from the watched widget; false lets it through.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void customEvent(QEvent *event) override;

private:
    void buildForm();
    void applyControls();
    void setPlayMode(int state);
    void readTimeRange();
    void leaveZoom();
    QToolButton *toolButton(const QString &objectName, const QString &icon, int tip);

    LocalFilePlayback::Area m_band;
    LocalFilePlayback::Area m_zoomArea;
    bool m_soundWanted = false;
    bool m_soundOn = false;
    int m_fileFamily = -1;
    QString m_currentPath;
    QTimer *m_progressTimer = nullptr;
    quint64 m_duration = 0;
    quint64 m_startTime = 0;
    quint64 m_endTime = 0;
    // Borrowed from the list widget, which owns its items. A QListWidgetItem is no QObject, so
    // nothing resets this pointer when the item is deleted.
    QListWidgetItem *m_playingItem = nullptr;
    bool m_listHidden = true;
    QZKFactory *m_fileHandle = nullptr;
    int m_playInstance = 0;
    int m_playState = LocalFilePlayback::Stopped;
    bool m_zoomMode = false;
    bool m_dragging = false;
    QPoint m_pressPoint;
    QPoint m_currentPoint;
    bool m_moved = false;

    Widget_Video *m_surface = nullptr;
    QListWidget *m_listWidget = nullptr;
    QFrame *m_buttonPanel = nullptr;
    QSlider *m_videoSlider = nullptr;
    QLabel *m_speed = nullptr;
    QLabel *m_timeLabel = nullptr;
    QPushButton *m_showOrHide = nullptr;
};
