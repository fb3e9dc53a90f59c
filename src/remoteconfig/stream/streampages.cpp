#include "streampages.h"

#include "mainstreampage.h"
#include "newnvrmainstreampage.h"
#include "recparapage.h"
#include "substreampage.h"

#include "remoteconfig/remotepagetable.h"

void registerStreamPages()
{
    using namespace RemoteConfig;
    registerPage(RecParaPage::kPageIndex, [](const PageContext &c) -> ParamDlg * { return new RecParaPage(c.shell); });
    registerPage(MainStreamPage::kPageIndex, [](const PageContext &c) -> ParamDlg * {
        if (c.form == PageForm::Classic)
            return new MainStreamPage(c.shell);
        return c.form == PageForm::Newer ? new NewNVRMainStreamPage(c.shell) : nullptr;
    });
    registerPage(SubStreamPage::kPageIndex, [](const PageContext &c) -> ParamDlg * {
        return c.form == PageForm::Classic ? new SubStreamPage(c.shell) : nullptr;
    });
}
