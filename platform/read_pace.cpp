#include "platform/read_pace.h"

#include <sys/resource.h>
#include <time.h>

#include <algorithm>

namespace kova {

namespace {

// Slow: a request takes this long on average and most requests put the thread to sleep. A warm
// local disk answers in a few microseconds without sleeping; a busy machine makes requests take
// long too, but by taking the CPU away, not by a wait of the thread's own.
constexpr int64_t kSlowNanosPerRequest = 20'000;
constexpr double kSlowSleepsPerRequest = 0.3;
// Requests seen before a verdict may be given (about one folder), and after which reads that are
// not slow are taken to stay so.
constexpr uint64_t kRequestsBeforeJudging = 20;
constexpr uint64_t kRequestsJudged = 512;

}  // namespace

void ReadPace::Restart(bool slow) {
  requests_ = 0;
  sleeps_ = 0;
  nanos_ = 0;
  slow_ = slow;
}

bool ReadPace::Known() const {
  return Slow() || requests_.load(std::memory_order_relaxed) >= kRequestsJudged;
}

ReadPace::Clock ReadPace::Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  rusage u;
  const long sleeps = getrusage(RUSAGE_THREAD, &u) == 0 ? u.ru_nvcsw : 0;
  return {int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec, sleeps};
}

void ReadPace::Add(uint64_t requests, const Clock& start) {
  const Clock end = Now();
  const uint64_t r = requests_.fetch_add(requests, std::memory_order_relaxed) + requests;
  const int64_t ns = nanos_.fetch_add(end.nanos - start.nanos, std::memory_order_relaxed) +
                     (end.nanos - start.nanos);
  const auto slept = static_cast<uint64_t>(std::max(0L, end.sleeps - start.sleeps));
  const uint64_t s = sleeps_.fetch_add(slept, std::memory_order_relaxed) + slept;
  if (r >= kRequestsBeforeJudging && ns / static_cast<int64_t>(r) >= kSlowNanosPerRequest &&
      static_cast<double>(s) >= kSlowSleepsPerRequest * static_cast<double>(r))
    slow_.store(true, std::memory_order_relaxed);
}

}  // namespace kova
