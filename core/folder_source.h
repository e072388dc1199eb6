#pragma once
// The operating system's folder enumeration, behind an interface so that tests can script the
// order of entries and the failures.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/local_stamp.h"

namespace kova {

struct DirEntry {
  std::string_view name;  // valid only during the OnEntry call
  int64_t size = 0;
  uint32_t attr = 0;      // bits of core/attributes.h; kAttrFolder marks a directory
  LocalStamp stamp;
};

// A folder below the searched one that the walk had to pass by: it could not be opened, or its
// listing broke off. Its record stays in the tree, without the children that were not read.
struct SkippedFolder {
  std::string path;
  int error = 0;  // the system's errno of the failure (EACCES, EIO, ...)
};

// The walk cannot go on: the system ran out of file descriptors or memory while reading a folder.
// Thrown by a source's calls; the search fails as a whole, since what it could still list would
// be a shorter list that looks complete.
class FolderSourceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class EntrySink {
 public:
  virtual void OnEntry(const DirEntry& entry) = 0;

 protected:
  ~EntrySink() = default;
};

class FolderSource {
 public:
  using Handle = int64_t;
  static constexpr Handle kNone = -1;

  virtual ~FolderSource() = default;

  // Opens the searched folder by its path and starts a new walk; kNone when it cannot be
  // enumerated.
  virtual Handle OpenTop(std::string_view path) = 0;
  // Opens the sub-folder `name` of the open folder `parent`; `path` is its full path, for
  // sources that work by path. Opening relative to the parent keeps paths of any length usable.
  virtual Handle OpenChild(Handle parent, std::string_view name, std::string_view path) = 0;
  // Delivers every entry of an open folder in the file system's order; "." and ".." may be among
  // them (the walk skips them).
  virtual void ReadAll(Handle folder, EntrySink& sink) = 0;
  virtual void Close(Handle folder) = 0;

  // Folders below the searched one that could not be opened or read completely, in the order
  // the walk met them, since the last OpenTop. Kept only for failures, so a clean walk pays
  // nothing for it.
  virtual const std::vector<SkippedFolder>& SkippedFolders() const = 0;
  // The memory the source holds for entries not yet delivered, those of the folder being
  // delivered included: a walk with a memory budget counts it. Asked on the walk's thread.
  virtual uint64_t BytesHeld() const { return 0; }
  uint64_t UnreadableFolders() const { return SkippedFolders().size(); }
};

}  // namespace kova
