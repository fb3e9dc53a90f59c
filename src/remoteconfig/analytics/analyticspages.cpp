/*
 * Fills the configuration dialog's page table with one factory per page index. The factories
 * capture nothing: the shell, channel count, model byte and device block they use come from the
 * PageContext passed in, and the page they return is newly allocated. The PIR factories also need
 * the device record and return null when the context has no block, so whoever calls a factory has
 * to expect a null page.
 */
#include "analyticspages.h"

#include "avdpage.h"
#include "crossingstatistics.h"
#include "facedetection.h"
#include "intelligent.h"
#include "linecrossing.h"
#include "oscpage.h"
#include "peapage.h"
#include "pedestriandetection.h"
#include "perimeterintrusion.h"
#include "pirdetection.h"
#include "pirpage.h"
#include "stationaryobject.h"

#include "remoteconfig/paramdlg.h"
#include "remoteconfig/remotepagetable.h"

void registerAnalyticsPages()
{
    // This page and the next are built from the shell alone; the rule pages below also take the
    // channel count.
    RemoteConfig::registerPage(Intelligent::kPageIndex,
                               [](const RemoteConfig::PageContext &c) { return new Intelligent(c.shell); });
    RemoteConfig::registerPage(AVDPage::kPageIndex,
                               [](const RemoteConfig::PageContext &c) { return new AVDPage(c.shell); });
    RemoteConfig::registerPage(PerimeterIntrusion::kPageIndex, [](const RemoteConfig::PageContext &c) {
        return new PerimeterIntrusion(c.shell, c.channelCount);
    });
    RemoteConfig::registerPage(StationaryObject::kPageIndex, [](const RemoteConfig::PageContext &c) {
        return new StationaryObject(c.shell, c.channelCount);
    });
    RemoteConfig::registerPage(LineCrossing::kPageIndex, [](const RemoteConfig::PageContext &c) {
        return new LineCrossing(c.shell, c.channelCount);
    });
    RemoteConfig::registerPage(PedestrianDetection::kPageIndex, [](const RemoteConfig::PageContext &c) {
        return new PedestrianDetection(c.shell, c.channelCount);
    });
    RemoteConfig::registerPage(FaceDetection::kPageIndex, [](const RemoteConfig::PageContext &c) {
        return new FaceDetection(c.shell, c.channelCount);
    });
    RemoteConfig::registerPage(CrossingStatistics::kPageIndex, [](const RemoteConfig::PageContext &c) {
        return new CrossingStatistics(c.shell, c.channelCount);
    });

    // PIR: the alarm menu's entry (65 with the polygon area, 66 on display models) and the
    // display menu's (67).
    RemoteConfig::registerPage(PirPage::kPolygonPageIndex, [](const RemoteConfig::PageContext &c) -> ParamDlg * {
        // Both pages this entry can open read the device record. The return type is spelled out
        // because null and two different page classes are returned.
        if (!c.block)
            return nullptr;
        // One index serves two pages: the model byte and the record's polygon byte select the
        // polygon variant, and other combinations get the zone page.
        if (PirPage::alarmVariant(c.modelByte, c.block->info.byte(PirPage::kPolygonByte)) == PirPage::PolygonVariant)
            return new PirPage(c.shell, PirPage::PolygonVariant, c.block->info);
        return new PirDetetion(c.shell, PirDetetion::ZoneMode, &c.block->info);
    });
    RemoteConfig::registerPage(PirPage::kLinkagePageIndex, [](const RemoteConfig::PageContext &c) -> ParamDlg * {
        // This index and the next open the same class as the polygon entry, with a fixed variant
        // and no look at the model byte.
        return c.block ? new PirPage(c.shell, PirPage::LinkageVariant, c.block->info) : nullptr;
    });
    RemoteConfig::registerPage(PirPage::kDetectionPageIndex, [](const RemoteConfig::PageContext &c) -> ParamDlg * {
        return c.block ? new PirPage(c.shell, PirPage::DetectionVariant, c.block->info) : nullptr;
    });

    // Older-generation rule pages.
    RemoteConfig::registerPage(PEAPage::kPageIndex,
                               [](const RemoteConfig::PageContext &c) { return new PEAPage(c.shell, c.channelCount); });
    RemoteConfig::registerPage(OSCPage::kPageIndex,
                               [](const RemoteConfig::PageContext &c) { return new OSCPage(c.shell, c.channelCount); });
}
