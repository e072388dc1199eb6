#pragma once
// The locale-aware, case-sensitive text comparison of the program: ICU's collation for Japanese,
// made exact. Texts are UTF-8; bytes that are not valid UTF-8 count as U+FFFD.
//
// At tertiary strength the "ja" collation calls texts equal that a user tells apart: half-width
// and full-width kana (ｱ and ア), full-width and plain letters (ｄａｔａ and data), texts that differ
// only in ignorable characters or in invalid bytes. A sort by such a comparison interleaves the
// rows of two such folders and leaves twin names in the file system's order, which differs
// between copies of one tree. So ties are broken at ICU's identical level (the code points of
// the texts' canonical decompositions) and then by the bytes themselves: two texts compare equal
// only when their bytes are equal, and the order is the same on every copy of a tree.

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

  // Negative, zero or positive, as the collation orders a and b; zero only for equal bytes.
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

// The program's collator for the calling thread, made on the thread's first use. A collator is
// not for use from several threads at once; each thread has its own.
const Collator& JaCollator();

}  // namespace kova
