// The application object: the host's message pump, the queue of synchronous
// calls from other threads into the main thread, and the terminate flag.
//
// Long operations (the stream search, the directory walk) call
// ProcessMessages so that the host stays responsive. It first runs the calls
// that other threads have queued through Synchronize (only on the main
// thread, which is the only thread they may run on), then the host's pump
// hook, if one is installed; a GUI host installs a hook that services its
// event loop.
//
// A worker thread that calls Synchronize waits until the main thread has run
// the call. The main thread runs it when it next calls ProcessMessages,
// CheckSynchronize, HandleMessage or Run, or waits for a thread (TThread::
// WaitFor). A host whose event loop sleeps installs a wake hook, which the
// worker calls right after queueing, so that the loop wakes and calls
// ProcessMessages (Qt: post an event to the main thread).
//
// The main thread is the thread that loaded the library, normally the
// thread that runs main().
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace qvx {

class TApplication {
public:
  // The queued synchronous calls (on the main thread), then the host's pump
  // hook, if one is installed. On any other thread neither runs (both
  // belong to the main thread). Last, the calling thread's own hook runs,
  // if it has one (SetThreadPumpHook).
  void ProcessMessages();

  // Installs the pump hook of the calling thread (an empty function removes
  // it); answers the previous one. A worker that runs searches installs one
  // that raises when its work is cancelled, so that a long search ends
  // within one pump interval; the file search does the same on the main
  // thread while it tests a file, after the host's hook has had its say.
  static std::function<void()> SetThreadPumpHook(std::function<void()> Hook);

  // Installs the host's pump hook (an empty function removes it); answers
  // the previous one, so that a host can chain or restore it.
  std::function<void()> SetPumpHook(std::function<void()> Hook);

  // Installs the hook that a thread calls after queueing a synchronous call
  // (an empty function removes it); answers the previous one. It runs on the
  // queueing thread and must only wake the main thread's loop.
  std::function<void()> SetWakeMainThreadHook(std::function<void()> Hook);

  bool Terminated() const { return FTerminated.load(); }
  // Sets the terminate flag (for good) and wakes Run.
  void Terminate();

  // Runs Method on the main thread and returns when it has run: at once on
  // the main thread, else through the queue, waiting. An exception that
  // Method raises is raised again in the caller.
  void Synchronize(const std::function<void()>& Method);

  // Runs the queued synchronous calls (main thread only; elsewhere it does
  // nothing); true when at least one ran.
  bool CheckSynchronize();

  // One turn of a console host's loop: waits until a synchronous call is
  // queued or TimeoutMs passes, then ProcessMessages.
  void HandleMessage(uint32_t TimeoutMs = 100);

  // A console host's loop: HandleMessage until Terminated.
  void Run();

  // On the main thread, waits until Ready answers true, running the queued
  // synchronous calls in the meantime; elsewhere it only waits. Ready is
  // looked at again every few milliseconds, so a condition that turns true
  // without a signal is seen too; WakeMainThread afterwards makes it prompt.
  void WaitUntil(const std::function<bool()>& Ready);
  // Wakes whatever waits in HandleMessage, Run or WaitUntil.
  void WakeMainThread();

private:
  struct TSyncRequest {
    const std::function<void()>* Method;
    std::exception_ptr Error;
    bool Done = false;
  };

  std::function<void()> FPumpHook;
  std::atomic<bool> FTerminated{false};

  std::mutex FLock;
  std::condition_variable FQueued;  // a call was queued, or a waiter may be ready
  std::condition_variable FDone;    // a queued call has run
  std::deque<TSyncRequest*> FQueue;
  std::atomic<size_t> FQueueLength{0};  // FQueue's, for a look without the lock
  std::function<void()> FWakeHook;
};

// The process's one application object. It is never destroyed, so that a
// thread still waiting in Synchronize when the process exits finds it.
TApplication& Application();

// True on the main thread.
bool IsMainThread();

}  // namespace qvx
