// A few threads that run jobs while the caller goes on, and hand the
// results back in the order the jobs were submitted: the file search
// reads its found files again on them while its walk goes on, and prints
// each file's output as the walk found it.
//
// Submit queues a job (Add, a result made already); TakeFront waits for the oldest one and answers its
// result; FrontReady tells whether that would wait. The caller bounds the
// queue itself (Pending), taking results before it submits more. Stop
// abandons the jobs not yet started (their results stay default) and lets
// the running ones finish; the destructor stops and joins.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qvxgrep {

template <class TResult>
class OrderedWork {
public:
  explicit OrderedWork(int Threads) {
    for (int I = 0; I < Threads; ++I) FThreads.emplace_back([this] { Work(); });
  }
  ~OrderedWork() {
    Stop();
    for (std::thread& T : FThreads) T.join();
  }
  OrderedWork(const OrderedWork&) = delete;
  OrderedWork& operator=(const OrderedWork&) = delete;

  void Submit(std::function<void(TResult&)> Job) {
    auto S = std::make_shared<Slot>();
    S->Job = std::move(Job);
    {
      std::lock_guard<std::mutex> Lock(FMutex);
      FOrder.push_back(S);
      if (FStopping) {
        S->Done = true;
      } else {
        FToRun.push_back(S);
      }
    }
    FWork.notify_one();
  }

  // Queues a result made already, after the jobs submitted before it.
  void Add(TResult Result) {
    auto S = std::make_shared<Slot>();
    S->Result = std::move(Result);
    S->Done = true;
    std::lock_guard<std::mutex> Lock(FMutex);
    FOrder.push_back(std::move(S));
  }

  size_t Pending() const {
    std::lock_guard<std::mutex> Lock(FMutex);
    return FOrder.size();
  }

  bool FrontReady() const {
    std::lock_guard<std::mutex> Lock(FMutex);
    return !FOrder.empty() && FOrder.front()->Done;
  }

  // The oldest job's result; there must be one (Pending() > 0).
  TResult TakeFront() {
    std::unique_lock<std::mutex> Lock(FMutex);
    std::shared_ptr<Slot> S = FOrder.front();
    FDone.wait(Lock, [&] { return S->Done; });
    FOrder.pop_front();
    return std::move(S->Result);
  }

  void Stop() {
    {
      std::lock_guard<std::mutex> Lock(FMutex);
      FStopping = true;
      for (const std::shared_ptr<Slot>& S : FToRun) S->Done = true;
      FToRun.clear();
    }
    FWork.notify_all();
    FDone.notify_all();
  }

private:
  struct Slot {
    std::function<void(TResult&)> Job;
    TResult Result;
    bool Done = false;
  };

  void Work() {
    for (;;) {
      std::shared_ptr<Slot> S;
      {
        std::unique_lock<std::mutex> Lock(FMutex);
        FWork.wait(Lock, [&] { return FStopping || !FToRun.empty(); });
        if (FToRun.empty()) return;
        S = std::move(FToRun.front());
        FToRun.pop_front();
      }
      try {
        S->Job(S->Result);
      } catch (...) {
        // A job reports its failures in its result; one that throws
        // anyway leaves the result as far as it got.
      }
      S->Job = nullptr;
      {
        std::lock_guard<std::mutex> Lock(FMutex);
        S->Done = true;
      }
      FDone.notify_all();
    }
  }

  mutable std::mutex FMutex;
  std::condition_variable FWork, FDone;
  std::deque<std::shared_ptr<Slot>> FOrder;  // every job not yet taken, oldest first
  std::deque<std::shared_ptr<Slot>> FToRun;  // the jobs not yet started
  bool FStopping = false;
  std::vector<std::thread> FThreads;
};

}  // namespace qvxgrep
