#pragma once

// Makes the picture viewer, the record-file player and the log viewer available to the main
// window's menus and links; start-up calls it before the main window is built.
void registerLocalViewers();
