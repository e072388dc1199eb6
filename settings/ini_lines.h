#pragma once
// Finding a section's key in the text of an INI file, in one pass over its lines.
//
// Lines end with LF or CR LF. A line whose first non-blank character is "[" opens a section; its
// name runs to the first "]" (or the line's end), blanks around it dropped. In a section, a line
// holding "=" is a key line: the key is the text before the first "=", blanks around it dropped;
// the value is everything after it. Every other line (comments, blank lines, garbage) is left
// alone. Names match without regard to the case of ASCII letters. When a section or a key occurs
// more than once, the first key line of that name in any section of that name counts.
//
// Each line is read in its own encoding (JudgeIniLine), so a file that holds old Shift-JIS lines
// beside the UTF-8 lines of our saves reads every line as it was written, and a write that
// changes one line changes how no other line reads.

#include <cstddef>
#include <string>
#include <string_view>

namespace kova {

// How one line's bytes are read. In Shift-JIS "=", CR and LF never occur inside a double-byte
// character, but "[" and "]" may, so section names are scanned character-wise there.
enum class LineEncoding {
  kUtf8,      // valid UTF-8
  kShiftJis,  // not UTF-8, and converts to UTF-8 and back to the same bytes
  kBytes,     // neither: its bytes are taken as they are
};

// The line without its line end. The same judgement serves reads and writes.
LineEncoding JudgeIniLine(std::string_view line);

// IsValidUtf8 with runs of ASCII, most of a settings file, skipped eight bytes at a time.
bool IsValidUtf8Text(std::string_view bytes);

// What is known of the whole text: kUtf8 when all of it is valid UTF-8 (every line is then
// UTF-8 and no line needs judging), else kByLine.
enum class IniEncoding { kUtf8, kByLine };

struct IniEntry {
  bool section_found = false;
  bool key_found = false;
  // The key line (when key_found): where its key starts (after leading blanks), where its "="
  // stands, where its value ends (line end excluded), and how the line reads.
  std::size_t key_begin = 0;
  std::size_t value_begin = 0;  // just after the "="
  std::size_t value_end = 0;
  LineEncoding line_encoding = LineEncoding::kUtf8;
  // Where a new key line for the section goes: after the last key line of the section's first
  // occurrence, or right after its heading (when section_found and not key_found).
  std::size_t insert_at = 0;
  // The line before insert_at is the file's last line and has no line end.
  bool insert_needs_line_end = false;
};

IniEntry FindIniEntry(std::string_view text, IniEncoding encoding, std::string_view section,
                      std::string_view key);

// A value as it stands on a line of `line_encoding`, as UTF-8 where it has a meaning there:
// a Shift-JIS line's value converted, any other value as its bytes.
std::string IniLineValueText(std::string_view raw, LineEncoding line_encoding);

// The line end of the file's first line, "\n" when it has none: new lines follow the file's style.
std::string_view FirstLineEnd(std::string_view text);

}  // namespace kova
