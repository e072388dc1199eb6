/*
 * Holds a temporary file by its descriptor alone, which the object owns and closes when destroyed;
 * with no name left, that lets the system free the space.
 */
#include "core/scratch_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kova {

std::string TemporaryFolder() {
  const char* tmpdir = std::getenv("TMPDIR");
  return tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
}

ScratchFile::~ScratchFile() {
  if (fd_ >= 0) close(fd_);
}

bool ScratchFile::Create(const std::string& folder, std::string* error) {
  fd_ = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd_ >= 0) return true;
  std::string pattern = folder + (folder.ends_with('/') ? "" : "/") + ".kova-XXXXXX";
  // Any failure of the unnamed open leads here; mkostemp writes the chosen name into pattern,
  // which unlink needs.
  fd_ = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ < 0) {
    if (error != nullptr) *error = folder + ": " + std::strerror(errno);
    return false;
  }
  unlink(pattern.c_str());
  return true;
}

}  // namespace kova
