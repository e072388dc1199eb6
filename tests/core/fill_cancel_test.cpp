// The tree fill's visiting order and rows, and what a Cancel handled in a pump of the walk or of
// the fill leaves behind.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/survey.h"
#include "tests/core/fake_folder_source.h"
#include "tests/core/recording_host.h"
#include "tests/core/tree_links.h"

namespace kova::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

void ScriptExampleTree(FakeFolderSource& source) {
  source.Folder("X", {Dir("A"), File("f1"), Dir("B"), Dir("C"), File("f2")})
      .Folder("X/A", {File("a1")})
      .Folder("X/B", {File("b1")})
      .Folder("X/C", {});
}

// The links of the example tree built by hand, every record a file-like record, so that each
// visit appends a row and the rows show the visiting order itself.
TEST(Fill, VisitsRecordThenFolderLinkThenFileLink) {
  FF_Rec x, a, a1, f1, c, b, b1, f2;
  const std::pair<FF_Rec*, const char*> names[] = {{&x, "X"},   {&a, "A"},  {&a1, "a1"},
                                                   {&f1, "f1"}, {&c, "C"},  {&b, "B"},
                                                   {&b1, "b1"}, {&f2, "f2"}};
  for (auto [rec, name] : names) {
    rec->Name = name;
    rec->Path = "X";
  }
  x.FileLink = &f1;
  x.FolderLink = &a;
  a.FileLink = &a1;
  f1.FileLink = &f2;
  f1.FolderLink = &c;
  c.FileLink = &b;
  b.FileLink = &b1;

  FakeFolderSource source;
  RecordingHost host;
  Survey survey(source, host);
  survey.SearchRunning = true;
  survey.SetListView_Loop(&x);
  EXPECT_THAT(host.RowNames(), ElementsAre("X", "A", "a1", "f1", "C", "B", "b1", "f2"));
  for (size_t i = 0; i < host.Rows().size(); ++i)
    EXPECT_EQ(host.Rows()[i].after_pump, static_cast<int>(i + 1)) << "one pump before each visit";
  EXPECT_EQ(survey.FileCount, 8);
}

TEST(Fill, ExampleTreeRowsAndPumps) {
  FakeFolderSource source;
  ScriptExampleTree(source);
  RecordingHost host;
  Survey survey(source, host);
  Walk(survey, "X");
  host.Reset();
  survey.FileCount = 0;
  survey.SetListView();

  // Visits X, A, a1, f1, C, B, b1, f2: rows at the 3rd, 4th, 7th and 8th.
  EXPECT_THAT(host.RowNames(), ElementsAre("a1", "f1", "b1", "f2"));
  std::vector<int> pumps;
  for (const RecordedRow& r : host.Rows()) pumps.push_back(r.after_pump);
  EXPECT_THAT(pumps, ElementsAre(3, 4, 7, 8));
  EXPECT_EQ(host.Pumps(), 8);
  EXPECT_EQ(survey.FileCount, 4);
  EXPECT_EQ(host.Rows()[0].path, "X/A");
  EXPECT_EQ(host.Rows()[1].path, "X");
}

TEST(Fill, NothingWhenSearchRunningIsClear) {
  FakeFolderSource source;
  ScriptExampleTree(source);
  RecordingHost host;
  Survey survey(source, host);
  Walk(survey, "X");
  host.Reset();
  survey.SearchRunning = false;
  survey.SetListView();
  EXPECT_THAT(host.Rows(), IsEmpty());
  EXPECT_EQ(host.Pumps(), 0);
}

TEST(Fill, FileCountGrowsByTheRowsAppended) {
  FakeFolderSource source;
  std::vector<FakeEntry> files;
  for (int i = 0; i < 37; ++i) files.push_back(File("f" + std::to_string(i)));
  source.Folder("X", files);
  RecordingHost host;
  Survey survey(source, host);
  Walk(survey, "X");
  survey.SetListView();
  EXPECT_EQ(host.Rows().size(), 37u);
  EXPECT_EQ(survey.FileCount, 37);
}

// A Cancel handled in pump n of the fill: the rows of the visits before it stay, the visit of
// pump n appends nothing, and the open visits return without another pump.
class FillCancel : public ::testing::TestWithParam<int> {};

