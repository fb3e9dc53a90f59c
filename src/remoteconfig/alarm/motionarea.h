#pragma once
// The motion detection area of the channel on show, as the overlay over its live picture draws
// it: the cells of a detection grid, or up to four rectangles in the 704 x 576 device space
// that the mouse draws, selects and deletes. The GUI thread edits; the player's render thread
// draws every picture. Each piece of state the drawing reads has its own lock, and the drawing
// reads copies, never the page's records or widgets.
#include "protocol/alarmparams.h"

#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

class QPainter;

class MotionArea
{
public:
    static constexpr int kSlots = orvadex::rec::MotionParam::kRects;
    static constexpr int kCellBytes = orvadex::rec::MotionParam::AreaWidth;
    // A drag counts once the pointer is more than this far from the press point.
    static constexpr int kDragSlack = 3;
    static constexpr uint32_t kGridColour = 0xFF49936D;
    static constexpr uint32_t kCellFill = 0x3CFF0000;
    static constexpr uint32_t kPlainColour = 0xFF0000FF;
    static constexpr uint32_t kSelectedColour = 0xFFFF0000;

    struct Rect
    {
        int16_t x = 0, y = 0, width = 0, height = 0;
        bool operator==(const Rect &o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
    };

    enum class Press { None, Selected, DragStarted, Full };

    explicit MotionArea(QSize picture = QSize(375, 300));

    QSize picture() const { return m_picture; }
    void setGrid(int rows, int columns);
    int rows() const { return m_rows.load(); }
    int columns() const { return m_columns.load(); }
    // Rows and columns both 200 or both 201.
    bool rectangleMode() const;

    // The cells the drawing fills: the 200-byte bitmap of the grid editor.
    void setCells(const uint8_t *bits);

    // The rectangles of a record (present bytes at 72, rectangles at 76); the mask counts the
    // slots whose byte is 1. Selection marks survive.
    void loadRects(const QByteArray &record);
    // Writes the four present bytes and rectangles back; slots never edited keep their bytes.
    void storeRects(QByteArray &record) const;
    void clearRects();
    // Deletes the selected rectangles; how many went.
    int deleteSelected();

    // The mouse in picture pixels. move is true for a counted move (an edit to report and to
    // repaint); release is true when it stored a new rectangle.
    Press press(QPoint point);
    bool move(QPoint point);
    bool release();

    uint8_t mask() const;
    bool selected(int slot) const;
    Rect rect(int slot) const;
    bool dragging() const { return m_dragActive.load(); }
    // Overlays drawn so far.
    int drawCount() const { return m_draws.load(); }

    // Paints the overlay (render thread): the grid and its cells, or the rectangles and the
    // drag. width and height are the picture's; left and top start the grid lines.
    void draw(QPainter &painter, int width, int height, int left = 0, int top = 0) const;

    static QRect toPicture(const Rect &device, QSize picture);
    static Rect toDevice(QRect pictureRect, QSize picture);

private:
    QSize m_picture;
    std::atomic<int> m_rows{12};
    std::atomic<int> m_columns{15};

    mutable std::mutex m_cellMutex; // the cell copy
    std::array<uint8_t, kCellBytes> m_cells{};

    mutable std::mutex m_rectMutex; // rectangles, present bytes, mask and selection marks
    std::array<Rect, kSlots> m_rects{};
    std::array<uint8_t, kSlots> m_present{};
    std::array<bool, kSlots> m_selected{};
    uint8_t m_mask = 0;

    mutable std::mutex m_dragMutex; // the drag corners
    QPoint m_from;
    QPoint m_to;
    std::atomic<bool> m_dragActive{false};
    bool m_moved = false;
    mutable std::atomic<int> m_draws{0};
};
