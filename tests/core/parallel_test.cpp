// Work shared among threads: every task runs once, a failure stops the rest and comes back to
// the caller, and the parallel stable sort gives std::stable_sort's order for any thread count.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <numeric>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/parallel.h"

namespace kova {
namespace {

TEST(ParallelFor, RunsEveryTaskOnceOnSeveralThreads) {
  for (unsigned workers : {1u, 2u, 7u, 64u}) {
    std::vector<std::atomic<int>> runs(1000);
    ParallelFor(runs.size(), workers, [&](size_t t) { runs[t].fetch_add(1); });
    for (size_t t = 0; t < runs.size(); ++t) ASSERT_EQ(runs[t].load(), 1) << t << " " << workers;
  }
  ParallelFor(0, 4, [](size_t) { FAIL() << "no task to run"; });
}

TEST(ParallelFor, AFailureStopsFurtherTasksAndReachesTheCaller) {
  std::atomic<size_t> started{0};
  EXPECT_THROW(ParallelFor(100000, 4,
                           [&](size_t t) {
                             started.fetch_add(1);
                             if (t == 10) throw std::runtime_error("task 10");
                           }),
               std::runtime_error);
  EXPECT_LT(started.load(), 100000u);
}

TEST(WorkerBudget, DefaultsToTheHardwareAndCanBeSet) {
  const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
  EXPECT_EQ(WorkerBudget(), hw);
  SetWorkerBudget(3);
  EXPECT_EQ(WorkerBudget(), 3u);
  SetWorkerBudget(0);
  EXPECT_EQ(WorkerBudget(), hw);
}

// Keys with many ties; the value is its original position, so stability shows.
TEST(ParallelStableSort, GivesTheOrderOfStdStableSort) {
  std::mt19937 rng(11);
  for (size_t n : {0u, 1u, 100u, 4095u, 8192u, 10007u, 100000u}) {
    std::vector<uint32_t> key(n);
    for (uint32_t& k : key) k = static_cast<uint32_t>(rng() % (n / 8 + 1));
    auto less = [&](uint32_t a, uint32_t b) { return key[a] < key[b]; };
    std::vector<uint32_t> expected(n);
    std::iota(expected.begin(), expected.end(), 0u);
    std::stable_sort(expected.begin(), expected.end(), less);
    for (unsigned workers : {1u, 2u, 3u, 8u, 15u}) {
      std::vector<uint32_t> got(n);
      std::iota(got.begin(), got.end(), 0u);
      ParallelStableSort(got.data(), n, workers, less);
      ASSERT_EQ(got, expected) << n << " rows, " << workers << " workers";
    }
  }
  // Already sorted and reversed input.
  std::vector<uint32_t> key(50000);
  std::iota(key.rbegin(), key.rend(), 0u);
  std::vector<uint32_t> got(key.size());
  std::iota(got.begin(), got.end(), 0u);
  ParallelStableSort(got.data(), got.size(), 6, [&](uint32_t a, uint32_t b) { return key[a] < key[b]; });
  EXPECT_TRUE(std::is_sorted(got.begin(), got.end(), [&](uint32_t a, uint32_t b) { return key[a] < key[b]; }));
  EXPECT_EQ(got.front(), 49999u);
}

}  // namespace
}  // namespace kova
