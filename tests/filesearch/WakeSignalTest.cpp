// The walk's sleep on one thing a worker brings about (WakeSignal.h): a
// wake-up is given only for the thing waited on, and none is lost between
// the walk's last look and its sleep, however the two threads interleave.
#include <qvx/filesearch/internal/WakeSignal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace qvx;

TEST(WakeSignal, OnlyTheThingWaitedOnWakes) {
  TQVXKTWakeSignal Signal;
  int A = 0, B = 0;
  const uint32_t Before = Signal.Seen();
  // Nobody waits: a worker's progress costs no wake-up.
  Signal.Reached(&A);
  EXPECT_EQ(Signal.Seen(), Before);
  Signal.Waiting(&A);
  Signal.Reached(&B);
  EXPECT_EQ(Signal.Seen(), Before);
  Signal.Reached(&A);
  EXPECT_NE(Signal.Seen(), Before);
  // A wake-up that came after Seen ends the sleep at once.
  Signal.Sleep(Before, std::chrono::seconds(30));
  Signal.Waiting(nullptr);
  const uint32_t After = Signal.Seen();
  Signal.Reached(&A);
  EXPECT_EQ(Signal.Seen(), After);
}

// Thousands of hand-offs, each a sleep of up to a minute: a wake-up lost to
// the race between the waiter's look and its sleep would stall the test for
// that minute, far past the few seconds the whole takes.
TEST(WakeSignal, NoWakeUpIsLostInAHandOff) {
  constexpr int kRounds = 20000;
  TQVXKTWakeSignal Signal;
  std::atomic<int> Done{0};
  std::atomic<int> Wanted{0};
  std::thread Worker([&] {
    for (int I = 1; I <= kRounds; ++I) {
      while (Wanted.load() < I) std::this_thread::yield();
      Done.store(I);
      Signal.Reached(&Done);
    }
  });
  const auto Start = std::chrono::steady_clock::now();
  for (int I = 1; I <= kRounds; ++I) {
    Signal.Waiting(&Done);
    Wanted.store(I);
    for (;;) {
      const uint32_t Seen = Signal.Seen();
      if (Done.load() >= I) break;
      Signal.Sleep(Seen, std::chrono::minutes(1));
    }
    Signal.Waiting(nullptr);
  }
  Worker.join();
  EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(50));
}

TEST(WakeSignal, WakeEndsAnySleep) {
  TQVXKTWakeSignal Signal;
  int A = 0;
  std::atomic<bool> Stop{false};
  Signal.Waiting(&A);
  std::thread Stopper([&] {
    Stop.store(true);
    Signal.Wake();
  });
  for (;;) {
    const uint32_t Seen = Signal.Seen();
    if (Stop.load()) break;
    Signal.Sleep(Seen, std::chrono::minutes(1));
  }
  Stopper.join();
  Signal.Waiting(nullptr);
}
