#pragma once
// Finding a section's key in the text of an INI file, in one pass over its lines.
//
// Lines end with LF or CR LF. A line whose first non-blank character is "[" opens a section; its
// name runs to the first "]" (or the line's end), blanks around it dropped. In a section, a line
// holding "=" is a key line: the key is the text before the first "=", blanks around it dropped;
// the value is everything after it. Every other line (comments, blank lines, garbage) is left
// alone. Names match without regard to the case of ASCII letters. When a section or a key occurs
// more than once, the first key line of that name in any section of that name counts.

#include <cstddef>
#include <string_view>

namespace kova {

// The encoding the file's bytes are read in. In Shift-JIS "=", CR and LF never occur inside a
// double-byte character, but "[" and "]" may, so section names are scanned character-wise.
// kMixed: a file of both (or of neither), whose lines are taken each as UTF-8 when valid, else as
// Shift-JIS.
enum class IniEncoding { kUtf8, kShiftJis, kMixed };

struct IniEntry {
  bool section_found = false;
  bool key_found = false;
  // The key's value as it stands on its line, line end excluded (when key_found).
  std::size_t value_begin = 0;
  std::size_t value_end = 0;
  // Where a new key line for the section goes: after the last key line of the section's first
  // occurrence, or right after its heading (when section_found and not key_found).
  std::size_t insert_at = 0;
  // The line before insert_at is the file's last line and has no line end.
  bool insert_needs_line_end = false;
};

IniEntry FindIniEntry(std::string_view text, IniEncoding encoding, std::string_view section,
                      std::string_view key);

// The line end of the file's first line, "\n" when it has none: new lines follow the file's style.
std::string_view FirstLineEnd(std::string_view text);

}  // namespace kova
