#pragma once
// A list's rows in order as runs that lie in different places: what writing a list needs,
// without the rows being copied into one block first (for 300,000 rows that copy was 17 MB of
// fresh memory, and a twentieth of a survey).

#include <cstddef>
#include <span>
#include <vector>

#include "core/result_row.h"

namespace kova {

class RowRuns {
 public:
  RowRuns() = default;
  // The rows of `rows`, which must outlive this, as one run.
  explicit RowRuns(const std::vector<ResultRow>& rows) { Add(rows); }

  // Appends a run, joined to the last one where it begins where that one ends.
  void Add(std::span<const ResultRow> run);
  void Clear();

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // Calls fn(row) for the rows from number `from` up to `to`, in order.
  template <typename Fn>
  void ForEach(size_t from, size_t to, Fn&& fn) const {
    if (from >= to) return;
    size_t r = RunOf(from);
    size_t at = from - starts_[r];
    while (from < to) {
      const std::span<const ResultRow> run = runs_[r];
      const size_t n = std::min(run.size() - at, to - from);
      for (size_t i = at; i < at + n; ++i) fn(run[i]);
      from += n;
      ++r;
      at = 0;
    }
  }

  // The rows for which pred(row) is false, as runs of the same rows.
  template <typename Pred>
  RowRuns Without(Pred&& pred) const {
    RowRuns kept;
    for (const std::span<const ResultRow> run : runs_) {
      size_t begin = 0;
      for (size_t i = 0; i < run.size(); ++i) {
        if (!pred(run[i])) continue;
        kept.Add(run.subspan(begin, i - begin));
        begin = i + 1;
      }
      kept.Add(run.subspan(begin));
    }
    return kept;
  }

 private:
  size_t RunOf(size_t row) const;  // the run holding row number `row` (< size())

  std::vector<std::span<const ResultRow>> runs_;
  std::vector<size_t> starts_;  // the number of each run's first row
  size_t size_ = 0;
};

}  // namespace kova
