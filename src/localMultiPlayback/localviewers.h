#pragma once

// Makes the picture viewer, the record-file player, the log viewer and the local playback page
// available to the main window's menus and links; start-up calls it before the main window is
// built.
void registerLocalViewers();
