#pragma once
// Whether a walk's reads are slow: each request waits for a device or a server (a network share,
// a cold disk) rather than for a CPU. On such a file system what counts is how many requests are
// in flight, not how many CPUs there are, so the reader then keeps many more of them outstanding.
// The verdict is taken from the walk's first requests and holds for the rest of the walk.

#include <atomic>
#include <cstdint>

namespace kova {

class ReadPace {
 public:
  // Starts a new walk's judgement; `slow`: the reads count as slow from the start (for a file
  // system known to be remote, and for tests of that behaviour).
  void Restart(bool slow);

  // Whether the verdict is in (slow, or enough requests seen to say they are not), after which
  // nothing more needs timing.
  bool Known() const;
  bool Slow() const { return slow_.load(std::memory_order_relaxed); }

  // Times `requests` metadata requests made by `work()` on the calling thread.
  template <typename Work>
  void Time(uint64_t requests, const Work& work) {
    const Clock start = Now();
    work();
    Add(requests, start);
  }

 private:
  struct Clock {
    int64_t nanos;
    long sleeps;  // the thread's voluntary context switches: it waited for something
  };
  static Clock Now();
  void Add(uint64_t requests, const Clock& start);

  std::atomic<bool> slow_{false};
  std::atomic<uint64_t> requests_{0}, sleeps_{0};
  std::atomic<int64_t> nanos_{0};
};

}  // namespace kova
