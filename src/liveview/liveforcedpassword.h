#pragma once

#include <functional>

class ZKDevice;

// A device that came online with its factory password must get a new one before live view
// opens any of its channels.
bool deviceMustChangePassword(const ZKDevice *device);

// Runs the password dialog for the device, titled with UI text titleText. On a confirmed change
// the new settings are stored through the devices model and doneText is toasted; a cancelled or
// failed change (or one the console could not store) toasts failText. True only when the device
// now has its new password stored.
bool runForcedPasswordChange(ZKDevice *device, int titleText, int doneText, int failText);

// How the dialog itself is run: returns the dialog's result and, for an accepted change, a new
// copy of the device that the caller takes over. Tests install their own runner; an empty
// runner restores the dialog.
using ForcedPasswordRunner = std::function<int(ZKDevice *device, int titleText, ZKDevice **changedCopy)>;
void setForcedPasswordRunner(ForcedPasswordRunner runner);
