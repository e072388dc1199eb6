/*
 * Collects runs, joining one that begins in memory where the last ends, and finds a row's run by
 * binary search over the runs' first row numbers.
 */
#include "core/row_runs.h"

#include <algorithm>

namespace kova {

void RowRuns::Add(std::span<const ResultRow> run) { AddRun({run.data(), nullptr, run.size()}); }

void RowRuns::Add(std::span<const FF_Rec* const> run) { AddRun({nullptr, run.data(), run.size()}); }

void RowRuns::AddRun(const Run& run) {
  // Dropping empty runs keeps starts_ strictly increasing, so the run RunOf picks does hold the
  // row.
  if (run.size == 0) return;
  if (!runs_.empty()) {
    Run& last = runs_.back();
    const bool follows = run.rows != nullptr
                             ? last.rows != nullptr && last.rows + last.size == run.rows
                             : last.records != nullptr && last.records + last.size == run.records;
    if (follows) {
      last.size += run.size;
      size_ += run.size;
      return;
    }
  }
  runs_.push_back(run);
  starts_.push_back(size_);
  size_ += run.size;
}

void RowRuns::Clear() {
  runs_.clear();
  starts_.clear();
  size_ = 0;
}

// With starts 0 and 5, row 4 gives run 0 and row 5 gives run 1.
size_t RowRuns::RunOf(size_t row) const {
  // The last run that begins at or before `row`.
  return static_cast<size_t>(std::upper_bound(starts_.begin(), starts_.end(), row) -
                             starts_.begin()) - 1;
}

}  // namespace kova
