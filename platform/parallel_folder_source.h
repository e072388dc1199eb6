#pragma once
// Folder enumeration that reads ahead on threads of its own. The walk still asks for the folders
// one by one in its own order and gets exactly what PosixFolderSource would give; the listings
// (one getdents64 pass and one fstatat per entry, the costly part) are only ready sooner.
//
// One queue of folders to read, taken last in first out: a folder's sub-folders are queued as it
// is read, the first of them on top, so the readers stay close to where the walk goes next. A
// folder the walk asks for that no reader has started, the walk's thread reads itself; it waits
// only for a folder that a reader is reading.
//
// What is read ahead is bounded by memory (bytes of listings the walk has not taken yet) and by
// the descriptors the process may still open. When reads turn out slow (each one waits for a
// server, as on a network share), many more reads are kept in flight: then what counts is how
// many requests are outstanding, not how many CPUs there are.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/folder_source.h"
#include "platform/folder_listing.h"
#include "platform/read_pace.h"

namespace kova {

class ParallelFolderSource final : public FolderSource {
 public:
  // Bytes of listings the readers may hold beyond what the walk has taken.
  static constexpr int64_t kReadAheadBytes = 16 << 20;
  // Folders read at once when the reads are slow.
  static constexpr unsigned kSlowReaders = 64;

  // FindOut: the reads count as slow once the first ones turn out so. Slow: from the start (for
  // a file system known to be remote, and for tests of that behaviour).
  enum class ReadSpeed { FindOut, Slow };

  // Calls that let a test force each way a read can go. Each is called without the source's
  // lock.
  struct TestHooks {
    // On the reading thread, with a folder's path, just before the folder is opened; a result
    // other than 0 fails the open with that errno.
    std::function<int(const std::string& path)> before_open;
    // On the walk's thread when it is about to wait for a folder that a reader is reading.
    std::function<void(const std::string& path)> walk_waits;
    // Whether one more reader thread may start; false acts as a system with no thread to give.
    std::function<bool()> may_start_reader;
  };

  // One source serves any number of walks, one at a time: each OpenTop starts a new one.
  // `readers`: the threads reading ahead on a local disk; 0: as many as the CPUs this process may
  // use (WorkerBudget), at most 8 (more gain nothing there: the file system's own locks are the
  // limit), none on one CPU. A thread that cannot be started leaves fewer, down to none: then the
  // walk's thread reads alone.
  explicit ParallelFolderSource(unsigned readers = 0, ReadSpeed speed = ReadSpeed::FindOut,
                                TestHooks hooks = {});
  ~ParallelFolderSource() override;

  Handle OpenTop(std::string_view path) override;
  Handle OpenChild(Handle parent, std::string_view name, std::string_view path) override;
  void ReadAll(Handle folder, EntrySink& sink) override;
  uint64_t BytesHeld() const override;
  void Close(Handle folder) override;
  const std::vector<SkippedFolder>& SkippedFolders() const override { return skipped_; }

  // Reader threads started so far, and whether the current walk found its reads slow.
  unsigned Readers();
  bool SlowReads() const { return pace_.Slow(); }

 private:
  using Listing = FolderListing;

  void ReaderLoop();
  void StartReaders(unsigned wanted);     // needs mu_
  bool MayStartRead() const;              // needs mu_
  // Queues the sub-folders of a folder just read; needs mu_. Returns how many readers to wake.
  size_t QueueSubfolders(const Listing& read);
  void Wake(size_t readers);
  // What a read needs; on a reader thread under mu_ (the walk's thread alone changes it).
  ReadContext Context();
  // The walk's thread: waits for the listing's read, or reads it here when nobody has started it.
  void TakeRead(const std::shared_ptr<Listing>& listing);
  void ReadOnWalkThread(Listing& listing);
  Handle Publish(std::shared_ptr<Listing> listing);
  // Drops what the walk that ends left queued; what readers still read for it is dropped after.
  void EndWalk();

  mutable std::mutex mu_;
  std::condition_variable work_ready_;  // a folder was queued, room to read ahead freed up, or quit
  std::condition_variable read_done_;   // a reader finished a read while the walk waits
  std::vector<std::shared_ptr<Listing>> queue_;  // taken from the back
  uint64_t walk_number_ = 0;  // bumped by every OpenTop: readers drop what older walks queued
  bool quit_ = false;
  bool walk_waits_ = false;
  // Short of descriptors or memory: nothing more is read ahead in this walk.
  bool read_ahead_stopped_ = false;
  unsigned reads_in_flight_ = 0;  // by readers
  int64_t bytes_ahead_ = 0;       // of listings read by readers, not yet taken by the walk
  int64_t bytes_delivered_ = 0;   // of the listing ReadAll delivers; the walk's thread only
  int most_reads_in_flight_ = 0;  // as the descriptors allow
  int keep_limit_ = 0;            // descriptors that may be kept for sub-folders to open from
  std::atomic<int> kept_{0};
  ReadPace pace_;
  bool slow_from_start_;
  unsigned local_readers_;
  unsigned most_readers_;  // lowered for good when a thread cannot be started
  std::vector<std::thread> readers_;
  TestHooks hooks_;

  // Touched by the walk's thread only.
  std::vector<char> walk_dirents_;
  std::vector<std::shared_ptr<Listing>> handles_;
  std::vector<Handle> free_handles_;
  std::vector<SkippedFolder> skipped_;
};

}  // namespace kova
