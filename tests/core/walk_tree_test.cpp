// The folder walk and the record tree it leaves: links, paths, which entries become records,
// failures of the folder source, and the release of the tree.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "core/result_row.h"
#include "core/survey.h"
#include "tests/common/failing_allocations.h"
#include "tests/core/fake_folder_source.h"
#include "tests/core/recording_host.h"
#include "tests/core/tree_links.h"

namespace kova::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

class WalkTest : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(source.OpenNow(), 0) << "every folder opened by the walk is closed again";
    EXPECT_EQ(source.Misuse(), 0);
  }
  std::vector<std::string> FillNames() {
    host.Reset();
    survey.SearchRunning = true;
    survey.SetListView();
    return host.RowNames();
  }

  FakeFolderSource source;
  RecordingHost host;
  Survey survey{source, host};
};

// X delivers a folder A holding a1, a file f1, a folder B holding b1, an empty folder C, a file f2.
TEST_F(WalkTest, ExampleTreeLinkForLink) {
  source.Folder("X", {Dir("A"), File("f1"), Dir("B"), Dir("C"), File("f2")})
      .Folder("X/A", {File("a1")})
      .Folder("X/B", {File("b1")})
      .Folder("X/C", {});
  Walk(survey, "X");

  std::map<std::string, Links> expected = {
      {"Root", {"f1", "A"}}, {"A", {"a1", "-"}}, {"f1", {"f2", "C"}}, {"C", {"B", "-"}},
      {"B", {"b1", "-"}},    {"a1", {"-", "-"}}, {"b1", {"-", "-"}}, {"f2", {"-", "-"}}};
  EXPECT_EQ(LinkTable(survey.RootRec), expected);
  EXPECT_EQ(survey.LiveRecords(), 7u);
  EXPECT_THAT(source.ReadOrder(), ElementsAre("X", "X/A", "X/B", "X/C"));
  EXPECT_EQ(host.Pumps(), 4) << "one pump per folder entered";
}

// The same entries in another order: A, then B, then f1.
TEST_F(WalkTest, ExampleTreeFoldersBeforeFile) {
  source.Folder("X", {Dir("A"), Dir("B"), File("f1")})
      .Folder("X/A", {File("a1")})
      .Folder("X/B", {File("b1")});
  Walk(survey, "X");

  std::map<std::string, Links> expected = {{"Root", {"f1", "B"}}, {"B", {"b1", "-"}},
                                           {"b1", {"-", "A"}},    {"A", {"a1", "-"}},
                                           {"a1", {"-", "-"}},    {"f1", {"-", "-"}}};
  EXPECT_EQ(LinkTable(survey.RootRec), expected);
}

