#pragma once
// Folder enumeration on Linux: getdents64 on a folder descriptor and fstatat relative to it, so a
// file costs one system call and paths of any length can be walked.

#include <string>
#include <vector>

#include "core/folder_source.h"

namespace kova {

class PosixFolderSource final : public FolderSource {
 public:
  PosixFolderSource();
  ~PosixFolderSource() override;

  Handle OpenTop(std::string_view path) override;
  Handle OpenChild(Handle parent, std::string_view name, std::string_view path) override;
  void ReadAll(Handle folder, EntrySink& sink) override;
  void Close(Handle folder) override;
  const std::vector<SkippedFolder>& SkippedFolders() const override { return skipped_; }

 private:
  void Remember(int fd, std::string_view path);

  std::vector<char> buffer_;  // one folder is read at a time
  std::string name_;          // NUL-terminated copy for openat
  // The path of each open folder by its descriptor, for naming one whose listing breaks off.
  std::vector<std::string> paths_;
  std::vector<SkippedFolder> skipped_;
};

// Raises the soft limit of open descriptors to the hard one: the walk keeps one open per level.
void RaiseOpenFileLimit();

// Call at start-up, before threads are started. glibc counts the CPUs (reading a file under /sys
// or /proc) the first time a thread needs a memory arena beyond the eighth, which takes a
// descriptor for a moment; under a tight descriptor limit that moment can make a folder of a
// running walk fail to open. Setting the arena limit now, to glibc's own default of eight per
// CPU, leaves nothing to count later.
void SettleAllocatorForThreads();

}  // namespace kova
