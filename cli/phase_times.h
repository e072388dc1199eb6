#pragma once
// An opt-in report of where kova-cli's time goes: with KOVA_PHASE_TIMES set (to anything but
// empty or "0") in the environment, one line on standard error at the end names each phase
// (walk; fill and sort, or order where folders were sorted during the walk; free; write) with
// its wall time, the files listed and the peak resident memory.
// Meant for benchmarks; off by default, so normal output is untouched.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace kova::cli {

class PhaseTimes {
 public:
  // Reads KOVA_PHASE_TIMES once.
  PhaseTimes();
  explicit PhaseTimes(bool enabled) : enabled_(enabled) {}

  bool enabled() const { return enabled_; }
  // Ends the phase running (if any) and starts `name`.
  void Start(const char* name);
  // Ends the phase running.
  void Stop();
  void SetFiles(uint64_t files) { files_ = files; }
  // What went to temporary files, reported as "; spilled N runs, B bytes (X bytes per file)".
  void SetSpill(uint64_t runs, uint64_t bytes, uint64_t files) {
    spilled_runs_ = runs;
    spilled_bytes_ = bytes;
    spilled_files_ = files;
  }

  // "phases: walk 0.412 s, fill 0.040 s, ...; files 300000; peak 61440 KiB (210 bytes per
  // file); peak after walk 40000 KiB, fill 61440 KiB, ...", without a line end; empty when
  // disabled.
  std::string Report() const;
  // Writes Report() and a line end to standard error when enabled.
  void Print() const;

 private:
  using Clock = std::chrono::steady_clock;
  bool enabled_ = false;
  const char* running_ = nullptr;
  Clock::time_point started_{};
  struct Done {
    const char* name;
    double seconds;
    long long peak_kib;  // the process's peak resident memory when the phase ended
  };
  std::vector<Done> done_;
  uint64_t files_ = 0;
  uint64_t spilled_runs_ = 0, spilled_bytes_ = 0, spilled_files_ = 0;
};

}  // namespace kova::cli