TEST_P(FillCancel, StopsAtTheNextVisit) {
  const int n = GetParam();
  FakeFolderSource source;
  ScriptExampleTree(source);
  RecordingHost host;
  Survey survey(source, host);
  Walk(survey, "X");
  host.Reset();
  host.CancelDuringPump(survey, n);
  survey.SetListView();

  const std::vector<std::pair<int, std::string>> all = {{3, "a1"}, {4, "f1"}, {7, "b1"}, {8, "f2"}};
  std::vector<std::string> expected;
  for (const auto& [pump, name] : all)
    if (pump < n) expected.push_back(name);
  EXPECT_THAT(host.RowNames(), ElementsAreArray(expected));
  EXPECT_EQ(survey.FileCount, static_cast<int64_t>(expected.size()));
  EXPECT_EQ(host.Pumps(), n) << "no pump after the one that cancelled";
  survey.FreeTree();
  EXPECT_EQ(survey.LiveRecords(), 0u);
}

INSTANTIATE_TEST_SUITE_P(EveryVisit, FillCancel, ::testing::Range(1, 9));

// X delivers A (holding a folder D with d1, then a1), f1, B (b1), an empty C, f2. The walk pumps
// on entering X (1), A (2), D (3), B (4) and C (5).
struct WalkCancelCase {
  int cancel_during_pump;
  std::vector<std::string> read;
  std::set<std::string> recorded;
  int pumps;
};

class WalkCancel : public ::testing::TestWithParam<WalkCancelCase> {};

TEST_P(WalkCancel, LeavesWhatWasReadAndReadsNoFurtherFolder) {
  const WalkCancelCase& c = GetParam();
  FakeFolderSource source;
  source.Folder("X", {Dir("A"), File("f1"), Dir("B"), Dir("C"), File("f2")})
      .Folder("X/A", {Dir("D"), File("a1")})
      .Folder("X/A/D", {File("d1")})
      .Folder("X/B", {File("b1")})
      .Folder("X/C", {});
  RecordingHost host;
  Survey survey(source, host);
  host.CancelDuringPump(survey, c.cancel_during_pump);
  Walk(survey, "X");

  EXPECT_THAT(source.ReadOrder(), ElementsAreArray(c.read));
  std::set<std::string> recorded;
  for (const auto& [label, links] : LinkTable(survey.RootRec))
    if (label != "Root") recorded.insert(label);
  EXPECT_EQ(recorded, c.recorded);
  EXPECT_EQ(survey.LiveRecords(), c.recorded.size());
  EXPECT_EQ(host.Pumps(), c.pumps);
  EXPECT_EQ(source.OpenNow(), 0);

  // After a Cancel the fill appends nothing; the clean-up releases everything.
  host.Reset();
  survey.SetListView();
  if (c.cancel_during_pump > 0)
    EXPECT_THAT(host.Rows(), IsEmpty());
  else
    EXPECT_EQ(host.Rows().size(), 5u);
  survey.FreeTree();
  EXPECT_EQ(survey.LiveRecords(), 0u);
}

const std::set<std::string> kTopEntries = {"A", "f1", "B", "C", "f2"};
std::set<std::string> With(std::set<std::string> s, std::initializer_list<const char*> more) {
  for (const char* m : more) s.insert(m);
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    EachFolder, WalkCancel,
    ::testing::Values(
        WalkCancelCase{1, {}, {}, 1},
        // A is not read; B and C still get their pump, and are not read either.
        WalkCancelCase{2, {"X"}, kTopEntries, 4},
        // The rest of A (a1, after D) and of X are still recorded.
        WalkCancelCase{3, {"X", "X/A"}, With(kTopEntries, {"D", "a1"}), 5},
        WalkCancelCase{4, {"X", "X/A", "X/A/D"}, With(kTopEntries, {"D", "a1", "d1"}), 5},
        WalkCancelCase{5, {"X", "X/A", "X/A/D", "X/B"},
                       With(kTopEntries, {"D", "a1", "d1", "b1"}), 5},
        WalkCancelCase{0, {"X", "X/A", "X/A/D", "X/B", "X/C"},
                       With(kTopEntries, {"D", "a1", "d1", "b1"}), 5}));

}  // namespace
}  // namespace kova::test
