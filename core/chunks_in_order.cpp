#include "core/chunks_in_order.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <vector>

#include "core/parallel.h"

namespace kova {

namespace {

class InOrder {
 public:
  InOrder(size_t chunks, size_t slots, const std::function<void(size_t, size_t)>& make,
          const std::function<void(size_t, size_t)>& hand_on)
      : chunks_(chunks), make_(make), hand_on_(hand_on), ready_(slots, kNoChunk) {}

  void Run(unsigned workers) {
    // Whatever leaves either side goes through Stop, so the others hear of it: a helper waiting
    // for a slot that a failed caller will never free would wait for ever.
    RunBeside(
        workers - 1, [&] { Guarded([&] { HandOnAll(); }); }, [&] { Guarded([&] { Help(); }); });
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  static constexpr size_t kNoChunk = SIZE_MAX;

  template <typename Work>
  void Guarded(const Work& work) {
    try {
      work();
    } catch (...) {
      Stop(std::current_exception());
    }
  }

  void HandOnAll() {
    for (size_t c = 0; c < chunks_; ++c) {
      const size_t slot = c % ready_.size();
      for (;;) {
        size_t mine;
        {
          std::unique_lock<std::mutex> lock(mutex_);
          if (failure_) return;
          if (ready_[slot] == c) break;
          if (!TakeChunk(mine)) {
            // Nothing to take until this chunk is made: only its own end is worth a wake-up.
            awaited_ = c;
            chunk_done_.wait(lock, [&] { return ready_[slot] == c || failure_ || CanTake(); });
            awaited_ = kNoChunk;
            continue;
          }
        }
        Make(mine);
      }
      hand_on_(c, slot);
      std::lock_guard<std::mutex> lock(mutex_);
      ++handed_on_;
      // One slot came free, for one helper; at the end every helper is told to go. (Waking all
      // for each chunk cost the calling thread a wake-up of every helper, most of which went
      // back to sleep: a third of its time.)
      if (handed_on_ == chunks_)
        slot_free_.notify_all();
      else
        slot_free_.notify_one();
    }
  }

  void Help() {
    for (;;) {
      size_t c;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        slot_free_.wait(lock, [&] { return failure_ || next_ >= chunks_ || CanTake(); });
        if (failure_ || !TakeChunk(c)) return;
      }
      Make(c);
    }
  }

  // Under the lock.
  bool CanTake() const { return next_ < chunks_ && next_ < handed_on_ + ready_.size(); }
  bool TakeChunk(size_t& c) {
    if (!CanTake()) return false;
    c = next_++;
    return true;
  }

  void Make(size_t c) {
    const size_t slot = c % ready_.size();
    make_(c, slot);
    std::lock_guard<std::mutex> lock(mutex_);
    ready_[slot] = c;
    if (awaited_ == c) chunk_done_.notify_one();  // only the calling thread waits for chunks
  }

  void Stop(std::exception_ptr why) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!failure_) failure_ = why;
    chunk_done_.notify_all();
    slot_free_.notify_all();
  }

  const size_t chunks_;
  const std::function<void(size_t, size_t)>& make_;
  const std::function<void(size_t, size_t)>& hand_on_;
  std::mutex mutex_;
  std::condition_variable chunk_done_, slot_free_;
  std::vector<size_t> ready_;  // the chunk each slot holds made, or kNoChunk
  size_t next_ = 0;            // the next chunk to take
  size_t handed_on_ = 0;
  size_t awaited_ = kNoChunk;  // the chunk the calling thread sleeps for
  std::exception_ptr failure_;
};

}  // namespace

void MakeInOrder(size_t chunks, unsigned workers, size_t slots,
                 const std::function<void(size_t, size_t)>& make,
                 const std::function<void(size_t, size_t)>& hand_on) {
  if (slots < 2) slots = 2;
  if (workers == 0) workers = 1;
  InOrder(chunks, slots, make, hand_on).Run(workers);
}

}  // namespace kova
