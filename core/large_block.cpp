#include "core/large_block.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>

#include "core/parallel.h"

namespace kova {

void AdviseHugePages(const void* p, size_t bytes) {
#ifdef MADV_HUGEPAGE
  constexpr size_t kHugePage = 2 * 1024 * 1024;
  if (bytes < 2 * kHugePage) return;  // no whole huge page inside, or too few to matter
  // The whole huge pages inside the block: the advice is given for pages, and a huge page can
  // only lie on a 2 MiB boundary.
  const auto begin = (reinterpret_cast<uintptr_t>(p) + kHugePage - 1) & ~uintptr_t{kHugePage - 1};
  const auto end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~uintptr_t{kHugePage - 1};
  if (end > begin) (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)p;
  (void)bytes;
#endif
}

void TouchPages(void* p, size_t bytes, unsigned workers) {
  constexpr size_t kPage = 4096, kSlice = 2 * 1024 * 1024;
  auto* const bytes_at = static_cast<volatile unsigned char*>(p);
  ParallelFor((bytes + kSlice - 1) / kSlice, workers, [&](size_t slice) {
    const size_t end = std::min(bytes, (slice + 1) * kSlice);
    for (size_t at = slice * kSlice; at < end; at += kPage) bytes_at[at] = 0;
  });
}

}  // namespace kova
