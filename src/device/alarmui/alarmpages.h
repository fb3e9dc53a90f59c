#pragma once

// Offers the alarm configuration page to the main window; start-up calls it before the main
// window is built.
void registerAlarmPages();
