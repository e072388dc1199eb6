#pragma once
// Append-only byte storage with stable addresses: texts stored here stay where they are until
// Clear(), so string_views into the pool can be held by records and rows without one heap block
// per text.

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "core/pool_block.h"

namespace kova {

class TextPool {
 public:
  TextPool() = default;
  TextPool(const TextPool&) = delete;
  TextPool& operator=(const TextPool&) = delete;
  // A pool moved from is empty and usable: nothing stored later lands in the chunks moved away.
  TextPool(TextPool&& other) noexcept { *this = std::move(other); }
  TextPool& operator=(TextPool&& other) noexcept;

  // Copies `text` into the pool; the view stays valid until Clear() or destruction.
  std::string_view Store(std::string_view text);
  // Stores a + b as one text (for "folder/name" paths without a temporary string).
  std::string_view StoreJoined(std::string_view a, std::string_view b, std::string_view c);

  // Takes over the texts of `other`, which is left empty: their views stay valid.
  void Absorb(TextPool&& other);

  void Clear();
  size_t BytesReserved() const { return reserved_; }

 private:
  char* Reserve(size_t n);

  std::vector<PoolBlock> chunks_;
  size_t chunk_count_ = 0;  // chunks shared by texts (not those of one large text)
  char* cursor_ = nullptr;
  size_t left_ = 0;
  size_t reserved_ = 0;
};

}  // namespace kova
