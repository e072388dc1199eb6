/*
 * Open picks the descriptor that writes go to: the named file itself, or a temporary one beside it
 * that gets the name only in Close. Write gathers bytes in a buffer, Flush empties it to the
 * descriptor, and Close must come last, since the destructor drops whatever is still buffered.
 * Failures after opening end in Abandon or an equal cleanup before the exception leaves.
 */
#include "export/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kova {

namespace {

constexpr size_t kBufferSize = 1 << 20;

// The permissions a plain create would give: the temporary file starts private (0600).
mode_t CreationMode(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return st.st_mode & 07777;  // a replaced file keeps its own
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

OutputFile::~OutputFile() { Abandon(); }

bool OutputFile::Open(std::string path, Mode mode, std::string* error) {
  Abandon();
  path_ = std::move(path);
  mode_ = mode;
  if (mode == Mode::Truncate) {
    fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } else {
    std::string dir = ".";
    if (auto slash = path_.rfind('/'); slash != std::string::npos)
      dir = slash == 0 ? "/" : path_.substr(0, slash);
    // The name must be writable as a file: a folder of that name is no place for the result.
    struct stat st;
    if (stat(path_.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      errno = EISDIR;
    } else {
      temp_path_ = path_ + ".partXXXXXX";
      std::string tmpl = temp_path_;
      fd_ = mkostemp(tmpl.data(), O_CLOEXEC);
      temp_path_ = tmpl;
      if (fd_ >= 0) fchmod(fd_, CreationMode(path_));
    }
  }
  if (fd_ < 0) {
    if (error) *error = path_ + ": " + std::strerror(errno);
    // With no file created, the name is forgotten so that a later Abandon unlinks nothing.
    temp_path_.clear();
    return false;
  }
  buffer_.reserve(kBufferSize);
  return true;
}

void OutputFile::Fail(const std::string& what) {
  std::string message = path_ + ": " + what;
  Abandon();
  throw FileWriteError(message);
}

void OutputFile::Flush() {
  const char* p = buffer_.data();
  size_t left = buffer_.size();
  while (left > 0) {
    // A write may take only part of the bytes, so the loop goes on from where it stopped.
    ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(std::strerror(errno));
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  buffer_.clear();
}

void OutputFile::Write(std::string_view bytes) {
  // With 1,000,000 bytes held and 100,000 arriving, the sum passes 1,048,576, so the held bytes go
  // out first.
  if (buffer_.size() + bytes.size() > kBufferSize) Flush();
  // The buffer is empty here: any held byte would have made the sum too large above, so assign
  // overwrites nothing.
  if (bytes.size() >= kBufferSize) {
    buffer_.assign(bytes);
    Flush();
    return;
  }
  buffer_.append(bytes);
}

void OutputFile::Close() {
  if (fd_ < 0) return;
  Flush();
  // The content reaches the disk before the rename gives it the name.
  if (mode_ == Mode::Replace && fsync(fd_) != 0) Fail(std::strerror(errno));
  int fd = fd_;
  // Cleared before closing, so a failed close is not repeated by Abandon.
  fd_ = -1;
  if (::close(fd) != 0) {
    std::string why = std::strerror(errno);
    if (!temp_path_.empty()) unlink(temp_path_.c_str());
    temp_path_.clear();
    throw FileWriteError(path_ + ": " + why);
  }
  if (mode_ == Mode::Replace) {
    if (rename(temp_path_.c_str(), path_.c_str()) != 0) {
      std::string why = std::strerror(errno);
      unlink(temp_path_.c_str());
      temp_path_.clear();
      throw FileWriteError(path_ + ": " + why);
    }
    temp_path_.clear();
  }
}

void OutputFile::Abandon() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_path_.empty()) unlink(temp_path_.c_str());
  temp_path_.clear();
  buffer_.clear();
}

}  // namespace kova
