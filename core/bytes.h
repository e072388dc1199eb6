#pragma once
// Byte rules for texts: every text is a std::string of UTF-8 bytes (or raw bytes of a file name),
// and these rules work on the bytes alone, never on characters.

#include <string>
#include <string_view>

namespace kova {

// Drops the bytes 0x00-0x20 at both ends; a full-width blank is not a blank here.
std::string_view TrimBytes(std::string_view text);

// Changes only the 26 ASCII letters; every other byte stays as it is.
std::string UpperAscii(std::string_view text);
inline char LowerAsciiByte(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Equal after folding A-Z to a-z, byte for byte.
bool EqualFoldAscii(std::string_view a, std::string_view b);

// No byte of 0x80 or above: the same text in UTF-8, Shift-JIS and as bytes.
bool IsAscii(std::string_view text);

}  // namespace kova
