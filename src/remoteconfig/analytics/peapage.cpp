/*
 * Unpacks a channel record's slots into lines and perimeters in picture pixels, lets mouse presses
 * and combo boxes edit them, and packs them back into the record. showRules fills the state,
 * mousePressed and the combo handlers change it, paintRules draws it, and storeRules writes it
 * out. In the rule masks bit k stands for rule k, while m_pointBits marks the points set in the
 * one perimeter being placed. Shapes, selection and two-way bits are reached under their mutexes;
 * the other placement state has no lock and must stay on the GUI thread.
 */
#include "peapage.h"

#include "ruleoverlay.h"

#include "common/uitexttable.h"
#include "remoteconfig/alarm/alarmfields.h"
#include "remoteconfig/changetracking.h"
#include "remoteconfig/channel/channelparams.h"

#include <QDebug>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>

#include <cstring>

std::atomic<bool> PEAPage::peaPreviewActive{false};

namespace {
constexpr int kLineText = 1432;
constexpr int kPerimeterText = 1433;
constexpr int kUnfinishedText = 4560;
constexpr int kGrab = 3;    // half the side of a first point's grab square
constexpr int kMinStep = 3; // a further point must lie farther than this from the first
constexpr uint32_t kGreen = 0xFF00FF00u;

// Zero is a valid coordinate; one negative coordinate is enough to make the whole point unset.
bool pointSet(QPoint p)
{
    return p.x() >= 0 && p.y() >= 0;
}

// The upper bounds stop one pixel short, so a first point at (100, 100) is hit from 97 to 102 on
// both axes.
bool onFirstPoint(QPoint first, QPoint p)
{
    return p.x() >= first.x() - kGrab && p.x() <= first.x() + kGrab - 1 && p.y() >= first.y() - kGrab
        && p.y() <= first.y() + kGrab - 1;
}

QPen pen(uint32_t argb)
{
    return QPen(QColor::fromRgba(argb), 1.0);
}

// A coordinate of -1 is the unset mark, so a press there is moved to 0 and stays a real point.
QPoint unsetAsZero(QPoint p)
{
    return QPoint(p.x() == -1 ? 0 : p.x(), p.y() == -1 ? 0 : p.y());
}
} // namespace

// The side points come from turning a stretch of the line by 90 degrees about the midpoint. The
// point p lies an eighth of the line's length from the middle, towards the start. For (0, 0) to
// (80, 0), m is (40, 0) and p is (30, 0), which gives a = (40, -10) and b = (40, 10). Swapping
// start and end swaps the two sides.
PeaLineShape peaLineShape(QPoint s, QPoint e)
{
    PeaLineShape l;
    l.s = s;
    l.e = e;
    l.m = QPoint(int((s.x() + e.x()) * 0.5), int((s.y() + e.y()) * 0.5));
    const QPoint p(int(0.625 * s.x() + 0.375 * e.x()), int(0.625 * s.y() + 0.375 * e.y()));
    l.a = QPoint(l.m.x() + l.m.y() - p.y(), l.m.y() + p.x() - l.m.x());
    l.b = QPoint(l.m.x() + p.y() - l.m.y(), l.m.x() + l.m.y() - p.x());
    return l;
}

PEAPage::PEAPage(QWidget *parent, int channelTotal)
    : OlderRulePage(parent, channelTotal, Setup{kPageIndex, kParamType, kTitleText})
{
    peaPreviewActive.store(false);
    // The area page's box of the same text goes without the name.
    choice1470()->setObjectName(QStringLiteral("specialCombox"));
    QWidget *panel = rulePanel();
    const int texts[4] = {1429, 1430, 1431, 1434};
    ComboBox **boxes[4] = {&m_ruleNumber, &m_ruleSwitch, &m_ruleType, &m_twoWay};
    for (int i = 0; i < 4; ++i) {
        *boxes[i] = new ComboBox(panel);
        (*boxes[i])->setFixedSize(128, 23);
        ruleGrid()->addWidget(new QLabel(uiText(texts[i]), panel), i, 0);
        ruleGrid()->addWidget(*boxes[i], i, 1);
    }
    // Connected once all four boxes exist, because the handlers read each other's boxes.
    connect(m_ruleNumber, &QComboBox::currentIndexChanged, this, &PEAPage::OnComboRuleNumberChanged);
    connect(m_ruleSwitch, &QComboBox::currentIndexChanged, this, &PEAPage::OnComboRuleSwitchChanged);
    connect(m_ruleType, &QComboBox::currentIndexChanged, this, &PEAPage::OnComboRuleTypeChanged);
    connect(m_twoWay, &QComboBox::currentIndexChanged, this, &PEAPage::OnComboTwoWayChanged);
}

