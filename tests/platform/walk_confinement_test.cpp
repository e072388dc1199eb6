// The walk never leaves the searched folder: a folder of the tree swapped for a link to a
// look-alike outside it, between its parent's listing and its own open, is a skipped folder with
// the system's reason, never a listing of the outside folder.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/attributes.h"
#include "platform/parallel_folder_source.h"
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
