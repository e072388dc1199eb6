/*
 * Turns a value into the text that stands after a key line's "=", and back. Encoding leaves a
 * value as it is unless blanks at its ends, a leading quote, line breaks or invalid UTF-8 need
 * protection; then it adds double quotes and backslash escapes. Decoding trims first and undoes
 * escapes only inside such a pair, so the two functions must change together.
 */
#include "settings/ini_value.h"

#include <unicode/utf8.h>

#include "core/text_encoding.h"

namespace kova {

std::string_view TrimIniBlanks(std::string_view text) {
  while (!text.empty() && IsIniBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsIniBlank(text.back())) text.remove_suffix(1);
  return text;
}

namespace {

bool NeedsQuoting(std::string_view value) {
  if (value.empty()) return false;
  // A leading quote needs a pair around it because decoding strips one: "a" is stored as ""a"" and
  // comes back with its own quotes.
  if (IsIniBlank(value.front()) || IsIniBlank(value.back()) || value.front() == '"') return true;
  if (value.find_first_of("\r\n") != std::string_view::npos) return true;
  return !IsValidUtf8(value);
}

void AppendHexByte(std::string& out, unsigned char b) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += "\\x";
  out += kHex[b >> 4];
  out += kHex[b & 0x0F];
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string EncodeIniValue(std::string_view value) {
  if (!NeedsQuoting(value)) return std::string(value);
  std::string out;
  out.reserve(value.size() + 8);
  out += '"';
  const auto* s = reinterpret_cast<const uint8_t*>(value.data());
  const auto n = static_cast<int32_t>(value.size());
  for (int32_t i = 0; i < n;) {
    int32_t start = i;
    UChar32 c;
    U8_NEXT(s, i, n, c);
    // U8_NEXT may step over several bytes of a broken sequence, so each of them gets its own
    // escape.
    if (c < 0) {
      for (int32_t k = start; k < i; ++k) AppendHexByte(out, s[k]);
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out.append(value.data() + start, static_cast<size_t>(i - start));
    }
  }
  out += '"';
  return out;
}

std::string DecodeIniValue(std::string_view stored) {
  std::string_view v = TrimIniBlanks(stored);
  // Unquoted text keeps its backslashes, so C:\new does not gain a line break; a lone quote is too
  // short to be a pair.
  if (v.size() < 2 || v.front() != '"' || v.back() != '"') return std::string(v);
  v = v.substr(1, v.size() - 2);
  std::string out;
  out.reserve(v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    char c = v[i];
    if (c == '\\' && i + 1 < v.size()) {
      char e = v[i + 1];
      if (e == '\\' || e == 'r' || e == 'n') {
        out += e == '\\' ? '\\' : (e == 'r' ? '\r' : '\n');
        ++i;
        continue;
      }
      // Both digits must lie inside the quotes: \x41 gives 4 * 16 + 1 = 65, the letter A.
      if (e == 'x' && i + 3 < v.size() && HexDigit(v[i + 2]) >= 0 && HexDigit(v[i + 3]) >= 0) {
        out += static_cast<char>(HexDigit(v[i + 2]) * 16 + HexDigit(v[i + 3]));
        i += 3;
        continue;
      }
    }
    out += c;  // anything else, an unknown escape included, stands for itself
  }
  return out;
}

std::string_view CutAtCharBoundary(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  // Only the one character around the cut matters: a valid sequence that starts before the cut
  // and ends after it is left out whole; anything else is cut where the limit falls.
  size_t lead = max_bytes;
  while (lead > 0 && max_bytes - lead < 3 && U8_IS_TRAIL(s[lead])) --lead;
  if (lead == max_bytes || U8_IS_TRAIL(s[lead])) return text.substr(0, max_bytes);
  auto i = static_cast<int32_t>(lead);
  UChar32 c;
  U8_NEXT(s, i, static_cast<int32_t>(text.size()), c);
  // With a limit of 1023, a three-byte character starting at 1022 ends at 1025, so 1022 bytes are
  // kept.
  if (c >= 0 && static_cast<size_t>(i) > max_bytes) return text.substr(0, lead);
  return text.substr(0, max_bytes);
}

}  // namespace kova
