#include "core/ordering.h"

#include <algorithm>
#include <memory>
#include <numeric>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/collation.h"
#include "core/large_block.h"
#include "core/parallel.h"
#include "core/per_thread.h"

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

// The weights a path's primary key holds: enough to reach past the beginning a folder's path
// shares with its neighbours.
constexpr uint32_t kPathKeyWeights = 96;

// Weights held for each row's key: all of most names. Names of one pattern ("copy of data
// 0020.bak", "copy of data 0021.zip") share long beginnings, and a tie of the keys costs a
// comparison by the collator: with 12 weights those ties took a third of the sort of a folder
// of a million files.
constexpr uint32_t kRowKeyWeights = 20;

// The primary keys of a list of texts, made once each, kept side by side.
class TextKeys {
 public:
  // Makes the keys of texts 0 to n - 1; fill(i, key) adds the parts of text i to its key.
  template <typename Fill>
  void Make(size_t n, uint32_t capacity, unsigned workers, const Fill& fill) {
    capacity_ = capacity;
    // Room for every key, not zeroed first: each slice's keys are first touched where they are
    // made, on the workers, and a long list's room lies on huge pages.
    if (n * capacity > room_) {
      weights_.reset(new uint32_t[n * capacity]);
      room_ = n * capacity;
      AdviseHugePages(weights_.get(), room_ * sizeof(uint32_t));
    }
    size_.resize(n);
    constexpr size_t kSlice = 4096;
    auto make = [&](size_t slice) {
      const Collator& coll = JaCollator();
      const size_t end = std::min(n, (slice + 1) * kSlice);
      for (size_t i = slice * kSlice; i < end; ++i) {
        PrimaryKey key(coll, weights_.get() + i * capacity, capacity);
        fill(static_cast<uint32_t>(i), key);
        key.End();
        size_[i] = key.size() | (key.complete() ? kComplete : 0);
      }
    };
    const size_t slices = (n + kSlice - 1) / kSlice;
    if (workers > 1 && slices > 1)
      ParallelFor(slices, workers, make);
    else
      for (size_t slice = 0; slice < slices; ++slice) make(slice);
    // The weights every key begins with (the searched folder's path, for the paths of a list)
    // decide nothing: comparisons start after them.
    skip_ = n > 0 ? size_[0] & ~kComplete : 0;
    for (size_t i = 1; i < n && skip_ > 0; ++i) {
      const uint32_t* a = weights_.get();
      const uint32_t* b = weights_.get() + i * capacity;
      const uint32_t most = std::min(skip_, size_[i] & ~kComplete);
      uint32_t same = 0;
      while (same < most && a[same] == b[same]) ++same;
      skip_ = same;
    }
    // The first two weights after those, side by side in one number: they settle most
    // comparisons of a sort with one look each. 0 where a key holds fewer.
    heads_.resize(n);
    for (size_t i = 0; i < n; ++i) {
      const uint32_t* w = weights_.get() + i * capacity + skip_;
      heads_[i] = (size_[i] & ~kComplete) >= skip_ + 2 ? uint64_t{w[0]} << 32 | w[1] : 0;
    }
  }

  // As ComparePrimaryKeys: -1 or 1 when the keys settle it, else 0.
  int Compare(uint32_t a, uint32_t b) const {
    // Weights are never 0, so a head of 0 is only ever that of a short key.
    if (const uint64_t ha = heads_[a], hb = heads_[b]; ha != hb && ha != 0 && hb != 0)
      return ha < hb ? -1 : 1;
    return ComparePrimaryKeys(weights_.get() + size_t{a} * capacity_ + skip_,
                              (size_[a] & ~kComplete) - skip_, (size_[a] & kComplete) != 0,
                              weights_.get() + size_t{b} * capacity_ + skip_,
                              (size_[b] & ~kComplete) - skip_, (size_[b] & kComplete) != 0);
  }

 private:
  static constexpr uint32_t kComplete = 1u << 31;
  uint32_t capacity_ = 0;
  uint32_t skip_ = 0;  // weights at the start that every key shares
  std::unique_ptr<uint32_t[]> weights_;
  size_t room_ = 0;  // weights there is room for
  std::vector<uint32_t> size_;  // weights held, and kComplete
  std::vector<uint64_t> heads_;
};

