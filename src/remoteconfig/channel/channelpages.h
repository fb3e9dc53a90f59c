#pragma once

// Puts the live display page (classic recorders), the PTZ serial settings page, the privacy
// zone page and the region-of-interest page into the configuration dialog's page table.
void registerChannelPages();
