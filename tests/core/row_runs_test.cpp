// Rows in runs must read as the same list laid end to end: any range of them, across the joins
// of the runs, and with rows left out.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/row_runs.h"

namespace kova {
namespace {

// Rows in blocks of their own (so the runs do not join), named 0, 1, 2, ... in list order; every
// other block is of file records, whose rows are made as they are read.
struct Blocks {
  std::vector<std::vector<ResultRow>> blocks;
  std::vector<std::vector<FF_Rec>> record_blocks;
  std::vector<std::vector<const FF_Rec*>> pointer_blocks;
  std::vector<std::string> names;
  RowRuns runs;

  explicit Blocks(const std::vector<size_t>& sizes) {
    size_t total = 0;
    for (size_t n : sizes) total += n;
    names.reserve(total);
    for (size_t i = 0; i < total; ++i) names.push_back(std::to_string(i));
    blocks.reserve(sizes.size());
    record_blocks.reserve(sizes.size());
    pointer_blocks.reserve(sizes.size());
    size_t next = 0;
    for (size_t k = 0; k < sizes.size(); ++k) {
      if (k % 2 == 0) {
        std::vector<ResultRow>& b = blocks.emplace_back();
        for (size_t i = 0; i < sizes[k]; ++i) b.push_back({"/f", names[next++], 0, 0, {}});
        runs.Add(b);
      } else {
        std::vector<FF_Rec>& recs = record_blocks.emplace_back(sizes[k]);
        std::vector<const FF_Rec*>& ptrs = pointer_blocks.emplace_back();
        for (FF_Rec& r : recs) {
          r.Path = "/g";
          r.Name = names[next++];
          ptrs.push_back(&r);
        }
        runs.Add(std::span<const FF_Rec* const>(ptrs));
      }
    }
  }
};

std::string Read(const RowRuns& runs, size_t from, size_t to) {
  std::string s;
  runs.ForEach(from, to, [&](const ResultRow& r) { s += std::string(r.name) + " "; });
  return s;
}

std::string Expected(size_t from, size_t to, size_t skip_every = 0) {
  std::string s;
  for (size_t i = from; i < to; ++i)
    if (skip_every == 0 || i % skip_every != 0) s += std::to_string(i) + " ";
  return s;
}

TEST(RowRuns, AnyRangeReadsAsTheListEndToEnd) {
  // Empty runs among them, runs of one row, and a longer one; of rows and of records in turn.
  const Blocks b({3, 0, 1, 5, 0, 2, 1});
  ASSERT_EQ(b.runs.size(), 12u);
  for (size_t from = 0; from <= 12; ++from)
    for (size_t to = from; to <= 12; ++to)
      ASSERT_EQ(Read(b.runs, from, to), Expected(from, to)) << from << " to " << to;
}

TEST(RowRuns, RunsThatFollowOnInMemoryAreOne) {
  std::vector<ResultRow> rows(10);
  RowRuns runs;
  runs.Add(std::span<const ResultRow>(rows).subspan(0, 4));
  runs.Add(std::span<const ResultRow>(rows).subspan(4, 6));
  runs.Add(std::span<const ResultRow>(rows).subspan(0, 2));  // back to the start: a run of its own
  EXPECT_EQ(runs.size(), 12u);
  std::vector<const ResultRow*> seen;
  runs.ForEach(0, runs.size(), [&](const ResultRow& r) { seen.push_back(&r); });
  ASSERT_EQ(seen.size(), 12u);
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(seen[i], &rows[i]);
  EXPECT_EQ(seen[10], &rows[0]);
  EXPECT_EQ(seen[11], &rows[1]);
}

TEST(RowRuns, RunsOfRecordsThatFollowOnAreOneAndReadAsTheirRows) {
  std::vector<FF_Rec> recs(5);
  std::vector<const FF_Rec*> ptrs;
  for (size_t i = 0; i < recs.size(); ++i) {
    recs[i].Path = "/p";
    recs[i].Name = i % 2 ? "odd" : "even";
    recs[i].Size = static_cast<int64_t>(i);
    recs[i].Attr = static_cast<uint32_t>(i);
    ptrs.push_back(&recs[i]);
  }
  std::vector<ResultRow> rows(2);
  RowRuns runs;
  runs.Add(std::span<const FF_Rec* const>(ptrs).subspan(0, 2));
  runs.Add(std::span<const FF_Rec* const>(ptrs).subspan(2, 3));  // joins the first
  runs.Add(std::span<const ResultRow>(rows));  // another kind: a run of its own
  runs.Add(std::span<const FF_Rec* const>(ptrs).subspan(0, 1));
  ASSERT_EQ(runs.size(), 8u);
  std::vector<ResultRow> seen;
  runs.ForEach(0, runs.size(), [&](const ResultRow& r) { seen.push_back(r); });
  ASSERT_EQ(seen.size(), 8u);
  for (size_t i = 0; i < 5; ++i) {
    // The record's own texts, not copies of them, and its values.
    EXPECT_EQ(seen[i].name.data(), recs[i].Name.data()) << i;
    EXPECT_EQ(seen[i].path.data(), recs[i].Path.data()) << i;
    EXPECT_EQ(seen[i].size, recs[i].Size) << i;
    EXPECT_EQ(seen[i].attr, recs[i].Attr) << i;
  }
  EXPECT_EQ(seen[7].name.data(), recs[0].Name.data());
}

TEST(RowRuns, WithoutLeavesOutJustTheRowsAsked) {
  const Blocks b({4, 1, 7, 3});
  for (size_t every : {1u, 2u, 3u, 5u, 100u}) {
    const RowRuns kept =
        b.runs.Without([&](const ResultRow& r) { return std::stoul(std::string(r.name)) % every == 0; });
    EXPECT_EQ(Read(kept, 0, kept.size()), Expected(0, 15, every)) << "every " << every;
  }
}

}  // namespace
}  // namespace kova
