/*
 * Fills the configuration dialog's page table with one factory per page index; each factory builds
 * its page with the dialog shell as parent when the table calls it. Two factories look further
 * into the context: the firmware page takes the device's type code, and the log page comes in two
 * forms. Registration also installs a hook that carries upgrade results from a device to its open
 * page.
 */
#include "systempages.h"

#include "autoupgrade.h"
#include "channelinfo.h"
#include "devlog.h"
#include "firmwareupdatepage.h"
#include "generalpage.h"
#include "infopage.h"
#include "loaddefaultpage.h"
#include "maintainpage.h"
#include "mvrpage.h"
#include "netinfo3g.h"
#include "newipcdevlog.h"
#include "recordinfo.h"
#include "systemid.h"
#include "userspage.h"
#include "voicecontrol.h"
#include "zerochannelpage.h"

#include "device/session/zkdevice.h"
#include "device/session/zksubsystemhooks.h"
#include "remoteconfig/remotepagetable.h"

#include <memory>

namespace {
// Devices of this type code keep the camera form of the log although their kind says recorder.
constexpr uint32_t kCameraLogTypeCode = 0x5A4B0406;

// A device's firmware-check result from its status report goes to its open upgrade page.
class AutoUpgradeHooks : public ZKChainedHooks
{
public:
    void showAutoUpgradeResult(ZKDevice *device, int result) override
    {
        // A null device, no open page or a page of another class gives null here, and the result
        // is then just passed along.
        if (auto *page = device ? qobject_cast<AutoUpgrade *>(device->autoUpgradePage) : nullptr)
            page->deviceReported(result);
        // Called whether or not a page took the result, so the hooks further down the chain still
        // receive it.
        next()->showAutoUpgradeResult(device, result);
    }
};

std::unique_ptr<AutoUpgradeHooks> &autoUpgradeHooks()
{
    // Created on first use and kept until the program ends, because the installed hooks must
    // outlive registration.
    static std::unique_ptr<AutoUpgradeHooks> hooks;
    return hooks;
}
} // namespace

void registerSystemPages()
{
    using namespace RemoteConfig;
    registerPage(GeneralPage::kPageIndex, [](const PageContext &c) { return new GeneralPage(c.shell); });
    registerPage(InFoPage::kPageIndex, [](const PageContext &c) { return new InFoPage(c.shell); });
    registerPage(SystemID::kPageIndex, [](const PageContext &c) { return new SystemID(c.shell); });
    registerPage(UsersPage::kPageIndex, [](const PageContext &c) { return new UsersPage(c.shell); });
    registerPage(MaintainPage::kPageIndex, [](const PageContext &c) { return new MaintainPage(c.shell); });
    registerPage(LoadDefaultPage::kPageIndex, [](const PageContext &c) { return new LoadDefaultPage(c.shell); });
    registerPage(FirmwareUpdatePage::kPageIndex, [](const PageContext &c) {
        return new FirmwareUpdatePage(c.shell, c.device ? c.device->IDType : 0);
    });
    registerPage(AutoUpgrade::kPageIndex, [](const PageContext &c) { return new AutoUpgrade(c.shell); });
    // A second registration must not replace the object: assigning a new one would destroy hooks
    // that are already installed in the chain.
    if (!autoUpgradeHooks()) {
        autoUpgradeHooks() = std::make_unique<AutoUpgradeHooks>();
        autoUpgradeHooks()->install();
    }
    // The two branches return different classes, so the lambda has to name ParamDlg * as its
    // return type. Both forms share DevLog's index; kind 0 gets the camera form, as does any other
    // kind with kCameraLogTypeCode.
    registerPage(DevLog::kPageIndex, [](const PageContext &c) -> ParamDlg * {
        if (c.kind == 0 || c.typeCode == kCameraLogTypeCode)
            return new NewIPCDevLog(c.shell);
        return new DevLog(c.shell);
    });
    registerPage(VoiceControl::kPageIndex, [](const PageContext &c) { return new VoiceControl(c.shell); });
    registerPage(NetInfo3G::kPageIndex, [](const PageContext &c) { return new NetInfo3G(c.shell); });
    registerPage(ZeroChannelPage::kPageIndex, [](const PageContext &c) { return new ZeroChannelPage(c.shell); });
    registerPage(MvrPage::kPageIndex, [](const PageContext &c) { return new MvrPage(c.shell); });
    registerPage(RecordInfo::kPageIndex, [](const PageContext &c) { return new RecordInfo(c.shell); });
    registerPage(ChannelInfo::kPageIndex, [](const PageContext &c) { return new ChannelInfo(c.shell); });
}
