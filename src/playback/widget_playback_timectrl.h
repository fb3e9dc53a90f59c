#pragma once

#include "recordsegment.h"

#include <QList>
#include <QPoint>
#include <QTime>
#include <QWidget>

#include <memory>
#include <vector>

class QToolButton;

// The per-cell state of one row of the time line.
struct TimeCtrlRow
{
    QTime playTime;
    bool playing = false;
    QList<RecordSegment> segments;
};

// The 24-hour ruler under the playback grid: one row of record bars per cell, the playing
// cells' pointers (or one common pointer in synchronous play), six zoom levels with scrolling
// and a drag of the ruler band, and a click or drag in a row that asks playback to move there.
class Widget_Playback_TimeCtrl : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeadHeight = 30;
    static constexpr int kLabelWidth = 80;
    static constexpr int kRowHeight = 25;
    static constexpr int kUnitsShown = 12;
    static constexpr int kMaxZoomLevel = 5;
    static constexpr int kFourRowHeight = 130;
    static constexpr int kOneRowHeight = 55;
    static constexpr int kFourRows = 4;

    explicit Widget_Playback_TimeCtrl(QWidget *parent = nullptr, int rowCount = -1);
    ~Widget_Playback_TimeCtrl() override;

    void setWindowCount(int count);
    void setCurrentWindow(int row);
    int windowCount() const { return m_nWindowCount; }
    int currentWindow() const { return m_nCurWindow; }
    int rowCount() const { return m_nRowCount; }

    void addRecord(int row, const RecordSegment &segment);
    void clearRecords(int row);
    int recordCount(int row) const;
    QList<RecordSegment> &segments(int row);

    void setPlayTime(int row, int hour, int minute, int second, bool sync);
    void setPlaying(int row, bool on, bool sync);
    QTime playTime(int row) const;
    bool isPlaying(int row) const;
    bool isSync() const { return m_bSync; }
    QTime syncTime() const { return m_tmSync; }
    int recordType(int row) const;

    // View state and geometry.
    int zoomLevel() const { return m_nZoomLevel; }
    int unitMinutes() const { return m_nUnitMinutes; }
    int unitCount() const { return m_nUnitCount; }
    int unitWidth() const { return m_nUnitWidth; }
    int rightMargin() const { return m_nRightMargin; }
    int offset() const { return m_nOffset; }
    int firstUnit() const { return m_nFirstUnit; }
    int lastUnit() const { return m_nLastUnit; }
    QTime viewStart() const { return m_tmViewStart; }
    QString hoverText() const { return m_strHover; }
    bool isDragging() const { return m_bDragging; }
    int dragX() const { return m_nDragX; }

    // Seconds after midnight at the left end of the scale.
    int viewStartSeconds() const;
    // x of a time (seconds after midnight) from the left end of the scale.
    int xOfSeconds(int seconds) const;
    // The time under a widget x; invalid off the scale (or while the ruler has no room).
    QTime timeAt(int x) const;
    // The row band under a point; -1 when none.
    int rowAt(const QPoint &point) const;
    // The time at the centre of the scale, as the ruler shows it in red.
    QTime centreTime() const;
    // Labels of the ticks drawn now, left to right.
    QStringList tickLabels() const;
    // Bars drawn for a row: x from x1 up to x2 in widget coordinates, in the segment's colour.
    struct Bar
    {
        int x1 = 0;
        int x2 = 0;
        QRgb colour = 0;
    };
    QList<Bar> barsOfRow(int row) const;

    QToolButton *zoomOutButton() const { return m_pBtnZoomOut; }
    QToolButton *zoomInButton() const { return m_pBtnZoomIn; }
    QToolButton *leftButton() const { return m_pBtnLeft; }
    QToolButton *rightButton() const { return m_pBtnRight; }

signals:
    void SendChangePos(QTime tm, int wndIndex);

public slots:
    void btnZoomIn();
    void btnZoomOut();
    void btnNext();
    void btnForward();
    void setRectType(int index, int type);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool validRow(int row) const { return row >= 0 && row < m_nRowCount; }
    bool fourRows() const { return m_nWindowCount == kFourRows; }
    int displayedRows() const { return fourRows() ? kFourRows : 1; }
    // The row drawn at a display position; -1 when there is none (no current cell).
    int rowAtPosition(int position) const;
    int scaleRight() const; // last x of the scale bands
    bool inHead(const QPoint &p) const;
    bool inRows(const QPoint &p) const;
    void applyZoomLevel();
    void moveViewByUnits(int units);
    void setCursorShape(Qt::CursorShape shape);
    void drawPointer(class QPainter &painter, int x, int position, const QColor &colour) const;

    QToolButton *m_pBtnZoomOut = nullptr;
    QToolButton *m_pBtnZoomIn = nullptr;
    QToolButton *m_pBtnLeft = nullptr;
    QToolButton *m_pBtnRight = nullptr;
    int m_nRowCount = 4;
    int m_nZoomLevel = 0;
    int m_nRightMargin = kLabelWidth;
    int m_nUnitWidth = 0;
    int m_nUnitMinutes = 120;
    int m_nOffset = 0;
    QTime m_tmViewStart;
    bool m_bPressHead = false;
    bool m_bPressRows = false;
    bool m_bDragging = false;
    bool m_bSync = false;
    std::unique_ptr<QFont> m_pFont;
    QString m_strHover;
    QPoint m_ptMouse;
    QPoint m_ptLastMouse;
    int m_nFirstUnit = 0;
    int m_nLastUnit = kUnitsShown;
    int m_nUnitCount = kUnitsShown;
    std::vector<TimeCtrlRow> m_pRows;
    int m_nDragX = 0;
    int m_nPressRow = -1;
    QTime m_tmSync;
    int m_nCursorShape = Qt::ArrowCursor;
    std::vector<int> m_pRecTypes;
    int m_nWindowCount = 0;
    int m_nCurWindow = 0;
};
