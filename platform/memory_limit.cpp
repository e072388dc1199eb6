#include "platform/memory_limit.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "platform/memory_readings.h"

namespace kova {

namespace {

constexpr uint64_t kKiB = 1024;
constexpr uint64_t kMinimumBudget = 64ull << 20;
// cgroup v1 writes "no limit" as the largest page count it holds, in bytes (2^63 less a page);
// no machine has a quarter of that.
constexpr uint64_t kNoV1Limit = 1ull << 62;

// A small system file whole (at most 64 KiB, which /proc's texts never reach); empty when it
// cannot be read. Plain calls: this may run where descriptors are short.
std::string ReadSystemFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  char buf[4096];
  while (text.size() < 64 * kKiB) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return text;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  return text;
}

std::optional<uint64_t> WholeNumber(std::string_view text) {
  text = Trimmed(text);
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// The value of the line "<key>: <number> kB" of a /proc text, in bytes.
std::optional<uint64_t> KibLine(std::string_view text, std::string_view key) {
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (line.size() <= key.size() || line.substr(0, key.size()) != key ||
        line[key.size()] != ':')
      continue;
    std::string_view value = Trimmed(line.substr(key.size() + 1));
    if (value.size() < 3 || value.substr(value.size() - 3) != " kB") return std::nullopt;
    std::optional<uint64_t> kib = WholeNumber(value.substr(0, value.size() - 3));
    if (!kib || *kib > UINT64_MAX / kKiB) return std::nullopt;
    return *kib * kKiB;
  }
  return std::nullopt;
}

void TakeLeast(std::optional<uint64_t>& least, std::optional<uint64_t> value) {
  if (value && (!least || *value < *least)) least = value;
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The least room of the group `group` below `mount` and of its parents up to the mount's root.
std::optional<uint64_t> RoomUpFrom(const std::string& mount, std::string_view group,
                                   const char* limit_file, const char* used_file) {
  std::optional<uint64_t> least;
  std::string rel(group);
  for (;;) {
    while (!rel.empty() && rel.back() == '/') rel.pop_back();
    const std::string dir = mount + rel + "/";
    TakeLeast(least, RoomBelowLimit(ReadSystemFile(dir + limit_file),
                                    ReadSystemFile(dir + used_file)));
    if (rel.empty()) break;
    rel.erase(rel.rfind('/'));  // up to the parent
  }
  return least;
}

}  // namespace

std::optional<uint64_t> AvailableOfMeminfo(std::string_view meminfo) {
  return KibLine(meminfo, "MemAvailable");
}

std::optional<uint64_t> VmSizeOfStatus(std::string_view status) {
  return KibLine(status, "VmSize");
}

std::optional<uint64_t> RoomBelowLimit(std::string_view limit, std::string_view used) {
  std::optional<uint64_t> l = WholeNumber(limit);  // "max" is none
  if (!l || *l >= kNoV1Limit) return std::nullopt;
  // A use that cannot be read leaves the whole limit: the limit still binds.
  const uint64_t u = WholeNumber(used).value_or(0);
  return *l > u ? *l - u : 0;
}

std::optional<uint64_t> CgroupRoom(const std::string& root, std::string_view self_cgroup) {
  const std::string mounts = root + "/sys/fs/cgroup";
  std::optional<uint64_t> least;
  // Lines "0::/path" (v2) or "N:memory:/path" (v1, the controllers separated by commas).
  size_t at = 0;
  while (at < self_cgroup.size()) {
    size_t end = self_cgroup.find('\n', at);
    if (end == std::string_view::npos) end = self_cgroup.size();
    std::string_view line = self_cgroup.substr(at, end - at);
    at = end + 1;
    size_t a = line.find(':');
    size_t b = a == std::string_view::npos ? a : line.find(':', a + 1);
    if (b == std::string_view::npos) continue;
    std::string_view controllers = line.substr(a + 1, b - a - 1);
    std::string_view group = line.substr(b + 1);
    if (controllers.empty()) {
      // The unified hierarchy at the top of the mounts, or beside the v1 ones.
      const std::string mount =
          Exists(mounts + "/cgroup.controllers") ? mounts : mounts + "/unified";
      TakeLeast(least, RoomUpFrom(mount, group, "memory.max", "memory.current"));
      continue;
    }
    bool memory = false;
    for (size_t from = 0; from <= controllers.size();) {
      size_t comma = std::min(controllers.find(',', from), controllers.size());
      memory |= controllers.substr(from, comma - from) == "memory";
      from = comma + 1;
    }
    if (memory)
      TakeLeast(least, RoomUpFrom(mounts + "/memory", group, "memory.limit_in_bytes",
                                  "memory.usage_in_bytes"));
  }
  return least;
}

uint64_t MemoryMayUseBelow(const std::string& root, uint64_t address_limit) {
  std::optional<uint64_t> least = AvailableOfMeminfo(ReadSystemFile(root + "/proc/meminfo"));
  TakeLeast(least, CgroupRoom(root, ReadSystemFile(root + "/proc/self/cgroup")));
  if (address_limit != UINT64_MAX) {
    // Address space, not memory: every mapping counts, touched or not. A size that cannot be
    // read leaves the whole limit.
    const uint64_t size =
        VmSizeOfStatus(ReadSystemFile(root + "/proc/self/status")).value_or(0);
    TakeLeast(least, address_limit > size ? address_limit - size : 0);
  }
  return least.value_or(0);
}

uint64_t MemoryTheProcessMayUse() {
  rlimit limit{};
  uint64_t address_limit = UINT64_MAX;
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    address_limit = static_cast<uint64_t>(limit.rlim_cur);
  return MemoryMayUseBelow("", address_limit);
}

uint64_t DefaultSurveyBudget() { return std::max(MemoryTheProcessMayUse() / 4, kMinimumBudget); }

}  // namespace kova
