#pragma once
// Attribute bits of a surveyed entry, with the values the saved lists and their readers know.

#include <cstdint>
#include <string>

namespace kova {

enum Attr : uint32_t {
  kAttrReadOnly = 1,
  kAttrHidden = 2,
  kAttrSystem = 4,
  kAttrVolumeLabel = 8,
  kAttrFolder = 16,
  kAttrArchive = 32,
  kAttrLink = 1024,
};

// "R", "H", "S", "A" for the bits 1, 2, 4, 32, in this order; other bits add nothing.
std::string AttributeLetters(uint32_t attr);

// Decimal digits, a leading minus for a negative value, no grouping.
std::string SizeText(int64_t size);
// Appends SizeText(size) without a temporary string.
void AppendSizeText(std::string& out, int64_t size);

}  // namespace kova
