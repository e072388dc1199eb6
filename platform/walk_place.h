#pragma once
// A folder's place in the walk's order: the entry indexes of the folders on its path from the
// searched folder. The walk goes in pre-order, so places compare as sequences of words, a
// shorter one (an ancestor) first. The read-ahead queue compares places on every push and pop
// under its lock: a place's first steps packed into one number settle most comparisons there.

#include <algorithm>
#include <cstdint>
#include <vector>

namespace kova {

// The first four steps, 16 bits each, as step + 1 (0: no step, so a shorter place sorts first).
// A step of 0xFFFE or more is held at 0xFFFF and ends the head: the steps after it would order
// places that the held one only seems to share. Heads that differ order their places as the
// steps do; where they tie, the steps decide.
inline uint64_t WalkPlaceHead(const std::vector<uint32_t>& place) {
  uint64_t head = 0;
  bool held = false;
  for (size_t i = 0; i < 4; ++i) {
    uint64_t step = 0;
    if (!held && i < place.size()) {
      step = std::min<uint64_t>(place[i] + uint64_t{1}, 0xFFFF);
      held = step == 0xFFFF;
    }
    head = head << 16 | step;
  }
  return head;
}

// Whether the walk comes to place a (with head a_head) before place b.
inline bool WalkComesFirst(uint64_t a_head, const uint32_t* a, uint32_t a_depth, uint64_t b_head,
                           const uint32_t* b, uint32_t b_depth) {
  if (a_head != b_head) return a_head < b_head;
  return std::lexicographical_compare(a, a + a_depth, b, b + b_depth);
}

}  // namespace kova
