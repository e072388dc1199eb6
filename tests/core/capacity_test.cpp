// The capacity text of status panel 0, its scaling step, the capacity queries and the volume
// that holds a folder.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/capacity.h"
#include "core/volumes.h"

namespace kova {
namespace {

// Pins down how byte counts become text and which volume answers for a path. A count is scaled to
// a unit, the number is padded and joined to its unit, and the two labelled fields form one line.
// The byte queries are run against a scripted volume source, so no real disk affects the results,
// and their answers are then fed through the same text function. Root lookup is checked separately
// on plain lists of volumes.
const std::string kTotalLabel = "全容量 ： ";
const std::string kFreeLabel = "  空容量 ： ";

struct CapacityCase {
  int64_t count;
  // Four is a minimum width: longer values such as "1024.00" are kept whole and widen the field.
  std::string value;  // padded on the left to 4 characters
  std::string unit;   // right-aligned in 2
};

class CapacityTable : public ::testing::TestWithParam<CapacityCase> {};

// Each count goes through both fields in turn with 0 in the other, so a formatting difference
// between total and free would show up.
TEST_P(CapacityTable, TotalAndFreeFieldsByteForByte) {
  const CapacityCase& c = GetParam();
  EXPECT_EQ(CapacityText(c.count, 0), kTotalLabel + c.value + c.unit + kFreeLabel + "   0 B");
  EXPECT_EQ(CapacityText(0, c.count), kTotalLabel + "   0 B" + kFreeLabel + c.value + c.unit);
}

// The unit changes only above 1024 of the smaller one: 1024 stays in bytes, while 1025 / 1024 =
// 1.00098 gives "1.00" KB. GB is the last unit, so 5 * 2^40 gives "5120.00" GB. Negative counts
// stay in bytes whatever their size.
INSTANTIATE_TEST_SUITE_P(
    Counts, CapacityTable,
    ::testing::Values(
        CapacityCase{0, "   0", " B"}, CapacityCase{512, " 512", " B"},
        CapacityCase{1024, "1024", " B"}, CapacityCase{1025, "1.00", "KB"},
        CapacityCase{1152, "1.13", "KB"},  // 1.125: a half rounds away from zero
        CapacityCase{1457664, "1.39", "MB"}, CapacityCase{1048576, "1024.00", "KB"},
        CapacityCase{10485760, "10.00", "MB"}, CapacityCase{1073741824, "1024.00", "MB"},
        CapacityCase{2147483647, "2.00", "GB"},
        // Beyond the table: halves of other kinds, wide counts, negative counts.
        CapacityCase{1664, "1.63", "KB"},  // 1.625
        CapacityCase{1408, "1.38", "KB"},  // 1.375
        CapacityCase{1, "   1", " B"}, CapacityCase{999, " 999", " B"},
        CapacityCase{1030, "1.01", "KB"}, CapacityCase{1099511627776LL, "1024.00", "GB"},
        CapacityCase{5497558138880LL, "5120.00", "GB"},
        CapacityCase{-1, "  -1", " B"}, CapacityCase{-4096, "-4096", " B"},
        CapacityCase{-2147483648LL, "-2147483648", " B"}));

// Spelling out the bytes keeps this check independent of the label constants and of the source
// file's encoding.
TEST(CapacityText, PanelZeroExample) {
  // 全容量, blank, full-width colon, blank, 1.39MB, two blanks, 空容量, blank, colon, blank,
  // three blanks, 0, blank, B.
  const std::string expected =
      "\xe5\x85\xa8\xe5\xae\xb9\xe9\x87\x8f \xef\xbc\x9a 1.39MB  "
      "\xe7\xa9\xba\xe5\xae\xb9\xe9\x87\x8f \xef\xbc\x9a    0 B";
  EXPECT_EQ(CapacityText(1457664, 0), expected);
}

// The scaled value is left unrounded; the decimals tell the formatter how many digits to show.
TEST(ScaleBytes, UnitsAndDecimals) {
  struct {
    int64_t count;
    double value;
    const char* unit;
    int decimals;
  } cases[] = {{0, 0, "B", 0},
               {1024, 1024, "B", 0},
               {1025, 1025 / 1024.0, "KB", 2},
               {1048576, 1024, "KB", 2},
               {1048577, 1048577 / 1048576.0, "MB", 2},
               {1073741825, 1073741825 / 1073741824.0, "GB", 2},
               {-5000, -5000, "B", 0}};
  for (const auto& c : cases) {
    ScaledBytes s = ScaleBytes(c.count);
    EXPECT_DOUBLE_EQ(s.value, c.value) << c.count;
    EXPECT_EQ(s.unit, c.unit) << c.count;
    EXPECT_EQ(s.decimals, c.decimals) << c.count;
  }
}

// Volumes whose counts a test chooses; -1 stands for a volume that is not ready.
class ScriptedVolumes final : public VolumeSource {
 public:
  std::vector<Volume> List() override { return {{"/", ""}, {"/media/usb", "STICK"}}; }
  int64_t TotalBytes(std::string_view root) override { return Lookup(total, root); }
  int64_t FreeBytes(std::string_view root) override { return Lookup(free, root); }
  std::map<std::string, int64_t, std::less<>> total, free;

