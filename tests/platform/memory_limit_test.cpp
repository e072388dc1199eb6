// How much memory the process may use: available memory, the control group's room and the
// address-space limit, read from system files that each test writes below a folder of its own.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/memory_limit.h"
#include "platform/memory_readings.h"

namespace kova {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kMiB = 1ull << 20;

const char kMeminfo[] =
    "MemTotal:       24678064 kB\n"
    "MemFree:         1000000 kB\n"
    "MemAvailable:    2097152 kB\n"  // 2 GiB
    "Buffers:          123456 kB\n";

TEST(MemoryReadings, ProcLinesInBytes) {
  struct Case {
    const char* text;
    std::optional<uint64_t> available;
  };
  for (const Case& c : std::vector<Case>{
           {kMeminfo, 2048 * kMiB},
           {"MemAvailable: 0 kB\n", 0},
           {"MemAvailable:\t17 kB", 17 * 1024},                // no line end
           {"MemTotal: 5 kB\nMemAvailableX: 9 kB\n", std::nullopt},  // another key
           {"MemAvailable: 17\n", std::nullopt},               // no unit
           {"MemAvailable: lots kB\n", std::nullopt},
           {"MemAvailable: 99999999999999999999 kB\n", std::nullopt},  // past 64 bits
           {"MemAvailable: 18014398509481984 kB\n", std::nullopt},     // 2^54 KiB: bytes overflow
           {"", std::nullopt}})
    EXPECT_EQ(AvailableOfMeminfo(c.text), c.available) << '"' << c.text << '"';
  EXPECT_EQ(VmSizeOfStatus("Name:\tkova\nVmPeak:\t  9000 kB\nVmSize:\t    3892 kB\n"),
            3892u * 1024);
  EXPECT_EQ(VmSizeOfStatus("Name:\tkova\n"), std::nullopt);
}

TEST(MemoryReadings, RoomBelowALimit) {
  struct Case {
    const char* limit;
    const char* used;
    std::optional<uint64_t> room;
  };
  for (const Case& c : std::vector<Case>{
           {"1000\n", "400\n", 600},
           {"1000", "1000", 0},
           {"1000", "1500", 0},  // past its limit for a moment: no room, not a wrapped figure
           {"max\n", "400\n", std::nullopt},
           {"9223372036854771712\n", "76951552\n", std::nullopt},  // v1's "no limit"
           {"1000", "", 1000},  // the use unreadable: the limit still binds
           {"", "400", std::nullopt},
           {"-1", "0", std::nullopt}})
    EXPECT_EQ(RoomBelowLimit(c.limit, c.used), c.room) << c.limit << " / " << c.used;
}

// A folder standing for "/", with the system files a test gives.
class FakeRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = (fs::temp_directory_path() / ("kova_memory_" + std::to_string(getpid()))).string();
    fs::remove_all(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  void Put(const std::string& rel, const std::string& text) {
    fs::create_directories(fs::path(root_ + rel).parent_path());
    std::ofstream(root_ + rel) << text;
  }
  std::string root_;
};

TEST_F(FakeRoot, NothingReadableIsZero) {
  EXPECT_EQ(MemoryMayUseBelow(root_, UINT64_MAX), 0u);
}

TEST_F(FakeRoot, AvailableMemoryAloneWithoutLimits) {
  Put("/proc/meminfo", kMeminfo);
  Put("/proc/self/cgroup", "0::/user.slice/app\n");
  Put("/sys/fs/cgroup/cgroup.controllers", "cpu memory\n");
  Put("/sys/fs/cgroup/user.slice/app/memory.max", "max\n");
  Put("/sys/fs/cgroup/user.slice/app/memory.current", "5000000\n");
  EXPECT_EQ(MemoryMayUseBelow(root_, UINT64_MAX), 2048 * kMiB);
}

TEST_F(FakeRoot, CgroupV2LimitOfTheGroupOrAParentBinds) {
  Put("/proc/meminfo", kMeminfo);
  Put("/proc/self/cgroup", "0::/user.slice/app\n");
  Put("/sys/fs/cgroup/cgroup.controllers", "cpu memory\n");
  Put("/sys/fs/cgroup/user.slice/app/memory.max", "1073741824\n");  // 1 GiB
  Put("/sys/fs/cgroup/user.slice/app/memory.current", "104857600\n");  // 100 MiB used
  EXPECT_EQ(MemoryMayUseBelow(root_, UINT64_MAX), 924 * kMiB);
  Put("/sys/fs/cgroup/user.slice/memory.max", "629145600\n");       // 600 MiB for the slice
  Put("/sys/fs/cgroup/user.slice/memory.current", "314572800\n");   // 300 MiB of it used
  EXPECT_EQ(MemoryMayUseBelow(root_, UINT64_MAX), 300 * kMiB);
}

TEST_F(FakeRoot, CgroupV2BesideV1MountsIsUnderUnified) {
  Put("/proc/meminfo", kMeminfo);
  Put("/proc/self/cgroup", "4:memory:/\n0::/job\n");
  Put("/sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n");
  Put("/sys/fs/cgroup/memory/memory.usage_in_bytes", "4096\n");
  Put("/sys/fs/cgroup/unified/job/memory.max", "209715200\n");
  Put("/sys/fs/cgroup/unified/job/memory.current", "0\n");
  EXPECT_EQ(MemoryMayUseBelow(root_, UINT64_MAX), 200 * kMiB);
}

TEST_F(FakeRoot, CgroupV1LimitLessUsage) {
  Put("/proc/meminfo", kMeminfo);
  Put("/proc/self/cgroup", "9:name=systemd:/\n5:cpuacct,memory:/box/one\n1:cpu:/\n");
  Put("/sys/fs/cgroup/memory/box/one/memory.limit_in_bytes", "536870912\n");  // 512 MiB
  Put("/sys/fs/cgroup/memory/box/one/memory.usage_in_bytes", "134217728\n");  // 128 MiB
  Put("/sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n");
  EXPECT_EQ(MemoryMayUseBelow(root_, UINT64_MAX), 384 * kMiB);
}

TEST_F(FakeRoot, AGroupMissingBelowTheMountFallsBackToItsParents) {
  // Inside a container the group's path may name folders the container does not see.
  Put("/proc/meminfo", kMeminfo);
  Put("/proc/self/cgroup", "0::/not/here\n");
  Put("/sys/fs/cgroup/cgroup.controllers", "memory\n");
  Put("/sys/fs/cgroup/memory.max", "104857600\n");
  Put("/sys/fs/cgroup/memory.current", "0\n");
  EXPECT_EQ(MemoryMayUseBelow(root_, UINT64_MAX), 100 * kMiB);
}

TEST_F(FakeRoot, AddressSpaceLimitLessTheProcessSize) {
  Put("/proc/meminfo", kMeminfo);
  Put("/proc/self/status", "Name:\tkova\nVmSize:\t  102400 kB\n");  // 100 MiB mapped
  EXPECT_EQ(MemoryMayUseBelow(root_, 612 * kMiB), 512 * kMiB);
  EXPECT_EQ(MemoryMayUseBelow(root_, 50 * kMiB), 0u) << "mapped past the limit: no room";
  EXPECT_EQ(MemoryMayUseBelow(root_, 8192 * kMiB), 2048 * kMiB) << "available memory binds";
  fs::remove(root_ + "/proc/meminfo");
  EXPECT_EQ(MemoryMayUseBelow(root_, 612 * kMiB), 512 * kMiB) << "the limit alone";
}

TEST(MemoryLimit, ThisProcessFollowsItsAddressSpaceLimit) {
  const uint64_t unlimited = MemoryTheProcessMayUse();
  ASSERT_GT(unlimited, 0u) << "this system's memory figures were not read";
  EXPECT_GE(DefaultSurveyBudget(), 64 * kMiB);
  EXPECT_GE(DefaultSurveyBudget(), unlimited / 4);
  // A child lowers its own address-space limit to 256 MiB above its size: the figure follows.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const uint64_t size = VmSizeOfStatus([] {
      std::ifstream in("/proc/self/status");
      return std::string(std::istreambuf_iterator<char>(in), {});
    }()).value_or(0);
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = size + 256 * kMiB;
    if (size == 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
    const uint64_t may_use = MemoryTheProcessMayUse();
    // Near 256 MiB: reading the files may map a little more (a sanitizer's allocator more still).
    _exit(may_use <= 256 * kMiB && may_use >= 192 * kMiB && DefaultSurveyBudget() == 64 * kMiB
              ? 0
              : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace kova