PEAPage::~PEAPage()
{
    // Called here while the shapes, mutexes and paintRules override still exist; by the time the
    // base destructor runs they are gone.
    stopPreview();
}

void PEAPage::initRules()
{
    // Refilling a box changes its index, and the handlers would take that for an operator's
    // choice, rewrite the rule masks and possibly drop a shape.
    const QSignalBlocker q1(m_ruleNumber), q2(m_ruleSwitch), q3(m_ruleType), q4(m_twoWay);
    m_ruleNumber->clear();
    m_ruleNumber->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")});
    m_ruleNumber->setCurrentIndex(0);
    AlarmFields::fillTexts(m_ruleSwitch, {1493, 1494});
    AlarmFields::fillTexts(m_ruleType, {kLineText, kPerimeterText});
    AlarmFields::fillTexts(m_twoWay, {1493, 1494});
    for (ComboBox *b : {m_ruleSwitch, m_ruleType, m_twoWay})
        b->setCurrentIndex(0);
}

QPoint PEAPage::toArea(QPoint d) const
{
    return QPoint(OlderGeometry::toArea(d.x(), areaSize().width(), kDeviceWidth),
                  OlderGeometry::toArea(d.y(), areaSize().height(), kDeviceHeight));
}

QPoint PEAPage::toDevice(QPoint a) const
{
    return QPoint(OlderGeometry::toDevice(a.x(), areaSize().width(), kDeviceWidth),
                  OlderGeometry::toDevice(a.y(), areaSize().height(), kDeviceHeight));
}

// Returns a copy made under the lock, so the caller can use it without holding anything; a rule
// number out of range gives an empty result.
std::optional<PeaLineShape> PEAPage::lineShape(int rule) const
{
    std::lock_guard<std::mutex> lock(m_lineLock);
    return rule >= 0 && rule < kRules ? m_lines[size_t(rule)] : std::nullopt;
}

std::optional<PeaPolygonShape> PEAPage::polygonShape(int rule) const
{
    std::lock_guard<std::mutex> lock(m_polygonLock);
    return rule >= 0 && rule < kRules ? m_polygons[size_t(rule)] : std::nullopt;
}

uint8_t PEAPage::selectedBits() const
{
    std::lock_guard<std::mutex> lock(m_selectionLock);
    return m_selected;
}

// Forgets the points placed so far but leaves the shape arrays alone, so whoever gives up a
// half-placed perimeter must also call dropShape for it, before m_placing is lost.
void PEAPage::resetPlacement()
{
    m_pointBits = 0;
    m_placing = -1;
    m_awaitFirst = true;
    m_awaitNext = false;
}

