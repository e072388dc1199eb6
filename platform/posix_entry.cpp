/*
 * Builds the text for a read that failed and opens folders whose paths may exceed PATH_MAX. A long
 * path is walked by opening one descriptor after another, each relative to the one before, and
 * only the last is handed to the caller.
 */
#include "platform/posix_entry.h"

#include <sys/resource.h>

namespace kova {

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

int OpenFolderAt(int dir, std::string_view path, int flags) {
  constexpr int kBase = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  if (path.size() < PATH_MAX) {
    std::string p(path);
    return openat(dir, p.c_str(), kBase | flags);
  }
  // Too long for one call: walk it in parts that end at a "/", each below the limit.
  int at = dir;
  size_t from = 0;
  if (path[0] == '/') {
    at = open("/", kBase);
    if (at < 0) return -1;
    from = 1;
  }
  // The caller's `dir` must stay open, so only descriptors opened here are closed on the way.
  bool own = at != dir;
  for (;;) {
    std::string_view rest = path.substr(from);
    bool last = rest.size() < PATH_MAX;
    size_t cut = rest.size();
    if (!last) {
      // The part ends before this slash and so has at most PATH_MAX - 1 bytes, leaving room for
      // the terminating NUL.
      cut = rest.rfind('/', PATH_MAX - 1);
      if (cut == std::string_view::npos || cut == 0) {  // one name longer than the limit
        if (own) close(at);
        errno = ENAMETOOLONG;
        return -1;
      }
    }
    std::string part(rest.substr(0, cut));
    int next = openat(at, part.c_str(), kBase | (last ? flags : 0));
    // close may overwrite errno, and the caller needs the one from openat.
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

}  // namespace kova
