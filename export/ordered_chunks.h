#pragma once
// Chunks of work made on several threads and taken in order on the calling thread, with a
// bounded number of them done but not yet taken, so the memory they hold does not grow with the
// work: what writing a long list as one stream needs.

#include <cstddef>
#include <functional>
#include <memory>

namespace kova {

// Makes chunk `chunk` into slot `slot`; one per thread, so it may keep buffers from one chunk
// to the next.
class ChunkMaker {
 public:
  virtual ~ChunkMaker() = default;
  virtual void Make(size_t chunk, size_t slot) = 0;
};

// Calls take(c, slot) for c = 0 .. chunks - 1 in order on the calling thread, once chunk c has
// been made in `slot` (c % slots). Chunks are made by up to `workers` - 1 threads of the pool
// beside the calling thread, which makes the next chunk no one has taken while the one due is
// not ready; each thread gets its maker from new_maker(). At most `slots` chunks are made and
// not yet taken. The first exception of a maker or of take stops the work and is rethrown once
// every thread has stopped.
void MakeChunksInOrder(size_t chunks, size_t slots, unsigned workers,
                       const std::function<std::unique_ptr<ChunkMaker>()>& new_maker,
                       const std::function<void(size_t chunk, size_t slot)>& take);

}  // namespace kova
