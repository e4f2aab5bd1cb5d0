// The search's sleep on one thing a pool's thread will bring about (an
// entry examined or tested, a directory's records made), and the wake-up
// that thread gives it, without a lock between them.
//
// The walk ahead (WalkAhead.h) finishes tens of thousands of tests a
// second, and the search sleeps on the next one it needs now and then.
// With a mutex and a condition variable, every worker that finished a
// test the search was waiting on took the lock the sleeping search and the
// other workers took too, and the lock's own futex calls came on top of
// the wake-up. Here the search says what it waits for (Waiting), and a
// worker that brings that about bumps a counter and wakes it through the
// counter's futex: one system call on each side, and none at all while
// the search is not asleep on that very thing.
//
// Ordering: the search publishes what it waits for before it looks at the
// thing once more, and a worker makes its progress visible before it looks
// at what the search waits for (both sequentially consistent), so one of
// the two always sees the other: the search does not sleep through a
// wake-up meant for it. Sleeps are bounded (the caller's interval), so the
// caller also gets its turn to service the messages.
//
// One file of the unit QVXSearchFileGrep (QVXSearchFileGrep.h includes it).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace qvx {

class TQVXKTWakeSignal {
public:
  // The search's side: what it waits for (nullptr: nothing) and the count
  // of wake-ups to sleep on, read before it looks at the thing again.
  void Waiting(const void* For) { FFor.store(For); }
  uint32_t Seen() const { return FCount.load(); }
  // Sleeps until a wake-up after Seen, or for at most Interval.
  void Sleep(uint32_t Seen, std::chrono::microseconds Interval);

  // A pool's side, once its progress on What is visible: wakes the search
  // if it waits for What.
  void Reached(const void* What) {
    if (FFor.load() == What) Wake();
  }
  // Wakes the search whatever it waits for (the pool stops).
  void Wake();

private:
  std::atomic<const void*> FFor{nullptr};
  std::atomic<uint32_t> FCount{0};
};

}  // namespace qvx
