#include "analyticspages.h"

#include "avdpage.h"
#include "intelligent.h"

#include "remoteconfig/remotepagetable.h"

void registerAnalyticsPages()
{
    RemoteConfig::registerPage(Intelligent::kPageIndex,
                               [](const RemoteConfig::PageContext &c) { return new Intelligent(c.shell); });
    RemoteConfig::registerPage(AVDPage::kPageIndex,
                               [](const RemoteConfig::PageContext &c) { return new AVDPage(c.shell); });
}
