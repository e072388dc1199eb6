/*
 * Writes short lists of rows with WriteWorkbook and searches the XML of the resulting zip file for
 * exact fragments. Write gathers the bytes handed to the callback in a string, ZipParts unpacks
 * that string into parts by name, and Has looks for a fragment in one part. The later tests watch
 * what surrounds the writing instead: names left in the temporary folder, open descriptors, and
 * whether bytes were handed on before an error. They depend on TMPDIR being set before
 * WriteWorkbook is called, and the file size limit is set in a forked child so that it cannot
 * reach the other tests.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "core/result_row.h"
#include "export/workbook_writer.h"
#include "tests/core/temp_tree.h"
#include "zip_reader.h"

namespace kova {
namespace {

using test::ZipParts;

// In the order of the columns A to F: the first text is looked for in A1, and the six of them give
// the F in the filter ranges.
const HeadingTexts kHeads = {"パス名", "ファイル名", "サイズ", "属性", "更新日", "更新時間"};

// TMPDIR set to a folder of the test's own for its lifetime.
class TemporaryFolderOfTheTest {
 public:
  TemporaryFolderOfTheTest() {
    // The text is copied because the setenv that follows may invalidate the pointer from getenv.
    // had_ tells a variable that was set but empty from one that was not set at all.
    if (const char* old = std::getenv("TMPDIR")) old_ = old, had_ = true;
    setenv("TMPDIR", tree.Path().c_str(), 1);
  }
  // Runs also when a test leaves early through an ASSERT or an exception. The member tree is
  // destroyed after this body, so TMPDIR no longer names the folder by then.
  ~TemporaryFolderOfTheTest() {
    if (had_) setenv("TMPDIR", old_.c_str(), 1);
    else unsetenv("TMPDIR");
  }
  // Counts names, so a file that was unlinked while still open does not show here; OpenDescriptors
  // is the check for those.
  size_t Entries() const {
    size_t n = 0;
    if (DIR* d = opendir(tree.Path().c_str())) {
      while (dirent* e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") ++n;
      closedir(d);
    }
    return n;
  }
  test::TempTree tree;

 private:
  std::string old_;
  bool had_ = false;
};

// The callback may be called with the workbook in several pieces, so they are appended in the
// order they come. If WriteWorkbook throws, *stats keeps its old value.
std::string Write(const RowTable& t, const WorkbookLayout& layout, WorkbookStats* stats = nullptr) {
  std::string out;
  const WorkbookStats s =
      WriteWorkbook(RowRuns(t.rows()), layout, [&](std::string_view b) { out.append(b); });
  if (stats != nullptr) *stats = s;
  return out;
}

// The count takes in "." and ".." and the descriptor opendir itself holds. That surplus is the
// same in each call, so the result is good for comparing two calls, not as a number of its own.
size_t OpenDescriptors() {
  size_t n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d) != nullptr) ++n;
    closedir(d);
  }
  return n;
}

bool Has(const std::string& xml, const std::string& what) {
  return xml.find(what) != std::string::npos;
}

TEST(WriteWorkbook, GivesEachCellItsTypeAndNoFormula) {
  RowTable t;
  // With the heading in row 1 this is row 2 of the sheet. 18:00 is 18/24 of a day, hence the 0.75
  // expected in F2.
  t.Append("/データ", "=1+1", 5, 0, LocalStamp{2024, 12, 31, 18, 0, 0});
  t.Append("/データ", "0012", 12, kAttrReadOnly | kAttrHidden, LocalStamp{1970, 1, 1, 12, 0, 0});
  t.Append("/d", "old", 1'000'000'000'000'000, 0, LocalStamp{1899, 5, 5, 10, 0, 0});
  WorkbookLayout layout;
  layout.heading = &kHeads;
  const auto parts = ZipParts(Write(t, layout));
  const std::string& sheet = parts.at("xl/worksheets/sheet1.xml");
  // Both spellings are needed: a bare "<f" would also match other elements, such as <fonts> or
  // <fills> in the styles.
  for (const auto& [name, xml] : parts) EXPECT_FALSE(Has(xml, "<f>") || Has(xml, "<f ")) << name;

  // Whole cells are compared, so a number written as text, or the reverse, is noticed. The s
  // attribute is an index into the cell styles; a cell without it takes the default style.
  const char* const cells[] = {
      "<c r=\"A1\" s=\"1\" t=\"inlineStr\"><is><t>パス名</t></is></c>",  // bold
      "<c r=\"A2\" t=\"inlineStr\"><is><t>/データ</t></is></c>",
      "<c r=\"B2\" t=\"inlineStr\"><is><t>=1+1</t></is></c>",
      "<c r=\"B3\" t=\"inlineStr\"><is><t>0012</t></is></c>",
      "<c r=\"C3\" s=\"2\"><v>12</v></c>",
      "<c r=\"D3\" t=\"inlineStr\"><is><t>RH</t></is></c>",
      "<c r=\"E2\" s=\"3\"><v>45657</v></c>",
      "<c r=\"F2\" s=\"4\"><v>0.75</v></c>",
      "<c r=\"E3\" s=\"3\"><v>25569</v></c>",
      "<c r=\"F3\" s=\"4\"><v>0.5</v></c>",
      // A size of 16 digits and a date before 1900 are texts.
      "<c r=\"C4\" t=\"inlineStr\"><is><t>1000000000000000</t></is></c>",
      "<c r=\"E4\" t=\"inlineStr\"><is><t>1899/05/05</t></is></c>",
  };
  for (const char* cell : cells) EXPECT_TRUE(Has(sheet, cell)) << cell;
  EXPECT_FALSE(Has(sheet, "r=\"D2\""));  // no attributes: an empty cell

  // The styles the cells name: bold, then the number formats of size, date and time.
  const std::string& styles = parts.at("xl/styles.xml");
  EXPECT_TRUE(Has(styles, "formatCode=\"yyyy/mm/dd\""));
  EXPECT_TRUE(Has(styles, "formatCode=\"hh:mm:ss\""));
  EXPECT_TRUE(Has(styles, "<b/>"));
  // The heading row stays in view and carries the filter.
  EXPECT_TRUE(Has(sheet, "<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" "
                         "state=\"frozen\"/>"));
  // The range covers the heading row and the three rows of the list, 1 + 3 = 4.
  EXPECT_TRUE(Has(sheet, "<autoFilter ref=\"A1:F4\"/>"));
}

TEST(WriteWorkbook, WithoutHeadingHasNoHeadingRowFreezeOrFilter) {
  RowTable t;
  t.Append("/d", "a", 1, 0, LocalStamp{2024, 1, 1, 0, 0, 0});
  // A default layout has no heading, so the list itself starts in row 1.
  const auto parts = ZipParts(Write(t, {}));
  const std::string& sheet = parts.at("xl/worksheets/sheet1.xml");
  EXPECT_TRUE(Has(sheet, "<c r=\"A1\" t=\"inlineStr\"><is><t>/d</t></is></c>"));
  EXPECT_FALSE(Has(sheet, "<pane"));
  EXPECT_FALSE(Has(sheet, "autoFilter"));
}

TEST(WriteWorkbook, GoesOnInANewSheetWithTheHeadingRowAgain) {
  RowTable t;
  for (int i = 0; i < 7; ++i) t.Append("/d", "f" + std::to_string(i), i, 0, LocalStamp{2024, 1, 1, 0, 0, 0});
  WorkbookLayout layout;
  layout.heading = &kHeads;
  layout.rows_per_sheet = 4;  // the heading row and three of the list
  WorkbookStats stats;
  const auto parts = ZipParts(Write(t, layout, &stats));
  EXPECT_EQ(stats.sheets, 3u);
  EXPECT_EQ(stats.rows, 7u);
  // Three list rows fit beside the heading, so seven rows split into 3, 3 and 1. The sheets start
  // with f0, f3 and f6, and the last filter ends in row 2.
  const char* firsts[] = {"f0", "f3", "f6"};
  const char* filters[] = {"A1:F4", "A1:F4", "A1:F2"};
  for (int s = 0; s < 3; ++s) {
    SCOPED_TRACE(s);
    const std::string& sheet = parts.at("xl/worksheets/sheet" + std::to_string(s + 1) + ".xml");
    EXPECT_TRUE(Has(sheet, "<c r=\"A1\" s=\"1\" t=\"inlineStr\"><is><t>パス名</t></is></c>"));
    EXPECT_TRUE(Has(sheet, std::string("<c r=\"B2\" t=\"inlineStr\"><is><t>") + firsts[s]));
    EXPECT_TRUE(Has(sheet, std::string("<autoFilter ref=\"") + filters[s] + "\"/>"));
    EXPECT_FALSE(Has(sheet, "r=\"A5\""));
  }
  EXPECT_EQ(parts.count("xl/worksheets/sheet4.xml"), 0u);

  // Without the heading row a sheet holds one row of the list more.
  layout.heading = nullptr;
  // Now four list rows fit on a sheet, so seven split into 4 and 3, and f4 opens the second sheet
  // in row 1.
  const auto plain = ZipParts(Write(t, layout, &stats));
  EXPECT_EQ(stats.sheets, 2u);
  EXPECT_TRUE(Has(plain.at("xl/worksheets/sheet2.xml"), "<c r=\"B1\" t=\"inlineStr\"><is><t>f4"));
}

TEST(WriteWorkbook, AnEmptyListGetsOneSheet) {
  RowTable t;
  WorkbookLayout layout;
  layout.heading = &kHeads;
  WorkbookStats stats;
  const auto parts = ZipParts(Write(t, layout, &stats));
  EXPECT_EQ(stats.sheets, 1u);
  // The text of the last column shows that the heading row is written whole even with no rows
  // below it.
  EXPECT_TRUE(Has(parts.at("xl/worksheets/sheet1.xml"), "<t>更新時間</t>"));
}

TEST(WriteWorkbook, CountsTheRowsWhoseTextsHadToChange) {
  RowTable t;
  const LocalStamp st = LocalStamp{2024, 1, 1, 0, 0, 0};
  t.Append("/d", "plain", 1, 0, st);
  t.Append("/d", std::string("bad\xff", 4), 1, 0, st);
  t.Append("/d", "c\x01trl", 1, 0, st);
  t.Append("/d", "_x0041_", 1, 0, st);
  t.Append(std::string("/bad\xfe"), "x", 1, 0, st);
  t.Append(std::string("/bad\xfe"), "y", 1, 0, st);  // the same changed folder: counted again
  HeadingTexts heads = kHeads;
  heads[0] = "パス\x02名";
  WorkbookLayout layout;
  layout.heading = &heads;
  layout.rows_per_sheet = 4;  // the heading row on three sheets, counted once
  WorkbookStats stats;
  const auto parts = ZipParts(Write(t, layout, &stats));
  // Five of the six list rows change, all but "plain", and the heading row adds one.
  EXPECT_EQ(stats.changed_rows, 6u);
  const std::string& sheet = parts.at("xl/worksheets/sheet1.xml");
  EXPECT_TRUE(Has(sheet, "<t>パス_x0002_名</t>"));
  EXPECT_TRUE(Has(sheet, "<t>bad\xEF\xBF\xBD</t>"));
  EXPECT_TRUE(Has(sheet, "<t>c_x0001_trl</t>"));
  // Three list rows go on a sheet, so the fourth one appended opens the second sheet.
  EXPECT_TRUE(Has(parts.at("xl/worksheets/sheet2.xml"), "<t>_x005F_x0041_</t>"));
}

TEST(WriteWorkbook, NamesTheFolderAndTheProgramInTheDocumentProperties) {
  RowTable t;
  WorkbookLayout layout;
  layout.folder = "/home/利用者/資料 & <控え>";
  layout.program = "ザンテル 1.05";
  const auto parts = ZipParts(Write(t, layout));
  const std::string& core = parts.at("docProps/core.xml");
  // The folder is put into XML, so its &, < and > must come out as entities or the part would not
  // parse.
  EXPECT_TRUE(Has(core, "<dc:title>/home/利用者/資料 &amp; &lt;控え&gt;</dc:title>")) << core;
  EXPECT_TRUE(Has(core, "<dc:description>ザンテル 1.05</dc:description>")) << core;
}

// Finds a <col> element that covers this one column alone. Without one it gives -1, which fails
// the lower bounds tested below. stod stops at the closing quote.
double WidthOfColumn(const std::string& sheet, int column) {
  const std::string key = "<col min=\"" + std::to_string(column) + "\" max=\"" +
                          std::to_string(column) + "\" width=\"";
  const size_t at = sheet.find(key);
  if (at == std::string::npos) return -1;
  return std::stod(sheet.substr(at + key.size()));
}

TEST(WriteWorkbook, FitsTheColumnsToTheirTexts) {
  RowTable t;
  const LocalStamp st = LocalStamp{2024, 1, 1, 0, 0, 0};
  t.Append("/漢字漢字漢字漢字漢字", "a-rather-long-file-name-of-40-characters", 1234567, 0, st);
  t.Append("/d", "x", 1, 0, st);
  const std::string sheet = ZipParts(Write(t, {})).at("xl/worksheets/sheet1.xml");
  EXPECT_GE(WidthOfColumn(sheet, 1), 21);  // "/" and ten wide characters
  // The upper bounds leave less than three columns of padding, so a width counted in UTF-8 bytes,
  // 31 here, would fail.
  EXPECT_LT(WidthOfColumn(sheet, 1), 24);
  EXPECT_GE(WidthOfColumn(sheet, 2), 40);
  EXPECT_LT(WidthOfColumn(sheet, 2), 43);
  EXPECT_GE(WidthOfColumn(sheet, 3), 7);
  EXPECT_GE(WidthOfColumn(sheet, 5), 10);  // yyyy/mm/dd
  EXPECT_GE(WidthOfColumn(sheet, 6), 8);   // hh:mm:ss

  // The format's widest column for a path too long for one.
  RowTable wide;
  wide.Append("/" + std::string(400, 'p'), "x", 1, 0, st);
  // The path needs 401 columns and is held at the limit. The fraction is 91/128, which a double
  // holds exactly, so comparing with EXPECT_EQ is sound.
  EXPECT_EQ(WidthOfColumn(ZipParts(Write(wide, {})).at("xl/worksheets/sheet1.xml"), 1),
            255.7109375);
}

TEST(WriteWorkbook, LeavesNothingInTheTemporaryFolder) {
  TemporaryFolderOfTheTest tmp;
  RowTable t;
  for (int i = 0; i < 10000; ++i) t.Append("/d", "f" + std::to_string(i), i, 0, LocalStamp{2024, 1, 1, 0, 0, 0});
  // While the finished workbook is handed on, and after: no name of it or of the library's
  // temporary files in the folder, and no descriptor of them left open.
  const size_t descriptors = OpenDescriptors();
  // Starts at the largest value so that a callback that is never called fails the check for 0.
  size_t seen_while_handing_on = SIZE_MAX;
  WriteWorkbook(RowRuns(t.rows()), {}, [&](std::string_view) {
    seen_while_handing_on = std::min(seen_while_handing_on, tmp.Entries());
  });
  EXPECT_EQ(seen_while_handing_on, 0u);
  EXPECT_EQ(tmp.Entries(), 0u);
  EXPECT_EQ(OpenDescriptors(), descriptors);

  // Stopped half-way: nothing handed on, nothing left.
  struct Stop {};
  WorkbookLayout layout;
  int calls = 0;
  // Throwing at the second call stops the work after it has begun. The list must be long enough
  // for on_rows to be called twice.
  layout.on_rows = [&] {
    if (++calls == 2) throw Stop{};
  };
  bool handed_on = false;
  // Expects the type Stop itself, so an exception from on_rows must come out unchanged, not
  // wrapped in another.
  EXPECT_THROW(WriteWorkbook(RowRuns(t.rows()), layout, [&](std::string_view) { handed_on = true; }),
               Stop);
  EXPECT_FALSE(handed_on);
  EXPECT_EQ(tmp.Entries(), 0u);
  EXPECT_EQ(OpenDescriptors(), descriptors);
}

TEST(WriteWorkbook, AMissingTemporaryFolderIsNamedInTheError) {
  TemporaryFolderOfTheTest tmp;
  // Replaces the value set by tmp with a folder that was never made. The destructor still restores
  // the value from before the test.
  setenv("TMPDIR", (tmp.tree.Path() + "/gone").c_str(), 1);
  RowTable t;
  bool handed_on = false;
  try {
    WriteWorkbook(RowRuns(t.rows()), {}, [&](std::string_view) { handed_on = true; });
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_TRUE(Has(e.what(), tmp.tree.Path() + "/gone")) << e.what();
  }
  EXPECT_FALSE(handed_on);
}

// The library writes the rows to temporary files without looking whether the writes succeed; a
// full disk there must not give a workbook that lacks rows. A file size limit stands for the full
// disk, in a child of its own: its temporary files pass the limit, the compressed workbook not.
TEST(WriteWorkbook, ATemporaryFileThatCouldNotBeWrittenIsAFailure) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The default action of SIGXFSZ would kill the child at the limit; ignored, the write fails
    // with EFBIG instead.
    signal(SIGXFSZ, SIG_IGN);
    RowTable t;
    for (int i = 0; i < 40000; ++i)
      t.Append("/some/folder/of/the/list", "file-" + std::to_string(i) + ".txt", i, 0,
               LocalStamp{2024, 1, 1, 0, 0, 0});
    // 2 << 20 is 2 MiB, for both the soft and the hard limit, and applies to each file the child
    // writes.
    const rlimit limit{2 << 20, 2 << 20};
    setrlimit(RLIMIT_FSIZE, &limit);
    bool handed_on = false;
    int status = 1;  // written as if whole
    try {
      WriteWorkbook(RowRuns(t.rows()), {}, [&](std::string_view) { handed_on = true; });
    } catch (const std::runtime_error& e) {
      status = Has(e.what(), "temporary files could not be written") ? 0 : 2;
    }
    // _exit skips the exit handlers and stream buffers copied from the parent, so the test
    // program's output is not written twice. Bytes handed on outrank the other results.
    _exit(handed_on ? 3 : status);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // False when a signal ended the child, as after an exception that is no runtime_error, since
  // that one is not caught.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: reported as written, 2: another error, 3: handed on";
}

}  // namespace
}  // namespace kova
