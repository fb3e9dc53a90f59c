#pragma once

// Puts the live display page (classic recorders) and the PTZ serial settings page into the
// configuration dialog's page table.
void registerChannelPages();
