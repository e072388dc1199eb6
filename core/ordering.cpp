#include "core/ordering.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>
#include <unordered_map>

#include "core/collation.h"

namespace kova {

int32_t CompareBySubItems(const ResultRow& a, const ResultRow& b, int32_t /*param*/) {
  return JaCollator().Compare(a.SubItemText(), b.SubItemText());
}

int32_t CompareByPath(const ResultRow& a, const ResultRow& b, int32_t /*param*/) {
  return JaCollator().Compare(a.path, b.path);
}

void SortRowsByTwoPasses(std::vector<ResultRow>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const ResultRow& a, const ResultRow& b) {
    return CompareBySubItems(a, b, 0) < 0;
  });
  std::stable_sort(rows.begin(), rows.end(), [](const ResultRow& a, const ResultRow& b) {
    return CompareByPath(a, b, 0) < 0;
  });
}

namespace {

// Rank of every distinct path; equal paths share a rank.
std::vector<uint32_t> PathRanks(const std::vector<ResultRow>& rows, uint32_t& rank_count) {
  const Collator& coll = JaCollator();
  std::unordered_map<std::string_view, uint32_t> index;
  std::vector<std::string_view> distinct;
  std::vector<uint32_t> row_path(rows.size());
  std::string_view last;
  uint32_t last_id = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    std::string_view p = rows[i].path;
    if (i > 0 && p == last) {
      row_path[i] = last_id;
      continue;
    }
    auto [it, added] = index.try_emplace(p, static_cast<uint32_t>(distinct.size()));
    if (added) distinct.push_back(p);
    row_path[i] = last_id = it->second;
    last = p;
  }
  std::vector<uint32_t> order(distinct.size());
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return coll.Compare(distinct[a], distinct[b]) < 0;
  });
  std::vector<uint32_t> rank_of(distinct.size());
  uint32_t rank = 0;
  for (size_t k = 0; k < order.size(); ++k) {
    if (k > 0 && coll.Compare(distinct[order[k - 1]], distinct[order[k]]) != 0) ++rank;
    rank_of[order[k]] = rank;
  }
  rank_count = order.empty() ? 0 : rank + 1;
  for (uint32_t& id : row_path) id = rank_of[id];
  return row_path;
}

}  // namespace

namespace {

// Groups of at least this many rows are ordered by collation key prefixes first.
constexpr size_t kPrefixGroupSize = 64;

// Moves rows[order[i]] to position i for every i, in place, following the cycles of the
// permutation; `order` is used up.
void Permute(std::vector<ResultRow>& rows, std::vector<uint32_t>& order) {
  for (size_t i = 0; i < order.size(); ++i) {
    if (order[i] == i) continue;
    ResultRow first = rows[i];
    size_t at = i;
    for (;;) {
      size_t from = order[at];
      order[at] = static_cast<uint32_t>(at);
      if (from == i) {
        rows[at] = first;
        break;
      }
      rows[at] = rows[from];
      at = from;
    }
  }
}

}  // namespace

void SortRows(std::vector<ResultRow>& rows) {
  if (rows.size() < 2) return;
  uint32_t ranks = 0;
  std::vector<uint32_t> rank = PathRanks(rows, ranks);

  // Row numbers grouped by path rank, in appended order within a group (a counting sort). Only
  // numbers are moved until the end: the rows themselves move once.
  std::vector<size_t> start(ranks + 1, 0);
  for (uint32_t r : rank) ++start[r + 1];
  std::partial_sum(start.begin(), start.end(), start.begin());
  std::vector<uint32_t> order(rows.size());
  {
    std::vector<size_t> fill(start.begin(), start.end() - 1);
    for (size_t i = 0; i < rows.size(); ++i) order[fill[rank[i]]++] = static_cast<uint32_t>(i);
  }
  std::vector<uint32_t>().swap(rank);

  // Within a group, a stable sort by the collation of the sub-item texts. Small groups compare
  // texts made once; large ones compare the first bytes of each text's collation key and make
  // the two texts only when those are equal, so a folder of a million files costs neither a
  // million texts nor a million full keys.
  const Collator& coll = JaCollator();
  std::string texts, a, b;
  std::vector<size_t> at;
  std::vector<uint32_t> local, sorted;
  std::vector<Collator::KeyPrefix> prefix;
  for (uint32_t g = 0; g < ranks; ++g) {
    const size_t first = start[g], n = start[g + 1] - first;
    if (n < 2) continue;
    const uint32_t* members = order.data() + first;
    local.resize(n);
    std::iota(local.begin(), local.end(), 0u);
    if (n < kPrefixGroupSize) {
      texts.clear();
      at.assign(1, 0);
      for (size_t i = 0; i < n; ++i) {
        rows[members[i]].AppendSubItemText(texts);
        at.push_back(texts.size());
      }
      auto text = [&](uint32_t i) {
        return std::string_view(texts).substr(at[i], at[i + 1] - at[i]);
      };
      std::stable_sort(local.begin(), local.end(),
                       [&](uint32_t x, uint32_t y) { return coll.Compare(text(x), text(y)) < 0; });
    } else {
      prefix.resize(n);
      for (size_t i = 0; i < n; ++i) {
        texts.clear();
        rows[members[i]].AppendSubItemText(texts);
        prefix[i] = coll.Prefix(texts);
      }
      std::stable_sort(local.begin(), local.end(), [&](uint32_t x, uint32_t y) {
        if (prefix[x] != prefix[y]) return prefix[x] < prefix[y];
        a.clear();
        b.clear();
        rows[members[x]].AppendSubItemText(a);
        rows[members[y]].AppendSubItemText(b);
        return coll.Compare(a, b) < 0;
      });
    }
    sorted.resize(n);
    for (size_t i = 0; i < n; ++i) sorted[i] = members[local[i]];
    std::copy(sorted.begin(), sorted.end(), order.begin() + static_cast<std::ptrdiff_t>(first));
  }
  Permute(rows, order);
}

}  // namespace kova
