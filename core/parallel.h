#pragma once
// Work shared among threads: how many may be used, a loop over tasks claimed by those threads,
// and a stable sort of row numbers that uses several of them. Results never depend on the
// number of threads; only the time does.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace kova {

// Threads that CPU-bound work (sorting, formatting lines) may use, the calling thread included:
// what SetWorkerBudget() last gave, else the hardware's thread count; at least 1.
unsigned WorkerBudget();
// Sets the budget; the programs set it at start-up to the CPUs the process may run on (its
// affinity mask and CPU quota), which the core cannot see. 0 returns to the default.
void SetWorkerBudget(unsigned workers);

// Calls fn(task) once for every task in [0, tasks), on up to `workers` threads of which the
// calling thread is one; each thread claims the next task not yet claimed, so tasks start in
// order. When fn throws, no further task starts and the first exception is rethrown once every
// thread has stopped. The other threads come from a pool started on first need and kept for
// the process; when no further thread can be started, the threads there are do all tasks, down
// to the calling thread alone. Calls may nest and may come from several threads at once: the
// calling thread always works on its own call, so none waits for a thread that is busy.
void ParallelFor(size_t tasks, unsigned workers, const std::function<void(size_t)>& fn);

// Runs own() on the calling thread while up to `helpers` threads of the pool run help() once
// each beside it; returns when own() and every help() begun have returned. help() may run fewer
// times or not at all (no thread free, or none can start): own() must be able to do the whole
// work alone. The first exception of any of them is rethrown.
void RunBeside(unsigned helpers, const std::function<void()>& own, const std::function<void()>& help);

// The threads the pool has started so far.
unsigned PoolThreads();

namespace detail {

// Where the first k elements of the stable merge of a[0, m) and b[0, l) end in `a`: elements of
// `a` go before equal elements of `b`.
template <typename Less>
size_t MergeSplit(const uint32_t* a, size_t m, const uint32_t* b, size_t l, size_t k, Less& less) {
  size_t lo = k > l ? k - l : 0, hi = std::min(k, m);
  while (lo < hi) {
    size_t i = lo + (hi - lo) / 2;
    if (less(b[k - i - 1], a[i]))
      hi = i;
    else
      lo = i + 1;
  }
  return lo;
}

}  // namespace detail

// Sorts v[0, n) as std::stable_sort would, using up to `workers` threads: runs sorted apart,
// then merged pairwise, each merge cut into pieces that are merged apart. `less` must be safe to
// call from several threads at once. Needs n more numbers of memory.
template <typename Less>
void ParallelStableSort(uint32_t* v, size_t n, unsigned workers, Less less) {
  constexpr size_t kMinRun = 4096;
  const size_t runs = std::min<size_t>(workers, n / kMinRun);
  if (runs < 2) {
    std::stable_sort(v, v + n, less);
    return;
  }
  std::vector<size_t> bound(runs + 1);
  for (size_t r = 0; r <= runs; ++r) bound[r] = n * r / runs;
  ParallelFor(runs, workers, [&](size_t r) { std::stable_sort(v + bound[r], v + bound[r + 1], less); });

  std::vector<uint32_t> other(n);
  uint32_t* from = v;
  uint32_t* to = other.data();
  while (bound.size() > 2) {
    // Pairs of neighbouring runs; each merge in pieces of about n / workers outputs.
    struct Piece {
      size_t a, a_end, b, b_end, out;
    };
    std::vector<Piece> pieces;
    std::vector<size_t> next_bound{0};
    const size_t piece = std::max<size_t>(kMinRun, n / workers + 1);
    for (size_t r = 0; r + 1 < bound.size(); r += 2) {
      const size_t a0 = bound[r], a1 = bound[r + 1];
      const size_t b0 = a1, b1 = r + 2 < bound.size() ? bound[r + 2] : a1;
      const size_t total = b1 - a0;
      size_t prev_i = 0;
      for (size_t k = 0; k < total; k += piece) {
        const size_t k_end = std::min(total, k + piece);
        const size_t i_end = detail::MergeSplit(from + a0, a1 - a0, from + b0, b1 - b0, k_end, less);
        pieces.push_back({a0 + prev_i, a0 + i_end, b0 + (k - prev_i), b0 + (k_end - i_end), a0 + k});
        prev_i = i_end;
      }
      next_bound.push_back(b1);
    }
    ParallelFor(pieces.size(), workers, [&](size_t p) {
      const Piece& s = pieces[p];
      std::merge(from + s.a, from + s.a_end, from + s.b, from + s.b_end, to + s.out, less);
    });
    bound = std::move(next_bound);
    std::swap(from, to);
  }
  if (from != v) std::copy(from, from + n, v);
}

}  // namespace kova
