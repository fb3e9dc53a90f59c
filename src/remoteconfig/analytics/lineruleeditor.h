#pragma once
// Mouse editing of the lines of a line rule page (tripwires, counting lines) on the GUI thread:
// a line is drawn by pressing at its start, dragging and releasing at its end, one line per rule;
// a click on a line's label selects it; with a line selected a press on one of its ends drags
// that end, a press in the band around it drags the whole line. The lines live in the overlay
// (slot 0 the start, slot 1 the end) and change only through its locks. Also moves the lines to
// and from a record's line slots.
#include "ruleoverlay.h"

#include <QPoint>
#include <QSize>

#include <cstdint>

class LineRuleEditor
{
public:
    struct Outcome
    {
        bool changed = false; // report an edit
        bool repaint = false; // ask the player to paint the last picture again
    };
    static constexpr int kMoveThreshold = 4;
    static constexpr int kStartHandle = 0;
    static constexpr int kEndHandle = 1;
    static constexpr int kWholeLine = 4;
    // Line slots of a record: eight of 32 bytes, the first four holding the lines' ends.
    static constexpr int kSlotSize = 32;
    static constexpr int kSlotsBytes = 256;

    LineRuleEditor(RuleOverlay &overlay, QSize areaSize);

    // rule: the line the rule-number box chooses.
    Outcome press(QPoint at);
    Outcome move(QPoint at, int rule);
    // fixLine: the release finishes the rule's line; otherwise the next drag draws it anew.
    Outcome release(int rule, bool fixLine = true);

    void clearAll();
    // The delete button: the selected line; false when none is selected.
    bool deleteSelected(int rule);
    // The rule-number box chose a rule: a finished line of that rule allows no new one.
    void ruleChosen(int rule);

    // Zeroes the eight line slots at offset, then writes the four lines in device units.
    void store(uint8_t *record, int offset) const;
    // Shows a record's lines: a line is present when its start (with endNeeded also its end) is
    // set, and is then finished. A point outside the device space is moved onto its edge;
    // returns how many lines had such a point.
    int load(const uint8_t *record, int offset, bool endNeeded, int rule);

    // A mouse position as a line end: 0 or less becomes 1, beyond 370 (300) becomes 369 (299).
    static QPoint clampMovePoint(QPoint at);

    bool lineDone() const { return m_lineDone; }
    int grabbedLine() const { return m_grabbed; }
    int grabHandle() const { return m_handle; }

private:
    bool insideDragArea(QPoint p) const;

    RuleOverlay &m_overlay;
    QSize m_area;
    QPoint m_press;
    QPoint m_move;
    QPoint m_origin;
    int m_grabbed = -1;
    int m_handle = -1;
    bool m_moved = false;
    bool m_ready = true;
    bool m_lineDone = false;
};
