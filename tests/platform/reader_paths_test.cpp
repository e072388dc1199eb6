// Each way a read of the read-ahead source can go, forced by the source's test hooks rather than
// reached by luck of timing: the walk waiting for a reader's read, a reader short of descriptors
// or memory, the walk's own read short of descriptors, readers that cannot start, and a walk
// cancelled or followed by another while a reader still reads for it.

#include <gtest/gtest.h>

#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "platform/parallel_folder_source.h"
#include "platform/posix_folder_source.h"
#include "platform/read_pace.h"
#include "tests/platform/walk_compare.h"

namespace kova {
namespace {

namespace fs = std::filesystem;

// A gate a reader thread is held at until the test opens it; the test can wait until a reader
// stands there.
class Gate {
 public:
  // Called by the held thread: tells that it arrived (with what it holds), then waits.
  void Arrive(const std::string& what) {
    std::unique_lock lock(mu_);
    held_ = what;
    arrived_ = true;
    cv_.notify_all();
    cv_.wait(lock, [&] { return open_; });
  }
  std::string WaitForArrival() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return arrived_; });
    return held_;
  }
  void Open() {
    std::lock_guard lock(mu_);
    open_ = true;
    cv_.notify_all();
  }
  bool Arrived() {
    std::lock_guard lock(mu_);
    return arrived_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::string held_;
  bool arrived_ = false, open_ = false;
};

class ReaderPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("kova_paths_" + std::to_string(getpid()));
    fs::remove_all(root_);
    MakeRandomTree(root_);
    PosixFolderSource plain;
    expected_ = Walk(plain, root_.string(), 0);
    ASSERT_GT(expected_.rows.size(), 100u);
  }
  void TearDown() override { fs::remove_all(root_); }

  void ExpectWhole(const Walked& got, const std::string& what) {
    EXPECT_EQ(got.shape, expected_.shape) << what;
    EXPECT_EQ(got.rows, expected_.rows) << what;
    EXPECT_EQ(got.pumps, expected_.pumps) << what;
    EXPECT_EQ(got.unreadable, 0u) << what;
  }

  // A hook that holds the first open on a reader thread at `gate` (and then sets `released`).
  std::function<int(const std::string&)> HoldFirstReaderOpen(Gate& gate,
                                                              std::atomic<bool>* released = nullptr) {
    auto held_one = std::make_shared<std::atomic<bool>>(false);
    return [this, &gate, released, held_one](const std::string& path) {
      if (std::this_thread::get_id() != walk_thread_ && !held_one->exchange(true)) {
        gate.Arrive(path);
        if (released != nullptr) *released = true;
      }
      return 0;
    };
  }

  fs::path root_;
  Walked expected_;
  const std::thread::id walk_thread_ = std::this_thread::get_id();
};

TEST_F(ReaderPathsTest, WalkWaitsForTheFolderAReaderIsReading) {
  // The first folder a reader takes is the searched folder's first sub-folder, which the walk
  // asks for first: the reader is held at its open until the walk waits for it.
  Gate gate;
  std::string waited_for;
  ParallelFolderSource::TestHooks hooks;
  hooks.before_open = HoldFirstReaderOpen(gate);
  hooks.walk_waits = [&](const std::string& path) {
    if (waited_for.empty()) waited_for = path;
    gate.Open();
  };
  std::string held;
  {
    ParallelFolderSource source(1, ParallelFolderSource::ReadSpeed::FindOut, hooks);
    // Pump 2 comes before the walk's first sub-folder: by then a reader stands at the gate.
    Walked got = Walk(source, root_.string(), 0, [&](size_t pump) {
      if (pump == 2) held = gate.WaitForArrival();
    });
    ExpectWhole(got, "after waiting");
  }
  EXPECT_FALSE(held.empty());
  EXPECT_EQ(waited_for, held) << "the walk waited for another folder than the one held";
}

