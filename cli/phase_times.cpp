/*
 * Times the named phases of a run and notes the process's peak memory as each ends, for one line
 * on standard error. The environment is read once, at construction; when it leaves this off,
 * nothing is recorded or printed. A phase is recorded only when stopped, so Stop must come before
 * Print or the last one is missing.
 */
#include "cli/phase_times.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kova::cli {

namespace {

long long PeakKib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // A high-water mark of the whole process: it never falls, so a phase's figure may stem from an
  // earlier one.
  return usage.ru_maxrss;  // KiB on Linux
}

bool EnabledByEnvironment() {
  const char* v = std::getenv("KOVA_PHASE_TIMES");
  // Unset, empty and exactly "0" mean off; "no" means on.
  return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0;
}

}  // namespace

PhaseTimes::PhaseTimes() : enabled_(EnabledByEnvironment()) {}

void PhaseTimes::Start(const char* name) {
  if (!enabled_) return;
  Stop();
  // Only the pointer is kept: the name must live until the report, as a literal does.
  running_ = name;
  started_ = Clock::now();
}

void PhaseTimes::Stop() {
  if (!enabled_ || running_ == nullptr) return;
  done_.push_back({running_, std::chrono::duration<double>(Clock::now() - started_).count(),
                   PeakKib()});
  running_ = nullptr;
}

std::string PhaseTimes::Report() const {
  if (!enabled_) return {};
  std::string s = "phases:";
  char buf[96];
  for (size_t i = 0; i < done_.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%s %s %.3f s", i ? "," : "", done_[i].name, done_[i].seconds);
    s += buf;
  }
  const long long peak_kib = PeakKib();
  std::snprintf(buf, sizeof buf, "; files %llu; peak %lld KiB",
                static_cast<unsigned long long>(files_), peak_kib);
  s += buf;
  if (files_ > 0) {
    // 20480 KiB over 10000 files gives 2097.
    std::snprintf(buf, sizeof buf, " (%.0f bytes per file)",
                  static_cast<double>(peak_kib) * 1024.0 / static_cast<double>(files_));
    s += buf;
  }
  for (size_t i = 0; i < done_.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%s %s %lld KiB", i ? "," : "; peak after", done_[i].name,
                  done_[i].peak_kib);
    s += buf;
  }
  if (spilled_runs_ > 0) {
    // Divided by the spilled files, not by files_.
    std::snprintf(buf, sizeof buf, "; spilled %llu runs, %llu bytes (%.1f bytes per file)",
                  static_cast<unsigned long long>(spilled_runs_),
                  static_cast<unsigned long long>(spilled_bytes_),
                  spilled_files_ > 0 ? static_cast<double>(spilled_bytes_) /
                                           static_cast<double>(spilled_files_)
                                     : 0.0);
    s += buf;
  }
  return s;
}

void PhaseTimes::Print() const {
  if (!enabled_) return;
  std::string line = Report();
  line += '\n';
  std::fputs(line.c_str(), stderr);
}

}  // namespace kova::cli
