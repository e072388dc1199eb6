// What a save does to the settings file as a user may keep it: linked in from a dotfile folder,
// hard-linked, read-only, a FIFO or device by mistake, with stray bytes or a last line ending in
// a lone CR. A save changes only what it saves.

#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/text_encoding.h"
#include "settings/ini_store.h"
#include "settings/settings_values.h"
#include "settings_test_files.h"
#include "tests/common/unprivileged.h"

namespace kova {
namespace {

namespace fs = std::filesystem;
using test::RunsInUnprivilegedChild;
using test::RunUnprivileged;
using testing::NamesIn;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

std::string SaveError(const Settings& s, const std::string& ini) {
  try {
    Save_Ini(s, ini);
  } catch (const SettingsWriteError& e) {
    return e.what();
  }
  return "";
}

Settings SomeSettings(const std::string& folder) {
  Settings s;
  s.SaveFolder = s.FindFolder = folder;
  s.List = {"txt", "csv", "", "", "", "", "", "", "", ""};
  s.Head = {"a", "b", "c", "d", "e", "f"};
  return s;
}

// A line of control and non-text bytes, NUL included.
std::string BinaryLine() {
  static const char kBytes[] = "\x00\x01\x02 binary \xFF\xFE\r\n";
  return std::string(kBytes, sizeof kBytes - 1);
}

class IniTargetTest : public ::testing::Test {
 protected:
  void SetUp() override { chmod(tmp.path().c_str(), 0755); }
  TempFolder tmp;
  std::string ini = tmp / "KOVA.INI";
};

TEST_F(IniTargetTest, ALinkedFileAndAChainStayLinksAndTheirTargetIsSaved) {
  fs::create_directories(tmp / "dotfiles/kova");
  fs::create_symlink("dotfiles/kova/KOVA.INI", ini);               // dangling: made by the save
  fs::create_symlink("kova/KOVA.INI", tmp / "dotfiles/current");  // a chain to the same file
  Save_Ini(SomeSettings(tmp.path()), ini);
  EXPECT_TRUE(fs::is_symlink(ini));
  const std::string saved = ReadBytes(tmp / "dotfiles/kova/KOVA.INI");
  EXPECT_NE(saved.find("List1=csv\n"), std::string::npos);
  Settings other = SomeSettings(tmp.path());
  other.Head[0] = "through the chain";
  Save_Ini(other, tmp / "dotfiles/current");
  EXPECT_TRUE(fs::is_symlink(tmp / "dotfiles/current"));
  EXPECT_EQ(IniStore(ini).Read("見出し", "Head0", ""), "through the chain");
  EXPECT_EQ(NamesIn(tmp / "dotfiles/kova"), std::vector<std::string>{"KOVA.INI"});
}

TEST_F(IniTargetTest, AHardLinkedFileIsSavedInPlaceForBothNames) {
  WriteBytes(ini, "; mine\n");
  fs::create_hard_link(ini, tmp / "backup.ini");
  Save_Ini(SomeSettings(tmp.path()), ini);
  EXPECT_EQ(ReadBytes(tmp / "backup.ini"), ReadBytes(ini));
  EXPECT_EQ(ReadBytes(ini).rfind("; mine\n", 0), 0u);
  EXPECT_EQ(fs::hard_link_count(ini), 2u);
}

TEST_F(IniTargetTest, AReadOnlyFileIsNotRewrittenByAnyUser) {
  WriteBytes(ini, "[見出し]\nHead0=old\n");
  chmod(ini.c_str(), 0444);
  auto check = [&] {
    EXPECT_EQ(SaveError(SomeSettings(tmp.path()), ini), "KOVA.INI に書き込めません");
    EXPECT_EQ(ReadBytes(ini), "[見出し]\nHead0=old\n");
    EXPECT_EQ(NamesIn(tmp.path()), std::vector<std::string>{"KOVA.INI"});
  };
  check();  // as the suite's user: root in CI, who could write it
  RunUnprivileged(check, {tmp.path()});
}

TEST_F(IniTargetTest, AFileOfAnotherOwnerKeepsOwnerAndModeAsRootSavesIt) {
  if (!RunsInUnprivilegedChild()) GTEST_SKIP() << "needs a file of another user: run as root";
  const passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  WriteBytes(ini, "; theirs\n");
  ASSERT_EQ(chown(ini.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  ASSERT_EQ(chmod(ini.c_str(), 0640), 0);
  Save_Ini(SomeSettings(tmp.path()), ini);
  struct stat st;
  ASSERT_EQ(stat(ini.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, nobody->pw_uid);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(IniTargetTest, AFifoOrDeviceIsReadAsNoFileAtOnceAndNeverWritten) {
  ASSERT_EQ(mkfifo(ini.c_str(), 0644), 0);
  if (RunsInUnprivilegedChild())
    ASSERT_EQ(mknod((tmp / "device.ini").c_str(), S_IFCHR | 0666, makedev(1, 5)), 0);  // zero
  else
    fs::create_symlink("/dev/zero", tmp / "device.ini");  // endless bytes if it were read
  for (const std::string& name : {ini, tmp / "device.ini"}) {
    SCOPED_TRACE(name);
    const auto start = std::chrono::steady_clock::now();
    Settings s;
    Load_Ini(s, name);  // a FIFO without writer would block a plain open for good
    EXPECT_EQ(s.Head, DefaultHeadings());
    EXPECT_EQ(s.SaveFolder, s.StartDir);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(SaveError(SomeSettings(tmp.path()), name),
              fs::path(name).filename().string() + " に書き込めません");
  }
  EXPECT_EQ(fs::symlink_status(ini).type(), fs::file_type::fifo);
  struct stat st;
  ASSERT_EQ(stat((tmp / "device.ini").c_str(), &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST_F(IniTargetTest, LinesASaveDoesNotWriteKeepTheirBytesInAFileOfStrayBytes) {
  // Valid UTF-8 but for one stray byte, and a Shift-JIS line: neither encoding reads it whole.
  const std::string sjis_line = "\x83\x5C\x83\x74\x83\x67=\x95\x5C\r\n";  // ソフト=表
  const std::string before =
      "; made by hand, caf\xE9 au lait\r\n"
      "[設定]\r\n"
      "Find Folder=" + tmp.path() + "\r\n"
      "[検索]\r\n"
      "List0=jpg\r\n"
      "List1=\x95\x5C\r\n" +  // 表 in Shift-JIS: found and read as 表
      sjis_line + BinaryLine();
  WriteBytes(ini, before);
  Settings s;
  Load_Ini(s, ini);
  EXPECT_EQ(s.FindFolder, tmp.path());
  EXPECT_EQ(s.List[0], "jpg");
  EXPECT_EQ(s.List[1], "表");
  s.Head[0] = "新しい";
  Save_Ini(s, ini);
  const std::string after = ReadBytes(ini);
  EXPECT_EQ(after.find("\xEF\xBF\xBD"), std::string::npos) << "no replacement characters";
  for (const std::string& kept : {std::string("; made by hand, caf\xE9 au lait\r\n"), sjis_line,
                                  BinaryLine()})
    EXPECT_NE(after.find(kept), std::string::npos) << testing::Escaped(kept);
  EXPECT_NE(after.find("List1=表\r\n"), std::string::npos);  // written: now UTF-8
  Settings again;
  Load_Ini(again, ini);
  EXPECT_EQ(again.Head[0], "新しい");
  EXPECT_EQ(again.List[1], "表");
}

TEST_F(IniTargetTest, AShiftJisFileIsConvertedOnlyWhenItConvertsWithoutLoss) {
  // 0x85 0x40 is a lead and trail byte that code page 932 leaves undefined.
  const std::string undefined = "; \x85\x40\r\n";
  WriteBytes(ini, "[\x8C\x9F\x8D\xF5]\r\nList0=\x95\x5C\r\n" + undefined);
  Settings s;
  Load_Ini(s, ini);
  EXPECT_EQ(s.List[0], "表");
  Save_Ini(s, ini);
  const std::string after = ReadBytes(ini);
  EXPECT_NE(after.find(undefined), std::string::npos);
  EXPECT_NE(after.find("[\x8C\x9F\x8D\xF5]\r\n"), std::string::npos) << "not converted";
  EXPECT_EQ(after.find("[検索]"), std::string::npos) << "no second section of the name";
  EXPECT_NE(after.find("List0=表\r\n"), std::string::npos);
}

TEST_F(IniTargetTest, ALastLineEndingInALoneCrKeepsItsValue) {
  for (const std::string& before : {std::string("[A]\r\nKeep=abc\r"), std::string("[A]\nKeep=abc\r")}) {
    WriteBytes(ini, before);
    IniStore(ini).Write("A", "New", "v");
    EXPECT_EQ(IniStore(ini).Read("A", "Keep", ""), "abc") << testing::Escaped(ReadBytes(ini));
    EXPECT_EQ(IniStore(ini).Read("A", "New", ""), "v");
    IniStore(ini).Write("B", "Other", "w");  // a new section after it
    EXPECT_EQ(IniStore(ini).Read("A", "Keep", ""), "abc");
  }
}

}  // namespace
}  // namespace kova
