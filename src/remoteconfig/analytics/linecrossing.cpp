/*
 * Binds the general rule page to the line crossing record and leaves the drawing to a
 * LineRuleEditor. The layout function tells the base class where the fields lie in the record; the
 * mouse handlers pass positions on to m_lines, and apply turns each outcome into a repaint and a
 * change report. Lines enter the editor through showRules and go back into the record through
 * storeRules.
 */
#include "linecrossing.h"

#include "remoteconfig/analyticsfunctions.h"
#include "remoteconfig/changetracking.h"

#include "protocol/detectionparams.h"

namespace lc = orvadex::rec::LineCrossingParam;

std::atomic<bool> LineCrossing::lineCrossingPreviewActive{false};

namespace {
AnalyticsRulePage::Layout lineCrossingLayout()
{
    AnalyticsRulePage::Layout l;
    l.pageIndex = LineCrossing::kPageIndex;
    l.paramType = lc::kType;
    l.itemSize = lc::kSize;
    l.function = Analytics::LineCrossing;
    l.titleText = 2161;
    l.sensitivityOffset = lc::Sensitivity;
    l.ruleOptionOffset = lc::LinkChoiceC;
    l.codesOffset = lc::Directions;
    l.aiChannelOffset = lc::AnalysisChannel;
    l.pointsOffset = lc::Lines;
    l.tailOffset = lc::Tail;
    l.tailSize = lc::TailWidth;
    l.noSupportText = QStringLiteral("All Channel isn't Sopport LineCrossing!");
    l.noSupportResult = 1;
    return l;
}
} // namespace

// The editor keeps a reference to the base class's overlay, which exists by then because bases are
// built before members.
LineCrossing::LineCrossing(QWidget *parent, int channelCount)
    : AnalyticsRulePage(parent, channelCount, lineCrossingLayout(), RuleOverlay::Style::Lines),
      m_lines(overlay(), areaSize())
{
    // A line is drawn while the button is held; the area follows the mouse only then.
    videoArea()->setMouseTracking(false);
    connect(ruleNumberBox(), &QComboBox::currentIndexChanged, this, [this](int rule) { m_lines.ruleChosen(rule); });
}

void LineCrossing::showRules(const QByteArray &record)
{
    // The false means that a line with just its start set still counts as present. A positive
    // result means that points were moved onto the edge.
    if (m_lines.load(reinterpret_cast<const uint8_t *>(record.constData()), lc::Lines, false, drawingRule()) > 0)
        noteOutsidePoint();
}

void LineCrossing::storeRules(QByteArray &record)
{
    m_lines.store(reinterpret_cast<uint8_t *>(record.data()), lc::Lines);
}

void LineCrossing::apply(const LineRuleEditor::Outcome &outcome)
{
    if (outcome.repaint)
        repaint();
    if (outcome.changed)
        reportChange();
}

void LineCrossing::mousePressed(QPoint at)
{
    apply(m_lines.press(at));
}

void LineCrossing::mouseMoved(QPoint at, Qt::MouseButtons buttons)
{
    if (buttons == Qt::NoButton)
        return;
    apply(m_lines.move(at, drawingRule()));
}

void LineCrossing::mouseReleased(QPoint)
{
    // The release position is ignored; the line ends at the last point seen by mouseMoved.
    apply(m_lines.release(drawingRule()));
}

void LineCrossing::clearRules()
{
    m_lines.clearAll();
}

void LineCrossing::deleteSelectedRule()
{
    m_lines.deleteSelected(drawingRule());
}
