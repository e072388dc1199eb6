#include "export/lines.h"

#include "core/text_encoding.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace kova {

namespace {

constexpr Column kSubItems[] = {Column::Name, Column::Size, Column::Attributes, Column::Date,
                                Column::Time};

// The raw text of a row: caption, separator, each sub-item followed by CR LF.
std::string RawText(const ResultRow& row, char separator) {
  std::string raw(row.path);
  raw += separator;
  for (Column c : kSubItems) {
    row.AppendText(c, raw);
    raw += "\r\n";
  }
  return raw;
}

}  // namespace

// Whether a spreadsheet would take a cell starting with `text` as a formula (or, for TAB and
// CR, drop the blank and read what follows as one). The full-width signs count too: Japanese
// input methods produce them, and spreadsheets read them as their ASCII forms.
bool StartsLikeFormula(std::string_view text) {
  if (text.empty()) return false;
  switch (text[0]) {
    case '=': case '+': case '-': case '@': case '\t': case '\r':
      return true;
    default:
      break;
  }
  // ＝ U+FF1D, ＋ U+FF0B, － U+FF0D, ＠ U+FF20 in UTF-8.
  for (std::string_view sign : {"\xEF\xBC\x9D", "\xEF\xBC\x8B", "\xEF\xBC\x8D", "\xEF\xBC\xA0"})
    if (text.substr(0, sign.size()) == sign) return true;
  return false;
}

namespace {

bool NeedsQuotes(std::string_view field) {
  if (field.empty()) return false;
  if (field.front() == ' ' || field.back() == ' ') return true;
  for (char b : field)
    if (b == ',' || b == '"' || b == '\r' || b == '\n' || b == '\t') return true;
  return false;
}

}  // namespace

bool HasLineBreak(std::string_view s) {
  // Eight bytes at a time, the last eight overlapping the ones before: a byte of a word is below
  // 14 (CR, LF or a rarer control) where the word less 14 in each byte sets that byte's high bit
  // and the byte's own is clear. Only then are the bytes looked at one by one. Names are short,
  // and two memchr calls cost more than the scan.
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  constexpr uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
  auto low_byte = [&](size_t at) {
    uint64_t w;
    std::memcpy(&w, p + at, 8);
    return ((w - kOnes * 14) & ~w & kHigh) != 0;
  };
  auto exact = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
      if (p[i] == '\n' || p[i] == '\r') return true;
    return false;
  };
  if (n < 8) return exact(0, n);
  for (size_t i = 0; i + 8 <= n; i += 8)
    if (low_byte(i) && exact(i, i + 8)) return true;
  return n % 8 != 0 && low_byte(n - 8) && exact(n - 8, n);
}

char* WriteRowFieldsAfterName(const ResultRow& row, char separator, bool trailing, char* out) {
  *out++ = separator;
  out = WriteSizeText(out, row.size);
  *out++ = separator;
  out = WriteAttributeLetters(out, row.attr);
  *out++ = separator;
  out = WriteDateText(out, row.stamp);
  *out++ = separator;
  out = WriteTimeText(out, row.stamp);
  if (trailing) *out++ = separator;
  *out++ = '\r';
  *out++ = '\n';
  return out;
}

bool AppendSheetTextField(std::string_view text, std::string& out) {
  // The sheet says UTF-8 by its mark, and a reader that finds bytes that are not refuses the
  // whole file: each ill-formed sequence becomes U+FFFD, as a spreadsheet would show it. It is
  // never a sign or a blank, so the decisions below are the same on either text.
  std::string well_formed;
  const bool replaced = !IsValidUtf8(text) && AppendWellFormedUtf8(text, well_formed);
  if (replaced) text = well_formed;
  const bool guard = StartsLikeFormula(text);
  // A guarded text begins with a sign, never a blank, so the apostrophe changes nothing that
  // decides the quotes.
  const bool quote = NeedsQuotes(text);
  if (quote) out += '"';
  if (guard) out += '\'';
  for (char b : text) {
    if (b == '"') out += '"';
    out += b;
  }
  if (quote) out += '"';
  return replaced;
}

bool AppendSheetRowLine(const ResultRow& row, std::string& out) {
  bool replaced = AppendSheetTextField(row.path, out);
  out += ',';
  replaced |= AppendSheetTextField(row.name, out);
  // Digits, the letters R, H and S, yyyy/mm/dd and hh:mm:ss: nothing to quote or guard.
  for (Column c : {Column::Size, Column::Attributes, Column::Date, Column::Time}) {
    out += ',';
    row.AppendText(c, out);
  }
  out += "\r\n";
  return replaced;
}

bool AppendSheetHeadingLine(const HeadingTexts& heads, std::string& out) {
  bool replaced = false;
  for (size_t i = 0; i < heads.size(); ++i) {
    if (i > 0) out += ',';
    replaced |= AppendSheetTextField(heads[i], out);
  }
  out += "\r\n";
  return replaced;
}

void AppendFileRowLine(const ResultRow& row, char separator, std::string& out) {
  if (!HasLineBreak(row.path) && !HasLineBreak(row.name)) {
    // Only the caption and the name can hold line breaks: without them the scan gives the fields
    // joined by the separator.
    out.append(row.path);
    for (Column c : kSubItems) {
      out += separator;
      row.AppendText(c, out);
    }
  } else {
    int line_feeds = 0;
    for (char b : RawText(row, separator)) {
      if (b == '\r') continue;
      if (b == '\n') {
        if (line_feeds < 4) out += separator;
        ++line_feeds;
        continue;
      }
      out += b;
    }
  }
  out += "\r\n";
}

void AppendClipRowLine(const ResultRow& row, std::string& out) {
  if (!HasLineBreak(row.path) && !HasLineBreak(row.name)) {
    out.append(row.path);
    out += '\t';
    for (Column c : kSubItems) {
      row.AppendText(c, out);
      out += '\t';
    }
  } else {
    for (char b : RawText(row, '\t')) {
      if (b == '\r') continue;
      out += b == '\n' ? '\t' : b;
    }
  }
  out += "\r\n";
}

void AppendHeadingLine(const HeadingTexts& heads, char separator, std::string& out) {
  for (size_t i = 0; i < heads.size(); ++i) {
    if (i > 0) out += separator;
    out += heads[i];
  }
  out += "\r\n";
}

}  // namespace kova
