#include "export/list_lines.h"

#include "core/result_row.h"
#include "export/lines.h"

namespace kova {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "yyyy/mm/dd" and "hh:mm:ss" at the given places, into a stamp; false where they are not.
bool ParseDate(std::string_view d, LocalStamp& s) {
  if (d.size() != 10 || d[4] != '/' || d[7] != '/') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (!IsDigit(d[i])) return false;
  auto two = [&](size_t at) { return (d[at] - '0') * 10 + (d[at + 1] - '0'); };
  const int month = two(5), day = two(8);
  if (month < 1 || month > 12 || day < 1 || day > 31) return false;
  s.year = static_cast<uint16_t>(two(0) * 100 + two(2));
  s.month = static_cast<uint8_t>(month);
  s.day = static_cast<uint8_t>(day);
  return true;
}

bool ParseTime(std::string_view t, LocalStamp& s) {
  if (t.size() != 8 || t[2] != ':' || t[5] != ':') return false;
  for (size_t i : {0, 1, 3, 4, 6, 7})
    if (!IsDigit(t[i])) return false;
  auto two = [&](size_t at) { return (t[at] - '0') * 10 + (t[at + 1] - '0'); };
  const int hour = two(0), minute = two(3), second = two(6);
  if (hour > 23 || minute > 59 || second > 60) return false;  // 60: a leap second
  s.hour = static_cast<uint8_t>(hour);
  s.minute = static_cast<uint8_t>(minute);
  s.second = static_cast<uint8_t>(second);
  return true;
}

// Decimal digits as the size text writes them: no sign, no leading zero, 64 bits.
bool ParseSize(std::string_view digits, int64_t& size) {
  if (digits.empty() || digits.size() > 19 || (digits[0] == '0' && digits.size() > 1)) return false;
  uint64_t v = 0;
  for (char c : digits) {
    if (!IsDigit(c)) return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v > static_cast<uint64_t>(INT64_MAX)) return false;
  size = static_cast<int64_t>(v);
  return true;
}

bool IsAttributeLetter(char c) { return c == 'R' || c == 'H' || c == 'S' || c == 'A'; }

// Reads the File form's fields from the right for `breaks` line breaks in the path and name:
// separators stand after the name when breaks <= 3, after the size when <= 2, after the
// attributes when <= 1 and after the date when 0; the rest is glued. Sets `joined_end`.
bool ParseFileTail(std::string_view s, char sep, int breaks, ParsedLine& out, size_t& joined_end) {
  size_t end = s.size();
  auto take_sep = [&]() {
    if (end == 0 || s[end - 1] != sep) return false;
    --end;
    return true;
  };
  if (end < 8 || !ParseTime(s.substr(end - 8), out.stamp)) return false;
  end -= 8;
  if (breaks == 0 && !take_sep()) return false;
  if (end < 10 || !ParseDate(s.substr(end - 10, 10), out.stamp)) return false;
  end -= 10;
  if (breaks <= 1 && !take_sep()) return false;
  size_t letters = end;
  while (letters > 0 && end - letters < 4 && IsAttributeLetter(s[letters - 1])) --letters;
  if (!ParseAttributeLetters(s.substr(letters, end - letters), out.attr)) return false;
  end = letters;
  if (breaks <= 2 && !take_sep()) return false;
  size_t digits = end;
  while (digits > 0 && IsDigit(s[digits - 1])) --digits;
  if (!ParseSize(s.substr(digits, end - digits), out.size)) return false;
  end = digits;
  if (!take_sep()) return false;
  joined_end = end;
  return true;
}

// The clipboard's form: every line break became a TAB, so the fields stand apart whatever the
// path and name held, each followed by a TAB.
bool ParseClipTail(std::string_view s, ParsedLine& out, size_t& joined_end) {
  if (s.empty() || s.back() != '\t') return false;
  s.remove_suffix(1);
  std::string_view fields[4];
  for (int i = 3; i >= 0; --i) {
    const size_t tab = s.rfind('\t');
    if (tab == std::string_view::npos) return false;
    fields[i] = s.substr(tab + 1);
    s = s.substr(0, tab);
  }
  if (!ParseSize(fields[0], out.size) || !ParseAttributeLetters(fields[1], out.attr) ||
      !ParseDate(fields[2], out.stamp) || !ParseTime(fields[3], out.stamp))
    return false;
  joined_end = s.size();
  return true;
}

}  // namespace

bool ParseAttributeLetters(std::string_view letters, uint32_t& attr) {
  static constexpr char kOrder[] = "RHSA";
  static constexpr uint32_t kBits[] = {kAttrReadOnly, kAttrHidden, kAttrSystem, kAttrArchive};
  attr = 0;
  size_t next = 0;
  for (char c : letters) {
    while (next < 4 && kOrder[next] != c) ++next;
    if (next == 4) return false;
    attr |= kBits[next++];
  }
  return true;
}

