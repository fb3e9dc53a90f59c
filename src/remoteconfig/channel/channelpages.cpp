#include "channelpages.h"

#include "analogch.h"
#include "ipcamera.h"
#include "livepage.h"
#include "pizpage.h"
#include "privacyzonepage.h"
#include "videoroi.h"

#include "remoteconfig/remotepagetable.h"

void registerChannelPages()
{
    using namespace RemoteConfig;
    // Newer recorders have a live display page of their own; until it exists they get none.
    registerPage(LivePage::kPageIndex, [](const PageContext &c) -> ParamDlg * {
        return c.form == PageForm::Classic ? new LivePage(c.shell) : nullptr;
    });
    registerPage(PIZPage::kPageIndex, [](const PageContext &c) -> ParamDlg * { return new PIZPage(c.shell); });
    registerPage(IPCamera::kPageIndex, [](const PageContext &c) -> ParamDlg * { return new IPCamera(c.shell); });
    registerPage(AnalogCh::kPageIndex, [](const PageContext &c) -> ParamDlg * { return new AnalogCh(c.shell); });
    registerPage(PrivacyZonePage::kPageIndex, [](const PageContext &c) -> ParamDlg * { return new PrivacyZonePage(c.shell); });
    registerPage(VideoRoi::kPageIndex, [](const PageContext &c) -> ParamDlg * { return new VideoRoi(c.shell); });
}
