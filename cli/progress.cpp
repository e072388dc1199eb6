/*
 * Draws a running count on standard error, each draw going back to the line's start and erasing it
 * first, so a shorter text leaves no remains. Tick and ShowPart hold back until 100 ms after the
 * last draw; Show writes at once and restarts that wait. Drawing sets a process-wide flag, and
 * erasing takes it back.
 */
#include "cli/progress.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>

namespace kova::cli {

namespace {
// Whether a progress line stands on the terminal: read by a signal handler too. One program
// has one progress line.
std::atomic<bool> line_shown{false};
constexpr char kErase[] = "\r\033[K";
}  // namespace

void Progress::Tick(std::string_view phase, uint64_t files) {
  // Only calls 64, 128 and so on get as far as the clock.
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
  line_shown.store(true);
}

void Progress::ShowPart(std::string_view phase, uint64_t done, uint64_t total) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - last_ < std::chrono::milliseconds(100)) return;
  last_ = now;
  std::string line = "\r\033[K";
  line += phase;
  line += ": ";
  // A total of zero shows 100 instead of dividing by zero; 1 of 3 gives 33, rounded down.
  line += std::to_string(total > 0 ? done * 100 / total : 100);
  line += "% (";
  line += std::to_string(done);
  line += " of ";
  line += std::to_string(total);
  line += " files)";
  ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;
  line_shown.store(true);
}

void Progress::Clear() { ClearOnSignal(); }

void Progress::ClearOnSignal() noexcept {
  // The exchange tests and clears in one step, so a handler that interrupts Clear cannot make both
  // erase.
  if (!line_shown.exchange(false)) return;
  ssize_t ignored = write(STDERR_FILENO, kErase, sizeof kErase - 1);
  (void)ignored;
}

bool IsTheTerminalOfStderr(int fd) {
  struct stat a, b;
  // st_rdev identifies the terminal device itself, so separately opened descriptors still match.
  return isatty(fd) && isatty(STDERR_FILENO) && fstat(fd, &a) == 0 &&
         fstat(STDERR_FILENO, &b) == 0 && a.st_rdev == b.st_rdev;
}

}  // namespace kova::cli
