#include "core/folder_group_sorter.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>
#include <new>
#include <system_error>
#include <type_traits>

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

FolderGroupSorter::FolderGroupSorter(unsigned threads, size_t big_folder)
    : big_folder_(big_folder) {
  for (unsigned i = 0; i < threads; ++i) {
    try {
      threads_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      break;  // no more threads now: Order sorts what these leave
    }
  }
}

FolderGroupSorter::~FolderGroupSorter() {
  {
    std::lock_guard lock(mu_);
    ending_ = true;
    queue_.clear();
  }
  ready_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void FolderGroupSorter::Add(const FF_Rec* const* files, size_t count) {
  if (count == 0) return;
  if (filling_.files.capacity() == 0) {  // the first batch (HandOver makes room for the others)
    filling_.files.reserve(kBatchFiles);
    filling_.starts.reserve(kBatchFolders);
  }
  // A folder left for Order makes a batch of its own, so that its rows are sorted in place.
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
  {
    std::lock_guard lock(mu_);
    queue_.push_back(std::move(filling_));
  }
  filling_ = Batch{};
  // Room for a whole batch at once: grown a record at a time, each batch took a dozen
  // reallocations and copies on the walk's thread.
  filling_.files.reserve(kBatchFiles);
  filling_.starts.reserve(kBatchFolders);
  ready_.notify_one();
}

ResultRow* FolderGroupSorter::RoomForRows(size_t n) {
  static_assert(std::is_trivially_destructible_v<ResultRow>);
  constexpr size_t kBlockRows = (4 << 20) / sizeof(ResultRow);
  std::lock_guard lock(blocks_mu_);
  if (n > room_left_) {
    // What is left of the last block stays unused: a batch is at most a few hundred KiB, a
    // block 4 MiB.
    const size_t rows = std::max(n, kBlockRows);
    row_blocks_.push_back(NewPoolBlock(rows * sizeof(ResultRow)));
    room_ = reinterpret_cast<ResultRow*>(row_blocks_.back().get());
    room_left_ = rows;
  }
  ResultRow* room = room_;
  room_ += n;
  room_left_ -= n;
  return room;
}

void FolderGroupSorter::SortBatch(Batch& batch) {
  const size_t n = batch.files.size();
  auto row_of = [](const FF_Rec* r) {
    return ResultRow{r->Path, r->Name, r->Size, r->Attr, r->Stamp};
  };
  if (batch.big) {  // sorted by Order, in a list of its own
    ReserveLarge(batch.own, n);
    for (const FF_Rec* r : batch.files) batch.own.push_back(row_of(r));
    batch.rows = batch.own;
    batch.folders.push_back({batch.own.front().path, 0, n});
  } else {
    // The rows are made here, then written once to where they stay, each folder's in the
    // list's order, sorted on this thread. (Two folders of one path text, should a source give
    // them, are put together by Lay.)
    thread_local std::vector<ResultRow> made;
    made.clear();
    made.reserve(n);
    for (const FF_Rec* r : batch.files) made.push_back(row_of(r));
    ResultRow* out = RoomForRows(n);
    FolderRowsSort sort;
    batch.folders.reserve(batch.starts.size());
    for (size_t k = 0; k < batch.starts.size(); ++k) {
      const size_t first = batch.starts[k];
      const size_t count = (k + 1 < batch.starts.size() ? batch.starts[k + 1] : n) - first;
      sort.SortInto(std::span<const ResultRow>(made).subspan(first, count), out + first, 1);
      batch.folders.push_back({made[first].path, first, count});
    }
    batch.rows = {out, n};
    if (made.capacity() > 2 * kBatchFiles) std::vector<ResultRow>().swap(made);
  }
  // The records are not read again.
  std::vector<const FF_Rec*>().swap(batch.files);
  std::vector<uint32_t>().swap(batch.starts);
}

void FolderGroupSorter::Work() {
  std::unique_lock lock(mu_);
  for (;;) {
    ready_.wait(lock, [&] { return ending_ || !queue_.empty(); });
    if (queue_.empty()) return;  // the end, and nothing left
    Batch batch = std::move(queue_.back());
    queue_.pop_back();
    ++busy_;
    lock.unlock();
    bool ok = true;
    try {
      SortBatch(batch);
    } catch (...) {
      ok = false;
      lock.lock();
      if (!failure_) failure_ = std::current_exception();
    }
    if (ok) {
      lock.lock();
      sorted_.push_back(std::move(batch));
    }
    --busy_;
    idle_.notify_all();
  }
}

void FolderGroupSorter::Collect(unsigned workers) {
  if (collected_) return;
  if (workers == 0) workers = 1;
  HandOver();
  {
    std::unique_lock lock(mu_);
    ending_ = true;
    ready_.notify_all();
    // What the threads have not started yet is sorted here too, on all workers.
    std::vector<Batch> left;
    left.swap(queue_);
    lock.unlock();
    ParallelFor(left.size(), workers, [&](size_t b) { SortBatch(left[b]); });
    lock.lock();
    for (Batch& b : left) sorted_.push_back(std::move(b));
    idle_.wait(lock, [&] { return busy_ == 0; });
    if (failure_) std::rethrow_exception(failure_);
  }
  for (std::thread& t : threads_) t.join();
  threads_.clear();
  collected_ = true;
}

void FolderGroupSorter::Order(unsigned workers) {
  if (workers == 0) workers = 1;
  Collect(workers);
  std::vector<std::string_view> paths;
  for (uint32_t b = 0; b < sorted_.size(); ++b) {
    // A folder too big to be sorted while the walk went on is alone in its batch: sorted now,
    // with every worker.
    if (Batch& big = sorted_[b]; big.big) {
      FolderRowsSort().Sort(big.own, workers);
      big.rows = big.own;
    }
    for (uint32_t f = 0; f < sorted_[b].folders.size(); ++f) {
      order_.push_back({b, f});
      paths.push_back(sorted_[b].folders[f].path);
    }
  }
  // The folders in the order of their paths, which is the order SortRows gives the paths.
  const std::vector<uint32_t> by_path = CollationOrder(paths, workers);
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
  for (size_t k = 0; k < order_.size(); ++k) {
    const Folder& f = FolderAt(k);
    runs.Add(std::span<const ResultRow>(sorted_[order_[k].batch].rows).subspan(f.first, f.count));
  }
  return true;
}

void FolderGroupSorter::Lay(std::vector<ResultRow>& rows, unsigned workers) {
  if (workers == 0) workers = 1;
  const bool twins = HasTwins();
  std::vector<size_t> at(order_.size() + 1, 0);
  for (size_t k = 0; k < order_.size(); ++k) at[k + 1] = at[k] + FolderAt(k).count;
  std::vector<ResultRow> all;
  std::vector<ResultRow>& out = twins ? all : rows;
  const size_t base = out.size();
  ReserveLarge(out, base + at.back());
  out.resize(base + at.back());
  constexpr size_t kFoldersPerTask = 512;
  ParallelFor((order_.size() + kFoldersPerTask - 1) / kFoldersPerTask, workers, [&](size_t t) {
    const size_t end = std::min(order_.size(), (t + 1) * kFoldersPerTask);
    for (size_t k = t * kFoldersPerTask; k < end; ++k) {
      const Folder& f = FolderAt(k);
      auto from = sorted_[order_[k].batch].rows.begin() + static_cast<ptrdiff_t>(f.first);
      std::copy(from, from + static_cast<ptrdiff_t>(f.count),
                out.begin() + static_cast<ptrdiff_t>(base + at[k]));
    }
  });
  std::vector<Batch>().swap(sorted_);
  std::vector<FolderRef>().swap(order_);
  std::vector<PoolBlock>().swap(row_blocks_);
  room_ = nullptr;
  room_left_ = 0;
  if (twins) {
    SortRows(all, workers);
    rows.insert(rows.end(), all.begin(), all.end());
  }
}

}  // namespace kova
