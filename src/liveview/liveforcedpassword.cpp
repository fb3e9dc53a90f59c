/*
 * Gives a device a new password and stores it on the console. The installed runner, or the modal
 * dialog when none is set, does the change and hands back a new copy of the device. That copy is
 * written through the devices model and then freed here, and a notice tells the outcome. A null
 * device ends the call with no dialog and no notice.
 */
#include "liveforcedpassword.h"

#include "livesupport.h"

#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkdevicesmodel.h"
#include "device/session/zkdevice.h"
#include "devicemanagement/widget_changepwd.h"
#include "widgets/dialog_base.h"

#include <QApplication>
#include <QPointer>

namespace {

constexpr int kMustChange = 1;

ForcedPasswordRunner &runnerSlot()
{
    static ForcedPasswordRunner runner;
    return runner;
}

int runDialog(ZKDevice *device, int titleText, ZKDevice **changedCopy)
{
    auto *content = new Widget_ChangePwd(device);
    Dialog_Base dialog(content, uiText(titleText), QApplication::activeWindow(), true);
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    content->setEditFocus();
    const int result = dialog.exec();
    // On any other result the dialog's object has no taker, so it is deleted here and changedCopy
    // stays null.
    if (result == ResultAccept)
        *changedCopy = qobject_cast<ZKDevice *>(dialog.resultObject());
    else
        delete dialog.resultObject();
    return result;
}

} // namespace

bool deviceMustChangePassword(const ZKDevice *device)
{
    return device && device->needsPasswordChange == kMustChange;
}

void setForcedPasswordRunner(ForcedPasswordRunner runner)
{
    runnerSlot() = std::move(runner);
}

bool runForcedPasswordChange(ZKDevice *device, int titleText, int doneText, int failText)
{
    if (!device)
        return false;
    ZKDevice *copy = nullptr;
    const ForcedPasswordRunner &runner = runnerSlot();
    const int result = runner ? runner(device, titleText, &copy) : runDialog(device, titleText, &copy);
    // An accepted result without a copy also fails, as there is nothing to store. Deleting a null
    // copy does nothing.
    if (result != ResultAccept || !copy) {
        delete copy;
        LiveNotice::text(uiText(failText));
        return false;
    }
    ZKDevicesModel *model = Model_ServiceLocator::devicesModel();
    if (!model)
        model = ZKDevicesModel::instance();
    const int stored = model ? model->modifyDevice(copy) : ZKDevicesModel::NotFound;
    // Freed only after modifyDevice has read it, and on both outcomes, because stored is all that
    // is needed from here on.
    delete copy;
    // The device already took the new password: a console that could not store it would keep
    // logging in with the old one, so that is not a success.
    if (stored < 0) {
        LiveNotice::text(uiText(failText));
        return false;
    }
    LiveNotice::text(uiText(doneText));
    return true;
}
