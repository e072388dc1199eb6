#include "platform/scratch_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kova {

namespace {

// Whether `name` opens for writing: /proc/self/fd/N does only where /proc is mounted.
bool Opens(const std::string& name) {
  const int fd = open(name.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

}  // namespace

std::string TemporaryFolder() {
  const char* tmpdir = std::getenv("TMPDIR");
  return tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
}

ScratchFile::~ScratchFile() {
  if (named_) unlink(name_.c_str());
  if (fd_ >= 0) close(fd_);
}

bool ScratchFile::Create(const std::string& folder, std::string* error) {
  fd_ = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd_ >= 0) {
    name_ = "/proc/self/fd/" + std::to_string(fd_);
    if (Opens(name_)) return true;
    close(fd_);
    fd_ = -1;
  }
  std::string pattern = folder + (folder.ends_with('/') ? "" : "/") + ".kova-XXXXXX";
  fd_ = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ < 0) {
    if (error != nullptr) *error = folder + ": " + std::strerror(errno);
    return false;
  }
  name_ = pattern;
  named_ = true;
  return true;
}

}  // namespace kova
