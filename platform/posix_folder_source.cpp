#include "platform/posix_folder_source.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <climits>
#include <cstring>

#include "core/attributes.h"

namespace kova {

namespace {

// The kernel's record layout for getdents64; the name follows the header, NUL-terminated.
struct LinuxDirent64 {
  ino64_t d_ino;
  off64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
};
constexpr size_t kDirentNameAt = offsetof(LinuxDirent64, d_type) + 1;

uint32_t AttributesOf(const struct stat& st, std::string_view name) {
  uint32_t a = 0;
  if (!(st.st_mode & S_IWUSR)) a |= kAttrReadOnly;
  if (!name.empty() && name[0] == '.') a |= kAttrHidden;
  if (S_ISDIR(st.st_mode))
    a |= kAttrFolder;
  else if (S_ISLNK(st.st_mode))
    a |= kAttrLink;
  else if (!S_ISREG(st.st_mode))
    a |= kAttrSystem;  // device, FIFO, socket
  return a;
}

}  // namespace

PosixFolderSource::PosixFolderSource() : buffer_(64 * 1024) { PrepareLocalTime(); }
PosixFolderSource::~PosixFolderSource() = default;

FolderSource::Handle PosixFolderSource::OpenTop(std::string_view path) {
  std::string p(path);
  int fd = open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return fd < 0 ? kNone : fd;
}

FolderSource::Handle PosixFolderSource::OpenChild(Handle parent, std::string_view name,
                                                  std::string_view path) {
  name_.assign(name);
  // O_NOFOLLOW: a folder swapped for a link between the listing and the open is not followed.
  int fd = openat(static_cast<int>(parent), name_.c_str(),
                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && (errno == EMFILE || errno == ENFILE) && path.size() < PATH_MAX) {
    // Out of descriptors in a very deep nest: the path may still be short enough to open.
    std::string p(path);
    fd = open(p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }
  if (fd < 0) {
    ++unreadable_;
    return kNone;
  }
  return fd;
}

void PosixFolderSource::ReadAll(Handle folder, EntrySink& sink) {
  int fd = static_cast<int>(folder);
  bool complete = true;
  for (;;) {
    long n = syscall(SYS_getdents64, fd, buffer_.data(), buffer_.size());
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      complete = false;
      break;
    }
    for (long off = 0; off < n;) {
      auto* d = reinterpret_cast<LinuxDirent64*>(buffer_.data() + off);
      off += d->d_reclen;
      const char* cname = reinterpret_cast<const char*>(d) + kDirentNameAt;
      std::string_view name(cname);
      struct stat st;
      if (fstatat(fd, cname, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        // Gone since the listing, or the folder may be listed but not searched (no x bit).
        if (errno != ENOENT) complete = false;
        continue;
      }
      DirEntry e;
      e.name = name;
      e.size = static_cast<int64_t>(st.st_size);
      e.attr = AttributesOf(st, name);
      e.stamp = LocalStamp::FromUnix(st.st_mtim.tv_sec);
      sink.OnEntry(e);
    }
  }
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
