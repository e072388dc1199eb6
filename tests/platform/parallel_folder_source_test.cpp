// The read-ahead folder source must give the walk exactly what the plain one gives.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/attributes.h"
#include "core/survey.h"
#include "platform/parallel_folder_source.h"
#include "platform/posix_folder_source.h"
#include "tests/common/descriptor_limit.h"
#include "tests/common/resource_limits.h"
#include "tests/platform/walk_compare.h"
#include "tests/common/unprivileged.h"

namespace kova {
namespace {

namespace fs = std::filesystem;

class ParallelSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("kova_par_" + std::to_string(getpid()));
    fs::remove_all(root_);
    MakeRandomTree(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Every n-th folder of the tree, in the order of a recursive listing (parents first).
  std::vector<fs::path> EveryNthFolder(int n) const {
    std::vector<fs::path> folders;
    int seen = 0;
    for (auto it = fs::recursive_directory_iterator(root_);
         it != fs::recursive_directory_iterator(); ++it)
      if (it->is_directory() && ++seen % n == 0) folders.push_back(it->path());
    return folders;
  }
  // Makes the folders alternately closed (0000) and list-only (0444), the deepest first: a
  // closed one stops the paths below it.
  static void CloseFolders(const std::vector<fs::path>& folders) {
    for (size_t i = folders.size(); i-- > 0;)
      ASSERT_EQ(chmod(folders[i].c_str(), i % 2 ? 0000 : 0444), 0) << folders[i];
  }

  fs::path root_;
};

TEST_F(ParallelSourceTest, SameTreeRowsAndPumpsAsThePlainSource) {
  PosixFolderSource plain;
  Walked expected = Walk(plain, root_.string(), 0);
  ASSERT_GT(expected.rows.size(), 100u);
  for (unsigned threads : {1u, 2u, 8u}) {
    ParallelFolderSource parallel(threads);
    Walked got = Walk(parallel, root_.string(), 0);
    EXPECT_EQ(got.shape, expected.shape) << threads << " threads";
    EXPECT_EQ(got.rows, expected.rows) << threads << " threads";
    EXPECT_EQ(got.pumps, expected.pumps) << threads << " threads";
    EXPECT_EQ(got.unreadable, 0u);
  }
}

TEST_F(ParallelSourceTest, CancelLeavesTheSameTree) {
  for (size_t stop_at : {1u, 2u, 5u, 37u, 120u}) {
    PosixFolderSource plain;
    Walked expected = Walk(plain, root_.string(), stop_at);
    ParallelFolderSource parallel(4);
    Walked got = Walk(parallel, root_.string(), stop_at);
    EXPECT_EQ(got.shape, expected.shape) << "stop at pump " << stop_at;
    EXPECT_EQ(got.rows, expected.rows) << "stop at pump " << stop_at;
  }
}

TEST_F(ParallelSourceTest, OneSourceServesWalkAfterCancelledWalk) {
  PosixFolderSource plain;
  Walked expected = Walk(plain, root_.string(), 0);
  // The window keeps one source for the whole run: what cancelled walks left read ahead or
  // queued must not leak into the next walk.
  ParallelFolderSource parallel(4);
  for (size_t stop_at : {2u, 3u, 2u, 9u, 2u}) Walk(parallel, root_.string(), stop_at);
  Walked got = Walk(parallel, root_.string(), 0);
  EXPECT_EQ(got.shape, expected.shape);
  EXPECT_EQ(got.rows, expected.rows);
}

TEST_F(ParallelSourceTest, SlowReadsGiveTheSameTreeRowsAndPumps) {
  // As on a network share: many folders read at once, their stat calls shared out in parts.
  PosixFolderSource plain;
  Walked expected = Walk(plain, root_.string(), 0);
  for (unsigned threads : {1u, 4u}) {
    ParallelFolderSource parallel(threads, ParallelFolderSource::ReadSpeed::Slow);
    Walked got = Walk(parallel, root_.string(), 0);
    EXPECT_TRUE(parallel.SlowReads());
    EXPECT_EQ(got.shape, expected.shape) << threads << " threads";
    EXPECT_EQ(got.rows, expected.rows) << threads << " threads";
    EXPECT_EQ(got.pumps, expected.pumps) << threads << " threads";
    EXPECT_EQ(got.unreadable, 0u);
    EXPECT_GT(parallel.Readers(), threads) << "no more reads in flight than on a local disk";
  }
  for (size_t stop_at : {1u, 2u, 5u, 37u, 120u}) {
    PosixFolderSource plain_again;
    Walked cancelled = Walk(plain_again, root_.string(), stop_at);
    ParallelFolderSource parallel(4, ParallelFolderSource::ReadSpeed::Slow);
    Walked got = Walk(parallel, root_.string(), stop_at);
    EXPECT_EQ(got.shape, cancelled.shape) << "stop at pump " << stop_at;
    EXPECT_EQ(got.rows, cancelled.rows) << "stop at pump " << stop_at;
  }
}

TEST_F(ParallelSourceTest, SkipsAndNamesTheSameFoldersAsThePlainSource) {
  // Folders that cannot be entered, or whose entries cannot be examined, spread over the tree.
  std::vector<fs::path> closed = EveryNthFolder(7);
  ASSERT_GT(closed.size(), 10u);
  test::RunUnprivileged([&] {
    CloseFolders(closed);
    PosixFolderSource plain;
    Walked expected = Walk(plain, root_.string(), 0);
    std::vector<SkippedFolder> plain_skipped = plain.SkippedFolders();
    ASSERT_GT(plain_skipped.size(), 5u);
    for (unsigned threads : {1u, 4u}) {
      ParallelFolderSource parallel(threads);
      Walked got = Walk(parallel, root_.string(), 0);
      EXPECT_EQ(got.shape, expected.shape);
      EXPECT_EQ(got.rows, expected.rows);
      ASSERT_EQ(parallel.SkippedFolders().size(), plain_skipped.size());
      for (size_t i = 0; i < plain_skipped.size(); ++i) {
        EXPECT_EQ(parallel.SkippedFolders()[i].path, plain_skipped[i].path);
        EXPECT_EQ(parallel.SkippedFolders()[i].error, EACCES) << plain_skipped[i].path;
        EXPECT_EQ(plain_skipped[i].error, EACCES) << plain_skipped[i].path;
      }
    }
    for (const fs::path& p : closed) chmod(p.c_str(), 0755);  // so the fixture can remove them
  }, {root_.string()});
}

TEST_F(ParallelSourceTest, OneSourceForgetsWhatTheLastWalkCouldNotRead) {
  // The listings of one walk serve the next ones' folders: a folder that failed before must not
  // pass its failure, or what it read, on to the folder its listing serves next.
  std::vector<fs::path> closed = EveryNthFolder(5);
  ASSERT_GT(closed.size(), 10u);
  PosixFolderSource plain;
  Walked expected = Walk(plain, root_.string(), 0);
  test::RunUnprivileged([&] {
    for (unsigned threads : {1u, 4u}) {
      ParallelFolderSource parallel(threads);
      CloseFolders(closed);
      Walked partial = Walk(parallel, root_.string(), 0);
      EXPECT_GT(partial.unreadable, 5u);
      EXPECT_LT(partial.rows.size(), expected.rows.size());
      for (const fs::path& p : closed) chmod(p.c_str(), 0755);
      for (int again = 0; again < 2; ++again) {
        Walked got = Walk(parallel, root_.string(), 0);
        EXPECT_EQ(got.shape, expected.shape) << threads << " threads, walk " << again + 2;
        EXPECT_EQ(got.rows, expected.rows) << threads << " threads, walk " << again + 2;
        EXPECT_EQ(got.unreadable, 0u) << threads << " threads, walk " << again + 2;
      }
    }
  }, {root_.string()});
}

// Walks `folder` with so few descriptors left that the reads in flight are bounded by them,
// and expects what the plain source gives.
void ExpectWholeTreeWithFewDescriptors(const std::string& folder,
                                       ParallelFolderSource::ReadSpeed speed,
                                       std::initializer_list<int> headrooms) {
  PosixFolderSource plain;
  Walked expected = Walk(plain, folder, 0);
  for (int headroom : headrooms) {
    ParallelFolderSource parallel(4, speed);
    test::DescriptorLimit limit(test::LimitLeaving(headroom));
    ASSERT_TRUE(limit.ok());
    Walked got = Walk(parallel, folder, 0);
    EXPECT_EQ(got.shape, expected.shape) << headroom << " descriptors to spare";
    EXPECT_EQ(got.rows, expected.rows) << headroom << " descriptors to spare";
    EXPECT_EQ(got.pumps, expected.pumps) << headroom << " descriptors to spare";
    EXPECT_EQ(got.unreadable, 0u) << headroom << " descriptors to spare";
  }
}

TEST_F(ParallelSourceTest, FewDescriptorsStillGiveTheWholeTree) {
  KOVA_SKIP_WHERE_SANITIZERS_NEED_THE_LIMITS();
  // Down to two descriptors left: one for the searched folder, one for the folder being read;
  // the workers then read nothing ahead and the walk reads alone.
  ExpectWholeTreeWithFewDescriptors(root_.string(), ParallelFolderSource::ReadSpeed::FindOut,
                                    {2, 3, 4, 6, 9, 16});
}

TEST_F(ParallelSourceTest, SlowReadsWithFewDescriptorsStillGiveTheWholeTree) {
  KOVA_SKIP_WHERE_SANITIZERS_NEED_THE_LIMITS();
  // Slow reads want 64 folders open at once; with few descriptors they get what there is.
  ExpectWholeTreeWithFewDescriptors(root_.string(), ParallelFolderSource::ReadSpeed::Slow,
                                    {2, 3, 9, 40});
}

TEST_F(ParallelSourceTest, TooFewDescriptorsFailTheWalkWithTheReason) {
  KOVA_SKIP_WHERE_SANITIZERS_NEED_THE_LIMITS();
  for (int headroom : {0, 1}) {
    ParallelFolderSource parallel(4);
    WalkHost host;
    Survey survey(parallel, host);
    host.survey = &survey;
    survey.SearchRunning = true;
    survey.PrepareRoot(root_.string());
    std::string message;
    {
      test::DescriptorLimit limit(test::LimitLeaving(headroom));
      ASSERT_TRUE(limit.ok());
      try {
        survey.SetPtr(root_.string(), &survey.RootRec);
        ADD_FAILURE() << "a walk without descriptors passed for complete";
      } catch (const FolderSourceError& e) {
        message = e.what();
      }
    }
    EXPECT_EQ(message.rfind("cannot read " + root_.string(), 0), 0u) << message;
    EXPECT_NE(message.find(std::strerror(EMFILE)), std::string::npos) << message;
    EXPECT_NE(message.find("ulimit -n"), std::string::npos) << message;
    EXPECT_EQ(parallel.UnreadableFolders(), 0u) << "not passed by as unreadable";
    survey.FreeTree();
    EXPECT_EQ(survey.LiveRecords(), 0u);
  }
  // Nothing is left open by the failed walks: a new one with the old limit is whole.
  PosixFolderSource plain;
  ParallelFolderSource parallel(4);
  EXPECT_EQ(Walk(parallel, root_.string(), 0).rows, Walk(plain, root_.string(), 0).rows);
}

TEST_F(ParallelSourceTest, ThreadsThatCannotStartLeaveTheWalkToReadAlone) {
  PosixFolderSource plain;
  Walked expected = Walk(plain, root_.string(), 0);
  // An unprivileged user allowed no more processes than the one it runs: no thread can start.
  test::RunUnprivileged([&] {
    if (!test::ForbidNewThreads())
      GTEST_SKIP() << "this system starts threads past the process limit";
    ParallelFolderSource parallel(4);
    EXPECT_EQ(parallel.Readers(), 0u);
    Walked got = Walk(parallel, root_.string(), 0);
    EXPECT_EQ(got.shape, expected.shape);
    EXPECT_EQ(got.rows, expected.rows);
    EXPECT_EQ(got.pumps, expected.pumps);
  }, {root_.string()});
}

TEST(ParallelSourceWide, FolderOfManyEntriesIsExaminedInPartsInItsOwnOrder) {
  // Enough entries for the folder's fstatat calls to be shared among four threads.
  fs::path base = fs::temp_directory_path() / ("kova_wide_" + std::to_string(getpid()));
  fs::remove_all(base);
  fs::create_directories(base);
  for (int i = 0; i < 20000; ++i) {
    std::string name = (i % 997 == 0 ? "sub" : "f") + std::to_string(i);
    if (i % 997 == 0) {
      fs::create_directories(base / name);
      std::ofstream(base / name / "inner.txt") << i;
    } else {
      int fd = open((base / name).c_str(), O_WRONLY | O_CREAT, i % 3 ? 0644 : 0444);
      if (i % 5 == 0) ftruncate(fd, i);
      close(fd);
    }
  }
  PosixFolderSource plain;
  Walked expected = Walk(plain, base.string(), 0);
  ASSERT_EQ(expected.rows.size(), 20000u);
  ParallelFolderSource parallel(4);
  Walked got = Walk(parallel, base.string(), 0);
  EXPECT_EQ(got.shape, expected.shape);
  EXPECT_EQ(got.rows, expected.rows);
  EXPECT_EQ(got.unreadable, 0u);
  fs::remove_all(base);
}

TEST(ParallelSourceWide, SlowReadsShareOutAFolderOfManyEntriesAndKeepItsOrder) {
  // 1,500 parts, each examined by whichever helper is free: the entries still come in the file
  // system's order, each with its own details.
  fs::path base = fs::temp_directory_path() / ("kova_wide_slow_" + std::to_string(getpid()));
  fs::remove_all(base);
  fs::create_directories(base / "sub" / "deeper");
  std::ofstream(base / "sub" / "deeper" / "x.txt") << "x";
  for (int i = 0; i < 3000; ++i) {
    std::string name = (base / ("f" + std::to_string(i))).string();
    int fd = open(name.c_str(), O_WRONLY | O_CREAT, i % 3 ? 0644 : 0444);
    if (i % 5 == 0) ftruncate(fd, i);
    close(fd);
  }
  PosixFolderSource plain;
  Walked expected = Walk(plain, base.string(), 0);
  ASSERT_EQ(expected.rows.size(), 3001u);
  ParallelFolderSource parallel(2, ParallelFolderSource::ReadSpeed::Slow);
  Walked got = Walk(parallel, base.string(), 0);
  EXPECT_EQ(got.shape, expected.shape);
  EXPECT_EQ(got.rows, expected.rows);
  fs::remove_all(base);
}

TEST_F(ParallelSourceTest, MissingTopAndVanishedSubfolder) {
  ParallelFolderSource parallel(2);
  EXPECT_EQ(parallel.OpenTop((root_ / "nope").string()), FolderSource::kNone);
  // A sub-folder removed between its parent's listing and its own: counted, no crash.
  FolderSource::Handle top = parallel.OpenTop(root_.string());
  ASSERT_NE(top, FolderSource::kNone);
  struct Collect final : EntrySink {
    std::vector<std::string> dirs;
    void OnEntry(const DirEntry& e) override {
      if ((e.attr & kAttrFolder) && e.name != "." && e.name != "..") dirs.emplace_back(e.name);
    }
  } c;
  parallel.ReadAll(top, c);
  ASSERT_FALSE(c.dirs.empty());
  std::string victim = (root_ / c.dirs.front()).string();
  fs::remove_all(victim);
  FolderSource::Handle h = parallel.OpenChild(top, c.dirs.front(), victim);
  if (h != FolderSource::kNone) {
    // A worker had read it before it went: then the listing is the one it read.
    parallel.Close(h);
  } else {
    EXPECT_EQ(parallel.UnreadableFolders(), 1u);
  }
  parallel.Close(top);
}

TEST(ParallelSourceDeep, NestDeeperThanThePathLimit) {
  fs::path base = fs::temp_directory_path() / ("kova_deep_" + std::to_string(getpid()));
  fs::remove_all(base);
  fs::create_directories(base);
  // 2,000 levels of "nest_level" names: the full path passes 4,096 bytes after ~370 levels.
  int fd = open(base.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  const int kDepth = 2000;
  for (int i = 0; i < kDepth; ++i) {
    ASSERT_EQ(mkdirat(fd, "nest_level", 0755), 0);
    int next = openat(fd, "nest_level", O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = next;
    ASSERT_GE(fd, 0);
  }
  int file = openat(fd, "bottom.txt", O_WRONLY | O_CREAT, 0644);
  close(file);
  close(fd);

  ParallelFolderSource parallel(4);
  WalkHost host;
  Survey survey(parallel, host);
  host.survey = &survey;
  survey.SearchRunning = true;
  survey.PrepareRoot(base.string());
  survey.SetPtr(base.string(), &survey.RootRec);
  survey.SetListView();
  ASSERT_EQ(host.rows.size(), 1u);
  EXPECT_GT(host.rows[0].size(), 4096u * 5);
  EXPECT_EQ(host.rows[0].substr(host.rows[0].size() - 11), "|bottom.txt");
  EXPECT_EQ(parallel.UnreadableFolders(), 0u);
  survey.FreeTree();

  // Removing it takes the same care: unlinkat level by level from the bottom.
  std::vector<int> fds{open(base.c_str(), O_RDONLY | O_DIRECTORY)};
  for (int i = 0; i < kDepth; ++i) fds.push_back(openat(fds.back(), "nest_level", O_RDONLY | O_DIRECTORY));
  unlinkat(fds.back(), "bottom.txt", 0);
  for (int i = kDepth; i > 0; --i) {
    close(fds[i]);
    unlinkat(fds[i - 1], "nest_level", AT_REMOVEDIR);
  }
  close(fds[0]);
  fs::remove_all(base);
}

}  // namespace
}  // namespace kova

namespace kova {
namespace {

TEST(ListedFolders, AreNeverExaminedOnlyEntered) {
  // A folder that lists its names but lets nobody examine its entries (r--), holding only
  // sub-folders: the listing types them as folders, so none is examined and the folder itself
  // reads whole; each sub-folder is then passed by because it cannot be opened. Were they
  // examined, the folder itself would be passed by as well.
  fs::path base = fs::temp_directory_path() / ("kova_listed_" + std::to_string(getpid()));
  fs::remove_all(base);
  for (const char* sub : {"a", "b", "c"}) fs::create_directories(base / "list-only" / sub);
  test::RunUnprivileged([&] {
    ASSERT_EQ(chmod((base / "list-only").c_str(), 0444), 0);
    PosixFolderSource plain;
    ParallelFolderSource parallel(2);
    for (FolderSource* source : std::initializer_list<FolderSource*>{&plain, &parallel}) {
      Walk(*source, base.string(), 0);
      std::vector<std::string> skipped;
      for (const SkippedFolder& f : source->SkippedFolders()) {
        EXPECT_EQ(f.error, EACCES) << f.path;
        skipped.push_back(f.path);
      }
      std::sort(skipped.begin(), skipped.end());
      const std::string lo = (base / "list-only").string();
      EXPECT_EQ(skipped, (std::vector<std::string>{lo + "/a", lo + "/b", lo + "/c"}));
    }
    chmod((base / "list-only").c_str(), 0755);
  }, {base.string()});
  fs::remove_all(base);
}

}  // namespace
}  // namespace kova
