/*
 * Checks that an OrderedWork hands back results in submission order, and that stopping it still
 * yields one result for each job.
 */
#include "OrderedWork.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace qvxgrep {
namespace {

TEST(OrderedWorkTest, ResultsComeInTheOrderSubmittedWhateverOrderTheyEnd) {
  OrderedWork<int> Work(4);
  for (int I = 0; I < 50; ++I)
    Work.Submit([I](int& R) {
      // The early jobs take longest.
      std::this_thread::sleep_for(std::chrono::microseconds((50 - I) * 20));
      R = I;
    });
  // Pending counts results not yet taken, so it is 50 even if some jobs have already ended.
  EXPECT_EQ(Work.Pending(), 50u);
  for (int I = 0; I < 50; ++I) EXPECT_EQ(Work.TakeFront(), I);
  EXPECT_EQ(Work.Pending(), 0u);
  EXPECT_FALSE(Work.FrontReady());
}

TEST(OrderedWorkTest, StopAbandonsWhatHasNotStarted) {
  OrderedWork<int> Work(1);
  std::atomic<bool> Started{false}, Release{false};
  std::atomic<int> Ran{0};
  Work.Submit([&](int& R) {
    Started = true;
    while (!Release) std::this_thread::yield();
    R = 1;
    ++Ran;
  });
  for (int I = 0; I < 10; ++I)
    Work.Submit([&](int& R) {
      R = 2;
      ++Ran;
    });
  while (!Started) std::this_thread::yield();
  // Stop must return while the first job still spins, since Release is set only afterwards;
  // waiting for that job here would hang.
  Work.Stop();
  Release = true;
  EXPECT_EQ(Work.TakeFront(), 1);
  // An abandoned job still holds its place and yields 0, not 2.
  for (int I = 0; I < 10; ++I) EXPECT_EQ(Work.TakeFront(), 0);
  EXPECT_EQ(Ran, 1);
  // After Stop nothing runs.
  Work.Submit([&](int& R) { R = 3; });
  EXPECT_EQ(Work.TakeFront(), 0);
}

}  // namespace
}  // namespace qvxgrep
