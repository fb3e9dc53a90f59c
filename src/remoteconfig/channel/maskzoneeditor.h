#pragma once
// The privacy zones of the channel being edited, in preview-area pixels: drawn by dragging,
// selected by a press, cleared when selected, and painted over every rendered picture. The
// GUI thread edits them while the player's render thread draws them.
#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QRectF>
#include <QSize>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

class QPainter;

struct MaskZone
{
    QRectF rect; // preview-area pixels
    bool selected = false;
    // A zone the device sent goes back as it came: its own device values, not the pixels
    // converted back (which can lose a unit vertically).
    bool fromDevice = false;
    std::array<int32_t, 4> device{}; // x, y, width, height in device space
};

class MaskZoneEditor
{
public:
    // The record keeps four zone slots, whatever the device announces.
    static constexpr int kSlots = 4;
    // A drag starts making a zone once the pointer is this far from the press point.
    static constexpr int kMinDrag = 4;
    // Record layout of one channel (parameter 509).
    static constexpr int kRecordSize = 108;
    static constexpr int kSwitchByte = 8;
    static constexpr int kFirstSlot = 12;
    static constexpr int kSlotSize = 24;
    // Overlay colours (ARGB).
    static constexpr uint32_t kFillColour = 0x32FF0000;
    static constexpr uint32_t kSelectedOutline = 0xFFFFFF00;
    static constexpr uint32_t kPlainOutline = 0x00FFFF00;

    enum class Press { Toggled, DragStarted, Full };

    explicit MaskZoneEditor(QSize area = QSize(550, 400));

    void setArea(QSize area) { m_area = area; }
    QSize area() const { return m_area; }
    // The maximum a device announces (0 means four), never more than the slots.
    void setMaxZones(int announced);
    int maxZones() const { return m_max; }

    // The mouse, in preview-area pixels.
    Press press(QPoint point);
    // True when the drag's corner followed the pointer (an edit to report and repaint).
    bool move(QPoint point);
    // Ends any drag; true when it added a zone.
    bool release();
    // Removes the selected zones; how many went.
    int clearSelected();

    // One channel's record: the switch and the zones of its valid slots, read up to the first
    // empty one; loaded zones start selected. False for a record too short to hold the slots.
    bool load(const QByteArray &record, bool *switchOn);
    // Writes the switch and the zones into their slots; slots past the zones (all of them when
    // the switch is off) are marked empty. Bytes the page does not edit stay as they are.
    void store(QByteArray &record, bool switchOn) const;
    void clear();

    QList<MaskZone> zones() const;
    int zoneCount() const;
    bool dragging() const { return m_dragging.load(); }
    // Press point and corner of the running drag.
    QPoint dragFrom() const;
    QPoint dragTo() const;

    // Paints the zones and the drag rectangle (render thread).
    void draw(QPainter &painter) const;

    // Conversions between device space (704 x 576) and preview-area pixels.
    static std::array<int32_t, 4> toDevice(const QRectF &rect, QSize area);
    static QRectF toArea(const std::array<int32_t, 4> &device, QSize area);

private:
    QSize m_area;
    int m_max = kSlots;
    mutable std::mutex m_zoneMutex; // the zone list
    QList<MaskZone> m_zones;
    mutable std::mutex m_dragMutex; // press point and corner
    QPoint m_from;
    QPoint m_to;
    std::atomic<bool> m_dragging{false};
    bool m_moved = false;
};
