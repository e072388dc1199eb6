#pragma once
// Orders a survey's rows while the walk is still going. Once the walk has read a folder, its file
// records are sorted on threads of the pool, by the rows made of them; at the end only the
// folders are put in the order of their paths. The result is SortRows' order of the same rows:
// that order is total (two rows tie only when their paths and sub-item texts are equal byte for
// byte, which no two files of one tree are), so sorting each folder apart and then the folders
// gives it too, and the fill and the sort after the walk are not needed. The sorter holds the
// records in order, not rows: they are made of the records where the list is written or laid
// out.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

#include "core/ff_rec.h"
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

  // `big_folder`: folders of at least this many files are left for Order (see kBigFolder).
  explicit FolderGroupSorter(size_t big_folder = kBigFolder);
  FolderGroupSorter(const FolderGroupSorter&) = delete;
  FolderGroupSorter& operator=(const FolderGroupSorter&) = delete;

  // Runs walk() on the calling thread while up to `sorters` threads of the pool sort the
  // folders it adds; returns once walk() has returned and every one of them has stopped, so
  // nothing reads the records after it. Fewer threads (none, when the pool has none to spare)
  // leave more for Collect. What walk() throws comes through.
  void SortBeside(unsigned sorters, const std::function<void()>& walk);

  // The file records the walk has just made for one folder, in the order they came. They must
  // stay valid, and their values unchanged, as long as the sorter and the runs of AddRuns are
  // used (only their links may change); their texts as long as the rows made of them. Called on
  // one thread at a time.
  void Add(const FF_Rec* const* files, size_t count);

  // Sorts every folder added that is not sorted yet (but the big folders), using up to
  // `workers` threads. Rethrows what failed on a sorting thread. After SortBeside.
  void Collect(unsigned workers);
  // Collects, if not done yet, sorts the big folders and puts the folders in the order of their
  // paths.
  void Order(unsigned workers);
  // During the walk, on the adding thread: sorts what is queued (with up to `workers` threads)
  // and waits for the batches being sorted, then puts the folders added so far in the order of
  // their paths, as Order does. The sorting threads go on with what is added afterwards; Take
  // hands the folders over and starts afresh.
  void OrderSoFar(unsigned workers);
  // After OrderSoFar: lets go of the folders added so far, their order included; the records
  // are no longer looked at.
  void Forget();

  // Appends the rows of every folder to `rows`, in the list's order, and lets go of the sorter's
  // order. After Order.
  void Lay(std::vector<ResultRow>& rows, unsigned workers) { Lay(rows, rows.size(), workers); }
  // The same from row `at` on: `rows` ends up holding `at` rows as they were and then the rows
  // laid. Where it holds exactly that many already (its room made beforehand, beside Order),
  // they are written in place.
  void Lay(std::vector<ResultRow>& rows, size_t at, unsigned workers);
  // Appends the rows of every folder to `runs`, in the list's order, as runs of the records in
  // the sorter's order: they stay valid while the sorter and the records do. After Order. False,
  // with nothing appended, when two folders have one path text: their rows are one group of the
  // order and must be sorted together, which Lay does.
  bool AddRuns(RowRuns& runs) const;

 private:
  struct Folder {
    std::string_view path;
    size_t first = 0, count = 0;  // its records in its batch's records
  };
  // Folders handed over together: their records, where each folder's begin; once sorted, each
  // folder's records in the order of their rows, and where each folder lies.
  struct Batch {
    std::vector<const FF_Rec*> files;
    std::vector<uint32_t> starts;
    std::vector<Folder> folders;
    bool big = false;  // one folder of big_folder_ files or more, left for Order to sort
  };
  // A folder by its batch and its place there.
  struct FolderRef {
    uint32_t batch, folder;
  };

  void SortWhileWalking();  // a sorting thread's loop, until the walk ends
  void OrderSorted(unsigned workers);  // the folders of sorted_, big ones sorted, in order
  void HandOver();  // the batch being filled goes to the queue
  void SortBatch(Batch& batch) const;
  // The k-th folder of the list's order (after Order), and whether two folders of one path
  // text follow each other there: then their rows are one group of the order.
  const Folder& FolderAt(size_t k) const {
    return sorted_[order_[k].batch].folders[order_[k].folder];
  }
  std::span<const FF_Rec* const> FilesAt(size_t k) const {
    const Folder& f = FolderAt(k);
    return std::span<const FF_Rec* const>(sorted_[order_[k].batch].files).subspan(f.first, f.count);
  }
  bool HasTwins() const;

  std::mutex mu_;
  std::condition_variable ready_;  // a batch was queued, or the walk has ended
  std::condition_variable settled_;  // a sorting thread has put its batch into sorted_
  size_t sorting_ = 0;             // batches being sorted by the sorting threads
  std::vector<Batch> queue_;
  std::vector<Batch> sorted_;      // in no particular order
  bool walking_ = false;
  bool collected_ = false;
  std::exception_ptr failure_;
  std::vector<FolderRef> order_;   // the folders in the list's order, once Order has run
  const size_t big_folder_;

  Batch filling_;  // touched by the adding thread only
};

}  // namespace kova
