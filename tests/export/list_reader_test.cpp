// Reading back every list the program writes: each form and encoding, written from one set of
// awkward rows and compared with the same rows as a survey, gives no difference; what a form
// cannot hold is the same on both sides or said. Then files that are not lists, lines that are
// not rows, and a list out of order.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/compare.h"
#include "core/ordering.h"
#include "export/export_writer.h"
#include "export/list_reader.h"
#include "export/survey_list.h"

namespace kova {
namespace {

namespace fs = std::filesystem;

struct Name {
  const char* path;
  const char* name;
};

// Names that each form has its own trouble with.
const Name kAwkward[] = {
    {"/top", "plain.txt"},
    {"/top", "a,b.txt"},             // the CSV's separator
    {"/top", "q\"uote.txt"},         // the sheet's quote
    {"/top", "tab\there.txt"},       // the TXT's separator
    {"/top", "cr\rname"},            // dropped by the plain forms
    {"/top", "lf\nname"},            // a separator in the plain forms, the tail glued
    {"/top", "three\n\n\nlf"},       // the most the File form's tail can show
    {"/top", "five\n\n\n\n\nlf"},    // past that: the File form cannot read its line
    {"/top", "raw \xff\xfe bytes"},  // not UTF-8
    {"/top", "a\xF0\x9F\x98\x80.txt"},  // no Shift-JIS for either: both "a?.txt"
    {"/top", "a\xF0\x9F\x8E\x89.txt"},
    {"/top", "=1+1"},                // a formula to the spreadsheet
    {"/top", " lead blank"},
    {"/top", "日本語.txt"},
    {"/top/c,d", "e.txt"},           // a folder with the CSV's separator: every line ambiguous
    {"/top/c,d", "f,g.txt"},
    {"/top/cr\rdir", "x.txt"},      // a folder after others whose line drops a byte of its path
    {"/top/sub", "z.txt"},
};

class RowsList {
 public:
  explicit RowsList(const std::vector<Name>& names, int64_t grow_at = -1) {
    int64_t i = 0;
    for (const Name& n : names) {
      table_.Append(n.path, n.name, i == grow_at ? 999 : 10 + i, i % 3 == 0 ? uint32_t{kAttrReadOnly} : 0u,
                    LocalStamp{2025, 12, 31, 23, 59, static_cast<uint8_t>(i)});
      ++i;
    }
    SortRows(table_.rows(), 1);
    runs_ = RowRuns(table_.rows());
  }
  const RowRuns& runs() const { return runs_; }
  const std::vector<ResultRow>& rows() const { return table_.rows(); }

