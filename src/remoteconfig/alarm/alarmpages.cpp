/*
 * Enters a factory for each page under that page's index; a factory builds its page when called,
 * with the context's shell as the parent.
 */
#include "alarmpages.h"

#include "alarmblock.h"
#include "alarmkit.h"
#include "alarmpage.h"
#include "diskpage.h"
#include "eventspage.h"
#include "lensshade.h"
#include "motionpage.h"
#include "newipcalarmpage.h"

#include "remoteconfig/remotepagetable.h"

void RemoteConfig::registerAlarmPages()
{
    // MotionPage is registered twice: here the model byte chooses between two modes, while its
    // display index always gets the detection mode.
    registerPage(MotionPage::kPageIndex, [](const PageContext &c) {
        return new MotionPage(c.shell, MotionPage::splitVariant(c.modelByte) ? MotionPage::LinkageMode : MotionPage::WholeMode);
    });
    registerPage(MotionPage::kDisplayPageIndex,
                 [](const PageContext &c) { return new MotionPage(c.shell, MotionPage::DetectionMode); });
    // The return type is spelled out because the branches return different classes. Kind 4 gets
    // its own page under the same index.
    registerPage(AlarmPage::kPageIndex, [](const PageContext &c) -> ParamDlg * {
        if (c.kind == 4)
            return new NewIPCAlarmPage(c.shell);
        return new AlarmPage(c.shell);
    });
    registerPage(EventsPage::kPageIndex, [](const PageContext &c) { return new EventsPage(c.shell); });
    registerPage(HDDPage::kPageIndex, [](const PageContext &c) { return new HDDPage(c.shell); });
    registerPage(LensShade::kPageIndex, [](const PageContext &c) { return new LensShade(c.shell); });
    registerPage(AlarmBlock::kPageIndex, [](const PageContext &c) { return new AlarmBlock(c.shell); });
    registerPage(AlarmKit::kPageIndex, [](const PageContext &c) { return new AlarmKit(c.shell); });
}
