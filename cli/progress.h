#pragma once
// The progress line of kova-cli on a terminal: the phase and the running count of files, at most
// ten updates a second, erased when done.

#include <chrono>
#include <cstdint>
#include <string_view>

namespace kova::cli {

class Progress {
 public:
  // `enabled` false: every call does nothing (standard error is no terminal, or --quiet).
  explicit Progress(bool enabled) : enabled_(enabled) {}
  ~Progress() { Clear(); }

  // Cheap to call per folder or per record: looks at the clock only now and then.
  void Tick(std::string_view phase, uint64_t files);
  void Show(std::string_view phase, uint64_t files);
  // "writing: 12% (6000000 of 50000000 files)", at most ten times a second.
  void ShowPart(std::string_view phase, uint64_t done, uint64_t total);
  void Clear();
  // Erases the line if one is shown, with only calls that are safe in a signal handler.
  static void ClearOnSignal() noexcept;

 private:
  bool enabled_;
  uint32_t calls_ = 0;
  std::chrono::steady_clock::time_point last_{};
};

// Whether `fd` is the terminal that standard error is: what goes there must first erase the
// progress line, or it continues the line ("searching: 2044 files300000").
bool IsTheTerminalOfStderr(int fd);

}  // namespace kova::cli
