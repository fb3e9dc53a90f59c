/*
 * Feeds the FTP-upgrade calls of the device sessions to the firmware-upgrade window through one
 * chained hooks object, and registers the device information page as a set of callbacks. Each
 * override does its own work first and then passes the call on, so hooks installed earlier see it
 * too. The hooks object is held by a function static from registration until it is reset.
 */
#include "deviceinfopages.h"

#include "widget_devinfo.h"
#include "widget_ftp_upgrade.h"
#include "widget_wizard.h"
#include "device/session/zkdevice.h"
#include "device/session/zksubsystemhooks.h"
#include "mainwindow/mainwindow_featurepages.h"
#include "mainwindow/window_main.h"

#include <memory>

namespace {

// The device sessions' FTP-upgrade calls, answered by the firmware-upgrade window.
class FtpUpgradeHooks : public ZKChainedHooks
{
public:
    void offerFtpUpgrade(ZKDevice *device) override
    {
        Widget_Ftp_Upgrade::instance()->addDevice(device);
        next()->offerFtpUpgrade(device);
    }
    void startFtpUpgrade(ZKDevice *device) override
    {
        // startUpgrade takes no device, so this one has to be added to the window before it runs.
        Widget_Ftp_Upgrade *table = Widget_Ftp_Upgrade::instance();
        table->addDevice(device);
        table->startUpgrade();
        next()->startFtpUpgrade(device);
    }
    void updateFtpUpgrade(ZKDevice *device, int state, int progress, bool remove) override
    {
        // A device going away never creates the window.
        if (!remove || Widget_Ftp_Upgrade::exists())
            Widget_Ftp_Upgrade::instance()->updateDevice(device, char(state), uchar(progress), remove);
        next()->updateFtpUpgrade(device, state, progress, remove);
    }
};

std::unique_ptr<FtpUpgradeHooks> &ftpHooks()
{
    static std::unique_ptr<FtpUpgradeHooks> hooks;
    return hooks;
}

} // namespace

void registerDeviceInfoPages()
{
    FeaturePageKind page;
    page.objectName = FeaturePages::objectNameOf(FeaturePages::DeviceInfo);
    page.create = [](QWidget *mainWindow) -> QWidget * { return new Widget_DevInfo(mainWindow); };
    page.hostWindow = [](QWidget *p) -> QWidget * {
        auto *info = qobject_cast<Widget_DevInfo *>(p);
        return info ? info->parentWindow() : nullptr;
    };
    page.setHostWindow = [](QWidget *p, QWidget *window) {
        if (auto *info = qobject_cast<Widget_DevInfo *>(p))
            info->setParentWindow(window);
    };
    FeaturePages::registerKind(page);

    registerWizardDialog();

    // A second registration finds the object and adds no second link, which would handle each call
    // twice.
    if (!ftpHooks()) {
        ftpHooks() = std::make_unique<FtpUpgradeHooks>();
        ftpHooks()->install();
    }
    Window_Main::setUpgradePromptHandler([] { Widget_Ftp_Upgrade::setAutoShow(true); });
}

void unregisterFtpUpgradeHooks()
{
    // Destroying the object also takes it out of the chain; the upgrade prompt handler stays set.
    ftpHooks().reset();
}
