// The same tree always gives the same list: whatever order the file system delivers the entries
// in, the sorted rows are the same to the byte, also where names and folders differ only in what
// the tertiary collation ignores (widths, kana forms, ignorable characters, invalid bytes).

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/ordering.h"
#include "core/result_row.h"
#include "core/survey.h"
#include "tests/core/fake_folder_source.h"

namespace kova {
namespace {

using test::Dir;
using test::FakeEntry;
using test::FakeFolderSource;
using test::File;

class TableHost final : public SurveyHost {
 public:
  void ProcessMessages() override {}
  std::string ExtensionText() override { return {}; }
  void AppendRow(const FF_Rec& rec) override { rows.Append(rec); }
  RowTable rows;
};

// Each folder of the tree with its entries in a canonical order.
struct TreeFolder {
  std::string path;
  std::vector<FakeEntry> entries;
};

std::vector<TreeFolder> TwinTree() {
  const std::vector<std::string> twin_names = {
      "ｱ.txt", "ア.txt", "data.csv", "ｄａｔａ.csv", "a\x01" "b", "ab", "\xff.bin",
      "\xef\xbf\xbd.bin", "e\xcc\x81", "\xc3\xa9", "File", "file", "ﾃﾞｰﾀ", "データ"};
  std::vector<FakeEntry> files;
  for (size_t i = 0; i < twin_names.size(); ++i)
    files.push_back(File(twin_names[i], static_cast<int64_t>(i % 3)));
  std::vector<TreeFolder> tree;
  std::vector<FakeEntry> top = files;
  for (const char* d : {"data", "ｄａｔａ", "ﾃﾞｰﾀ", "データ", "x\x01y", "xy", "\xff", "\xef\xbf\xbd"}) {
    top.push_back(Dir(d));
    tree.push_back({std::string("/t/") + d, files});
  }
  tree.insert(tree.begin(), {"/t", top});
  return tree;
}

// Walks, fills and sorts the tree with every folder's entries shuffled by `seed` (0: as given);
// the rows as the lines of a file, every field's bytes included.
std::vector<std::string> SortedLines(const std::vector<TreeFolder>& tree, unsigned seed) {
  FakeFolderSource source;
  std::mt19937 rng(seed);
  for (TreeFolder f : tree) {
    if (seed != 0) std::shuffle(f.entries.begin(), f.entries.end(), rng);
    source.Folder(f.path, f.entries);
  }
  TableHost host;
  Survey survey(source, host);
  survey.PrepareRoot("/t");
  survey.SearchRunning = true;
  survey.SetPtr("/t", &survey.RootRec);
  survey.SetListView();
  SortRows(host.rows.rows());
  std::vector<std::string> lines;
  for (const ResultRow& r : host.rows.rows())
    lines.push_back(std::string(r.path) + "\t" + r.SubItemText());
  return lines;
}

TEST(ExactOrder, SameTreeInAnyEntryOrderGivesTheSameRows) {
  const std::vector<TreeFolder> tree = TwinTree();
  const std::vector<std::string> first = SortedLines(tree, 0);
  ASSERT_EQ(first.size(), 9u * 14u);
  for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
    std::vector<std::string> other = SortedLines(tree, seed);
    ASSERT_EQ(other.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i)
      ASSERT_EQ(other[i], first[i]) << "seed " << seed << ", first difference at row " << i;
  }
  // Every folder's rows stand together.
  std::vector<std::string> paths_seen;
  for (const std::string& line : first) {
    std::string path = line.substr(0, line.find('\t'));
    if (paths_seen.empty() || paths_seen.back() != path) {
      EXPECT_EQ(std::find(paths_seen.begin(), paths_seen.end(), path), paths_seen.end())
          << path << " comes back after another folder";
      paths_seen.push_back(path);
    }
  }
  EXPECT_EQ(paths_seen.size(), tree.size());
}

}  // namespace
}  // namespace kova

namespace kova {
namespace {

class ViewHost final : public SurveyHost {
 public:
  void ProcessMessages() override {}
  std::string ExtensionText() override { return {}; }
  void AppendRow(const FF_Rec& rec) override { rows.AppendViews(rec); }
  RowTable rows;
};

// The command line's fill: rows refer to the walk's texts, which the table takes over, so the
// rows outlive the tree and the survey; the survey's next walk stores its texts afresh.
TEST(RowsOnTheWalksTexts, OutliveTheTreeAndTheSurvey) {
  FakeFolderSource source;
  source.Folder("/t", {File("a.txt", 1), Dir("sub"), File("ｂ.txt", 2)})
      .Folder("/t/sub", {File("c", 3)});
  ViewHost host;
  {
    Survey survey(source, host);
    survey.PrepareRoot("/t");
    survey.SearchRunning = true;
    survey.SetPtr("/t", &survey.RootRec);
    host.rows.AdoptTexts(survey.TakeTexts());
    survey.SetListView();
    survey.FreeTree();
    // Another walk by the same survey must not write into the texts the table now holds.
    survey.PrepareRoot("/t/sub");
    survey.SetPtr("/t/sub", &survey.RootRec);
    survey.FreeTree();
  }
  SortRows(host.rows.rows());
  std::vector<std::string> got;
  for (const ResultRow& r : host.rows.rows()) got.push_back(std::string(r.path) + "|" + std::string(r.name));
  EXPECT_EQ(got, (std::vector<std::string>{"/t|a.txt", "/t|ｂ.txt", "/t/sub|c"}));
}

TEST(TextPool, APoolMovedFromIsEmptyAndStoresApart) {
  TextPool first;
  std::string_view kept = first.Store("kept text");
  TextPool second(std::move(first));
  std::string_view other = first.Store("written after the move");
  EXPECT_EQ(kept, "kept text");
  EXPECT_EQ(other, "written after the move");
  EXPECT_EQ(second.BytesReserved() > 0, true);
  first = std::move(second);
  EXPECT_EQ(kept, "kept text");
  EXPECT_EQ(second.BytesReserved(), 0u);
}

}  // namespace
}  // namespace kova
