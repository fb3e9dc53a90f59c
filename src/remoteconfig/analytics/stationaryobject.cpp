/*
 * Fits the shared analytics rule page to stationary objects. recordLayout tells the base class
 * where the fields of this record lie, the constructor hands it over with the plain four-cornered
 * style, and fillCodeBox supplies the object types to choose from.
 */
#include "stationaryobject.h"

#include "remoteconfig/analyticsfunctions.h"
#include "remoteconfig/changetracking.h"

#include "common/uitexttable.h"
#include "protocol/detectionparams.h"

#include <QSignalBlocker>

// One flag for the whole class, not one per page object; classPreviewFlag hands it to the base.
std::atomic<bool> StationaryObject::stationaryPreviewActive{false};

namespace {
namespace ObjectParam = orvadex::rec::StationaryObjectParam;

constexpr int kStationaryObjectTitleText = 2163;
constexpr int kLeftText = 1422;
constexpr int kTakenText = 1423;
} // namespace

// Static, because the constructor calls it for the base class's argument, before this object's own
// part exists.
AnalyticsRulePage::Layout StationaryObject::recordLayout()
{
    Layout l;
    l.pageIndex = kPageIndex;
    l.paramType = ObjectParam::kType;
    l.itemSize = ObjectParam::kSize;
    l.function = Analytics::Stationary;
    l.titleText = kStationaryObjectTitleText;
    l.sensitivityOffset = ObjectParam::Sensitivity;
    l.ruleOptionOffset = ObjectParam::RuleOption;
    l.codesOffset = ObjectParam::ObjectTypes;
    l.aiChannelOffset = ObjectParam::AnalysisChannel;
    l.pointsOffset = ObjectParam::Points;
    // The record's tail: its last 32 bytes.
    l.tailOffset = ObjectParam::Tail;
    l.tailSize = ObjectParam::TailWidth;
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
    // Refilling the box changes its current index; with signals blocked until the method returns,
    // listeners do not take that for a user's choice.
    const QSignalBlocker blocker(box);
    box->clear();
    box->addItems({uiText(kLeftText), uiText(kTakenText), uiText(kLeftText) + QLatin1Char('&') + uiText(kTakenText)});
    box->setCurrentIndex(0);
}

StationaryObject::~StationaryObject()
{
    // Called here and not left to the base destructor, where a virtual call would no longer reach
    // this class's classPreviewFlag.
    stopPreview();
}