std::string DescribeFormat(const ListFormat& f) {
  std::string s;
  switch (f.form) {
    case LineForm::File: s = f.separator == ',' ? "CSV" : "TXT"; break;
    case LineForm::Clipboard: s = "clipboard text"; break;
    case LineForm::Sheet: s = "spreadsheet CSV"; break;
  }
  switch (f.encoding) {
    case TextEncoding::Cp932: s += ", Shift-JIS"; break;
    case TextEncoding::Utf8: s += ", UTF-8"; break;
    case TextEncoding::Utf8Bom: s += ", UTF-8 with a byte-order mark"; break;
  }
  if (f.heading) s += ", heading line";
  return s;
}

bool ParsePlainLine(std::string_view line, LineForm form, char separator, ParsedLine& out) {
  size_t joined_end = 0;
  bool ok = false;
  if (form == LineForm::Clipboard) {
    separator = '\t';
    ok = ParseClipTail(line, out, joined_end);
  } else {
    // At most one count of line breaks fits a line: a separator or a digit stands at each place
    // where the counts differ.
    for (int breaks = 0; breaks <= 3 && !ok; ++breaks)
      ok = ParseFileTail(line, separator, breaks, out, joined_end);
  }
  if (!ok || joined_end == 0) return false;
  out.joined.assign(line.substr(0, joined_end));
  const size_t first = out.joined.find(separator);
  if (first == std::string::npos || first == 0) return false;  // a path never is empty
  out.name_at = out.joined.find(separator, first + 1) == std::string::npos
                    ? first + 1
                    : std::string::npos;
  if (out.settled() && out.name_at == out.joined.size()) return false;  // nor a name
  return true;
}

size_t SheetRecordEnd(std::string_view text) {
  // Most records hold no quote: their line's end is theirs.
  const size_t line_end = text.find('\n');
  if (text.substr(0, line_end).find('"') == std::string_view::npos) return line_end;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') quoted = !quoted;  // a doubled quote toggles twice
    else if (c == '\n' && !quoted) return i;
  }
  return std::string_view::npos;
}

namespace {

// Whether `text` holds one of the bytes of `set` (find_first_of asks memchr of the set for
// every byte of the text).
bool HoldsAnyOf(std::string_view text, std::string_view set) {
  for (char c : text)
    for (char s : set)
      if (c == s) return true;
  return false;
}

// A record without quotes or apostrophes: six fields between five commas, read in place. It is
// one the writer writes when no text field would have needed quotes or an apostrophe.
bool ParsePlainSheetRecord(std::string_view record, ParsedLine& out) {
  std::string_view fields[6];
  size_t at = 0;
  for (int f = 0; f < 6; ++f) {
    const size_t comma = f < 5 ? record.find(',', at) : record.size();
    if (comma == std::string_view::npos) return false;
    fields[f] = record.substr(at, comma - at);
    at = comma + 1;
  }
  for (int f : {0, 1}) {
    const std::string_view t = fields[f];
    if (t.empty() || t.front() == ' ' || t.back() == ' ' || StartsLikeFormula(t) ||
        HoldsAnyOf(t, "\t\r\n"))
      return false;
  }
  if (!ParseSize(fields[2], out.size) || !ParseAttributeLetters(fields[3], out.attr) ||
      !ParseDate(fields[4], out.stamp) || !ParseTime(fields[5], out.stamp))
    return false;
  out.joined.assign(record.data(), fields[1].data() + fields[1].size() - record.data());
  out.name_at = fields[1].data() - record.data();
  return true;
}

}  // namespace

bool ParseSheetRecord(std::string_view record, ParsedLine& out) {
  if (!HoldsAnyOf(record, "\"'")) return ParsePlainSheetRecord(record, out);
  std::string fields[6];
  size_t at = 0;
  for (int f = 0; f < 6; ++f) {
    std::string& field = fields[f];
    if (at < record.size() && record[at] == '"') {
      ++at;
      for (;;) {
        if (at >= record.size()) return false;
        if (record[at] == '"') {
          if (at + 1 < record.size() && record[at + 1] == '"') {
            field += '"';
            at += 2;
            continue;
          }
          ++at;
          break;
        }
        field += record[at++];
      }
    } else {
      while (at < record.size() && record[at] != ',') {
        if (record[at] == '"') return false;
        field += record[at++];
      }
    }
    if (f < 5) {
      if (at >= record.size() || record[at] != ',') return false;
      ++at;
    }
  }
  if (at != record.size()) return false;
  for (int f : {0, 1})
    if (fields[f].size() > 1 && fields[f][0] == '\'' &&
        StartsLikeFormula(std::string_view(fields[f]).substr(1)))
      fields[f].erase(0, 1);
  if (fields[0].empty() || fields[1].empty()) return false;
  if (!ParseSize(fields[2], out.size) || !ParseAttributeLetters(fields[3], out.attr) ||
      !ParseDate(fields[4], out.stamp) || !ParseTime(fields[5], out.stamp))
    return false;
  out.joined = fields[0];
  out.joined += ',';
  out.name_at = out.joined.size();
  out.joined += fields[1];
  // The writer quotes only where it must: a record it would write otherwise (a plain CSV line
  // with a quote in a name, read as this form) is not one of its records.
  std::string again;
  AppendSheetRowLine(ResultRow{fields[0], fields[1], out.size, out.attr, out.stamp}, again);
  again.resize(again.size() - 2);
  return again == record;
}

}  // namespace kova
