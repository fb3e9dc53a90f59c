#pragma once
// The rectangle of the shown region of interest, in preview-area pixels with inclusive edges:
// drawn by a drag when the region has none, otherwise moved (press inside, clear of the edges)
// or resized (press within reach of an edge or a corner). The render thread paints it.
#include <QPoint>
#include <QSize>

#include <array>
#include <cstdint>
#include <mutex>

class QPainter;

class RoiRectEditor
{
public:
    // A press this close to an edge, inside the rectangle, takes that edge.
    static constexpr int kEdgeReach = 10;
    static constexpr uint32_t kColour = 0x7DFF0000;

    struct Edges
    {
        int left = 0;
        int top = 0;
        int right = -1;
        int bottom = -1;
        int width() const { return right - left + 1; }
        int height() const { return bottom - top + 1; }
        bool operator==(const Edges &o) const
        {
            return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
        }
    };

    // The edges a press took hold of.
    enum Hold : int { HoldNone = -1, HoldMove = 0, HoldLeft = 1, HoldTop = 2, HoldRight = 4, HoldBottom = 8 };

    explicit RoiRectEditor(QSize area = QSize(375, 300));

    void setArea(QSize area) { m_area = area; }
    QSize area() const { return m_area; }

    // Shows a region's device rectangle (x, y, width, height); a size of 0 x 0 is no rectangle.
    void show(const std::array<int32_t, 4> &device);
    // The device rectangle to store: the shown one as it came while the operator left it alone,
    // else the edited edges converted back.
    std::array<int32_t, 4> deviceRect() const;

    // The mouse, in preview-area pixels. press is true when it took hold of the rectangle (an
    // edit to report and repaint); release is true when it completed a new rectangle.
    bool press(QPoint point);
    void move(QPoint point);
    bool release();

    Edges edges() const;
    bool hasRect() const { return m_hasRect; }
    bool changed() const { return m_changed; }
    int hold() const { return m_hold; }

    // Paints the rectangle unless it has no width or height (render thread).
    void draw(QPainter &painter) const;

    static Edges toArea(const std::array<int32_t, 4> &device, QSize area);
    static std::array<int32_t, 4> toDevice(const Edges &edges, QSize area);

private:
    QSize m_area;
    mutable std::mutex m_mutex; // the edges, read by the render thread
    Edges m_edges;
    std::array<int32_t, 4> m_device{};
    bool m_hasRect = false;
    bool m_changed = false;
    QPoint m_last;
    int m_hold = HoldNone;
};
