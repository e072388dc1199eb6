#pragma once
// Folder enumeration that reads ahead on worker threads. The walk still asks for the folders one
// by one in its own order and gets exactly what PosixFolderSource would give; the listings (one
// getdents64 pass and one fstatat per entry, the costly part) are just ready sooner. Folders that
// the walk has not asked for yet are read in the background, nearest first, up to a bound.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/folder_source.h"

namespace kova {

class ParallelFolderSource final : public FolderSource {
 public:
  // One source serves any number of walks, one at a time: each OpenTop starts a new one.
  // `threads` 0: as many as the CPUs this process may use, at most 8 (more gains nothing: the
  // file system's own locks are the limit).
  explicit ParallelFolderSource(unsigned threads = 0);
  ~ParallelFolderSource() override;

  Handle OpenTop(std::string_view path) override;
  Handle OpenChild(Handle parent, std::string_view name, std::string_view path) override;
  void ReadAll(Handle folder, EntrySink& sink) override;
  void Close(Handle folder) override;
  const std::vector<SkippedFolder>& SkippedFolders() const override { return skipped_; }

  struct Listing;

 private:
  void Work();
  void Schedule(Listing& read);  // queues the sub-folders of a folder just read; needs mu_
  Handle Publish(std::shared_ptr<Listing> listing);
  void WaitUntilRead(const std::shared_ptr<Listing>& listing);

  std::mutex mu_;
  std::condition_variable work_ready_;  // a listing was queued, or room to read ahead freed up
  std::condition_variable read_done_;   // a listing was read
  std::vector<std::shared_ptr<Listing>> stack_;  // queued, the nearest on top
  size_t read_ahead_ = 0;                        // read by a worker and not yet delivered
  uint64_t walk_ = 0;                            // bumped by every OpenTop
  bool stopping_ = false;
  bool walk_waiting_ = false;  // the walk's thread waits for a listing a worker is reading
  std::vector<std::thread> workers_;

  // Touched by the walk's thread only.
  std::vector<std::shared_ptr<Listing>> handles_;
  std::vector<Handle> free_handles_;
  std::vector<SkippedFolder> skipped_;
};

}  // namespace kova
