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

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct UCollator;
struct UCollationElements;

namespace kova {

class Collator {
 public:
  Collator();  // throws std::runtime_error when ICU has no collation data
  ~Collator();
  Collator(const Collator&) = delete;
  Collator& operator=(const Collator&) = delete;

  // Negative, zero or positive, as the collation orders a and b; zero only for equal bytes.
  int Compare(std::string_view a, std::string_view b) const;

  // The primary weight of one character of the key repertoire (see PrimaryKey), looked up once
  // per character and process: kNoWeight for a character without one (a control the collation
  // ignores), kNotInKey for one that a key cannot hold.
  static constexpr uint32_t kNotInKey = 1, kNoWeight = 2;
  uint32_t PrimaryWeight(char32_t c) const;
  // The weight of context mark `mark` (see ContextMarkIndex) after character `before` of the
  // repertoire, or at the start of a text when `before` is kNoCharacter: as PrimaryWeight.
  static constexpr char32_t kNoCharacter = 0x110000;
  uint32_t MarkWeight(int mark, char32_t before) const;
  // False when the collation's settings make its first level more than a sequence of weights
  // (punctuation shifted to a later level, digits read as numbers): keys then hold nothing.
  bool KeysUsable() const { return keys_usable_; }

  // What a key does with a character below U+10000: kNotInKey, kNoWeight, kMarkEntry for a
  // context mark, or its primary weight. Looked up once per character and process, unless the
  // weights made when the program was built hold it.
  static constexpr uint32_t kMarkEntry = 3;
  uint32_t KeyEntry(char32_t c) const;
  // The same, and MarkWeight, asked of the collator itself each time.
  uint32_t LookUpKeyEntry(char32_t c) const;
  uint32_t LookUpMarkWeight(int mark, char32_t before) const;
  // Whether this process took the weights made when the program was built (the collator has the
  // version they were made with).
  static bool UsesBuiltWeights();
  // ICU's version of the collator's weights (ucol_getVersion), which changes whenever the weights
  // it gives may change.
  std::array<uint8_t, 4> Version() const;

 private:
  // The primary weights of a text of one or two UTF-16 units; false when there are more than
  // `room` or ICU fails.
  bool LookUpPrimaries(const char16_t* text, int32_t n, uint32_t* primaries, int room,
                       int& count) const;
  uint32_t LookUpPrimaryWeight(char32_t c) const;
  void TakeBuiltWeights() const;

  UCollator* coll_;
  bool keys_usable_ = false;  // the settings keep the primary level a plain sequence of weights
  mutable UCollationElements* elements_ = nullptr;
};

// The program's collator for the calling thread, made on the thread's first use and deleted as
// the thread ends (see PerThread). A collator is not for use from several threads at once; each
// thread has its own.
const Collator& JaCollator();

// Whether a key may hold code point c: ASCII, the CJK symbols and kana, the CJK ideographs and
// the full-width and half-width forms, without the marks whose weight depends on a neighbour
// (the combining voiced sound marks, the kana iteration marks, the prolonged sound mark ー) or
// that combine (the ideographic tone marks). In the collation no two of these characters form a
// contraction or give each other a context, and each one starts its own canonical segment, so
// the collation elements of a text of them are those of each character in turn (the tests check
// this against the collation's own tables, and the order of every character's weight against
// the collator).
constexpr bool InPrimaryKeyRepertoire(char32_t c) {
  if (c < 0x80) return true;
  if (c >= 0x3000 && c <= 0x30FF)
    return !(c >= 0x302A && c <= 0x302F) && c != 0x3099 && c != 0x309A && c != 0x309D &&
           c != 0x309E && !(c >= 0x30FC && c <= 0x30FE);
  return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xFF01 && c <= 0xFF9F);
}

// The marks whose weight the collation takes from the character before them: ー (a kana before
// it gives its vowel), ゝ ゞ ヽ ヾ (they repeat the kana before them). A key holds one where the
// character before it is in the repertoire, weighed together with that character; 0 to 4, or -1
// for any other character.
constexpr int ContextMarkIndex(char32_t c) {
  switch (c) {
    case 0x30FC: return 0;
    case 0x309D: return 1;
    case 0x309E: return 2;
    case 0x30FD: return 3;
    case 0x30FE: return 4;
    default: return -1;
  }
}
inline constexpr int kContextMarks = 5;

// The beginning of a text's primary weights, the first level of the collation, read character by
// character from a table instead of by the collator. Where two keys differ, the collation orders
// their texts by that difference whatever follows, so most comparisons of a sort are settled
// without the collator. A key ends at its capacity, at the end of the text, or before the
// character in front of the first one outside the repertoire (that character may be the start
// of a contraction with what follows).
class PrimaryKey {
 public:
  PrimaryKey(const Collator& coll, uint32_t* weights, uint32_t capacity)
      : coll_(coll), weights_(weights), capacity_(capacity) {}

  // Takes the next part of the text; false once the key takes nothing more.
  bool Add(std::string_view utf8);
  // The key takes nothing more, though the text goes on: it holds only the weights so far.
  void Stop() { stopped_ = true; }
  // The text ends here: a key that did not stop holds all of the text's primary weights.
  void End() {
    if (!stopped_) complete_ = true;
    stopped_ = true;
  }

  uint32_t size() const { return size_; }
  bool complete() const { return complete_; }

 private:
  const Collator& coll_;
  uint32_t* weights_;
  uint32_t capacity_;
  uint32_t size_ = 0;
  uint32_t before_last_ = 0;  // size_ before the last character, or the last one and its mark
  char32_t last_ = Collator::kNoCharacter;  // the last character, when it is in the repertoire
  bool started_ = false;                     // a character has been taken
  bool stopped_ = false;
  bool complete_ = false;
};

// -1 or 1 when the keys settle the order of their texts, as Collator::Compare would give it;
// 0 when only the collator can tell.
inline int ComparePrimaryKeys(const uint32_t* a, uint32_t a_size, bool a_complete,
                              const uint32_t* b, uint32_t b_size, bool b_complete) {
  const uint32_t n = a_size < b_size ? a_size : b_size;
  for (uint32_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  // A text whose weights all lie in its key and end first sorts before the longer one.
  if (a_size < b_size && a_complete) return -1;
  if (b_size < a_size && b_complete) return 1;
  return 0;
}

}  // namespace kova
