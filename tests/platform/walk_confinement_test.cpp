// The walk never leaves the searched folder: a folder of the tree swapped for a link to a
// look-alike outside it, between its parent's listing and its own open, is a skipped folder with
// the system's reason, never a listing of the outside folder.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <climits>
#include <string>
#include <vector>

#include "core/attributes.h"
#include "platform/parallel_folder_source.h"
#include "platform/posix_entry.h"
#include "platform/posix_folder_source.h"
#include "tests/common/descriptor_limit.h"
#include "tests/common/resource_limits.h"

namespace kova {
namespace {

namespace fs = std::filesystem;

struct Names final : EntrySink {
  std::vector<std::string> names;
  void OnEntry(const DirEntry& e) override {
    if (e.name != "." && e.name != "..") names.emplace_back(e.name);
  }
};

bool Has(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// root/a/b/c inside the tree, each with a file of its own; outside/a/b/c the same shape with
// files whose names say where they are.
class WalkConfinementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::temp_directory_path() / ("kova_confine_" + std::to_string(getpid()));
    fs::remove_all(base_);
    root_ = base_ / "root";
    for (const fs::path& top : {root_, base_ / "outside"}) {
      const std::string tag = top == root_ ? "inside" : "OUTSIDE";
      fs::create_directories(top / "a" / "b" / "c");
      std::ofstream(top / "a" / ("a_" + tag)) << tag;
      std::ofstream(top / "a" / "b" / ("b_" + tag)) << tag;
      std::ofstream(top / "a" / "b" / "c" / ("c_" + tag)) << tag;
    }
    fs::create_directories(base_ / "moved");
  }
  void TearDown() override { fs::remove_all(base_); }

  // Swaps the tree's folder `rel`, in one step, for a link to its outside look-alike; the folder
  // goes out of the tree.
  void SwapForLink(const std::string& rel) {
    const fs::path link = base_ / "moved" / fs::path(rel).filename();
    ASSERT_EQ(symlink((base_ / "outside" / rel).c_str(), link.c_str()), 0);
    ASSERT_EQ(renameat2(AT_FDCWD, link.c_str(), AT_FDCWD, (root_ / rel).c_str(), RENAME_EXCHANGE), 0)
        << std::strerror(errno);
  }

  fs::path base_, root_;
};

// The swap comes after the walk has read the folder named first and before it opens the folders
// below it: the parent of the next folder ("a", then the next folder opens by a name below a
// link) or the next folder itself ("a/b").
struct SwapCase {
  const char* swapped;
  int headroom;  // descriptors left to open; 0: no lower limit
  unsigned threads;
};

class SwapAfterListing : public WalkConfinementTest,
                         public ::testing::WithParamInterface<SwapCase> {};

TEST_P(SwapAfterListing, NeverListsTheOutsideFolder) {
  const SwapCase& c = GetParam();
  if (c.headroom > 0) {
    KOVA_SKIP_WHERE_SANITIZERS_NEED_THE_LIMITS();
  }
  ParallelFolderSource source(c.threads);
  std::vector<std::string> seen;
  auto read = [&](FolderSource::Handle h) {
    Names n;
    source.ReadAll(h, n);
    seen.insert(seen.end(), n.names.begin(), n.names.end());
  };
  {
    test::DescriptorLimit limit(c.headroom > 0 ? test::LimitLeaving(c.headroom) : RLIM_INFINITY);
    if (c.headroom > 0) {
      ASSERT_TRUE(limit.ok());
    }
    FolderSource::Handle top = source.OpenTop(root_.string());
    ASSERT_NE(top, FolderSource::kNone);
    read(top);
    const std::string a_path = (root_ / "a").string();
    FolderSource::Handle a = source.OpenChild(top, "a", a_path);
    ASSERT_NE(a, FolderSource::kNone);
    read(a);
    SwapForLink(c.swapped);
    const std::string b_path = (root_ / "a" / "b").string();
    FolderSource::Handle b = source.OpenChild(a, "b", b_path);
    FolderSource::Handle cc = FolderSource::kNone;
    if (b != FolderSource::kNone) {
      read(b);
      cc = source.OpenChild(b, "c", (root_ / "a" / "b" / "c").string());
      if (cc != FolderSource::kNone) read(cc);
    }
    for (FolderSource::Handle h : {cc, b, a, top})
      if (h != FolderSource::kNone) source.Close(h);
  }
  for (const std::string& name : seen)
    EXPECT_EQ(name.find("OUTSIDE"), std::string::npos) << "listed from outside the tree: " << name;
  // What was not listed from the tree itself (it was read ahead before the swap) is skipped, with
  // the reason the system gives for a link where a folder was expected.
  if (!Has(seen, "b_inside")) {
    ASSERT_FALSE(source.SkippedFolders().empty());
    EXPECT_EQ(source.SkippedFolders().front().path, (root_ / "a" / "b").string());
    const int error = source.SkippedFolders().front().error;
    EXPECT_TRUE(error == ELOOP || error == ENOTDIR) << std::strerror(error);
  }
}

std::vector<SwapCase> SwapCases() {
  std::vector<SwapCase> cases;
  for (const char* swapped : {"a", "a/b"})
    for (int headroom : {2, 3, 4, 6, 16, 0})
      for (unsigned threads : {1u, 4u}) cases.push_back({swapped, headroom, threads});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, SwapAfterListing, ::testing::ValuesIn(SwapCases()),
                         [](const auto& info) {
                           std::string s = info.param.swapped;
                           for (char& ch : s)
                             if (ch == '/') ch = '_';
                           return s + "_headroom" + std::to_string(info.param.headroom) + "_" +
                                  std::to_string(info.param.threads) + "threads";
                         });

}  // namespace
}  // namespace kova

