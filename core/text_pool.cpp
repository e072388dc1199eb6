/*
 * Copies texts into heap blocks and returns views of the copies. Both store methods take their
 * bytes from Reserve, which advances one cursor through the current block. Blocks are neither
 * resized nor freed before Clear or destruction, so growing the vector moves only their owners.
 */
#include "core/text_pool.h"

#include <cstring>
#include <iterator>

namespace kova {

char* TextPool::Reserve(size_t n) {
  if (n > left_) {
    const size_t chunk = PoolBlockSize(chunk_count_);
    // A text larger than a quarter of a chunk gets a block of its own; the current chunk stays
    // in use.
    if (n > chunk / 4) {
      // cursor_, left_ and chunk_count_ stay untouched, so the next small text continues in the
      // current chunk.
      chunks_.push_back(NewPoolBlock(n));
      reserved_ += n;
      return reinterpret_cast<char*>(chunks_.back().get());
    }
    // The old chunk's remaining bytes are given up: with 100 left and a 4096-byte chunk next, a
    // 300-byte text starts the new one and leaves 3796.
    chunks_.push_back(NewPoolBlock(chunk));
    ++chunk_count_;
    reserved_ += chunk;
    cursor_ = reinterpret_cast<char*>(chunks_.back().get());
    left_ = chunk;
  }
  char* at = cursor_;
  cursor_ += n;
  left_ -= n;
  return at;
}

std::string_view TextPool::Store(std::string_view text) {
  if (text.empty()) return {};
  char* at = Reserve(text.size());
  std::memcpy(at, text.data(), text.size());
  return {at, text.size()};
}

std::string_view TextPool::StoreJoined(std::string_view a, std::string_view b, std::string_view c) {
  size_t n = a.size() + b.size() + c.size();
  if (n == 0) return {};
  char* at = Reserve(n);
  std::memcpy(at, a.data(), a.size());
  std::memcpy(at + a.size(), b.data(), b.size());
  std::memcpy(at + a.size() + b.size(), c.data(), c.size());
  return {at, n};
}

TextPool& TextPool::operator=(TextPool&& other) noexcept {
  if (this != &other) {
    chunks_ = std::move(other.chunks_);
    chunk_count_ = other.chunk_count_;
    cursor_ = other.cursor_;
    left_ = other.left_;
    reserved_ = other.reserved_;
    other.Clear();
  }
  return *this;
}

void TextPool::Absorb(TextPool&& other) {
  if (chunks_.empty()) {
    *this = std::move(other);
    return;
  }
  // Before this pool's own chunks: the one texts are stored in now stays last.
  chunks_.insert(chunks_.begin(), std::make_move_iterator(other.chunks_.begin()),
                 std::make_move_iterator(other.chunks_.end()));
  // Later chunks are sized by the combined count; the unused tail of the other pool's current
  // chunk is not filled further.
  chunk_count_ += other.chunk_count_;
  reserved_ += other.reserved_;
  other.Clear();
}

void TextPool::Clear() {
  chunks_.clear();
  chunk_count_ = 0;
  cursor_ = nullptr;
  left_ = 0;
  reserved_ = 0;
}

}  // namespace kova
