#include "analyticspages.h"

#include "intelligent.h"

#include "remoteconfig/remotepagetable.h"

void registerAnalyticsPages()
{
    RemoteConfig::registerPage(Intelligent::kPageIndex,
                               [](const RemoteConfig::PageContext &c) { return new Intelligent(c.shell); });
}
