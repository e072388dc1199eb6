#pragma once
// Conversions between the program's UTF-8 texts and Shift-JIS (Windows code page 932), the
// encoding of files made on Japanese desktops.

#include <cstddef>
#include <string>
#include <string_view>

namespace kova {

bool IsValidUtf8(std::string_view bytes);

// Appends `bytes` to `out` with each ill-formed UTF-8 sequence (each maximal subpart, as Unicode
// recommends and browsers do) replaced by U+FFFD, for files that promise UTF-8 to their readers.
// Returns true when a replacement was made.
bool AppendWellFormedUtf8(std::string_view bytes, std::string& out);

// Shift-JIS bytes to UTF-8; bytes that code page 932 does not define become U+FFFD.
std::string DecodeCp932(std::string_view bytes);

// Encodes UTF-8 text as code page 932 bytes. Shares one ICU converter; not thread-safe.
class Cp932Encoder {
 public:
  Cp932Encoder();
  ~Cp932Encoder();
  Cp932Encoder(const Cp932Encoder&) = delete;
  Cp932Encoder& operator=(const Cp932Encoder&) = delete;

  // Appends the encoding of `text` to `out`. A character that the code page cannot hold, or a
  // byte sequence that is not valid UTF-8, is written as "?". Returns true when that happened.
  bool Append(std::string_view text, std::string& out);
  // Encodes text[from, end) in place (the encoding is never longer), so a line can be formatted
  // straight into its buffer and encoded there. Returns true when "?" had to stand in.
  bool EncodeTail(std::string& text, size_t from);
  // The same on text[0, n) in any buffer: returns the length of the encoding, which starts at
  // `text`; sets `substituted` when "?" had to stand in (and leaves it as it was otherwise).
  size_t EncodeInPlace(char* text, size_t n, bool& substituted) const;

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace kova