// The masks are loaded before the boxes are set, so that the type handler finds its bit already
// equal to the box and drops nothing.
void PEAPage::showRules(const QByteArray &r)
{
    resetPlacement();
    m_drawn = 0;
    m_switches = ChannelParams::byteAt(r, kRuleSwitches);
    m_types = ChannelParams::byteAt(r, kRuleTypes);
    {
        std::lock_guard<std::mutex> lock(m_selectionLock);
        m_selected = 0;
        m_twoWayBits = ChannelParams::byteAt(r, kTwoWayBits);
    }
    {
        const QSignalBlocker q(m_ruleNumber);
        m_ruleNumber->setCurrentIndex(0);
    }
    // Called directly because the signal is blocked above, and would not come anyway if the index
    // was already 0.
    OnComboRuleNumberChanged(0);
    // The one place where both shape locks are held together; the other methods take them one
    // after the other.
    std::lock_guard<std::mutex> lines(m_lineLock);
    std::lock_guard<std::mutex> polygons(m_polygonLock);
    for (int rule = 0; rule < kRules; ++rule) {
        m_lines[size_t(rule)].reset();
        m_polygons[size_t(rule)].reset();
        m_deviceSlots[size_t(rule)].reset();
        const int slot = kSlots + kSlotSize * rule;
        const QPoint p0(ChannelParams::shortAt(r, slot), ChannelParams::shortAt(r, slot + 2));
        // An unset first point means an empty slot: the rule gets no shape, and its clear bit in
        // m_drawn leaves the number free for placement.
        if (!pointSet(p0))
            continue;
        if (m_types & (1u << rule)) {
            PeaPolygonShape shape;
            for (int k = 0; k < kPerimeterPoints; ++k)
                shape[size_t(k)] = toArea(
                    QPoint(ChannelParams::shortAt(r, slot + 4 * k), ChannelParams::shortAt(r, slot + 4 * k + 2)));
            m_polygons[size_t(rule)] = shape;
        } else {
            const QPoint p1(ChannelParams::shortAt(r, slot + 4), ChannelParams::shortAt(r, slot + 6));
            m_lines[size_t(rule)] = peaLineShape(toArea(p0), toArea(p1));
        }
        // Kept beside the pixel shape; storeRules prefers these bytes until a new placement or
        // dropShape resets them.
        m_deviceSlots[size_t(rule)] = r.mid(slot, kSlotSize);
        m_drawn |= uint8_t(1u << rule);
    }
}

void PEAPage::storeRules(QByteArray &r)
{
    // The masks are refreshed from the boxes for the rule on display only; a box without a choice
    // (index -1) leaves its bit as it was.
    const int rule = m_ruleNumber->currentIndex();
    if (rule >= 0 && rule < kRules) {
        const uint8_t bit = uint8_t(1u << rule);
        if (m_ruleSwitch->currentIndex() >= 0)
            m_switches = m_ruleSwitch->currentIndex() ? (m_switches | bit) : (m_switches & ~bit);
        if (m_ruleType->currentIndex() >= 0)
            m_types = m_ruleType->currentIndex() ? (m_types | bit) : (m_types & ~bit);
        std::lock_guard<std::mutex> lock(m_selectionLock);
        if (m_twoWay->currentIndex() >= 0)
            m_twoWayBits = m_twoWay->currentIndex() ? (m_twoWayBits | bit) : (m_twoWayBits & ~bit);
    }
    r[kRuleSwitches] = char(m_switches);
    r[kRuleTypes] = char(m_types);
    {
        std::lock_guard<std::mutex> lock(m_selectionLock);
        r[kTwoWayBits] = char(m_twoWayBits);
    }
    // Bytes of 0xFF read back as -1 in a signed 16-bit field, the unset mark, so rules without a
    // shape end up as empty slots. The record must already reach past the last slot, as memset
    // does not enlarge it.
    std::memset(r.data() + kSlots, 0xFF, size_t(kSlotSize * kSlotCount));
    {
        std::lock_guard<std::mutex> lock(m_lineLock);
        for (int k = 0; k < kRules; ++k) {
            const auto &line = m_lines[size_t(k)];
            if (!line)
                continue;
            const int slot = kSlots + kSlotSize * k;
            if (m_deviceSlots[size_t(k)]) {
                r.replace(slot, kSlotSize, *m_deviceSlots[size_t(k)]);
                continue;
            }
            // A line uses only the first two points of its slot; the rest keeps the 0xFF fill.
            const QPoint s = toDevice(line->s), e = toDevice(line->e);
            ChannelParams::setShort(r, slot, s.x());
            ChannelParams::setShort(r, slot + 2, s.y());
            ChannelParams::setShort(r, slot + 4, e.x());
            ChannelParams::setShort(r, slot + 6, e.y());
        }
    }
    std::lock_guard<std::mutex> lock(m_polygonLock);
    for (int k = 0; k < kRules; ++k) {
        const auto &shape = m_polygons[size_t(k)];
        if (!shape)
            continue;
        const int slot = kSlots + kSlotSize * k;
        // A device's perimeter, even one with fewer than eight points, goes back as it came.
        if (m_deviceSlots[size_t(k)]) {
            r.replace(slot, kSlotSize, *m_deviceSlots[size_t(k)]);
            continue;
        }
        if (!pointSet((*shape)[7]))
            continue; // still being placed: saving it is refused
        for (int p = 0; p < kPerimeterPoints; ++p) {
            const QPoint d = toDevice((*shape)[size_t(p)]);
            ChannelParams::setShort(r, slot + 4 * p, d.x());
            ChannelParams::setShort(r, slot + 4 * p + 2, d.y());
        }
    }
}

