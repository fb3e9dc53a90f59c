#pragma once
// The recorders' log search: the console writes the condition (580), then reads the result block
// (324) of at most 300 entries of two texts. One layout for the console and the emulator.
#include <cstdint>

namespace orvadex::rec {

// Fourteen s32: the size, start and end as year - 1900, month, day, hour, minute, second, then
// the log type (the position in the page's type list, 0 to 4; 4 is every type).
namespace DevLogSearchParam {
constexpr int kType = 580;
constexpr int kSize = 56;
constexpr int Size = 0;
constexpr int Start = 4;           // six s32: year - 1900, month, day, hour, minute, second
constexpr int End = 28;            // the same six
constexpr int LogType = 52;
constexpr int kWords = 14;
constexpr int kLogTypes = 5;
constexpr int kAllTypes = 4;
} // namespace DevLogSearchParam

// The size word, four bytes the console does not read, then the entries; an entry whose first
// text is empty ends the list.
namespace DevLogBlock {
constexpr int kType = 324;
constexpr int kSize = 19208;
constexpr int Size = 0;
constexpr int Entries = 8;
constexpr int kEntries = 300;
constexpr int kEntrySize = 64;
constexpr int kTextSize = 32;      // each text NUL-terminated within it
constexpr int EntryText = 0;       // from the entry's start: what happened
constexpr int EntryTime = 32;      // when
inline constexpr int entryAt(int i) { return Entries + kEntrySize * i; }
} // namespace DevLogBlock

} // namespace orvadex::rec
