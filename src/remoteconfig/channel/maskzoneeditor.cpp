/*
 * Keeps the list of rectangular mask zones a user draws over a preview and translates them to and
 * from the slots of a device record. A mouse press either toggles the zone under it or starts a
 * drag; move stretches the rectangle and release adds it as a zone. load replaces the list from a
 * record and store writes it back, while draw paints the zones and the running drag. m_zoneMutex
 * guards the list and m_dragMutex the two drag points; no method holds both at once.
 */
#include "maskzoneeditor.h"

#include "pagepreview.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {
constexpr int kSizeWord = 0;
constexpr int kValidWord = 4;
constexpr int kCoordinates = 8;
// Either of the two low bits counts as switched on when read; store writes only the lowest.
constexpr uint8_t kSwitchBits = 0x03;

// Does no bounds check of its own: load and store compare the record with kRecordSize before they
// come here.
int32_t wordAt(const QByteArray &r, int offset)
{
    int32_t v = 0;
    std::memcpy(&v, r.constData() + offset, 4);
    return v;
}

void setWord(QByteArray &r, int offset, int32_t v)
{
    std::memcpy(r.data() + offset, &v, 4);
}

// Drops the fraction of each value on its own, so 10.9 is drawn at pixel 10.
QRect truncated(const QRectF &r)
{
    return QRect(int(r.x()), int(r.y()), int(r.width()), int(r.height()));
}
} // namespace

MaskZoneEditor::MaskZoneEditor(QSize area)
    : m_area(area)
{
}

void MaskZoneEditor::setMaxZones(int announced)
{
    // An announced count of zero or less means all slots. The cap at kSlots ensures that each zone
    // a user may add has a slot in the record.
    m_max = announced <= 0 ? kSlots : std::min(announced, int(kSlots));
}

std::array<int32_t, 4> MaskZoneEditor::toDevice(const QRectF &rect, QSize area)
{
    // An area without width or height counts as 1, which avoids a division by zero. In an area 400
    // wide, x = 100 becomes a quarter of kDeviceWidth, cut to a whole number.
    const double w = std::max(1, area.width());
    const double h = std::max(1, area.height());
    return {int32_t(std::trunc(PagePreview::kDeviceWidth * rect.x() / w)),
            int32_t(std::trunc(PagePreview::kDeviceHeight * rect.y() / h)),
            int32_t(std::trunc(PagePreview::kDeviceWidth * rect.width() / w)),
            int32_t(std::trunc(PagePreview::kDeviceHeight * rect.height() / h))};
}

// Results stay fractional. Converting them back with toDevice can therefore lose a unit through
// truncation, which is why loaded zones also keep their device numbers.
QRectF MaskZoneEditor::toArea(const std::array<int32_t, 4> &device, QSize area)
{
    const double sx = double(area.width()) / PagePreview::kDeviceWidth;
    const double sy = double(area.height()) / PagePreview::kDeviceHeight;
    return QRectF(sx * device[0], sy * device[1], sx * device[2], sy * device[3]);
}

MaskZoneEditor::Press MaskZoneEditor::press(QPoint point)
{
    {
        std::lock_guard lock(m_zoneMutex);
        for (MaskZone &zone : m_zones) {
            const QRectF &r = zone.rect;
            // All four edges belong to the zone. Where zones overlap, the one earlier in the list
            // is toggled and the search stops.
            if (point.x() >= r.left() && point.x() <= r.right() && point.y() >= r.top() && point.y() <= r.bottom()) {
                zone.selected = !zone.selected;
                return Press::Toggled;
            }
        }
        // Checked after the hit test, so zones can still be selected when no more can be added.
        if (m_zones.size() >= m_max) {
            m_dragging.store(false);
            return Press::Full;
        }
    }
    {
        std::lock_guard lock(m_dragMutex);
        m_from = point;
        m_to = point;
    }
    m_moved = false;
    // Set only once both points are in place, so a draw that sees the drag finds the new press
    // point and not the last one.
    m_dragging.store(true);
    return Press::DragStarted;
}

bool MaskZoneEditor::move(QPoint point)
{
    if (!m_dragging.load())
        return false;
    QPoint from;
    {
        std::lock_guard lock(m_dragMutex);
        from = m_from;
    }
    // Distance is measured from the press point, and kMinDrag on one axis is enough. If the
    // pointer comes back close to the start, the call is ignored and the last rectangle remains.
    if (std::abs(point.x() - from.x()) < kMinDrag && std::abs(point.y() - from.y()) < kMinDrag)
        return false;
    m_moved = true;
    std::lock_guard lock(m_dragMutex);
    // The area's far edges themselves are allowed, not only the last pixel.
    m_to = QPoint(std::clamp(point.x(), 0, m_area.width()), std::clamp(point.y(), 0, m_area.height()));
    return true;
}

bool MaskZoneEditor::release()
{
    // Every release ends the drag, so a press that made nothing leaves no stale press point.
    const bool made = m_dragging.load() && m_moved;
    m_dragging.store(false);
    m_moved = false;
    if (!made)
        return false;
    QPoint from, to;
    {
        std::lock_guard lock(m_dragMutex);
        from = m_from;
        to = m_to;
    }
    MaskZone zone;
    // Puts the corner at the top left whatever the drag direction: from (50,40) to (10,90) gives x
    // 10, y 40, width 40, height 50.
    zone.rect = QRectF(std::min(from.x(), to.x()), std::min(from.y(), to.y()), std::abs(to.x() - from.x()),
                       std::abs(to.y() - from.y()));
    std::lock_guard lock(m_zoneMutex);
    // Counted again because the lock was not held since the press, and the list or the limit may
    // have changed meanwhile.
    if (m_zones.size() >= m_max)
        return false;
    m_zones.append(zone);
    return true;
}

