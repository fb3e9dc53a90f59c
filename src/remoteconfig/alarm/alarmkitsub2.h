#pragma once
// The siren's week on the alarm kit page: seven day rows of 48 half-hour cells, painted on and
// off by dragging a rectangle with the mouse. The block holds an eighth row of the device's,
// which comes back exactly as it was given.
#include <QByteArray>
#include <QFrame>
#include <QPixmap>
#include <QPoint>
#include <QStringList>

class AlarmKitSub2 : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kRows = 8;
    static constexpr int kDays = 7;
    static constexpr int kColumns = 48;
    static constexpr int kBlockSize = kRows * kColumns;
    static constexpr int kBand = 30; // left band of day names, top band of hour marks
    static constexpr int kDayTexts[kDays] = {1532, 1533, 1534, 1535, 1536, 1537, 1538};

    explicit AlarmKitSub2(QWidget *parent = nullptr);

    // Copies the 384 bytes of a siren's schedule in; a shorter block is filled up with zeros.
    void setSchedule(const QByteArray &block);
    QByteArray schedule() const { return m_cells; }

    double cellWidth() const { return m_cellWidth; }
    double cellHeight() const { return m_cellHeight; }
    bool cell(int row, int column) const;
    // Inverts the cells a drag between the two points covers (panel coordinates).
    void invertCovered(QPoint from, QPoint to);
    bool dragging() const { return m_recorded; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void updateGeometryValues(int width, int height);
    void rebuildPixmap();

    QByteArray m_cells;
    QStringList m_dayNames;
    int m_width = 0;
    int m_height = 0;
    double m_cellWidth = 0;
    double m_cellHeight = 0;
    QPoint m_start;
    QPoint m_current;
    bool m_recorded = false;
    QPixmap m_pixmap;
};
