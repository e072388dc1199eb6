// Writes that fail: the error text, and that nothing of the old file is lost.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "settings/ini_store.h"
#include "tests/common/unprivileged.h"
#include "settings/settings_values.h"
#include "settings_test_files.h"

namespace kova {
namespace {

using test::RunUnprivileged;
using testing::NamesIn;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

// Makes every write that would grow a file beyond `bytes` fail (EFBIG), for the one test that
// holds it: a disk that fills up, which works for any user, root included.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old_);
    struct rlimit limit = old_;
    limit.rlim_cur = bytes;
    ok_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, old_handler_);
  }
  bool ok() const { return ok_; }

 private:
  struct rlimit old_;
  sighandler_t old_handler_;
  bool ok_ = false;
};

// The message of the error that `write` throws, or "" when it throws none.
template <typename Write>
std::string WriteError(Write write) {
  try {
    write();
  } catch (const SettingsWriteError& e) {
    return e.what();
  }
  return "";
}

class IniWriteFailureTest : public ::testing::Test {
 protected:
  TempFolder tmp;
};

TEST_F(IniWriteFailureTest, AFolderOnTheWayThatIsAFileFailsWithTheFilesName) {
  WriteBytes(tmp / "config", "a file where the settings folder should be");
  IniStore store(tmp / "config/kova/KOVA.INI");
  EXPECT_EQ(WriteError([&] { store.Write("設定", "Save Folder", "/x"); }),
            "KOVA.INI に書き込めません");
  EXPECT_EQ(store.Read("設定", "Save Folder", "default"), "default");
  EXPECT_EQ(ReadBytes(tmp / "config"), "a file where the settings folder should be");
}

TEST_F(IniWriteFailureTest, TheErrorNamesTheStoresOwnFile) {
  WriteBytes(tmp / "blocker", "");
  IniStore store(tmp / "blocker/other.ini");
  EXPECT_EQ(WriteError([&] { store.Write("A", "k", "v"); }), "other.ini に書き込めません");
  static_assert(std::is_base_of_v<std::runtime_error, SettingsWriteError>);
}

TEST_F(IniWriteFailureTest, ASettingsFileThatIsAFolderIsNeitherReadNorReplaced) {
  std::filesystem::create_directory(tmp / "KOVA.INI");
  IniStore store(tmp / "KOVA.INI");
  EXPECT_EQ(store.Read("A", "k", "default"), "default");
  EXPECT_EQ(WriteError([&] { store.Write("A", "k", "v"); }), "KOVA.INI に書き込めません");
  EXPECT_TRUE(std::filesystem::is_directory(tmp / "KOVA.INI"));
}

TEST_F(IniWriteFailureTest, AFullDiskLeavesTheOldFileWholeAndNoTemporaryFile) {
  const std::string ini = tmp / "KOVA.INI";
  const std::string old = "[見出し]\nHead0=old\n; keep me\n";
  WriteBytes(ini, old);
  std::string error;
  {
    FileSizeLimit limit(old.size());
    ASSERT_TRUE(limit.ok());
    error = WriteError([&] { IniStore(ini).Write("見出し", "Head0", "a longer new value"); });
  }
  EXPECT_EQ(error, "KOVA.INI に書き込めません");
  EXPECT_EQ(ReadBytes(ini), old);
  EXPECT_EQ(NamesIn(tmp.path()), std::vector<std::string>{"KOVA.INI"});
}

TEST_F(IniWriteFailureTest, AFailedSaveChangesNothingInTheFile) {
  const std::string ini = tmp / "KOVA.INI";
  Settings old_values;
  old_values.SaveFolder = old_values.FindFolder = "o";
  old_values.List.fill("o");
  old_values.Head.fill("o");
  Save_Ini(old_values, ini);
  const std::string old_file = ReadBytes(ini);

  // Every new value is ten bytes longer: room for two of them, so a save key by key would stop
  // after "Find Folder" and leave a torn set of settings.
  Settings new_values;
  new_values.SaveFolder = new_values.FindFolder = "o0123456789";
  new_values.List.fill("o0123456789");
  new_values.Head.fill("o0123456789");
  std::string error;
  {
    FileSizeLimit limit(old_file.size() + 20);
    ASSERT_TRUE(limit.ok());
    error = WriteError([&] { Save_Ini(new_values, ini); });
  }
  EXPECT_EQ(error, "KOVA.INI に書き込めません");
  EXPECT_EQ(ReadBytes(ini), old_file);
  EXPECT_EQ(NamesIn(tmp.path()), std::vector<std::string>{"KOVA.INI"});
  Save_Ini(new_values, ini);  // with room, the same save goes through whole
  EXPECT_EQ(IniStore(ini).Read("設定", "Save Folder", ""), "o0123456789");
  EXPECT_EQ(IniStore(ini).Read("見出し", "Head5", ""), "o0123456789");
}

TEST_F(IniWriteFailureTest, AReadOnlySettingsFolderTakesNoNewFileButAWritableOneInPlace) {
  const std::string ini = tmp / "KOVA.INI";
  RunUnprivileged([&] {
    ASSERT_EQ(::chmod(tmp.path().c_str(), 0555), 0);
    // No file yet: nowhere to make one.
    EXPECT_EQ(WriteError([&] { IniStore(ini).Write("A", "k", "new"); }),
              "KOVA.INI に書き込めません");
    ASSERT_EQ(::chmod(tmp.path().c_str(), 0755), 0);
    WriteBytes(ini, "[A]\nk=old\n; comment\n");
    struct stat before;
    ASSERT_EQ(::stat(ini.c_str(), &before), 0);
    ASSERT_EQ(::chmod(tmp.path().c_str(), 0555), 0);
    // A writable file in it is written in place, as a shell's ">" would.
    IniStore(ini).Write("A", "k", "new");
    struct stat after;
    ASSERT_EQ(::stat(ini.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    ::chmod(tmp.path().c_str(), 0755);
    EXPECT_EQ(ReadBytes(ini), "[A]\nk=new\n; comment\n");
    EXPECT_EQ(NamesIn(tmp.path()), std::vector<std::string>{"KOVA.INI"});
  }, {tmp.path()});
}

TEST_F(IniWriteFailureTest, AnUnreadableFileIsNotReplacedByOneWithoutItsContent) {
  const std::string ini = tmp / "KOVA.INI";
  WriteBytes(ini, "[A]\nk=old\n[B]\nother=keep\n");
  RunUnprivileged([&] {
    ASSERT_EQ(::chmod(ini.c_str(), 0200), 0);
    EXPECT_EQ(IniStore(ini).Read("A", "k", "default"), "default");
    EXPECT_EQ(WriteError([&] { IniStore(ini).Write("A", "k", "new"); }),
              "KOVA.INI に書き込めません");
    ::chmod(ini.c_str(), 0600);
    EXPECT_EQ(ReadBytes(ini), "[A]\nk=old\n[B]\nother=keep\n");
  }, {tmp.path()});
}

}  // namespace
}  // namespace kova