// m_pointBits is nonzero from the second press of a perimeter to the eighth, so a lone first press
// does not hold up saving.
QString PEAPage::saveRefusal() const
{
    return m_pointBits != 0 ? uiText(kUnfinishedText) : QString();
}

PagePreview::StreamChoice PEAPage::previewStream(int channel) const
{
    // Only network recorders take the stream by the channel's status; byte 244 plays no part.
    if (deviceKind == 3)
        return PagePreview::channelStream(3, 0x01, channelStates, channel);
    return {PagePreview::kSubStream, PagePreview::kBuffer500Ms};
}

void PEAPage::paintRules(QPainter &painter)
{
    // Copied first, so the selection lock is never held together with a shape lock.
    uint8_t selected = 0, twoWay = 0;
    {
        std::lock_guard<std::mutex> lock(m_selectionLock);
        selected = m_selected;
        twoWay = m_twoWayBits;
    }
    painter.save();
    painter.setBrush(Qt::NoBrush);
    const QPen green = pen(kGreen);
    const QPen direction = pen(RuleOverlay::kArrow);
    {
        std::lock_guard<std::mutex> lock(m_lineLock);
        for (int k = 0; k < kRules; ++k) {
            const auto &l = m_lines[size_t(k)];
            if (!l)
                continue;
            const QPen rulePen = pen((selected >> k) & 1 ? RuleOverlay::kRed : RuleOverlay::kYellow);
            painter.setPen(rulePen);
            painter.drawLine(l->s, l->e);
            painter.setPen(green);
            painter.drawEllipse(QRect(l->s.x() - 3, l->s.y() - 3, 6, 6));
            painter.setPen(rulePen);
            painter.drawEllipse(QRect(l->e.x() - 3, l->e.y() - 3, 6, 6));
            painter.setPen(direction);
            // The stroke starts at side a and crosses to b for a two-way rule, or stops at the
            // midpoint for a one-way rule.
            painter.drawLine(l->a, (twoWay >> k) & 1 ? l->b : l->m);
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_polygonLock);
        for (int k = 0; k < kRules; ++k) {
            const auto &shape = m_polygons[size_t(k)];
            if (!shape)
                continue;
            painter.setPen(pen((selected >> k) & 1 ? RuleOverlay::kRed : RuleOverlay::kYellow));
            // Counts the leading points that are set while joining them, so a perimeter in
            // progress shows as an open chain; only with all eight is it closed and given its
            // green first-point circle.
            int set = 1;
            for (; set < kPerimeterPoints && pointSet((*shape)[size_t(set)]); ++set)
                painter.drawLine((*shape)[size_t(set - 1)], (*shape)[size_t(set)]);
            if (set == kPerimeterPoints) {
                painter.drawLine((*shape)[7], (*shape)[0]);
                painter.setPen(green);
                painter.drawEllipse(QRect((*shape)[0].x() - 3, (*shape)[0].y() - 3, 6, 6));
            }
        }
    }
    painter.restore();
}