namespace kova {
namespace {

// Opening below a folder by a path of several names: a link anywhere on it fails the open, in one
// call (openat2) and a name at a time alike, for paths short and longer than the system's limit.
struct BeneathCase {
  const char* name;
  int link_at;  // the part of the path that is a link to a look-alike; -1: none
  int parts;
  size_t name_len;
};

class OpenBeneath : public WalkConfinementTest, public ::testing::WithParamInterface<BeneathCase> {};

TEST_P(OpenBeneath, NeverFollowsALinkOnTheWay) {
  const BeneathCase& c = GetParam();
  // root/n0/n1/.../n{parts-1} holding "mark_inside"; or, with a link at part k, n_k a link to
  // its sibling "decoy", below which the rest of the path goes on to "mark_OUTSIDE".
  std::vector<std::string> names;
  for (int i = 0; i < c.parts; ++i) names.push_back(std::string(c.name_len - 1, 'n') + char('a' + i % 26));
  int fd = open(root_.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  for (int i = 0; i < c.parts; ++i) {
    const char* make = names[i].c_str();
    if (i == c.link_at) {
      ASSERT_EQ(symlinkat("decoy", fd, names[i].c_str()), 0);
      make = "decoy";
    }
    ASSERT_EQ(mkdirat(fd, make, 0755), 0);
    const int next = openat(fd, make, O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = next;
    ASSERT_GE(fd, 0);
  }
  close(openat(fd, c.link_at < 0 ? "mark_inside" : "mark_OUTSIDE", O_WRONLY | O_CREAT, 0644));
  close(fd);
  std::string below;
  for (const std::string& n : names) below += (below.empty() ? "" : "/") + n;
  int top = open(root_.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(top, 0);
  for (auto open_below : {&OpenFolderBeneath, &OpenFolderNameByName}) {
    const int fd = open_below(top, below);
    const int error = errno;
    if (c.link_at < 0) {
      ASSERT_GE(fd, 0) << std::strerror(error);
      EXPECT_EQ(faccessat(fd, "mark_inside", F_OK, 0), 0);
      close(fd);
      continue;
    }
    EXPECT_LT(fd, 0) << "opened through the link at part " << c.link_at;
    if (fd >= 0) {
      EXPECT_NE(faccessat(fd, "mark_OUTSIDE", F_OK, 0), 0) << "opened the outside folder";
      close(fd);
    }
    EXPECT_TRUE(error == ELOOP || error == ENOTDIR || error == EXDEV) << std::strerror(error);
  }
  close(top);
  // Removed here, a name at a time: the paths may be too long for the fixture's removal.
  std::function<void(int)> clear = [&](int dir) {
    DIR* d = fdopendir(dir);
    std::vector<std::pair<std::string, bool>> entries;
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
        entries.push_back({e->d_name, e->d_type == DT_DIR});
    for (const auto& [name, is_dir] : entries) {
      if (is_dir) {
        clear(openat(dirfd(d), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
        unlinkat(dirfd(d), name.c_str(), AT_REMOVEDIR);
      } else {
        unlinkat(dirfd(d), name.c_str(), 0);
      }
    }
    closedir(d);
  };
  clear(open(root_.c_str(), O_RDONLY | O_DIRECTORY));
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenBeneath,
                         ::testing::Values(BeneathCase{"NoLinkShort", -1, 3, 8},
                                           BeneathCase{"LinkFirst", 0, 3, 8},
                                           BeneathCase{"LinkMiddle", 1, 3, 8},
                                           BeneathCase{"LinkLast", 2, 3, 8},
                                           BeneathCase{"NoLinkPastThePathLimit", -1, 30, 200},
                                           BeneathCase{"LinkMiddlePastThePathLimit", 15, 30, 200},
                                           BeneathCase{"LinkLastPastThePathLimit", 29, 30, 200}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kova
