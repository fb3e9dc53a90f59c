#include "alarmpages.h"

#include "diskpage.h"

#include "remoteconfig/remotepagetable.h"

void RemoteConfig::registerAlarmPages()
{
    registerPage(HDDPage::kPageIndex, [](const PageContext &c) { return new HDDPage(c.shell); });
}
