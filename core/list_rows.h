#pragma once
// The rows of a whole list in its order, read from the first a window at a time: all of them
// in one window when they are held in memory, or merged from sorted runs on disk window by
// window when the list is larger than the memory it may use. Writers take a list this way, so
// one writer serves both; each read starts again at the first row, so a writer may read twice.

#include <cstdint>
#include <functional>
#include <memory>

#include "core/row_runs.h"

namespace kova {

// One reading of a list.
class RowWindows {
 public:
  virtual ~RowWindows() = default;
  // The next rows in order, valid until the next call; null after the last. Throws when the
  // rows cannot be read (a run file that cannot be read back).
  virtual const RowRuns* Next() = 0;
};

class ListRows {
 public:
  virtual ~ListRows() = default;
  // The rows in all.
  virtual uint64_t size() const = 0;
  // A reading from the first row; the list must outlive it.
  virtual std::unique_ptr<RowWindows> Read() const = 0;
};

// Rows held in memory: one window of all of them. `rows` must outlive it.
class HeldRows final : public ListRows {
 public:
  explicit HeldRows(const RowRuns& rows) : rows_(rows) {}
  uint64_t size() const override { return rows_.size(); }
  std::unique_ptr<RowWindows> Read() const override;

 private:
  const RowRuns& rows_;
};

// The rows of `list` for which `drop(row)` is false; size() counts the rows of `list` (a bound,
// for a progress display). `list` must outlive it.
class RowsWithout final : public ListRows {
 public:
  using Drop = std::function<bool(const ResultRow&)>;
  RowsWithout(const ListRows& list, Drop drop) : list_(list), drop_(std::move(drop)) {}
  uint64_t size() const override { return list_.size(); }
  std::unique_ptr<RowWindows> Read() const override;

 private:
  const ListRows& list_;
  Drop drop_;
};

// The rows of `list`, with `read(rows_so_far)` called after each window is handed out: how far
// a writer has come, for a progress display. `list` must outlive it.
class RowsWithProgress final : public ListRows {
 public:
  using Report = std::function<void(uint64_t rows_read)>;
  RowsWithProgress(const ListRows& list, Report report)
      : list_(list), report_(std::move(report)) {}
  uint64_t size() const override { return list_.size(); }
  std::unique_ptr<RowWindows> Read() const override;

 private:
  const ListRows& list_;
  Report report_;
};

}  // namespace kova
