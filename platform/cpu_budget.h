#pragma once
// How many CPUs this process may use: the CPUs of its affinity mask (taskset, a container's
// cpuset), capped by its control group's CPU quota (cgroup v2 cpu.max, or v1's CFS quota). Work
// that needs a CPU (stat calls on a local disk, sorting, formatting) sizes its threads by this,
// not by the machine's core count: four threads on a one-CPU quota only take turns.

#include <string>
#include <string_view>

namespace kova {

// At least 1.
unsigned UsableCpus();

// The pieces, for tests.
// CPUs in the calling thread's affinity mask; 0 when it cannot be read.
unsigned AffinityCpus();
// The quota of a cgroup v2 cpu.max text ("max 100000", "150000 100000"), in CPUs rounded up;
// 0 for no quota or a text that is not understood.
unsigned CpusOfCpuMax(std::string_view text);
// The same for cgroup v1's cpu.cfs_quota_us and cpu.cfs_period_us texts (quota -1: none).
unsigned CpusOfCfsQuota(std::string_view quota, std::string_view period);
// The tightest quota of the cgroup `cgroup` (its path as /proc/self/cgroup gives it) and of its
// parents, read below the controller's mount point `mount`; 0 when none of them has one.
unsigned CgroupQuotaCpus(const std::string& mount, std::string_view cgroup);

}  // namespace kova
