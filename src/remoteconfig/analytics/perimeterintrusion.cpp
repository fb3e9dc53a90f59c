#include "perimeterintrusion.h"

#include "remoteconfig/analyticsfunctions.h"

std::atomic<bool> PerimeterIntrusion::perimeterPreviewActive{false};

namespace {
constexpr int kPerimeterIntrusionTitleText = 2162;
}

AnalyticsRulePage::Layout PerimeterIntrusion::recordLayout()
{
    Layout l;
    l.pageIndex = kPageIndex;
    l.paramType = kParamType;
    l.itemSize = kItemSize;
    l.function = Analytics::Perimeter;
    l.titleText = kPerimeterIntrusionTitleText;
    l.sensitivityOffset = 28;
    l.ruleOptionOffset = 27;
    l.codesOffset = 29;
    l.aiChannelOffset = 30;
    l.pointsOffset = 32;
    l.tailOffset = 288;
    l.tailSize = 40;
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
    stopPreview();
}