 private:
  // The transparent comparator std::less<> lets find() take the string_view without building a
  // string.
  static int64_t Lookup(const std::map<std::string, int64_t, std::less<>>& m,
                        std::string_view root) {
    auto it = m.find(root);
    return it == m.end() ? -1 : it->second;
  }
};

TEST(DriveBytes, AskTheVolumeOfTheRoot) {
  ScriptedVolumes volumes;
  volumes.total["/"] = 8'000'000'000'000LL;
  volumes.free["/"] = 3'000'000'000LL;
  EXPECT_EQ(DriveTotalBytes(volumes, "/"), 8'000'000'000'000LL) << "64-bit, not wrapped";
  EXPECT_EQ(DriveFreeBytes(volumes, "/"), 3'000'000'000LL);
  EXPECT_EQ(DriveTotalBytes(volumes, "/media/usb"), -1);
  EXPECT_EQ(DriveFreeBytes(volumes, "/media/usb"), -1);
  // 8e12 / 2^30 = 7450.58 and 3e9 / 2^30 = 2.79, both rounded to two decimals.
  EXPECT_EQ(CapacityText(DriveTotalBytes(volumes, "/"), DriveFreeBytes(volumes, "/")),
            kTotalLabel + "7450.58GB" + kFreeLabel + "2.79GB");
}

TEST(VolumeRootOf, LongestRootAtASlashBoundary) {
  // Shorter roots come first here, so taking the first match would answer "/" for every absolute
  // path. "/srv/" checks that a root already ending in a slash matches and comes back unchanged.
  const std::vector<Volume> volumes = {
      {"/", ""}, {"/home", ""}, {"/home/user/media", "M"}, {"/mnt/a b", ""}, {"/srv/", ""}};
  struct {
    const char* path;
    const char* root;
  } cases[] = {{"/", "/"},
               {"/etc/hosts", "/"},
               {"/home", "/home"},
               {"/home/", "/home"},
               {"/home/user", "/home"},
               {"/homework", "/"},
               {"/home/user/media", "/home/user/media"},
               {"/home/user/media/x/y", "/home/user/media"},
               {"/home/user/mediaX", "/home"},
               {"/mnt/a b/c", "/mnt/a b"},
               {"/mnt/a", "/"},
               {"/srv/data", "/srv/"},
               {"relative/path", ""},
               {"", ""}};
  // "/home/user/mediaX" shares its leading text with "/home/user/media" but has no slash after it,
  // so the answer falls back to "/home".
  for (const auto& c : cases) EXPECT_EQ(VolumeRootOf(volumes, c.path), c.root) << c.path;
  EXPECT_EQ(VolumeRootOf({}, "/home"), "");
  EXPECT_EQ(VolumeRootOf({{"/data", ""}}, "/"), "") << "no volume holds the root";
}

}  // namespace
}  // namespace kova
