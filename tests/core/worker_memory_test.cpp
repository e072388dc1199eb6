// Work on the threads of the pool and of the sorter when the process is short of memory: the
// first use of a worker's collator and scratch room must end in the work's result or in
// std::bad_alloc, never in glibc's abort for a thread_local destructor it could not register
// (which takes its room from calloc).

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <barrier>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/collation.h"
#include "core/folder_group_sorter.h"
#include "core/ordering.h"
#include "core/parallel.h"
#include "core/result_row.h"
#include "tests/common/failing_calloc.h"

namespace kova {
namespace {

constexpr unsigned kWorkers = 4;

// Runs fn on the calling thread and on kWorkers - 1 threads of the pool, all at once: each
// waits for the others before it returns, so no thread takes two turns.
void OnEveryWorker(const std::function<void()>& fn) {
  std::barrier all(kWorkers);
  ParallelFor(kWorkers, kWorkers, [&](size_t) {
    fn();
    all.arrive_and_wait();
  });
}

// One folder of `n` files whose names share a beginning longer than a row's key, so the sort
// compares many of them by their texts.
RowTable OneLongFolder(size_t n) {
  RowTable table;
  for (size_t i = 0; i < n; ++i)
    table.Append("/tree", "a long shared beginning of names, copy " + std::to_string(n - i), 1, 0,
                 LocalStamp{2024, 1, 1, 0, 0, 0});
  return table;
}

std::vector<std::string> Names(const std::vector<ResultRow>& rows) {
  std::vector<std::string> names;
  for (const ResultRow& r : rows) names.emplace_back(r.name);
  return names;
}

struct Case {
  const char* name;
  // Whether each pool thread makes its collator before calloc fails.
  bool collators_made;
  // Does the work under the failing calloc; true when its result is right.
  std::function<bool()> work;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

bool SortOnThePool() {
  RowTable table = OneLongFolder(40000);  // a group sorted by every worker together
  std::vector<ResultRow> rows = table.rows();
  std::vector<ResultRow> expected = rows;
  SortRows(expected, 1);
  bool right = false;
  {
    test::FailingCalloc fail;
    SortRows(rows, kWorkers, SortKeys::kAlways);
    right = Names(rows) == Names(expected);
  }
  return right;
}

bool CompareOnThePool() {
  std::atomic<int> right{0};
  {
    test::FailingCalloc fail;
    OnEveryWorker([&] { right += JaCollator().Compare("ア", "ｱ") != 0; });
  }
  return right == static_cast<int>(kWorkers);
}

bool SortBesideTheWalk() {
  RowTable table = OneLongFolder(600);
  std::vector<FF_Rec> recs(table.size());
  std::vector<const FF_Rec*> files;
  for (size_t i = 0; i < recs.size(); ++i) {
    recs[i].Path = table[i].path;
    recs[i].Name = table[i].name;
    files.push_back(&recs[i]);
  }
  std::vector<ResultRow> expected = table.rows();
  SortRows(expected, 1);
  FolderGroupSorter sorter;
  std::vector<ResultRow> rows;
  {
    test::FailingCalloc fail;
    // Folders of a few files each, so that the batches go to the sorting threads.
    sorter.SortBeside(2, [&] {
      for (size_t at = 0; at < files.size(); at += 6) sorter.Add(files.data() + at, 6);
    });
    sorter.Order(1);
    sorter.Lay(rows, 1);
  }
  // The folders share one path text: Lay puts their rows together in the list's order.
  return Names(rows) == Names(expected);
}

class WorkerMemory : public ::testing::TestWithParam<Case> {};

TEST_P(WorkerMemory, EndsInTheResultNotInAnAbort) {
  if (!test::FailingCalloc::Works())
    GTEST_SKIP() << "the sanitizers' run-time replaces calloc itself: this case runs in the "
                    "release build";
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a process of its own, with a fresh pool
  const Case& c = GetParam();
  EXPECT_EXIT(
      {
        (void)JaCollator();  // the process's first, which sets up ICU's shared data
        OnEveryWorker([&] {
          if (c.collators_made) (void)JaCollator();
        });
        bool right = false;
        try {
          right = c.work();
        } catch (const std::bad_alloc&) {
          _exit(2);
        }
        _exit(right ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WorkerMemory,
    ::testing::Values(Case{"CollatorsFirstUse", false, CompareOnThePool},
                      Case{"FolderSortedByEveryWorker", true, SortOnThePool},
                      Case{"FoldersSortedBesideTheWalk", false, SortBesideTheWalk}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kova
