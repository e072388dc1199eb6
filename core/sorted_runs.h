#pragma once
// Runs of a list's rows, each in the list's order, kept in one unnamed temporary file and read
// back merged: the list of a tree larger than memory. A run is the rows of the folders a walk
// had read when its records outgrew their budget; the same folder may lie in several runs (a
// folder larger than the budget, read in parts). Reading merges the runs by the list's order:
// the folders by their paths, and the rows of one folder found in several runs by their
// sub-item texts, those of an earlier run first where they tie, as a stable sort keeps them.
//
// A run is a sequence of pieces, each the path of a folder and some of its rows:
//   piece: varint path length, path, varint row count, rows
//   row:   varint name length, name, varint size (zigzag), varint attributes, 7 bytes of time
// A folder's rows in one run may lie in several pieces of the same path, one after the other.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/list_rows.h"
#include "core/row_runs.h"
#include "core/scratch_file.h"

namespace kova {

// A temporary file that cannot be made, written or read back.
class SpillError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SortedRuns final : public ListRows {
 public:
  // The file is made in `folder` with the first run. `read_room`: the memory the reading may
  // take for the runs' buffers in all.
  explicit SortedRuns(std::string folder, uint64_t read_room = 64u << 20);
  ~SortedRuns() override;
  SortedRuns(const SortedRuns&) = delete;
  SortedRuns& operator=(const SortedRuns&) = delete;

  // Writes `rows`, in the list's order, as one more run. Throws SpillError, with the folder
  // and the reason ("cannot write a temporary file in /tmp: No space left on device").
  void AddRun(const RowRuns& rows);

  uint64_t size() const override { return rows_; }
  // The rows of all runs merged; each window is read into memory of its own. Throws SpillError
  // when the file cannot be read back.
  std::unique_ptr<RowWindows> Read() const override;

  uint64_t runs() const { return bounds_.size(); }
  uint64_t bytes() const { return written_; }

 private:
  struct Bounds {
    uint64_t begin, end;  // in the file
  };
  class Merge;

  void Write(const std::string& bytes);
  [[noreturn]] void Fail(const std::string& what, int error) const;

  std::string folder_;
  uint64_t read_room_;
  ScratchFile file_;
  bool made_ = false;
  std::vector<Bounds> bounds_;
  uint64_t written_ = 0;
  uint64_t rows_ = 0;
};

}  // namespace kova