 private:
  RowTable table_;
  RowRuns runs_;
};

class ListFile {
 public:
  ListFile() {
    char name[] = "/tmp/kova-list-XXXXXX";
    const int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    close(fd);
    path_ = name;
  }
  ~ListFile() { fs::remove(path_); }
  void Write(const std::string& bytes) { std::ofstream(path_, std::ios::binary) << bytes; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string Written(const std::vector<ResultRow>& rows, const ExportLayout& layout) {
  std::string bytes;
  WriteExport(rows, layout, [&](std::string_view s) { bytes.append(s); }, 1);
  return bytes;
}

struct RoundTrip {
  const char* what;
  LineForm form;
  char separator;
  TextEncoding encoding;
  // What the form cannot hold, as the comparison then says it: rows whose line cannot be read
  // (on both sides alike), rows that "?" made alike.
  uint64_t unreadable;
  uint64_t alike;
};

const RoundTrip kRoundTrips[] = {
    {"CSV Shift-JIS", LineForm::File, ',', TextEncoding::Cp932, 1, 1},
    {"CSV UTF-8", LineForm::File, ',', TextEncoding::Utf8, 1, 0},
    {"CSV UTF-8 BOM", LineForm::File, ',', TextEncoding::Utf8Bom, 1, 0},
    {"TXT Shift-JIS", LineForm::File, '\t', TextEncoding::Cp932, 1, 1},
    {"TXT UTF-8", LineForm::File, '\t', TextEncoding::Utf8, 1, 0},
    {"TXT UTF-8 BOM", LineForm::File, '\t', TextEncoding::Utf8Bom, 1, 0},
    {"clipboard Shift-JIS", LineForm::Clipboard, '\t', TextEncoding::Cp932, 0, 1},
    {"clipboard UTF-8", LineForm::Clipboard, '\t', TextEncoding::Utf8, 0, 0},
    {"sheet UTF-8", LineForm::Sheet, ',', TextEncoding::Utf8, 0, 0},
    {"sheet UTF-8 BOM", LineForm::Sheet, ',', TextEncoding::Utf8Bom, 0, 0},
};

std::string Show(const CompareOutcome& out) {
  std::string s;
  for (const Difference& d : out.differences)
    s += std::string(DifferenceWord(d.kind)) + " " + std::string(d.row.PathText()) + "|" + std::string(d.row.NameText()) + "\n";
  return s;
}

TEST(ListRoundTrip, EachFormReadBackMatchesTheSurveyThatWroteIt) {
  const RowsList survey(std::vector<Name>(std::begin(kAwkward), std::end(kAwkward)));
  const HeadingTexts heads{"パス名", "ファイル名", "サイズ", "属性", "更新日", "更新時間"};
  for (const RoundTrip& t : kRoundTrips) {
    for (bool heading : {false, true}) {
      SCOPED_TRACE(std::string(t.what) + (heading ? ", heading" : ""));
      ExportLayout layout{t.form, t.separator, heading ? &heads : nullptr, t.encoding};
      ListFile file;
      file.Write(Written(survey.rows(), layout));
      OpenedList old = OpenListFile(file.path(), "old.csv");
      EXPECT_EQ(old.format.form, t.form);
      EXPECT_EQ(old.format.separator, t.form == LineForm::File ? t.separator : old.format.separator);
      EXPECT_EQ(old.format.encoding, t.encoding);
      EXPECT_EQ(old.format.heading, heading);
      auto now = SurveyAsList(survey.runs(), old.format);
      const CompareOutcome out = CompareLists(*old.rows, *now);
      EXPECT_EQ(Show(out), "");
      EXPECT_FALSE(out.by_hash);
      EXPECT_EQ(old.rows->unreadable().count, t.unreadable);
      EXPECT_EQ(now->unreadable().count, t.unreadable);
      EXPECT_EQ(out.alike_old, t.alike);
      EXPECT_EQ(out.alike_new, t.alike);
      EXPECT_EQ(out.old_rows + t.unreadable, std::size(kAwkward));
    }
  }
}

TEST(ListRoundTrip, EachFormShowsWhatChanged) {
  std::vector<Name> names(std::begin(kAwkward), std::end(kAwkward));
  const RowsList before(names);
  // a,b.txt grows, e.txt of c,d grows, plain.txt goes.
  std::vector<Name> after_names = names;
  after_names.erase(after_names.begin());
  const RowsList after(after_names, 13);  // e.txt, one place earlier now
  for (const RoundTrip& t : kRoundTrips) {
    SCOPED_TRACE(t.what);
    ListFile file;
    file.Write(Written(before.rows(), {t.form, t.separator, nullptr, t.encoding}));
    OpenedList old = OpenListFile(file.path(), "old");
    auto now = SurveyAsList(after.runs(), old.format);
    const CompareOutcome out = CompareLists(*old.rows, *now);
    // Every row but the first had its number, so its size, moved by one: all changed but the
    // one whose line cannot be read.
    EXPECT_EQ(out.removed, 1u);
    EXPECT_EQ(out.added, 0u);
    EXPECT_EQ(out.changed, std::size(kAwkward) - 1 - t.unreadable);
    bool saw_comma_folder = false;
    for (const Difference& d : out.differences) {
      if (d.kind == DifferenceKind::Removed) {
        EXPECT_EQ(std::string(d.row.NameText()), "plain.txt");
        continue;
      }
      EXPECT_EQ(d.changed & kChangedSize, kChangedSize);
      if (std::string(d.row.NameText()) == "e.txt") {
        saw_comma_folder = true;
        EXPECT_EQ(std::string(d.row.PathText()), "/top/c,d");  // the survey's side knows the split
        EXPECT_EQ(d.row.size, 999);
      }
    }
    EXPECT_TRUE(saw_comma_folder);
  }
}

TEST(ListReader, SettlesASplitFromTheRowsAroundIt) {
  const RowsList survey({{"/top", "a.txt"}, {"/top", "b,c.txt"}, {"/top", "d.txt"}, {"/top/x,y", "e"}});
  ListFile file;
  file.Write(Written(survey.rows(), {LineForm::File, ',', nullptr, TextEncoding::Utf8}));
  OpenedList old = OpenListFile(file.path(), "old");
  std::vector<std::string> seen;
  CompareRow r;
  while (old.rows->Next(r)) seen.push_back((r.split_known ? "" : "? ") + r.path + "|" + r.name);
  // b,c.txt lies between two rows of /top, which begins its line; e has no row after it.
  EXPECT_EQ(seen, (std::vector<std::string>{"/top|a.txt", "/top|b,c.txt", "/top|d.txt",
                                            "? /top/x,y,e|"}));
}

TEST(ListReader, TellsTheFormFromTheBytes) {
  struct Case {
    const char* bytes;
    LineForm form;
    char separator;
    TextEncoding encoding;
    bool heading;
  } cases[] = {
      // Lines that both CSV forms read alike are read as the spreadsheet's, which refuses a
      // line it would not have written where the plain form would misread a quoted field.
      {"/t,a,1,,2025/01/02,03:04:05\r\n", LineForm::Sheet, ',', TextEncoding::Utf8, false},
      {"/t,a,b,1,,2025/01/02,03:04:05\r\n", LineForm::File, ',', TextEncoding::Utf8, false},
      {"/t,\"a\",1,,2025/01/02,03:04:05\r\n", LineForm::File, ',', TextEncoding::Utf8, false},
      {"/t\ta\t1\tR\t2025/01/02\t03:04:05\r\n", LineForm::File, '\t', TextEncoding::Utf8, false},
      {"/t\ta\t1\tR\t2025/01/02\t03:04:05\t\r\n", LineForm::Clipboard, '\t', TextEncoding::Utf8, false},
      {"\xEF\xBB\xBF/t,\"a,b\",1,,2025/01/02,03:04:05\r\n", LineForm::Sheet, ',',
       TextEncoding::Utf8Bom, false},
      {"P,N,S,A,D,T\r\n/t,\x83\x65\x83\x58\x83\x67,1,,2025/01/02,03:04:05\r\n", LineForm::Sheet, ',',
       TextEncoding::Cp932, true},
      {"/t\t\xE3\x83\x86\xff\t1\t\t2025/01/02\t03:04:05\r\n/t\t\xE3\x83\x86\xE3\x83\x86\t1\t\t2025/01/02\t03:04:06\r\n",
       LineForm::File, '\t', TextEncoding::Utf8, false},
      {"パス名\tファイル名\tサイズ\t属性\t更新日\t更新時間\r\n", LineForm::File, '\t', TextEncoding::Utf8, true},
      {"/t\ta\t1\tR\t2025/01/02\t03:04:05\r\n\r\n", LineForm::File, '\t', TextEncoding::Utf8, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const ListFormat f = DetectListFormat(c.bytes, true, "x");
    EXPECT_EQ(f.form, c.form);
    if (c.form == LineForm::File) {
      EXPECT_EQ(f.separator, c.separator);
    }
    EXPECT_EQ(f.encoding, c.encoding);
    EXPECT_EQ(f.heading, c.heading);
  }
}

TEST(ListReader, AFileThatIsNoListIsNamedWithItsLine) {
  struct Case {
    std::string bytes;
    std::string message;
  } cases[] = {
      {"name,age\r\nBob,3\r\n", "list.csv:2: not a line of a list that kova writes"},
      {"hello\n", "list.csv:1: not a line of a list that kova writes"},
      {"/t,a,1,,2025/01/02,03:04:05\r\njunk\r\njunk\r\n", "list.csv:2: not a line"},
      {std::string("PK\x03\x04", 4) + "rest", "list.csv: a workbook"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    try {
      DetectListFormat(c.bytes, true, "list.csv");
      ADD_FAILURE() << "read as a list";
    } catch (const ListReadError& e) {
      EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message);
    }
  }
}

TEST(ListReader, ALineThatIsNoRowIsCountedByItsNumber) {
  const RowsList survey({{"/top", "a"}, {"/top", "b"}, {"/top", "c"}, {"/top", "d"}});
  std::string bytes = Written(survey.rows(), {LineForm::File, ',', nullptr, TextEncoding::Utf8});
  const size_t second = bytes.find('\n') + 1;
  bytes.insert(second, "/top,broken,12,,2025/13/01,00:00:00\r\n");  // no 13th month
  bytes += "\r\n";  // and a blank line at the end, which is no trouble
  ListFile file;
  file.Write(bytes);
  OpenedList old = OpenListFile(file.path(), "old");
  auto now = SurveyAsList(survey.runs(), old.format);
  const CompareOutcome out = CompareLists(*old.rows, *now);
  EXPECT_EQ(Show(out), "");
  EXPECT_EQ(old.rows->unreadable().count, 1u);
  EXPECT_EQ(old.rows->unreadable().first_numbers, std::vector<uint64_t>{2});
}

TEST(ListReader, AListOutOfOrderIsComparedByAHashFromItsStart) {
  const RowsList survey({{"/top", "a"}, {"/top", "b"}, {"/top/s", "c"}, {"/top/t", "d"}});
  std::string bytes = Written(survey.rows(), {LineForm::File, ',', nullptr, TextEncoding::Utf8});
  // The last line first, as an editor's sort by another column might leave it.
  const size_t last = bytes.rfind('\n', bytes.size() - 2) + 1;
  bytes = bytes.substr(last) + bytes.substr(0, last);
  ListFile file;
  file.Write(bytes);
  OpenedList old = OpenListFile(file.path(), "old");
  auto now = SurveyAsList(survey.runs(), old.format);
  const CompareOutcome out = CompareLists(*old.rows, *now);
  EXPECT_TRUE(out.by_hash);
  EXPECT_EQ(out.out_of_order_line, 2u);
  EXPECT_EQ(Show(out), "");
  EXPECT_EQ(out.old_rows, 4u);
}

}  // namespace
}  // namespace kova
