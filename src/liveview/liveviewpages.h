#pragma once

// Registers the live view page kind ("mainview") with the main window's feature pages and
// installs what device sessions ask of the live pages. Called once from start-up.
void registerLiveViewPages();
