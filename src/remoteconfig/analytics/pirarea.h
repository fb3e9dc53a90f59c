#pragma once
// The PIR detection area of the shown channel: a closed outline of six vertices in video-area
// pixels, drawn by dragging a rectangle over an empty picture (its corners and the middles of
// its top and bottom edges) or placed one click at a time, selected through its number box,
// dragged as a whole or by a vertex, set to the whole picture or cleared. The GUI thread edits; the player's render
// thread paints every picture from the state under the two locks and never changes it. The
// record keeps the vertices in the 704 x 576 device space, converted with the fixed video area.
#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

class QPainter;

class PirArea
{
public:
    static constexpr int kVertices = 8;
    static constexpr int kEdited = 6;
    static constexpr uint8_t kAllPlaced = 0x3F;
    // A move counts once it is this far from the last counted one on either axis.
    static constexpr int kMoveSlack = 4;
    static constexpr int kHandle = 6;
    // The least width and height of a dragged rectangle, and the least surface (its square) of
    // an outline the device is sent: less is a line or a point, which detects nothing.
    static constexpr int kMinSide = 4;
    static constexpr uint32_t kYellow = 0xFFFFFF00u;
    static constexpr uint32_t kRed = 0xFFFF0000u;

    using Vertices = std::array<QPoint, kVertices>;
    struct State
    {
        Vertices vertices{};
        uint8_t placed = 0;  // bit i: vertex i placed
        QRect numberBox;     // where a click selects the area (inclusive corners); null: none yet
        bool wholePicture = false;
        bool selected = false;
    };

    explicit PirArea(QSize area = QSize(375, 300));
    PirArea(const PirArea &) = delete;
    PirArea &operator=(const PirArea &) = delete;

    QSize areaSize() const { return m_size; }
    State snapshot() const;

    // The shown channel offers PIR: the gate of editing and painting.
    void setAvailable(bool on) { m_available.store(on); }
    bool available() const { return m_available.load(); }

    // The mouse on the video area. press, move and release return true when the area changed.
    // A press on an empty area places vertex 0; moving on with the button held draws a
    // rectangle from there, which the release completes, or drops when it is thinner than
    // kMinSide (droppedThin() then holds until the next press).
    bool press(QPoint at, bool leftButton);
    bool move(QPoint at);
    bool release();
    bool droppedThin() const { return m_droppedThin; }
    // The vertex a drag holds (0 .. 5), 6 for the whole area, -1 for none.
    int checkedPoint() const { return m_checkedPoint; }

    void selectAll();
    void clear();
    // Between the first click and the sixth: Save and the channel change refuse such an area.
    bool halfDrawn() const;
    // Why the device cannot take the area as it stands, or None. An area not changed since load
    // goes back as read and an empty one is no area: neither is refused.
    enum class Problem { None, HalfDrawn, OutsidePicture, NoSurface };
    Problem problem() const;
    int placedCount() const;

    // The area of a record, and back. store leaves the record's vertices as read when the area
    // was not changed since load (a show-and-store would move them by the conversion).
    void load(const QByteArray &record);
    // The last load moved vertices from past the picture onto its edge; the next store writes
    // them so.
    bool clampedOnLoad() const { return m_clampedOnLoad; }
    bool changedSinceLoad() const;
    void store(QByteArray &record) const;

    // Render thread.
    void paint(QPainter &painter) const;
    int paintCount() const { return m_paints.load(); }

    // The conversions with the fixed area size; 1 stays 1, unset (0) stays 0.
    static QPoint toDevice(QPoint area, QSize size);
    static QPoint toArea(QPoint device, QSize size);
    // Even-odd test against the outline of vertices 0 to 5.
    static bool pointInArea(QPoint p, const Vertices &v);
    // The number box placement beside vertex 0, by where vertex 2 lies.
    struct Label
    {
        bool placed = false;
        QRect box, circle, disc;
        QPoint text;
        QRect hit;
    };
    static Label label(QPoint v0, QPoint v2);
    // Whether the outline of the state closes (and so shows its number box).
    static bool closes(const State &s);

private:
    // After each change on the GUI thread: the mask the whole picture or a selection implies,
    // and the number box of a closed outline. Takes the locks itself.
    void settle();
    // The outline of a rectangle: corners and edge middles in the order of the whole picture's.
    static std::array<QPoint, kEdited> rectangleOutline(QPoint a, QPoint b);

    const QSize m_size;
    mutable std::mutex m_selectionLock; // wholePicture, selected
    mutable std::mutex m_areaLock;      // vertices, placed, numberBox
    State m_state;
    std::atomic<bool> m_available{true};
    mutable std::atomic<int> m_paints{0};

    // GUI thread only.
    bool m_selectNext = true;
    bool m_buttonHeld = false;
    bool m_dragArmed = false;
    bool m_rectangleArmed = false; // the press placed vertex 0 of an empty area
    bool m_rectangle = false;      // the rectangle is being dragged out
    bool m_droppedThin = false;
    QPoint m_rectangleFrom;
    int m_checkedPoint = -1;
    QPoint m_lastMove;
    State m_loaded;
    bool m_forceStore = false; // cleared or set to the whole picture since load
    bool m_clampedOnLoad = false;
};
