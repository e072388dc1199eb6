// Shift-JIS (code page 932) output: exact bytes, the "?" substitution and its flag, the way back,
// and the UTF-8 test.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/text_encoding.h"

namespace kova {
namespace {

struct EncodeCase {
  std::string utf8;
  std::string cp932;
  bool substituted;
};

void PrintTo(const EncodeCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(c.utf8);
}

class Cp932Cases : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(Cp932Cases, EncodesExactly) {
  const EncodeCase& c = GetParam();
  Cp932Encoder enc;
  std::string out = "<";
  EXPECT_EQ(enc.Append(c.utf8, out), c.substituted);
  EXPECT_EQ(out, "<" + c.cp932) << "appends to what is there";
}

INSTANTIATE_TEST_SUITE_P(
    Table, Cp932Cases,
    ::testing::Values(
        EncodeCase{"", "", false}, EncodeCase{"plain ascii, 123\r\n\t", "plain ascii, 123\r\n\t",
                                              false},
        EncodeCase{"what?", "what?", false},
        EncodeCase{"日本語", "\x93\xfa\x96\x7b\x8c\xea", false},
        EncodeCase{"全容量 ： ", "\x91\x53\x97\x65\x97\xca \x81\x46 ", false},
        EncodeCase{"ｴﾗｰ", "\xb4\xd7\xb0", false},                 // half-width kana: one byte
        EncodeCase{"①", "\x87\x40", false},                        // NEC special character
        EncodeCase{"～", "\x81\x60", false},                       // full-width tilde
        // JIS forms that Linux input methods type take the code page's forms, as glibc does.
        EncodeCase{"資料〜旧版", "\x8e\x91\x97\xbf\x81\x60\x8b\x8c\x94\xc5", false},
        EncodeCase{"‖−—¢£¬", "\x81\x61\x81\x7c\x81\x5c\x81\x91\x81\x92\x81\xca", false},
        EncodeCase{"?日本", "?\x93\xfa\x96\x7b", false},           // a "?" of its own is no flag
        // Every ASCII byte stands for itself, controls included, next to Japanese too.
        EncodeCase{"日\x1a\x1c\x7f\x01\t~\\", "\x93\xfa\x1a\x1c\x7f\x01\t~\\", false},
        EncodeCase{"a😀b", "a?b", true},                           // no form in the code page
        EncodeCase{"한글", "??", true},
        EncodeCase{"?😀", "??", true},
        EncodeCase{"a\xff" "b", "a?b", true},                      // not UTF-8
        EncodeCase{"\xe3\x81", "?", true},                         // cut short
        EncodeCase{"表\xc0\xaf", "\x95\x5c??", true},              // overlong form
        EncodeCase{"\xef\xbf\xbd", "?", true}));                   // U+FFFD has no form either

TEST(Cp932Encoder, OneEncoderForManyTexts) {
  Cp932Encoder enc;
  std::string out;
  EXPECT_TRUE(enc.Append("a😀", out));
  EXPECT_FALSE(enc.Append("日本", out)) << "the flag is per call";
  EXPECT_FALSE(enc.Append("x", out));
  EXPECT_EQ(out, "a?\x93\xfa\x96\x7bx");
}

TEST(Cp932, JapaneseRoundTrip) {
  const std::string texts[] = {"ザンテル", "検索をキャンセルしました", "ｷｬﾝｾﾙ", "再試行(&R)",
                               "ドライブ : の準備ができていません。", "表示・予定・ソース",
                               "①②Ⅲ㈱", "髙﨑", "abc ,\t\r\n"};
  Cp932Encoder enc;
  for (const std::string& t : texts) {
    std::string sjis;
    EXPECT_FALSE(enc.Append(t, sjis)) << t;
    EXPECT_EQ(DecodeCp932(sjis), t);
  }
}

TEST(Cp932, DecodeMarksUndefinedBytes) {
  EXPECT_EQ(DecodeCp932("\x93\xfa\x96\x7b"), "日本");
  EXPECT_EQ(DecodeCp932("\xb1"), "ｱ");
  EXPECT_EQ(DecodeCp932("a\xa0z"), "a\xef\xbf\xbdz");
  EXPECT_EQ(DecodeCp932("\x80\xfd"), "\xef\xbf\xbd\xef\xbf\xbd");
  EXPECT_EQ(DecodeCp932("\x93\xfa\x1a\x1c\x7f~\\"), "日\x1a\x1c\x7f~\\") << "ASCII as it is";
  EXPECT_EQ(DecodeCp932(""), "");
}

TEST(AppendWellFormedUtf8, ReplacesEachIllFormedSequenceOnce) {
  struct Case {
    std::string in, out;
    bool replaced;
  };
  const std::string fffd = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"", "", false},
      {"plain.txt", "plain.txt", false},
      {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC", false},  // 日本
      {"a\x80" "b", "a" + fffd + "b", true},                                 // a lone continuation byte
      {"\xE6\x97x", fffd + "x", true},                                    // a cut-off character: one mark
      {"\xC0\xAF", fffd + fffd, true},                                    // an overlong form
      {"\xED\xA0\x80", fffd + fffd + fffd, true},                        // a surrogate
      {"\x82\xA0\x82\xA2", fffd + fffd + fffd + fffd, true},              // Shift-JIS あい
      {"x\xF0\x9F\x98\x80\xFF", "x\xF0\x9F\x98\x80" + fffd, true},     // 😀 then a byte never used
  };
  for (const Case& c : cases) {
    std::string out = "<";
    EXPECT_EQ(AppendWellFormedUtf8(c.in, out), c.replaced) << c.in;
    EXPECT_EQ(out, "<" + c.out) << c.in;
    EXPECT_TRUE(IsValidUtf8(out)) << c.in;
  }
}

TEST(IsValidUtf8, Table) {
  struct {
    std::string bytes;
    bool valid;
  } cases[] = {{"", true},           {"abc", true},         {"日本😀", true},
               {"\xff", false},      {"\xe3\x81", false},   {"\xc0\xaf", false},
               {"\xed\xa0\x80", false},  // a UTF-16 surrogate
               {"a\x80", false},     {"\xf4\x90\x80\x80", false}, {"\xef\xbb\xbfx", true}};
  for (const auto& c : cases)
    EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << ::testing::PrintToString(c.bytes);
}

}  // namespace
}  // namespace kova

