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

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <system_error>

#include "core/parallel.h"
#include "tests/common/failing_allocations.h"
#include "tests/common/unprivileged.h"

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

// The threads that ran the tasks of a call, by their kernel ids (which are not handed out again
// soon, unlike std::thread ids of finished threads).
std::set<pid_t> ThreadsOfCall(size_t tasks, unsigned workers) {
  std::mutex m;
  std::set<pid_t> ids;
  ParallelFor(tasks, workers, [&](size_t) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));  // so that helpers join in
    std::lock_guard<std::mutex> lock(m);
    ids.insert(gettid());
  });
  return ids;
}

// Calls share the threads of one pool, started on first need: many calls start no more threads
// than the widest of them needs.
TEST(ParallelFor, ReusesThePoolsThreadsFromCallToCall) {
  ThreadsOfCall(64, 4);
  const unsigned started = PoolThreads();
  EXPECT_GE(started, 1u);
  std::set<pid_t> all;
  for (int call = 0; call < 30; ++call) {
    std::set<pid_t> ids = ThreadsOfCall(64, 4);
    EXPECT_LE(ids.size(), 4u);
    all.insert(ids.begin(), ids.end());
  }
  EXPECT_EQ(PoolThreads(), started);
  EXPECT_LE(all.size(), started + 1);
  EXPECT_GT(all.size(), 1u) << "helpers took part";
}

// Calls inside tasks, and calls from several threads at once, all finish with every task run
// once: a caller always works on its own call.
TEST(ParallelFor, NestedAndConcurrentCallsAllFinish) {
  std::vector<std::atomic<int>> runs(4 * 50 * 20);
  std::vector<std::thread> callers;
  for (int c = 0; c < 4; ++c)
    callers.emplace_back([&, c] {
      ParallelFor(50, 4, [&](size_t outer) {
        ParallelFor(20, 3, [&](size_t inner) { runs[(c * 50 + outer) * 20 + inner].fetch_add(1); });
      });
    });
  for (std::thread& t : callers) t.join();
  for (size_t i = 0; i < runs.size(); ++i) ASSERT_EQ(runs[i].load(), 1) << i;
}

// Work shared by the calling thread and helpers beside it, claimed item by item: every item is
// done once, helpers take part, and what a helper throws reaches the caller.
TEST(RunBeside, HelpersShareTheCallersWork) {
  std::vector<std::atomic<int>> done(2000);
  std::atomic<size_t> next{0};
  std::atomic<int> helped{0};
  auto work = [&](bool helper) {
    for (size_t i; (i = next.fetch_add(1)) < done.size();) {
      std::this_thread::sleep_for(std::chrono::microseconds(20));
      done[i].fetch_add(1);
      if (helper) helped.fetch_add(1);
    }
  };
  RunBeside(3, [&] { work(false); }, [&] { work(true); });
  for (size_t i = 0; i < done.size(); ++i) ASSERT_EQ(done[i].load(), 1) << i;
  EXPECT_GT(helped.load(), 0);
  std::atomic<bool> stop{false};
  EXPECT_THROW(RunBeside(
                   2,
                   [&] {
                     while (!stop.load()) std::this_thread::sleep_for(std::chrono::microseconds(50));
                   },
                   [&] {
                     stop = true;
                     throw std::runtime_error("helper");
                   }),
               std::runtime_error);
  int own_runs = 0;
  RunBeside(0, [&] { ++own_runs; }, [] { FAIL() << "no helper asked for"; });
  EXPECT_EQ(own_runs, 1);
}

// A process that may start no thread: every call is done by the calling thread alone, with the
// same results, and nothing aborts.
TEST(ParallelFor, WithoutThreadsTheCallerDoesEveryTask) {
  test::RunUnprivileged([] {
    rlimit one{1, 1};
    ASSERT_EQ(setrlimit(RLIMIT_NPROC, &one), 0);
    bool started = true;
    try {
      std::thread([] {}).join();
    } catch (const std::system_error&) {
      started = false;
    }
    if (started) GTEST_SKIP() << "this system starts threads past the process limit";
    EXPECT_EQ(PoolThreads(), 0u);
    std::vector<std::atomic<int>> runs(1000);
    const pid_t me = gettid();
    std::atomic<bool> elsewhere{false};
    ParallelFor(runs.size(), 8, [&](size_t t) {
      runs[t].fetch_add(1);
      if (gettid() != me) elsewhere = true;
    });
    for (size_t t = 0; t < runs.size(); ++t) ASSERT_EQ(runs[t].load(), 1) << t;
    EXPECT_FALSE(elsewhere.load());
    EXPECT_EQ(PoolThreads(), 0u);
    std::vector<uint32_t> key(20000), got(key.size()), expected(key.size());
    for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint32_t>(i * 7919 % 1009);
    auto less = [&](uint32_t a, uint32_t b) { return key[a] < key[b]; };
    std::iota(got.begin(), got.end(), 0u);
    std::iota(expected.begin(), expected.end(), 0u);
    std::stable_sort(expected.begin(), expected.end(), less);
    ParallelStableSort(got.data(), got.size(), 8, less);
    EXPECT_EQ(got, expected);
    int own_runs = 0, help_runs = 0;
    RunBeside(4, [&] { ++own_runs; }, [&] { ++help_runs; });
    EXPECT_EQ(own_runs, 1);
    EXPECT_EQ(help_runs, 0);
  });
}

// No memory to start a further thread with: the threads there are do the tasks, as when the
// system starts no further thread, and the call the pool was offered stays its own.
TEST(ParallelFor, NoMemoryForAFurtherThreadLeavesTheThreadsThereAre) {
  ParallelFor(4, 4, [](size_t) {});  // the pool's threads and lists exist
  const unsigned before = PoolThreads();
  std::vector<std::atomic<int>> runs(1000);
  const std::function<void(size_t)> task = [&](size_t t) { runs[t].fetch_add(1); };
  {
    test::FailingAllocations no_memory;
    ParallelFor(runs.size(), before + 8, task);  // asks for threads it cannot start
  }
  for (size_t t = 0; t < runs.size(); ++t) ASSERT_EQ(runs[t].load(), 1) << t;
  EXPECT_EQ(PoolThreads(), before);
  // The pool still serves calls, with no job of the one before left in its lists.
  std::atomic<int> later{0};
  ParallelFor(1000, 4, [&](size_t) { later.fetch_add(1); });
  EXPECT_EQ(later.load(), 1000);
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
