#pragma once
// Folder enumeration that reads ahead on worker threads. The walk still asks for the folders one
// by one in its own order and gets exactly what PosixFolderSource would give; the listings (one
// getdents64 pass and one fstatat per entry, the costly part) are just ready sooner. Folders that
// the walk has not asked for yet are read in the background, nearest first.
//
// What is read ahead is bounded by memory (bytes of listings not yet taken by the walk) and by
// the descriptors the process may still open; the workers never wait for anything else. When
// reads turn out slow (each one waits for a server, as on a network share), more of them are
// kept in flight: then what counts is how many requests are outstanding, not how many CPUs there
// are.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/folder_source.h"

namespace kova {

class ParallelFolderSource final : public FolderSource {
 public:
  // Bytes of listings the workers may hold beyond what the walk has taken.
  static constexpr int64_t kReadAheadBytes = 16 << 20;
  // Reads in flight at most when the file system is slow: kMostInFlight folders read at once,
  // and up to kSlowStatHelpers threads more taking on parts of their entries' stat calls.
  static constexpr unsigned kMostInFlight = 64;
  static constexpr unsigned kSlowStatHelpers = 64;

  // Timed: reads count as slow once the first ones turn out so. Slow: every request counts as
  // slow, so the walk turns to many reads in flight after its first requests, as it does on a
  // network share (for a file system known to be remote, and for tests of that behaviour).
  enum class ReadSpeed { Timed, Slow };

  // One source serves any number of walks, one at a time: each OpenTop starts a new one.
  // `threads`: the workers for a local disk; 0: as many as the CPUs this process may use, at
  // most 8 (more gains nothing there: the file system's own locks are the limit), none on one
  // CPU. A thread that cannot be started leaves fewer workers, down to none: then the walk's
  // thread reads alone.
  explicit ParallelFolderSource(unsigned threads = 0, ReadSpeed speed = ReadSpeed::Timed);
  ~ParallelFolderSource() override;

  Handle OpenTop(std::string_view path) override;
  Handle OpenChild(Handle parent, std::string_view name, std::string_view path) override;
  void ReadAll(Handle folder, EntrySink& sink) override;
  void Close(Handle folder) override;
  const std::vector<SkippedFolder>& SkippedFolders() const override { return skipped_; }

  // Worker threads running now, and whether the current walk found its reads slow.
  unsigned Workers();
  bool SlowReads() const { return slow_.load(std::memory_order_relaxed); }

  struct Listing;
  struct Shared;
  struct Garbage;
  struct ReadBuffers;

 private:
  void Work();
  void WorkOn();
  void StartWorkers(unsigned wanted);  // needs mu_
  void Schedule(Listing& read);        // queues the sub-folders of a folder just read; needs mu_
  void Queue(std::shared_ptr<Listing> listing);  // needs mu_
  std::shared_ptr<Listing> TakeFirst();          // needs mu_, a queue not empty
  // What a reader owes once it lets the lock go: wake-ups given under the lock would only send
  // the woken thread to wait for it, and freeing is no work for the lock's time either.
  struct Owed {
    unsigned workers = 0;  // workers to wake for folders queued
    bool walk = false;     // the walk's thread waits for a listing
    std::unique_ptr<Garbage> garbage;
    bool Any() const { return workers > 0 || walk || garbage; }
  };
  void Pay(Owed& owed, ReadBuffers& buffers);  // without mu_
  // Reads a queued folder ahead of the walk, on a worker or on the walk's thread while it waits,
  // and queues its sub-folders; needs `lock` on mu_, which it lets go while reading, and pays
  // what is `owed` meanwhile; what it owes itself is added there. False when nobody will take
  // what was read (or it went back to the queue); `queued`: sub-folders queued.
  bool ReadAhead(std::unique_lock<std::mutex>& lock, std::shared_ptr<Listing> next,
                 ReadBuffers& buffers, unsigned& reads, size_t& queued, Owed& owed);
  void ReadHere(const std::shared_ptr<Listing>& listing);
  // Hands what the walk has done with to the workers to free, or frees it here when there is
  // nobody to take it; `force`: whatever the amount.
  void Retire(bool force);
  void HandOverGarbage();  // needs mu_
  // A worker frees a batch of what the walk has done with, if there is one; lets `lock` (on
  // mu_) go meanwhile.
  void FreeGarbageBatch(std::unique_lock<std::mutex>& lock, ReadBuffers& buffers);
  Handle Publish(std::shared_ptr<Listing> listing);
  // The listing read, or a twin of it that the walk read itself.
  std::shared_ptr<Listing> WaitUntilRead(std::shared_ptr<Listing> listing);
  // A folder is queued and memory and descriptors leave room to read it; needs mu_.
  bool RoomToReadAhead() const;
  bool MayStartRead() const;  // needs mu_
  bool MayHelp() const;       // the walk's thread may read ahead while it waits; needs mu_
  unsigned ReadersWanted() const;

  std::shared_ptr<Shared> shared_;  // what the listings' reads need of the source
  std::mutex mu_;
  std::condition_variable work_ready_;  // a listing was queued, or room to read ahead freed up
  std::condition_variable read_done_;   // a listing was read
  // Queued, a heap with the folder the walk asks for first on top.
  struct Queued {
    // The first steps of the listing's place in the walk's order, packed so that comparing two
    // numbers orders them as comparing the steps would (where they tie, the steps decide).
    uint64_t head;
    // The listing's place in the walk's order (its own `order`, unchanged while it is queued),
    // at hand so that the heap's comparisons need not reach into each listing.
    const uint32_t* order;
    uint32_t depth;
    std::shared_ptr<Listing> listing;
  };
  std::vector<Queued> stack_;
  // Listings the walk has done with, for a worker to free between reads.
  std::vector<std::unique_ptr<Garbage>> garbage_;
  std::atomic<int64_t> bytes_ahead_{0};  // of listings read by a worker, not yet taken by the walk
  unsigned reading_ = 0;     // workers reading now
  uint64_t walk_ = 0;        // bumped by every OpenTop
  bool stopping_ = false;
  bool starved_ = false;       // a worker ran out of memory: the walk reads alone from there
  bool walk_waiting_ = false;  // the walk's thread waits for a listing a worker is reading
  unsigned local_workers_;     // workers for a local disk
  unsigned most_workers_;      // lowered for good when a thread cannot be started
  std::vector<std::thread> workers_;
  std::atomic<bool> slow_{false};

  // Touched by the walk's thread only.
  std::unique_ptr<ReadBuffers> walk_buffers_;
  unsigned walk_reads_ = 0;
  std::vector<std::shared_ptr<Listing>> handles_;
  std::unique_ptr<Garbage> retired_;  // not yet handed over
  std::vector<Handle> free_handles_;
  std::vector<SkippedFolder> skipped_;
};

}  // namespace kova
