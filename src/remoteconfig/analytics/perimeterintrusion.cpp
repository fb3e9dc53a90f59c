/*
 * Describes the perimeter intrusion record to the shared base page AnalyticsRulePage. recordLayout
 * supplies the byte offsets, the page index and the text for missing support, and the constructor
 * hands them over together with the overlay style. The preview flag is static, so every instance
 * shares it.
 */
#include "perimeterintrusion.h"

#include "remoteconfig/analyticsfunctions.h"

#include "protocol/detectionparams.h"

std::atomic<bool> PerimeterIntrusion::perimeterPreviewActive{false};

namespace {
namespace P = orvadex::rec::PerimeterParam;

constexpr int kPerimeterIntrusionTitleText = 2162;
} // namespace

AnalyticsRulePage::Layout PerimeterIntrusion::recordLayout()
{
    Layout l;
    l.pageIndex = kPageIndex;
    l.paramType = P::kType;
    l.itemSize = P::kSize;
    l.function = Analytics::Perimeter;
    l.titleText = kPerimeterIntrusionTitleText;
    l.sensitivityOffset = P::Sensitivity;
    l.ruleOptionOffset = P::RuleOption;
    l.codesOffset = P::Directions;
    l.aiChannelOffset = P::AnalysisChannel;
    l.pointsOffset = P::Points;
    l.tailOffset = P::Tail;
    l.tailSize = P::TailWidth;
    l.noSupportText = QStringLiteral("All Channel isn't Sopport Perimeter Intrusion !");
    l.noSupportResult = 1;
    return l;
}

PerimeterIntrusion::PerimeterIntrusion(QWidget *parent, int channelCount)
    : AnalyticsRulePage(parent, channelCount, recordLayout(), RuleOverlay::Style::QuadsWithMarks)
{
}

PerimeterIntrusion::~PerimeterIntrusion()
{
    // Has to run here: once the base destructor is running, the virtual classPreviewFlag no longer
    // reaches this class's flag.
    stopPreview();
}
