// A nest of folders deeper than any path may be long: the walk opens each level relative to the
// one above, so it lists the nest completely; when it runs out of descriptors the search fails
// with a message that says so, instead of passing for a shorter list.

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "tests/core/survey_fixture.h"

namespace kova::test {
namespace {

constexpr int kDepth = 2000;
const std::string kLevel = "lvl";

int OpenDescriptors() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d) != nullptr) ++n;
    closedir(d);
    n -= 3;  // ".", ".." and the one opendir holds
  }
  return n;
}

// Puts the soft limit of open descriptors back when the test ends, however it ends.
class DescriptorLimit {
 public:
  DescriptorLimit() { getrlimit(RLIMIT_NOFILE, &saved_); }
  ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }
  bool SetSoft(rlim_t soft) {
    rlimit lim = saved_;
    lim.rlim_cur = soft;
    return setrlimit(RLIMIT_NOFILE, &lim) == 0;
  }
  static rlim_t Soft() {
    rlimit lim;
    getrlimit(RLIMIT_NOFILE, &lim);
    return lim.rlim_cur;
  }

 private:
  rlimit saved_;
};

class DeepNestTest : public PosixSurveyTest {
 protected:
  // kDepth folders, each holding a file "f" and the next folder.
  void SetUp() override {
    PosixSurveyTest::SetUp();
    RaiseOpenFileLimit();  // the walk holds one descriptor per level; removal does too
    int fd = dup(tree.Fd());
    for (int level = 0; level < kDepth; ++level) {
      ASSERT_EQ(mkdirat(fd, kLevel.c_str(), 0755), 0) << level << ": " << std::strerror(errno);
      int next = openat(fd, kLevel.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ASSERT_GE(next, 0) << level;
      close(fd);
      fd = next;
      int file = openat(fd, "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      ASSERT_GE(file, 0) << level;
      ASSERT_EQ(write(file, "x", 1), 1);
      close(file);
    }
    close(fd);
  }

  // The path of the folder at `level` (1 is the first "lvl").
  std::string LevelPath(int level) const {
    std::string p = tree.Path();
    for (int i = 0; i < level; ++i) p += "/" + kLevel;
    return p;
  }

  // Every row is the "f" of one level, the levels from 1 on without a gap.
  int CheckRowsAreTheUpperLevels() {
    int levels = static_cast<int>(host.Rows().size());
    std::vector<bool> seen(levels + 1, false);
    for (const RecordedRow& r : host.Rows()) {
      EXPECT_EQ(r.name, "f");
      size_t depth = (r.path.size() - tree.Path().size()) / (kLevel.size() + 1);
      EXPECT_LE(depth, static_cast<size_t>(levels)) << "a gap above level " << depth;
      if (depth > static_cast<size_t>(levels)) continue;
      EXPECT_EQ(r.path, LevelPath(static_cast<int>(depth)));
      EXPECT_FALSE(seen[depth]) << "level " << depth << " listed twice";
      seen[depth] = true;
    }
    return levels;
  }
};

TEST_F(DeepNestTest, ListedCompletelyPastThePathLimit) {
  ASSERT_GT(LevelPath(kDepth).size(), static_cast<size_t>(PATH_MAX));
  Walk(survey, tree.Path());
  survey.SetListView();
  int listed = CheckRowsAreTheUpperLevels();
  ASSERT_GT(DescriptorLimit::Soft(), static_cast<rlim_t>(kDepth + OpenDescriptors() + 16))
      << "this machine allows too few descriptors for the nest";
  EXPECT_EQ(listed, kDepth);
  EXPECT_EQ(survey.UnreadableFolders(), 0u);
  survey.FreeTree();
  EXPECT_EQ(survey.LiveRecords(), 0u);
}

TEST_F(DeepNestTest, OutOfDescriptorsFailsTheSearchAndNamesTheFolder) {
  const int headroom = 50;
  std::string message;
  {
    DescriptorLimit limit;
    ASSERT_TRUE(limit.SetSoft(OpenDescriptors() + headroom));
    try {
      Walk(survey, tree.Path());
      ADD_FAILURE() << "the walk ran out of descriptors and went on";
    } catch (const FolderSourceError& e) {
      message = e.what();
    }
  }
  // "cannot read <the level it could not open>: Too many open files (at most N open files ...)"
  EXPECT_EQ(message.rfind("cannot read " + tree.Path() + "/" + kLevel, 0), 0u) << message;
  EXPECT_NE(message.find(std::strerror(EMFILE)), std::string::npos) << message;
  EXPECT_NE(message.find("ulimit -n"), std::string::npos) << message;
  EXPECT_EQ(survey.UnreadableFolders(), 0u) << "nothing is passed by as merely unreadable";
  // The search command releases what the walk had built; nothing stays behind.
  EXPECT_GT(survey.LiveRecords(), static_cast<size_t>(headroom / 2));
  survey.FreeTree();
  EXPECT_EQ(survey.LiveRecords(), 0u);
}

}  // namespace
}  // namespace kova::test
