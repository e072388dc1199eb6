// Loading and saving the eighteen settings values.

#include "settings/settings_values.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/paths.h"
#include "settings/ini_store.h"
#include "settings_test_files.h"

namespace kova {
namespace {

using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

// Runs each test in a working folder of its own, which is what StartDir must become.
class SettingsValuesTest : public ::testing::Test {
 protected:
  // The old folder is noted before the change, since TearDown must return to it. TempFolder
  // resolves links in its path, so `start` can be compared as text with the working folder the
  // system reports. The config folder is left out on purpose: a save has to make it.
  void SetUp() override {
    old_cwd_ = CurrentFolder();
    std::filesystem::create_directory(start);
    ASSERT_EQ(::chdir(start.c_str()), 0);
  }
  // Runs before the members are destroyed, so the process has left the folder by the time `tmp`
  // removes it. The `!` is there because a plain cast to void does not quiet the unused-result
  // warning in GCC.
  void TearDown() override { (void)!::chdir(old_cwd_.c_str()); }

  // Starts from a fresh Settings, so a value found after a load cannot be left over from an
  // earlier one in the same test.
  Settings Load() {
    Settings s;
    Load_Ini(s, ini);
    return s;
  }

  // Must stay declared before `start` and `ini`: members are initialized in order of declaration,
  // and both build their paths from it.
  TempFolder tmp;
  std::string start = tmp / "start";
  std::string ini = tmp / "config/KOVA.INI";