// Loaded zones start out selected, so right after load this removes all of them except those the
// user has toggled off.
int MaskZoneEditor::clearSelected()
{
    std::lock_guard lock(m_zoneMutex);
    const auto before = m_zones.size();
    m_zones.removeIf([](const MaskZone &z) { return z.selected; });
    return int(before - m_zones.size());
}

void MaskZoneEditor::clear()
{
    std::lock_guard lock(m_zoneMutex);
    m_zones.clear();
}

bool MaskZoneEditor::load(const QByteArray &record, bool *switchOn)
{
    // Held for the whole rebuild, so draw cannot see a half-filled list.
    std::lock_guard lock(m_zoneMutex);
    m_zones.clear();
    // A record that is too short still empties the list and reports the switch as off.
    if (record.size() < kRecordSize) {
        if (switchOn)
            *switchOn = false;
        return false;
    }
    if (switchOn)
        *switchOn = (uint8_t(record.at(kSwitchByte)) & kSwitchBits) != 0;
    for (int k = 0; k < kSlots; ++k) {
        const int slot = kFirstSlot + k * kSlotSize;
        // The first slot with a zero valid word ends the list; slots behind it are not read. store
        // fills slots from the front, so its records have no gaps.
        if (wordAt(record, slot + kValidWord) == 0)
            break;
        MaskZone zone;
        for (int i = 0; i < 4; ++i)
            zone.device[size_t(i)] = wordAt(record, slot + kCoordinates + 4 * i);
        zone.rect = toArea(zone.device, m_area);
        zone.selected = true;
        zone.fromDevice = true;
        m_zones.append(zone);
    }
    return true;
}

void MaskZoneEditor::store(QByteArray &record, bool switchOn) const
{
    if (record.size() < kRecordSize)
        return;
    const uint8_t flags = uint8_t(record.at(kSwitchByte));
    // Replaces the two switch bits and keeps the other six: 0xF6 becomes 0xF5 when on and 0xF4
    // when off.
    record[kSwitchByte] = char((flags & ~kSwitchBits) | (switchOn ? 1 : 0));
    // Works on a copy taken under the lock, which is released again before the slots are written.
    const QList<MaskZone> list = zones();
    for (int k = 0; k < kSlots; ++k) {
        const int slot = kFirstSlot + k * kSlotSize;
        setWord(record, slot + kSizeWord, kSlotSize);
        // With the switch off all slots are marked unused, so loading that record again gives no
        // zones, though the editor's own list is kept. Old coordinates stay in the unused slots.
        if (k >= list.size() || !switchOn) {
            setWord(record, slot + kValidWord, 0);
            continue;
        }
        const MaskZone &zone = list.at(k);
        // A loaded zone goes back with the exact numbers it came with; only a drawn one is
        // converted.
        const std::array<int32_t, 4> device = zone.fromDevice ? zone.device : toDevice(zone.rect, m_area);
        setWord(record, slot + kValidWord, 1);
        for (int i = 0; i < 4; ++i)
            setWord(record, slot + kCoordinates + 4 * i, device[size_t(i)]);
    }
}

QList<MaskZone> MaskZoneEditor::zones() const
{
    std::lock_guard lock(m_zoneMutex);
    return m_zones;
}

int MaskZoneEditor::zoneCount() const
{
    std::lock_guard lock(m_zoneMutex);
    return int(m_zones.size());
}

QPoint MaskZoneEditor::dragFrom() const
{
    std::lock_guard lock(m_dragMutex);
    return m_from;
}

QPoint MaskZoneEditor::dragTo() const
{
    std::lock_guard lock(m_dragMutex);
    return m_to;
}

void MaskZoneEditor::draw(QPainter &painter) const
{
    const QColor fill = QColor::fromRgba(kFillColour);
    const QPen selectedPen(QColor::fromRgba(kSelectedOutline), 1.0);
    const QPen plainPen(QColor::fromRgba(kPlainOutline), 1.0);
    painter.setBrush(Qt::NoBrush);
    {
        std::lock_guard lock(m_zoneMutex);
        for (const MaskZone &zone : m_zones) {
            const QRect r = truncated(zone.rect);
            painter.setPen(zone.selected ? selectedPen : plainPen);
            painter.drawRect(r);
            painter.fillRect(r, fill);
        }
    }
    // The running drag is painted last, over the zones. It starts as an empty rectangle at the
    // press point, because press sets both ends to it.
    if (!m_dragging.load())
        return;
    std::lock_guard lock(m_dragMutex);
    painter.setPen(plainPen);
    painter.drawRect(QRect(m_from.x(), m_from.y(), m_to.x() - m_from.x(), m_to.y() - m_from.y()));
    // The fill needs its corners sorted, as the drag may run to the left or upwards and give a
    // negative width or height.
    painter.fillRect(QRect(std::min(m_from.x(), m_to.x()), std::min(m_from.y(), m_to.y()), std::abs(m_to.x() - m_from.x()),
                           std::abs(m_to.y() - m_from.y())),
                     fill);
}