// Where the open of a folder fails for lack of descriptors or memory on a reader thread, the
// reader gives it back and nothing more is read ahead: the walk's thread reads it and the rest.
class ReaderShortage : public ReaderPathsTest, public ::testing::WithParamInterface<int> {};

TEST_P(ReaderShortage, WalkReadsTheFolderItselfAndTheTreeIsWhole) {
  const int error = GetParam();
  for (unsigned readers : {1u, 4u}) {
    std::atomic<int> refused{0};
    ParallelFolderSource::TestHooks hooks;
    hooks.before_open = [&](const std::string&) -> int {
      if (std::this_thread::get_id() == walk_thread_ || refused.fetch_add(1) > 0) return 0;
      if (error == ENOMEM) throw std::bad_alloc();
      return error;
    };
    ParallelFolderSource source(readers, ParallelFolderSource::ReadSpeed::FindOut, hooks);
    // The first pump after the searched folder's listing waits until a reader has failed.
    Walked got = Walk(source, root_.string(), 0, [&](size_t pump) {
      while (pump == 2 && refused.load() == 0) std::this_thread::yield();
    });
    EXPECT_GE(refused.load(), 1);
    ExpectWhole(got, std::to_string(readers) + " readers, " + std::strerror(error));
  }
}

INSTANTIATE_TEST_SUITE_P(Errors, ReaderShortage, ::testing::Values(EMFILE, ENFILE, ENOMEM),
                         [](const auto& info) {
                           return std::string(info.param == EMFILE   ? "EMFILE"
                                              : info.param == ENFILE ? "ENFILE"
                                                                     : "ENOMEM");
                         });

TEST_F(ReaderPathsTest, WalkOutOfDescriptorsTriesOnceMoreThenFailsWithTheReason) {
  // Refused once on the walk's thread: the walk lets the readers' reads end and tries again.
  // Refused twice: the search fails, never a shorter list.
  for (int refusals : {1, 2}) {
    std::atomic<int> left{refusals};
    std::string refused_path;
    ParallelFolderSource::TestHooks hooks;
    hooks.before_open = [&](const std::string& path) {
      if (std::this_thread::get_id() != walk_thread_) return 0;
      if (left.load() == 0) return 0;
      if (refused_path.empty()) refused_path = path;
      if (path != refused_path) return 0;
      --left;
      return EMFILE;
    };
    hooks.may_start_reader = [] { return false; };  // the walk's thread reads every folder
    ParallelFolderSource source(4, ParallelFolderSource::ReadSpeed::FindOut, hooks);
    if (refusals == 1) {
      ExpectWhole(Walk(source, root_.string(), 0), "one refusal");
      continue;
    }
    try {
      Walk(source, root_.string(), 0);
      ADD_FAILURE() << "a walk without descriptors passed for complete";
    } catch (const FolderSourceError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("cannot read " + refused_path + ": " + std::strerror(EMFILE), 0), 0u)
          << e.what();
    }
    EXPECT_EQ(source.UnreadableFolders(), 0u) << "not passed by as unreadable";
    // The source serves the next walk whole.
    ExpectWhole(Walk(source, root_.string(), 0), "after the failed walk");
  }
}

TEST_F(ReaderPathsTest, ReadersThatCannotStartLeaveFewerDownToNone) {
  for (int startable : {0, 1, 3}) {
    for (auto speed : {ParallelFolderSource::ReadSpeed::FindOut, ParallelFolderSource::ReadSpeed::Slow}) {
      std::atomic<int> left{startable};
      ParallelFolderSource::TestHooks hooks;
      hooks.may_start_reader = [&] { return left.fetch_sub(1) > 0; };
      ParallelFolderSource source(4, speed, hooks);
      ExpectWhole(Walk(source, root_.string(), 0), std::to_string(startable) + " startable");
      EXPECT_EQ(source.Readers(), static_cast<unsigned>(startable));
    }
  }
}

