// The packed head of a place in the walk's order must never order two places otherwise than
// their steps do: near the 16-bit edge, past it, and where one place is an ancestor of another.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "platform/walk_place.h"

namespace kova {
namespace {

TEST(WalkPlace, HeadsOrderPlacesAsTheirSteps) {
  std::mt19937 rng(11);
  const uint32_t edge[] = {0, 1, 2, 65533, 65534, 65535, 65536, 70000, 80000, 4000000000u};
  std::vector<std::vector<uint32_t>> places = {{}};
  for (int i = 0; i < 400; ++i) {
    std::vector<uint32_t> p(rng() % 7);
    for (uint32_t& step : p) step = rng() % 3 == 0 ? edge[rng() % 10] : rng() % 4;
    places.push_back(p);
    // Its ancestors, and a sibling after it.
    for (size_t d = 0; d < p.size(); ++d) places.emplace_back(p.begin(), p.begin() + d);
    if (!p.empty()) {
      std::vector<uint32_t> q = p;
      ++q.back();
      places.push_back(q);
    }
  }
  for (const auto& a : places)
    for (const auto& b : places) {
      const bool want = std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
      const bool got = WalkComesFirst(WalkPlaceHead(a), a.data(), static_cast<uint32_t>(a.size()),
                                      WalkPlaceHead(b), b.data(), static_cast<uint32_t>(b.size()));
      ASSERT_EQ(got, want) << ::testing::PrintToString(a) << " against "
                           << ::testing::PrintToString(b);
    }
}

}  // namespace
}  // namespace kova
