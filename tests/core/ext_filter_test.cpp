// The three-byte extension filter: when it is active and which names it lets through.

#include <gtest/gtest.h>

#include <string>

#include "core/ext_filter.h"

namespace kova {
namespace {

struct FilterCase {
  std::string extension;
  std::string name;
  bool passes;
};

void PrintTo(const FilterCase& c, std::ostream* os) {
  *os << "ext \"" << c.extension << "\" name \"" << c.name << "\"";
}

class ExtensionFilterCases : public ::testing::TestWithParam<FilterCase> {};

TEST_P(ExtensionFilterCases, PassesOrDrops) {
  const FilterCase& c = GetParam();
  EXPECT_EQ(ExtensionFilter(c.extension).Passes(c.name), c.passes);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExtensionFilterCases,
    ::testing::Values(
        // Folded on both sides, the byte before the three not looked at.
        FilterCase{"TXT", "readme.txt", true}, FilterCase{"TXT", "OLD.Txt", true},
        FilterCase{"TXT", "notetxt", true}, FilterCase{"txt", "A.TXT", true},
        FilterCase{"txt", "abctxt", true}, FilterCase{"tXt", "a_TxT", true},
        // Too short, or other last bytes.
        FilterCase{"TXT", "a.tx", false}, FilterCase{"TXT", ".txt", false},
        FilterCase{"txt", "b.tx", false}, FilterCase{"txt", "a.txt1", false},
        FilterCase{"txt", "txt", false}, FilterCase{"txt", "", false},
        FilterCase{"txt", "a.txt ", false}, FilterCase{"txt", "a.tzt", false},
        // Exactly five bytes is long enough.
        FilterCase{"txt", "a.txt", true}, FilterCase{"txt", "aatxt", true},
        // Only A-Z fold: no other byte is changed, Japanese bytes included.
        FilterCase{"txt", "a.t\xc3\x97t", false}, FilterCase{"@[x", "ab`{x", false},
        FilterCase{"@[x", "ab@[x", true}, FilterCase{"`{x", "ab@[x", false},
        FilterCase{"\xe8\xa1\xa8", "\xe4\xb8\x80\xe8\xa1\xa8", true},
        FilterCase{"\xe8\xa1\xa8", "ab\xe8\xa1\xa8", true},
        FilterCase{"\xe8\xa1\xa8", "AB\xe8\xa1\xa8", true},
        // A three-byte text holding a blank is active.
        FilterCase{"tx ", "a.tx ", true}, FilterCase{"tx ", "a.txt", false},
        FilterCase{" tx", "ab tx", true},
        // Any other length filters nothing.
        FilterCase{"txt ", "a.doc", true}, FilterCase{"*.txt", "a.doc", true},
        FilterCase{"", "a", true}, FilterCase{"t", "x", true}, FilterCase{"tx", "a.doc", true},
        FilterCase{".txt", ".txt", true}, FilterCase{" txt", "b", true}));

TEST(ExtensionFilter, ActiveForExactlyThreeBytes) {
  struct {
    std::string text;
    bool active;
  } cases[] = {{"", false},     {"t", false},  {"tx", false},   {"txt", true},  {"tx ", true},
               {"   ", true},   {"txt ", false}, {"*.txt", false}, {"\xe8\xa1\xa8", true},
               {"\xe8\xa1", false}};
  for (const auto& c : cases)
    EXPECT_EQ(ExtensionFilter(c.text).Active(), c.active) << "\"" << c.text << "\"";
}

}  // namespace
}  // namespace kova
