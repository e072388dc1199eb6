#pragma once
// A list's rows in order as runs that lie in different places, or as runs of the file records
// the rows are made of: what writing a list needs, without the rows being copied into one block
// first (for 300,000 rows that copy was 17 MB of fresh memory, and a twentieth of a survey).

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
  // Appends a run of the rows of file records (RowOf), each made when it is read: a list
  // ordered by its records needs no copy of its rows at all. The records must outlive this.
  void Add(std::span<const FF_Rec* const> run);
  void Clear();

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // Calls fn(row) for the rows from number `from` up to `to`, in order. A row made from a
  // record lives only for its call.
  template <typename Fn>
  void ForEach(size_t from, size_t to, Fn&& fn) const {
    if (from >= to) return;
    size_t r = RunOf(from);
    size_t at = from - starts_[r];
    while (from < to) {
      const Run& run = runs_[r];
      const size_t n = std::min(run.size - at, to - from);
      if (run.rows != nullptr) {
        for (size_t i = at; i < at + n; ++i) fn(run.rows[i]);
      } else {
        // The records, and the names they point to, lie apart in memory: each is asked for a
        // few rows ahead of its use (the record first, its name once the record is there).
        constexpr size_t kAhead = 8, kNameAhead = 4;
        for (size_t i = at; i < at + n; ++i) {
          if (i + kAhead < run.size) __builtin_prefetch(run.records[i + kAhead]);
          if (i + kNameAhead < run.size)
            __builtin_prefetch(run.records[i + kNameAhead]->Name.data());
          fn(RowOf(*run.records[i]));
        }
      }
      from += n;
      ++r;
      at = 0;
    }
  }

  // Rows `from` to `to` (at most size()), as runs of the same rows.
  RowRuns Slice(size_t from, size_t to) const;

  // The rows for which pred(row) is false, as runs of the same rows.
  template <typename Pred>
  RowRuns Without(Pred&& pred) const {
    RowRuns kept;
    for (const Run& run : runs_) {
      size_t begin = 0;
      for (size_t i = 0; i < run.size; ++i) {
        if (!pred(run.rows != nullptr ? run.rows[i] : RowOf(*run.records[i]))) continue;
        kept.AddPart(run, begin, i);
        begin = i + 1;
      }
      kept.AddPart(run, begin, run.size);
    }
    return kept;
  }

 private:
  // Rows, or records to make them of: one of the two is set.
  struct Run {
    const ResultRow* rows = nullptr;
    const FF_Rec* const* records = nullptr;
    size_t size = 0;
  };
  void AddRun(const Run& run);
  void AddPart(const Run& run, size_t begin, size_t end) {
    if (run.rows != nullptr)
      AddRun({run.rows + begin, nullptr, end - begin});
    else
      AddRun({nullptr, run.records + begin, end - begin});
  }
  size_t RunOf(size_t row) const;  // the run holding row number `row` (< size())

  std::vector<Run> runs_;
  std::vector<size_t> starts_;  // the number of each run's first row
  size_t size_ = 0;
};

}  // namespace kova
