#include "platform/stat_helpers.h"

#include <algorithm>
#include <exception>

namespace kova {

StatHelpers::StatHelpers(unsigned most) : most_(most) {}

StatHelpers::~StatHelpers() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  work_.notify_all();
  for (auto& t : threads_) t.join();
}

unsigned StatHelpers::Threads() {
  std::lock_guard lock(mu_);
  return static_cast<unsigned>(threads_.size());
}

void StatHelpers::StartHelpers(size_t wanted) {
  while (threads_.size() - busy_ < wanted && threads_.size() < most_) {
    try {
      threads_.emplace_back([this] { Help(); });
    } catch (const std::exception&) {
      // No thread to be had (a limit of threads or of memory): the helpers there are will do,
      // down to none, and no more are asked for.
      most_ = static_cast<unsigned>(threads_.size());
    }
  }
}

void StatHelpers::Share(size_t n, size_t each, const std::function<void(size_t, size_t)>& part) {
  each = std::max<size_t>(each, 1);
  Job job{&part, n, each, (n + each - 1) / each};
  if (job.parts <= 1) {
    if (n > 0) part(0, n);
    return;
  }
  std::unique_lock lock(mu_);
  jobs_.push_back(&job);
  StartHelpers(job.parts - 1);
  if (job.parts - 1 >= threads_.size())
    work_.notify_all();
  else
    for (size_t i = 1; i < job.parts; ++i) work_.notify_one();
  // This thread takes parts of its own folder as well, until none is left to take.
  while (job.next < job.parts) {
    size_t p = job.next++;
    if (job.next == job.parts) jobs_.erase(std::find(jobs_.begin(), jobs_.end(), &job));
    lock.unlock();
    part(p * each, std::min(n, (p + 1) * each));
    lock.lock();
    ++job.finished;
  }
  // Parts taken by helpers may still be running.
  done_.wait(lock, [&] { return job.finished == job.parts; });
}

void StatHelpers::Help() {
  std::unique_lock lock(mu_);
  for (;;) {
    work_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
    if (stopping_) return;
    Job& job = *jobs_.front();
    size_t p = job.next++;
    if (job.next == job.parts) jobs_.erase(jobs_.begin());
    ++busy_;
    lock.unlock();
    (*job.part)(p * job.each, std::min(job.n, (p + 1) * job.each));
    lock.lock();
    --busy_;
    // The job's owner waits for this before it returns (and its job goes).
    if (++job.finished == job.parts) done_.notify_all();
  }
}

}  // namespace kova
