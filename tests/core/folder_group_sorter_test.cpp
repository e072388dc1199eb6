// Rows ordered folder by folder while the walk goes on must come out exactly as the fill and the
// sort after the walk give them: same rows, same order, every field to the byte.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "core/folder_group_sorter.h"
#include "core/ordering.h"
#include "core/result_row.h"
#include "core/parallel.h"
#include "core/survey.h"
#include "core/survey_result.h"
#include "tests/core/fake_folder_source.h"
#include "tests/core/recording_host.h"
#include "tests/core/temp_tree.h"

namespace kova {
namespace {

using test::Dir;
using test::FakeFolderSource;
using test::File;

// Fills a table after the walk, and hands each folder's files to a sorter as the walk reads it.
class BothHost final : public SurveyHost {
 public:
  explicit BothHost(FolderGroupSorter* sorter, std::string ext = {})
      : sorter_(sorter), ext_(std::move(ext)) {}
  void ProcessMessages() override {}
  std::string ExtensionText() override { return ext_; }
  void AppendRow(const FF_Rec& rec) override { rows.AppendViews(rec); }
  void FolderListed(const FF_Rec* const* files, size_t count) override {
    ++folders_listed;
    if (sorter_ != nullptr) sorter_->Add(files, count);
  }
  RowTable rows;
  int folders_listed = 0;

