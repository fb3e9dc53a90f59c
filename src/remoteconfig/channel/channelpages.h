#pragma once

// Puts the live display pages (classic and newer recorders), the PTZ serial settings page, the
// privacy zone page, the region-of-interest page and the image settings page into the
// configuration dialog's page table.
void registerChannelPages();
