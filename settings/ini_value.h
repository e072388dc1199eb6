#pragma once
// How one value sits on its line in KOVA.INI.
//
// A value is stored after "=" exactly as it is, unless reading it back that way would change it:
// the reader drops blanks (space, TAB) around a stored value and one pair of enclosing double
// quotes, as INI readers commonly do, and a line cannot hold CR or LF. Such a value is stored in
// the quoted form instead: between double quotes, with
//   \\  for a backslash,
//   \r  for CR, \n for LF,
//   \xHH for a byte that is not part of valid UTF-8 (a raw file name, say), so the file itself
//        always stays valid UTF-8.
// Any other character stands for itself, double quotes inside included. A value is quoted when it
// begins or ends with a blank, begins with a double quote, holds CR or LF, or is not valid UTF-8.
// Every other value, backslashes included, is stored untouched, so a hand-made file and one
// carried over from older versions read as they always did. Decode(Encode(v)) == v for every v.

#include <cstddef>
#include <string>
#include <string_view>

namespace kova {

std::string EncodeIniValue(std::string_view value);
std::string DecodeIniValue(std::string_view stored);

// The longest start of `text` of at most `max_bytes` bytes that does not end inside a UTF-8
// character; a byte that is not part of valid UTF-8 counts as a character of its own.
std::string_view CutAtCharBoundary(std::string_view text, std::size_t max_bytes);

// Spaces and TABs, the blanks an INI reader drops around names and values.
inline bool IsIniBlank(char c) { return c == ' ' || c == '\t'; }
std::string_view TrimIniBlanks(std::string_view text);

}  // namespace kova
