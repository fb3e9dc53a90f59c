/*
 * Keeps the rules of a page and paints them over the picture. paint sends each rule to paintLine
 * or paintQuad by the style, and these store the label rectangles that labelAt later tests, so a
 * label can be clicked only once it has been painted. The selection is a one-bit mask under its
 * own lock, turned into a rule index on reading. Editing calls and painting meet in m_state, under
 * the points lock.
 */
#include "ruleoverlay.h"
#include "rulecolors.h"

#include "analyticsgeometry.h"

#include <QFont>
#include <QPainter>
#include <QPen>

namespace {
using namespace AnalyticsGeometry;

constexpr int kDisc = 12;
constexpr int kFontPoints = 12;

QFont labelFont()
{
    // The device's label font; a family that is not installed falls back to sans serif.
    QFont font(QStringLiteral("SimSun"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(kFontPoints);
    return font;
}

// Leaves the painter with no pen and no brush, so a caller must set its pen again before it draws
// a line.
void disc(QPainter &painter, QPoint centre, uint32_t colour)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(argb(colour));
    painter.drawEllipse(QRect(centre.x() - kHandle, centre.y() - kHandle, kDisc, kDisc));
    painter.setBrush(Qt::NoBrush);
}

// Mask 0x04 gives 2, and an empty mask gives -1, the value for no selection.
int bitIndex(uint8_t mask)
{
    for (int r = 0; r < RuleOverlay::kRules; ++r)
        if (mask & (1u << r))
            return r;
    return -1;
}
} // namespace

RuleOverlay::RuleOverlay(Style style)
    : m_style(style)
{
}

RuleOverlay::State RuleOverlay::snapshot() const
{
    std::lock_guard<std::mutex> lock(m_pointsLock);
    // The copy is made before the lock is released, so the caller gets points, masks and labels
    // that belong together.
    return m_state;
}

int RuleOverlay::selected() const
{
    std::lock_guard<std::mutex> lock(m_selectionLock);
    return bitIndex(m_selected);
}

void RuleOverlay::setSelected(int rule)
{
    std::lock_guard<std::mutex> lock(m_selectionLock);
    // An index out of range clears the selection, which is how -1 deselects; toggleSelected
    // ignores such an index instead.
    m_selected = rule >= 0 && rule < kRules ? uint8_t(1u << rule) : 0;
}

void RuleOverlay::toggleSelected(int rule)
{
    std::lock_guard<std::mutex> lock(m_selectionLock);
    if (rule < 0 || rule >= kRules)
        return;
    // The mask is replaced, not added to, which keeps it at one bit at most: with 0x02 set,
    // toggling rule 1 gives 0 and toggling rule 3 gives 0x08.
    m_selected = m_selected == (1u << rule) ? 0 : uint8_t(1u << rule);
}

int RuleOverlay::labelAt(QPoint p) const
{
    std::lock_guard<std::mutex> lock(m_pointsLock);
    // Where labels overlap, the lowest rule index wins.
    for (int r = 0; r < kRules; ++r)
        if (!m_state.labels[size_t(r)].isNull() && m_state.labels[size_t(r)].contains(p))
            return r;
    return -1;
}

void RuleOverlay::clearAll()
{
    // setSelected has released the selection lock by the time the points lock is taken. The
    // direction codes are not reset here.
    setSelected(-1);
    std::lock_guard<std::mutex> lock(m_pointsLock);
    m_state.points = {};
    m_state.complete = 0;
    m_state.labels = {};
}

void RuleOverlay::clearRule(int rule)
{
    if (rule < 0 || rule >= kRules)
        return;
    std::lock_guard<std::mutex> lock(m_pointsLock);
    m_state.points[size_t(rule)] = {};
    // Clearing rule 1 turns a mask of 0x07 into 0x05. The selection is not touched, so the caller
    // has to drop it.
    m_state.complete &= uint8_t(~(1u << rule));
    // A deleted rule's old label must not select it any more.
    m_state.labels[size_t(rule)] = QRect();
}

void RuleOverlay::paint(QPainter &painter)
{
    m_paints.fetch_add(1);
    // A selection made after this copy shows at the next paint.
    const int selectedRule = selected();
    // Gives the caller back its own pen, brush, font and render hints at the end.
    painter.save();
    // Crisp one-pixel lines and letters, as the device draws them.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setFont(labelFont());
    {
        // Held over the whole loop, so a picture shows an edit fully or not at all, and because
        // the paint methods write labels into m_state. Nothing called below may use withPoints,
        // labelAt or snapshot: std::mutex cannot be locked twice by one thread.
        std::lock_guard<std::mutex> lock(m_pointsLock);
        for (int r = 0; r < kRules; ++r) {
            if (m_style == Style::Lines || m_style == Style::CountingLines)
                paintLine(painter, r, r == selectedRule);
            else
                paintQuad(painter, r, r == selectedRule, m_style == Style::QuadsWithMarks);
        }
    }
    painter.restore();
}

// The order matters: the white disc covers what lies beneath it, so the number is drawn last. The
// 40 by 40 rectangle just anchors the text at its top left, since clipping is off.
void RuleOverlay::paintLabel(QPainter &painter, const QRect &box, const QRect &circle, const QRect &discRect, QPoint text,
                             int number)
{
    painter.setPen(QPen(argb(kRed), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box);
    painter.drawEllipse(circle);
    painter.setPen(Qt::NoPen);
    painter.setBrush(argb(kWhite));
    painter.drawEllipse(discRect);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(argb(kRed));
    painter.drawText(QRect(text, QSize(40, 40)), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, QString::number(number));
}

void RuleOverlay::paintTick(QPainter &painter, const QRect &hit)
{
    const auto t = tickPoints(hit);
    painter.setPen(QPen(argb(kYellow), 2.0));
    painter.drawLine(t[0], t[1]);
    painter.drawLine(t[1], t[2]);
}

void RuleOverlay::paintArrow(QPainter &painter, QPoint from, QPoint tip)
{
    const auto head = arrowHead(from, tip);
    painter.setPen(QPen(argb(kArrow), 1.0));
    painter.drawLine(from, tip);
    painter.drawLine(tip, head[0]);
    painter.drawLine(tip, head[1]);
}

void RuleOverlay::paintLetter(QPainter &painter, QPoint at, const QString &letter)
{
    painter.setPen(argb(kYellow));
    painter.drawText(QRect(at + QPoint(1, 1), QSize(40, 40)), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, letter);
}

void RuleOverlay::paintQuad(QPainter &painter, int r, bool selected, bool marks)
{
    const Rule &p = m_state.points[size_t(r)];
    const bool complete = m_state.complete & (1u << r);
    if (isSet(p[0]) && isSet(p[1])) {
        const QPen outline(argb(selected ? kRed : kYellow), 1.0);
        int k = 1;
        // Stops at the first unset slot, so k ends as the number of points in a row: with three
        // corners set it is 3, two edges are drawn and the shape stays open.
        for (; k < kSlots && isSet(p[size_t(k)]); ++k) {
            if (selected)
                disc(painter, p[size_t(k)], kRed);
            painter.setPen(outline);
            painter.drawLine(p[size_t(k - 1)], p[size_t(k)]);
        }
        const bool closed = k >= 4;
        if (closed) {
            painter.setPen(outline);
            painter.drawLine(p[size_t(k - 1)], p[0]);
            const LabelPlacement label = quadLabel(p[0], p[2]);
            if (label.placed) {
                paintLabel(painter, label.box, label.circle, label.disc, label.text, r + 1);
                // A rule whose fourth corner still follows the mouse is already closed and shows
                // its label, but cannot be selected by it until it is complete.
                if (complete)
                    m_state.labels[size_t(r)] = label.hit;
            }
            if (selected) {
                // The loop above starts at slot 1, so the first corner gets its disc here.
                disc(painter, p[0], kRed);
                if (!m_state.labels[size_t(r)].isNull())
                    paintTick(painter, m_state.labels[size_t(r)]);
            }
        }
    }
    if (!marks || !complete)
        return;
    // Two bits per rule: codes 0x24 give 1 (BToA) for rule 1 and 2 (Both) for rule 2. NoArrow
    // matches neither test below, so the letters stand alone.
    const int code = (m_state.codes >> (2 * r)) & 3;
    for (int j = 0; j < 4; ++j) {
        // The remainder joins the last corner to the first, so edge 3 runs from slot 3 to slot 0.
        // One code serves all four edges.
        const MarkPoints m = directionMarkPoints(p[size_t(j)], p[size_t((j + 1) % 4)]);
        paintLetter(painter, m.b, QStringLiteral("B"));
        paintLetter(painter, m.a, QStringLiteral("A"));
        if (code == AToB || code == Both)
            paintArrow(painter, m.mid, m.b);
        if (code == BToA || code == Both)
            paintArrow(painter, m.mid, m.a);
    }
}

void RuleOverlay::paintLine(QPainter &painter, int r, bool selected)
{
    const QPoint s = m_state.points[size_t(r)][0], e = m_state.points[size_t(r)][1];
    if (s.x() <= 0 || s.y() <= 0 || e.y() <= 0)
        return;
    painter.setPen(QPen(argb(selected ? kRed : kYellow), 1.0));
    painter.drawLine(s, e);
    if (selected) {
        disc(painter, s, kRed);
        disc(painter, e, kRed);
    }
    const LabelPlacement label = lineLabel(s);
    paintLabel(painter, label.box, label.circle, label.disc, label.text, r + 1);
    m_state.labels[size_t(r)] = label.hit;
    const MarkPoints m = lineSideMarks(s, e);
    paintLetter(painter, m.a, QStringLiteral("A"));
    paintLetter(painter, m.b, QStringLiteral("B"));
    // A counting line's codes are its object type; its arrow shows the counted direction.
    const int code = m_style == Style::CountingLines ? int(AToB) : (m_state.codes >> (2 * r)) & 3;
    if (code == AToB || code == Both)
        paintArrow(painter, m.mid, m.b);
    if (code == BToA || code == Both)
        paintArrow(painter, m.mid, m.a);
    // Drawn last so that the tick lies on top of the label.
    if (selected)
        paintTick(painter, label.hit);
}
