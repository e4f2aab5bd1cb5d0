// How many cores this process may use: the default for every pool of
// threads the library starts (the file search's content workers, the
// index's readers). A container, a CI runner or `taskset` grants fewer
// cores than the machine has, and threads beyond those only wait for
// each other.
//
// The count is the CPUs the process's affinity mask grants
// (sched_getaffinity), fewer where a cgroup CPU quota allows less time than
// that: cgroup v2's cpu.max, or v1's cpu.cfs_quota_us over
// cpu.cfs_period_us, of the process's own cgroup and of every cgroup above
// it, the smallest of them, rounded up to whole cores. At least 1.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qvx {

int QVXKTAvailableCores();

// The cores a cgroup CPU quota allows a process whose /proc/self/cgroup
// reads CgroupText, the cgroup file systems mounted under Root (normally
// "/sys/fs/cgroup"; v1 with its cpu controller under Root/cpu); nothing
// where no quota is set or none can be read.
std::optional<int> QVXKTCgroupQuotaCores(const std::string& Root, std::string_view CgroupText);

}  // namespace qvx
