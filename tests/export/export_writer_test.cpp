/*
 * Runs WriteExport over small row tables and checks the bytes it hands to its callback, together
 * with the counts it returns. Table supplies rows with Japanese text, an emoji and a byte that is
 * not UTF-8; Export joins the delivered pieces into one string and passes the counts out through a
 * pointer. The tests vary line form, separator, headings and encoding. The sheet test builds its
 * own rows, chosen for quoting and the formula guard.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/result_row.h"
#include "export/export_writer.h"

namespace kova {
namespace {

namespace fs = std::filesystem;

RowTable Table() {
  RowTable t;
  LocalStamp st;
  st.year = 2024; st.month = 12; st.day = 31; st.hour = 23; st.minute = 59; st.second = 1;
  t.Append("/データ", "表.csv", 5, 0, st);
  t.Append("/データ", "emoji😀.txt", 7, 1, st);
  // The length of 4 takes in b, a, d and the byte FF, which cannot occur in UTF-8.
  t.Append("/d", std::string("bad\xff", 4), 0, 2, st);
  return t;
}

// Overwrites *stats on each call, so the counts must be checked before the next export into the
// same variable.
std::string Export(const std::vector<ResultRow>& rows, ExportLayout layout, ExportStats* stats) {
  std::string out;
  *stats = WriteExport(rows, layout, [&](std::string_view b) { out.append(b); });
  return out;
}

TEST(WriteExport, Utf8KeepsEveryByteAndBomLeadsWhenAsked) {
  RowTable t = Table();
  ExportStats stats;
  std::string plain = Export(t.rows(), {LineForm::File, ',', nullptr, TextEncoding::Utf8}, &stats);
  EXPECT_EQ(plain,
            "/データ,表.csv,5,,2024/12/31,23:59:01\r\n"
            "/データ,emoji😀.txt,7,R,2024/12/31,23:59:01\r\n"
            "/d,bad\xff,0,H,2024/12/31,23:59:01\r\n");
  EXPECT_EQ(stats.rows, 3u);
  EXPECT_EQ(stats.substituted_lines, 0u);

  std::string bom = Export(t.rows(), {LineForm::File, ',', nullptr, TextEncoding::Utf8Bom}, &stats);
  EXPECT_EQ(bom, "\xEF\xBB\xBF" + plain);
}

TEST(WriteExport, ShiftJisWritesQuestionMarksAndCountsTheLines) {
  RowTable t = Table();
  HeadingTexts heads = {"パス名", "ファイル名", "サイズ", "属性", "更新日", "更新時間"};
  ExportStats stats;
  std::string sjis =
      Export(t.rows(), {LineForm::File, '\t', &heads, TextEncoding::Cp932}, &stats);
  // パス名 in code page 932, then the table's rows: the emoji and the stray byte become "?".
  EXPECT_EQ(sjis.substr(0, 6), "\x83\x70\x83\x58\x96\xBC");
  EXPECT_NE(sjis.find("emoji?.txt\t7\tR"), std::string::npos);
  EXPECT_NE(sjis.find("/d\tbad?\t0\tH"), std::string::npos);
  EXPECT_NE(sjis.find("\x95\x5C.csv"), std::string::npos);  // 表: a second byte of 0x5C
  // Lines are counted, not characters: the emoji row and the stray-byte row make 2, while the
  // heading and the first row convert in full.
  EXPECT_EQ(stats.substituted_lines, 2u);
  EXPECT_EQ(stats.rows, 3u);
}

TEST(WriteExport, ClipboardFormAndEmptyLists) {
  RowTable t = Table();
  HeadingTexts heads = {"a", "b", "c", "d", "e", "f"};
  ExportStats stats;
  // A comma is passed, yet tabs come out. A data row also ends in a tab before its line break; the
  // heading row does not.
  std::string clip = Export(t.rows(), {LineForm::Clipboard, ',', &heads, TextEncoding::Utf8}, &stats);
  EXPECT_EQ(clip.substr(0, clip.find("\r\n") + 2), "a\tb\tc\td\te\tf\r\n");
  EXPECT_NE(clip.find("/d\tbad\xff\t0\tH\t2024/12/31\t23:59:01\t\r\n"), std::string::npos);

  std::vector<ResultRow> none;
  // Without rows or headings nothing is written; headings alone still give their line.
  EXPECT_EQ(Export(none, {LineForm::File, ',', nullptr, TextEncoding::Cp932}, &stats), "");
  EXPECT_EQ(Export(none, {LineForm::File, ',', &heads, TextEncoding::Utf8}, &stats),
            "a,b,c,d,e,f\r\n");
}

TEST(WriteExport, SheetFormIgnoresTheSeparatorAndTakesAnyEncoding) {
  RowTable t;
  LocalStamp st;
  st.year = 2024; st.month = 1; st.day = 2; st.hour = 3; st.minute = 4; st.second = 5;
  t.Append("/d", "a,b", 1, 0, st);
  t.Append("/d", "=表", 2, 0, st);
  HeadingTexts heads = {"パス名", "ファイル名", "サイズ", "属性", "更新日", "=時"};
  ExportStats stats;
  // The tab passed as separator has no effect. A comma inside a name puts the cell in quotes, and
  // a leading equals sign gets an apostrophe before it, in headings as well as rows.
  std::string bom = Export(t.rows(), {LineForm::Sheet, '\t', &heads, TextEncoding::Utf8Bom}, &stats);
  EXPECT_EQ(bom,
            "\xEF\xBB\xBF"
            "パス名,ファイル名,サイズ,属性,更新日,'=時\r\n"
            "/d,\"a,b\",1,,2024/01/02,03:04:05\r\n"
            "/d,'=表,2,,2024/01/02,03:04:05\r\n");
  EXPECT_EQ(stats.rows, 2u);
  // In Shift-JIS the same quoting and guard, 表 as 95 5C.
  std::string sjis = Export(t.rows(), {LineForm::Sheet, ',', nullptr, TextEncoding::Cp932}, &stats);
  EXPECT_EQ(sjis, "/d,\"a,b\",1,,2024/01/02,03:04:05\r\n/d,'=\x95\x5C,2,,2024/01/02,03:04:05\r\n");
}

}  // namespace
}  // namespace kova
