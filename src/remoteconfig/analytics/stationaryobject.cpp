#include "stationaryobject.h"

#include "remoteconfig/analyticsfunctions.h"
#include "remoteconfig/changetracking.h"

#include "common/uitexttable.h"

#include <QSignalBlocker>

std::atomic<bool> StationaryObject::stationaryPreviewActive{false};

namespace {
constexpr int kStationaryObjectTitleText = 2163;
constexpr int kLeftText = 1422;
constexpr int kTakenText = 1423;
} // namespace

AnalyticsRulePage::Layout StationaryObject::recordLayout()
{
    Layout l;
    l.pageIndex = kPageIndex;
    l.paramType = kParamType;
    l.itemSize = kItemSize;
    l.function = Analytics::Stationary;
    l.titleText = kStationaryObjectTitleText;
    l.sensitivityOffset = 27;
    l.ruleOptionOffset = 26;
    l.codesOffset = kCodesByte;
    l.aiChannelOffset = 29;
    l.pointsOffset = 40;
    // The record's tail: its last 32 bytes.
    l.tailOffset = 296;
    l.tailSize = 32;
    l.noSupportText = QStringLiteral("All Channel isn't Sopport Stationary Object !");
    l.noSupportResult = 1;
    return l;
}

StationaryObject::StationaryObject(QWidget *parent, int channelCount)
    : AnalyticsRulePage(parent, channelCount, recordLayout(), RuleOverlay::Style::Quads)
{
}

void StationaryObject::fillCodeBox()
{
    ComboBox *box = codeBox();
    const QSignalBlocker blocker(box);
    box->clear();
    box->addItems({uiText(kLeftText), uiText(kTakenText), uiText(kLeftText) + QLatin1Char('&') + uiText(kTakenText)});
    box->setCurrentIndex(0);
}

StationaryObject::~StationaryObject()
{
    stopPreview();
}
