#include "systempages.h"

#include "generalpage.h"
#include "infopage.h"
#include "systemid.h"

#include "remoteconfig/remotepagetable.h"

void registerSystemPages()
{
    using namespace RemoteConfig;
    registerPage(GeneralPage::kPageIndex, [](const PageContext &c) { return new GeneralPage(c.shell); });
    registerPage(InFoPage::kPageIndex, [](const PageContext &c) { return new InFoPage(c.shell); });
    registerPage(SystemID::kPageIndex, [](const PageContext &c) { return new SystemID(c.shell); });
}
