/*
 * Adapts the shared rule page to counting lines. A layout tells the base class where the fields
 * lie, while this class moves the lines and their object types itself between record and overlay.
 * Mouse input goes to m_lines, and apply turns the resulting outcome into a repaint or a change
 * report. Object types are one bit per line in the record but two bits per rule in the overlay, so
 * loading and storing convert between them.
 */
#include "crossingstatistics.h"

#include "remoteconfig/analyticsfunctions.h"
#include "remoteconfig/changetracking.h"

#include "common/uitexttable.h"
#include "protocol/detectionparams.h"

#include <QSignalBlocker>

namespace cs = orvadex::rec::CrossingStatisticsParam;

// One flag for the whole class, handed to the base page through classPreviewFlag.
std::atomic<bool> CrossingStatistics::crossingPreviewActive{false};

namespace {
constexpr int kIndoorText = 1819;
constexpr int kOutdoorText = 1426;
// Low four bits of the object type byte, one per line. The rest is kept apart in m_highTypeBits.
constexpr uint8_t kLineTypeBits = 0x0F;

AnalyticsRulePage::Layout crossingLayout()
{
    AnalyticsRulePage::Layout l;
    l.pageIndex = CrossingStatistics::kPageIndex;
    l.paramType = cs::kType;
    l.itemSize = cs::kSize;
    l.function = Analytics::CrossingCount;
    l.titleText = 2282;
    l.sensitivityOffset = cs::Sensitivity;
    l.ruleOptionOffset = cs::LinkChoiceC;
    l.codesOffset = -1; // one bit per line at 27, moved by the page
    l.aiChannelOffset = -1;
    l.pointsOffset = cs::Lines;
    l.tailOffset = -1;
    l.tailSize = 0;
    l.noSupportText = QStringLiteral("All Channel isn't Sopport Crossing Statistics !");
    l.noSupportResult = 0;
    return l;
}

// The overlay keeps two bits per rule; a counting line's object type is its low bit.
uint8_t codesOfTypes(uint8_t types)
{
    uint8_t codes = 0;
    for (int r = 0; r < RuleOverlay::kRules; ++r)
        codes |= uint8_t(((types >> r) & 1u) << (2 * r));
    return codes;
}

// Reverse of codesOfTypes. It reads the low bit of each pair and drops the high one, so codes 0x31
// give types 0x05.
uint8_t typesOfCodes(uint8_t codes)
{
    uint8_t types = 0;
    for (int r = 0; r < RuleOverlay::kRules; ++r)
        types |= uint8_t(((codes >> (2 * r)) & 1u) << r);
    return types;
}
} // namespace

CrossingStatistics::CrossingStatistics(QWidget *parent, int channelCount)
    : AnalyticsRulePage(parent, channelCount, crossingLayout(), RuleOverlay::Style::CountingLines),
      m_lines(overlay(), areaSize())
{
    // Without tracking, Qt sends move events only while a button is held.
    videoArea()->setMouseTracking(false);
    connect(ruleNumberBox(), &QComboBox::currentIndexChanged, this, [this](int rule) { m_lines.ruleChosen(rule); });
    // A line whose object type changes is no longer the selected one.
    connect(codeBox(), &QComboBox::currentIndexChanged, this, [this](int) {
        const int rule = drawingRule();
        if (rule >= 0 && overlay().selected() == rule)
            overlay().setSelected(-1);
    });
}

// The base runs first and its lists are then replaced. Signals are blocked because clearing and
// refilling change the current index, which would reach slots such as ruleChosen.
void CrossingStatistics::initPage()
{
    AnalyticsRulePage::initPage();
    // One counting line: rule 1 is the one drawn.
    {
        const QSignalBlocker blocker(ruleNumberBox());
        ruleNumberBox()->clear();
        ruleNumberBox()->addItem(QStringLiteral("1"));
    }
    const QSignalBlocker blocker(ruleOptionBox());
    ruleOptionBox()->clear();
    ruleOptionBox()->addItem(uiText(kIndoorText));
    ruleOptionBox()->addItem(uiText(kOutdoorText));
}

// Entry order matches the type bit: 0 counts objects, 1 counts people.
void CrossingStatistics::fillCodeBox()
{
    const QSignalBlocker blocker(codeBox());
    codeBox()->clear();
    codeBox()->addItem(QStringLiteral("Object"));
    codeBox()->addItem(QStringLiteral("Pedestrian"));
    codeBox()->setCurrentIndex(0);
}

uint8_t CrossingStatistics::objectTypes() const
{
    return typesOfCodes(const_cast<CrossingStatistics *>(this)->overlay().snapshot().codes);
}

void CrossingStatistics::showRules(const QByteArray &record)
{
    const uint8_t types = uint8_t(record.at(cs::ObjectTypes));
    m_highTypeBits = uint8_t(types & ~kLineTypeBits);
    overlay().withPoints([&](RuleOverlay::State &s) {
        s.codes = codesOfTypes(types);
        return 0;
    });
    if (m_lines.load(reinterpret_cast<const uint8_t *>(record.constData()), cs::Lines, true, drawingRule()) > 0)
        noteOutsidePoint();
}

// Joins the kept high bits with the current types, so showRules must have run for the same record
// before.
void CrossingStatistics::storeRules(QByteArray &record)
{
    record[cs::ObjectTypes] = char(m_highTypeBits | objectTypes());
    m_lines.store(reinterpret_cast<uint8_t *>(record.data()), cs::Lines);
}

// The two flags are tested separately, so an outcome can ask for a redraw without counting as a
// change.
void CrossingStatistics::apply(const LineRuleEditor::Outcome &outcome)
{
    if (outcome.repaint)
        repaint();
    if (outcome.changed)
        reportChange();
}

void CrossingStatistics::mousePressed(QPoint at)
{
    apply(m_lines.press(at));
}

void CrossingStatistics::mouseMoved(QPoint at, Qt::MouseButtons buttons)
{
    if (buttons == Qt::NoButton)
        return;
    apply(m_lines.move(at, drawingRule()));
}

void CrossingStatistics::mouseReleased(QPoint)
{
    // A line counting objects is fixed by the release; one counting people is drawn anew.
    const int rule = drawingRule();
    // The rule is checked first because a shift by -1 is undefined. For rule 0, types 0x00 give
    // true and 0x01 give false.
    const bool objects = rule >= 0 && !((objectTypes() >> rule) & 1u);
    apply(m_lines.release(rule, objects));
}

void CrossingStatistics::clearRules()
{
    m_lines.clearAll();
}

void CrossingStatistics::deleteSelectedRule()
{
    m_lines.deleteSelected(drawingRule());
}
