#pragma once
// One folder as the read-ahead source reads it, on whichever thread: opened from an open folder
// above it without following links, its names listed, its entries examined, and its sub-folders
// made ready to be read in turn. Knows nothing of threads but for sharing a large folder's stat
// calls out among the pool's.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/local_stamp.h"

namespace kova {

class ReadPace;

// An open folder that folders below it open from; closed with the last of them to open. When
// `count` is given, it counts the descriptors kept so, and is lowered on closing.
class OpenFolder {
 public:
  OpenFolder(int fd, std::atomic<int>* count) : fd_(fd), count_(count) {}
  ~OpenFolder();
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
  std::atomic<int>* count_;
};

struct StoredEntry {
  uint32_t name_at, name_len;  // in FolderListing::names, each name NUL-terminated
  int64_t size;
  std::time_t mtime;
  uint32_t attr;
  LocalStamp stamp;
  bool listed_folder;  // a folder by the listing's type: not examined (see ListedAsFolder)
};

// What a read needs from the source, shared by every read of one walk.
struct ReadContext {
  ReadPace& pace;
  // Descriptors kept open for sub-folders to open from, and how many may be.
  std::atomic<int>& kept;
  int keep_limit;
  // Threads a folder of very many entries may share its stat calls among, on a disk that is not
  // slow.
  unsigned stat_threads;
  // Called with a folder's path before it is opened (for tests: to hold a read, or to make the
  // open fail with the errno it returns; 0: opened as usual).
  const std::function<int(const std::string&)>* before_open;
};

struct FolderListing {
  std::string path;
  size_t name_at = 0;  // its name is path.substr(name_at)
  // Where it opens from: an open folder above it (its parent, while descriptors allow), and its
  // path below that one, path.substr(below_base_at). Null for the searched folder.
  std::shared_ptr<const OpenFolder> base;
  size_t below_base_at = 0;
  uint64_t walk = 0;  // the walk it belongs to
  // Where its read stands; changed and looked at under the source's lock only.
  enum class Stage { Waiting, Reading, Read };
  Stage stage = Stage::Waiting;

  // Filled by a read.
  int open_error = 0;  // errno of the failed open: the folder is skipped
  int error = 0;       // errno of what broke the listing off: skipped after the entries read
  int shortage = 0;    // EMFILE, ENFILE or ENOMEM: the walk cannot go on past it
  std::vector<StoredEntry> entries;
  std::string names;
  std::vector<std::shared_ptr<FolderListing>> subfolders;  // in entry order
  size_t next_subfolder = 0;                                // the walk's cursor
  int64_t bytes = 0;  // memory it holds until the walk has taken its entries

  // Opens the folder from its base and reads it.
  void Read(const ReadContext& cx, std::vector<char>& dirents);
  // Reads the searched folder, open as `top`, which its sub-folders open from.
  void ReadOpen(const std::shared_ptr<const OpenFolder>& top, const ReadContext& cx,
                std::vector<char>& dirents);
  // Back to unread, for another try.
  void Forget();

 private:
  // Lists the open folder `fd`; `self`: it is held open already (the searched folder), else
  // `above`, what it was opened from, is what its sub-folders open from when it is not kept.
  void List(int fd, std::shared_ptr<const OpenFolder> self, std::shared_ptr<const OpenFolder> above,
            const ReadContext& cx, std::vector<char>& dirents);
  void Examine(int fd, const ReadContext& cx);
  // `from_here`: they open from this folder by their name, else from `base_of_subs` by their
  // path below it.
  void MakeSubfolders(std::shared_ptr<const OpenFolder> base_of_subs, bool from_here);
};

}  // namespace kova
