#pragma once
// For tests of writers that lock: a lock the test holds itself, and a wait for the state in
// which another process waits for a lock on a file.

#include <sys/types.h>

#include <string>

namespace kova::test {

// The exclusive open-file-description lock on the whole of `path` (opened for reading and
// writing), held until Release() or the end of the object, as another writer in place holds it.
// The lock belongs to the open file: a child forked meanwhile must close fd(), or its copy keeps
// the lock held after Release() (a child that runs a program loses it by itself).
class HeldFileLock {
 public:
  explicit HeldFileLock(const std::string& path);
  ~HeldFileLock() { Release(); }
  HeldFileLock(const HeldFileLock&) = delete;
  HeldFileLock& operator=(const HeldFileLock&) = delete;

  bool held() const { return fd_ >= 0; }
  // The open file, for writing as the holder of the lock.
  int fd() const { return fd_; }
  void Release();

 private:
  int fd_ = -1;
};

// Waits until some process is blocked waiting for a lock on the file `path` (the kernel's lock
// table, /proc/locks, lists it as a waiter on the file's device and inode), or until the child
// `pid` has ended, whichever comes first. True when a waiter was seen. False when the child
// ended first (it is then reaped, its wait status in *status) or nothing happened for a minute,
// so a test of code that does not lock fails instead of hanging.
bool WaitUntilBlockedOnLock(pid_t pid, const std::string& path, int* status);

}  // namespace kova::test
