/*
 * Puts the shared rights object and a modal question behind inline calls for the device pages.
 * Both rights checks answer false when there is no rights object, so callers need no null test of
 * their own.
 */
#pragma once
// The current user's device rights and the confirmation box the device pages share.
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkcuruserright.h"
#include "device/session/zkdevice.h"
#include "widgets/dialog_base.h"
#include "widgets/widget_confirmbox.h"
#include "widgets/widget_dialogbase.h"
#include "widget_devicemanagement.h"

inline bool canConfig(const ZKDevice *device)
{
    const ZKCurUserRight *rights = Model_ServiceLocator::curUserRight();
    return rights && device && rights->canConfigDevice(device);
}

inline bool hasDeviceRight()
{
    const ZKCurUserRight *rights = Model_ServiceLocator::curUserRight();
    return rights && rights->hasDeviceRight();
}

inline bool confirm(QWidget *parent, int messageId, int titleId)
{
    Dialog_Base dialog(new Widget_ConfirmBox(uiText(messageId)), uiText(titleId), parent);
    // Only ResultDone counts as consent; whatever else ends the modal run gives false.
    return Widget_DeviceManagement::runModal(&dialog) == ResultDone;
}
