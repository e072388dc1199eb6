// Chunks made on several threads and handed on in order: every chunk once, in order, whatever
// the threads; and a failure on any thread, forced where the others wait, ends the run with it.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/chunks_in_order.h"

namespace kova {
namespace {

struct Shape {
  size_t chunks;
  unsigned workers;
  size_t slots;
};

class ChunksInOrder : public ::testing::TestWithParam<Shape> {};

TEST_P(ChunksInOrder, HandsOnEveryChunkOnceInOrderFromItsSlot) {
  const Shape s = GetParam();
  std::vector<size_t> held(s.slots, SIZE_MAX);
  std::vector<size_t> handed;
  const std::thread::id caller = std::this_thread::get_id();
  bool off_the_calling_thread = false;
  MakeInOrder(
      s.chunks, s.workers, s.slots, [&](size_t c, size_t slot) { held[slot] = c * 7 + 1; },
      [&](size_t c, size_t slot) {
        off_the_calling_thread |= std::this_thread::get_id() != caller;
        handed.push_back(held[slot] == c * 7 + 1 ? c : SIZE_MAX);
      });
  std::vector<size_t> expected(s.chunks);
  for (size_t c = 0; c < s.chunks; ++c) expected[c] = c;
  EXPECT_EQ(handed, expected);
  EXPECT_FALSE(off_the_calling_thread);
}

INSTANTIATE_TEST_SUITE_P(Shapes, ChunksInOrder,
                         ::testing::Values(Shape{0, 4, 5}, Shape{1, 4, 5}, Shape{100, 1, 2},
                                           Shape{100, 2, 2}, Shape{1000, 4, 5},
                                           Shape{1000, 8, 3}));

// Something one thread sets and others wait for.
class Flag {
 public:
  void Set() {
    std::lock_guard lock(mutex_);
    set_ = true;
    changed_.notify_all();
  }
  void Wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return set_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool set_ = false;
};

// The calling thread's own chunk fails while the helper holds a chunk of its own: the helper
// must hear of it, not wait for ever for a slot that will never come free.
TEST(ChunksInOrderFailure, TheCallingThreadsChunkFailsWhileAHelperWorks) {
  const std::thread::id caller = std::this_thread::get_id();
  Flag helper_working, caller_failed;
  std::vector<size_t> handed;
  try {
    MakeInOrder(
        50, 2, 3,
        [&](size_t, size_t) {
          if (std::this_thread::get_id() == caller) {
            helper_working.Wait();  // (the pool has a thread to spare in a test)
            caller_failed.Set();
            throw std::runtime_error("the caller's chunk");
          }
          helper_working.Set();
          caller_failed.Wait();  // the helper's chunk is done only after the caller's failed
        },
        [&](size_t c, size_t) { handed.push_back(c); });
    ADD_FAILURE() << "no failure came through";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "the caller's chunk");
  }
  EXPECT_TRUE(handed.empty() || handed == std::vector<size_t>{0});
}

// A helper's chunk fails while the calling thread makes one of its own.
TEST(ChunksInOrderFailure, AHelpersChunkFailsWhileTheCallingThreadWorks) {
  const std::thread::id caller = std::this_thread::get_id();
  Flag helper_failed;
  try {
    MakeInOrder(
        50, 2, 3,
        [&](size_t, size_t) {
          if (std::this_thread::get_id() == caller) {
            helper_failed.Wait();  // the caller's chunks wait for the helper's failure
            return;
          }
          helper_failed.Set();
          throw std::runtime_error("a helper's chunk");
        },
        [](size_t, size_t) {});
    ADD_FAILURE() << "no failure came through";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "a helper's chunk");
  }
}

// Handing a chunk on fails (a full disk): nothing is handed on after it.
TEST(ChunksInOrderFailure, AFailedHandOnEndsTheRun) {
  std::vector<size_t> handed;
  try {
    MakeInOrder(
        1000, 4, 5, [](size_t, size_t) {},
        [&](size_t c, size_t) {
          if (c == 3) throw std::runtime_error("no space");
          handed.push_back(c);
        });
    ADD_FAILURE() << "no failure came through";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "no space");
  }
  EXPECT_EQ(handed, (std::vector<size_t>{0, 1, 2}));
}

}  // namespace
}  // namespace kova
