// kova-cli with a memory budget its list does not fit in: the files read so far go to sorted
// runs in a temporary folder and the list is merged from them as it is written. Every form and
// encoding gives the bytes of the list held in memory.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/cli/cli_test_support.h"
#include "tests/export/zip_reader.h"

namespace {

namespace fs = std::filesystem;
using kova::cli_test::ReadFile;
using kova::cli_test::RunProgram;
using kova::cli_test::RunResult;

class KovaCliSpill : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = kova::cli_test::MakeTestRoot("kova_cli_spill_");
    fs::create_directories(root_ / "spill");
    // Names the collation calls alike, a comma, a line break, bytes that are not UTF-8, a
    // character Shift-JIS has not, and one folder of more files than the walk looks at the
    // budget after, so that it goes to several runs.
    const std::vector<std::string> names = {"ｱ.txt", "ア.txt", "a,b", "line\r\nbreak", "\xff.bin",
                                            "😀.txt", "=1+1", "File", "file", "データ"};
    const std::vector<std::string> folders = {"", "data", "ｄａｔａ", "ﾃﾞｰﾀ", "データ箱", "\xff", "a b"};
    for (const std::string& f : folders) {
      fs::create_directories(Tree() / f);
      for (const std::string& n : names) std::ofstream(Tree() / f / n) << f << n;
    }
    fs::create_directories(Tree() / "many");
    for (int i = 0; i < 6000; ++i) std::ofstream(Tree() / "many" / ("file " + std::to_string(i * 7919 % 6000)));
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path Tree() const { return root_ / "tree"; }
  RunResult Run(std::vector<std::string> args) {
    args.push_back(Tree().string());
    return RunProgram(KOVA_CLI_PATH, args, root_);
  }
  std::vector<std::string> Budget(const char* size) {
    return {"--memory", size, "--temp-dir", (root_ / "spill").string()};
  }
  fs::path root_;
};

TEST_F(KovaCliSpill, EveryFormAndEncodingGivesTheListHeldInMemory) {
  struct Case {
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {{"-f", "csv"}},          {{"-f", "csv", "-E", "cp932", "-H"}}, {{"-f", "txt", "-E", "utf-8-bom"}},
      {{"-f", "clip", "-H"}},   {{"-f", "sheet"}},                    {{"-f", "sheet", "-E", "cp932", "-H"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "-q");
    const RunResult held = Run(args);
    ASSERT_EQ(held.status, 0) << held.err;
    ASSERT_GT(std::count(held.out.begin(), held.out.end(), '\n'), 6000);
    // A run after every folder and every 4096 files; a few runs.
    for (const char* budget : {"1", "600K"}) {
      std::vector<std::string> spilled = args;
      for (const std::string& a : Budget(budget)) spilled.push_back(a);
      const RunResult r = Run(spilled);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(r.out == held.out) << testing::PrintToString(c.args) << " --memory " << budget;
      EXPECT_EQ(r.err, held.err);
    }
  }
  EXPECT_TRUE(fs::is_empty(root_ / "spill")) << "the runs have no name";
}

// A workbook is read twice from the runs (the columns are measured first): its parts are those
// of the workbook of the list in memory, but for the time it was made.
TEST_F(KovaCliSpill, AWorkbookHoldsTheCellsOfTheListHeldInMemory) {
  const fs::path held_path = root_ / "held.xlsx", spilled_path = root_ / "spilled.xlsx";
  ASSERT_EQ(Run({"-q", "-H", "-f", "xlsx", "-o", held_path.string()}).status, 0);
  std::vector<std::string> args = {"-q", "-H", "-f", "xlsx", "-o", spilled_path.string()};
  for (const std::string& a : Budget("1")) args.push_back(a);
  const RunResult r = Run(args);
  ASSERT_EQ(r.status, 0) << r.err;
  std::map<std::string, std::string> held = kova::test::ZipParts(ReadFile(held_path));
  std::map<std::string, std::string> spilled = kova::test::ZipParts(ReadFile(spilled_path));
  ASSERT_EQ(held.count("docProps/core.xml"), 1u);
  held.erase("docProps/core.xml");
  spilled.erase("docProps/core.xml");
  ASSERT_GT(held.at("xl/worksheets/sheet1.xml").size(), 6000u * 100);
  EXPECT_TRUE(held == spilled);
}

// The output inside the surveyed folder is no row, also of a list merged from runs; a
// comparison with an old list reads the runs as the survey.
TEST_F(KovaCliSpill, TheOutputIsNoRowAndAComparisonReadsTheRuns) {
  const fs::path inside = Tree() / "data" / "list.csv";
  ASSERT_EQ(Run({"-q", "-o", inside.string()}).status, 0);
  const std::string held = ReadFile(inside);
  std::vector<std::string> args = {"-q", "-o", inside.string()};
  for (const std::string& a : Budget("1")) args.push_back(a);
  ASSERT_EQ(Run(args).status, 0);
  EXPECT_TRUE(ReadFile(inside) == held);
  EXPECT_EQ(held.find("list.csv"), std::string::npos);

  const fs::path old = root_ / "old.csv";
  std::ofstream(old, std::ios::binary) << held;
  fs::remove(inside);
  std::ofstream(Tree() / "many" / "new file");
  const RunResult compared = Run({"-q", "--compare", old.string()});
  std::vector<std::string> spilled = {"-q", "--compare", old.string()};
  for (const std::string& a : Budget("1")) spilled.push_back(a);
  const RunResult r = Run(spilled);
  EXPECT_EQ(compared.status, 1) << compared.err;
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, compared.out);
  EXPECT_NE(r.out.find("new file"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, compared.err);
}

}  // namespace
