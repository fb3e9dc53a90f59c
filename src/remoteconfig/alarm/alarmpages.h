#pragma once
// The alarm and event pages of the configuration dialog: motion detection, alarm inputs (or an
// IP camera's alarm), device events, disks, the wireless alarm kit, lens occlusion and the
// alarm block.

namespace RemoteConfig {
// Puts the pages into the configuration dialog's page table. (The alarm page of the main
// window registers under the same name outside this namespace.)
void registerAlarmPages();
} // namespace RemoteConfig
