#include "settings/ini_lines.h"

#include <cstring>
#include <string>

#include "core/bytes.h"
#include "core/text_encoding.h"
#include "settings/ini_value.h"

namespace kova {

namespace {

bool IsShiftJisLead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

bool IsAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// `raw` is a name as the file holds it, `wanted` one of ours (UTF-8).
bool NameMatches(std::string_view raw, std::string_view wanted, IniEncoding encoding) {
  // A Shift-JIS character never takes fewer bytes in UTF-8, so a longer name cannot match in
  // either encoding, and a garbage line of megabytes costs one length test.
  if (raw.size() > wanted.size()) return false;
  if (encoding == IniEncoding::kUtf8 || IsAscii(raw)) return EqualFoldAscii(raw, wanted);
  if (encoding == IniEncoding::kMixed && IsValidUtf8(raw)) return EqualFoldAscii(raw, wanted);
  return EqualFoldAscii(DecodeCp932(raw), wanted);
}

// Whether the section heading whose name starts at `from` names `wanted`. The name runs to the
// first "]" (or the line's end), blanks around it dropped. Only a name no longer than `wanted`
// can match, so no more than that is scanned, apart from blanks: a heading line of megabytes
// costs next to nothing.
bool SectionHeadingMatches(std::string_view text, size_t from, size_t end, std::string_view wanted,
                           IniEncoding encoding) {
  if (encoding == IniEncoding::kMixed) {
    // A heading too long to hold the name with a few blanks cannot match in either encoding.
    std::string_view line = text.substr(from, end - from);
    encoding = line.size() <= 4 * wanted.size() + 64 && IsValidUtf8(line) ? IniEncoding::kUtf8
                                                                          : IniEncoding::kShiftJis;
  }
  size_t i = from;
  while (i < end && IsIniBlank(text[i])) ++i;
  const size_t name_begin = i;
  while (i < end && text[i] != ']' && i - name_begin <= wanted.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    i += (encoding == IniEncoding::kShiftJis && IsShiftJisLead(b)) ? 2 : 1;
  }
  if (i > end) i = end;  // a lead byte at the line's end
  size_t name_end = i;
  while (i < end && IsIniBlank(text[i])) ++i;  // blanks after a name of full length
  if (i < end && text[i] != ']') return false;  // longer than wanted
  return NameMatches(TrimIniBlanks(text.substr(name_begin, name_end - name_begin)), wanted,
                     encoding);
}

}  // namespace

IniEntry FindIniEntry(std::string_view text, IniEncoding encoding, std::string_view section,
                      std::string_view key) {
  IniEntry entry;
  bool in_section = false;        // the current section has the wanted name
  bool in_first_section = false;  // ... and is its first occurrence
  size_t pos = 0;
  while (pos < text.size()) {
    const void* nl = std::memchr(text.data() + pos, '\n', text.size() - pos);
    size_t next = nl ? static_cast<size_t>(static_cast<const char*>(nl) - text.data()) + 1
                     : text.size();
    size_t end = nl ? next - 1 : next;
    if (end > pos && text[end - 1] == '\r') --end;

    size_t s = pos;
    while (s < end && IsIniBlank(text[s])) ++s;
    if (s < end && text[s] == '[') {
      in_section = SectionHeadingMatches(text, s + 1, end, section, encoding);
      in_first_section = in_section && !entry.section_found;
      if (in_first_section) {
        entry.section_found = true;
        entry.insert_at = next;
        entry.insert_needs_line_end = nl == nullptr;
      }
    } else if (in_section) {
      const void* eq = std::memchr(text.data() + s, '=', end - s);
      if (eq) {
        size_t at = static_cast<size_t>(static_cast<const char*>(eq) - text.data());
        if (NameMatches(TrimIniBlanks(text.substr(s, at - s)), key, encoding)) {
          entry.key_found = true;
          entry.value_begin = at + 1;
          entry.value_end = end;
          return entry;
        }
        if (in_first_section) {
          entry.insert_at = next;
          entry.insert_needs_line_end = nl == nullptr;
        }
      }
    }
    pos = next;
  }
  return entry;
}

std::string_view FirstLineEnd(std::string_view text) {
  size_t nl = text.find('\n');
  if (nl != std::string_view::npos && nl > 0 && text[nl - 1] == '\r') return "\r\n";
  return "\n";
}

}  // namespace kova