namespace kova {
namespace {

// Every character that the encoder writes in code-page form reads back as itself; only the JIS
// forms that are written as their code-page twins read back as the twin.
TEST(Cp932, EveryEncodableCharacterReadsBack) {
  const std::map<char32_t, char32_t> twins = {{0x301C, 0xFF5E}, {0x2016, 0x2225}, {0x2212, 0xFF0D},
                                              {0x2014, 0x2015}, {0x00A2, 0xFFE0}, {0x00A3, 0xFFE1},
                                              {0x00AC, 0xFFE2}};
  Cp932Encoder enc;
  size_t encodable = 0;
  for (char32_t c = 0x80; c < 0x10000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string utf8(3, '\0');
    if (c < 0x800) {
      utf8 = {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
    } else {
      utf8 = {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)),
              static_cast<char>(0x80 | (c & 0x3F))};
    }
    std::string sjis;
    if (enc.Append(utf8, sjis)) {
      EXPECT_EQ(sjis, "?") << std::hex << static_cast<uint32_t>(c);
      continue;
    }
    ++encodable;
    ASSERT_TRUE(sjis.size() == 1 || sjis.size() == 2) << std::hex << static_cast<uint32_t>(c);
    std::string back = DecodeCp932(sjis);
    auto twin = twins.find(c);
    std::string expected = utf8;
    if (twin != twins.end()) {
      std::string t;
      char32_t v = twin->second;
      t = {static_cast<char>(0xE0 | v >> 12), static_cast<char>(0x80 | (v >> 6 & 0x3F)),
           static_cast<char>(0x80 | (v & 0x3F))};
      expected = t;
    }
    EXPECT_EQ(back, expected) << std::hex << static_cast<uint32_t>(c);
  }
  // JIS X 0208 with the NEC and IBM extensions and the half-width kana: about 7,800 characters.
  EXPECT_GT(encodable, 7500u);
}

}  // namespace
}  // namespace kova

#include <unicode/ustring.h>

#include <random>

namespace kova {
namespace {

// Bad and cut sequences among good ones, in every mix: the encoder reads them as ICU's UTF-8
// reading does (one "?" for each maximal bad part), whether it appends or encodes in place
// behind text already there.
TEST(Cp932Encoder, ReadsMixedBytesAsIcuDoes) {
  const std::vector<std::string> pieces = {
      "a", "7", ",", "\r\n", "日", "ｱ", "表", "é", "😀", "〜", "\xe3", "\xe3\x81", "\x81", "\xbf",
      "\xc0", "\xc3", "\xed\xa0\x80", "\xe0\x80\xaf", "\xe0\xa0", "\xf0\x9f", "\xf4\x90\x80\x80",
      "\xff", "\xef\xbf\xbd", "abcdefghij", "\x01\x7f"};
  std::mt19937 rng(5);
  Cp932Encoder enc;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    for (int k = static_cast<int>(rng() % 8); k > 0; --k) text += pieces[rng() % pieces.size()];
    // The reference: ICU's reading into code points, each encoded alone.
    std::u16string wide(text.size() + 1, u'\0');
    int32_t wide_len = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(wide.data(), static_cast<int32_t>(wide.size()), &wide_len, text.data(),
                         static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    ASSERT_TRUE(U_SUCCESS(status));
    std::string expected;
    bool expected_flag = false;
    for (int32_t i = 0; i < wide_len;) {
      UChar32 c;
      U16_NEXT(wide.data(), i, wide_len, c);
      char utf8[4];
      int32_t n = 0;
      UBool error = false;
      U8_APPEND(utf8, n, 4, c, error);
      ASSERT_FALSE(error);
      expected_flag |= enc.Append(std::string_view(utf8, static_cast<size_t>(n)), expected);
    }
    std::string appended = "<";
    EXPECT_EQ(enc.Append(text, appended), expected_flag) << ::testing::PrintToString(text);
    EXPECT_EQ(appended, "<" + expected) << ::testing::PrintToString(text);
    std::string in_place = "日本," + text;
    EXPECT_EQ(enc.EncodeTail(in_place, std::string("日本,").size()), expected_flag);
    ASSERT_EQ(in_place, "日本," + expected) << ::testing::PrintToString(text);
  }
}

}  // namespace
}  // namespace kova
