#include "core/folder_group_sorter.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>
#include <system_error>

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
  ready_.notify_one();
}

void FolderGroupSorter::SortBatch(Batch& batch) const {
  batch.rows.reserve(batch.files.size());
  for (const FF_Rec* r : batch.files) batch.rows.push_back({r->Path, r->Name, r->Size, r->Attr, r->Stamp});
  // The records are not read again.
  std::vector<const FF_Rec*>().swap(batch.files);
  std::vector<uint32_t>().swap(batch.starts);
  // The list's own sort, on one thread: the batch's folders come out in a row each, their rows in
  // the list's order (two folders of one path text, should a source give them, as one).
  if (!batch.big) SortRows(batch.rows, 1);
  const Collator& coll = JaCollator();
  for (size_t i = 0; i < batch.rows.size();) {
    Folder f;
    f.path = batch.rows[i].path;
    f.first = i;
    while (i < batch.rows.size() && batch.rows[i].path == f.path) ++i;
    f.count = i - f.first;
    f.key_at = batch.keys.size();
    f.keyed = coll.AppendKey(f.path, batch.keys);
    f.key_size = batch.keys.size() - f.key_at;
    batch.folders.push_back(std::move(f));
  }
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
  for (uint32_t b = 0; b < sorted_.size(); ++b) {
    // A folder too big to be sorted while the walk went on is alone in its batch: sorted now, in
    // place, with every worker.
    if (sorted_[b].big) SortRows(sorted_[b].rows, workers);
    for (uint32_t f = 0; f < sorted_[b].folders.size(); ++f) order_.push_back({b, f});
  }

  // The folders in the order of their paths: by their keys, and where keys tie (or are missing)
  // by the comparison itself, which is the order SortRows gives the paths. The keys of one tree
  // begin alike (the searched folder's path), so each entry holds the 8 bytes after that common
  // beginning, as a number: most comparisons end there, without a look at the keys themselves.
  struct Entry {
    uint64_t head = 0;
    const unsigned char* key = nullptr;  // null: not keyed
    size_t key_size = 0;
    std::string_view path;
  };
  std::vector<Entry> entries(order_.size());
  size_t common = SIZE_MAX;
  const Entry* first_keyed = nullptr;
  for (size_t k = 0; k < order_.size(); ++k) {
    const Batch& b = sorted_[order_[k].batch];
    const Folder& f = b.folders[order_[k].folder];
    Entry& e = entries[k];
    e.path = f.path;
    if (!f.keyed) continue;
    e.key = reinterpret_cast<const unsigned char*>(b.keys.data()) + f.key_at;
    e.key_size = f.key_size;
    if (first_keyed == nullptr) {
      first_keyed = &e;
      common = e.key_size;
    }
    size_t same = 0;
    const size_t most = std::min(common, e.key_size);
    while (same < most && e.key[same] == first_keyed->key[same]) ++same;
    common = same;
  }
  for (Entry& e : entries) {
    if (e.key == nullptr) continue;
    for (size_t i = 0; i < 8; ++i)
      e.head = e.head << 8 | (common + i < e.key_size ? e.key[common + i] : 0);
  }
  auto less = [&](uint32_t a, uint32_t b) {
    const Entry& x = entries[a];
    const Entry& y = entries[b];
    if (x.key != nullptr && y.key != nullptr) {
      if (x.head != y.head) return x.head < y.head;
      // Zero bytes padded the shorter head: the keys themselves decide.
      const size_t n = std::min(x.key_size, y.key_size);
      if (int c = std::memcmp(x.key, y.key, n); c != 0) return c < 0;
      if (x.key_size != y.key_size) return x.key_size < y.key_size;
    }
    return JaCollator().Compare(x.path, y.path) < 0;
  };
  std::vector<uint32_t> by_path(order_.size());
  std::iota(by_path.begin(), by_path.end(), 0u);
  // Threads pay only for very many folders: fifteen thousand sort in about a millisecond.
  constexpr size_t kFoldersForThreads = 1 << 16;
  if (by_path.size() >= kFoldersForThreads)
    ParallelStableSort(by_path.data(), by_path.size(), workers, less);
  else
    std::stable_sort(by_path.begin(), by_path.end(), less);
  std::vector<FolderRef> in_order(order_.size());
  for (size_t k = 0; k < by_path.size(); ++k) in_order[k] = order_[by_path[k]];
  order_.swap(in_order);
  for (Batch& b : sorted_) std::string().swap(b.keys);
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
  if (twins) {
    SortRows(all, workers);
    rows.insert(rows.end(), all.begin(), all.end());
  }
}

}  // namespace kova