TEST_F(ReaderPathsTest, SlowReadsStartMoreReadersThanOnALocalDisk) {
  ParallelFolderSource source(2, ParallelFolderSource::ReadSpeed::Slow);
  ExpectWhole(Walk(source, root_.string(), 0), "slow");
  EXPECT_TRUE(source.SlowReads());
  EXPECT_GT(source.Readers(), 2u);
  EXPECT_LE(source.Readers(), ParallelFolderSource::kSlowReaders);
}

TEST_F(ReaderPathsTest, NextWalkWhileAReaderStillReadsForACancelledOne) {
  // Cancel at each stage of the first walk, with a reader held in the middle of a read for it;
  // a second walk runs meanwhile, and the held read, let go after, changes nothing.
  for (size_t stop_at : {1u, 2u, 3u, 7u}) {
    Gate gate;
    ParallelFolderSource::TestHooks hooks;
    hooks.before_open = HoldFirstReaderOpen(gate);
    hooks.walk_waits = [&](const std::string&) { gate.Open(); };
    ParallelFolderSource source(2, ParallelFolderSource::ReadSpeed::FindOut, hooks);
    PosixFolderSource plain;
    Walked plain_cancelled = Walk(plain, root_.string(), stop_at);
    Walked cancelled = Walk(source, root_.string(), stop_at, [&](size_t pump) {
      if (pump == 2) gate.WaitForArrival();
    });
    EXPECT_EQ(cancelled.rows, plain_cancelled.rows) << "stop at " << stop_at;
    EXPECT_EQ(cancelled.shape, plain_cancelled.shape) << "stop at " << stop_at;
    ExpectWhole(Walk(source, root_.string(), 0), "after a walk cancelled at " + std::to_string(stop_at));
    gate.Open();
    ExpectWhole(Walk(source, root_.string(), 0), "once the held read is done");
  }
}

TEST_F(ReaderPathsTest, SourceEndsWhileAReaderIsHeld) {
  Gate gate;
  std::atomic<bool> released{false};
  ParallelFolderSource::TestHooks hooks;
  hooks.before_open = HoldFirstReaderOpen(gate, &released);
  auto source = std::make_unique<ParallelFolderSource>(2, ParallelFolderSource::ReadSpeed::FindOut, hooks);
  Walk(*source, root_.string(), 2, [&](size_t pump) {
    if (pump == 2) gate.WaitForArrival();
  });
  // The source's end waits for the held read; the gate opens once the source is ending.
  std::thread opener([&] {
    while (!gate.Arrived()) std::this_thread::yield();
    gate.Open();
  });
  source.reset();
  EXPECT_TRUE(released.load()) << "the source ended before its held reader";
  opener.join();
}

// The verdict on the pace of reads: requests that sleep (wait for a device or a server) make it
// slow; requests that only use the CPU never do, however long they take.
TEST(ReadPaceTest, SleepingRequestsAreSlowBusyOnesAreNot) {
  ReadPace pace;
  pace.Restart(false);
  EXPECT_FALSE(pace.Known());
  const timespec wait{0, 200'000};
  for (int i = 0; i < 30 && !pace.Slow(); ++i) pace.Time(1, [&] { nanosleep(&wait, nullptr); });
  EXPECT_TRUE(pace.Slow());
  EXPECT_TRUE(pace.Known());

  pace.Restart(false);
  EXPECT_FALSE(pace.Slow());
  volatile uint64_t sink = 0;
  for (int i = 0; i < 600; ++i)
    pace.Time(1, [&] {
      for (int k = 0; k < 20000; ++k) sink = sink + k;  // some tens of microseconds of CPU
    });
  EXPECT_TRUE(pace.Known());
  EXPECT_FALSE(pace.Slow());

  pace.Restart(true);
  EXPECT_TRUE(pace.Slow());
}

}  // namespace
}  // namespace kova
