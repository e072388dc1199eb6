// A nest of folders deeper than any path may be long: the walk opens each level relative to the
// one above, so it lists the nest completely; when it runs out of descriptors it counts what it
// could not reach instead of failing.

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
  if (DescriptorLimit::Soft() > static_cast<rlim_t>(kDepth + OpenDescriptors() + 16)) {
    EXPECT_EQ(listed, kDepth);
    EXPECT_EQ(survey.UnreadableFolders(), 0u);
  } else {
    // Not enough descriptors on this machine even after raising the limit.
    EXPECT_LT(listed, kDepth);
    EXPECT_EQ(survey.UnreadableFolders(), 1u);
  }
  survey.FreeTree();
  EXPECT_EQ(survey.LiveRecords(), 0u);
}

TEST_F(DeepNestTest, OutOfDescriptorsCountsTheUnreachablePart) {
  const int headroom = 50;
  {
    DescriptorLimit limit;
    ASSERT_TRUE(limit.SetSoft(OpenDescriptors() + headroom));
    Walk(survey, tree.Path());
  }
  survey.SetListView();
  int listed = CheckRowsAreTheUpperLevels();
  EXPECT_GT(listed, headroom / 2);
  EXPECT_LT(listed, kDepth);
  EXPECT_EQ(survey.UnreadableFolders(), 1u) << "the first level it could not open";
  // The deepest record is the folder that could not be opened, without children.
  EXPECT_EQ(survey.LiveRecords(), 2u * listed + 1);
}

}  // namespace
}  // namespace kova::test
