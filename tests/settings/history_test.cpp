// The extension history: which texts it records, and what the extension box offers.

#include "settings/history.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/collation.h"

namespace kova {
namespace {

// Exercises UpdateHistory, which edits the slots in place, and HistoryItems, which turns them into
// the sorted list offered to the user. One table of cases must leave the slots untouched; the
// other gives the full slots expected after a new text goes in at the front. Slots builds these
// values from the front and leaves the remaining slots empty; it must not be given more texts than
// there are slots, because std::copy does not check the target's end.
HistorySlots Slots(std::initializer_list<std::string> texts) {
  HistorySlots slots;
  std::copy(texts.begin(), texts.end(), slots.begin());
  return slots;
}

struct UnchangedCase {
  const char* name;
  HistorySlots before;
  std::string typed;
};
// GoogleTest finds this through the parameter's namespace and prints the case name in a failure
// instead of the raw bytes of the struct.
void PrintTo(const UnchangedCase& c, std::ostream* os) { *os << c.name; }

class HistoryUnchangedTest : public ::testing::TestWithParam<UnchangedCase> {};

// GetParam() is const and UpdateHistory changes its argument, so the test works on a copy and
// compares all slots with the untouched original, order included.
TEST_P(HistoryUnchangedTest, ChangesNothing) {
  HistorySlots list = GetParam().before;
  UpdateHistory(list, GetParam().typed);
  EXPECT_EQ(list, GetParam().before);
}

// The comparison ignores ASCII case, trailing blanks and the control bytes around a text. A match
// leaves both the stored spelling and its position alone: "txt" in slot 3 stays there, and the two
// empty slots before it do not end the search. The name generator feeds test names, so each name
// must be unique and purely alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Texts, HistoryUnchangedTest,
    ::testing::Values(
        UnchangedCase{"SameText", Slots({"txt"}), "txt"},
        UnchangedCase{"Upper", Slots({"txt"}), "TXT"},
        UnchangedCase{"Mixed", Slots({"TXT"}), "Txt"},
        UnchangedCase{"TrailingBlanks", Slots({"Txt"}), "txt  "},
        UnchangedCase{"StoredWithBlanks", Slots({"txt \t"}), "TXT"},
        UnchangedCase{"ControlBytesTrimmed", Slots({"txt"}), "\x01txt\x1F"},
        UnchangedCase{"KnownTextDoesNotMove", Slots({"abc", "", "", "txt"}), "txt"},
        UnchangedCase{"KnownInLastSlot", Slots({"a", "b", "c", "d", "e", "f", "g", "h", "i", "TXT"}), "txt"},
        UnchangedCase{"Empty", Slots({"abc"}), ""},
        UnchangedCase{"OnlyBlanks", Slots({"abc"}), "  \t "}),
    [](const auto& info) { return std::string(info.param.name); });

struct AddedCase {
  const char* name;
  HistorySlots before;
  std::string typed;
  HistorySlots after;
};
void PrintTo(const AddedCase& c, std::ostream* os) { *os << c.name; }

class HistoryAddedTest : public ::testing::TestWithParam<AddedCase> {};

TEST_P(HistoryAddedTest, GoesFirstAsTyped) {
  HistorySlots list = GetParam().before;
  UpdateHistory(list, GetParam().typed);
  EXPECT_EQ(list, GetParam().after);
}

// A new text pushes every slot down by one, empty ones too, and with ten slots filled the text "9"
// falls out. Only ASCII letters are folded: ア and ヂ are 83 41 and 83 61 in Shift-JIS, where
// folding single bytes would make them equal.
INSTANTIATE_TEST_SUITE_P(
    Texts, HistoryAddedTest,
    ::testing::Values(
        AddedCase{"IntoEmpty", {}, "Txt", Slots({"Txt"})},
        AddedCase{"ShiftsDown", Slots({"abc", "csv"}), "txt", Slots({"txt", "abc", "csv"})},
        AddedCase{"EleventhDropsList9",
                  Slots({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}), "new",
                  Slots({"new", "0", "1", "2", "3", "4", "5", "6", "7", "8"})},
        AddedCase{"LeadingBlankKept", Slots({"abc"}), " doc", Slots({" doc", "abc"})},
        AddedCase{"FullWidthIsNotFolded", Slots({"ＴＸＴ"}), "ｔｘｔ", Slots({"ｔｘｔ", "ＴＸＴ"})},
        AddedCase{"FullWidthIsNotAscii", Slots({"txt"}), "ｔｘｔ", Slots({"ｔｘｔ", "txt"})},
        // In UTF-8 no byte of a multi-byte character is an ASCII letter, so ア and ヂ differ.
        AddedCase{"KatakanaStayApart", Slots({"ア"}), "ヂ", Slots({"ヂ", "ア"})},
        AddedCase{"AnyLength", Slots({"txt"}), "*.txt", Slots({"*.txt", "txt"})},
        AddedCase{"SingleLetter", Slots({"txt"}), "c", Slots({"c", "txt"})},
        AddedCase{"FullWidthBlankIsNotTrimmed", Slots({"txt"}), "　txt", Slots({"　txt", "txt"})},
        AddedCase{"BlankSlotsDoNotMatch", Slots({"", "  "}), "x", Slots({"x", "", "  "})}),
    [](const auto& info) { return std::string(info.param.name); });

// Blank slots are left out but duplicates are not, so "txt" appears twice among the five items.
// Contents and order are checked apart, which leaves the place of " doc" to the collator.
TEST(HistoryItemsTest, OffersTheNonBlankSlotsAsStoredInTheBoxsOrder) {
  const HistorySlots list = Slots({"txt", "", " doc", "  ", "abc", "txt", "\t", "CSV"});
  const std::vector<std::string> items = HistoryItems(list);
  std::vector<std::string> expected = {"txt", " doc", "abc", "txt", "CSV"};
  EXPECT_TRUE(std::is_permutation(items.begin(), items.end(), expected.begin(), expected.end()));
  EXPECT_TRUE(std::is_sorted(items.begin(), items.end(), [](const auto& a, const auto& b) {
    return JaCollator().Compare(a, b) < 0;
  }));
}

TEST(HistoryItemsTest, SortsByTheJapaneseCollation) {
  EXPECT_EQ(HistoryItems(Slots({"txt", "csv", "abc"})), (std::vector<std::string>{"abc", "csv", "txt"}));
  // Case is a tertiary difference, not byte order: "Doc" sorts between "abc" and "txt".
  EXPECT_EQ(HistoryItems(Slots({"txt", "Doc", "abc"})), (std::vector<std::string>{"abc", "Doc", "txt"}));
  // Here {} is a HistorySlots with every slot empty, so no item is left.
  EXPECT_EQ(HistoryItems({}), std::vector<std::string>{});
}

// The position of " txt" is left open, since the items are sorted and the newest text need not
// come first.
TEST(HistoryItemsTest, AnUpdateAndARefillOfferTheTypedTextWithItsBlank) {
  HistorySlots list = Slots({"abc"});
  UpdateHistory(list, " txt");
  const auto items = HistoryItems(list);
  EXPECT_NE(std::find(items.begin(), items.end(), " txt"), items.end());
  EXPECT_EQ(items.size(), 2u);
}

}  // namespace
}  // namespace kova
