// Settings files that are not what we wrote: binary bytes, a huge line, keys without sections,
// duplicates. They load without harm, with defaults where nothing sensible is found, and a save
// afterwards works.

#include <gtest/gtest.h>

#include "settings/ini_store.h"
#include "settings/settings_values.h"
#include "settings_test_files.h"

namespace kova {
namespace {

using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

// Feeds malformed settings files to Load_Ini and IniStore, then writes to the same file and reads
// it again. The parameterised cases must load as pure defaults and still accept a save; the single
// tests pin how long lines, unclosed headings and duplicate names are handled. In AllByteValues
// the step 7 is odd, so each round of 256 holds every byte value exactly once, and r shifts the
// starting value.
std::string AllByteValues(int rounds) {
  std::string bytes;
  for (int r = 0; r < rounds; ++r)
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>((b * 7 + r) & 0xFF);
  return bytes;
}

struct GarbageCase {
  const char* name;
  std::string content;
};
void PrintTo(const GarbageCase& c, std::ostream* os) { *os << c.name; }

class GarbageFileTest : public ::testing::TestWithParam<GarbageCase> {
 protected:
  TempFolder tmp;
  // Built from tmp, which must therefore stay declared before it.
  std::string ini = tmp / "KOVA.INI";
};

// Some contents come close to real settings and must still not count: keys before the first
// heading belong to no section, and "[設定 x" names the section "設定 x", not "設定".
TEST_P(GarbageFileTest, LoadsTheDefaultsAndSavesOverIt) {
  WriteBytes(ini, GetParam().content);
  Settings s;
  Load_Ini(s, ini);
  EXPECT_EQ(s.SaveFolder, s.StartDir);
  EXPECT_EQ(s.FindFolder, s.StartDir);
  for (const std::string& slot : s.List) EXPECT_EQ(slot, "");
  EXPECT_EQ(s.Head, DefaultHeadings());

  // The values are read back into a fresh Settings, so they can only come from the file, where
  // they must be found in spite of the garbage around them.
  s.Head[0] = "saved";
  s.List[0] = "txt";
  Save_Ini(s, ini);
  Settings again;
  Load_Ini(again, ini);
  EXPECT_EQ(again.Head[0], "saved");
  EXPECT_EQ(again.List[0], "txt");
}

// The NulBytes text needs its explicit length, or it would end at the first NUL; 10 counts the
// nine written bytes and the literal's own terminator.
INSTANTIATE_TEST_SUITE_P(
    Files, GarbageFileTest,
    ::testing::Values(
        GarbageCase{"Empty", ""}, GarbageCase{"BinaryBytes", AllByteValues(64)},
        GarbageCase{"TenMegabyteLine", std::string(10 << 20, 'a')},
        GarbageCase{"TenMegabyteSectionLine", "[" + std::string(10 << 20, '\x90')},
        GarbageCase{"TenMegabyteKey", "[見出し]\n" + std::string(10 << 20, 'H') + "=x\n"},
        GarbageCase{"KeysWithoutSection", "Head0=x\nList0=txt\nSave Folder=/\n"},
        GarbageCase{"UnclosedForeignSection", "[見出\nHead0=x\n[設定 x\nSave Folder=/\n"},
        GarbageCase{"OnlyLineEnds", std::string(1000, '\n') + std::string(1000, '\r')},
        GarbageCase{"NulBytes", std::string("[\0\0]\n\0=\0\n", 10)}),
    [](const auto& info) { return std::string(info.param.name); });

// The read gives the first 1023 bytes, while the write must carry all 10 << 20 of them over. Head1
// lands between the two huge lines because the second has no "=" and so is not a key.
TEST(IniGarbageTest, AHugeLineIsKeptByAWriteAndItsKeyStillFound) {
  TempFolder tmp;
  const std::string ini = tmp / "KOVA.INI";
  const std::string huge(10 << 20, 'z');
  WriteBytes(ini, "[見出し]\nHead0=" + huge + "\n" + huge + "\n");
  IniStore store(ini);
  EXPECT_TRUE(store.Read("見出し", "Head0", "") == std::string(1023, 'z'));
  store.Write("見出し", "Head1", "x");
  // Compared as a whole, not printed: a failure would print megabytes.
  EXPECT_TRUE(ReadBytes(ini) == "[見出し]\nHead0=" + huge + "\nHead1=x\n" + huge + "\n");
}

// The second heading also has blanks around its name, which are trimmed before the comparison.
TEST(IniGarbageTest, ASectionHeadingWithoutItsBracketRunsToTheLineEnd) {
  TempFolder tmp;
  const std::string ini = tmp / "KOVA.INI";
  WriteBytes(ini, "[見出し\nHead0=x\n[ 検索 \nList0=y\n");
  IniStore store(ini);
  EXPECT_EQ(store.Read("見出し", "Head0", ""), "x");
  EXPECT_EQ(store.Read("検索", "List0", ""), "y");
}

// A read goes on into later sections of the same name, which is how Head1 is found. A write
// replaces just the first Head0, and the new Head2 follows the last key of the first section, here
// the duplicate Head0.
TEST(IniGarbageTest, DuplicatesTakeTheFirstKeyInAnySectionOfTheName) {
  TempFolder tmp;
  const std::string ini = tmp / "KOVA.INI";
  WriteBytes(ini,
             "[見出し]\nHead0=first\nHead0=second\n"
             "[検索]\nList0=a\n"
             "[見出し]\nHead0=third\nHead1=later section\n");
  IniStore store(ini);
  EXPECT_EQ(store.Read("見出し", "Head0", ""), "first");
  EXPECT_EQ(store.Read("見出し", "Head1", ""), "later section");
  store.Write("見出し", "Head0", "new");
  store.Write("見出し", "Head2", "added");  // to the first section of the name
  EXPECT_EQ(ReadBytes(ini),
            "[見出し]\nHead0=new\nHead0=second\nHead2=added\n"
            "[検索]\nList0=a\n"
            "[見出し]\nHead0=third\nHead1=later section\n");
}

}  // namespace
}  // namespace kova