 private:
  FolderGroupSorter* sorter_;
  std::string ext_;
};

std::vector<std::string> Lines(const std::vector<ResultRow>& rows) {
  std::vector<std::string> lines;
  for (const ResultRow& r : rows) lines.push_back(std::string(r.path) + "\t" + r.SubItemText());
  return lines;
}

// Names that the tertiary collation calls equal, or that sort apart only by later columns.
const std::vector<std::string> kNames = {
    "ｱ.txt", "ア.txt", "data.csv", "ｄａｔａ.csv", "a\x01" "b", "ab", "\xff.bin", "\xef\xbf\xbd.bin",
    "e\xcc\x81", "\xc3\xa9", "File", "file", "ﾃﾞｰﾀ", "データ", "10.txt", "9.txt", "a b", "a-b",
    "漢字.TXT", "かんじ.txt", "＝1+1.csv", "report.TXT", "report.txt"};

// A tree of twin folders with the twin names in each, shuffled by `seed`, and one folder of
// `big` files.
FakeFolderSource& MakeTree(FakeFolderSource& source, unsigned seed, int big) {
  std::mt19937 rng(seed);
  std::vector<test::FakeEntry> files;
  for (size_t i = 0; i < kNames.size(); ++i)
    files.push_back(File(kNames[i], static_cast<int64_t>(i % 4) * 1000));
  std::vector<test::FakeEntry> top = files;
  const char* folders[] = {"data", "ｄａｔａ", "ﾃﾞｰﾀ", "データ", "x\x01y", "xy",
                           "\xff", "\xef\xbf\xbd", "a b", "a-b"};
  for (const char* d : folders) {
    top.push_back(Dir(d));
    std::vector<test::FakeEntry> mine = files;
    if (std::string(d) == "data") mine.push_back(Dir("deeper"));
    std::shuffle(mine.begin(), mine.end(), rng);
    source.Folder(std::string("/t/") + d, mine);
  }
  source.Folder("/t/data/deeper", {File("z", 1), File("Z", 2), File("ｚ", 3)});
  top.push_back(Dir("big"));
  std::vector<test::FakeEntry> many;
  // Names alike far beyond the start of their collation keys, in a scrambled order.
  for (int i = 0; i < big; ++i)
    many.push_back(File("a long common beginning " + std::to_string((i * 7919) % big) + ".dat", i));
  source.Folder("/t/big", many);
  top.push_back(Dir("empty"));
  source.Folder("/t/empty", {});
  std::shuffle(top.begin(), top.end(), rng);
  source.Folder("/t", top);
  return source;
}

struct Case {
  unsigned threads;
  size_t big_folder;  // the sorter's threshold for leaving a folder to Order
  const char* ext;
};

class FolderGroupSorterTest : public ::testing::TestWithParam<Case> {};

TEST_P(FolderGroupSorterTest, GivesTheRowsOfTheFillAndTheSortToTheByte) {
  const Case c = GetParam();
  for (unsigned seed : {1u, 2u, 3u}) {
    FakeFolderSource source;
    MakeTree(source, seed, 300);
    FolderGroupSorter sorter(c.big_folder);
    BothHost host(&sorter, c.ext);
    Survey survey(source, host);
    sorter.SortBeside(c.threads, [&] { test::Walk(survey, "/t"); });
    host.rows.AdoptTexts(survey.TakeTexts());
    survey.SetListView();
    std::vector<ResultRow> expected = host.rows.rows();
    SortRows(expected);

    sorter.Order(3);
    // As runs of the sorter's own rows, and laid out: the same rows in the same order.
    RowRuns runs;
    ASSERT_TRUE(sorter.AddRuns(runs));
    std::vector<ResultRow> from_runs;
    runs.ForEach(0, runs.size(), [&](const ResultRow& r) { from_runs.push_back(r); });
    ASSERT_EQ(Lines(from_runs), Lines(expected)) << "seed " << seed;
    // Laid into an empty list; into room made beforehand, of the right size; and after rows
    // kept, into room of too many rows.
    std::vector<ResultRow> got;
    const ResultRow junk{"junk", "junk", 7, 0, {}};
    const ResultRow kept{"kept", "kept", 1, 0, {}};
    size_t at = 0;
    if (seed == 1) {
      sorter.Lay(got, 3);
    } else if (seed == 2) {
      got.assign(expected.size(), junk);
      sorter.Lay(got, 0, 3);
    } else {
      at = 2;
      got.assign(at + expected.size() + 5, junk);
      got[0] = got[1] = kept;
      sorter.Lay(got, at, 3);
      ASSERT_EQ(Lines(std::vector<ResultRow>(got.begin(), got.begin() + at)),
                Lines(std::vector<ResultRow>{kept, kept}));
      got.erase(got.begin(), got.begin() + at);
    }
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(Lines(got), Lines(expected)) << "seed " << seed;
    for (size_t i = 0; i < got.size(); ++i) {
      // The same record's texts, not only equal bytes: the rows view the walk's texts.
      EXPECT_EQ(got[i].name.data(), expected[i].name.data()) << i;
      EXPECT_EQ(got[i].path.data(), expected[i].path.data()) << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    ThreadsAndBigFolders, FolderGroupSorterTest,
    ::testing::Values(Case{2, FolderGroupSorter::kBigFolder, ""},
                      Case{0, FolderGroupSorter::kBigFolder, ""},  // Order sorts everything
                      Case{3, 100, ""},                            // the big folder left to Order
                      Case{1, 2, ""},                              // every folder left to Order
                      Case{2, FolderGroupSorter::kBigFolder, "txt"}),
    [](const ::testing::TestParamInfo<Case>& info) {
      const Case& c = info.param;
      return "Threads" + std::to_string(c.threads) + "_Big" + std::to_string(c.big_folder) +
             (c.ext[0] != '\0' ? std::string("_Ext") + c.ext : std::string());
    });

// Two folders of one path text (a source can hand them to the walk) are one group in the sort:
// their rows are ordered together, as the sort after the fill orders them. The sorter's rows are
// then no runs of the order, whether the two came in one batch or in two (here each is left to
// Order as a big folder): only Lay gives the list.
TEST(FolderGroupSorterTwins, TwoFoldersOfOnePathAreSortedAsOne) {
  for (size_t big_folder : {FolderGroupSorter::kBigFolder, size_t{2}}) {
    SCOPED_TRACE(big_folder);
    FF_Rec recs[4];
    const char* names[] = {"d", "b", "c", "a"};
    for (int i = 0; i < 4; ++i) {
      recs[i].Path = "/same";
      recs[i].Name = names[i];
      recs[i].Size = i;
    }
    const FF_Rec* first[] = {&recs[0], &recs[1]};
    const FF_Rec* second[] = {&recs[2], &recs[3]};
    FolderGroupSorter sorter(big_folder);
    sorter.Add(first, 2);
    sorter.Add(second, 2);
    sorter.Order(2);
    RowRuns runs;
    EXPECT_FALSE(sorter.AddRuns(runs));
    EXPECT_TRUE(runs.empty()) << "nothing added when the rows are not runs of the order";
    // After a row kept, into room made beforehand.
    std::string names_got;
    std::vector<ResultRow> got(5, ResultRow{"junk", "junk", 7, 0, {}});
    got[0].name = "kept";
    sorter.Lay(got, 1, 2);
    ASSERT_EQ(got.size(), 5u);
    for (const ResultRow& r : got) names_got += r.name;
    EXPECT_EQ(names_got, "keptabcd");
  }
}

// A survey's result, as both front ends take it: the rows of the fill in the order of the two
// passes, whatever the worker budget (none, some or many sorting threads beside the walk); laid
// out for the window or as runs of the records for kova-cli.
TEST(SurveyResultTest, HoldsTheRowsOfTheFillInTheOrderOfTheTwoPasses) {
  for (unsigned budget : {1u, 4u, 12u}) {
    SCOPED_TRACE(budget);
    SetWorkerBudget(budget);
    FakeFolderSource source;
    MakeTree(source, budget, 500);
    std::vector<ResultRow> expected;
    BothHost fill_host(nullptr);
    Survey fill_survey(source, fill_host);
    test::Walk(fill_survey, "/t");
    fill_host.rows.AdoptTexts(fill_survey.TakeTexts());
    fill_survey.SetListView();
    expected = fill_host.rows.rows();
    SortRowsByTwoPasses(expected);

    BothHost host(nullptr);
    {  // as kova-cli takes it: runs of the records, which the result now holds
      Survey survey(source, host);
      survey.SearchRunning = true;
      SurveyResult result;
      result.Walk(survey, "/t");
      result.Order(survey);
      EXPECT_EQ(survey.LiveRecords(), 0u);
      std::vector<ResultRow> got;
      result.rows().ForEach(0, result.rows().size(), [&](const ResultRow& r) { got.push_back(r); });
      EXPECT_EQ(Lines(got), Lines(expected));
    }
    {  // as the window takes it: laid into its list, the records kept by the survey's tree
      Survey survey(source, host);
      survey.SearchRunning = true;
      SurveyResult result;
      result.Walk(survey, "/t");
      TextPool texts = survey.TakeTexts();
      std::vector<ResultRow> got;
      result.LayRows(got);
      EXPECT_EQ(Lines(got), Lines(expected));
    }
  }
  SetWorkerBudget(0);
}

// The lines (as Lines) of a list read a window at a time: a window's rows live until the next.
std::vector<std::string> ListLines(const ListRows& list) {
  std::vector<std::string> lines;
  std::unique_ptr<RowWindows> windows = list.Read();
  while (const RowRuns* w = windows->Next())
    w->ForEach(0, w->size(), [&](const ResultRow& r) {
      lines.push_back(std::string(r.path) + "\t" + r.SubItemText());
    });
  return lines;
}

// Past its budget a walk writes what it has read as sorted runs to a temporary file, and the
// list is merged from them: the same rows in the same order as a list held in memory, whatever
// the budget (a run after every folder, and a folder of 10,000 files in three runs; a few runs;
// none) and the sorting threads. Twin folders (one path text, read twice) lie in different
// runs at the smallest budget and are merged by their rows. The list reads the same twice.
TEST(SurveyResultTest, ASpilledListIsTheListHeldInMemory) {
  test::TempTree temp;
  for (unsigned workers : {1u, 12u}) {
    SetWorkerBudget(workers);
    FakeFolderSource source;
    MakeTree(source, workers, 10000);
    // A folder listed twice: two folders of one path.
    std::vector<test::FakeEntry> top = source.Entries("/t");
    top.push_back(Dir("twin"));
    top.push_back(Dir("twin"));
    source.Folder("/t", top);
    source.Folder("/t/twin", {File("b"), File("a"), File("ｱ"), File("ア")});
    BothHost host(nullptr);
    std::vector<std::string> expected;
    {
      Survey survey(source, host);
      survey.SearchRunning = true;
      SurveyResult result;
      result.Walk(survey, "/t");
      result.Order(survey);
      EXPECT_FALSE(result.Spilled());
      expected = ListLines(result.list());
      ASSERT_EQ(expected.size(), 10000u + 10 * kNames.size() + kNames.size() + 3 + 8);
    }
    for (uint64_t budget : {uint64_t{1}, uint64_t{2} << 20, uint64_t{1} << 30}) {
      SCOPED_TRACE(testing::Message() << "workers " << workers << ", budget " << budget);
      Survey survey(source, host);
      survey.SearchRunning = true;
      SurveyResult result;
      result.SpillPast(budget, temp.Path());
      result.Walk(survey, "/t");
      result.Order(survey);
      EXPECT_EQ(survey.LiveRecords(), 0u);
      const SpillStats spill = result.spill_stats();
      if (budget == 1) EXPECT_GT(spill.runs, 15u);  // every folder, and the big one in parts
      if (budget == uint64_t{2} << 20) {
        EXPECT_GT(spill.runs, 1u);
        EXPECT_LT(spill.runs, 10u);
      }
      EXPECT_EQ(result.Spilled(), budget < (uint64_t{1} << 30));
      EXPECT_EQ(ListLines(result.list()), expected);
      EXPECT_EQ(ListLines(result.list()), expected) << "read again";
      if (result.Spilled()) EXPECT_EQ(spill.files, expected.size());
    }
  }
  SetWorkerBudget(0);
  EXPECT_TRUE(std::filesystem::is_empty(temp.Path())) << "the runs have no name";
}

// A host that fails at the walk's n-th call of ProcessMessages, as a window whose event
// handling runs out of memory.
class FailingHost final : public SurveyHost {
 public:
  explicit FailingHost(int fail_at) : fail_at_(fail_at) {}
  void ProcessMessages() override {
    if (++calls_ == fail_at_) throw std::bad_alloc();
  }
  std::string ExtensionText() override { return {}; }
  void AppendRow(const FF_Rec&) override {}

 private:
  int fail_at_;
  int calls_ = 0;
};

// The walk fails while sorting threads work on the folders it handed over: the failure comes
// through once they have stopped, and the result and the survey are dropped as they are, in
// either order (the sanitizer build checks that nothing reads what was released).
TEST(SurveyResultTest, AWalkThatFailsLeavesNoSorterRunning) {
  SetWorkerBudget(12);  // sorting threads beside the walk
  for (int fail_at : {1, 3, 8}) {
    for (bool result_first : {true, false}) {
      FakeFolderSource source;
      MakeTree(source, 5, 40);
      FailingHost host(fail_at);
      auto survey = std::make_unique<Survey>(source, host);
      survey->SearchRunning = true;
      auto result = std::make_unique<SurveyResult>();
      EXPECT_THROW(result->Walk(*survey, "/t"), std::bad_alloc) << fail_at;
      if (result_first) result.reset();
      survey.reset();
      result.reset();
    }
  }
  SetWorkerBudget(0);
}

}  // namespace
}  // namespace kova
