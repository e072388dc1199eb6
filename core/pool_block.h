#pragma once
// Uninitialised memory blocks for the pools that hold a walk's records and texts. A pool's
// blocks grow from small to large, so a small tree costs little, and the large ones are laid on
// huge pages where the system offers them: a walk of a million files then takes one page fault
// per 2 MiB of records instead of one per 4 KiB, which was a third of the walk thread's time.

#include <cstddef>
#include <memory>

namespace kova {

struct PoolBlockFree {
  void operator()(void* p) const noexcept;
};
using PoolBlock = std::unique_ptr<std::byte[], PoolBlockFree>;

// The size of a pool's next block after `blocks` of them: from 64 KiB doubling up to 2 MiB.
size_t PoolBlockSize(size_t blocks);

// A block of `size` bytes, contents unspecified; throws std::bad_alloc.
PoolBlock NewPoolBlock(size_t size);

}  // namespace kova
