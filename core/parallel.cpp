#include "core/parallel.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace kova {

namespace {

std::atomic<unsigned> g_budget{0};

}  // namespace

unsigned WorkerBudget() {
  unsigned set = g_budget.load(std::memory_order_relaxed);
  if (set > 0) return set;
  unsigned hw = std::thread::hardware_concurrency();
  return hw > 0 ? hw : 1;
}

void SetWorkerBudget(unsigned workers) { g_budget.store(workers, std::memory_order_relaxed); }

void ParallelFor(size_t tasks, unsigned workers, const std::function<void(size_t)>& fn) {
  if (tasks == 0) return;
  if (workers <= 1 || tasks == 1) {
    for (size_t t = 0; t < tasks; ++t) fn(t);
    return;
  }
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr first_error;
  std::mutex error_mutex;
  auto run = [&] {
    for (;;) {
      if (failed.load(std::memory_order_relaxed)) return;
      size_t t = next.fetch_add(1, std::memory_order_relaxed);
      if (t >= tasks) return;
      try {
        fn(t);
      } catch (...) {
        std::lock_guard<std::mutex> lock(error_mutex);
        if (!first_error) first_error = std::current_exception();
        failed.store(true, std::memory_order_relaxed);
        return;
      }
    }
  };
  std::vector<std::thread> helpers;
  const size_t wanted = std::min<size_t>(workers, tasks) - 1;
  helpers.reserve(wanted);
  for (size_t i = 0; i < wanted; ++i) {
    try {
      helpers.emplace_back(run);
    } catch (const std::system_error&) {
      break;  // no more threads now: those running share the tasks
    }
  }
  run();
  for (std::thread& t : helpers) t.join();
  if (first_error) std::rethrow_exception(first_error);
}

}  // namespace kova
