#pragma once
// Rows of a stream read on a thread of its own, a batch at a time, while the caller takes the
// batches read before: reading and taking apart two lists then costs about what one costs.
// At most kBatches batches wait, besides the caller's two; each batch's rows keep their room
// from one use to the next.

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace kova {

template <typename Row>
class ReadAhead {
 public:
  // `next(row)` fills `row` and returns false at the end; it runs on the helper thread, and
  // what it throws is thrown again by Next().
  explicit ReadAhead(std::function<bool(Row&)> next) : next_(std::move(next)) {
    thread_ = std::thread([this] { Read(); });
  }
  ~ReadAhead() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The next row, valid until the call after next (the row before it stays valid, for a
  // comparison with it); null at the end, once the helper has finished.
  const Row* Next() {
    while (at_ == taken_.size()) {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!taken_.empty()) {
        if (!before_.empty()) free_.push_back(std::move(before_));
        before_ = std::move(taken_);
      }
      taken_.clear();
      at_ = 0;
      changed_.notify_all();
      changed_.wait(lock, [&] { return !ready_.empty() || done_; });
      if (!ready_.empty()) {
        taken_ = std::move(ready_.front());
        ready_.pop_front();
        changed_.notify_all();
        continue;
      }
      if (failure_) std::rethrow_exception(failure_);
      return nullptr;
    }
    return &taken_[at_++];
  }

 private:
  static constexpr size_t kBatchRows = 1024, kBatches = 4;

  void Read() {
    try {
      for (;;) {
        std::vector<Row> batch;
        {
          std::unique_lock<std::mutex> lock(mutex_);
          changed_.wait(lock, [&] { return quit_ || ready_.size() < kBatches; });
          if (quit_) return;
          if (!free_.empty()) {
            batch = std::move(free_.back());
            free_.pop_back();
          }
        }
        batch.resize(kBatchRows);
        size_t n = 0;
        while (n < kBatchRows && next_(batch[n])) ++n;
        const bool end = n < kBatchRows;
        batch.resize(n);
        std::lock_guard<std::mutex> lock(mutex_);
        if (n > 0) ready_.push_back(std::move(batch));
        if (end) done_ = true;
        changed_.notify_all();
        if (end) return;
      }
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex_);
      failure_ = std::current_exception();
      done_ = true;
      changed_.notify_all();
    }
  }

  std::function<bool(Row&)> next_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<Row>> ready_;
  std::vector<std::vector<Row>> free_;
  bool done_ = false, quit_ = false;
  std::exception_ptr failure_;
  std::vector<Row> taken_;  // the caller's batch
  std::vector<Row> before_;  // the batch before it, which holds the row before the first
  size_t at_ = 0;
  std::thread thread_;
};

}  // namespace kova
