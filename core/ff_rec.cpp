#include "core/ff_rec.h"

namespace kova {

FF_Rec* RecordPool::New() {
  FF_Rec* rec;
  if (free_ != nullptr) {
    rec = free_;
    free_ = free_->FileLink;
  } else {
    if (used_in_last_ == kBlock) {
      blocks_.push_back(std::make_unique<FF_Rec[]>(kBlock));
      used_in_last_ = 0;
    }
    rec = &blocks_.back()[used_in_last_++];
  }
  *rec = FF_Rec{};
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
  used_in_last_ = kBlock;
  free_ = nullptr;
}

}  // namespace kova
