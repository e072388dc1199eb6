#pragma once
// The extension history: the last ten texts searched for, slot 0 the most recent.
//
// A text's key is the text trimmed (bytes 0x00-0x20 at both ends) and with its ASCII letters
// upper-cased; two texts with one key are one entry. Slots keep their texts exactly as they were
// typed.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace kova {

inline constexpr std::size_t kHistorySlots = 10;
using HistorySlots = std::array<std::string, kHistorySlots>;

// Records the extension box's text: a blank text, or one whose key a slot already has, changes
// nothing (the known entry does not move); any other text goes, as typed, into slot 0, the others
// move down one, and the oldest is dropped.
void UpdateHistory(HistorySlots& list, std::string_view box_text);

// The items the extension box offers: every slot that is not blank, untrimmed, duplicates that a
// settings file brought in included, in the box's sort order (the program's Japanese collation).
std::vector<std::string> HistoryItems(const HistorySlots& list);

}  // namespace kova
