// The helpers that share out a slow folder's stat calls: every part exactly once, parts at once,
// and the caller alone when no helper can be had.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "platform/stat_helpers.h"
#include "tests/common/unprivileged.h"

namespace kova {
namespace {

// Runs Share over [0, n) and returns how often each index was visited, with the parts seen.
struct Visits {
  std::vector<int> count;
  std::set<std::pair<size_t, size_t>> parts;
};

Visits ShareAndCount(StatHelpers& helpers, size_t n, size_t each) {
  Visits v;
  v.count.assign(n, 0);
  std::mutex mu;
  helpers.Share(n, each, [&](size_t first, size_t last) {
    std::lock_guard lock(mu);
    v.parts.insert({first, last});
    for (size_t i = first; i < last; ++i) ++v.count[i];
  });
  return v;
}

TEST(StatHelpersTest, EveryEntryExactlyOnceInPartsOfTheGivenSize) {
  StatHelpers helpers(8);
  const struct {
    size_t n, each, parts;
  } cases[] = {{0, 2, 0}, {1, 2, 1}, {2, 2, 1}, {3, 2, 2}, {20, 2, 10},
               {1001, 3, 334}, {7, 100, 1}, {5, 0, 5}};  // a part size of 0 counts as 1
  for (const auto& c : cases) {
    Visits v = ShareAndCount(helpers, c.n, c.each);
    EXPECT_EQ(std::count(v.count.begin(), v.count.end(), 1), static_cast<long>(c.n))
        << c.n << " entries in parts of " << c.each;
    EXPECT_EQ(v.parts.size(), c.parts) << c.n << " entries in parts of " << c.each;
    for (auto [first, last] : v.parts) {
      size_t each = std::max<size_t>(c.each, 1);
      EXPECT_EQ(first % each, 0u);
      EXPECT_EQ(last, std::min(c.n, first + each));
    }
  }
}

TEST(StatHelpersTest, PartsRunAtOnceOnHelpersAndTheCaller) {
  // Each part waits until all of them are running: that only ends if the caller and three
  // helpers each hold one part at the same moment.
  StatHelpers helpers(3);
  std::atomic<int> running{0};
  std::atomic<bool> all_at_once{true};
  std::mutex mu;
  std::set<std::thread::id> threads;
  helpers.Share(8, 2, [&](size_t, size_t) {
    {
      std::lock_guard lock(mu);
      threads.insert(std::this_thread::get_id());
    }
    ++running;
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (running.load() < 4) {
      if (std::chrono::steady_clock::now() > give_up) {
        all_at_once = false;
        break;
      }
      std::this_thread::yield();
    }
  });
  EXPECT_TRUE(all_at_once) << "the four parts never ran at the same time";
  EXPECT_EQ(threads.size(), 4u);
  EXPECT_TRUE(threads.count(std::this_thread::get_id())) << "the caller took no part";
  EXPECT_EQ(helpers.Threads(), 3u);
}

TEST(StatHelpersTest, ManyFoldersSharedAtOnceAreEachComplete) {
  // As when 64 folders are read at once: all share out their entries through the same helpers.
  StatHelpers helpers(4);
  std::vector<std::thread> readers;
  std::atomic<int> whole{0};
  for (int r = 0; r < 16; ++r)
    readers.emplace_back([&, r] {
      for (int folder = 0; folder < 20; ++folder) {
        Visits v = ShareAndCount(helpers, 5 + static_cast<size_t>(r + folder) % 40, 2);
        if (std::all_of(v.count.begin(), v.count.end(), [](int c) { return c == 1; })) ++whole;
      }
    });
  for (auto& t : readers) t.join();
  EXPECT_EQ(whole.load(), 16 * 20);
  EXPECT_LE(helpers.Threads(), 4u);
}

TEST(StatHelpersTest, WithoutHelpersTheCallerDoesEveryPart) {
  StatHelpers none(0);
  std::set<std::thread::id> threads;
  std::vector<int> count(50, 0);
  none.Share(50, 2, [&](size_t first, size_t last) {
    threads.insert(std::this_thread::get_id());
    for (size_t i = first; i < last; ++i) ++count[i];
  });
  EXPECT_EQ(std::count(count.begin(), count.end(), 1), 50);
  EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
  EXPECT_EQ(none.Threads(), 0u);

  // A user allowed no thread more: helpers cannot start, and the caller still does it all.
  test::RunUnprivileged([] {
    if (!test::ForbidNewThreads())
      GTEST_SKIP() << "this system starts threads past the process limit";
    StatHelpers helpers(8);
    Visits v = ShareAndCount(helpers, 40, 2);
    EXPECT_EQ(std::count(v.count.begin(), v.count.end(), 1), 40);
    EXPECT_EQ(helpers.Threads(), 0u);
    // Asked again, it still completes alone.
    v = ShareAndCount(helpers, 40, 2);
    EXPECT_EQ(std::count(v.count.begin(), v.count.end(), 1), 40);
  });
}

}  // namespace
}  // namespace kova
