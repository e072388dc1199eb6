#include "platform/posix_entry.h"

#include <linux/openat2.h>
#include <sys/resource.h>

#include <atomic>

namespace kova {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// openat2 as the kernel offers it from Linux 5.6 on; glibc 2.36 has no wrapper.
int OpenAt2(int dir, const char* path, const open_how& how) {
  return static_cast<int>(syscall(SYS_openat2, dir, path, &how, sizeof how));
}

}  // namespace

int OpenFolderNameByName(int dir, std::string_view below) {
  int at = dir;
  std::string name;
  for (size_t from = 0;;) {
    const size_t slash = below.find('/', from);
    name.assign(below.substr(from, slash == std::string_view::npos ? below.npos : slash - from));
    const int next = openat(at, name.c_str(), kFolderFlags | O_NOFOLLOW);
    const int saved = errno;
    if (at != dir) close(at);
    if (next < 0 || slash == std::string_view::npos) {
      errno = saved;
      return next;
    }
    at = next;
    from = slash + 1;
  }
}

std::string ShortageMessage(std::string_view path, int error) {
  if (error == ENOMEM) return "out of memory while reading " + std::string(path);
  std::string m = "cannot read " + std::string(path) + ": " + std::strerror(error);
  if (error == EMFILE) {
    rlimit lim;
    if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY)
      m += " (at most " + std::to_string(lim.rlim_cur) + " open files: see ulimit -n)";
  }
  return m;
}

int OpenFolderAt(int dir, std::string_view path) {
  if (path.size() < PATH_MAX) {
    std::string p(path);
    return openat(dir, p.c_str(), kFolderFlags);
  }
  // Too long for one call: walk it in parts that end at a "/", each below the limit.
  int at = dir;
  size_t from = 0;
  if (path[0] == '/') {
    at = open("/", kFolderFlags);
    if (at < 0) return -1;
    from = 1;
  }
  bool own = at != dir;
  for (;;) {
    std::string_view rest = path.substr(from);
    bool last = rest.size() < PATH_MAX;
    size_t cut = rest.size();
    if (!last) {
      cut = rest.rfind('/', PATH_MAX - 1);
      if (cut == std::string_view::npos || cut == 0) {  // one name longer than the limit
        if (own) close(at);
        errno = ENAMETOOLONG;
        return -1;
      }
    }
    std::string part(rest.substr(0, cut));
    int next = openat(at, part.c_str(), kFolderFlags);
    int saved = errno;
    if (own) close(at);
    if (next < 0 || last) {
      errno = saved;
      return next;
    }
    at = next;
    own = true;
    from += cut + 1;
  }
}

int OpenFolderBeneath(int dir, std::string_view below) {
  if (below.find('/') == std::string_view::npos) {
    std::string name(below);
    return openat(dir, name.c_str(), kFolderFlags | O_NOFOLLOW);
  }
  // A longer path in one call where the kernel can refuse every link on it. Without that call
  // (an older kernel, or a sandbox that forbids it), after a rename raced the lookup (EAGAIN),
  // or for a path beyond the system's limit, the names are opened one by one instead.
  static std::atomic<bool> no_openat2{false};
  if (below.size() < PATH_MAX && !no_openat2.load(std::memory_order_relaxed)) {
    open_how how{};
    how.flags = kFolderFlags | O_NOFOLLOW;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    std::string p(below);
    const int fd = OpenAt2(dir, p.c_str(), how);
    if (fd >= 0) return fd;
    if (errno == ENOSYS || errno == EPERM)
      no_openat2.store(true, std::memory_order_relaxed);
    else if (errno != EAGAIN)
      return -1;
  }
  return OpenFolderNameByName(dir, below);
}

}  // namespace kova
