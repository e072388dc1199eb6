#pragma once
// Work made in chunks on several threads and handed on in its order on the calling thread: the
// lines of an export formatted by the pool while the calling thread writes the ones done.

#include <cstddef>
#include <functional>

namespace kova {

// Makes chunks 0 to chunks - 1 on up to `workers` threads of which the calling thread is one,
// and calls hand_on for each on the calling thread, in order. Chunk c is made into slot
// c % slots (slots >= 2) once chunk c - slots has been handed on, so at most `slots` chunks are
// held at once; make(chunk, slot) runs on one thread at a time for one slot, hand_on(chunk,
// slot) after it. While the chunk due next is not made, the calling thread makes the next one
// no one has taken, so it waits only while every chunk within reach is being made.
//
// A failure of make or hand_on on any thread stops every thread: no chunk starts after it, and
// the first exception is rethrown once every thread has stopped.
void MakeInOrder(size_t chunks, unsigned workers, size_t slots,
                 const std::function<void(size_t chunk, size_t slot)>& make,
                 const std::function<void(size_t chunk, size_t slot)>& hand_on);

}  // namespace kova
