// Trees whose link chains are as long as the number of records: the walk, the fill and the
// release must not nest once per link. They run on a thread with a small stack, so a recursion
// over the chain fails here at once instead of only on the million-file folders of real use.

#include <pthread.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/survey.h"
#include "tests/core/fake_folder_source.h"
#include "tests/core/recording_host.h"
#include "tests/core/tree_links.h"

namespace kova::test {
namespace {

constexpr size_t kSmallStack = 512 * 1024;

// Runs `work` on a thread whose stack is `stack_bytes` long, and waits for it.
void RunOnSmallStack(size_t stack_bytes, std::function<void()> work) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, stack_bytes), 0);
  pthread_t thread;
  auto body = [](void* arg) -> void* {
    (*static_cast<std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, body, &work), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

// A host that only counts, so the rows of a large folder cost no memory here.
class CountingHost final : public SurveyHost {
 public:
  void ProcessMessages() override { ++pumps; }
  std::string ExtensionText() override { return {}; }
  void AppendRow(const FF_Rec&) override { ++rows; }
  size_t pumps = 0, rows = 0;
};

TEST(LargeTree, FolderOfManyFilesNeedsNoDeepStack) {
  constexpr size_t kFiles = 200'000;
  std::vector<FakeEntry> entries;
  entries.reserve(kFiles + 1);
  for (size_t i = 0; i < kFiles; ++i) entries.push_back(File("file" + std::to_string(i), 1));
  entries.push_back(Dir("last"));
  FakeFolderSource source;
  source.Folder("/big", std::move(entries)).Folder("/big/last", {File("inner")});
  CountingHost host;
  Survey survey(source, host);

  size_t live_after_walk = 0, live_after_free = 0;
  bool links_cleared = false;
  int64_t file_count = 0;
  RunOnSmallStack(kSmallStack, [&] {
    Walk(survey, "/big");
    live_after_walk = survey.LiveRecords();
    survey.SetListView();
    file_count = survey.FileCount;
    survey.FreeTree();
    live_after_free = survey.LiveRecords();
    links_cleared = survey.RootRec.FileLink == nullptr && survey.RootRec.FolderLink == nullptr;
  });
  EXPECT_EQ(live_after_walk, kFiles + 2);
  EXPECT_EQ(host.rows, kFiles + 1);
  EXPECT_EQ(file_count, static_cast<int64_t>(kFiles + 1));
  EXPECT_EQ(host.pumps, 2 + (kFiles + 2 + 1)) << "two folders walked, every record visited";
  EXPECT_EQ(live_after_free, 0u);
  EXPECT_TRUE(links_cleared);
}

// Many sub-folders side by side form a FileLink chain of folder records.
TEST(LargeTree, ManySubFoldersNeedNoDeepStack) {
  constexpr size_t kFolders = 20'000;
  FakeFolderSource source;
  std::vector<FakeEntry> top;
  for (size_t i = 0; i < kFolders; ++i) {
    std::string name = "d" + std::to_string(i);
    top.push_back(Dir(name));
    source.Folder("/top/" + name, {File("f")});
  }
  source.Folder("/top", std::move(top));
  CountingHost host;
  Survey survey(source, host);
  size_t live_after_free = 1;
  RunOnSmallStack(kSmallStack, [&] {
    Walk(survey, "/top");
    survey.SetListView();
    survey.FreeTree();
    live_after_free = survey.LiveRecords();
  });
  EXPECT_EQ(host.rows, kFolders);
  EXPECT_EQ(live_after_free, 0u);
  EXPECT_EQ(source.OpenNow(), 0);
}

// A nest of folders, each holding the next and a file: FolderLink chains as deep as the nest.
TEST(LargeTree, DeepNestNeedsNoDeepStack) {
  constexpr int kDepth = 3000;
  FakeFolderSource source;
  std::string path = "/n";
  for (int level = 0; level < kDepth; ++level) {
    source.Folder(path, {Dir("n"), File("f")});
    path += "/n";
  }
  source.Folder(path, {});
  CountingHost host;
  Survey survey(source, host);
  size_t live_after_walk = 0, records = 0, live_after_free = 1;
  RunOnSmallStack(kSmallStack, [&] {
    Walk(survey, "/n");
    live_after_walk = survey.LiveRecords();
    records = CountRecords(survey.RootRec);
    survey.SetListView();
    survey.FreeTree();
    live_after_free = survey.LiveRecords();
  });
  EXPECT_EQ(live_after_walk, 2u * kDepth);
  EXPECT_EQ(records, 2u * kDepth);
  EXPECT_EQ(host.rows, static_cast<size_t>(kDepth));
  EXPECT_EQ(source.MostOpenAtOnce(), kDepth + 1) << "one open folder per level";
  EXPECT_EQ(source.OpenNow(), 0);
  EXPECT_EQ(live_after_free, 0u);
}

}  // namespace
}  // namespace kova::test
