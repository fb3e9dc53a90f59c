#pragma once
// The live picture of the newer recorders' live display page with the two labels the device
// draws over it (the channel name, the date and time), which the operator drags into place.
#include <QPoint>
#include <QWidget>

class QLabel;
class QTimer;
class QZKFactory;
struct PlayContext;

class NewNVRLiveVideoWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 375;
    static constexpr int kHeight = 300;
    // The time label's least width; a form whose whole text needs more (12-hour) widens it.
    static constexpr int kTimeLabelWidth = 120;
    static constexpr int kLabelHeight = 20;
    static constexpr int kRefreshMs = 1000;

    explicit NewNVRLiveVideoWidget(QWidget *parent);

    QWidget *previewArea() const { return m_area; }
    QLabel *nameLabel() const { return m_name; }
    QLabel *timeLabel() const { return m_time; }

    void setNameText(const QString &text);
    // Clamped into the widget; the label moves there and the clamped point is kept. True when
    // clamping moved it.
    bool setNamePos(QPoint point);
    bool setTimePos(QPoint point);
    QPoint namePos() const { return m_namePos; }
    QPoint timePos() const { return m_timePos; }
    // A label the operator moved since its position was last set.
    bool nameDragged() const { return m_nameDragged; }
    bool timeDragged() const { return m_timeDragged; }

    void setDateFormat(int index);
    void setTimeFormat(int timeIndex, int dateIndex);
    void setPlayContext(QZKFactory *handle, PlayContext *context);
    // The date-and-time pattern of a time and date format pair; empty for pairs outside the table.
    static QString timePattern(int timeIndex, int dateIndex);

    QPoint clampToArea(QPoint point, int w, int h) const;

public slots:
    void RefreshTime();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Sizes the time label for the whole text of the chosen forms.
    void fitTimeLabel();

    QWidget *m_area;
    QLabel *m_name;
    QLabel *m_time;
    QTimer *m_timer;
    QPoint m_namePos;
    QPoint m_timePos;
    bool m_nameDragged = false;
    bool m_timeDragged = false;
    QPoint m_press;
    QPoint m_dragPos;
    bool m_dragging = false;
    QZKFactory *m_handle = nullptr;
    PlayContext *m_context = nullptr;
    int m_dateIndex = 0;
    int m_timeIndex = 0;
};
