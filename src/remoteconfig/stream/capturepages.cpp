#include "capturepages.h"

#include "captureplan.h"
#include "captureset.h"
#include "newdvrschedulepage.h"
#include "newnvrschedulepage.h"

#include "remoteconfig/remotepagetable.h"

void registerCapturePages()
{
    using RemoteConfig::PageContext;
    RemoteConfig::registerPage(CaptureSet::kPageIndex, [](const PageContext &c) { return new CaptureSet(c.shell); });
    RemoteConfig::registerPage(CapturePlan::kPageIndex, [](const PageContext &c) -> ParamDlg * {
        return new CapturePlan(c.shell, c.block ? c.block->info : ZKDevInfoRecord());
    });
    // The analysis week of kind-3, model-50 recorders and cameras lives in 520's analysis values
    // or one 585 record: the week grid in its analysis mode; other recorders keep one 585
    // record per channel.
    RemoteConfig::registerPage(NewDVRSchedulePage::kPageIndex, [](const PageContext &c) -> ParamDlg * {
        if (c.kind == 3 || c.kind == 4 || c.modelByte == NewNVRSchedulePage::kDisplayModel)
            return new NewNVRSchedulePage(c.shell, NewNVRSchedulePage::AnalysisMode, uchar(c.alarmInputs),
                                          c.block ? c.block->info : ZKDevInfoRecord(), 0);
        return new NewDVRSchedulePage(c.shell);
    });
}
