// The order of the result list: the fast sort must leave exactly the order of the two stable
// comparison passes, on rows made to stress the collation.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <unicode/ucol.h>

#include "core/collation.h"
#include "core/ordering.h"
#include "core/result_row.h"

namespace kova {
namespace {

using ::testing::ElementsAre;

// Everything that tells two rows apart, bytes and all.
using RowKey = std::tuple<std::string, std::string, int64_t, uint32_t, std::string, std::string>;

std::vector<RowKey> Keys(const std::vector<ResultRow>& rows) {
  std::vector<RowKey> keys;
  for (const ResultRow& r : rows)
    keys.emplace_back(std::string(r.path), std::string(r.name), r.size, r.attr,
                      ToString(r.stamp.DateText()), ToString(r.stamp.TimeText()));
  return keys;
}

// Pieces of names: case variants, digits, Japanese with both kana widths, blanks and line feeds,
// characters that decompose, bytes that are not UTF-8, and U+FFFD itself.
const std::vector<std::string> kPieces = {
    "a", "A", "b", "B", "z", "Z", "file", "File", "FILE", "_", "-", ".", " ", ",", "1", "2",
    "10", "01", "9", "日本", "漢字", "表", "あ", "ア", "ｱ", "が", "ｶﾞ", "ガ", "ー", "〜", "～",
    "Ａ", "１", "\r", "\n", "\t", "\r\n", "\x01", "\xff", "\xe3\x81", "\x80", "\xc0\xaf",
    "e\xcc\x81", "\xc3\xa9", "\xef\xbf\xbd", "😀", "\xe2\x80\x8b", "ゝ", "ヾ", "ﾟ", "\xe3\x82\x99",
    "データ", "ﾃﾞｰﾀ"};

// Folder paths, with pairs that only the collation calls equal and the volume root.
const std::vector<std::string> kPaths = {
    "/", "/A", "/a", "/B", "/b", "/日本", "/ﾆﾎﾝ", "/ニホン", "/data/\xc3\xa9", "/data/e\xcc\x81",
    "/x/a\x01" "b", "/x/ab", "/x/\xff", "/x/\xef\xbf\xbd", "/deep/a/b/c", "/Deep", "/x/a\tb",
    "/x/a\nb", "/x/a\r\nb", "/home/user/写真 2024", "/home/user/写真 2023", "/home/user/写真"};

struct Mix {
  uint32_t seed;
  size_t rows;
  size_t paths;  // how many of kPaths are used: few give large groups of one folder
};

RowTable MakeRows(const Mix& mix) {
  std::mt19937 rng(mix.seed);
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  const int64_t sizes[] = {0, 1, 2, 9, 10, 100, 1234567, 2147483648LL, -1};
  const uint32_t attrs[] = {0, 1, 2, 4, 33, 39, 1024, 35};
  RowTable table;
  while (table.size() < mix.rows) {
    std::string name;
    for (size_t k = pick(5); k > 0; --k) name += kPieces[pick(kPieces.size())];
    const std::string& path = kPaths[pick(mix.paths)];
    LocalStamp stamp{static_cast<uint16_t>(1990 + pick(3)), static_cast<uint8_t>(1 + pick(2)),
                     1, static_cast<uint8_t>(pick(24)), 0, static_cast<uint8_t>(pick(3))};
    int64_t size = pick(4) == 0 ? static_cast<int64_t>(rng()) : sizes[pick(std::size(sizes))];
    uint32_t attr = attrs[pick(std::size(attrs))];
    table.Append(path, name, size, attr, stamp);
    // Now and then a twin that differs only in bytes the collation ignores, and an exact copy:
    // the sort must keep such rows in the order they were appended.
    if (pick(10) == 0) {
      std::string twin = name;
      twin.insert(twin.size() / 2, "\x01");
      table.Append(path, twin, size, attr, stamp);
      table.Append(path, name, size, attr, stamp);
    }
  }
  return table;
}

class FastOrder : public ::testing::TestWithParam<Mix> {};

TEST_P(FastOrder, EqualsTheTwoStablePasses) {
  RowTable table = MakeRows(GetParam());
  std::vector<ResultRow> reference = table.rows();
  SortRowsByTwoPasses(reference);
  const std::vector<RowKey> reference_keys = Keys(reference);
  // The same order whatever the number of threads sharing the work, with the comparisons
  // settled by primary keys where they can be and with the collator alone.
  for (SortKeys keys : {SortKeys::kAlways, SortKeys::kNever}) {
    for (unsigned workers : {1u, 3u, 8u}) {
      SCOPED_TRACE(::testing::Message() << workers << " workers, keys "
                                        << (keys == SortKeys::kAlways ? "on" : "off"));
      std::vector<ResultRow> fast = table.rows();
      SortRows(fast, workers, keys);
      ASSERT_EQ(fast.size(), reference.size());
      std::vector<RowKey> fast_keys = Keys(fast);
      for (size_t i = 0; i < fast_keys.size(); ++i)
        ASSERT_EQ(fast_keys[i], reference_keys[i]) << "first difference at row " << i;
    }
  }

  // The reference itself is ordered by path, then by sub-item text.
  for (size_t i = 1; i < reference.size(); ++i) {
    int by_path = CompareByPath(reference[i - 1], reference[i], 0);
    ASSERT_LE(by_path, 0) << i;
    if (by_path == 0) {
      ASSERT_LE(CompareBySubItems(reference[i - 1], reference[i], 0), 0) << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Mixes, FastOrder,
                         ::testing::Values(Mix{1, 3000, kPaths.size()}, Mix{2, 3000, 3},
                                           Mix{3, 2000, 1}, Mix{4, 500, kPaths.size()},
                                           Mix{5, 2, 2}, Mix{6, 1, 1}));

// A folder of very many files is sorted by several threads at once, its runs merged in pieces;
// the paths of a tree with many folders are ranked on several threads. Too many rows for the
// two passes: the order is checked pair by pair and against one thread's sort.
TEST(FastOrder, HugeGroupsAndManyFoldersSortedInPiecesGiveTheOneOrder) {
  RowTable table = MakeRows(Mix{7, 40000, 1});
  std::vector<std::string> folders;
  for (int i = 0; i < 3000; ++i) folders.push_back("/many/" + std::to_string(i * 7919 % 3001));
  for (int i = 0; i < 12000; ++i)
    table.Append(folders[static_cast<size_t>(i) % folders.size()], "f" + std::to_string(i % 5), i % 3, 0, {});
  std::vector<ResultRow> one = table.rows();
  SortRows(one, 1);
  for (size_t i = 1; i < one.size(); ++i) {
    int by_path = CompareByPath(one[i - 1], one[i], 0);
    ASSERT_LE(by_path, 0) << i;
    if (by_path == 0) {
      ASSERT_LE(CompareBySubItems(one[i - 1], one[i], 0), 0) << i;
    }
  }
  const std::vector<RowKey> one_keys = Keys(one);
  for (unsigned workers : {2u, 5u, 16u}) {
    std::vector<ResultRow> many = table.rows();
    SortRows(many, workers);
    ASSERT_EQ(Keys(many), one_keys) << workers << " workers";
  }
  // Without the primary keys, on one thread and on several.
  for (unsigned workers : {1u, 5u}) {
    std::vector<ResultRow> plain = table.rows();
    SortRows(plain, workers, SortKeys::kNever);
    ASSERT_EQ(Keys(plain), one_keys) << workers << " workers, keys off";
  }
}

// The rows of one folder ordered apart, as the folder sorter does: one sort object for folder
// after folder (what it keeps from one must not leak into the next), a folder of very many rows
// on several threads, with and without the primary keys. Each gives SortRows' order.
TEST(FolderRowsSortTest, GivesTheOrderOfSortRowsForEachFolder) {
  FolderRowsSort sort;
  for (const Mix& mix : {Mix{8, 3000, 1}, Mix{9, 1, 1}, Mix{10, 40000, 1}, Mix{11, 700, 1}}) {
    SCOPED_TRACE(mix.seed);
    RowTable table = MakeRows(mix);
    std::vector<ResultRow> expected = table.rows();
    SortRows(expected, 1);
    for (unsigned workers : {1u, 5u}) {
      for (SortKeys keys : {SortKeys::kAlways, SortKeys::kNever}) {
        const uint32_t* order = sort.OrderOf(table.rows(), workers, keys);
        std::vector<ResultRow> got;
        for (size_t i = 0; i < table.size(); ++i) got.push_back(table.rows()[order[i]]);
        ASSERT_EQ(Keys(got), Keys(expected)) << workers << " workers";
      }
    }
  }
}

TEST(FastOrder, EmptyListStaysEmpty) {
  std::vector<ResultRow> rows;
  SortRows(rows);
  EXPECT_TRUE(rows.empty());
}

// A plain ICU "ja" collator at tertiary strength: what the program's comparison refines.
int TertiaryCompare(std::string_view a, std::string_view b) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCollator, void (*)(UCollator*)> coll(ucol_open("ja", &status), ucol_close);
  EXPECT_TRUE(U_SUCCESS(status));
  ucol_setStrength(coll.get(), UCOL_TERTIARY);
  UCollationResult r = ucol_strcollUTF8(coll.get(), a.data(), static_cast<int32_t>(a.size()),
                                        b.data(), static_cast<int32_t>(b.size()), &status);
  return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

ResultRow Row(std::string_view path, std::string_view name) { return ResultRow{path, name, 0, 0, {}}; }

// The data above holds what it claims to: paths and names that the tertiary collation calls
// equal although their bytes differ. The program's comparison tells every such pair apart, the
// same way round whichever comes first, and keeps the tertiary order where there is one.
TEST(Collation, TiesOfTheTertiaryCollationAreBrokenExactly) {
  const std::pair<std::string_view, std::string_view> tertiary_twins[] = {
      {"/x/a\x01" "b", "/x/ab"},              // an ignorable control
      {"/x/\xff", "/x/\xef\xbf\xbd"},          // a byte that is not UTF-8 counts as U+FFFD
      {"/ﾆﾎﾝ", "/ニホン"},                      // kana widths
      {"data", "ｄａｔａ"},                     // letter widths
      {"/data/\xc3\xa9", "/data/e\xcc\x81"},  // one character composed and decomposed
      {"ｱ", "ア"}};
  for (auto [a, b] : tertiary_twins) {
    SCOPED_TRACE(std::string(a) + " | " + std::string(b));
    ASSERT_EQ(TertiaryCompare(a, b), 0) << "the mix is meant to hold tertiary ties";
    const int ab = CompareByPath(Row(a, ""), Row(b, ""), 0);
    const int ba = CompareByPath(Row(b, ""), Row(a, ""), 0);
    EXPECT_NE(ab, 0);
    EXPECT_EQ(ab, -ba);
    EXPECT_EQ(CompareBySubItems(Row("/", a), Row("/", b), 0), ab > 0 ? 1 : -1);
  }
  EXPECT_EQ(CompareByPath(Row("/same", "x"), Row("/same", "y"), 0), 0) << "equal bytes";
  EXPECT_EQ(CompareBySubItems(Row("/a", "same"), Row("/b", "same"), 0), 0);
  EXPECT_NE(CompareBySubItems(Row("/", "file"), Row("/", "File"), 0), 0) << "case-sensitive";
  EXPECT_LT(CompareBySubItems(Row("/", "a"), Row("/", "B"), 0), 0) << "not byte order";
  EXPECT_GT(CompareByPath(Row("/b", ""), Row("/ａ", ""), 0), 0) << "width weighs less than letters";
  EXPECT_LT(CompareByPath(Row("/ｄａｔａ", ""), Row("/datb", ""), 0), 0);
  EXPECT_EQ(CompareBySubItems(Row("/", "a"), Row("/", "b"), 0),
            CompareBySubItems(Row("/", "a"), Row("/", "b"), 12345))
      << "the sort parameter is not looked at";
  EXPECT_GT(CompareByPath(Row("/b", ""), Row("/a", ""), 0), 0);
}

std::vector<std::string> PathsAndNames(const std::vector<ResultRow>& rows) {
  std::vector<std::string> got;
  for (const ResultRow& r : rows) got.push_back(std::string(r.path) + "|" + std::string(r.name));
  return got;
}

// Folders whose paths the tertiary collation calls equal used to have their rows interleaved by
// name; each folder's rows now stay together, and the folders come in one fixed order.
TEST(Ordering, RowsOfTertiaryEqualFoldersStayTogether) {
  RowTable table;
  for (auto [path, name] : {std::pair{"/w/data", "a"}, {"/w/ｄａｔａ", "b"}, {"/w/data", "c"},
                            {"/w/ｄａｔａ", "d"}, {"/w/data", "e"}, {"/w/ﾃﾞｰﾀ", "a"},
                            {"/w/データ", "b"}, {"/w/ﾃﾞｰﾀ", "c"}, {"/w/x\x01y", "a"},
                            {"/w/xy", "b"}, {"/w/x\x01y", "c"}, {"/w/\xff", "a"},
                            {"/w/\xef\xbf\xbd", "b"}, {"/w/\xff", "c"}})
    table.Append(path, name, 0, 0, {});
  std::vector<ResultRow> rows = table.rows();
  SortRows(rows);
  std::vector<std::string> got = PathsAndNames(rows);
  // Plain letters before full-width ones, half-width kana before full-width ones, an ignorable
  // control before its absence; a byte that is not UTF-8 after a true U+FFFD by its bytes.
  EXPECT_THAT(got, ElementsAre("/w/data|a", "/w/data|c", "/w/data|e", "/w/ｄａｔａ|b",
                               "/w/ｄａｔａ|d", "/w/x\x01y|a", "/w/x\x01y|c", "/w/xy|b",
                               "/w/ﾃﾞｰﾀ|a", "/w/ﾃﾞｰﾀ|c", "/w/データ|b", "/w/\xef\xbf\xbd|b",
                               "/w/\xff|a", "/w/\xff|c"))
      << ::testing::PrintToString(got);
  // The order is also the one of the two stable passes.
  std::vector<ResultRow> reference = table.rows();
  SortRowsByTwoPasses(reference);
  EXPECT_EQ(PathsAndNames(reference), got);
}

TEST(Ordering, ByPathThenByName) {
  RowTable table;
  for (auto [path, name] : {std::pair{"/B", "a"}, {"/A", "z"}, {"/", "m"}, {"/A", "B"},
                            {"/A", "b"}, {"/B", "0"}, {"/A", "A"}, {"/A", "a"}, {"/", "boot"}})
    table.Append(path, name, 0, 0, {});
  std::vector<ResultRow> rows = table.rows();
  SortRows(rows);
  std::vector<std::string> got;
  for (const ResultRow& r : rows) got.push_back(std::string(r.path) + "|" + std::string(r.name));
  // A volume root's files are compared by "/"; lower case before upper case at the third level.
  EXPECT_THAT(got, ElementsAre("/|boot", "/|m", "/A|a", "/A|A", "/A|b", "/A|B", "/A|z", "/B|0",
                               "/B|a"));
}

// The size text is compared as text after the name: "10" before "9", and so on.
TEST(Ordering, SubItemsAfterTheNameCompareAsText) {
  RowTable table;
  table.Append("/d", "same", 9, 0, {});
  table.Append("/d", "same", 10, 0, {});
  table.Append("/d", "same", 10, 1, {});
  table.Append("/d", "same", 10, 0, LocalStamp{1999, 1, 1, 0, 0, 0});
  std::vector<ResultRow> rows = table.rows();
  SortRows(rows);
  std::vector<std::string> got;
  for (const ResultRow& r : rows) got.push_back(r.SubItemText());
  EXPECT_THAT(got, ElementsAre("same\r\n10\r\n\r\n0000/01/01\r\n00:00:00\r\n",
                               "same\r\n10\r\n\r\n1999/01/01\r\n00:00:00\r\n",
                               "same\r\n10\r\nR\r\n0000/01/01\r\n00:00:00\r\n",
                               "same\r\n9\r\n\r\n0000/01/01\r\n00:00:00\r\n"));
}

}  // namespace
}  // namespace kova
