#include "settings/file_replace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>

namespace kova {

namespace {

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// A fresh file next to the target, made exclusively so no other file is ever overwritten.
int CreateTemporary(const std::string& target, std::string& temp_path) {
  static std::mt19937_64 random{std::random_device{}()};
  const std::string stem = FolderOf(target) + "/." + BaseNameOf(target) + ".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_path = stem + std::to_string(::getpid()) + "." + std::to_string(random() % 1000000000);
    int fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

FileReadResult ReadWholeFile(const std::string& path, std::string& bytes, struct stat* info) {
  bytes.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return (errno == ENOENT || errno == ENOTDIR) ? FileReadResult::kMissing
                                                           : FileReadResult::kFailed;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return FileReadResult::kFailed;
  }
  if (info) *info = st;
  bytes.resize(static_cast<size_t>(st.st_size));
  size_t done = 0;
  for (;;) {
    ssize_t n;
    if (done < bytes.size()) {
      n = ::read(fd, bytes.data() + done, bytes.size() - done);
    } else {  // the size told; anything more means the file grew while we read
      char more[4096];
      n = ::read(fd, more, sizeof more);
      if (n > 0) bytes.append(more, static_cast<size_t>(n));
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      bytes.clear();
      return FileReadResult::kFailed;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  bytes.resize(done);
  return FileReadResult::kRead;
}

std::string ReplacementTarget(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return path;  // a dangling link is replaced
  return resolved;
}

bool ReplaceFileAtomically(const std::string& target, const std::string& bytes,
                           const struct stat* old_info) {
  std::string temp_path;
  int fd = CreateTemporary(target, temp_path);
  if (fd < 0) return false;
  bool ok = true;
  if (old_info) {
    ok = ::fchmod(fd, old_info->st_mode & 07777) == 0;
    if (ok && (old_info->st_uid != ::geteuid() || old_info->st_gid != ::getegid()))
      (void)!::fchown(fd, old_info->st_uid, old_info->st_gid);  // only a privileged user may
  }
  ok = ok && WriteAll(fd, bytes) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(temp_path.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(temp_path.c_str());
    return false;
  }
  // The folder is not synced: the rename is atomic either way, and a power cut that undoes it
  // leaves the previous whole file, which the next save (every save writes every key) replaces.
  return true;
}

}  // namespace kova
