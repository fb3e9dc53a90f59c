#include "capturepages.h"

#include "captureplan.h"
#include "captureset.h"
#include "newdvrschedulepage.h"

#include "remoteconfig/remotepagetable.h"

void registerCapturePages()
{
    using RemoteConfig::PageContext;
    RemoteConfig::registerPage(CaptureSet::kPageIndex, [](const PageContext &c) { return new CaptureSet(c.shell); });
    RemoteConfig::registerPage(CapturePlan::kPageIndex, [](const PageContext &c) -> ParamDlg * {
        return new CapturePlan(c.shell, c.block ? c.block->info : ZKDevInfoRecord());
    });
    RemoteConfig::registerPage(NewDVRSchedulePage::kPageIndex,
                               [](const PageContext &c) { return new NewDVRSchedulePage(c.shell); });
}
