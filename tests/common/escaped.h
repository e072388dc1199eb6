#pragma once
// Bytes as one plain line for a failure message: printable ASCII as it is, every other byte
// (the space included) as \xHH.

#include <string>
#include <string_view>

namespace kova::test {

inline std::string Escaped(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : bytes) {
    if (b >= 0x21 && b < 0x7F && b != '\\') {
      out += static_cast<char>(b);
    } else {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

}  // namespace kova::test
