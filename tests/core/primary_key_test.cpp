// The primary keys that settle most comparisons of the sort without the collator: every decision
// they take must be the collator's own. Checked against ICU's tables for the whole repertoire,
// and against the collator on random texts built to meet every way a key can go wrong.

#include <gtest/gtest.h>

#include <unicode/ucol.h>
#include <unicode/uchar.h>
#include <unicode/ucoleitr.h>
#include <unicode/uset.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/collation.h"
#include "core/collation_weights.h"

namespace kova {
namespace {

std::string Utf8(char32_t c) {
  std::string s;
  char buf[4];
  int32_t n = 0;
  UBool error = false;
  U8_APPEND(reinterpret_cast<uint8_t*>(buf), n, 4, static_cast<UChar32>(c), error);
  EXPECT_FALSE(error);
  s.assign(buf, static_cast<size_t>(n));
  return s;
}

uint32_t Hex(char32_t c) { return static_cast<uint32_t>(c); }

using UCollatorPtr = std::unique_ptr<UCollator, void (*)(UCollator*)>;

UCollatorPtr OpenJa(UColAttributeValue strength) {
  UErrorCode status = U_ZERO_ERROR;
  UCollatorPtr coll(ucol_open("ja", &status), ucol_close);
  EXPECT_TRUE(U_SUCCESS(status));
  ucol_setStrength(coll.get(), strength);
  return coll;
}

// The collation's contractions and context mappings: no two neighbouring characters of one of
// them lie in the repertoire, so a text of repertoire characters is collated one character at a
// time. And no character of the repertoire reorders in normalization.
TEST(PrimaryKeyRepertoire, HoldsNoContractionNorContextAndNoCombiningCharacter) {
  UCollatorPtr coll = OpenJa(UCOL_IDENTICAL);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<USet, void (*)(USet*)> contractions(uset_openEmpty(), uset_close);
  ucol_getContractionsAndExpansions(coll.get(), contractions.get(), nullptr, true, &status);
  ASSERT_TRUE(U_SUCCESS(status));
  const int32_t items = uset_getItemCount(contractions.get());
  ASSERT_GT(items, 100) << "the collation's own tables were not read";
  int strings = 0, mark_pairs = 0;
  for (int32_t i = 0; i < items; ++i) {
    UChar32 first, last;
    UChar text[64];
    status = U_ZERO_ERROR;
    const int32_t n = uset_getItem(contractions.get(), i, &first, &last, text, 64, &status);
    ASSERT_TRUE(U_SUCCESS(status));
    if (n <= 0) continue;  // a range of single code points
    ++strings;
    std::vector<char32_t> cps;
    for (int32_t k = 0; k < n;) {
      UChar32 c;
      U16_NEXT(text, k, n, c);
      cps.push_back(static_cast<char32_t>(c));
    }
    // Where a context mark follows a character of the repertoire, the two are the whole
    // mapping: a key weighs them together, and nothing before or after takes part.
    auto in_key = [](char32_t c) { return InPrimaryKeyRepertoire(c) || ContextMarkIndex(c) >= 0; };
    for (size_t k = 0; k + 1 < cps.size(); ++k) {
      if (!in_key(cps[k]) || !in_key(cps[k + 1])) continue;
      const bool mark_after_character = InPrimaryKeyRepertoire(cps[k]) &&
                                        ContextMarkIndex(cps[k + 1]) >= 0 && cps.size() == 2;
      EXPECT_TRUE(mark_after_character)
          << std::hex << "U+" << Hex(cps[k]) << " U+" << Hex(cps[k + 1]) << " in " << cps.size();
      if (mark_after_character) ++mark_pairs;
    }
  }
  EXPECT_GT(strings, 100);
  EXPECT_GT(mark_pairs, 100) << "ー after each kana";
  for (char32_t c = 0; c < 0x10000; ++c) {
    if (!InPrimaryKeyRepertoire(c)) continue;
    ASSERT_EQ(u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_LEAD_CANONICAL_COMBINING_CLASS), 0)
        << std::hex << "U+" << Hex(c);
  }
  // The marks left out are the ones that made the tables fail.
  for (char32_t c : {U'ー', U'ゝ', U'ゞ', U'ヽ', U'ヾ', U'\u3099', U'\u309A'})
    EXPECT_FALSE(InPrimaryKeyRepertoire(c));
  for (char32_t c : {U'a', U'\r', U'\x01', U'ア', U'ｱ', U'ﾞ', U'漢', U'Ａ', U'〜', U'　'})
    EXPECT_TRUE(InPrimaryKeyRepertoire(c));
}

// Every character of the repertoire, ordered by its weight, against a collator that compares the
// first level only: neighbours compare as their weights do, equal weights equal. With both
// orders transitive, this shows the weights order any two characters as the collation does.
TEST(PrimaryKeyRepertoire, WeightsOrderEveryCharacterAsTheFirstLevelDoes) {
  const Collator& coll = JaCollator();
  ASSERT_TRUE(coll.KeysUsable());
  std::vector<std::pair<uint32_t, char32_t>> weighed;
  int without = 0;
  for (char32_t c = 0; c < 0x10000; ++c) {
    if (!InPrimaryKeyRepertoire(c)) continue;
    const uint32_t w = coll.PrimaryWeight(c);
    if (w == Collator::kNoWeight)
      ++without;
    else if (w != Collator::kNotInKey)
      weighed.emplace_back(w, c);
  }
  EXPECT_GT(weighed.size(), 21000u) << "most of the repertoire has one weight";
  EXPECT_GT(without, 0) << "controls have none";
  std::sort(weighed.begin(), weighed.end());
  UCollatorPtr primary = OpenJa(UCOL_PRIMARY);
  for (size_t i = 1; i < weighed.size(); ++i) {
    const std::string a = Utf8(weighed[i - 1].second), b = Utf8(weighed[i].second);
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult r = ucol_strcollUTF8(primary.get(), a.data(), static_cast<int32_t>(a.size()),
                                                b.data(), static_cast<int32_t>(b.size()), &status);
    const UCollationResult want = weighed[i - 1].first < weighed[i].first ? UCOL_LESS : UCOL_EQUAL;
    ASSERT_EQ(r, want) << std::hex << "U+" << Hex(weighed[i - 1].second) << " U+"
                       << Hex(weighed[i].second);
  }
  // Without a weight means ignorable at the first level.
  for (char32_t c : {U'\x01', U'\x7f'}) {
    if (coll.PrimaryWeight(c) != Collator::kNoWeight) continue;
    const std::string text = "a" + Utf8(c) + "b";
    UErrorCode status = U_ZERO_ERROR;
    EXPECT_EQ(ucol_strcollUTF8(primary.get(), text.data(), static_cast<int32_t>(text.size()), "ab", 2,
                               &status),
              UCOL_EQUAL);
  }
}

struct Key {
  uint32_t weights[24];
  uint32_t size;
  bool complete;
};

Key KeyOf(const std::vector<std::string>& parts, uint32_t capacity) {
  Key k{};
  PrimaryKey key(JaCollator(), k.weights, capacity);
  for (const std::string& p : parts)
    if (!key.Add(p)) break;
  key.End();
  k.size = key.size();
  k.complete = key.complete();
  return k;
}

int Decide(const Key& a, const Key& b) {
  return ComparePrimaryKeys(a.weights, a.size, a.complete, b.weights, b.size, b.complete);
}

// Random texts of characters in and out of the repertoire, the marks that depend on their
// neighbours, combining marks, invalid bytes and characters that expand: wherever the keys
// decide, the collator agrees. Texts come in parts, as a row's sub-item text does, and share
// beginnings, so keys often run equal for a while.
TEST(PrimaryKey, DecidesOnlyAsTheCollatorDoes) {
  const std::vector<std::string> pieces = {
      "a", "A", "b", "z", "0", "9", "10", " ", "-", "_", ".", "\r\n", "\t", "\x01", "\x7f", "~",
      "ア", "ｱ", "あ", "カ", "か", "ｶ", "ﾞ", "ﾟ", "ガ", "が", "ｶﾞ", "ハ", "パ", "ﾊﾟ", "ー", "ｰ",
      "ゝ", "ゞ", "ヽ", "ヾ", "々", "〜", "～", "\u3099", "\u309A", "か\u3099", "漢", "字", "表",
      "一", "龠", "Ａ", "ａ", "１", "　", "・", "ヿ", "ゟ", "㈱", "é", "e\xcc\x81", "\xcc\x81",
      "ß", "Å", "\xff", "\xe3\x81", "\xc0\xaf", "\xef\xbf\xbd", "😀", "\xe2\x80\x8b", "ล", "เ",
      "\xef\xb7\x91", "L", "·"};
  std::mt19937 rng(20261220);
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  auto random_parts = [&] {
    std::vector<std::string> parts(1 + pick(3));
    for (std::string& p : parts)
      for (size_t k = pick(6); k > 0; --k) p += pieces[pick(pieces.size())];
    return parts;
  };
  const Collator& coll = JaCollator();
  int decided = 0, undecided = 0;
  for (int round = 0; round < 100000; ++round) {
    std::vector<std::string> a = random_parts(), b = random_parts();
    if (pick(2) == 0) {  // a shared beginning
      const std::string common = a[0];
      b[0] = common + b[0].substr(0, pick(b[0].size() + 1));
    }
    std::string ta, tb;
    for (const std::string& p : a) ta += p;
    for (const std::string& p : b) tb += p;
    const uint32_t capacity = round % 3 == 0 ? 4 : (round % 3 == 1 ? 16 : 24);
    const int d = Decide(KeyOf(a, capacity), KeyOf(b, capacity));
    if (d == 0) {
      ++undecided;
      continue;
    }
    ++decided;
    ASSERT_EQ(d, coll.Compare(ta, tb)) << "\"" << ta << "\" against \"" << tb << "\", capacity "
                                       << capacity;
    ASSERT_EQ(-d, Decide(KeyOf(b, capacity), KeyOf(a, capacity)));
  }
  // Both outcomes are common, or the test shows nothing.
  EXPECT_GT(decided, 10000);
  EXPECT_GT(undecided, 10000);
}

// Every kana (and a few other characters) followed by each context mark, against the same
// character followed by the letters a mark can stand for, and against neighbouring kana with the
// same mark: wherever the keys decide, the collator agrees, and they decide most of these.
TEST(PrimaryKey, ContextMarksWeighAsTheCollatorWeighsThem) {
  std::vector<char32_t> before = {U'a', U'Z', U'1', U'漢', U'\x01', U'。'};
  for (char32_t c = 0x3041; c <= 0x30FA; ++c)
    if (InPrimaryKeyRepertoire(c)) before.push_back(c);
  for (char32_t c = 0xFF66; c <= 0xFF9D; ++c) before.push_back(c);
  const std::vector<std::string> after = {"ア", "イ", "ウ", "エ", "オ", "ン", "あ", "ｱ", "a", "",
                                          "か", "が", "ゝ", "ー"};
  const char32_t marks[] = {U'ー', U'ゝ', U'ゞ', U'ヽ', U'ヾ'};
  const Collator& coll = JaCollator();
  int decided = 0, compared = 0;
  auto check = [&](const std::string& a, const std::string& b) {
    ++compared;
    const int d = Decide(KeyOf({a}, 16), KeyOf({b}, 16));
    if (d == 0) return;
    ++decided;
    ASSERT_EQ(d, coll.Compare(a, b)) << "\"" << a << "\" against \"" << b << "\"";
  };
  for (size_t i = 0; i < before.size(); ++i) {
    for (char32_t m : marks) {
      const std::string with_mark = Utf8(before[i]) + Utf8(m);
      for (const std::string& x : after) {
        check(with_mark + "x", Utf8(before[i]) + x + "x");
        check(with_mark, Utf8(before[i]) + x);
      }
      if (i > 0) check(with_mark, Utf8(before[i - 1]) + Utf8(m));
      check(with_mark, Utf8(m));
    }
  }
  EXPECT_GT(decided, compared / 2);
}

// The weights made when the program was built are taken (the collator here is the one they were
// made with), and they are what the collator gives now, character by character.
TEST(PrimaryKey, WeightsMadeAtBuildTimeAreTheCollatorsOwn) {
  ASSERT_TRUE(Collator::UsesBuiltWeights());
  const Collator& coll = JaCollator();
  for (const CodeBlock& b : kKeyBlocks)
    for (char32_t c = b.first; c < b.end; ++c)
      ASSERT_EQ(coll.KeyEntry(c), coll.LookUpKeyEntry(c)) << "U+" << std::hex << Hex(c);
  for (int m = 0; m < kContextMarks; ++m) {
    for (const CodeBlock& b : kMarkBlocks)
      for (char32_t c = b.first; c < b.end; ++c)
        ASSERT_EQ(coll.MarkWeight(m, c), coll.LookUpMarkWeight(m, c))
            << "mark " << m << " after U+" << std::hex << Hex(c);
    ASSERT_EQ(coll.MarkWeight(m, Collator::kNoCharacter),
              coll.LookUpMarkWeight(m, Collator::kNoCharacter));
  }
}

// How a key ends: at its capacity, at the end of the text, and before the character in front of
// one outside the repertoire.
TEST(PrimaryKey, EndsWhereItsWeightsStopBeingSure) {
  struct Case {
    std::vector<std::string> parts;
    uint32_t capacity;
    uint32_t size;
    bool complete;
  };
  const Case cases[] = {
      {{"abc"}, 16, 3, true},
      {{"ab", "\r\n", "c"}, 16, 5, true},
      {{"a\x01" "b"}, 16, 2, true},          // an ignorable control adds nothing
      {{"abcdef"}, 4, 4, false},              // full
      {{"abcd"}, 4, 4, true},                 // exactly full, then the end
      {{"abc\xcc\x81" "d"}, 16, 2, false},    // c may combine with the accent: only a, b
      {{"アイー"}, 16, 3, true},               // ー takes its weight from イ
      {{"ー"}, 16, 1, true},                   // and alone at the start
      {{"アイーー"}, 16, 1, false},             // a second one: not sure of イー
      {{"アイー\xcc\x81"}, 16, 1, false},       // nor before an accent
      {{"アイ", "ー"}, 16, 3, true},            // across the parts of a text
      {{"\x01ゝ"}, 16, 1, true},
      {{"カ\u3099"}, 16, 0, false},            // カ may join the voiced mark
      {{"x😀y"}, 16, 0, false},
      {{"ab\xff"}, 16, 1, false},             // an invalid byte
      {{""}, 16, 0, true},
      {{"abc"}, 0, 0, false},                 // no room: no key
  };
  for (const Case& c : cases) {
    const Key k = KeyOf(c.parts, c.capacity);
    std::string text;
    for (const std::string& p : c.parts) text += p;
    EXPECT_EQ(k.size, c.size) << text;
    EXPECT_EQ(k.complete, c.complete) << text;
  }
  // A key that ended with its text sorts before a longer text that begins the same way.
  EXPECT_EQ(Decide(KeyOf({"ab"}, 16), KeyOf({"abc"}, 16)), -1);
  EXPECT_EQ(Decide(KeyOf({"abcdef"}, 4), KeyOf({"abcdeg"}, 4)), 0);
  EXPECT_EQ(Decide(KeyOf({"ab"}, 16), KeyOf({"AB"}, 16)), 0) << "only the first level";
}

}  // namespace
}  // namespace kova
