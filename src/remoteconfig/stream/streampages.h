#pragma once

// Puts the record parameters page and the sub-stream page (classic recorders) into the
// configuration dialog's page table.
void registerStreamPages();
