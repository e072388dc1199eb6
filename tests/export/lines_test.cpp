/*
 * Pins down, byte for byte, the lines written for one result row or for the headings. There are
 * three forms: the plain file line with a separator of the caller's choice, the clipboard line
 * with TABs, and the sheet line, which quotes and guards its fields. The plain forms never quote,
 * so a line break inside a text shifts the fields, and the expected strings record exactly how.
 * The functions append to the string they are given, so a test that reuses one clears it between
 * calls.
 */
#include <gtest/gtest.h>

#include "core/result_row.h"
#include "export/lines.h"

namespace kova {
namespace {

// Every row gets the same date and time, so expected lines differ only in what a case sets. The
// default attr of 1 is the R in the sheet cases, and the default size is their 12.
ResultRow Row(std::string_view path, std::string_view name, int64_t size = 12, uint32_t attr = 1) {
  LocalStamp st;
  st.year = 1997; st.month = 3; st.day = 9; st.hour = 14; st.minute = 5; st.second = 7;
  return {path, name, size, attr, st};
}

struct LineCase {
  const char* what;
  std::string path, name;
  uint32_t attr;
  std::string csv, clip;
};

// A file line has room for five separators, and line feeds in the texts use them up first. With
// the name "a\nb" they fall after /d, a, b, 12 and the empty attribute, which leaves none between
// date and time. The clipboard line has no such limit and also ends in a TAB before its CR LF.
TEST(RowLines, FileAndClipboardFormsOfOneRow) {
  const LineCase cases[] = {
      {"plain", "/d", "a.txt", 1, "/d,a.txt,12,R,1997/03/09,14:05:07\r\n",
       "/d\ta.txt\t12\tR\t1997/03/09\t14:05:07\t\r\n"},
      {"empty attribute field stays a field", "/d", "b", 0, "/d,b,12,,1997/03/09,14:05:07\r\n",
       "/d\tb\t12\t\t1997/03/09\t14:05:07\t\r\n"},
      {"comma and quote are written as they are, unquoted", "/x,y", "say \"hi\",.txt", 0,
       "/x,y,say \"hi\",.txt,12,,1997/03/09,14:05:07\r\n",
       "/x,y\tsay \"hi\",.txt\t12\t\t1997/03/09\t14:05:07\t\r\n"},
      {"CR is dropped anywhere", "/c\rr", "n\ra", 0, "/cr,na,12,,1997/03/09,14:05:07\r\n",
       "/cr\tna\t12\t\t1997/03/09\t14:05:07\t\r\n"},
      // A LF in the name is one more line feed: in a file the fields move and the last LF of the
      // row is dropped, so the time is glued to the date; on the clipboard it is one more TAB.
      {"LF in a name", "/d", "a\nb", 0, "/d,a,b,12,,1997/03/0914:05:07\r\n",
       "/d\ta\tb\t12\t\t1997/03/09\t14:05:07\t\r\n"},
      {"LF in the caption", "/d\ne", "f", 0, "/d,e,f,12,,1997/03/0914:05:07\r\n",
       "/d\te\tf\t12\t\t1997/03/09\t14:05:07\t\r\n"},
      {"TAB stays a byte", "/d", "t\tab", 0, "/d,t\tab,12,,1997/03/09,14:05:07\r\n",
       "/d\tt\tab\t12\t\t1997/03/09\t14:05:07\t\r\n"},
      {"Japanese bytes pass unchanged", "/データ", "表.txt", 0,
       "/データ,表.txt,12,,1997/03/09,14:05:07\r\n", "/データ\t表.txt\t12\t\t1997/03/09\t14:05:07\t\r\n"},
  };
  for (const LineCase& c : cases) {
    ResultRow row = Row(c.path, c.name, 12, c.attr);
    std::string csv, clip;
    AppendFileRowLine(row, ',', csv);
    AppendClipRowLine(row, clip);
    EXPECT_EQ(csv, c.csv) << c.what;
    EXPECT_EQ(clip, c.clip) << c.what;
  }
}

// A CR or an LF at any place of a text of any length is found; other bytes below 14 (tab,
// vertical tab, form feed, NUL) and bytes of UTF-8 sequences are not line breaks.
TEST(RowLines, LineBreaksAreFoundAtEveryPlace) {
  // The lengths run from 0 to 40 and the break visits each position, so a search that works in
  // blocks is tried on whole blocks as well as on leftovers of different sizes.
  for (size_t n = 0; n <= 40; ++n) {
    std::string plain(n, 'a');
    for (size_t i = 0; i < n; ++i) plain[i] = "\t\v\f\x01a\xe3\x81\x82"[i % 8];
    // A NUL in the middle shows that the search goes by the length of the view: a break placed
    // behind the NUL must still be found.
    if (n > 3) plain[n / 2] = '\0';
    EXPECT_FALSE(HasLineBreak(plain)) << n;
    for (size_t at = 0; at < n; ++at)
      for (char b : {'\r', '\n'}) {
        std::string broken = plain;
        broken[at] = b;
        EXPECT_TRUE(HasLineBreak(broken)) << n << " at " << at;
        // Only the text's own bytes count, not those after it.
        EXPECT_FALSE(HasLineBreak(std::string_view(broken).substr(0, at))) << n << " at " << at;
      }
  }
}

TEST(RowLines, SeparatorIsTheCallersChoice) {
  std::string txt;
  AppendFileRowLine(Row("/d", "a", 0, 0), '\t', txt);
  EXPECT_EQ(txt, "/d\ta\t0\t\t1997/03/09\t14:05:07\r\n");
}

TEST(RowLines, ManyLineFeedsAfterTheFourthAreDropped) {
  std::string csv;
  // The path's own separator is the first of the five and the name's line feeds take the other
  // four. After that 5, the size 9, the empty attribute, the date and the time run together.
  AppendFileRowLine(Row("/d", "1\n2\n3\n4\n5", 9, 0), ',', csv);
  // Four LFs of the name take the four separators; those of the sub-items are dropped.
  EXPECT_EQ(csv, "/d,1,2,3,4,591997/03/0914:05:07\r\n");
}

TEST(HeadingLine, JoinsSixTextsWithoutTrailingSeparator) {
  HeadingTexts heads = {"パス名", "ファイル名", "サイズ", "属性", "更新日", "更新時間"};
  std::string csv, tab;
  AppendHeadingLine(heads, ',', csv);
  AppendHeadingLine(heads, '\t', tab);
  EXPECT_EQ(csv, "パス名,ファイル名,サイズ,属性,更新日,更新時間\r\n");
  EXPECT_EQ(tab, "パス名\tファイル名\tサイズ\t属性\t更新日\t更新時間\r\n");

  std::string empty;
  AppendHeadingLine(HeadingTexts{}, ',', empty);
  // Six empty texts still give five separators, so the number of columns does not depend on the
  // content.
  EXPECT_EQ(empty, ",,,,,\r\n");

  // Texts are not scanned: a comma or a line feed in a heading goes out as typed.
  std::string raw;
  AppendHeadingLine({"a,b", "c\nd", "", "", "", "z"}, ',', raw);
  EXPECT_EQ(raw, "a,b,c\nd,,,,z\r\n");
}

// Three steps act on a field, and the cases fix how they combine. Bytes that are not UTF-8 become
// U+FFFD; an apostrophe goes before a start that a spreadsheet would read as a formula; quotes
// then enclose the result, apostrophe included. So =\"a\",b turns into '=\"a\",b and is written as
// \"'=\"\"a\"\",b\". The guard looks at the text after replacement: \x80=1 begins with U+FFFD and
// gets no apostrophe.
TEST(SheetLines, QuotesWhatWouldSplitOrTrimAndGuardsWhatWouldRun) {
  const struct {
    const char* what;
    std::string path, name, line;
  } cases[] = {
      {"plain fields are written as they are", "/d", "a.txt",
       "/d,a.txt,12,R,1997/03/09,14:05:07\r\n"},
      {"comma", "/x,y", "a,b.txt", "\"/x,y\",\"a,b.txt\",12,R,1997/03/09,14:05:07\r\n"},
      {"quotes are doubled", "/d", "\"q\".txt", "/d,\"\"\"q\"\".txt\",12,R,1997/03/09,14:05:07\r\n"},
      {"CR LF stays inside the field", "/d", "a\r\nb", "/d,\"a\r\nb\",12,R,1997/03/09,14:05:07\r\n"},
      {"lone LF", "/d\ne", "f", "\"/d\ne\",f,12,R,1997/03/09,14:05:07\r\n"},
      {"TAB inside", "/d", "t\tab", "/d,\"t\tab\",12,R,1997/03/09,14:05:07\r\n"},
      {"leading blank", "/d", " a", "/d,\" a\",12,R,1997/03/09,14:05:07\r\n"},
      {"trailing blank", "/d", "a ", "/d,\"a \",12,R,1997/03/09,14:05:07\r\n"},
      {"inner blank needs nothing", "/d", "a b", "/d,a b,12,R,1997/03/09,14:05:07\r\n"},
      {"=", "/d", "=1+1", "/d,'=1+1,12,R,1997/03/09,14:05:07\r\n"},
      {"+", "/d", "+81", "/d,'+81,12,R,1997/03/09,14:05:07\r\n"},
      {"-", "/d", "-2", "/d,'-2,12,R,1997/03/09,14:05:07\r\n"},
      {"@", "/d", "@x", "/d,'@x,12,R,1997/03/09,14:05:07\r\n"},
      {"leading TAB: guarded and quoted", "/d", "\tx", "/d,\"'\tx\",12,R,1997/03/09,14:05:07\r\n"},
      {"leading CR: guarded and quoted", "/d", "\rx", "/d,\"'\rx\",12,R,1997/03/09,14:05:07\r\n"},
      {"full-width ＝", "/d", "＝SUM(A1)", "/d,'＝SUM(A1),12,R,1997/03/09,14:05:07\r\n"},
      {"full-width ＋", "/d", "＋1", "/d,'＋1,12,R,1997/03/09,14:05:07\r\n"},
      {"full-width －", "/d", "－1", "/d,'－1,12,R,1997/03/09,14:05:07\r\n"},
      {"full-width ＠", "/d", "＠x", "/d,'＠x,12,R,1997/03/09,14:05:07\r\n"},
      {"guarded and quoted, quote doubled", "/d", "=\"a\",b",
       "/d,\"'=\"\"a\"\",b\",12,R,1997/03/09,14:05:07\r\n"},
      {"guarded with a trailing blank", "/d", "-x ", "/d,\"'-x \",12,R,1997/03/09,14:05:07\r\n"},
      {"a sign later in the text is harmless", "/d", "a=b-c", "/d,a=b-c,12,R,1997/03/09,14:05:07\r\n"},
      {"the path is guarded too", "=d", "a", "'=d,a,12,R,1997/03/09,14:05:07\r\n"},
      {"other full-width forms are plain text", "/d", "＃１", "/d,＃１,12,R,1997/03/09,14:05:07\r\n"},
      {"a leading apostrophe needs nothing", "/d", "'a", "/d,'a,12,R,1997/03/09,14:05:07\r\n"},
      {"a cut sequence is one U+FFFD", "/d", "\xEF\xBC", "/d,\uFFFD,12,R,1997/03/09,14:05:07\r\n"},
      {"each byte that begins no sequence is one", "/d", "a\xFF\x80" "b", "/d,a\uFFFD\uFFFDb,12,R,1997/03/09,14:05:07\r\n"},
      {"a surrogate's bytes are three", "/d", "\xED\xA0\x80", "/d,\uFFFD\uFFFD\uFFFD,12,R,1997/03/09,14:05:07\r\n"},
      {"in the path too", "/d\xC0", "a", "/d\uFFFD,a,12,R,1997/03/09,14:05:07\r\n"},
      {"a replaced sign-like start is not guarded", "/d", "\x80=1", "/d,\uFFFD=1,12,R,1997/03/09,14:05:07\r\n"},
      {"quoted as before", "/d", "\xFF,x ", "/d,\"\uFFFD,x \",12,R,1997/03/09,14:05:07\r\n"},
      {"empty name stays an empty field", "/d", "", "/d,,12,R,1997/03/09,14:05:07\r\n"},
  };
  for (const auto& c : cases) {
    std::string line;
    const bool replaced = AppendSheetRowLine(Row(c.path, c.name), line);
    EXPECT_EQ(line, c.line) << c.what;
    // The returned flag must say whether anything was replaced. Looking for U+FFFD in the output
    // is a valid check only while no case has that character in its input.
    EXPECT_EQ(replaced, line.find("\uFFFD") != std::string::npos) << c.what;
  }
}

TEST(SheetLines, NumbersDatesAndTimesStayPlain) {
  std::string line;
  // The name "-" gets the apostrophe while the size stays bare, so it can still be read as a
  // number. This size does not fit in 32 bits.
  AppendSheetRowLine(Row("/d", "-", 1234567890123, 0), line);
  EXPECT_EQ(line, "/d,'-,1234567890123,,1997/03/09,14:05:07\r\n");
  line.clear();
  AppendSheetRowLine(Row("/d", "h", 0, 7), line);  // read-only, hidden, system
  EXPECT_EQ(line, "/d,h,0,RHS,1997/03/09,14:05:07\r\n");
}

TEST(SheetLines, HeadingTextsFollowTheSameRules) {
  std::string line;
  // The line feed in the last heading is kept inside quotes here, whereas AppendHeadingLine writes
  // it bare.
  AppendSheetHeadingLine({"パス名", "a,b", "=合計", " サイズ", "@", "時\n刻"}, line);
  EXPECT_EQ(line, "パス名,\"a,b\",'=合計,\" サイズ\",'@,\"時\n刻\"\r\n");
  line.clear();
  // Empty headings are valid text, so nothing is replaced and the result is false; the stray byte
  // in the next call makes it true.
  EXPECT_FALSE(AppendSheetHeadingLine(HeadingTexts{}, line));
  EXPECT_EQ(line, ",,,,,\r\n");
  line.clear();
  EXPECT_TRUE(AppendSheetHeadingLine({"a", "b\xFF", "c", "d", "e", "f"}, line));
  EXPECT_EQ(line, "a,b\uFFFD,c,d,e,f\r\n");
}

}  // namespace
}  // namespace kova
