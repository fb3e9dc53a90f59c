#include "analyticspages.h"

#include "intelligent.h"
#include "perimeterintrusion.h"
#include "stationaryobject.h"

#include "remoteconfig/remotepagetable.h"

void registerAnalyticsPages()
{
    RemoteConfig::registerPage(Intelligent::kPageIndex,
                               [](const RemoteConfig::PageContext &c) { return new Intelligent(c.shell); });
    RemoteConfig::registerPage(PerimeterIntrusion::kPageIndex, [](const RemoteConfig::PageContext &c) {
        return new PerimeterIntrusion(c.shell, c.channelCount);
    });
    RemoteConfig::registerPage(StationaryObject::kPageIndex, [](const RemoteConfig::PageContext &c) {
        return new StationaryObject(c.shell, c.channelCount);
    });
}