// Tries selection first, then placement. The first press of a shape is only remembered; the second
// completes a line or creates a perimeter with two points, and six more finish the perimeter.
void PEAPage::mousePressed(QPoint at)
{
    // A press on a rule's first point selects or deselects it.
    int hit = -1;
    {
        std::lock_guard<std::mutex> lock(m_lineLock);
        for (int k = 0; k < kRules && hit < 0; ++k)
            if (m_lines[size_t(k)] && onFirstPoint(m_lines[size_t(k)]->s, at))
                hit = k;
    }
    if (hit < 0) {
        std::lock_guard<std::mutex> lock(m_polygonLock);
        for (int k = 0; k < kRules && hit < 0; ++k)
            if (m_polygons[size_t(k)] && onFirstPoint((*m_polygons[size_t(k)])[0], at))
                hit = k;
    }
    if (hit >= 0) {
        reportChange();
        std::lock_guard<std::mutex> lock(m_selectionLock);
        m_selected ^= uint8_t(1u << hit);
        return;
    }
    int shapes = 0;
    {
        std::lock_guard<std::mutex> lock(m_lineLock);
        for (const auto &l : m_lines)
            shapes += l ? 1 : 0;
    }
    {
        std::lock_guard<std::mutex> lock(m_polygonLock);
        for (const auto &p : m_polygons)
            shapes += p ? 1 : 0;
    }
    // A half-placed perimeter already counts as a shape, so the limit is skipped while one is
    // open; otherwise a perimeter in the last free rule could not be finished.
    if (m_pointBits == 0 && shapes >= kRules)
        return;
    if (m_awaitFirst) {
        m_first = unsetAsZero(at);
        m_awaitFirst = false;
        m_awaitNext = true;
        m_pointBits = 0;
        return;
    }
    if (!m_awaitNext)
        return;
    m_last = unsetAsZero(at);
    // Measured from the first point, not the previous one, for later perimeter points too. With a
    // first point at (100, 100), (103, 103) is ignored and (104, 100) accepted.
    if (qAbs(m_last.x() - m_first.x()) <= kMinStep && qAbs(m_last.y() - m_first.y()) <= kMinStep)
        return;
    // An open perimeter keeps its rule; otherwise the lowest number not in m_drawn is taken, so
    // 0b0101 gives rule 1.
    int rule = m_placing;
    if (rule < 0)
        for (int k = 0; k < kRules && rule < 0; ++k)
            if (!(m_drawn & (1u << k)))
                rule = k;
    if (rule < 0)
        return;
    if (m_types & (1u << rule)) {
        // Finds the next free point: with m_pointBits at 0x07, j is 3 and the mask becomes 0x0F.
        int j = 0;
        while (j < kPerimeterPoints && (m_pointBits & (1u << j)))
            ++j;
        if (j == 0) {
            PeaPolygonShape shape;
            shape.fill(QPoint(-1, -1));
            shape[0] = m_first;
            shape[1] = m_last;
            {
                std::lock_guard<std::mutex> lock(m_polygonLock);
                m_polygons[size_t(rule)] = shape;
            }
            m_deviceSlots[size_t(rule)].reset();
            m_pointBits = 0x03;
            m_placing = rule;
        } else if (j < kPerimeterPoints) {
            {
                std::lock_guard<std::mutex> lock(m_polygonLock);
                if (m_polygons[size_t(rule)])
                    (*m_polygons[size_t(rule)])[size_t(j)] = m_last;
            }
            m_pointBits |= uint8_t(1u << j);
            if (j == kPerimeterPoints - 1) {
                // The drawn bit is set only at the eighth point; until then m_placing holds the
                // rule.
                m_drawn |= uint8_t(1u << rule);
                resetPlacement();
            }
        }
    } else {
        m_drawn |= uint8_t(1u << rule);
        {
            std::lock_guard<std::mutex> lock(m_lineLock);
            m_lines[size_t(rule)] = peaLineShape(m_first, m_last);
        }
        m_deviceSlots[size_t(rule)].reset();
        m_awaitFirst = true;
        m_awaitNext = false;
    }
    repaint();
    reportChange();
}

