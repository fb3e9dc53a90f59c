#pragma once
// Transparent layer over a live preview on which the user marks cells of a detection grid: a
// click toggles a cell, a drag toggles the rectangle it spans. The page paints the overlay from
// the bitmap after each CellClicked() and DragMouseMove().
#include <QWidget>

#include <array>
#include <cstdint>

class RubberWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kBitmapBytes = 200;
    static constexpr int kMaxCells = kBitmapBytes * 8; // grids of this many cells are refused
    static constexpr int kDefaultRows = 12;
    static constexpr int kDefaultColumns = 15;

    RubberWidget(QWidget *parent, int rows, int columns);

    // Copies rows * columns / 8 + 1 bytes of the selection. A grid of 1600 cells or more, or a
    // non-positive size, is refused: the widget keeps no grid and ignores the mouse. False then.
    bool setAreaBits(const uint8_t *bits, int rows, int columns);
    void clearAll();
    void selectAll();

    const uint8_t *areaBits() const { return m_area.data(); }
    bool cellSelected(int cell) const;
    int rows() const { return m_rows; }
    int columns() const { return m_columns; }
    // Cell under a point, -1 for none.
    int cellAt(int x, int y) const;
    // The widget keeps no cell grid (reserved sizes 200 x 200 and 201 x 201, refused sizes).
    bool isGridless() const;

signals:
    void DragMouseMove();
    // A press toggled the cell under it (a click changes the area without any drag).
    void CellClicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void toggle(int cell);
    bool touched(int cell) const;
    void setTouched(int cell, bool on);
    void dragStep(QPoint topLeft, QPoint bottomRight);
    void restoreRange(int from, int to);

    std::array<uint8_t, kBitmapBytes> m_area{};
    std::array<uint8_t, kBitmapBytes> m_touched{};
    bool m_dragging = false;
    int m_rows = 0;
    int m_columns = 0;
    QPoint m_press{0, 0};
    QPoint m_last{-1, -1};
};
