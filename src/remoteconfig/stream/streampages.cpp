#include "streampages.h"

#include "recparapage.h"
#include "substreampage.h"

#include "remoteconfig/remotepagetable.h"

void registerStreamPages()
{
    using namespace RemoteConfig;
    registerPage(RecParaPage::kPageIndex, [](const PageContext &c) -> ParamDlg * { return new RecParaPage(c.shell); });
    registerPage(SubStreamPage::kPageIndex, [](const PageContext &c) -> ParamDlg * {
        return c.form == PageForm::Classic ? new SubStreamPage(c.shell) : nullptr;
    });
}
