#pragma once

// Puts the record parameters page, the record schedule page (the week grid on newer recorders,
// hour strips otherwise), the main and sub-stream pages (classic or newer) and the mobile-stream
// page into the configuration dialog's page table.
void registerStreamPages();

namespace RemoteConfig {
struct PageContext;
}
// Devices whose record schedule is painted on the week grid: kind 3, model bytes 2, 3 and 50,
// and one type code.
bool usesWeekGrid(const RemoteConfig::PageContext &context);
