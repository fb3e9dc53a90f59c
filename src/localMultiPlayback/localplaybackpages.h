#pragma once

// Registers the local playback page kind ("localplayback") with the main window's feature pages
// and installs what device sessions ask of it (closing a channel everywhere). Start-up reaches
// it through registerLocalViewers().
void registerLocalPlaybackPages();
