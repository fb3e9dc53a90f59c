#pragma once

// Numbers of the edition flags (AppConfig::flag) that the shell windows read.
namespace ShellEdition {
constexpr int partnerEditionB = 10;
constexpr int partnerEditionA = 11;
constexpr int partnerEditionI = 14;
constexpr int brandEdition = 18;
constexpr int partnerEditionG = 27;
constexpr int tealSkin = 48;
constexpr int partnerEditionJ = 49;
constexpr int partnerEditionH = 62;

// True when the configuration exists and has the flag set.
bool isSet(int flag);
} // namespace ShellEdition
