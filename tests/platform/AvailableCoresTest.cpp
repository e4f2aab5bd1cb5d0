// The cores a process may use: its affinity mask, and the cgroup CPU quotas
// above it, read from a cgroup tree laid out in a temporary folder.
#include <qvx/platform/AvailableCores.h>

#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace qvx;

namespace {

class CgroupTree : public ::testing::Test {
protected:
  void SetUp() override {
    Root = std::filesystem::temp_directory_path() / ("qvx-cgroup-" + std::to_string(::getpid()) + "-" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(Root);
  }
  void TearDown() override { std::filesystem::remove_all(Root); }
  void Put(const std::string& Rel, const std::string& Text) {
    const std::filesystem::path P = Root / Rel;
    std::filesystem::create_directories(P.parent_path());
    std::ofstream(P) << Text;
  }
  std::filesystem::path Root;
};

}  // namespace

TEST_F(CgroupTree, QuotasOfTheOwnCgroupAndThoseAboveItLimitTheCores) {
  const struct {
    const char* Cgroup;
    std::vector<std::pair<const char*, const char*>> Files;
    std::optional<int> Cores;
  } Cases[] = {
      // cgroup v2: "max" is no quota; a fraction of a core is one core.
      {"0::/a/b\n", {{"a/b/cpu.max", "max 100000\n"}}, std::nullopt},
      {"0::/a/b\n", {{"a/b/cpu.max", "150000 100000\n"}}, 2},
      {"0::/a/b\n", {{"a/b/cpu.max", "20000 100000\n"}}, 1},
      {"0::/a/b\n", {{"a/b/cpu.max", "max 100000\n"}, {"a/cpu.max", "300000 100000\n"}}, 3},
      {"0::/a/b\n", {{"a/b/cpu.max", "800000 100000\n"}, {"a/cpu.max", "400000 100000\n"}}, 4},
      {"0::/\n", {}, std::nullopt},
      // cgroup v1, its cpu controller mounted under cpu/: -1 is no quota.
      {"4:memory:/x\n2:cpu,cpuacct:/k/p\n",
       {{"cpu/k/p/cpu.cfs_quota_us", "-1\n"}, {"cpu/k/p/cpu.cfs_period_us", "100000\n"}},
       std::nullopt},
      {"2:cpu,cpuacct:/k/p\n",
       {{"cpu/k/p/cpu.cfs_quota_us", "200000\n"}, {"cpu/k/p/cpu.cfs_period_us", "100000\n"}},
       2},
      // Unreadable or malformed files say nothing.
      {"0::/a\n", {{"a/cpu.max", "lots\n"}}, std::nullopt},
      {"garbage\n", {}, std::nullopt},
  };
  for (const auto& C : Cases) {
    std::filesystem::remove_all(Root);
    std::filesystem::create_directories(Root);
    for (const auto& [Rel, Text] : C.Files) Put(Rel, Text);
    EXPECT_EQ(QVXKTCgroupQuotaCores(Root.string(), C.Cgroup), C.Cores) << C.Cgroup;
  }
}

// The mask is the calling thread's: narrowed to one CPU, one core.
TEST(AvailableCores, FollowsTheAffinityMask) {
  cpu_set_t Was;
  ASSERT_EQ(::sched_getaffinity(0, sizeof(Was), &Was), 0);
  const int Granted = CPU_COUNT(&Was);
  EXPECT_GE(QVXKTAvailableCores(), 1);
  EXPECT_LE(QVXKTAvailableCores(), Granted);
  int First = 0;
  while (!CPU_ISSET(First, &Was)) ++First;
  cpu_set_t One;
  CPU_ZERO(&One);
  CPU_SET(First, &One);
  ASSERT_EQ(::sched_setaffinity(0, sizeof(One), &One), 0);
  EXPECT_EQ(QVXKTAvailableCores(), 1);
  ASSERT_EQ(::sched_setaffinity(0, sizeof(Was), &Was), 0);
}
