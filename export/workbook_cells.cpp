/*
 * Turns names, dates and times into cell values by calculation alone, keeping no state between
 * calls. AppendCellText goes through a text once, copies unchanged runs in one piece and breaks a
 * run only to write an escape, counting UTF-16 units against the limit as it goes. The date and
 * time functions return nothing for a value they do not represent, so a caller must be ready to
 * write it another way.
 */
#include "export/workbook_cells.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

#include "core/civil_date.h"
#include "core/text_encoding.h"

namespace kova {

namespace {

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// "_xHHHH_" at the start of `s`: what a reader would decode.
bool BeginsEscape(std::string_view s) {
  return s.size() >= 7 && s[0] == '_' && (s[1] == 'x' || s[1] == 'X') && IsHexDigit(s[2]) &&
         IsHexDigit(s[3]) && IsHexDigit(s[4]) && IsHexDigit(s[5]) && s[6] == '_';
}

void AppendEscape(uint32_t c, std::string& out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += "_x";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xF];
  out += '_';
}

bool NeedsEscape(UChar32 c) {
  return (c < 0x20 && c != '\t' && c != '\n') || c == 0xFFFE || c == 0xFFFF;
}

bool IsRealDate(unsigned y, unsigned m, unsigned d) {
  // The month is checked first, so DaysInMonth is asked only about months 1 to 12.
  return m >= 1 && m <= 12 && d >= 1 && d <= DaysInMonth(y, m);
}

}  // namespace

bool AppendCellText(std::string_view bytes, std::string& out) {
  // Names are nearly always well-formed: only the others are copied with U+FFFD first.
  std::string well_formed;
  bool changed = false;
  std::string_view text = bytes;
  if (!IsValidUtf8(bytes)) {
    changed = AppendWellFormedUtf8(bytes, well_formed);
    text = well_formed;
  }
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto n = static_cast<int32_t>(text.size());
  size_t units = 0;  // UTF-16 units written, as a cell counts them
  int32_t kept = 0;  // start of the run of characters kept as they are, not yet appended
  const auto keep_run = [&](int32_t end) {
    out.append(text.data() + kept, static_cast<size_t>(end - kept));
  };
  for (int32_t i = 0; i < n;) {
    const int32_t start = i;
    UChar32 c;
    // Moves i past the character. An ill-formed sequence would give a negative c, which
    // NeedsEscape would take for a control character, so the text has to be well-formed by now.
    U8_NEXT(s, i, n, c);
    const bool escape = NeedsEscape(c);
    const bool guard = c == '_' && BeginsEscape(text.substr(static_cast<size_t>(start)));
    // An escape such as _x000D_ is 7 units long, and a guarded "_" becomes _x005F_, also 7.
    const size_t cost = escape || guard ? 7 : (c > 0xFFFF ? 2 : 1);
    // The cut falls before a whole character or escape, never inside one: at 32766 units an emoji,
    // costing 2, would make 32768, so the text ends one unit short of the limit.
    if (units + cost > kCellTextLimit) {
      keep_run(start);
      return true;
    }
    units += cost;
    if (escape || guard) {
      keep_run(start);
      AppendEscape(escape ? static_cast<uint32_t>(c) : '_', out);
      kept = i;
      changed = true;
    }
  }
  keep_run(n);
  return changed;
}

std::optional<double> DateSerial(const LocalStamp& stamp) {
  if (!IsRealDate(stamp.year, stamp.month, stamp.day)) return std::nullopt;
  if (stamp.year < 1900 || (stamp.year == 1900 && stamp.month < 3)) return std::nullopt;
  // Day 61 is 1900-03-01: day 60 is the 29 February 1900 that the format counts.
  return static_cast<double>(DaysFromCivil(stamp.year, stamp.month, stamp.day) -
                             DaysFromCivil(1899, 12, 30));
}

std::optional<double> TimeSerial(const LocalStamp& stamp) {
  if (stamp.hour > 23 || stamp.minute > 59 || stamp.second > 59) return std::nullopt;
  // 06:00:00 gives 21600 / 86400 = 0.25; the last time let through, 23:59:59, stays below 1.
  return (stamp.hour * 3600.0 + stamp.minute * 60.0 + stamp.second) / 86400.0;
}

size_t DisplayWidth(std::string_view text) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto n = static_cast<int32_t>(text.size());
  size_t width = 0;
  for (int32_t i = 0; i < n;) {
    UChar32 c;
    U8_NEXT(s, i, n, c);
    if (c < 0x80) {
      ++width;
      continue;
    }
    const auto eaw = static_cast<UEastAsianWidth>(u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH));
    width += eaw == U_EA_WIDE || eaw == U_EA_FULLWIDTH ? 2 : 1;
  }
  return width;
}

}  // namespace kova
