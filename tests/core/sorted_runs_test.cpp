// Sorted runs in a temporary file, read back merged: one sort of all their rows, and the reason
// of a temporary folder that cannot take them.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/ordering.h"
#include "core/sorted_runs.h"
#include "tests/core/temp_tree.h"

namespace kova {
namespace {

std::vector<std::string> Lines(const ListRows& list) {
  std::vector<std::string> lines;
  std::unique_ptr<RowWindows> windows = list.Read();
  while (const RowRuns* w = windows->Next())
    w->ForEach(0, w->size(), [&](const ResultRow& r) {
      lines.push_back(std::string(r.path) + "\t" + r.SubItemText());
    });
  return lines;
}

std::vector<std::string> Lines(const std::vector<ResultRow>& rows) {
  std::vector<std::string> lines;
  for (const ResultRow& r : rows) lines.push_back(std::string(r.path) + "\t" + r.SubItemText());
  return lines;
}

// Rows as a walk appends them, cut into runs that are each sorted, as a spill writes them: the
// same folder in many runs, a folder of more than a piece in one run, folders whose paths the
// collation alone calls equal, names that tie but for their size, an empty run, sizes and times
// at their limits.
TEST(SortedRunsTest, ReadsAsOneSortOfAllTheRows) {
  test::TempTree temp;
  const std::vector<std::string> paths = {"/t", "/t/data", "/t/ｄａｔａ", "/t/ﾃﾞｰﾀ", "/t/データ",
                                          "/t/\xff", "/t/\xef\xbf\xbd", "/t/a b", "/t/a-b", ""};
  const std::vector<std::string> names = {"ｱ.txt", "ア.txt", "File", "file", "\xff.bin", "", "a,b",
                                          "a\r\nb", std::string(300, 'x')};
  std::mt19937 rng(7);
  std::vector<std::string> texts;  // the rows' names, kept
  texts.reserve(40000);
  std::vector<ResultRow> all;
  for (int i = 0; i < 20000; ++i) {
    ResultRow r;
    r.path = paths[rng() % paths.size()];
    texts.push_back(names[rng() % names.size()] + std::to_string(rng() % 500));
    r.name = texts.back();
    const int64_t sizes[] = {0, 1, -1, INT64_MAX, INT64_MIN, static_cast<int64_t>(rng())};
    r.size = sizes[rng() % 6];
    r.attr = rng() % 16;
    r.stamp = LocalStamp{static_cast<uint16_t>(rng() % 10000), static_cast<uint8_t>(1 + rng() % 12),
                         static_cast<uint8_t>(1 + rng() % 28), static_cast<uint8_t>(rng() % 24),
                         static_cast<uint8_t>(rng() % 60), static_cast<uint8_t>(rng() % 60)};
    all.push_back(r);
  }
  // One folder of many long names in one run: more than a piece.
  for (int i = 0; i < 3000; ++i) {
    texts.push_back(std::string(40, 'n') + std::to_string(i));
    all.push_back(ResultRow{"/t/big", texts.back(), i, 0, {}});
  }
  for (size_t cut : {size_t{1}, size_t{7}, size_t{100}}) {
    SCOPED_TRACE(cut);
    SortedRuns runs(temp.Path(), 1 << 20);
    std::vector<size_t> bounds{0};
    for (size_t k = 1; k < cut; ++k) bounds.push_back(all.size() * k / cut);
    bounds.push_back(all.size());
    for (size_t k = 0; k + 1 < bounds.size(); ++k) {
      std::vector<ResultRow> run(all.begin() + bounds[k], all.begin() + bounds[k + 1]);
      SortRows(run, 2);
      runs.AddRun(RowRuns(run));
      if (k == 0) runs.AddRun(RowRuns());  // an empty run
    }
    std::vector<ResultRow> expected = all;
    SortRows(expected, 2);
    EXPECT_EQ(runs.size(), all.size());
    EXPECT_EQ(runs.runs(), cut + 1);
    EXPECT_EQ(Lines(runs), Lines(expected));
  }
}

TEST(SortedRunsTest, AFolderThatCannotTakeTheRunsSaysWhy) {
  test::TempTree temp;
  const std::vector<ResultRow> rows{{"/t", "a", 1, 0, {}}};
  SortedRuns missing(temp.Path("missing"));
  try {
    missing.AddRun(RowRuns(rows));
    ADD_FAILURE() << "no error";
  } catch (const SpillError& e) {
    EXPECT_EQ(std::string(e.what()),
              "cannot make a temporary file in " + temp.Path("missing") + ": No such file or directory");
  }
  // A full file system, as a limit on the size of the process's files gives it: in a child.
  std::vector<std::string> names;
  for (int i = 0; i < 100000; ++i) names.push_back("name of some length " + std::to_string(i));
  std::vector<ResultRow> many;
  for (const std::string& n : names) many.push_back({"/t", n, 1, 0, {}});
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1 << 20, 1 << 20};
    setrlimit(RLIMIT_FSIZE, &limit);
    SortedRuns runs(temp.Path());
    try {
      runs.AddRun(RowRuns(many));
    } catch (const SpillError& e) {
      _exit(std::string(e.what()) == "cannot write a temporary file in " + temp.Path() + ": File too large" ? 0 : 2);
    }
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no error; 2: another message";
  EXPECT_TRUE(std::filesystem::is_empty(temp.Path())) << "nothing left behind";
}

}  // namespace
}  // namespace kova
