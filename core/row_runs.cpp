#include "core/row_runs.h"

#include <algorithm>

namespace kova {

void RowRuns::Add(std::span<const ResultRow> run) {
  if (run.empty()) return;
  if (!runs_.empty() && runs_.back().data() + runs_.back().size() == run.data()) {
    runs_.back() = {runs_.back().data(), runs_.back().size() + run.size()};
  } else {
    runs_.push_back(run);
    starts_.push_back(size_);
  }
  size_ += run.size();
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
