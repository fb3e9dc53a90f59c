#pragma once
// The rules of an analytics page as the player's render thread paints them over every picture,
// and as the page's mouse editing changes them on the GUI thread. Two plain locks guard the
// state: the selection lock the selected rule, the points lock everything else. No code path
// holds both: the painter copies the selection first, then holds the points lock while it paints.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

class QPainter;

class RuleOverlay
{
public:
    static constexpr int kRules = 4;
    static constexpr int kSlots = 8;
    // What a rule is and how it is painted.
    enum class Style {
        Quads,          // four-cornered areas with their numbered labels
        QuadsWithMarks, // the same, with "A"/"B" marks and direction arrows on each edge
        Lines,          // tripwire lines (slot 0 start, slot 1 end) with their side marks and arrows
        CountingLines,  // lines as above whose arrow always points to the "B" side
    };
    // Direction codes: two bits per rule.
    enum Direction { AToB = 0, BToA = 1, Both = 2, NoArrow = 3 };

    using Rule = std::array<QPoint, kSlots>;
    // Everything the points lock guards.
    struct State
    {
        std::array<Rule, kRules> points{};
        uint8_t complete = 0; // bit r: rule r+1 finished or loaded
        uint8_t codes = 0;    // two bits per rule (direction or object type)
        // Where each rule's label was last painted (inclusive corners); a null rectangle is none.
        std::array<QRect, kRules> labels{};
    };

    // Pens and brushes of the overlay.
    static constexpr uint32_t kRed = 0xFFFF0000u;
    static constexpr uint32_t kYellow = 0xFFFFFF00u;
    static constexpr uint32_t kWhite = 0xFFFFFFFFu;
    static constexpr uint32_t kArrow = 0xFF50F1F1u;

    explicit RuleOverlay(Style style = Style::Quads);
    RuleOverlay(const RuleOverlay &) = delete;
    RuleOverlay &operator=(const RuleOverlay &) = delete;

    Style style() const { return m_style; }

    // Runs f on the state under the points lock and returns its result.
    template <class F>
    auto withPoints(F &&f)
    {
        std::lock_guard<std::mutex> lock(m_pointsLock);
        return f(m_state);
    }
    State snapshot() const;

    // Selection (-1 none); under the selection lock.
    int selected() const;
    void setSelected(int rule);
    // Selects the rule, or clears the selection when it was the selected one.
    void toggleSelected(int rule);

    // The first rule whose label rectangle holds p, or -1.
    int labelAt(QPoint p) const;
    // Empties every rule, its label, the selection and the complete mask.
    void clearAll();
    // Empties one rule and its label, and takes it out of the complete mask.
    void clearRule(int rule);

    // Render thread: paints the rules on the picture (video-area pixels) and records where the
    // labels of complete rules went.
    void paint(QPainter &painter);
    // How many times paint ran; tests read it.
    int paintCount() const { return m_paints.load(); }

    // The pieces the pages paint with, for pages that add their own marks.
    static void paintLabel(QPainter &painter, const QRect &box, const QRect &circle, const QRect &disc, QPoint text,
                           int number);
    static void paintTick(QPainter &painter, const QRect &hit);
    static void paintArrow(QPainter &painter, QPoint from, QPoint tip);
    static void paintLetter(QPainter &painter, QPoint at, const QString &letter);

private:
    void paintQuad(QPainter &painter, int rule, bool selected, bool marks);
    void paintLine(QPainter &painter, int rule, bool selected);

    const Style m_style;
    mutable std::mutex m_pointsLock;
    mutable std::mutex m_selectionLock;
    State m_state;
    uint8_t m_selected = 0; // at most one bit
    std::atomic<int> m_paints{0};
};
