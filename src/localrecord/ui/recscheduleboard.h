#pragma once

#include <QBitArray>
#include <QColor>
#include <QFrame>
#include <QRect>
#include <QRegion>

// One day of a recording strategy as 48 half-hour cells in a single row. A left-button drag
// sets its range when it starts on a clear cell and clears it when it starts on a set cell; the
// range is applied on release. Cell i covers minutes i x 30 to i x 30 + 29 after midnight.
class RecScheduleBoard : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kCells = 48;
    // One grid line and one long scale tick every two hours.
    static constexpr int kCellsPerMark = 4;

    explicit RecScheduleBoard(QWidget *parent = nullptr);

    // A mask of another length is cut or padded with clear cells to 48.
    void setSchedule(const QBitArray &cells);
    QBitArray schedule() const { return m_cells; }
    void rebuildRegion();

    double cellWidth() const { return m_cellWidth; }
    double cellHeight() const { return m_cellHeight; }
    // The left edge of cell k in pixels (k = 48: the right end of the last cell).
    int cellX(int k) const { return int(k * m_cellWidth); }
    // The cell under an x coordinate, clamped to 0..47.
    int columnAt(double x) const;
    // The range being dragged (null while idle) and whether it sets or clears.
    QRect pendingRect() const { return m_pendingRect; }
    bool setMode() const { return m_setMode; }
    QRegion onRegion() const { return m_onRegion; }

signals:
    void checkStatusRequest();

public slots:
    void doCheckStatus();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRect rangeRect(int first, int last) const;

    QRect m_pendingRect;
    QRect m_previousRect;
    QRegion m_onRegion;
    QColor m_cellColor{0, 150, 30};
    QColor m_gridColor{100, 100, 100};
    int m_pressRow = 0;
    int m_pressColumn = 0;
    int m_currentRow = 0;
    int m_currentColumn = 0;
    double m_cellWidth = 0;
    double m_cellHeight = 0;
    QBitArray m_cells{kCells};
    bool m_setMode = false;
    bool m_dragging = false;
};
