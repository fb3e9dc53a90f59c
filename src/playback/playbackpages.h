#pragma once

// Registers the remote playback page kind ("playback") with the main window's feature pages and
// installs what device sessions ask of the playback pages. Called once from start-up.
void registerPlaybackPages();
