// Pages touched ahead of use: every page of the range is in memory afterwards, and nothing
// beyond the range is written.

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <vector>

#include "core/large_block.h"

namespace kova {
namespace {

TEST(TouchPages, EveryPageOfTheRangeIsInMemoryAndNoByteBeyondIsWritten) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // Lengths that end mid-page and on a page, below, at and past the 2 MiB slices of the work.
  const size_t slice = size_t{2} << 20;
  for (size_t length :
       {size_t{1}, page, 3 * page + 17, slice - 1, slice + page, 5 * slice / 2 + 123}) {
    for (unsigned workers : {1u, 4u}) {
      const size_t pages = (length + page - 1) / page;
      // The range, then one page that may not be touched at all.
      void* map = mmap(nullptr, (pages + 1) * page, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      ASSERT_NE(map, MAP_FAILED);
      auto* bytes = static_cast<unsigned char*>(map);
      ASSERT_EQ(mprotect(bytes + pages * page, page, PROT_NONE), 0);
      TouchPages(bytes, length, workers);
      std::vector<unsigned char> resident(pages);
      ASSERT_EQ(mincore(bytes, pages * page, resident.data()), 0);
      for (size_t i = 0; i < pages; ++i)
        EXPECT_TRUE(resident[i] & 1) << "page " << i << " of " << length << " bytes, " << workers;
      munmap(map, (pages + 1) * page);
    }
  }
}

}  // namespace
}  // namespace kova
