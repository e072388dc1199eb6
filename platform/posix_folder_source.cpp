/*
 * Walks folders by descriptor: a handle is the descriptor itself, and OpenTop or OpenChild records
 * its path so that ReadAll can name the folder if reading fails. A shortage of descriptors or
 * memory throws and ends the walk, while other failures of a child or a listing are added to the
 * skipped list. The rest prepares process-wide limits.
 */
#include "platform/posix_folder_source.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "platform/posix_entry.h"

namespace kova {

PosixFolderSource::PosixFolderSource() : buffer_(64 * 1024) { PrepareLocalTime(); }
PosixFolderSource::~PosixFolderSource() = default;

void PosixFolderSource::Remember(int fd, std::string_view path) {
  // Descriptors are small numbers that the system reuses, so a plain vector serves as the map:
  // descriptor 9 needs ten slots. A reused slot is overwritten.
  if (static_cast<size_t>(fd) >= paths_.size()) paths_.resize(fd + 1);
  paths_[fd].assign(path);
}

FolderSource::Handle PosixFolderSource::OpenTop(std::string_view path) {
  // Each walk starts with an empty list, so the skipped folders of the previous one must be
  // fetched before this call.
  skipped_.clear();
  int fd = OpenFolderAt(AT_FDCWD, path);
  if (fd < 0) {
    if (IsResourceShortage(errno)) throw FolderSourceError(ShortageMessage(path, errno));
    return kNone;
  }
  Remember(fd, path);
  return fd;
}

FolderSource::Handle PosixFolderSource::OpenChild(Handle parent, std::string_view name,
                                                  std::string_view path) {
  name_.assign(name);
  // O_NOFOLLOW: a folder swapped for a link between the listing and the open is not followed.
  int fd = openat(static_cast<int>(parent), name_.c_str(),
                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (IsResourceShortage(errno)) throw FolderSourceError(ShortageMessage(path, errno));
    skipped_.push_back({std::string(path), errno});
    return kNone;
  }
  Remember(fd, path);
  return fd;
}

void PosixFolderSource::ReadAll(Handle folder, EntrySink& sink) {
  int fd = static_cast<int>(folder);
  int error = ReadFolderEntries(fd, buffer_,
                                [&](std::string_view, const DirEntry& e) { sink.OnEntry(e); });
  if (IsResourceShortage(error)) throw FolderSourceError(ShortageMessage(paths_[fd], error));
  // Entries read before the error have already reached the sink, so a folder listed here may still
  // have delivered some.
  if (error != 0) skipped_.push_back({paths_[fd], error});
}

void PosixFolderSource::Close(Handle folder) { close(static_cast<int>(folder)); }

void RaiseOpenFileLimit() {
  struct rlimit lim;
  if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < lim.rlim_max) {
    // A process may raise its soft limit up to the hard one without privileges. If the call fails,
    // the old limit stays in force.
    lim.rlim_cur = lim.rlim_max;
    setrlimit(RLIMIT_NOFILE, &lim);
  }
}

void SettleAllocatorForThreads() {
  // hardware_concurrency may return 0 when the count is unknown, hence the floor of one. With 16
  // CPUs the limit becomes 128 arenas; the cap is 65536.
  const unsigned cpus = std::max(1u, std::thread::hardware_concurrency());
  mallopt(M_ARENA_MAX, static_cast<int>(std::min(8u * cpus, 1u << 16)));
}

}  // namespace kova
