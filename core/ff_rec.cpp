#include "core/ff_rec.h"

#include <iterator>
#include <new>
#include <type_traits>

namespace kova {

FF_Rec* RecordPool::New() {
  FF_Rec* rec;
  if (free_ != nullptr) {
    rec = free_;
    free_ = free_->FileLink;
  } else {
    if (next_ == end_) {
      // Records are made in the block's memory as they are handed out: it is not written twice.
      const size_t bytes = PoolBlockSize(blocks_.size());
      blocks_.push_back(NewPoolBlock(bytes));
      reserved_ += bytes;
      next_ = reinterpret_cast<FF_Rec*>(blocks_.back().get());
      end_ = next_ + bytes / sizeof(FF_Rec);
    }
    rec = next_++;
  }
  static_assert(std::is_trivially_destructible_v<FF_Rec>);
  new (rec) FF_Rec{};
  ++live_;
  return rec;
}

void RecordPool::Release(FF_Rec* rec) {
  rec->FolderLink = nullptr;
  rec->FileLink = free_;
  free_ = rec;
  --live_;
}

void RecordPool::ReleaseAll() {
  live_ = 0;
  Trim();
}

void RecordPool::Trim() {
  if (live_ != 0) return;
  blocks_.clear();
  next_ = end_ = nullptr;
  free_ = nullptr;
  reserved_ = 0;
}

void RecordPool::Absorb(RecordPool&& other) {
  if (blocks_.empty()) {
    Swap(other);
    return;
  }
  // Before this pool's own blocks, so the last block, whose records are still being handed
  // out, stays last.
  blocks_.insert(blocks_.begin(), std::make_move_iterator(other.blocks_.begin()),
                 std::make_move_iterator(other.blocks_.end()));
  live_ += other.live_;
  reserved_ += other.reserved_;
  other.blocks_.clear();
  other.next_ = other.end_ = other.free_ = nullptr;
  other.live_ = other.reserved_ = 0;
}

}  // namespace kova
