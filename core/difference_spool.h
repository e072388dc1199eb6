#pragma once
// The rows of a comparison that differ, kept in an unnamed temporary file instead of memory,
// so that a comparison of long lists holds no more than a few numbers for each of them.
// Records are appended in order, read back in that order, and read one by one where they are.

#include <cstdint>
#include <string>

#include "core/compare.h"
#include "core/scratch_file.h"

namespace kova {

class DifferenceSpool {
 public:
  // In $TMPDIR (else /tmp), unnamed where the file system allows, else named and removed at
  // once. Throws std::runtime_error when no temporary file can be made.
  DifferenceSpool();
  DifferenceSpool(const DifferenceSpool&) = delete;
  DifferenceSpool& operator=(const DifferenceSpool&) = delete;

  // A record of `tag` with one or two rows; returns where it begins.
  uint64_t Append(uint8_t tag, uint8_t changed, const CompareRow& row, const CompareRow* old);

  // From the first record on, in order; false at the end. `old` is left as it was when the
  // record holds one row.
  void StartReading();
  bool ReadNext(uint8_t& tag, uint8_t& changed, CompareRow& row, CompareRow& old);
  // The record that begins at `offset`.
  void ReadAt(uint64_t offset, uint8_t& tag, uint8_t& changed, CompareRow& row, CompareRow& old);

 private:
  void Flush();
  bool Decode(const std::string& bytes, uint8_t& tag, uint8_t& changed, CompareRow& row,
              CompareRow& old);

  ScratchFile file_;
  std::string buffer_;  // appended, not yet written
  uint64_t written_ = 0;
  uint64_t read_at_ = 0;
  std::string record_;
};

}  // namespace kova
