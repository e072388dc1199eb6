#include "platform/file_lock.h"

#include <fcntl.h>

#include <cerrno>

namespace kova {

int WaitForFileLock(int fd, FileLockKind kind) {
  struct flock lock {};
  lock.l_type = kind == FileLockKind::kExclusive ? F_WRLCK : F_RDLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // to the end, however the file grows
  lock.l_pid = 0;  // as open-file-description locks require
  if (fcntl(fd, F_OFD_SETLKW, &lock) == 0) return 0;
  // Anything but a signal is a refusal of the file system (or a kernel without these locks):
  // writing unlocked is what the program did before it locked at all.
  return errno == EINTR ? EINTR : 0;
}

}  // namespace kova
