#pragma once
// The device and system pages of the configuration dialog: date, time and general settings,
// device information and the system ID.

// Puts the pages into the configuration dialog's page table.
void registerSystemPages();
