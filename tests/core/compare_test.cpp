// The comparison of two lists given as rows: the kinds of difference, the moves, the fall-back
// to a hash for a list out of order, and rows whose folder and name a line did not split.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/compare.h"
#include "core/ordering.h"

namespace kova {
namespace {

struct Spec {
  std::string path, name;
  int64_t size = 1;
  uint8_t day = 1;
  uint32_t attr = 0;
};

CompareRow Row(const Spec& s) {
  CompareRow r;
  r.path = r.path_text = s.path;
  r.name = r.name_text = s.name;
  r.size = s.size;
  r.attr = s.attr;
  r.stamp = LocalStamp{2026, 1, s.day, 12, 0, 0};
  return r;
}

// Rows in the list's order unless `keep_order` says they are given as a list holds them.
class VectorStream : public RowStream {
 public:
  VectorStream(std::vector<Spec> specs, bool keep_order = false) {
    std::vector<ResultRow> order;
    for (const Spec& s : specs) rows_.push_back(Row(s));
    if (keep_order) return;
    for (const CompareRow& r : rows_) order.push_back(r.AsResultRow());
    SortRows(order, 1);
    std::vector<CompareRow> sorted;
    for (const ResultRow& o : order)
      for (const CompareRow& r : rows_)
        if (r.PathText() == o.path && r.NameText() == o.name) sorted.push_back(r);
    rows_ = std::move(sorted);
    for (size_t i = 0; i < rows_.size(); ++i) rows_[i].line = i + 1;
  }
  bool Next(CompareRow& row) override {
    if (at_ >= rows_.size()) return false;
    row = rows_[at_++];
    return true;
  }
  void Rewind() override {
    at_ = 0;
    ++rewinds;
  }
  char Joiner() const override { return ','; }
  std::vector<CompareRow> rows_;
  size_t at_ = 0;
  int rewinds = 0;
};

std::string Show(const CompareOutcome& out) {
  std::string s;
  for (const Difference& d : out.differences) {
    s += std::string(DifferenceWord(d.kind)) + " " + d.row.path + "/" + d.row.name;
    if (d.kind == DifferenceKind::Moved) s += " from " + d.old.path;
    if (d.kind == DifferenceKind::Changed) s += " " + ChangedWords(d.changed);
    s += "\n";
  }
  return s;
}

TEST(CompareLists, SameRowsGiveNoDifference) {
  VectorStream a({{"/t", "a"}, {"/t", "b"}, {"/t/s", "c"}}), b({{"/t", "a"}, {"/t", "b"}, {"/t/s", "c"}});
  const CompareOutcome out = CompareLists(a, b);
  EXPECT_EQ(Show(out), "");
  EXPECT_EQ(out.old_rows, 3u);
  EXPECT_EQ(out.new_rows, 3u);
  EXPECT_FALSE(out.by_hash);
}

TEST(CompareLists, EachKindOfDifferenceInTheListsOrder) {
  VectorStream a({{"/t", "gone"}, {"/t", "same"}, {"/t", "grew", 1}, {"/t", "touched", 1, 1},
                  {"/t", "locked", 1, 1, 0}, {"/t/x", "moved", 7, 3}}),
      b({{"/t", "same"}, {"/t", "grew", 2}, {"/t", "touched", 1, 2}, {"/t", "locked", 1, 1, kAttrReadOnly},
         {"/t", "new"}, {"/t/y", "moved", 7, 3}});
  const CompareOutcome out = CompareLists(a, b);
  EXPECT_EQ(Show(out),
            "削除 /t/gone\n"
            "変更 /t/grew サイズ\n"
            "変更 /t/locked 属性\n"
            "追加 /t/new\n"
            "変更 /t/touched 日付\n"
            "移動 /t/y/moved from /t/x\n");
  EXPECT_EQ(out.added, 1u);
  EXPECT_EQ(out.removed, 1u);
  EXPECT_EQ(out.changed, 3u);
  EXPECT_EQ(out.moved, 1u);
}

TEST(CompareLists, AMoveNeedsTheSameNameSizeAndTime) {
  VectorStream a({{"/t/x", "f", 7, 3}, {"/t/x", "g", 7, 3}}),
      b({{"/t/y", "f", 8, 3}, {"/t/y", "g", 7, 4}});
  EXPECT_EQ(Show(CompareLists(a, b)), "削除 /t/x/f\n削除 /t/x/g\n追加 /t/y/f\n追加 /t/y/g\n");
}

TEST(CompareLists, ARenamedFolderIsOneMoveAFile) {
  VectorStream a({{"/t/old", "1"}, {"/t/old", "2"}, {"/t/old/sub", "3"}, {"/t/z", "4"}}),
      b({{"/t/new", "1"}, {"/t/new", "2"}, {"/t/new/sub", "3"}, {"/t/z", "4"}});
  const CompareOutcome out = CompareLists(a, b);
  EXPECT_EQ(Show(out), "移動 /t/new/1 from /t/old\n移動 /t/new/2 from /t/old\n"
                       "移動 /t/new/sub/3 from /t/old/sub\n");
}

TEST(CompareLists, AFileWhosePlaceInItsFolderMovedIsStillOneChange) {
  // A.txt and a.txt are alike but for their case, so their sizes decide their order: when the
  // sizes change, so does the order, and the merge meets them the other way round.
  VectorStream a({{"/t", "a.txt", 5}, {"/t", "A.txt", 3}}), b({{"/t", "a.txt", 5}, {"/t", "A.txt", 7}});
  ASSERT_NE(a.rows_[0].name, b.rows_[0].name) << "the fixture needs the order to change";
  EXPECT_EQ(Show(CompareLists(a, b)), "変更 /t/A.txt サイズ\n");
}

TEST(CompareLists, AListOutOfOrderIsComparedByAHash) {
  VectorStream a({{"/t", "b"}, {"/t", "a"}, {"/t", "c", 1}}, true), b({{"/t", "a"}, {"/t", "b"}, {"/t", "c", 2}});
  a.rows_[0].line = 7, a.rows_[1].line = 8;
  const CompareOutcome out = CompareLists(a, b);
  EXPECT_TRUE(out.by_hash);
  EXPECT_TRUE(out.old_out_of_order);
  EXPECT_EQ(out.out_of_order_line, 8u);
  EXPECT_EQ(a.rewinds, 1);
  EXPECT_EQ(Show(out), "変更 /t/c サイズ\n");
  EXPECT_EQ(out.old_rows, 3u);
  EXPECT_EQ(out.new_rows, 3u);
}

TEST(CompareLists, ARowOutOfOrderAfterAChangedOneIsFound) {
  // A.txt and a.txt are alike but for their case, so their sizes decide their order. The old
  // list has A.txt first with the size that puts it after a.txt: out of order, though its rows
  // have the keys of the new list's in the new list's order. Only A.txt's values tell.
  int64_t first = 0, second = 0;  // sizes of A.txt that put it first, and second
  for (int64_t size : {3, 7}) {
    VectorStream sorted({{"/t", "a.txt", 5}, {"/t", "A.txt", size}});
    (sorted.rows_[0].name == "A.txt" ? first : second) = size;
  }
  ASSERT_TRUE(first != 0 && second != 0) << "the fixture needs the sizes to decide the order";
  VectorStream a({{"/t", "A.txt", second}, {"/t", "a.txt", 5}}, true),
      b({{"/t", "a.txt", 5}, {"/t", "A.txt", first}});
  a.rows_[0].line = 1, a.rows_[1].line = 2;
  const CompareOutcome out = CompareLists(a, b);
  EXPECT_TRUE(out.by_hash);
  EXPECT_TRUE(out.old_out_of_order);
  EXPECT_EQ(out.out_of_order_line, 2u);
  EXPECT_EQ(Show(out), "変更 /t/A.txt サイズ\n");
}

TEST(CompareLists, ANewListOutOfOrderToo) {
  VectorStream a({{"/t", "a"}, {"/t", "b"}}), b({{"/t", "b"}, {"/t", "a"}, {"/t", "n"}}, true);
  const CompareOutcome out = CompareLists(a, b);
  EXPECT_TRUE(out.by_hash);
  EXPECT_FALSE(out.old_out_of_order);
  EXPECT_EQ(Show(out), "追加 /t/n\n");
}

TEST(CompareLists, AlikeKeysAreMatchedInTheirOrderAndCounted) {
  VectorStream a({{"/t", "a?", 1}, {"/t", "a?", 2}}, true), b({{"/t", "a?", 1}, {"/t", "a?", 3}}, true);
  const CompareOutcome out = CompareLists(a, b);
  EXPECT_FALSE(out.by_hash);
  EXPECT_EQ(out.alike_old, 1u);
  EXPECT_EQ(out.alike_new, 1u);
  EXPECT_EQ(Show(out), "変更 /t/a? サイズ\n");
}

TEST(CompareLists, ARowWithoutItsSplitMatchesByTheJoinedText) {
  VectorStream a({{"/t", "a"}, {"/t", "z"}}), b({{"/t", "a"}, {"/t", "z"}});
  CompareRow joined = Row({"/t/c,d,e", "", 5});
  joined.split_known = false;
  a.rows_.insert(a.rows_.begin() + 1, joined);
  b.rows_.insert(b.rows_.begin() + 1, Row({"/t/c,d", "e", 6}));  // the other side knows it
  b.rows_[1].line = 0;
  CompareOutcome out = CompareLists(a, b);
  EXPECT_EQ(Show(out), "変更 /t/c,d/e サイズ\n");
  EXPECT_EQ(out.joined, 0u);
  // Unmatched, it is shown whole, and counted.
  VectorStream c(std::vector<Spec>{{"/t", "a"}});
  c.rows_.push_back(joined);
  VectorStream d(std::vector<Spec>{{"/t", "a"}});
  out = CompareLists(c, d);
  EXPECT_EQ(Show(out), "削除 /t/c,d,e/\n");
  EXPECT_EQ(out.joined, 1u);
}

TEST(CompareLists, StopsWhenAsked) {
  VectorStream a(std::vector<Spec>{{"/t", "a"}}), b(std::vector<Spec>{{"/t", "b"}});
  EXPECT_TRUE(CompareLists(a, b, [] { return true; }).differences.empty());
  a.Rewind(), b.Rewind();
  EXPECT_EQ(CompareLists(a, b, [] { return false; }).differences.size(), 2u);
}

TEST(CompareLists, Words) {
  EXPECT_EQ(ChangedWords(kChangedSize | kChangedAttributes | kChangedDate | kChangedTime),
            "サイズ 属性 日付 時刻");
  EXPECT_EQ(ChangedWords(kChangedTime), "時刻");
}

}  // namespace
}  // namespace kova
