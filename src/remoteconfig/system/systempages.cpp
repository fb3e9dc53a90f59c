#include "systempages.h"

#include "devlog.h"
#include "generalpage.h"
#include "infopage.h"
#include "newipcdevlog.h"
#include "systemid.h"

#include "remoteconfig/remotepagetable.h"

namespace {
// Devices of this type code keep the camera form of the log although their kind says recorder.
constexpr uint32_t kCameraLogTypeCode = 0x5A4B0406;
} // namespace

void registerSystemPages()
{
    using namespace RemoteConfig;
    registerPage(GeneralPage::kPageIndex, [](const PageContext &c) { return new GeneralPage(c.shell); });
    registerPage(InFoPage::kPageIndex, [](const PageContext &c) { return new InFoPage(c.shell); });
    registerPage(SystemID::kPageIndex, [](const PageContext &c) { return new SystemID(c.shell); });
    registerPage(DevLog::kPageIndex, [](const PageContext &c) -> ParamDlg * {
        if (c.kind == 0 || c.typeCode == kCameraLogTypeCode)
            return new NewIPCDevLog(c.shell);
        return new DevLog(c.shell);
    });
}
