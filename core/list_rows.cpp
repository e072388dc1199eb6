/*
 * Readings of a list are chained: each Read() makes a fresh reader starting at the first row, and
 * a wrapping list passes the reader of the list beneath into its own. Next() on the outer reader
 * pulls windows through the chain, filtering or counting on the way. Readers refer to the callback
 * or rows by reference, so the list object must outlive them.
 */
#include "core/list_rows.h"

namespace kova {

namespace {

class OneWindow final : public RowWindows {
 public:
  explicit OneWindow(const RowRuns& rows) : rows_(rows) {}
  const RowRuns* Next() override {
    // An empty list gives null at once, not an empty window.
    if (given_ || rows_.empty()) return nullptr;
    given_ = true;
    return &rows_;
  }

 private:
  const RowRuns& rows_;
  bool given_ = false;
};

class WindowsWithout final : public RowWindows {
 public:
  WindowsWithout(std::unique_ptr<RowWindows> from, const RowsWithout::Drop& drop)
      : from_(std::move(from)), drop_(drop) {}
  const RowRuns* Next() override {
    // A window whose rows all go is passed over: only the end is null.
    while (const RowRuns* window = from_->Next()) {
      // Overwrites the window returned by the previous call.
      kept_ = window->Without(drop_);
      if (!kept_.empty()) return &kept_;
    }
    return nullptr;
  }

 private:
  std::unique_ptr<RowWindows> from_;
  const RowsWithout::Drop& drop_;
  RowRuns kept_;
};

class WindowsWithProgress final : public RowWindows {
 public:
  WindowsWithProgress(std::unique_ptr<RowWindows> from, const RowsWithProgress::Report& report)
      : from_(std::move(from)), report_(report) {}
  const RowRuns* Next() override {
    const RowRuns* window = from_->Next();
    if (window != nullptr) {
      // Counted before the window is returned: windows of 100 and 50 rows report 100, then 150.
      read_ += window->size();
      report_(read_);
    }
    return window;
  }

 private:
  std::unique_ptr<RowWindows> from_;
  const RowsWithProgress::Report& report_;
  uint64_t read_ = 0;
};

}  // namespace

std::unique_ptr<RowWindows> HeldRows::Read() const { return std::make_unique<OneWindow>(rows_); }

std::unique_ptr<RowWindows> RowsWithout::Read() const {
  return std::make_unique<WindowsWithout>(list_.Read(), drop_);
}

std::unique_ptr<RowWindows> RowsWithProgress::Read() const {
  return std::make_unique<WindowsWithProgress>(list_.Read(), report_);
}

}  // namespace kova
