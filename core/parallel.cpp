#include "core/parallel.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace kova {

namespace {

std::atomic<unsigned> g_budget{0};

// One ParallelFor call: its tasks, claimed one by one by the calling thread and by the pool's
// threads that join it. Lives on the caller's stack until every thread that joined has left.
struct Job {
  size_t tasks = 0;
  const std::function<void(size_t)>* fn = nullptr;
  unsigned helpers_wanted = 0;
  unsigned helpers_joined = 0;  // under the pool's lock
  unsigned helpers_inside = 0;  // under the pool's lock
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};  // or closed: no further task starts
  std::mutex error_mutex;
  std::exception_ptr first_error;

  // Runs tasks until none is left or one has failed.
  void Work() {
    for (;;) {
      if (failed.load(std::memory_order_relaxed)) return;
      const size_t t = next.fetch_add(1, std::memory_order_relaxed);
      if (t >= tasks) return;
      try {
        (*fn)(t);
      } catch (...) {
        Fail(std::current_exception());
        return;
      }
    }
  }

  void Fail(std::exception_ptr error) {
    std::lock_guard<std::mutex> lock(error_mutex);
    if (!first_error) first_error = error;
    failed.store(true, std::memory_order_relaxed);
  }
};

// Threads started once, on first need, and kept for the life of the process: a run of the
// program sorts and writes with dozens of ParallelFor calls, and each thread keeps its collator.
// The pool is never destroyed (its threads may be waiting on it while the process exits). A
// child made by fork() has none of the parent's threads: its pool starts empty.
class Pool {
 public:
  static Pool& Get() {
    static Pool* const pool = new Pool;
    return *pool;
  }

  Pool() {
    pthread_atfork([] { Get().mutex_.lock(); }, [] { Get().mutex_.unlock(); },
                   [] { Get().AfterFork(); });
  }

  // Offers the job's tasks to the pool while the calling thread runs `own` (for ParallelFor,
  // the job's tasks too), then waits until every thread that joined has left.
  template <typename Own>
  void Run(Job& job, const Own& own) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      jobs_.push_back(&job);
      // Enough waiting threads for this job; one that cannot start leaves fewer.
      while (idle_ < job.helpers_wanted && threads_ < kMaxThreads && StartThread()) {
      }
      work_.notify_all();
    }
    own();
    std::unique_lock<std::mutex> lock(mutex_);
    std::erase(jobs_, &job);
    left_.wait(lock, [&] { return job.helpers_inside == 0; });
  }

  unsigned Threads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_;
  }

 private:
  static constexpr unsigned kMaxThreads = 256;

  // In the child, with the lock taken before the fork: no thread of the pool came along, and
  // the waits of those that did not are forgotten with the condition variables.
  void AfterFork() {
    new (&work_) std::condition_variable;
    new (&left_) std::condition_variable;
    threads_ = idle_ = 0;
    for (Job* job : jobs_) job->helpers_inside = 0;  // the caller, if it came along, does the rest
    jobs_.clear();
    mutex_.unlock();
  }

  // Under the lock. False when the system would start no further thread now, or there is no
  // memory for one: the job is in jobs_ by now and must not leave Run by an exception.
  bool StartThread() {
    try {
      std::thread([this] { Serve(); }).detach();
    } catch (const std::exception&) {  // std::system_error, std::bad_alloc
      return false;
    }
    ++threads_;
    ++idle_;
    return true;
  }

  void Serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      Job* job = nullptr;
      work_.wait(lock, [&] {
        for (Job* j : jobs_)
          if (j->helpers_joined < j->helpers_wanted && !j->failed.load(std::memory_order_relaxed) &&
              j->next.load(std::memory_order_relaxed) < j->tasks) {
            job = j;
            return true;
          }
        return false;
      });
      ++job->helpers_joined;
      ++job->helpers_inside;
      --idle_;
      lock.unlock();
      job->Work();
      lock.lock();
      ++idle_;
      if (--job->helpers_inside == 0) left_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable work_, left_;
  std::vector<Job*> jobs_;
  unsigned threads_ = 0, idle_ = 0;
};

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
  Job job;
  job.tasks = tasks;
  job.fn = &fn;
  job.helpers_wanted = static_cast<unsigned>(std::min<size_t>(workers, tasks) - 1);
  Pool::Get().Run(job, [&] { job.Work(); });
  if (job.first_error) std::rethrow_exception(job.first_error);
}

void RunBeside(unsigned helpers, const std::function<void()>& own,
               const std::function<void()>& help) {
  if (helpers == 0) {
    own();
    return;
  }
  const std::function<void(size_t)> each = [&](size_t) { help(); };
  Job job;
  job.tasks = helpers;
  job.fn = &each;
  job.helpers_wanted = helpers;
  Pool::Get().Run(job, [&] {
    try {
      own();
    } catch (...) {
      job.Fail(std::current_exception());
    }
    job.failed.store(true, std::memory_order_relaxed);  // closed: no helper starts from now on
  });
  if (job.first_error) std::rethrow_exception(job.first_error);
}

unsigned PoolThreads() { return Pool::Get().Threads(); }

}  // namespace kova
