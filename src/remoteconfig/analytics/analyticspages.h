#pragma once
// The analytics pages of the configuration dialog.

// Puts the analytics pages into the configuration dialog's page table.
void registerAnalyticsPages();
