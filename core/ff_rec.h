#pragma once
// One entry found by the folder walk, and the pool its records come from.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "core/local_stamp.h"
#include "core/pool_block.h"

namespace kova {

// The texts are views into the walk's TextPool (see Survey), which lives as long as the tree.
// File records and folder records differ only in the values; the links make one binary tree.
struct FF_Rec {
  std::string_view Path;  // file: the holding folder's path; folder: its own full path
  std::string_view Name;  // file: the entry's name; folder: empty
  int64_t Size = 0;       // 64-bit: sizes over 2 GiB stay true
  LocalStamp Stamp;       // DateText and TimeText are made from it
  uint32_t Attr = 0;
  FF_Rec* FileLink = nullptr;
  FF_Rec* FolderLink = nullptr;

  std::array<char, 10> DateText() const { return Stamp.DateText(); }
  std::array<char, 8> TimeText() const { return Stamp.TimeText(); }
};

// Hands out records in blocks, so a million records are not a million heap blocks. Counts the
// records in use, so a test can tell that a tree was released whole.
class RecordPool {
 public:
  RecordPool() = default;
  RecordPool(const RecordPool&) = delete;
  RecordPool& operator=(const RecordPool&) = delete;
  // The records move with their blocks; the pool moved from is empty.
  RecordPool(RecordPool&& other) noexcept { Swap(other); }
  RecordPool& operator=(RecordPool&& other) noexcept {
    RecordPool gone(std::move(other));
    Swap(gone);
    return *this;
  }

  FF_Rec* New();
  void Release(FF_Rec* rec);
  size_t Live() const { return live_; }
  // The memory of the blocks taken so far.
  size_t BytesReserved() const { return reserved_; }
  // Takes over the blocks and records of `other`, which is left empty; its released records
  // are not handed out again. For an owner that releases all at once.
  void Absorb(RecordPool&& other);
  // Returns the blocks to the system; only when no record is in use.
  void Trim();
  // Releases every record at once and returns the blocks: for an owner that knows none of them
  // is still in use, without visiting each.
  void ReleaseAll();

 private:
  void Swap(RecordPool& other) noexcept {
    blocks_.swap(other.blocks_);
    std::swap(next_, other.next_);
    std::swap(end_, other.end_);
    std::swap(free_, other.free_);
    std::swap(live_, other.live_);
    std::swap(reserved_, other.reserved_);
  }

  std::vector<PoolBlock> blocks_;
  FF_Rec* next_ = nullptr;  // the last block's records not yet handed out
  FF_Rec* end_ = nullptr;
  FF_Rec* free_ = nullptr;  // released records, chained through FileLink
  size_t live_ = 0;
  size_t reserved_ = 0;
};

}  // namespace kova
