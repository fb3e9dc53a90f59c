#pragma once

// Offers the e-map page to the main window and makes the channel preview window the content of
// alarm pop-ups; start-up calls it after the live view registered its pages.
void registerEmapPages();
