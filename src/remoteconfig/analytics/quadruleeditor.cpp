/*
 * Turns mouse steps into changes of the corners kept by the overlay. A press on a label toggles
 * the selection; otherwise press picks what a drag takes hold of or fixes the next corner, move
 * carries that corner or the dragged part along, and release lets go. m_fixed has a bit for each
 * corner placed in the rule being drawn, and its lowest clear bit is the slot that both press and
 * move write.
 */
#include "quadruleeditor.h"

#include "analyticsgeometry.h"

#include <algorithm>
#include <cstdlib>

using namespace AnalyticsGeometry;

namespace {
// Mask 0x03 gives slot 2; 0x0F gives -1, as all four corners are placed.
int lowestClear(uint8_t mask)
{
    for (int k = 0; k < 4; ++k)
        if (!(mask & (1u << k)))
            return k;
    return -1;
}

bool fourCornersValid(const RuleOverlay::Rule &p)
{
    return isRuleShapeValid(p[0], p[1], p[2], p[3]);
}
} // namespace

QuadRuleEditor::QuadRuleEditor(RuleOverlay &overlay, QSize areaSize)
    : m_overlay(overlay), m_area(areaSize)
{
}

// The inner std::max keeps the upper bound at 1 or more, as std::clamp needs, even for an empty
// area. With a width of 704, x = 900 becomes 703.
QPoint QuadRuleEditor::adjusted(QPoint at) const
{
    // A coordinate of 0 would read as "no point"; a corner taken past the area's edge stays on it.
    return QPoint(std::clamp(at.x(), 1, std::max(1, m_area.width() - 1)),
                  std::clamp(at.y(), 1, std::max(1, m_area.height() - 1)));
}

QuadRuleEditor::Outcome QuadRuleEditor::press(QPoint at, int drawingRule)
{
    Outcome out;
    const int label = m_overlay.labelAt(at);
    if (label >= 0) {
        out.changed = true;
        m_overlay.toggleSelected(label);
        return out;
    }
    const int selected = m_overlay.selected();
    if (selected >= 0) {
        m_dragRule = selected;
        m_origin = at;
        m_dragActive = true;
    }
    if (m_dragRule >= 0) {
        const RuleOverlay::Rule c = m_overlay.withPoints([&](RuleOverlay::State &s) { return s.points[size_t(m_dragRule)]; });
        // Corners are tried before the inside, so a press near a corner takes that corner even
        // where the rule also covers the point.
        m_dragHandle = -1;
        for (int k = 0; k < 4 && m_dragHandle < 0; ++k)
            if (onHandle(c[size_t(k)], at))
                m_dragHandle = k;
        if (m_dragHandle < 0 && pointInRule(at, c[0], c[1], c[2], c[3]))
            m_dragHandle = kWholeRule;
    }
    m_press = adjusted(at);
    if (selected >= 0 || drawingRule < 0 || drawingRule >= RuleOverlay::kRules)
        return out;
    m_overlay.withPoints([&](RuleOverlay::State &s) {
        const uint8_t bit = uint8_t(1u << drawingRule);
        if (s.complete & bit)
            return;
        const int k = lowestClear(m_fixed);
        if (k < 0)
            return;
        RuleOverlay::Rule &rule = s.points[size_t(drawingRule)];
        // The first corner empties all eight slots, so no point of an earlier shape stays behind.
        if (k == 0)
            rule = {};
        rule[size_t(k)] = m_press;
        m_fixed |= uint8_t(1u << k);
        if (k == 3) {
            s.complete |= bit;
            out.badShape = !fourCornersValid(rule);
        }
        out.changed = true;
        out.repaint = true;
    });
    return out;
}

QuadRuleEditor::Outcome QuadRuleEditor::move(QPoint at, int drawingRule)
{
    Outcome out;
    m_move = adjusted(at);
    if (std::abs(m_move.x() - m_press.x()) < kMoveThreshold && std::abs(m_move.y() - m_press.y()) < kMoveThreshold)
        return out;
    const bool dragging = m_dragRule >= 0 && m_dragHandle >= 0 && m_dragActive;
    bool keepOrigin = false;
    m_overlay.withPoints([&](RuleOverlay::State &s) {
        if (drawingRule >= 0 && drawingRule < RuleOverlay::kRules && !(s.complete & (1u << drawingRule))) {
            const int k = lowestClear(m_fixed);
            if (k >= 0) {
                // m_fixed stays as it is, so the next press writes this same slot and fixes it.
                s.points[size_t(drawingRule)][size_t(k)] = m_move;
                out.changed = true;
                out.repaint = true;
            }
        }
        if (!dragging)
            return;
        RuleOverlay::Rule &rule = s.points[size_t(m_dragRule)];
        if (m_dragHandle == kWholeRule) {
            // The shift is counted from the last accepted position, not from the press: origin
            // (50,50) and mouse (53,48) give dx 3, dy -2.
            const int dx = m_move.x() - m_origin.x(), dy = m_move.y() - m_origin.y();
            // All four corners are tested before the first is moved, so a refused step leaves the
            // shape whole.
            for (int k = 0; k < 4; ++k) {
                const int x = rule[size_t(k)].x() + dx, y = rule[size_t(k)].y() + dy;
                if (!(x > 1 && x < m_area.width() && y > 1 && y < m_area.height() - 1)) {
                    keepOrigin = true;
                    return;
                }
            }
            for (int k = 0; k < 4; ++k)
                rule[size_t(k)] += QPoint(dx, dy);
        } else {
            rule[size_t(m_dragHandle)] = m_move;
            out.badShape = !fourCornersValid(rule);
        }
        out.changed = true;
    });
    // After a refused step the origin stays, so the rule catches up with the mouse once the whole
    // shift fits again.
    if (!keepOrigin)
        m_origin = m_move;
    return out;
}

void QuadRuleEditor::release()
{
    m_dragActive = false;
    m_dragRule = -1;
    m_dragHandle = -1;
}

void QuadRuleEditor::clearAll()
{
    m_overlay.clearAll();
    m_fixed = 0;
}

bool QuadRuleEditor::deleteSelected(int drawingRule)
{
    const int r = m_overlay.selected();
    if (r < 0)
        return false;
    m_overlay.clearRule(r);
    m_overlay.setSelected(-1);
    // Deleting another rule must not lose the corners already placed in the one being drawn.
    if (r == drawingRule)
        m_fixed = 0;
    return true;
}

void QuadRuleEditor::ruleChosen(int rule)
{
    if (rule < 0 || rule >= RuleOverlay::kRules)
        return;
    const bool complete = m_overlay.withPoints([&](RuleOverlay::State &s) { return bool(s.complete & (1u << rule)); });
    if (!complete)
        m_fixed = 0;
}

void QuadRuleEditor::recordShown(int drawingRule)
{
    const bool complete = drawingRule >= 0 && drawingRule < RuleOverlay::kRules
                          && m_overlay.withPoints([&](RuleOverlay::State &s) { return bool(s.complete & (1u << drawingRule)); });
    m_fixed = complete ? 0x0F : 0;
    m_dragActive = true;
    m_overlay.setSelected(-1);
}
