// The CPUs the process may use: affinity mask and control group quota.

#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/cpu_budget.h"

namespace kova {
namespace {

namespace fs = std::filesystem;

// The text is a quota and a period, and the result is their quotient rounded up: 150000 / 100000 =
// 1.5 gives 2, and 0.5 gives 1. The result 0 means no limit; it also stands for a zero quota, a
// missing period and text that is not a number.
TEST(CpuBudget, QuotaTextsInCpusRoundedUp) {
  struct Case {
    const char* text;
    unsigned cpus;
  };
  for (const Case& c : std::vector<Case>{{"max 100000", 0},
                                         {"max 100000\n", 0},
                                         {"100000 100000", 1},
                                         {"150000 100000\n", 2},
                                         {"50000 100000", 1},
                                         {"800000 100000", 8},
                                         {"0 100000", 0},
                                         {"100000", 0},
                                         {"", 0},
                                         {"lots 100000", 0}})
    EXPECT_EQ(CpusOfCpuMax(c.text), c.cpus) << '"' << c.text << '"';
  // The older form keeps the two numbers in separate files and writes -1 for no limit; 2.5 becomes
  // 3.
  EXPECT_EQ(CpusOfCfsQuota("-1\n", "100000\n"), 0u);
  EXPECT_EQ(CpusOfCfsQuota("250000\n", "100000\n"), 3u);
  EXPECT_EQ(CpusOfCfsQuota("250000", ""), 0u);
}

// A made-up control group mount in a temporary folder, named after the process id so that test
// processes running side by side do not share it.
class CgroupTree : public ::testing::Test {
 protected:
  void SetUp() override {
    mount_ = (fs::temp_directory_path() / ("kova_cgroup_" + std::to_string(getpid()))).string();
    // An earlier run that was cut short may have left a folder under the same process id.
    fs::remove_all(mount_);
    fs::create_directories(mount_ + "/app/worker");
  }
  void TearDown() override { fs::remove_all(mount_); }
  void Put(const std::string& rel, const std::string& text) { std::ofstream(mount_ + rel) << text; }
  std::string mount_;
};

TEST_F(CgroupTree, TightestQuotaOfTheGroupAndItsParents) {
  EXPECT_EQ(CgroupQuotaCpus(mount_, "/app/worker"), 0u) << "no quota files at all";
  Put("/app/worker/cpu.max", "max 100000\n");
  Put("/app/cpu.max", "300000 100000\n");
  EXPECT_EQ(CgroupQuotaCpus(mount_, "/app/worker"), 3u) << "the parent's quota binds";
  Put("/app/worker/cpu.max", "120000 100000\n");
  // 1.2 CPUs round up to 2, now tighter than the parent's 3.
  EXPECT_EQ(CgroupQuotaCpus(mount_, "/app/worker"), 2u);
  Put("/cpu.max", "100000 100000\n");  // the mount's own root, as inside a container
  EXPECT_EQ(CgroupQuotaCpus(mount_, "/app/worker/"), 1u);
  EXPECT_EQ(CgroupQuotaCpus(mount_, "/"), 1u);
}

// The group's own -1 sets no limit, so the parent's 200000 / 100000 decides.
TEST_F(CgroupTree, VersionOneQuota) {
  Put("/app/cpu.cfs_quota_us", "200000\n");
  Put("/app/cpu.cfs_period_us", "100000\n");
  Put("/app/worker/cpu.cfs_quota_us", "-1\n");
  Put("/app/worker/cpu.cfs_period_us", "100000\n");
  EXPECT_EQ(CgroupQuotaCpus(mount_, "/app/worker"), 2u);
}

TEST(CpuBudget, FollowsTheAffinityMask) {
  // Run on a thread of its own: the mask set here must not stay with the test's main thread.
  std::thread([] {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    std::vector<int> cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c)
      if (CPU_ISSET(c, &allowed)) cpus.push_back(c);
    EXPECT_EQ(AffinityCpus(), cpus.size());
    // At most, not equal: a control group quota on the machine running the test may allow fewer
    // CPUs than the mask.
    EXPECT_LE(UsableCpus(), cpus.size());
    EXPECT_GE(UsableCpus(), 1u);

    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpus[0], &one);
    // Process id 0 means the calling thread, so only this thread is narrowed.
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(AffinityCpus(), 1u);
    EXPECT_EQ(UsableCpus(), 1u);
    if (cpus.size() >= 2) {
      CPU_SET(cpus[1], &one);
      ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
      EXPECT_EQ(AffinityCpus(), 2u);
      EXPECT_LE(UsableCpus(), 2u);
    }
  }).join();
}

}  // namespace
}  // namespace kova