// The numbers of the texts in the order of the collation, stable. The primary keys of the texts
// settle most comparisons; paths share long beginnings, so their keys are long too.
std::vector<uint32_t> OrderTextsByKeys(std::span<const std::string_view> texts, unsigned workers,
                                       uint32_t key_weights) {
  const size_t count = texts.size();
  std::vector<uint32_t> order(count);
  std::iota(order.begin(), order.end(), 0u);
  TextKeys keys;
  keys.Make(count, key_weights, workers,
            [&](uint32_t i, PrimaryKey& key) { key.Add(texts[i]); });
  ParallelStableSort(order.data(), count, workers, [&](uint32_t a, uint32_t b) {
    const int d = keys.Compare(a, b);
    if (d != 0) return d < 0;
    return JaCollator().Compare(texts[a], texts[b]) < 0;
  });
  return order;
}

// Row number -> rank of its path among the distinct paths, in the order of the comparison. The
// paths are told apart by their bytes (rows of one table share the stored copy of a path, so a
// run of one folder's rows costs one test), then sorted on the workers.
std::vector<uint32_t> PathRanks(const std::vector<ResultRow>& rows, unsigned workers,
                                uint32_t key_weights, uint32_t& rank_count) {
  // First by where the text is stored, which costs no look at its bytes, then by the bytes of
  // each stored text once.
  struct Stored {
    const char* data;
    size_t size;
    bool operator==(const Stored&) const = default;
  };
  struct StoredHash {
    size_t operator()(const Stored& s) const {
      return std::hash<const void*>()(s.data) ^ (s.size * 0x9e3779b97f4a7c15ULL);
    }
  };
  std::unordered_map<Stored, uint32_t, StoredHash> by_place;
  std::unordered_map<std::string_view, uint32_t> by_text;
  std::vector<std::string_view> distinct;
  std::vector<uint32_t> row_path(rows.size());
  std::string_view last;
  uint32_t last_id = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    std::string_view p = rows[i].path;
    if (i > 0 && p.data() == last.data() && p.size() == last.size()) {
      row_path[i] = last_id;
      continue;
    }
    auto [place, new_place] = by_place.try_emplace(Stored{p.data(), p.size()}, 0);
    if (new_place) {
      auto [text, new_text] = by_text.try_emplace(p, static_cast<uint32_t>(distinct.size()));
      if (new_text) distinct.push_back(p);
      place->second = text->second;
    }
    row_path[i] = last_id = place->second;
    last = p;
  }
  by_place = {};
  by_text = {};

  const size_t count = distinct.size();
  const std::vector<uint32_t> order = OrderTextsByKeys(distinct, workers, key_weights);
  std::vector<uint32_t> rank_of(count);
  for (size_t k = 0; k < count; ++k) rank_of[order[k]] = static_cast<uint32_t>(k);
  rank_count = static_cast<uint32_t>(count);
  ParallelFor((rows.size() + 65535) / 65536, workers, [&](size_t c) {
    const size_t end = std::min(rows.size(), (c + 1) * 65536);
    for (size_t i = c * 65536; i < end; ++i) row_path[i] = rank_of[row_path[i]];
  });
  return row_path;
}

// A group of at least this many rows is sorted by all workers together; smaller ones are
// sorted by one worker each, many at once.
constexpr size_t kSplitGroupSize = 32768;

// What one group's sort compares: the primary keys of the rows' sub-item texts, made straight
// from the rows, and where two keys tie, the texts themselves by the collator. On one thread a
// row's text is made when a tie first needs it and kept; a group sorted on several threads (a
// folder of very many files) makes the two texts of a tie anew each time, since ties are few
// and a million texts kept would cost more memory than the keys.
class GroupOrder {
 public:
  void Make(const ResultRow* rows, const uint32_t* members, size_t n, unsigned workers,
            uint32_t key_weights) {
    rows_ = rows;
    members_ = members;
    keys_.Make(n, key_weights, workers, [&](uint32_t i, PrimaryKey& key) {
      const ResultRow& row = rows[members[i]];
      // The sub-item text begins with the name, which nearly always tells the rows of one
      // folder apart: the key holds the name only, and where one name begins another, the
      // collator compares the texts with what follows the names (the size, the attributes,
      // the time), which settles those few.
      key.Add(row.name);
      key.Stop();
    });
    shared_ = workers > 1;
    if (!shared_) {
      text_at_.assign(n, kUnmade);
      text_end_.resize(n);
      arena_.clear();
    }
  }

