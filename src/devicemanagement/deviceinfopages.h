#pragma once

// Wires the device information page ("deviceinfo"), the first-run wizard (Help menu and first
// login) and the firmware-upgrade window (the device sessions' FTP-upgrade calls and the main
// window's upgrade prompt) into the console.
void registerDeviceInfoPages();
// Takes the firmware-upgrade window's calls out of the device sessions again (tests).
void unregisterFtpUpgradeHooks();
