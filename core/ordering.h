#pragma once
// The order of the result list: by path, and within one path by the sub-item text, both by the
// program's collation; rows that compare equal in both keep the order in which they were appended.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/result_row.h"

namespace kova {

// The two comparisons of the list's sort: negative, zero or positive. `param` is not looked at.
int32_t CompareBySubItems(const ResultRow& a, const ResultRow& b, int32_t param);
int32_t CompareByPath(const ResultRow& a, const ResultRow& b, int32_t param);

// The order of a stable sort by CompareBySubItems followed by a stable sort by CompareByPath,
// computed without either: the distinct paths are ranked once, rows are grouped by rank keeping
// their order, and each group is sorted by the collation of its sub-item texts. Uses up to
// `workers` threads (by default WorkerBudget()); the order does not depend on their number.
void SortRows(std::vector<ResultRow>& rows);
void SortRows(std::vector<ResultRow>& rows, unsigned workers);

// Whether most comparisons are settled by the primary weights of the texts, read from a table,
// before the collator is asked (see PrimaryKey). By default they are, where the weights made
// when the program was built serve (see collation_weights.h). Otherwise the first use in a
// process costs the collator some 10 milliseconds to set up its tables, so by default they are
// used once the process has sorted kKeyedSortRows rows by default, this call's included: at once
// for a long list, after a while for many short ones. The order is the same either way.
enum class SortKeys { kAuto, kAlways, kNever };
inline constexpr size_t kKeyedSortRows = 20000;
void SortRows(std::vector<ResultRow>& rows, unsigned workers, SortKeys keys);

// The weights a path's primary key holds (see PrimaryKey): enough to reach past the beginning a
// folder's path shares with its neighbours.
inline constexpr uint32_t kPathKeyWeights = 96;

// The order of the rows of one folder (rows that share one path text), as SortRows orders them.
// Keeps what it needs between calls, so that many small folders cost no more set-up than one big
// one; not for use from several threads at once.
class FolderRowsSort {
 public:
  FolderRowsSort();
  ~FolderRowsSort();
  FolderRowsSort(const FolderRowsSort&) = delete;
  FolderRowsSort& operator=(const FolderRowsSort&) = delete;

  // The rows' numbers in their order, rows.size() of them, found with up to `workers` threads.
  // Valid until the next call.
  const uint32_t* OrderOf(std::span<const ResultRow> rows, unsigned workers,
                          SortKeys keys = SortKeys::kAuto);

 private:
  struct Scratch;
  std::unique_ptr<Scratch> scratch_;
};

// The two stable passes themselves, for checking SortRows; too slow for large lists.
void SortRowsByTwoPasses(std::vector<ResultRow>& rows);

}  // namespace kova
