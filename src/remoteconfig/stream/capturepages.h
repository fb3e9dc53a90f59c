#pragma once

// Registers the snapshot settings, snapshot schedule and analysis schedule pages with the
// configuration dialog's page table. Called once from start-up.
void registerCapturePages();