void PEAPage::dropShape(int rule)
{
    {
        std::lock_guard<std::mutex> lock(m_lineLock);
        m_lines[size_t(rule)].reset();
    }
    {
        std::lock_guard<std::mutex> lock(m_polygonLock);
        m_polygons[size_t(rule)].reset();
    }
    m_deviceSlots[size_t(rule)].reset();
}

void PEAPage::OnComboRuleNumberChanged(int rule)
{
    if (rule < 0 || rule >= kRules)
        return;
    // Copied and unlocked before the boxes change, because OnComboTwoWayChanged takes the same
    // non-recursive mutex and would deadlock.
    uint8_t twoWay = 0;
    {
        std::lock_guard<std::mutex> lock(m_selectionLock);
        twoWay = m_twoWayBits;
    }
    m_ruleSwitch->setCurrentIndex((m_switches >> rule) & 1);
    m_ruleType->setCurrentIndex((m_types >> rule) & 1);
    m_twoWay->setCurrentIndex((twoWay >> rule) & 1);
}

void PEAPage::OnComboRuleSwitchChanged(int value)
{
    if (value < 0)
        return;
    m_ruleType->setEnabled(value != 0);
    // The two-way choice applies to lines only, so it also needs type index 0.
    m_twoWay->setEnabled(value != 0 && m_ruleType->currentIndex() == 0);
    const int rule = m_ruleNumber->currentIndex();
    if (rule < 0 || rule >= kRules)
        return;
    const uint8_t bit = uint8_t(1u << rule);
    m_switches = value ? (m_switches | bit) : (m_switches & ~bit);
}

void PEAPage::OnComboRuleTypeChanged(int value)
{
    const int rule = m_ruleNumber->currentIndex();
    if (value < 0 || rule < 0 || rule >= kRules)
        return;
    const uint8_t bit = uint8_t(1u << rule);
    // Equal values come from merely switching rules and must not cost the rule its shape.
    if (bool(m_types & bit) != (value != 0)) {
        m_types = value ? (m_types | bit) : (m_types & ~bit);
        dropShape(rule);
        {
            std::lock_guard<std::mutex> lock(m_selectionLock);
            m_selected &= uint8_t(~bit);
        }
        // The rule has no shape now: its number is free for the next placement, and a perimeter
        // half placed is given up.
        m_drawn &= uint8_t(~bit);
        // A perimeter open on another rule is dropped as well; one on this rule went with
        // dropShape above.
        if (m_pointBits != 0) {
            if (m_placing >= 0 && m_placing != rule)
                dropShape(m_placing);
            resetPlacement();
        }
    }
    if (m_ruleType->isEnabled())
        m_twoWay->setEnabled(value == 0);
}

void PEAPage::OnComboTwoWayChanged(int value)
{
    const int rule = m_ruleNumber->currentIndex();
    if (value < 0 || rule < 0 || rule >= kRules)
        return;
    const uint8_t bit = uint8_t(1u << rule);
    std::lock_guard<std::mutex> lock(m_selectionLock);
    m_twoWayBits = value ? (m_twoWayBits | bit) : (m_twoWayBits & ~bit);
}

void PEAPage::OnClickBtnClear()
{
    uint8_t cleared = 0;
    {
        std::lock_guard<std::mutex> lock(m_selectionLock);
        cleared = m_selected;
        m_selected = 0;
    }
    // Frees the numbers of the cleared rules for later placements.
    m_drawn &= uint8_t(~cleared);
    for (int k = 0; k < kRules; ++k)
        if (cleared & (1u << k))
            dropShape(k);
    // A perimeter half placed is given up too, so the next press starts a new rule.
    if (m_pointBits != 0 && m_placing >= 0) {
        dropShape(m_placing);
        m_drawn &= uint8_t(~(1u << m_placing));
    }
    resetPlacement();
}
