#include "platform/posix_folder_source.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix_entry.h"

namespace kova {

PosixFolderSource::PosixFolderSource() : buffer_(64 * 1024) { PrepareLocalTime(); }
PosixFolderSource::~PosixFolderSource() = default;

FolderSource::Handle PosixFolderSource::OpenTop(std::string_view path) {
  std::string p(path);
  int fd = open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return fd < 0 ? kNone : fd;
}

FolderSource::Handle PosixFolderSource::OpenChild(Handle parent, std::string_view name,
                                                  std::string_view /*path*/) {
  name_.assign(name);
  // O_NOFOLLOW: a folder swapped for a link between the listing and the open is not followed.
  int fd = openat(static_cast<int>(parent), name_.c_str(),
                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    ++unreadable_;
    return kNone;
  }
  return fd;
}

void PosixFolderSource::ReadAll(Handle folder, EntrySink& sink) {
  bool complete = ReadFolderEntries(static_cast<int>(folder), buffer_,
                                    [&](std::string_view, const DirEntry& e) { sink.OnEntry(e); });
  if (!complete) ++unreadable_;
}

void PosixFolderSource::Close(Handle folder) { close(static_cast<int>(folder)); }

void RaiseOpenFileLimit() {
  struct rlimit lim;
  if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < lim.rlim_max) {
    lim.rlim_cur = lim.rlim_max;
    setrlimit(RLIMIT_NOFILE, &lim);
  }
}

}  // namespace kova
