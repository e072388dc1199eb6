#include "cli/progress.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace kova::cli {

void Progress::Tick(std::string_view phase, uint64_t files) {
  if (!enabled_ || (++calls_ & 63) != 0) return;
  auto now = std::chrono::steady_clock::now();
  if (now - last_ < std::chrono::milliseconds(100)) return;
  Show(phase, files);
}

void Progress::Show(std::string_view phase, uint64_t files) {
  if (!enabled_) return;
  last_ = std::chrono::steady_clock::now();
  std::string line = "\r\033[K";
  line += phase;
  line += ": ";
  line += std::to_string(files);
  line += " files";
  ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;
  shown_ = true;
}

void Progress::Clear() {
  if (!shown_) return;
  static constexpr char kErase[] = "\r\033[K";
  ssize_t ignored = write(STDERR_FILENO, kErase, sizeof kErase - 1);
  (void)ignored;
  shown_ = false;
}

bool IsTheTerminalOfStderr(int fd) {
  struct stat a, b;
  return isatty(fd) && isatty(STDERR_FILENO) && fstat(fd, &a) == 0 &&
         fstat(STDERR_FILENO, &b) == 0 && a.st_rdev == b.st_rdev;
}

}  // namespace kova::cli
