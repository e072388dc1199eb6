// Where the settings live, the working folder, and the folder and file tests.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/paths.h"
#include "tests/common/unprivileged.h"
#include "tests/core/temp_tree.h"

namespace kova::test {
namespace {

// Sets environment variables for one test and puts the old values back.
class EnvironmentGuard {
 public:
  // Restores in reverse order, so a name set twice still ends with the value it had before the
  // guard: after Set("HOME", "a") and Set("HOME", "b") the saved values are the original and then
  // "a", and undoing them backwards writes "a" first and the original last.
  ~EnvironmentGuard() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      // A variable that was unset before is removed again, not set to an empty text, since getenv
      // tells the two states apart.
      if (it->second)
        setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        unsetenv(it->first.c_str());
    }
  }
  void Set(const std::string& name, const char* value) {
    const char* old = std::getenv(name.c_str());
    // The old value is copied before the change below, because the pointer getenv gave may no
    // longer hold it once setenv or unsetenv has run.
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value)
      setenv(name.c_str(), value, 1);
    else
      unsetenv(name.c_str());
  }

 private:
  // One entry for each Set call, in call order; nullopt marks a variable that did not exist.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(ConfigFolder, FollowsXdgConfigHomeThenHome) {
  struct {
    const char* xdg;
    const char* home;
    const char* folder;
  } cases[] = {{"/cfg", "/home/u", "/cfg/kova"},
               {"/cfg/with blank", "/home/u", "/cfg/with blank/kova"},
               {nullptr, "/home/u", "/home/u/.config/kova"},
               {"", "/home/u", "/home/u/.config/kova"},
               {"relative/cfg", "/home/u", "/home/u/.config/kova"}};  // only absolute counts
  for (const auto& c : cases) {
    // Made inside the loop, so each case's changes are undone before the next case begins.
    EnvironmentGuard env;
    env.Set("XDG_CONFIG_HOME", c.xdg);
    env.Set("HOME", c.home);
    EXPECT_EQ(ConfigFolder(), c.folder) << (c.xdg ? c.xdg : "(unset)");
  }
}

TEST(CurrentFolder, IsTheWorkingFolderOrEmptyWhenGone) {
  std::string before = CurrentFolder();
  ASSERT_FALSE(before.empty());
  {
    TempTree tree;
    tree.Folder("here");
    ASSERT_EQ(chdir(tree.Path("here").c_str()), 0);
    EXPECT_EQ(CurrentFolder(), tree.Path("here"));
    // Linux allows an empty folder to be removed while a process stands in it; from then on getcwd
    // fails, which CurrentFolder must turn into an empty text.
    ASSERT_EQ(rmdir(tree.Path("here").c_str()), 0);
    EXPECT_EQ(CurrentFolder(), "") << "the working folder was removed";
    // The working folder belongs to the whole process, so the test must step back to one that
    // exists before others run.
    ASSERT_EQ(chdir(before.c_str()), 0);
  }
  EXPECT_EQ(CurrentFolder(), before);
}

TEST(FolderAndFileTests, Table) {
  TempTree tree;
  tree.Folder("dir");
  tree.File("file", "x");
  tree.Link("link-to-dir", "dir");
  tree.Link("link-to-file", "file");
  tree.Link("dangling", "missing");
  ASSERT_EQ(mkfifoat(tree.Fd(), "fifo", 0644), 0);
  // What counts is the thing a link leads to: a link to a folder is a folder, a dangling link is
  // neither. "File" here means whatever exists and is no folder, so the FIFO counts too.
  struct {
    std::string path;
    bool folder, file;
  } cases[] = {{tree.Path(), true, false},
               {tree.Path("dir"), true, false},
               {tree.Path("link-to-dir"), true, false},
               {tree.Path("file"), false, true},
               {tree.Path("link-to-file"), false, true},
               {tree.Path("fifo"), false, true},
               {tree.Path("dangling"), false, false},
               {tree.Path("missing"), false, false},
               {tree.Path("file/below"), false, false},
               {"", false, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(IsExistingFolder(c.path), c.folder) << c.path;
    EXPECT_EQ(IsExistingFile(c.path), c.file) << c.path;
  }
}

TEST(MakeFolders, MakesMissingParentsAndReportsWhatCannotBeMade) {
  TempTree tree;
  EXPECT_TRUE(MakeFolders(tree.Path("a/b c/日本")));
  EXPECT_TRUE(IsExistingFolder(tree.Path("a/b c/日本")));
  EXPECT_TRUE(MakeFolders(tree.Path("a/b c/日本"))) << "already there";
  EXPECT_TRUE(MakeFolders(tree.Path("a/trailing/")));
  EXPECT_TRUE(IsExistingFolder(tree.Path("a/trailing")));

  tree.File("plain", "x");
  EXPECT_FALSE(MakeFolders(tree.Path("plain"))) << "a file stands there";
  EXPECT_FALSE(MakeFolders(tree.Path("plain/sub"))) << "a file stands in the way";
  EXPECT_FALSE(IsExistingFolder(tree.Path("plain/sub")));
}

TEST(MakeFolders, FailsWhereItMayNotWrite) {
  TempTree tree;
  // Mode 0555 lacks the write bit, so no entry can be made inside; root would pass over that,
  // hence the unprivileged run.
  tree.Folder("closed", 0555);
  RunUnprivileged([&] {
    tree.ApplyFolderModes();
    EXPECT_FALSE(MakeFolders(tree.Path("closed/sub")));
    EXPECT_FALSE(IsExistingFolder(tree.Path("closed/sub")));
    // Two levels are missing here: the failure to make "sub" must come back as the result for the
    // deeper path too.
    EXPECT_FALSE(MakeFolders(tree.Path("closed/sub/deeper")));
  }, {tree.Path()});
}

}  // namespace
}  // namespace kova::test
