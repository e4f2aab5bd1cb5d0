/*
 * Takes the CPU count from the affinity mask, then lowers it to the tightest cgroup quota found.
 * Each line of the process's cgroup list yields a path; that folder and those above it are probed
 * for quota files, and the smallest result is kept. A missing file or unreadable number counts as
 * no quota, so it never lowers the count.
 */
#include <qvx/platform/AvailableCores.h>

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace qvx {

namespace {

std::optional<std::string> ReadSmallFile(const std::string& Path) {
  std::ifstream In(Path);
  if (!In) return std::nullopt;
  std::ostringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

// Cores for Quota of every Period, rounded up; nothing for no quota.
std::optional<int> CoresOf(double Quota, double Period) {
  // The negated comparisons turn away NaN as well as zero and negatives, such as the -1 that
  // cgroup v1 uses for no quota. 150000 of every 100000 is 1.5, so 2 cores; 50000 gives 1.
  if (!(Quota > 0) || !(Period > 0)) return std::nullopt;
  return std::max(1, static_cast<int>(std::ceil(Quota / Period)));
}

// "max 100000" (none) or "150000 100000".
std::optional<int> V2Cores(const std::string& Text) {
  std::istringstream In(Text);
  std::string Quota;
  double Period = 0;
  if (!(In >> Quota >> Period) || Quota == "max") return std::nullopt;
  try {
    return CoresOf(std::stod(Quota), Period);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<int> V1Cores(const std::string& Dir) {
  const std::optional<std::string> Quota = ReadSmallFile(Dir + "/cpu.cfs_quota_us");
  const std::optional<std::string> Period = ReadSmallFile(Dir + "/cpu.cfs_period_us");
  if (!Quota || !Period) return std::nullopt;
  try {
    return CoresOf(std::stod(*Quota), std::stod(*Period));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Path and each folder above it up to "/", innermost first.
std::vector<std::string> SelfAndAbove(std::string Path) {
  // The root comes out as an empty string, since callers append each entry to a folder name:
  // "/a/b" gives "/a/b", "/a" and "", and "/" gives just "".
  std::vector<std::string> Out;
  while (!Path.empty() && Path.back() == '/') Path.pop_back();
  for (;;) {
    Out.push_back(Path);
    const size_t Slash = Path.rfind('/');
    if (Slash == std::string::npos || Path.empty()) break;
    Path.resize(Slash);
  }
  return Out;
}

void KeepLeast(std::optional<int>& Least, std::optional<int> Cores) {
  if (Cores && (!Least || *Cores < *Least)) Least = Cores;
}

}  // namespace

std::optional<int> QVXKTCgroupQuotaCores(const std::string& Root, std::string_view CgroupText) {
  std::optional<int> Least;
  std::istringstream Lines{std::string(CgroupText)};
  for (std::string Line; std::getline(Lines, Line);) {
    // hierarchy-id:controllers:path
    const size_t First = Line.find(':'), Second = First == std::string::npos ? First : Line.find(':', First + 1);
    if (Second == std::string::npos) continue;
    const std::string Controllers = Line.substr(First + 1, Second - First - 1);
    const std::string Path = Line.substr(Second + 1);
    // A v2 line reads "0::/path", with no controllers. A v1 line such as "4:cpu,cpuacct:/path"
    // falls through to the name search.
    if (Line.compare(0, First, "0") == 0 && Controllers.empty()) {
      for (const std::string& Dir : SelfAndAbove(Path))
        if (const std::optional<std::string> Max = ReadSmallFile(Root + Dir + "/cpu.max"))
          KeepLeast(Least, V2Cores(*Max));
      continue;
    }
    std::istringstream Names(Controllers);
    for (std::string Name; std::getline(Names, Name, ',');) {
      // Compared whole, so "cpuacct" and "cpuset" do not match.
      if (Name != "cpu") continue;
      for (const std::string& Dir : SelfAndAbove(Path)) KeepLeast(Least, V1Cores(Root + "/cpu" + Dir));
    }
  }
  return Least;
}

int QVXKTAvailableCores() {
  int Cores = 0;
  cpu_set_t Set;
  CPU_ZERO(&Set);
  if (::sched_getaffinity(0, sizeof(Set), &Set) == 0) Cores = CPU_COUNT(&Set);
  // Reached when the mask cannot be read; hardware_concurrency may itself answer 0, which the
  // final max raises to 1.
  if (Cores <= 0) Cores = static_cast<int>(std::thread::hardware_concurrency());
  if (const std::optional<std::string> Cgroup = ReadSmallFile("/proc/self/cgroup"))
    if (const std::optional<int> Quota = QVXKTCgroupQuotaCores("/sys/fs/cgroup", *Cgroup))
      Cores = std::min(Cores, *Quota);
  return std::max(Cores, 1);
}

}  // namespace qvx
