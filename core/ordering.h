#pragma once
// The order of the result list: by path, and within one path by the sub-item text, both by the
// program's collation; rows that compare equal in both keep the order in which they were appended.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "core/result_row.h"

namespace kova {

// The two comparisons of the list's sort: negative, zero or positive. `param` is not looked at.
int32_t CompareBySubItems(const ResultRow& a, const ResultRow& b, int32_t param);
int32_t CompareByPath(const ResultRow& a, const ResultRow& b, int32_t param);

// The order of a stable sort by CompareBySubItems followed by a stable sort by CompareByPath,
// computed without either: the distinct paths are ranked once (OrderTexts), rows are grouped by
// rank keeping their order, and each group is sorted by the collation of its sub-item texts (as
// FolderRowsSort). Uses up to `workers` threads (by default WorkerBudget()); the order does not
// depend on their number.
//
// Most comparisons are settled by the primary weights of the texts, read from a table, before
// the collator is asked (see PrimaryKey); kNever leaves the keys out, which gives the same
// order, for checking them. (Where the weights made when the program was built do not serve,
// see collation_weights.h, a process's first keys cost the collator some 10 ms of set-up.)
enum class SortKeys { kAlways, kNever };
void SortRows(std::vector<ResultRow>& rows);
void SortRows(std::vector<ResultRow>& rows, unsigned workers, SortKeys keys = SortKeys::kAlways);

// The numbers of `texts` in the order of the collation (Collator::Compare), stable, found with
// up to `workers` threads: the order of the folders' paths.
std::vector<uint32_t> OrderTexts(std::span<const std::string_view> texts, unsigned workers);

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
                          SortKeys keys = SortKeys::kAlways);

 private:
  struct Scratch;
  std::unique_ptr<Scratch> scratch_;
};

// The two stable passes themselves, for checking SortRows; too slow for large lists.
void SortRowsByTwoPasses(std::vector<ResultRow>& rows);

}  // namespace kova
