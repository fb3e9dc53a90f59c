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
#include "stationaryobject.h"

#include "remoteconfig/remotepagetable.h"

void registerAnalyticsPages()
{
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
    // Older-generation rule pages.
    RemoteConfig::registerPage(PEAPage::kPageIndex,
                               [](const RemoteConfig::PageContext &c) { return new PEAPage(c.shell, c.channelCount); });
    RemoteConfig::registerPage(OSCPage::kPageIndex,
                               [](const RemoteConfig::PageContext &c) { return new OSCPage(c.shell, c.channelCount); });
}