 private:
  std::string old_cwd_;
};

TEST_F(SettingsValuesTest, FirstRunGivesTheDefaultsAndTheFirstSaveWritesAllEighteenKeys) {
  Settings s = Load();
  EXPECT_EQ(s.StartDir, start);
  EXPECT_EQ(s.SaveFolder, start);
  EXPECT_EQ(s.FindFolder, start);
  EXPECT_EQ(s.List, HistorySlots{});
  EXPECT_EQ(s.Head, DefaultHeadings());
  EXPECT_FALSE(std::filesystem::exists(tmp / "config"));  // a load never writes

  Save_Ini(s, ini);
  // Compares the whole file, so the order of sections and keys, the blank line between sections
  // and the LF endings are fixed too. Empty history slots are written as keys without a value.
  EXPECT_EQ(ReadBytes(ini),
            "[設定]\nSave Folder=" + start + "\nFind Folder=" + start + "\n"
            "\n[検索]\nList0=\nList1=\nList2=\nList3=\nList4=\nList5=\nList6=\nList7=\nList8=\nList9=\n"
            "\n[見出し]\nHead0=パス名\nHead1=ファイル名\nHead2=サイズ\nHead3=属性\nHead4=更新日\n"
            "Head5=更新時間\n");
}

TEST_F(SettingsValuesTest, AFileWithOnlyAFindFolderTakesItAndDefaultsTheRest) {
  WriteBytes(tmp / "KOVA.INI", "[設定]\nFind Folder=" + tmp.path() + "\n");
  Settings s;
  Load_Ini(s, tmp / "KOVA.INI");
  EXPECT_EQ(s.FindFolder, tmp.path());
  EXPECT_EQ(s.SaveFolder, start);
  EXPECT_EQ(s.List, HistorySlots{});
  EXPECT_EQ(s.Head, DefaultHeadings());
}

struct FolderCase {
  // Becomes the last part of the gtest name, where blanks and punctuation are not allowed.
  const char* name;
  std::string stored;  // "@" stands for the temporary folder
  bool kept;
};
void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

// Takes WithParamInterface and not TestWithParam, because the fixture already derives from Test
// and a second Test base would make it ambiguous.
class FolderFallbackTest : public SettingsValuesTest,
                           public ::testing::WithParamInterface<FolderCase> {};

TEST_P(FolderFallbackTest, AFolderThatIsNotAnExistingFolderBecomesTheStartFolder) {
  std::filesystem::create_directory(tmp / "exists");
  WriteBytes(tmp / "a file", "");
  std::string stored = GetParam().stored;
  // The table is built before the temporary folder exists, so its path is put in here: "@/exists"
  // becomes the path followed by "/exists".
  if (stored.starts_with("@")) stored.replace(0, 1, tmp.path());
  WriteBytes(tmp / "KOVA.INI", "[設定]\nSave Folder=" + stored + "\nFind Folder=" + stored + "\n");
  Settings s;
  Load_Ini(s, tmp / "KOVA.INI");
  const std::string expected = GetParam().kept ? stored : start;
  EXPECT_EQ(s.SaveFolder, expected);
  EXPECT_EQ(s.FindFolder, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, FolderFallbackTest,
    ::testing::Values(FolderCase{"Existing", "@/exists", true}, FolderCase{"Empty", "", false},
                      FolderCase{"Missing", "@/gone", false},
                      FolderCase{"RegularFile", "@/a file", false},
                      FolderCase{"Relative", "exists", false},  // relative to the start folder
                      FolderCase{"WindowsPath", "C:\\DATA", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsValuesTest, ADeletedFolderFallsBackAndTheFileKeepsItUntilTheNextSave) {
  std::filesystem::create_directory(tmp / "project");
  Settings s = Load();
  s.FindFolder = tmp / "project";
  Save_Ini(s, ini);
  std::filesystem::remove(tmp / "project");
  Settings next = Load();
  EXPECT_EQ(next.FindFolder, start);
  // Reads the file past the fallback: the load replaced the folder in memory only, and the file
  // still holds the old path.
  EXPECT_EQ(IniStore(ini).Read("設定", "Find Folder", ""), tmp / "project");
  // This save writes the fallback, so from here on the old path is gone from the file.
  Save_Ini(next, ini);
  EXPECT_EQ(IniStore(ini).Read("設定", "Find Folder", ""), start);
}

TEST_F(SettingsValuesTest, ValuesAreTakenAsReadBlanksEmptyTextsAndOtherLetterCasesIncluded) {
  std::filesystem::create_directories(tmp / "config");
  WriteBytes(ini,
             "[設定]\nsave folder=" + tmp.path() + "\n"
             "[検索]\nLIST0=txt\nlist1=\"  \"\nList2=\" Doc\"\n"
             "[見出し]\nHead2=\nHEAD5=" + std::string(1500, 'h') + "\n");
  Settings s = Load();
  EXPECT_EQ(s.SaveFolder, tmp.path());
  EXPECT_EQ(s.List[0], "txt");
  EXPECT_EQ(s.List[1], "  ");  // a blank slot keeps its blanks
  EXPECT_EQ(s.List[2], " Doc");
  EXPECT_EQ(s.Head[2], "");    // empty stays empty, not "サイズ"
  // 1500 bytes were stored; a value is cut to 1023 as it is read.
  EXPECT_EQ(s.Head[5], std::string(1023, 'h'));
  // Head0 is missing from the file and gets its default, unlike Head2, which is present and empty.
  EXPECT_EQ(s.Head[0], "パス名");
}

TEST_F(SettingsValuesTest, EveryValueSurvivesASaveAndALoad) {
  // The folder must exist, or the load would put the start folder in its place. Its outer blanks
  // survive only in the quoted form.
  std::filesystem::create_directory(tmp / " odd folder ");
  Settings s = Load();
  s.SaveFolder = tmp / " odd folder ";
  s.FindFolder = tmp.path();
  // Each text holds something with a meaning in an INI file or a reader's trimming: outer blanks,
  // quotes, an equals sign, a semicolon, brackets, a tab, a line break.
  s.List = {" txt", "TXT ", "\"q\"", "a=b", ";c", "[d]", "\te", "ｔｘｔ", "", "two\nlines"};
  // The empty heading must not come back as the default. The last one ends in a full-width blank,
  // which is three bytes of UTF-8 and not an ASCII blank.
  s.Head = {"", " lead", "trail ", "コンマ,", "タブ\t", "全角　"};
  Save_Ini(s, ini);
  Settings again = Load();
  EXPECT_EQ(again.SaveFolder, s.SaveFolder);
  EXPECT_EQ(again.FindFolder, s.FindFolder);
  EXPECT_EQ(again.List, s.List);
  EXPECT_EQ(again.Head, s.Head);
}

TEST_F(SettingsValuesTest, TheDefaultFileLivesInTheConfigFolder) {
  EXPECT_EQ(DefaultIniPath(), ConfigFolder() + "/KOVA.INI");
}

}  // namespace
}  // namespace kova
