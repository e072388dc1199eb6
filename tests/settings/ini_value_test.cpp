// The stored form of a value on its line, and the cut of long values.

#include "settings/ini_value.h"

#include <gtest/gtest.h>

#include <random>

#include "core/text_encoding.h"
#include "settings_test_files.h"

namespace kova {
namespace {

// Pins the text form of an INI value and the cut of long values with two tables and a random loop.
// Each StoredCase runs both ways: the encoder must give the stored text and the decoder must give
// the value back, so a row fixes the format itself and not just the round trip. The decoder is
// also fed spellings a person may type, and the random loop tries mixes that no row lists. The cut
// is tested apart from both and measured in bytes.
struct StoredCase {
  std::string value;
  std::string stored;
};
// gtest finds this by argument-dependent lookup and prints the case with it. Escaped keeps control
// and stray bytes out of the output: " txt" prints as \x20txt.
void PrintTo(const StoredCase& c, std::ostream* os) { *os << testing::Escaped(c.value); }

class StoredFormTest : public ::testing::TestWithParam<StoredCase> {};

TEST_P(StoredFormTest, EncodesAndDecodesBack) {
  const StoredCase& c = GetParam();
  EXPECT_EQ(EncodeIniValue(c.value), c.stored);
  EXPECT_EQ(DecodeIniValue(c.stored), c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Values, StoredFormTest,
    ::testing::Values(
        // Stored untouched: nothing a reader would change.
        StoredCase{"", ""}, StoredCase{"txt", "txt"}, StoredCase{"a=b;c[d]", "a=b;c[d]"},
        StoredCase{"in\tside", "in\tside"}, StoredCase{"パス名", "パス名"},
        StoredCase{"C:\\DATA\\", "C:\\DATA\\"}, StoredCase{"say \"hi\"", "say \"hi\""},
        StoredCase{"ends with quote\"", "ends with quote\""},
        StoredCase{std::string("nul\0inside", 10), std::string("nul\0inside", 10)},
        // Quoted: blanks at an end, a leading quote, line breaks, bytes that are not UTF-8.
        StoredCase{" txt", "\" txt\""}, StoredCase{"txt ", "\"txt \""},
        StoredCase{"\tTAB", "\"\tTAB\""}, StoredCase{"\"quoted\"", "\"\"quoted\"\""},
        StoredCase{"\"", "\"\"\""}, StoredCase{" C:\\x ", "\" C:\\\\x \""},
        StoredCase{"one\ntwo", "\"one\\ntwo\""}, StoredCase{"cr\r\n", "\"cr\\r\\n\""},
        StoredCase{"\n", "\"\\n\""}, StoredCase{"back\\n\nslash", "\"back\\\\n\\nslash\""},
        StoredCase{"raw\xFF\xFEname", "\"raw\\xFF\\xFEname\""},
        StoredCase{"cut \xE3\x81", "\"cut \\xE3\\x81\""}));

TEST(IniValueTest, ReaderDropsBlanksAndOnePairOfQuotesAsHandMadeFilesExpect) {
  EXPECT_EQ(DecodeIniValue("  value \t"), "value");
  EXPECT_EQ(DecodeIniValue(" \"quoted\" "), "quoted");
  // Only the outer two quotes come off; the one between a and b is text and needs no escape.
  EXPECT_EQ(DecodeIniValue("\"a\"b\""), "a\"b");
  // Unknown escapes and a lone backslash stand for themselves.
  EXPECT_EQ(DecodeIniValue("\"C:\\data\\\""), "C:\\data\\");
  // One hex digit does not make an escape, so all three characters stay; with two digits, 41 is
  // the byte for A.
  EXPECT_EQ(DecodeIniValue("\"\\x4\""), "\\x4");
  EXPECT_EQ(DecodeIniValue("\"\\x41\""), "A");
}

TEST(IniValueTest, EveryByteStringSurvivesAndItsStoredFormIsOneLineOfUtf8) {
  // The fixed seed gives the same values on every run, so a failure can be repeated.
  std::mt19937 random(12345);
  // The three bytes of あ are drawn singly, so whole, cut and stray sequences all turn up beside
  // blanks, quotes and escapes.
  const std::string alphabet = " \t\r\n\"\\x=;[]aZ\xE3\x81\x82\xFF\xC3";
  for (int round = 0; round < 5000; ++round) {
    std::string value;
    const int length = static_cast<int>(random() % 12);
    for (int i = 0; i < length; ++i) value += alphabet[random() % alphabet.size()];
    const std::string stored = EncodeIniValue(value);
    ASSERT_EQ(DecodeIniValue(stored), value) << "stored as: " << stored;
    // A raw line break would end the value's line early and turn the rest into a line of its own.
    ASSERT_EQ(stored.find_first_of("\r\n"), std::string::npos) << stored;
    ASSERT_TRUE(IsValidUtf8(stored)) << stored;
  }
}

struct CutCase {
  std::string text;
  std::size_t limit;
  // In bytes, not characters.
  std::size_t expected_length;
};
void PrintTo(const CutCase& c, std::ostream* os) { *os << c.text.size() << " bytes cut at " << c.limit; }

class CutTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutTest, CutsAtACharacterBoundary) {
  const CutCase& c = GetParam();
  // Comparing with a prefix of the input shows that the cut only drops bytes from the end and
  // changes none.
  EXPECT_EQ(CutAtCharBoundary(c.text, c.limit), std::string_view(c.text).substr(0, c.expected_length));
}

// In the 1022-byte row the text has 1025 bytes; a limit of 1023 would keep one byte of あ, so the
// cut falls back to 1022.
INSTANTIATE_TEST_SUITE_P(
    Texts, CutTest,
    ::testing::Values(CutCase{"abc", 5, 3}, CutCase{"abcdef", 3, 3}, CutCase{"", 0, 0},
                      CutCase{"ab\xE3\x81\x82", 3, 2},         // あ would be split after 1 byte
                      CutCase{"ab\xE3\x81\x82", 4, 2},         // ... after 2 bytes
                      CutCase{"ab\xE3\x81\x82x", 5, 5},        // あ fits exactly
                      CutCase{"a\xF0\x9F\x98\x80", 4, 1},      // a 4-byte character
                      CutCase{"ab\xFF\xFF\xFF", 3, 3},         // invalid bytes count singly
                      CutCase{"ab\x81\x81\x81\x81", 4, 4},     // stray trail bytes too
                      CutCase{std::string(1022, 'x') + "あ", 1023, 1022},
                      CutCase{std::string(2000, 'x'), 1023, 1023}));

}  // namespace
}  // namespace kova
