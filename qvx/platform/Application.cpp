#include <qvx/platform/Application.h>

#include <thread>
#include <utility>

namespace qvx {

namespace {
// Initialised while the library loads, which is on the main thread.
const std::thread::id gMainThreadId = std::this_thread::get_id();
thread_local std::function<void()> tThreadPumpHook;
}  // namespace

bool IsMainThread() { return std::this_thread::get_id() == gMainThreadId; }

void TApplication::ProcessMessages() {
  if (!IsMainThread()) {
    if (tThreadPumpHook) tThreadPumpHook();
    return;
  }
  CheckSynchronize();
  if (FPumpHook) FPumpHook();
  if (tThreadPumpHook) tThreadPumpHook();
}

std::function<void()> TApplication::SetThreadPumpHook(std::function<void()> Hook) {
  std::swap(tThreadPumpHook, Hook);
  return Hook;
}

std::function<void()> TApplication::SetPumpHook(std::function<void()> Hook) {
  std::swap(FPumpHook, Hook);
  return Hook;
}

std::function<void()> TApplication::SetWakeMainThreadHook(std::function<void()> Hook) {
  std::lock_guard Guard(FLock);
  std::swap(FWakeHook, Hook);
  return Hook;
}

void TApplication::Terminate() {
  FTerminated.store(true);
  WakeMainThread();
}

void TApplication::WakeMainThread() {
  { std::lock_guard Guard(FLock); }
  FQueued.notify_all();
}

void TApplication::Synchronize(const std::function<void()>& Method) {
  if (IsMainThread()) {
    Method();
    return;
  }
  TSyncRequest Request{&Method, nullptr, false};
  std::function<void()> Wake;
  {
    std::lock_guard Guard(FLock);
    FQueue.push_back(&Request);
    FQueueLength.fetch_add(1, std::memory_order_release);
    Wake = FWakeHook;
  }
  FQueued.notify_all();
  if (Wake) Wake();
  std::unique_lock Guard(FLock);
  FDone.wait(Guard, [&] { return Request.Done; });
  if (Request.Error) std::rethrow_exception(Request.Error);
}

bool TApplication::CheckSynchronize() {
  if (!IsMainThread()) return false;
  bool Ran = false;
  for (;;) {
    // Searches pump all the time; an empty queue is told without the lock.
    if (FQueueLength.load(std::memory_order_acquire) == 0) return Ran;
    TSyncRequest* Request;
    {
      std::lock_guard Guard(FLock);
      if (FQueue.empty()) return Ran;
      Request = FQueue.front();
      FQueue.pop_front();
      FQueueLength.fetch_sub(1, std::memory_order_relaxed);
    }
    // The call may itself pump messages and so run later requests inside
    // this one; each is taken off the queue before it runs.
    try {
      (*Request->Method)();
    } catch (...) {
      Request->Error = std::current_exception();
    }
    {
      std::lock_guard Guard(FLock);
      Request->Done = true;
    }
    FDone.notify_all();
    Ran = true;
  }
}

void TApplication::HandleMessage(uint32_t TimeoutMs) {
  {
    std::unique_lock Guard(FLock);
    FQueued.wait_for(Guard, std::chrono::milliseconds(TimeoutMs),
                     [&] { return !FQueue.empty() || FTerminated.load(); });
  }
  ProcessMessages();
}

void TApplication::Run() {
  while (!Terminated()) HandleMessage();
}

void TApplication::WaitUntil(const std::function<bool()>& Ready) {
  bool Main = IsMainThread();
  for (;;) {
    if (Main) CheckSynchronize();
    std::unique_lock Guard(FLock);
    if (Ready()) return;
    // Ready may turn true without anyone signalling this object (a flag set
    // by another thread), so the wait also looks again every few
    // milliseconds instead of relying on a notification.
    FQueued.wait_for(Guard, std::chrono::milliseconds(5), [&] { return Ready() || (Main && !FQueue.empty()); });
    if (Ready()) return;
  }
}

TApplication& Application() {
  static TApplication* Instance = new TApplication;
  return *Instance;
}

}  // namespace qvx
