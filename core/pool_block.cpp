#include "core/pool_block.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace kova {

namespace {
constexpr size_t kSmallest = 64 * 1024;
constexpr size_t kHugePage = 2 * 1024 * 1024;
}  // namespace

void PoolBlockFree::operator()(void* p) const noexcept { std::free(p); }

size_t PoolBlockSize(size_t blocks) {
  return blocks >= 5 ? kHugePage : kSmallest << blocks;
}

PoolBlock NewPoolBlock(size_t size) {
  const bool huge = size >= kHugePage;
  void* p = huge ? std::aligned_alloc(kHugePage, (size + kHugePage - 1) / kHugePage * kHugePage)
                 : std::malloc(size);
  if (p == nullptr) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  // Only a hint: where huge pages are off (or the call is refused) the block works as it is.
  if (huge) (void)madvise(p, size, MADV_HUGEPAGE);
#endif
  return PoolBlock(static_cast<std::byte*>(p));
}

}  // namespace kova
