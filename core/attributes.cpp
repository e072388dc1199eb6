/*
 * Turns attribute bits and sizes into short text.
 */
#include "core/attributes.h"

#include <charconv>

namespace kova {

std::string AttributeLetters(uint32_t attr) {
  std::string s;
  if (attr & kAttrReadOnly) s += 'R';
  if (attr & kAttrHidden) s += 'H';
  if (attr & kAttrSystem) s += 'S';
  if (attr & kAttrArchive) s += 'A';
  return s;
}

void AppendSizeText(std::string& out, int64_t size) {
  // The longest value, -9223372036854775808, takes 20 characters, so the conversion always fits;
  // to_chars writes no terminator, hence the explicit end.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, size);
  out.append(buf, r.ptr);
}

std::string SizeText(int64_t size) {
  std::string s;
  AppendSizeText(s, size);
  return s;
}

}  // namespace kova
