#include "core/folder_group_sorter.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/collation.h"
#include "core/large_block.h"
#include "core/ordering.h"
#include "core/parallel.h"

namespace kova {

namespace {

// Folders and rows handed over at once: enough that the hand-over costs the walk's thread little,
// few enough that the sorting threads start soon.
constexpr size_t kBatchFolders = 64;
constexpr size_t kBatchFiles = 4096;

}  // namespace

FolderGroupSorter::FolderGroupSorter(size_t big_folder) : big_folder_(big_folder) {}

void FolderGroupSorter::SortBeside(unsigned sorters, const std::function<void()>& walk) {
  {
    std::lock_guard lock(mu_);
    walking_ = true;
  }
  // However the walk ends, the sorting threads hear of it and leave what is queued to Collect.
  struct WalkEnd {
    FolderGroupSorter& sorter;
    ~WalkEnd() {
      std::lock_guard lock(sorter.mu_);
      sorter.walking_ = false;
      sorter.ready_.notify_all();
    }
  };
  RunBeside(
      sorters,
      [&] {
        WalkEnd end{*this};
        walk();
      },
      [&] { SortWhileWalking(); });
}

void FolderGroupSorter::Add(const FF_Rec* const* files, size_t count) {
  if (count == 0) return;
  if (filling_.files.capacity() == 0) {  // the first batch (HandOver makes room for the others)
    filling_.files.reserve(kBatchFiles);
    filling_.starts.reserve(kBatchFolders);
  }
  // A folder left for Order makes a batch of its own, so that its records are sorted in place.
  const bool big = count >= big_folder_;
  if (big) HandOver();
  filling_.starts.push_back(static_cast<uint32_t>(filling_.files.size()));
  filling_.files.insert(filling_.files.end(), files, files + count);
  filling_.big = big;
  if (big || filling_.starts.size() >= kBatchFolders || filling_.files.size() >= kBatchFiles)
    HandOver();
}

void FolderGroupSorter::HandOver() {
  if (filling_.files.empty()) return;
  const size_t files = filling_.files.size();
  {
    std::lock_guard lock(mu_);
    queue_.push_back(std::move(filling_));
  }
  filling_ = Batch{};
  // Room for a batch like the last one at once: grown a record at a time, each batch took a
  // dozen reallocations and copies on the walk's thread. Not room for a full batch of files:
  // the batches stay until the list is written, and most end at their count of folders, with
  // a third of that room used.
  filling_.files.reserve(std::min(kBatchFiles, std::max(files, kBatchFolders)));
  filling_.starts.reserve(kBatchFolders);
  ready_.notify_one();
}

namespace {

// Puts the records of one folder in the order of their rows, made in `rows` (kept by the
// caller from one folder to the next), by `sort`.
void SortFolderFiles(const FF_Rec** files, size_t n, unsigned workers, FolderRowsSort& sort,
                     std::vector<ResultRow>& rows, std::vector<const FF_Rec*>& sorted) {
  if (n < 2) return;
  rows.clear();
  rows.reserve(n);
  for (size_t i = 0; i < n; ++i) rows.push_back(RowOf(*files[i]));
  const uint32_t* order = sort.OrderOf(rows, workers);
  sorted.resize(n);
  for (size_t i = 0; i < n; ++i) sorted[i] = files[order[i]];
  std::copy(sorted.begin(), sorted.end(), files);
}

}  // namespace

void FolderGroupSorter::SortBatch(Batch& batch) const {
  const size_t n = batch.files.size();
  batch.folders.reserve(batch.starts.size());
  for (size_t k = 0; k < batch.starts.size(); ++k) {
    const size_t first = batch.starts[k];
    const size_t count = (k + 1 < batch.starts.size() ? batch.starts[k + 1] : n) - first;
    batch.folders.push_back({batch.files[first]->Path, first, count});
  }
  std::vector<uint32_t>().swap(batch.starts);
  if (batch.big) return;  // sorted by Order, with every worker
  // Each folder's records in the order of their rows, on this thread. The rows are made in one
  // scratch list for the batch's folders. (Two folders of one path text, should a source give
  // them, are put together by Lay.)
  std::vector<ResultRow> rows;
  std::vector<const FF_Rec*> sorted;
  FolderRowsSort sort;
  for (const Folder& f : batch.folders)
    SortFolderFiles(batch.files.data() + f.first, f.count, 1, sort, rows, sorted);
}

void FolderGroupSorter::SortWhileWalking() {
  std::unique_lock lock(mu_);
  for (;;) {
    ready_.wait(lock, [&] { return !walking_ || !queue_.empty(); });
    if (!walking_ || failure_) return;  // what is queued is sorted by Collect, on every worker
    Batch batch = std::move(queue_.back());
    queue_.pop_back();
    ++sorting_;
    lock.unlock();
    try {
      SortBatch(batch);
      lock.lock();
      sorted_.push_back(std::move(batch));
    } catch (...) {
      lock.lock();
      if (!failure_) failure_ = std::current_exception();
    }
    --sorting_;
    settled_.notify_all();
  }
}

void FolderGroupSorter::Collect(unsigned workers) {
  if (collected_) return;
  if (workers == 0) workers = 1;
  HandOver();
  // No sorting thread is left (SortBeside has returned): what they did not take is sorted
  // here, on all workers.
  if (failure_) std::rethrow_exception(failure_);
  ParallelFor(queue_.size(), workers, [&](size_t b) { SortBatch(queue_[b]); });
  for (Batch& b : queue_) sorted_.push_back(std::move(b));
  std::vector<Batch>().swap(queue_);
  collected_ = true;
}

void FolderGroupSorter::Order(unsigned workers) {
  if (workers == 0) workers = 1;
  Collect(workers);
  OrderSorted(workers);
}

void FolderGroupSorter::OrderSoFar(unsigned workers) {
  if (workers == 0) workers = 1;
  HandOver();
  std::vector<Batch> queued;
  {
    std::lock_guard lock(mu_);
    queued.swap(queue_);
  }
  ParallelFor(queued.size(), workers, [&](size_t b) { SortBatch(queued[b]); });
  {
    std::unique_lock lock(mu_);
    for (Batch& b : queued) sorted_.push_back(std::move(b));
    settled_.wait(lock, [&] { return sorting_ == 0; });
    if (failure_) std::rethrow_exception(failure_);
  }
  // No sorting thread touches sorted_ until the next batch is handed over, which only this
  // thread does.
  OrderSorted(workers);
}

void FolderGroupSorter::Forget() {
  std::lock_guard lock(mu_);
  std::vector<Batch>().swap(sorted_);
  std::vector<FolderRef>().swap(order_);
}

void FolderGroupSorter::OrderSorted(unsigned workers) {
  order_.clear();
  for (uint32_t b = 0; b < sorted_.size(); ++b) {
    // A folder too big to be sorted while the walk went on is alone in its batch: sorted now,
    // with every worker.
    if (Batch& big = sorted_[b]; big.big) {
      std::vector<ResultRow> rows;
      ReserveLarge(rows, big.files.size());
      std::vector<const FF_Rec*> sorted;
      FolderRowsSort sort;
      SortFolderFiles(big.files.data(), big.files.size(), workers, sort, rows, sorted);
    }
    for (uint32_t f = 0; f < sorted_[b].folders.size(); ++f) order_.push_back({b, f});
  }
  // The folders in the order of their paths, as SortRows orders the paths.
  std::vector<std::string_view> paths(order_.size());
  for (size_t k = 0; k < order_.size(); ++k) paths[k] = FolderAt(k).path;
  const std::vector<uint32_t> by_path = OrderTexts(paths, workers);
  std::vector<FolderRef> in_order(order_.size());
  for (size_t k = 0; k < by_path.size(); ++k) in_order[k] = order_[by_path[k]];
  order_.swap(in_order);
}

bool FolderGroupSorter::HasTwins() const {
  for (size_t k = 1; k < order_.size(); ++k)
    if (FolderAt(k - 1).path == FolderAt(k).path) return true;
  return false;
}

bool FolderGroupSorter::AddRuns(RowRuns& runs) const {
  if (HasTwins()) return false;
  for (size_t k = 0; k < order_.size(); ++k) runs.Add(FilesAt(k));
  return true;
}

void FolderGroupSorter::Lay(std::vector<ResultRow>& rows, size_t at, unsigned workers) {
  if (workers == 0) workers = 1;
  const bool twins = HasTwins();
  RowRuns runs;
  for (size_t k = 0; k < order_.size(); ++k) runs.Add(FilesAt(k));
  std::vector<ResultRow> all;
  std::vector<ResultRow>& out = twins ? all : rows;
  const size_t base = twins ? 0 : at;
  if (out.size() != base + runs.size()) ResizeLarge(out, base + runs.size(), workers);
  constexpr size_t kRowsPerTask = 16384;
  ParallelFor((runs.size() + kRowsPerTask - 1) / kRowsPerTask, workers, [&](size_t t) {
    const size_t from = t * kRowsPerTask;
    ResultRow* to = out.data() + base + from;
    runs.ForEach(from, std::min(runs.size(), from + kRowsPerTask),
                 [&](const ResultRow& r) { *to++ = r; });
  });
  std::vector<Batch>().swap(sorted_);
  std::vector<FolderRef>().swap(order_);
  if (twins) {
    SortRows(all, workers);
    rows.resize(at);
    rows.insert(rows.end(), all.begin(), all.end());
  }
}

}  // namespace kova
