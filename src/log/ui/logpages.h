#pragma once

// Offers the log page to the main window; start-up calls it before the main window is built.
void registerLogPages();
