#pragma once
// The locale-aware, case-sensitive text comparison of the program: ICU's collation for Japanese at
// tertiary strength. Texts are UTF-8; bytes that are not valid UTF-8 count as U+FFFD.

#include <cstdint>
#include <string>
#include <string_view>

struct UCollator;

namespace kova {

class Collator {
 public:
  Collator();  // throws std::runtime_error when ICU has no collation data
  ~Collator();
  Collator(const Collator&) = delete;
  Collator& operator=(const Collator&) = delete;

  // Negative, zero or positive, as the collation orders a and b.
  int Compare(std::string_view a, std::string_view b) const;
  // The first 16 bytes of the text's collation key, as two numbers that compare like the bytes
  // (zero-padded when the key is shorter). Keys that differ here order the texts as Compare does;
  // equal prefixes settle nothing.
  struct KeyPrefix {
    uint64_t high = 0, low = 0;
    friend auto operator<=>(const KeyPrefix&, const KeyPrefix&) = default;
  };
  KeyPrefix Prefix(std::string_view text) const;

 private:
  UCollator* coll_;
};

// The program's one collator, made on first use. Not for use from several threads at once.
const Collator& JaCollator();

}  // namespace kova
