/*
 * Compares the HTML that result rows become for the clipboard with exact expected text. Rows go
 * into a RowTable, whose rows() are passed on with a pointer to heading texts or null, and the
 * returned string is matched whole or searched for one row. The expected markup is built from the
 * two constants and Cell below, but the heading cells are spelled out in the first test, so a
 * change of cell markup has to be made in both places.
 */
#include <gtest/gtest.h>

#include "core/result_row.h"
#include "export/clipboard_table.h"

namespace kova {
namespace {

// The C++ escapes leave "\@" in the style sheet, the spreadsheet format for text, so a name such
// as =1+1 arrives as text and is not calculated.
constexpr char kPrologue[] =
    "<html><head><meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\">"
    "<style>td,th{mso-number-format:\"\\@\";}</style></head><body><table>\r\n";
constexpr char kEpilogue[] = "</table></body></html>\r\n";

// Takes text that is already HTML and escapes nothing, so that a case can spell out the entities
// it expects.
std::string Cell(const std::string& html_text) { return "<td sdnum=\"1041;0;@\">" + html_text + "</td>"; }

TEST(ClipboardHtmlTable, OneRowOfSixTextCellsPerResultRowAfterTheHeading) {
  RowTable t;
  t.Append("/データ", "表.txt", 1234, kAttrReadOnly | kAttrHidden, LocalStamp{2026, 1, 2, 3, 4, 5});
  t.Append("/d", "=1+1", 0, 0, LocalStamp{1999, 12, 31, 23, 59, 58});
  HeadingTexts heads = {"パス名", "ファイル名", "サイズ", "属性", "更新日", "<時>"};
  EXPECT_EQ(ClipboardHtmlTable(t.rows(), &heads),
            std::string(kPrologue) +
                "<tr><th sdnum=\"1041;0;@\">パス名</th><th sdnum=\"1041;0;@\">ファイル名</th>"
                "<th sdnum=\"1041;0;@\">サイズ</th><th sdnum=\"1041;0;@\">属性</th>"
                "<th sdnum=\"1041;0;@\">更新日</th><th sdnum=\"1041;0;@\">&lt;時&gt;</th></tr>\r\n"
                "<tr>" + Cell("/データ") + Cell("表.txt") + Cell("1234") + Cell("RH") +
                Cell("2026/01/02") + Cell("03:04:05") + "</tr>\r\n"
                "<tr>" + Cell("/d") + Cell("=1+1") + Cell("0") + Cell("") + Cell("1999/12/31") +
                Cell("23:59:58") + "</tr>\r\n" + kEpilogue);

  EXPECT_EQ(ClipboardHtmlTable(t.rows(), nullptr).find("<th"), std::string::npos);
  EXPECT_EQ(ClipboardHtmlTable({}, nullptr), std::string(kPrologue) + kEpilogue);
}

TEST(ClipboardHtmlTable, TextsAreEscapedAndKeepTheirBreaksAndBlanks) {
  const struct {
    const char* what;
    std::string name, cell;
  } cases[] = {
      {"markup characters", "a&b<c>\"d\"", "a&amp;b&lt;c&gt;&quot;d&quot;"},
      {"an entity-looking name stays literal", "&amp;", "&amp;amp;"},
      {"comma and apostrophe need nothing", "a,b'c", "a,b'c"},
      {"LF is a line break", "a\nb", "a<br>b"},
      {"CR LF is one line break", "a\r\nb", "a<br>b"},
      {"lone CR is a line break", "a\rb", "a<br>b"},
      {"TAB", "a\tb", "a&#9;b"},
      {"one inner blank stays", "a b", "a b"},
      {"blanks at the ends and in runs are kept", " a  b ", "&nbsp;a&nbsp;&nbsp;b&nbsp;"},
      {"a lone blank", " ", "&nbsp;"},
      {"kanji, kana, 﨑, 髙 and an emoji pass as UTF-8", "漢ｶﾅ﨑髙😀", "漢ｶﾅ﨑髙😀"},
      {"bytes that are not UTF-8 become U+FFFD", "a\xFF<\xE6\x97", "a\uFFFD&lt;\uFFFD"},
  };
  for (const auto& c : cases) {
    RowTable t;
    t.Append("/d", c.name, 1, 0, LocalStamp{2026, 1, 2, 3, 4, 5});
    const std::string html = ClipboardHtmlTable(t.rows(), nullptr);
    // The neighbouring path and size cells are part of the search, so the name must fill exactly
    // one cell, with nothing before or after it.
    EXPECT_NE(html.find("<tr>" + Cell("/d") + Cell(c.cell) + Cell("1")), std::string::npos)
        << c.what << "\n" << html;
  }
}

TEST(ClipboardHtmlTable, LinesNotValidUtf8CountsEachRowOnceAndTheHeading) {
  RowTable t;
  t.Append("/d", "fine", 1, 0, LocalStamp{2026, 1, 2, 3, 4, 5});
  t.Append("/d", "a\xFF\xFE", 1, 0, LocalStamp{2026, 1, 2, 3, 4, 5});
  t.Append("/d\x80", "b\xFF", 1, 0, LocalStamp{2026, 1, 2, 3, 4, 5});
  t.Append("/d\x80", "c", 1, 0, LocalStamp{2026, 1, 2, 3, 4, 5});
  HeadingTexts heads = {"a\xFF", "b\xFF", "c", "d", "e", "f"};
  // Three of the four rows count: the second once despite two bad bytes, the third once though
  // path and name are both bad, the fourth for its path alone. A bad heading below makes it four.
  EXPECT_EQ(LinesNotValidUtf8(t.rows(), nullptr), 3u);
  EXPECT_EQ(LinesNotValidUtf8(t.rows(), &heads), 4u);
  HeadingTexts plain = {"a", "b", "c", "d", "e", "f"};
  EXPECT_EQ(LinesNotValidUtf8(t.rows(), &plain), 3u);
  EXPECT_EQ(LinesNotValidUtf8({}, nullptr), 0u);
}

}  // namespace
}  // namespace kova
