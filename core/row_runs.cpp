/*
 * Keeps a list as runs beside a matching array of first row numbers. Appending drops empty runs
 * and lengthens the last run where the new one continues it in memory, so the starts strictly rise
 * and a binary search can find a row's run.
 */
#include "core/row_runs.h"

#include <algorithm>

namespace kova {

void RowRuns::Add(std::span<const ResultRow> run) { AddRun({run.data(), nullptr, run.size()}); }

void RowRuns::Add(std::span<const FF_Rec* const> run) { AddRun({nullptr, run.data(), run.size()}); }

void RowRuns::AddRun(const Run& run) {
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

RowRuns RowRuns::Slice(size_t from, size_t to) const {
  RowRuns slice;
  if (from >= to) return slice;
  for (size_t r = RunOf(from); r < runs_.size() && starts_[r] < to; ++r) {
    // Row numbers become offsets within the run: with runs of 5 and 4 rows, Slice(3, 7) takes [3,
    // 5) of the first and [0, 2) of the second.
    const size_t begin = std::max(from, starts_[r]) - starts_[r];
    const size_t end = std::min(to, starts_[r] + runs_[r].size) - starts_[r];
    slice.AddPart(runs_[r], begin, end);
  }
  return slice;
}

void RowRuns::Clear() {
  runs_.clear();
  starts_.clear();
  size_ = 0;
}

size_t RowRuns::RunOf(size_t row) const {
  // The last run that begins at or before `row`.
  return static_cast<size_t>(std::upper_bound(starts_.begin(), starts_.end(), row) -
                             starts_.begin()) - 1;
}

}  // namespace kova
