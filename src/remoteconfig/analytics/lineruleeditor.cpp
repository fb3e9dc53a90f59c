/*
 * Turns press, move and release into edits of the lines held in the overlay, and converts those
 * lines to and from record bytes. A press notes the start point and what was grabbed, moves redraw
 * the chosen rule's line or shift the grabbed one, and the release finishes a new line and resets
 * the drag state. A bit per rule in the overlay's complete field marks finished lines; m_lineDone
 * repeats that bit for the chosen rule, so whatever changes the rule or its line has to update
 * both. Callers act on the returned Outcome, as nothing is repainted or reported here.
 */
#include "lineruleeditor.h"

#include "analyticsgeometry.h"

#include <cstdlib>
#include <cstring>

using namespace AnalyticsGeometry;

namespace {
constexpr int kMoveMaxX = 370;
constexpr int kMoveMaxY = 300;

// Copied byte by byte because a slot in the record need not be aligned for a 16-bit read; the byte
// order is that of the host.
int16_t readI16(const uint8_t *p)
{
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

void writeI16(uint8_t *p, int v)
{
    const int16_t w = int16_t(v);
    std::memcpy(p, &w, 2);
}

bool validRule(int rule)
{
    return rule >= 0 && rule < RuleOverlay::kRules;
}
} // namespace

LineRuleEditor::LineRuleEditor(RuleOverlay &overlay, QSize areaSize)
    : m_overlay(overlay), m_area(areaSize)
{
}

// The limits themselves pass: (-5, 300) becomes (1, 300), while a y of 301 becomes 299.
QPoint LineRuleEditor::clampMovePoint(QPoint at)
{
    int x = at.x() <= 0 ? 1 : at.x();
    int y = at.y() <= 0 ? 1 : at.y();
    if (x > kMoveMaxX)
        x = kMoveMaxX - 1;
    if (y > kMoveMaxY)
        y = kMoveMaxY - 1;
    return {x, y};
}

// The bounds are strict: x may run from 2 to width - 1, y from 2 to height - 2.
bool LineRuleEditor::insideDragArea(QPoint p) const
{
    return p.x() > 1 && p.x() < m_area.width() && p.y() > 1 && p.y() < m_area.height() - 1;
}

LineRuleEditor::Outcome LineRuleEditor::press(QPoint at)
{
    Outcome out;
    const int label = m_overlay.labelAt(at);
    // A label takes precedence over a line beneath it: the click toggles the selection and returns
    // before a drag is set up.
    if (label >= 0) {
        out.changed = true;
        m_overlay.toggleSelected(label);
        return out;
    }
    const int selected = m_overlay.selected();
    if (selected >= 0) {
        // The lambda returns a copy, so the hit tests below work on it outside withPoints.
        const RuleOverlay::Rule line = m_overlay.withPoints([&](RuleOverlay::State &s) { return s.points[size_t(selected)]; });
        const QPoint s = line[0], e = line[1];
        m_grabbed = selected;
        m_origin = at;
        // The start is tested first and wins when both ends lie under the mouse.
        if (onHandle(s, at))
            m_handle = kStartHandle;
        else if (onHandle(e, at))
            m_handle = kEndHandle;
        else {
            const auto band = lineGrabBand(s, e);
            m_handle = pointInRule(at, band[0], band[1], band[2], band[3]) ? kWholeLine : -1;
        }
    }
    // Just the first press after a release or a load sets the start point; a second button pressed
    // during a drag leaves it alone.
    if (m_ready) {
        m_press = QPoint(at.x() == 0 ? 1 : at.x(), at.y() == 0 ? 1 : at.y());
        m_ready = false;
    }
    return out;
}

LineRuleEditor::Outcome LineRuleEditor::move(QPoint at, int rule)
{
    Outcome out;
    m_move = clampMovePoint(at);
    // Measured from the press, on each axis: after a press at (50, 50), a move to (53, 53) does
    // nothing and one to (54, 50) counts. This keeps a slightly shaky click from becoming a line.
    if (std::abs(m_move.x() - m_press.x()) < kMoveThreshold && std::abs(m_move.y() - m_press.y()) < kMoveThreshold)
        return out;
    m_moved = true;
    bool keepOrigin = false;
    m_overlay.withPoints([&](RuleOverlay::State &s) {
        // A finished line is not redrawn by a new drag; it must be deleted first or changed
        // through its handles.
        if (validRule(rule) && !m_lineDone && !(s.complete & (1u << rule))) {
            RuleOverlay::Rule &line = s.points[size_t(rule)];
            line = {};
            line[0] = m_press;
            line[1] = m_move;
            out.changed = out.repaint = true;
        }
        if (m_grabbed < 0 || m_handle < 0)
            return;
        RuleOverlay::Rule &line = s.points[size_t(m_grabbed)];
        if (m_handle == kWholeLine) {
            // The step since the last accepted position: from (100, 100) to (110, 105) both ends
            // move by (10, 5), so length and direction stay the same.
            const QPoint delta = m_move - m_origin;
            if (!insideDragArea(line[0] + delta) || !insideDragArea(line[1] + delta)) {
                // Refused for this step; the next one is measured from the last accepted place.
                keepOrigin = true;
                return;
            }
            line[0] += delta;
            line[1] += delta;
        } else {
            line[size_t(m_handle)] = m_move;
        }
        out.changed = true;
    });
    // The returns above leave just the lambda, so this also runs after a refused step.
    if (!keepOrigin)
        m_origin = m_move;
    return out;
}

LineRuleEditor::Outcome LineRuleEditor::release(int rule, bool fixLine)
{
    Outcome out;
    // Without m_moved a plain click would finish a line from stale points.
    if (m_moved && validRule(rule) && !m_lineDone) {
        m_overlay.withPoints([&](RuleOverlay::State &s) {
            const uint8_t bit = uint8_t(1u << rule);
            if (s.complete & bit)
                return;
            if (fixLine) {
                RuleOverlay::Rule &line = s.points[size_t(rule)];
                line = {};
                line[0] = m_press;
                line[1] = m_move;
                s.complete |= bit;
                m_lineDone = true;
            }
            out.changed = out.repaint = true;
        });
    }
    // Reset on each release, whether or not a line was finished, so that the next press starts
    // afresh.
    m_moved = false;
    m_ready = true;
    m_grabbed = -1;
    m_handle = -1;
    return out;
}

void LineRuleEditor::clearAll()
{
    m_overlay.clearAll();
    // If this stayed set, no new line could be drawn for the chosen rule after clearing.
    m_lineDone = false;
}

bool LineRuleEditor::deleteSelected(int rule)
{
    const int k = m_overlay.selected();
    if (k < 0)
        return false;
    m_overlay.clearRule(k);
    m_overlay.setSelected(-1);
    // Deleting another rule's line must not reopen the chosen rule, whose own line may still be
    // finished.
    if (k == rule)
        m_lineDone = false;
    return true;
}

void LineRuleEditor::ruleChosen(int rule)
{
    if (!validRule(rule))
        return;
    m_lineDone = m_overlay.withPoints([&](RuleOverlay::State &s) { return bool(s.complete & (1u << rule)); });
}

void LineRuleEditor::store(uint8_t *record, int offset) const
{
    std::memset(record + offset, 0, kSlotsBytes);
    // One snapshot serves all the slots, so the record can't mix lines from before and after an
    // edit.
    const RuleOverlay::State state = m_overlay.snapshot();
    for (int k = 0; k < RuleOverlay::kRules; ++k) {
        const QPoint s = toDevice(state.points[size_t(k)][0], m_area);
        const QPoint e = toDevice(state.points[size_t(k)][1], m_area);
        uint8_t *slot = record + offset + kSlotSize * k;
        writeI16(slot, s.x());
        writeI16(slot + 2, s.y());
        writeI16(slot + 4, e.x());
        writeI16(slot + 6, e.y());
    }
}

int LineRuleEditor::load(const uint8_t *record, int offset, bool endNeeded, int rule)
{
    m_overlay.setSelected(-1);
    int refused = 0;
    m_overlay.withPoints([&](RuleOverlay::State &s) {
        s.complete = 0;
        s.labels = {};
        for (int k = 0; k < RuleOverlay::kRules; ++k) {
            const uint8_t *slot = record + offset + kSlotSize * k;
            const QPoint start(readI16(slot), readI16(slot + 2));
            const QPoint end(readI16(slot + 4), readI16(slot + 6));
            RuleOverlay::Rule &line = s.points[size_t(k)];
            line = {};
            // A skipped slot leaves a zeroed line with its complete bit clear, so the rule can be
            // drawn anew.
            if (!isSet(start) || (endNeeded && !isSet(end)))
                continue;
            // A device value past the picture is moved onto its edge; the caller says so.
            if (!inDeviceSpace(start) || !inDeviceSpace(end))
                ++refused;
            line[0] = toArea(clampToDeviceSpace(start), m_area);
            line[1] = toArea(clampToDeviceSpace(end), m_area);
            s.complete |= uint8_t(1u << k);
        }
        m_lineDone = validRule(rule) && (s.complete & (1u << rule));
    });
    // Loading drops any drag in progress, whose points belong to the lines just replaced.
    m_ready = true;
    m_moved = false;
    m_grabbed = -1;
    m_handle = -1;
    return refused;
}
