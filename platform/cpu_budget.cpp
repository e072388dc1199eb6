/*
 * UsableCpus starts from the affinity count, or the online CPUs when that is unknown, and lowers
 * it by the quota of each control group line that names the CPU controller or the v2 hierarchy.
 * CgroupQuotaCpus looks up those quotas from the group to the mount point, using the text parsers.
 * Among the helpers 0 means "no limit known": an unreadable file gives an empty text, which fails
 * to parse and so limits nothing.
 */
#include "platform/cpu_budget.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <sstream>
#include <vector>

namespace kova {

namespace {

// The first line of a small system file; empty when it cannot be read. Plain calls: this runs
// where descriptors may be short, and a stream's failures say less.
std::string FirstLineOf(const std::string& file) {
  int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char buf[256];
  ssize_t n;
  do {
    n = read(fd, buf, sizeof buf);
  } while (n < 0 && errno == EINTR);
  close(fd);
  if (n <= 0) return {};
  std::string line(buf, static_cast<size_t>(n));
  size_t end = line.find('\n');
  if (end != std::string::npos) line.resize(end);
  return line;
}

// The number must fill the text, apart from blanks and newlines at its end: "100000" parses, "max"
// and "100000x" do not. A negative number parses too and is turned down by CpusOfRatio.
bool ParseWhole(std::string_view text, long long& value) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// Rounded up: 150000 of 100000 gives 249999 / 100000 = 2, and 50000 gives 1. The v1 quota of -1
// ends in 0, no limit.
unsigned CpusOfRatio(long long quota, long long period) {
  if (quota <= 0 || period <= 0) return 0;
  return static_cast<unsigned>(std::max<long long>(1, (quota + period - 1) / period));
}

bool IsFile(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

}  // namespace

unsigned AffinityCpus() {
  // Large enough for machines of thousands of CPUs; the mask is sized at run time.
  for (int cpus = 1024; cpus <= 65536; cpus *= 4) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (set == nullptr) return 0;
    size_t size = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(size, set);
    // The kernel answers EINVAL when the mask is smaller than its own, so the next round tries
    // four times the size; another error would not be cured by a larger mask.
    if (sched_getaffinity(0, size, set) == 0) {
      unsigned n = static_cast<unsigned>(CPU_COUNT_S(size, set));
      CPU_FREE(set);
      return n;
    }
    CPU_FREE(set);
    if (errno != EINVAL) return 0;
  }
  return 0;
}

unsigned CpusOfCpuMax(std::string_view text) {
  size_t blank = text.find(' ');
  if (blank == std::string_view::npos) return 0;
  long long quota = 0, period = 0;
  if (!ParseWhole(text.substr(0, blank), quota)) return 0;  // "max": no quota
  if (!ParseWhole(text.substr(blank + 1), period)) return 0;
  return CpusOfRatio(quota, period);
}

unsigned CpusOfCfsQuota(std::string_view quota, std::string_view period) {
  long long q = 0, p = 0;
  if (!ParseWhole(quota, q) || !ParseWhole(period, p)) return 0;
  return CpusOfRatio(q, p);
}

// A parent's quota binds its children, so the smallest one counts. For "/a/b" the folders read are
// mount/a/b, mount/a and the mount itself, where `rel` is empty and the loop ends. A `cgroup` that
// is not empty must begin with a slash, which the step to the parent relies on.
unsigned CgroupQuotaCpus(const std::string& mount, std::string_view cgroup) {
  unsigned tightest = 0;
  std::string rel(cgroup);
  for (;;) {
    while (!rel.empty() && rel.back() == '/') rel.pop_back();
    std::string dir = mount + rel;
    unsigned cpus = 0;
    if (IsFile(dir + "/cpu.max"))
      cpus = CpusOfCpuMax(FirstLineOf(dir + "/cpu.max"));
    else if (IsFile(dir + "/cpu.cfs_quota_us"))
      cpus = CpusOfCfsQuota(FirstLineOf(dir + "/cpu.cfs_quota_us"),
                            FirstLineOf(dir + "/cpu.cfs_period_us"));
    if (cpus != 0 && (tightest == 0 || cpus < tightest)) tightest = cpus;
    if (rel.empty()) break;
    rel.erase(rel.rfind('/'));  // up to the parent
  }
  return tightest;
}

unsigned UsableCpus() {
  unsigned cpus = AffinityCpus();
  if (cpus == 0) {
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    cpus = online > 0 ? static_cast<unsigned>(online) : 1;
  }
  // Lines of /proc/self/cgroup: "0::/path" (v2) or "N:cpu,cpuacct:/path" (v1).
  std::string groups;
  if (int fd = open("/proc/self/cgroup", O_RDONLY | O_CLOEXEC); fd >= 0) {
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
      if (n > 0) groups.append(buf, static_cast<size_t>(n));
    close(fd);
  }
  std::stringstream lines(groups);
  std::string line;
  while (std::getline(lines, line)) {
    // Only the first two colons divide the line, so a path may hold colons of its own.
    size_t a = line.find(':'), b = a == std::string::npos ? a : line.find(':', a + 1);
    if (b == std::string::npos) continue;
    std::string controllers = line.substr(a + 1, b - a - 1);
    std::string_view path = std::string_view(line).substr(b + 1);
    std::string mount;
    if (controllers.empty()) {
      // Where v1 and v2 are mounted side by side, the v2 tree lies in a subfolder; the root of a
      // v2 mount is known by its cgroup.controllers file.
      mount = IsFile("/sys/fs/cgroup/cgroup.controllers") ? "/sys/fs/cgroup"
                                                          : "/sys/fs/cgroup/unified";
    } else {
      std::stringstream list(controllers);
      std::string c;
      // Names are compared whole, so a line with only "cpuset" or "cpuacct" is passed over.
      bool has_cpu = false;
      while (std::getline(list, c, ',')) has_cpu |= c == "cpu";
      if (!has_cpu) continue;
      mount = "/sys/fs/cgroup/cpu";
    }
    unsigned quota = CgroupQuotaCpus(mount, path);
    if (quota != 0) cpus = std::min(cpus, quota);
  }
  return std::max(cpus, 1u);
}

}  // namespace kova