  bool Less(const Collator& coll, uint32_t x, uint32_t y) {
    const int d = keys_.Compare(x, y);
    if (d != 0) return d < 0;
    return LessByTexts(coll, x, y);
  }

 private:
  // Kept out of the sort's loops, which mostly settle on the keys.
  [[gnu::noinline]] bool LessByTexts(const Collator& coll, uint32_t x, uint32_t y) {
    if (shared_) {
      static PerThread<TieTexts>* const tie_texts = new PerThread<TieTexts>;  // never destroyed
      auto& [a, b] = tie_texts->Get();
      a.clear();
      b.clear();
      rows_[members_[x]].AppendSubItemText(a);
      rows_[members_[y]].AppendSubItemText(b);
      return coll.Compare(a, b) < 0;
    }
    MakeText(x);
    MakeText(y);
    return coll.Compare(ArenaText(x), ArenaText(y)) < 0;
  }

  static constexpr uint32_t kUnmade = UINT32_MAX;
  // The two texts of a tie compared on a worker, room kept from one tie to the next.
  using TieTexts = std::pair<std::string, std::string>;

  void MakeText(uint32_t i) {
    if (text_at_[i] != kUnmade) return;
    text_at_[i] = static_cast<uint32_t>(arena_.size());
    rows_[members_[i]].AppendSubItemText(arena_);
    text_end_[i] = static_cast<uint32_t>(arena_.size());
  }
  std::string_view ArenaText(uint32_t i) const {
    return std::string_view(arena_).substr(text_at_[i], text_end_[i] - text_at_[i]);
  }

  const ResultRow* rows_ = nullptr;
  const uint32_t* members_ = nullptr;
  TextKeys keys_;
  bool shared_ = false;  // sorted on several threads
  std::string arena_;
  std::vector<uint32_t> text_at_, text_end_;
};

// Groups of at most this many rows are sorted by insertion.
constexpr size_t kInsertionSortSize = 32;

// Sorts members[0, n) stably by the collation of their rows' sub-item texts.
void SortGroup(const ResultRow* rows, uint32_t* members, size_t n, unsigned workers,
               uint32_t key_weights, GroupOrder& group, std::vector<uint32_t>& local,
               std::vector<uint32_t>& sorted) {
  group.Make(rows, members, n, workers, key_weights);
  local.resize(n);
  std::iota(local.begin(), local.end(), 0u);
  if (workers > 1) {
    ParallelStableSort(local.data(), n, workers, [&group](uint32_t x, uint32_t y) {
      return group.Less(JaCollator(), x, y);
    });
  } else if (n <= kInsertionSortSize) {
    // A folder of the usual few dozen files: a stable sort of its own needs no buffer, where
    // std::stable_sort allocates one for every folder.
    const Collator& coll = JaCollator();
    for (size_t i = 1; i < n; ++i) {
      const uint32_t x = local[i];
      size_t j = i;
      for (; j > 0 && group.Less(coll, x, local[j - 1]); --j) local[j] = local[j - 1];
      local[j] = x;
    }
  } else {
    const Collator& coll = JaCollator();
    std::stable_sort(local.begin(), local.end(),
                     [&](uint32_t x, uint32_t y) { return group.Less(coll, x, y); });
  }
  sorted.resize(n);
  for (size_t i = 0; i < n; ++i) sorted[i] = members[local[i]];
  std::copy(sorted.begin(), sorted.end(), members);
}

