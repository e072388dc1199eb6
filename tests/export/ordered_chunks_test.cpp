// Chunks made on several threads are taken in order, no more of them held at once than there
// are slots, and a failure of a maker or of the taker stops the work with its error.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "export/ordered_chunks.h"

namespace kova {
namespace {

// A tally shared by the makers and the taker. It counts chunks whose Make has finished but which
// the taker has not yet reached, and keeps the highest count seen; chunks still being made are not
// in it.
struct Held {
  std::mutex mutex;
  size_t made_not_taken = 0, most = 0;
};

class SquareMaker : public ChunkMaker {
 public:
  SquareMaker(std::vector<size_t>& slots, Held& held, size_t fail_at)
      : slots_(slots), held_(held), fail_at_(fail_at) {}
  void Make(size_t chunk, size_t slot) override {
    if (chunk == fail_at_) throw std::runtime_error("chunk failed");
    // Written outside the lock, so this relies on a slot belonging to one chunk at a time until
    // that chunk is taken.
    slots_[slot] = chunk * chunk;
    std::lock_guard<std::mutex> lock(held_.mutex);
    held_.most = std::max(held_.most, ++held_.made_not_taken);
  }

 private:
  std::vector<size_t>& slots_;
  Held& held_;
  size_t fail_at_;
};

struct Taken {
  std::vector<size_t> taken;
  size_t most_held = 0;
};

// The SIZE_MAX defaults match no chunk number used here, so neither side fails unless asked to.
Taken Make(size_t chunks, size_t slots, unsigned workers, size_t maker_fails_at = SIZE_MAX,
         size_t taker_fails_at = SIZE_MAX) {
  std::vector<size_t> ring(slots);
  Held held;
  Taken run;
  MakeChunksInOrder(
      chunks, slots, workers, [&] { return std::make_unique<SquareMaker>(ring, held, maker_fails_at); },
      [&](size_t chunk, size_t slot) {
        if (chunk == taker_fails_at) throw std::logic_error("taker failed");
        {
          // Counted down inside the taker, while the slot is still its own. Done after the return,
          // a maker reusing the slot could count first and push the peak above the number of
          // slots.
          std::lock_guard<std::mutex> lock(held.mutex);
          --held.made_not_taken;
        }
        run.taken.push_back(ring[slot]);
      });
  run.most_held = held.most;
  return run;
}

TEST(MakeChunksInOrder, TakesEveryChunkInOrderWithNoMoreHeldThanSlots) {
  const struct {
    size_t chunks, slots;
    // The edges are no chunks at all, fewer chunks than slots, a single slot shared by four
    // workers, and a single worker.
    unsigned workers;
  } cases[] = {{0, 3, 4}, {1, 3, 4}, {500, 3, 4}, {500, 9, 8}, {200, 1, 4}, {100, 4, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.chunks << " chunks, " << c.slots << " slots, " << c.workers
                                    << " workers");
    const Taken run = Make(c.chunks, c.slots, c.workers);
    ASSERT_EQ(run.taken.size(), c.chunks);
    // Chunk 3 must give 9; a slot overwritten before it was taken, or a chunk out of turn, would
    // show another square.
    for (size_t i = 0; i < c.chunks; ++i) ASSERT_EQ(run.taken[i], i * i) << i;
    EXPECT_LE(run.most_held, c.slots);
  }
}

TEST(MakeChunksInOrder, AFailureStopsTheWorkWithItsError) {
  for (const unsigned workers : {1u, 4u}) {
    SCOPED_TRACE(workers);
    try {
      Make(300, 5, workers, /*maker_fails_at=*/120);
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "chunk failed");
    }
    try {
      // logic_error and runtime_error are unrelated by inheritance, so each catch accepts only the
      // error of the side that failed.
      Make(300, 5, workers, SIZE_MAX, /*taker_fails_at=*/77);
      ADD_FAILURE() << "no error";
    } catch (const std::logic_error& e) {
      EXPECT_STREQ(e.what(), "taker failed");
    }
  }
}

}  // namespace
}  // namespace kova
