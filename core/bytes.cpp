/*
 * Trims, folds and compares texts byte by byte without the locale, leaving the bytes of multi-byte
 * UTF-8 characters unchanged.
 */
#include "core/bytes.h"

namespace kova {

std::string_view TrimBytes(std::string_view text) {
  // Where char is signed, 0xE3 would be negative and pass for a blank without the cast.
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

bool EqualFoldAscii(std::string_view a, std::string_view b) {
  // Folding keeps the length, so different sizes settle it.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAsciiByte(a[i]) != LowerAsciiByte(b[i])) return false;
  return true;
}

bool IsAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace kova