// The rows in the given order: rows[order[i]] becomes row i. Copied into a new list on several
// threads; a move in place along the permutation's cycles is as long as a million cache misses
// one after another.
void Permute(std::vector<ResultRow>& rows, const std::vector<uint32_t>& order, unsigned workers) {
  std::vector<ResultRow> sorted;
  ReserveLarge(sorted, rows.size());
  if (workers <= 1 || rows.size() <= 65536) {  // the copy alone, no rows made first
    for (uint32_t i : order) sorted.push_back(rows[i]);
    rows.swap(sorted);
    return;
  }
  ResizeLarge(sorted, rows.size(), workers);
  constexpr size_t kSlice = 65536;
  ParallelFor((rows.size() + kSlice - 1) / kSlice, workers, [&](size_t slice) {
    const size_t end = std::min(rows.size(), (slice + 1) * kSlice);
    for (size_t i = slice * kSlice; i < end; ++i) sorted[i] = rows[order[i]];
  });
  rows.swap(sorted);
}

}  // namespace

std::vector<uint32_t> OrderTexts(std::span<const std::string_view> texts, unsigned workers) {
  if (workers == 0) workers = 1;
  return OrderTextsByKeys(texts, workers, kPathKeyWeights);
}

void SortRows(std::vector<ResultRow>& rows) { SortRows(rows, WorkerBudget()); }

void SortRows(std::vector<ResultRow>& rows, unsigned workers, SortKeys keys) {
  if (rows.size() < 2) return;
  if (workers == 0) workers = 1;
  const bool keyed = keys == SortKeys::kAlways;
  const uint32_t row_key_weights = keyed ? kRowKeyWeights : 0;
  uint32_t ranks = 0;
  std::vector<uint32_t> rank = PathRanks(rows, workers, keyed ? kPathKeyWeights : 0, ranks);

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

  // Within a group, a stable sort by the collation of the sub-item texts, each made once. A
  // folder of very many files is sorted by all workers; the other groups are shared out, one
  // worker a group.
  std::vector<uint32_t> small;
  {
    GroupOrder group;
    std::vector<uint32_t> local, sorted;
    for (uint32_t g = 0; g < ranks; ++g) {
      const size_t n = start[g + 1] - start[g];
      if (n >= kSplitGroupSize && workers > 1)
        SortGroup(rows.data(), order.data() + start[g], n, workers, row_key_weights, group, local, sorted);
      else if (n >= 2)
        small.push_back(g);
    }
  }
  // Tasks of neighbouring groups of about kTaskRows rows together, so a task's cost outweighs
  // claiming it.
  constexpr size_t kTaskRows = 4096;
  std::vector<size_t> task_at{0};
  for (size_t k = 0, rows_in_task = 0; k < small.size(); ++k) {
    rows_in_task += start[small[k] + 1] - start[small[k]];
    if (rows_in_task >= kTaskRows || k + 1 == small.size()) {
      task_at.push_back(k + 1);
      rows_in_task = 0;
    }
  }
  ParallelFor(task_at.size() - 1, workers, [&](size_t task) {
    GroupOrder group;
    std::vector<uint32_t> local, sorted;
    for (size_t k = task_at[task]; k < task_at[task + 1]; ++k) {
      const uint32_t g = small[k];
      SortGroup(rows.data(), order.data() + start[g], start[g + 1] - start[g], 1, row_key_weights, group,
                local, sorted);
    }
  });
  Permute(rows, order, workers);
}

struct FolderRowsSort::Scratch {
  GroupOrder group;
  std::vector<uint32_t> members, local, sorted;
};

FolderRowsSort::FolderRowsSort() : scratch_(std::make_unique<Scratch>()) {}
FolderRowsSort::~FolderRowsSort() = default;

const uint32_t* FolderRowsSort::OrderOf(std::span<const ResultRow> rows, unsigned workers,
                                        SortKeys keys) {
  const size_t n = rows.size();
  if (workers == 0) workers = 1;
  Scratch& s = *scratch_;
  s.members.resize(n);
  std::iota(s.members.begin(), s.members.end(), 0u);
  SortGroup(rows.data(), s.members.data(), n, workers, keys == SortKeys::kAlways ? kRowKeyWeights : 0,
            s.group, s.local, s.sorted);
  return s.members.data();
}

}  // namespace kova
