#include "settings/ini_lines.h"

#include <unicode/utf8.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "core/bytes.h"
#include "core/text_encoding.h"
#include "settings/ini_value.h"

namespace kova {

namespace {

bool IsShiftJisLead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Whether every byte is ASCII, a half-width katakana or a lead byte with a trail byte of
// Shift-JIS: the shape of a Shift-JIS text, told without converting it.
bool HasShiftJisShape(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80 || (b >= 0xA1 && b <= 0xDF)) continue;
    if (!IsShiftJisLead(b) || i + 1 == bytes.size()) return false;
    const auto t = static_cast<unsigned char>(bytes[++i]);
    if (t < 0x40 || t == 0x7F || t > 0xFC) return false;
  }
  return true;
}

// Whether `bytes` read as Shift-JIS write back as the same bytes: only then does the converted
// text stand for them, and a name or value read from them mean what its writer meant.
bool Cp932RoundTrips(std::string_view bytes) {
  Cp932Encoder encoder;
  std::string back;
  back.reserve(bytes.size());
  return !encoder.Append(DecodeCp932(bytes), back) && back == bytes;
}

// A line's encoding, judged when first asked for: most lines are never asked about (their names
// are ASCII, or too long to match), and judging converts the whole line.
class LazyLineEncoding {
 public:
  LazyLineEncoding(std::string_view line, IniEncoding text_encoding)
      : line_(line), known_(text_encoding == IniEncoding::kUtf8) {}
  LineEncoding Get() {
    if (!known_) {
      encoding_ = JudgeIniLine(line_);
      known_ = true;
    }
    return encoding_;
  }

 private:
  std::string_view line_;
  bool known_;
  LineEncoding encoding_ = LineEncoding::kUtf8;
};

// Whether a name matches, from whether it does as its bytes (or UTF-8) and as Shift-JIS. The line
// is judged only when the two differ: most names match in neither, and judging converts the
// whole line.
bool ReadAs(bool as_bytes, bool as_shift_jis, LazyLineEncoding& line) {
  if (as_bytes == as_shift_jis) return as_bytes;
  return line.Get() == LineEncoding::kShiftJis ? as_shift_jis : as_bytes;
}

// `raw` is a name as the line holds it, `wanted` one of ours (UTF-8).
bool NameMatches(std::string_view raw, std::string_view wanted, LazyLineEncoding& line) {
  // A Shift-JIS character never takes fewer bytes in UTF-8, so a longer name cannot match in
  // any encoding, and a garbage line of megabytes costs one length test.
  if (raw.size() > wanted.size()) return false;
  if (IsAscii(raw)) return EqualFoldAscii(raw, wanted);
  return ReadAs(EqualFoldAscii(raw, wanted), EqualFoldAscii(DecodeCp932(raw), wanted), line);
}

// Whether the section heading whose name starts at `from` names `wanted`. The name runs to the
// first "]" (or the line's end), blanks around it dropped; in a Shift-JIS line to the first "]"
// that is a character of its own. Only a name no longer than `wanted` can match, so no more than
// that is scanned, apart from blanks: a heading line of megabytes costs next to nothing.
bool SectionHeadingMatches(std::string_view text, size_t from, size_t end, std::string_view wanted,
                           LazyLineEncoding& line) {
  size_t i = from;
  while (i < end && IsIniBlank(text[i])) ++i;
  const size_t name_begin = i;
  // Byte by byte first. A Shift-JIS name is never shorter than this one (it runs on past a "]"
  // that is a second byte), so one too long here is too long in every encoding.
  auto scan = [&](bool shift_jis) {
    size_t at = name_begin;
    while (at < end && text[at] != ']' && at - name_begin <= wanted.size()) {
      const auto b = static_cast<unsigned char>(text[at]);
      at += (shift_jis && IsShiftJisLead(b)) ? 2 : 1;
    }
    if (at > end) at = end;  // a lead byte at the line's end
    size_t after = at;
    while (after < end && IsIniBlank(text[after])) ++after;  // blanks after a name of full length
    if (after < end && text[after] != ']') return std::string_view();  // longer than wanted
    return TrimIniBlanks(text.substr(name_begin, at - name_begin));
  };
  const std::string_view name = scan(false);
  if (name.empty()) return false;  // our names are never empty
  if (IsAscii(name)) return EqualFoldAscii(name, wanted);
  const std::string_view shift_jis_name = scan(true);
  return ReadAs(EqualFoldAscii(name, wanted),
                !shift_jis_name.empty() && EqualFoldAscii(DecodeCp932(shift_jis_name), wanted),
                line);
}

}  // namespace

bool IsValidUtf8Text(std::string_view bytes) {
  const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
  const auto n = static_cast<int32_t>(bytes.size());
  int32_t i = 0;
  while (i < n) {
    uint64_t word;
    if (i + 8 <= n && (std::memcpy(&word, s + i, 8), (word & 0x8080808080808080u) == 0)) {
      i += 8;
      continue;
    }
    UChar32 c;
    U8_NEXT(s, i, n, c);
    if (c < 0) return false;
  }
  return true;
}

LineEncoding JudgeIniLine(std::string_view line) {
  if (IsValidUtf8Text(line)) return LineEncoding::kUtf8;
  // The shape first: it costs no conversion and rules out most lines that are not Shift-JIS.
  if (HasShiftJisShape(line) && Cp932RoundTrips(line)) return LineEncoding::kShiftJis;
  return LineEncoding::kBytes;
}

std::string IniLineValueText(std::string_view raw, LineEncoding line_encoding) {
  // A Shift-JIS line's value starts and ends at character boundaries ("=" and the line end are
  // never inside a character), so it converts without loss as the whole line does.
  if (line_encoding == LineEncoding::kShiftJis) return DecodeCp932(raw);
  return std::string(raw);
}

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
    LazyLineEncoding line(text.substr(pos, end - pos), encoding);

    size_t s = pos;
    while (s < end && IsIniBlank(text[s])) ++s;
    if (s < end && text[s] == '[') {
      in_section = SectionHeadingMatches(text, s + 1, end, section, line);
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
        if (NameMatches(TrimIniBlanks(text.substr(s, at - s)), key, line)) {
          entry.key_found = true;
          entry.key_begin = s;
          entry.value_begin = at + 1;
          entry.value_end = end;
          entry.line_encoding = line.Get();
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
