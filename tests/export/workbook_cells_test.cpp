#include <gtest/gtest.h>

#include <string>

#include "export/workbook_cells.h"

namespace kova {
namespace {

TEST(AppendCellText, EscapesWhatXmlCannotCarryAndKeepsTheRest) {
  const struct {
    std::string in, out;
    bool changed;
  } cases[] = {
      {"plain.txt", "plain.txt", false},
      {"漢字 ｶﾀｶﾅ 﨑 髙 😀", "漢字 ｶﾀｶﾅ 﨑 髙 😀", false},
      {"=1+1", "=1+1", false},  // a cell of text is never a formula: no apostrophe
      {"tab\there\nlf", "tab\there\nlf", false},  // XML carries TAB and LF
      {std::string("nul\0x", 5), "nul_x0000_x", true},
      {"c\x01trl\x1f", "c_x0001_trl_x001F_", true},
      {"cr\rx", "cr_x000D_x", true},  // a reader would make CR a LF
      {"del\x7f", "del\x7f", false},
      {"ef\xEF\xBF\xBE" "ff\xEF\xBF\xBF", "ef_xFFFE_ff_xFFFF_", true},
      {"_x0041_", "_x005F_x0041_", true},  // else read back as "A"
      {"_X00aF_", "_x005F_X00aF_", true},
      {"_x004_ _x00G1_ _x0041", "_x004_ _x00G1_ _x0041", false},  // no escape to guard
      {"bad\xff\xfe", "bad\xEF\xBF\xBD\xEF\xBF\xBD", true},
      {"half\xE6\xBC", "half\xEF\xBF\xBD", true},
      {"", "", false},
  };
  for (const auto& c : cases) {
    std::string out = "prefix:";
    EXPECT_EQ(AppendCellText(c.in, out), c.changed) << c.in;
    EXPECT_EQ(out, "prefix:" + c.out) << c.in;
  }
}

TEST(AppendCellText, CutsATextLongerThanACellHolds) {
  std::string out;
  EXPECT_FALSE(AppendCellText(std::string(kCellTextLimit, 'a'), out));
  EXPECT_EQ(out.size(), kCellTextLimit);

  out.clear();
  EXPECT_TRUE(AppendCellText(std::string(kCellTextLimit + 1, 'a'), out));
  EXPECT_EQ(out, std::string(kCellTextLimit, 'a'));

  // An emoji takes two units, and an escape is never cut in half.
  out.clear();
  EXPECT_TRUE(AppendCellText(std::string(kCellTextLimit - 1, 'a') + "😀", out));
  EXPECT_EQ(out, std::string(kCellTextLimit - 1, 'a'));
  out.clear();
  EXPECT_TRUE(AppendCellText(std::string(kCellTextLimit - 3, 'a') + "\x01", out));
  EXPECT_EQ(out, std::string(kCellTextLimit - 3, 'a'));
}

TEST(DateSerial, CountsDaysAsSpreadsheetsDoAndLeavesTheRestToText) {
  const struct {
    LocalStamp stamp;
    std::optional<double> serial;
  } cases[] = {
      {LocalStamp{1900, 3, 1}, 61.0},  // after the 29 February 1900 the format counts
      {LocalStamp{1970, 1, 1}, 25569.0},
      {LocalStamp{2000, 2, 29}, 36585.0},
      {LocalStamp{2024, 12, 31}, 45657.0},
      {LocalStamp{9999, 12, 31}, 2958465.0},  // the last day a workbook holds
      {LocalStamp{1900, 2, 28}, std::nullopt},  // readers disagree by a day before March 1900
      {LocalStamp{1900, 1, 1}, std::nullopt},
      {LocalStamp{1899, 12, 31}, std::nullopt},
      {LocalStamp{0, 1, 1}, std::nullopt},  // a time the system could not convert
      {LocalStamp{2023, 2, 29}, std::nullopt},
      {LocalStamp{2024, 13, 1}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DateSerial(c.stamp), c.serial)
        << ToString(c.stamp.DateText());
  }
}

TEST(TimeSerial, IsTheFractionOfTheDayButForALeapSecond) {
  EXPECT_EQ(TimeSerial(LocalStamp{2024, 1, 1, 0, 0, 0}), 0.0);
  EXPECT_EQ(TimeSerial(LocalStamp{2024, 1, 1, 12, 0, 0}), 0.5);
  EXPECT_EQ(TimeSerial(LocalStamp{2024, 1, 1, 18, 0, 0}), 0.75);
  EXPECT_DOUBLE_EQ(*TimeSerial(LocalStamp{2024, 1, 1, 23, 59, 59}), 86399.0 / 86400.0);
  EXPECT_EQ(TimeSerial(LocalStamp{2016, 12, 31, 23, 59, 60}), std::nullopt);
}

TEST(DisplayWidth, CountsWideCharactersTwice) {
  EXPECT_EQ(DisplayWidth(""), 0u);
  EXPECT_EQ(DisplayWidth("abc.txt"), 7u);
  EXPECT_EQ(DisplayWidth("漢字"), 4u);
  EXPECT_EQ(DisplayWidth("ｶﾀｶﾅ"), 4u);  // half-width kana take one column each
  EXPECT_EQ(DisplayWidth("ＡＢ"), 4u);
  EXPECT_EQ(DisplayWidth("😀a"), 3u);
  EXPECT_EQ(DisplayWidth("é"), 1u);
}

}  // namespace
}  // namespace kova