TEST_F(WalkTest, RecordFieldsAndPaths) {
  LocalStamp when{1997, 3, 9, 14, 5, 7};
  source.Folder("/data", {{"report.csv", 0x21, 1234567, when}, {"old", 0x10, 4096, when}})
      .Folder("/data/old", {{"x.bin", 0, 5'000'000'000LL, when}});
  Walk(survey, "/data");

  const FF_Rec* file = survey.RootRec.FileLink;
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Path, "/data");
  EXPECT_EQ(file->Name, "report.csv");
  EXPECT_EQ(file->Size, 1234567);
  EXPECT_EQ(file->Attr, 0x21u) << "a file keeps its bits as delivered";
  EXPECT_EQ(ToString(file->DateText()), "1997/03/09");
  EXPECT_EQ(ToString(file->TimeText()), "14:05:07");

  const FF_Rec* folder = file->FolderLink;
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(folder->Path, "/data/old");
  EXPECT_EQ(folder->Name, "");
  EXPECT_EQ(folder->Size, 4096);
  EXPECT_EQ(folder->Attr, 16u);
  ASSERT_NE(folder->FileLink, nullptr);
  EXPECT_EQ(folder->FileLink->Path, "/data/old");
  EXPECT_EQ(folder->FileLink->Size, 5'000'000'000LL) << "sizes are not cut to 32 bits";
}

// A root ends in "/" already: its files keep "/" as their path and no "//" is made.
TEST_F(WalkTest, VolumeRootJoinsWithoutSecondSeparator) {
  source.Folder("/", {File("boot.txt"), Dir("projects")}).Folder("/projects", {File("notes")});
  Walk(survey, "/");

  EXPECT_EQ(LinkTable(survey.RootRec).at("Root").file_link, "boot.txt");
  EXPECT_EQ(survey.RootRec.FileLink->Path, "/");
  const FF_Rec* projects = survey.RootRec.FileLink->FolderLink;
  ASSERT_NE(projects, nullptr);
  EXPECT_EQ(projects->Path, "/projects");
  ASSERT_NE(projects->FileLink, nullptr);
  EXPECT_EQ(projects->FileLink->Path, "/projects");
}

// Every directory is entered, whatever further bits it has, and never becomes a row.
TEST_F(WalkTest, FoldersWithFurtherBitsAreEntered) {
  source.Folder("X", {Dir("ro", 17), Dir(".hid", 18), Dir("sys", 20), Dir("arc", 48)})
      .Folder("X/ro", {File("in-ro")})
      .Folder("X/.hid", {File("in-hid")})
      .Folder("X/sys", {File("in-sys")})
      .Folder("X/arc", {File("in-arc")});
  Walk(survey, "X");

  EXPECT_THAT(source.ReadOrder(), ElementsAre("X", "X/ro", "X/.hid", "X/sys", "X/arc"));
  int folders = 0;
  std::vector<const FF_Rec*> todo{survey.RootRec.FileLink, survey.RootRec.FolderLink};
  while (!todo.empty()) {
    const FF_Rec* r = todo.back();
    todo.pop_back();
    if (r == nullptr) continue;
    if (r->Name.empty()) {
      ++folders;
      EXPECT_EQ(r->Attr, 16u) << r->Path;
    }
    todo.push_back(r->FileLink);
    todo.push_back(r->FolderLink);
  }
  EXPECT_EQ(folders, 4);
  EXPECT_THAT(FillNames(), UnorderedElementsAre("in-ro", "in-hid", "in-sys", "in-arc"));
  EXPECT_EQ(survey.FileCount, 4);
}

TEST_F(WalkTest, DotEntriesOfFoldersAreSkipped) {
  source.Folder("X", {Dir(".", 16), Dir("..", 16), Dir(".", 18), Dir("..", 19), File("f")});
  Walk(survey, "X");
  EXPECT_THAT(source.ReadOrder(), ElementsAre("X")) << "neither \".\" nor \"..\" is entered";
  EXPECT_EQ(survey.UnreadableFolders(), 0u);
  EXPECT_EQ(survey.LiveRecords(), 1u);
}

// A source that delivers "." or ".." as files: no row, not counted.
TEST_F(WalkTest, DotNamedFileRecordsMakeNoRow) {
  source.Folder("X", {File("."), File(".."), File("..."), File(".a")});
  Walk(survey, "X");
  EXPECT_THAT(FillNames(), UnorderedElementsAre("...", ".a"));
  EXPECT_EQ(survey.FileCount, 2);
}

TEST_F(WalkTest, ExtensionFilterDropsFilesOnly) {
  RecordingHost txt_host("TXT");
  Survey s(source, txt_host);
  source.Folder("X", {File("readme.txt"), File("OLD.Txt"), File("notetxt"), File("a.tx"),
                      File(".txt"), Dir("sub.doc")})
      .Folder("X/sub.doc", {File("inner.TXT"), File("other.doc")});
  Walk(s, "X");
  s.SearchRunning = true;
  s.SetListView();
  EXPECT_THAT(txt_host.RowNames(),
              UnorderedElementsAre("readme.txt", "OLD.Txt", "notetxt", "inner.TXT"));
  EXPECT_THAT(source.ReadOrder(), ElementsAre("X", "X/sub.doc"));
}

TEST_F(WalkTest, EmptySearchedFolderLeavesNoLinks) {
  source.Folder("X", {});
  Walk(survey, "X");
  EXPECT_EQ(survey.RootRec.FileLink, nullptr);
  EXPECT_EQ(survey.RootRec.FolderLink, nullptr);
  EXPECT_EQ(survey.LiveRecords(), 0u);
  EXPECT_THAT(FillNames(), IsEmpty());
  EXPECT_EQ(host.Pumps(), 0) << "an empty tree is not visited";
}

TEST_F(WalkTest, UnreadableSearchedFolderLeavesNoLinks) {
  source.FailOpen("X");
  Walk(survey, "X");
  EXPECT_EQ(survey.RootRec.FileLink, nullptr);
  EXPECT_EQ(survey.RootRec.FolderLink, nullptr);
  EXPECT_THAT(source.ReadOrder(), IsEmpty());
  EXPECT_EQ(host.Pumps(), 1);
}

TEST_F(WalkTest, UnreadableSubFolderKeepsItsRecordAndIsCounted) {
  source.Folder("X", {Dir("locked"), File("f1"), Dir("B")})
      .FailOpen("X/locked")
      .Folder("X/B", {File("b1"), File("b2"), File("b3")})
      .BreakAfter("X/B", 2);
  Walk(survey, "X");

  auto links = LinkTable(survey.RootRec);
  EXPECT_EQ(links.at("locked"), (Links{"-", "-"})) << "no children, but still in the tree";
  EXPECT_THAT(FillNames(), UnorderedElementsAre("f1", "b1", "b2"));
  EXPECT_EQ(survey.UnreadableFolders(), 2u);
  // Each skipped folder is named with the reason, in the order the walk met them.
  ASSERT_EQ(source.SkippedFolders().size(), 2u);
  EXPECT_EQ(source.SkippedFolders()[0].path, "X/locked");
  EXPECT_EQ(source.SkippedFolders()[0].error, EACCES);
  EXPECT_EQ(source.SkippedFolders()[1].path, "X/B");
  EXPECT_EQ(source.SkippedFolders()[1].error, EIO);
}

TEST_F(WalkTest, FreeTreeReleasesEveryRecordAndMayRunTwice) {
  source.Folder("X", {Dir("A"), File("f1"), Dir("B"), Dir("C"), File("f2")})
      .Folder("X/A", {File("a1")})
      .Folder("X/B", {File("b1")})
      .Folder("X/C", {});
  Walk(survey, "X");
  ASSERT_EQ(survey.LiveRecords(), 7u);

  survey.FreeTree();
  EXPECT_EQ(survey.LiveRecords(), 0u);
  EXPECT_EQ(survey.RootRec.FileLink, nullptr);
  EXPECT_EQ(survey.RootRec.FolderLink, nullptr);
  EXPECT_EQ(survey.RootRec.Path, "X") << "RootRec's own texts stay";
  survey.FreeTree();
  EXPECT_EQ(survey.LiveRecords(), 0u);
  EXPECT_EQ(survey.RootRec.Path, "X");
}

// Releasing needs no memory: it runs in the survey's destructor, and after a search that ran out
// of memory. Both ways of release: the whole pool at once, and the visit of each record (a walk
// below a record of its own); each after the texts went with the rows, as they do after a search.
TEST_F(WalkTest, ReleasingTheTreeNeedsNoMemory) {
  auto tree = [](FakeFolderSource& s) {
    s.Folder("X", {Dir("A"), File("f1"), Dir("B"), Dir("C"), File("f2")})
        .Folder("X/A", {File("a1"), Dir("D")})
        .Folder("X/A/D", {File("d1"), File("d2")})
        .Folder("X/B", {File("b1")})
        .Folder("X/C", {});
  };
  tree(source);
  Walk(survey, "X");
  ASSERT_EQ(survey.LiveRecords(), 10u);
  TextPool rows_texts = survey.TakeTexts();
  {
    FailingAllocations no_memory;
    survey.FreeTree();
    EXPECT_EQ(survey.LiveRecords(), 0u);
    EXPECT_EQ(survey.RootRec.Path, "X") << "RootRec's own texts stay";
    survey.FreeTree();
    EXPECT_EQ(no_memory.Refused(), 0u);
  }

  FakeFolderSource other;
  tree(other);
  RecordingHost other_host;
  auto outside = std::make_unique<Survey>(other, other_host);
  Walk(*outside, "X");
  // A walk below a record of its own, as a caller may: then only a visit finds the records.
  FF_Rec* holder = outside->RootRec.FolderLink;  // A
  ASSERT_NE(holder, nullptr);
  other.Folder("elsewhere", {File("e1"), Dir("E")}).Folder("elsewhere/E", {File("e2")});
  outside->SetPtr("elsewhere", holder);
  ASSERT_EQ(outside->LiveRecords(), 13u);
  TextPool other_texts = outside->TakeTexts();
  {
    FailingAllocations no_memory;
    outside->FreeTree();
    EXPECT_EQ(outside->LiveRecords(), 0u);
    outside.reset();
    EXPECT_EQ(no_memory.Refused(), 0u);
  }
  EXPECT_EQ(other.OpenNow(), 0);
}

// Trees hanging from only one of RootRec's links, and DisposeNode of one subtree.
TEST_F(WalkTest, DisposeNodeReleasesExactlyWhatItReaches) {
  source.Folder("X", {Dir("A"), File("f1"), Dir("B"), Dir("C"), File("f2")})
      .Folder("X/A", {File("a1")})
      .Folder("X/B", {File("b1")})
      .Folder("X/C", {})
      .Folder("Y", {Dir("P"), Dir("Q")})
      .Folder("Y/P", {})
      .Folder("Y/Q", {Dir("R")})
      .Folder("Y/Q/R", {})
      .Folder("Z", {File("z1"), File("z2"), File("z3")});
  Walk(survey, "X");
  survey.DisposeNode(survey.RootRec.FileLink);  // f1, f2, C, B, b1
  survey.RootRec.FileLink = nullptr;
  EXPECT_EQ(survey.LiveRecords(), 2u);
  EXPECT_EQ(CountRecords(survey.RootRec), 2u);
  survey.FreeTree();
  EXPECT_EQ(survey.LiveRecords(), 0u);

  for (const char* folder : {"Y", "Z"}) {
    Walk(survey, folder);
    EXPECT_EQ(survey.LiveRecords(), CountRecords(survey.RootRec)) << folder;
    EXPECT_GT(survey.LiveRecords(), 0u);
    survey.FreeTree();
    EXPECT_EQ(survey.LiveRecords(), 0u) << folder;
  }
}

TEST_F(WalkTest, SecondSearchOnTheSameSurveyGivesTheSameTree) {
  source.Folder("X", {Dir("A"), File("f1"), Dir("B"), Dir("C"), File("f2")})
      .Folder("X/A", {File("a1")})
      .Folder("X/B", {File("b1")})
      .Folder("X/C", {});
  Walk(survey, "X");
  auto first = LinkTable(survey.RootRec);
  auto first_rows = FillNames();
  Walk(survey, "X");
  EXPECT_EQ(LinkTable(survey.RootRec), first);
  EXPECT_EQ(FillNames(), first_rows);
  EXPECT_EQ(survey.LiveRecords(), 7u);
}

// A host that keeps its rows in a RowTable, as the window's list does.
class TableHost final : public SurveyHost {
 public:
  void ProcessMessages() override {}
  std::string ExtensionText() override { return {}; }
  void AppendRow(const FF_Rec& rec) override { rows.Append(rec); }
  RowTable rows;
};

TEST(WalkRows, RowsOutliveTheTree) {
  FakeFolderSource source;
  source.Folder("/a fairly long folder name", {File("first file with a long name", 10)})
      .Folder("/another fairly long folder", {File("second file with a long name", 20)});
  TableHost host;
  Survey survey(source, host);
  Walk(survey, "/a fairly long folder name");
  survey.SetListView();
  survey.FreeTree();
  // A second search reuses the record and text storage; the first rows must not change.
  Walk(survey, "/another fairly long folder");
  survey.FreeTree();
  ASSERT_EQ(host.rows.size(), 1u);
  EXPECT_EQ(host.rows[0].path, "/a fairly long folder name");
  EXPECT_EQ(host.rows[0].name, "first file with a long name");
  EXPECT_EQ(host.rows[0].size, 10);
}

// The caller's path text may be a temporary: the records keep their own copy.
TEST(WalkRows, WalkedPathNeedNotOutliveTheCall) {
  const std::string folder = "/a folder whose name is longer than a short string";
  FakeFolderSource source;
  source.Folder(folder, {File("f")});
  RecordingHost host;
  Survey survey(source, host);
  survey.PrepareRoot(folder);
  survey.SearchRunning = true;
  survey.SetPtr(std::string(folder), &survey.RootRec);
  std::string overwrite(folder.size(), 'x');  // likely to take the freed block
  survey.SetListView();
  ASSERT_EQ(host.Rows().size(), 1u);
  EXPECT_EQ(host.Rows()[0].path, folder);
}

}  // namespace
}  // namespace kova::test
