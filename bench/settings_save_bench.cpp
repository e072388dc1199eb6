// settings_save_bench: how long one save of the settings (Save_Ini, all eighteen keys) takes, on
// a small KOVA.INI as the program writes it, on one grown to 100 MB by foreign lines, and on an
// old Shift-JIS file of 200,000 foreign sections (with --big-mb 0, only the small one), in a
// folder of a real file system (the flush to the disk is part of the cost).
//
//   settings_save_bench [--runs N] [--big-mb M] [FOLDER]
//
// FOLDER (default: the working folder) gets a temporary folder of its own, removed afterwards.
// Reported per file: every round's time and the median. Targets: the small file's median under
// 30 ms. The exit status is 1 when it is missed.

#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "settings/settings_values.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

[[noreturn]] void Die(const std::string& message) {
  std::fprintf(stderr, "settings_save_bench: %s\n", message.c_str());
  std::exit(2);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

kova::Settings Values(const std::string& folder, int round) {
  kova::Settings s;
  s.SaveFolder = s.FindFolder = folder;
  for (size_t i = 0; i < s.List.size(); ++i) s.List[i] = "e" + std::to_string((round + i) % 10);
  for (size_t i = 0; i < s.Head.size(); ++i) s.Head[i] = "見出し" + std::to_string(round);
  return s;
}

// Times `runs` saves into `ini`, each with other values than the last, after one warm-up.
std::vector<double> TimeSaves(const std::string& ini, const std::string& folder, int runs) {
  std::vector<double> ms;
  for (int round = 0; round <= runs; ++round) {
    const kova::Settings s = Values(folder, round);
    const auto start = Clock::now();
    kova::Save_Ini(s, ini);
    const double t = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (round > 0) ms.push_back(t);
  }
  return ms;
}

void Report(const char* what, const std::vector<double>& ms) {
  std::printf("%-22s", what);
  for (double t : ms) std::printf(" %8.1f", t);
  std::printf("   median %8.1f ms\n", Median(ms));
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 7;
  long big_mb = 100;
  std::string base = ".";
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else if (a == "--big-mb" && i + 1 < argc) {
      big_mb = std::atol(argv[++i]);
    } else if (a == "-h" || a == "--help") {
      std::printf("usage: settings_save_bench [--runs N] [--big-mb M] [FOLDER]\n");
      return 0;
    } else if (a[0] != '-') {
      base = a;
    } else {
      Die("usage: settings_save_bench [--runs N] [--big-mb M] [FOLDER]");
    }
  }
  if (runs < 1) Die("--runs must be at least 1");
  std::string scratch = (fs::path(base) / "kova-settings-bench-XXXXXX").string();
  if (mkdtemp(scratch.data()) == nullptr) Die("cannot make a folder in " + base);
  struct statfs fsinfo {};
  statfs(scratch.c_str(), &fsinfo);
  std::printf("folder %s (file system type 0x%lx), %d rounds after one warm-up\n", scratch.c_str(),
              static_cast<unsigned long>(fsinfo.f_type), runs);

  const std::string small = scratch + "/small/KOVA.INI";
  fs::create_directories(scratch + "/small");
  Report("small KOVA.INI", TimeSaves(small, scratch, runs));
  const std::vector<double> small_ms = TimeSaves(small, scratch, runs);
  Report("small KOVA.INI again", small_ms);
  std::printf("small file: %ju bytes\n", static_cast<uintmax_t>(fs::file_size(small)));

  if (big_mb > 0) {
    // The program's own keys first, then a foreign section of many ordinary lines.
    const std::string big = scratch + "/big/KOVA.INI";
    fs::create_directories(scratch + "/big");
    fs::copy_file(small, big);
    {
      std::ofstream out(big, std::ios::app | std::ios::binary);
      out << "[他のプログラム]\n";
      const std::string line = "Key=" + std::string(72, 'v') + "\n";
      for (long n = 0; n < big_mb * (1 << 20) / static_cast<long>(line.size()); ++n) out << line;
    }
    std::printf("big file: %ju bytes\n", static_cast<uintmax_t>(fs::file_size(big)));
    Report("100 MB KOVA.INI", TimeSaves(big, scratch, std::min(runs, 3)));

    // An old Shift-JIS file of 200,000 short sections of other programs, one line of no
    // encoding among them: every heading is a name to match, line by line.
    const std::string mixed = scratch + "/mixed/KOVA.INI";
    fs::create_directories(scratch + "/mixed");
    {
      std::ofstream out(mixed, std::ios::binary);
      out << "[\x90\xDD\x92\xE8]\r\n\xED\x40\r\n";  // [設定], and a pair that does not convert back
      for (long n = 0; n < 200000; ++n) out << "[\x95\x5C]\r\nk=\x95\x5C\r\n";  // [表] k=表
    }
    std::printf("mixed file: %ju bytes\n", static_cast<uintmax_t>(fs::file_size(mixed)));
    Report("200,000 sections", TimeSaves(mixed, scratch, std::min(runs, 3)));
  }
  std::error_code ec;
  fs::remove_all(scratch, ec);

  const double m = Median(small_ms);
  std::printf("target: small save %.1f ms < 30 %s\n", m, m < 30 ? "met" : "MISSED");
  return m < 30 ? 0 : 1;
}
