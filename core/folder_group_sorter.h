#pragma once
// Orders a survey's rows while the walk is still going. Once the walk has read a folder, the
// rows of its files are made and sorted on threads of their own; at the end only the folders are
// put in the order of their paths and their rows laid end to end. The result is SortRows' order
// of the same rows: that order is total (two rows tie only when their paths and sub-item texts
// are equal byte for byte, which no two files of one tree are), so sorting each folder apart and
// then the folders gives it too, and the fill and the sort after the walk are not needed.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

#include "core/ff_rec.h"
#include "core/pool_block.h"
#include "core/result_row.h"
#include "core/row_runs.h"

namespace kova {

// Threads that sort while the walk goes on, for a process that may use `cpus` CPUs: none below
// four, where the walk's readers keep them all busy and one sort after the walk costs less.
constexpr unsigned SortersForCpus(unsigned cpus) { return cpus < 4 ? 0 : cpus / 4; }

class FolderGroupSorter {
 public:
  // Folders of at least this many files are left for Order, which sorts each with all workers.
  static constexpr size_t kBigFolder = 32768;

  // `threads`: how many sort while the walk goes on (the walk's thread is not one of them); a
  // thread that cannot be started leaves fewer, down to none: then Finish sorts everything.
  // `big_folder`: folders of at least this many files are left for Order (see kBigFolder).
  explicit FolderGroupSorter(unsigned threads, size_t big_folder = kBigFolder);
  ~FolderGroupSorter();
  FolderGroupSorter(const FolderGroupSorter&) = delete;
  FolderGroupSorter& operator=(const FolderGroupSorter&) = delete;

  // The file records the walk has just made for one folder, in the order they came. They must
  // stay valid, and their values unchanged, until Finish returns; their texts as long as the
  // rows made of them. Called on one thread at a time.
  void Add(const FF_Rec* const* files, size_t count);

  // Waits until the rows of every folder added are made (and all but the big folders sorted),
  // using up to `workers` threads: from then on the records are no longer read. Rethrows what
  // failed on a sorting thread.
  void Collect(unsigned workers);
  // Collects, if not done yet, sorts the big folders and puts the folders in the order of their
  // paths.
  void Order(unsigned workers);
  // Appends the rows of every folder to `rows`, in the list's order, freeing its own copies as
  // it goes. After Order.
  void Lay(std::vector<ResultRow>& rows, unsigned workers);
  // Appends the rows of every folder to `runs`, in the list's order, as runs of the sorter's own
  // copies: they stay valid until the sorter goes. After Order. False, with nothing appended,
  // when two folders have one path text: their rows are one group of the order and must be
  // sorted together, which Lay does.
  bool AddRuns(RowRuns& runs) const;

 private:
  struct Folder {
    std::string_view path;
    size_t first = 0, count = 0;  // its rows in its batch's rows
  };
  // Folders handed over together: their records, where each folder's begin; once sorted, their
  // rows, folder after folder, and where each lies.
  struct Batch {
    std::vector<const FF_Rec*> files;
    std::vector<uint32_t> starts;
    std::span<ResultRow> rows;  // in row_blocks_, or in `own` for a big folder
    std::vector<ResultRow> own;
    std::vector<Folder> folders;
    bool big = false;  // one folder of big_folder_ files or more, left for Order to sort
  };
  // A folder by its batch and its place there.
  struct FolderRef {
    uint32_t batch, folder;
  };

  void Work();
  void HandOver();  // the batch being filled goes to the queue
  void SortBatch(Batch& batch);
  // Room for n rows, not yet made, that lasts as long as the sorter: the rows of every batch
  // lie in a few large blocks on huge pages, not in a small block each (a page fault per 4 KiB
  // of fresh memory was a tenth of a sort on one CPU). Thread-safe.
  ResultRow* RoomForRows(size_t n);
  // The k-th folder of the list's order (after Order), and whether two folders of one path
  // text follow each other there: then their rows are one group of the order.
  const Folder& FolderAt(size_t k) const {
    return sorted_[order_[k].batch].folders[order_[k].folder];
  }
  bool HasTwins() const;


  std::mutex blocks_mu_;
  std::vector<PoolBlock> row_blocks_;
  ResultRow* room_ = nullptr;  // the last block's room not yet handed out
  size_t room_left_ = 0;

  std::mutex mu_;
  std::condition_variable ready_;  // a batch was queued, or the end has come
  std::condition_variable idle_;   // a thread finished a batch
  std::vector<Batch> queue_;
  std::vector<Batch> sorted_;      // in no particular order
  unsigned busy_ = 0;              // threads sorting a batch now
  bool ending_ = false;
  bool collected_ = false;
  std::exception_ptr failure_;
  std::vector<std::thread> threads_;
  std::vector<FolderRef> order_;   // the folders in the list's order, once Order has run
  const size_t big_folder_;

  Batch filling_;  // touched by the adding thread only
};

}  // namespace kova
