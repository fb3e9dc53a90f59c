/*
 * Fills the page table with one creating function per page index of the stream group. Each
 * function receives the page context when a page is wanted and picks the class from the device's
 * kind, model or form. The functions capture nothing, so they depend on the context alone.
 */
#include "streampages.h"

#include "mainstreampage.h"
#include "newnvrmainstreampage.h"
#include "newnvrmobilestreampage.h"
#include "newnvrschedulepage.h"
#include "newnvrsubstreampage.h"
#include "recparapage.h"
#include "schedulepage.h"
#include "substreampage.h"

#include "remoteconfig/remotepagetable.h"

#include <QPushButton>

namespace {
constexpr uint32_t kWeekGridTypeCode = 0x5A4B0406;
constexpr int kStreamPagesIpRecorderKind = 3;
} // namespace

// One match is enough, so a device of another kind still gets the week grid through its model byte
// or type code.
bool usesWeekGrid(const RemoteConfig::PageContext &c)
{
    return c.kind == kStreamPagesIpRecorderKind || c.modelByte == 2 || c.modelByte == 3 || c.modelByte == NewNVRSchedulePage::kDisplayModel
           || c.typeCode == kWeekGridTypeCode;
}

void registerStreamPages()
{
    using namespace RemoteConfig;
    registerPage(RecParaPage::kPageIndex, [](const PageContext &c) -> ParamDlg * { return new RecParaPage(c.shell); });
    registerPage(SchedulePage::kPageIndex, [](const PageContext &c) -> ParamDlg * {
        if (!usesWeekGrid(c))
            return new SchedulePage(c.shell);
        // Without a device block the page gets a default-constructed information record instead of
        // a null access.
        auto *page = new NewNVRSchedulePage(c.shell, NewNVRSchedulePage::RecordMode, uchar(c.alarmInputs),
                                            c.block ? c.block->info : ZKDevInfoRecord(), 0);
        page->switchButton()->hide();
        return page;
    });
    // Forms other than Classic and Newer yield null, so whoever calls the function must expect no
    // page. The sub stream below follows the same rule.
    registerPage(MainStreamPage::kPageIndex, [](const PageContext &c) -> ParamDlg * {
        if (c.form == PageForm::Classic)
            return new MainStreamPage(c.shell);
        return c.form == PageForm::Newer ? new NewNVRMainStreamPage(c.shell) : nullptr;
    });
    registerPage(SubStreamPage::kPageIndex, [](const PageContext &c) -> ParamDlg * {
        if (c.form == PageForm::Classic)
            return new SubStreamPage(c.shell);
        return c.form == PageForm::Newer ? new NewNVRSubStreamPage(c.shell) : nullptr;
    });
    // The mobile stream has one page, whatever the device.
    registerPage(NewNVRMobileStreamPage::kPageIndex,
                 [](const PageContext &c) -> ParamDlg * { return new NewNVRMobileStreamPage(c.shell); });
}
