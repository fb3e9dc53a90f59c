#pragma once
// Mouse editing of four-cornered rules on the GUI thread: a rule is placed with four clicks, its
// next corner following the mouse; a click on a rule's label selects it; with a rule selected a
// press on one of its corners drags that corner, a press inside it drags the whole rule. The
// editor changes the shared rule state only through the overlay's locks.
#include "ruleoverlay.h"

#include <QPoint>
#include <QSize>

#include <cstdint>

class QuadRuleEditor
{
public:
    // What a mouse step did, for the page to act on.
    struct Outcome
    {
        bool changed = false;  // report an edit
        bool repaint = false;  // ask the player to paint the last picture again
        bool badShape = false; // the rule is no longer a convex quadrilateral
    };
    static constexpr int kMoveThreshold = 4;
    static constexpr int kWholeRule = 4;

    QuadRuleEditor(RuleOverlay &overlay, QSize areaSize);

    // drawingRule: the rule chosen in the rule-number box (drawn while it is not complete).
    Outcome press(QPoint at, int drawingRule);
    Outcome move(QPoint at, int drawingRule);
    void release();

    // The clear button: every rule.
    void clearAll();
    // The delete button: the selected rule; false when none is selected.
    bool deleteSelected(int drawingRule);
    // The rule-number box chose a rule: a rule not complete is drawn from its first corner.
    void ruleChosen(int rule);
    // After a record is shown: corners of a loaded rule count as fixed, an empty rule starts anew.
    void recordShown(int drawingRule);

    uint8_t fixedMask() const { return m_fixed; }
    int dragRule() const { return m_dragRule; }
    int dragHandle() const { return m_dragHandle; }
    bool dragActive() const { return m_dragActive; }
    QSize areaSize() const { return m_area; }

private:
    QPoint adjusted(QPoint at) const;

    RuleOverlay &m_overlay;
    QSize m_area;
    QPoint m_press;
    QPoint m_move;
    QPoint m_origin;
    int m_dragRule = -1;
    int m_dragHandle = -1;
    bool m_dragActive = false;
    uint8_t m_fixed = 0;
};
