#include "tests/common/file_locks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace kova::test {

HeldFileLock::HeldFileLock(const std::string& path) {
  fd_ = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd_ < 0) return;
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (fcntl(fd_, F_OFD_SETLK, &lock) != 0) Release();
}

void HeldFileLock::Release() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

namespace {

// Whether /proc/locks lists a blocked waiter ("N: -> OFDLCK ADVISORY WRITE ...") on the file.
bool SomeoneWaitsFor(dev_t dev, ino_t ino) {
  char id[64];
  std::snprintf(id, sizeof id, "%02x:%02x:%ju", major(dev), minor(dev), static_cast<uintmax_t>(ino));
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string number, arrow, field;
    fields >> number >> arrow;
    if (arrow != "->") continue;
    while (fields >> field)
      if (field == id) return true;
  }
  return false;
}

}  // namespace

bool WaitUntilBlockedOnLock(pid_t pid, const std::string& path, int* status) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  // A bound against a hang only: the state is reached or the child ends long before it.
  for (int round = 0; round < 60000; ++round) {
    if (SomeoneWaitsFor(st.st_dev, st.st_ino)) return true;
    pid_t done = waitpid(pid, status, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) return false;
    usleep(1000);
  }
  return false;
}

}  // namespace kova::test
