/*
 * Runs a bounded pipeline in which the calling thread drains chunks in order while helper threads
 * make later ones. A chunk counts in next_ once a thread claims it and in taken_ once the calling
 * thread is done with it; in between, ready_ tells which chunk each slot holds. One mutex guards
 * this state, while making and taking run outside it. The first exception is kept in failure_ and
 * wakes every waiting thread.
 */
#include "export/ordered_chunks.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <vector>

#include "core/parallel.h"

namespace kova {

namespace {

class Pipeline {
 public:
  Pipeline(size_t chunks, size_t slots,
           const std::function<std::unique_ptr<ChunkMaker>()>& new_maker,
           const std::function<void(size_t, size_t)>& take)
      : chunks_(chunks), ready_(slots, kNone), new_maker_(new_maker), take_(take) {}

  void Run(unsigned workers) {
    RunBeside(workers - 1, [&] { Drain(); }, [&] { Help(); });
  }

 private:
  // No chunk has this number, as chunks count from 0 to chunks_ - 1, so it marks a slot not yet
  // filled and, in awaited_, that nobody waits.
  static constexpr size_t kNone = SIZE_MAX;

  void Drain() {
    std::unique_ptr<ChunkMaker> maker;
    for (size_t c = 0; c < chunks_; ++c) {
      const size_t slot = c % ready_.size();
      for (;;) {
        size_t mine;
        {
          std::unique_lock<std::mutex> lock(mutex_);
          if (failure_) std::rethrow_exception(failure_);
          if (ready_[slot] == c) break;
          if (!TakeChunk(mine)) {
            // Chunk c is already with another thread here: taken_ equals c, so an unclaimed c
            // would have passed CanTake().
            awaited_ = c;
            chunk_done_.wait(lock, [&] { return ready_[slot] == c || failure_ || CanTake(); });
            awaited_ = kNone;
            continue;
          }
        }
        if (!maker) maker = new_maker_();
        MakeOrStop(*maker, mine, /*rethrow=*/true);
      }
      try {
        take_(c, slot);
      } catch (...) {
        Stop(std::current_exception());
        throw;
      }
      // The slot is given up only after take_ has returned; counted earlier, another thread could
      // write over what take_ still reads.
      std::lock_guard<std::mutex> lock(mutex_);
      ++taken_;
      // One take frees one slot, so waking one helper is enough; after the last take all of them
      // must wake, find no chunk left and return.
      if (taken_ == chunks_)
        slot_free_.notify_all();
      else
        slot_free_.notify_one();
    }
  }

  void Help() {
    std::unique_ptr<ChunkMaker> maker;
    for (;;) {
      size_t c;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        slot_free_.wait(lock, [&] { return failure_ || next_ >= chunks_ || CanTake(); });
        if (failure_ || !TakeChunk(c)) return;
      }
      try {
        if (!maker) maker = new_maker_();
      } catch (...) {
        Stop(std::current_exception());
        return;
      }
      if (!MakeOrStop(*maker, c, /*rethrow=*/false)) return;
    }
  }

  bool MakeOrStop(ChunkMaker& maker, size_t c, bool rethrow) {
    try {
      maker.Make(c, c % ready_.size());
    } catch (...) {
      Stop(std::current_exception());
      if (rethrow) throw;
      return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    ready_[c % ready_.size()] = c;
    if (awaited_ == c) chunk_done_.notify_one();  // only the calling thread waits for chunks
    return true;
  }

  // Under the lock: a chunk may be made once the chunk that last held its slot was taken.
  bool CanTake() const { return next_ < chunks_ && next_ < taken_ + ready_.size(); }
  // Needs the lock too. With 4 slots and nothing taken, chunks 0 to 3 are handed out; chunk 4
  // shares slot 0 with chunk 0 and waits until taken_ is 1 (4 < 1 + 4).
  bool TakeChunk(size_t& c) {
    if (!CanTake()) return false;
    c = next_++;
    return true;
  }

  void Stop(std::exception_ptr why) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!failure_) failure_ = why;
    chunk_done_.notify_all();
    slot_free_.notify_all();
  }

  const size_t chunks_;
  std::vector<size_t> ready_;  // the chunk each slot holds, made
  const std::function<std::unique_ptr<ChunkMaker>()>& new_maker_;
  const std::function<void(size_t, size_t)>& take_;
  std::mutex mutex_;
  std::condition_variable chunk_done_, slot_free_;
  size_t next_ = 0;   // the next chunk to make
  size_t taken_ = 0;  // chunks taken
  size_t awaited_ = kNone;
  std::exception_ptr failure_;
};

}  // namespace

void MakeChunksInOrder(size_t chunks, size_t slots, unsigned workers,
                       const std::function<std::unique_ptr<ChunkMaker>()>& new_maker,
                       const std::function<void(size_t, size_t)>& take) {
  if (chunks == 0) return;
  Pipeline pipeline(chunks, slots < 1 ? 1 : slots, new_maker, take);
  pipeline.Run(workers < 1 ? 1 : workers);
}

}  // namespace kova
