#include <qvx/platform/Thread.h>

#include <sys/resource.h>
#include <unistd.h>

#include <qvx/platform/Application.h>

namespace qvx {

namespace {
constexpr int kNiceOf[] = {19, 10, 5, 0, -5, -10, -20};
}

TThread::TThread(bool CreateSuspended) : FCreateSuspended(CreateSuspended) {}

TThread::~TThread() {
  if (!FThread.joinable()) return;
  if (FThread.get_id() == std::this_thread::get_id()) {
    // A FreeOnTerminate thread deleting itself.
    FThread.detach();
  } else {
    TerminateAndWait();
  }
}

void TThread::TerminateAndWait() {
  if (!FThread.joinable() || FThread.get_id() == std::this_thread::get_id()) return;
  Terminate();
  Application().WaitUntil([this] { return Finished(); });
  FThread.join();
}

void TThread::AfterConstruction() {
  if (!FCreateSuspended) Start();
}

void TThread::Start() {
  std::lock_guard Guard(FLock);
  if (FStarted) throw EThread("Cannot call Start on a running or suspended thread");
  FStarted = true;
  // The new thread takes FLock first, so it cannot look at FThread before
  // it has been assigned.
  FThread = std::thread([this] { ThreadMain(); });
}

void TThread::ThreadMain() {
  {
    std::lock_guard Guard(FLock);
    FTid = static_cast<int>(::gettid());
    if (FPriority != tpNormal) ApplyPriority();
  }
  try {
    Execute();
  } catch (...) {
    FFatalException = std::current_exception();
  }
  if (OnTerminate) {
    try {
      Synchronize([this] { OnTerminate(this); });
    } catch (...) {
      // The thread is over; there is no one to hand the error to.
    }
  }
  {
    std::lock_guard Guard(FLock);
    FTid = 0;
  }
  bool FreeSelf = FreeOnTerminate();
  FFinished.store(true);
  // After this a waiting owner may delete the object at once; a
  // FreeOnTerminate thread has no waiter and deletes itself.
  Application().WakeMainThread();
  if (FreeSelf) delete this;
}

TThreadPriority TThread::Priority() const {
  std::lock_guard Guard(FLock);
  return FPriority;
}

void TThread::SetPriority(TThreadPriority Value) {
  if (Value > tpTimeCritical) return;
  std::lock_guard Guard(FLock);
  FPriority = Value;
  ApplyPriority();
}

void TThread::ApplyPriority() {
  // Only while the thread runs: a kernel id is reused once its thread ends.
  if (FTid != 0) ::setpriority(PRIO_PROCESS, static_cast<id_t>(FTid), kNiceOf[FPriority]);
}

int32_t TThread::WaitFor() {
  if (FreeOnTerminate()) throw EThread("Cannot wait for a thread that frees itself");
  {
    std::lock_guard Guard(FLock);
    if (!FStarted) throw EThread("Cannot wait for a thread that was never started");
  }
  if (FThread.get_id() == std::this_thread::get_id()) throw EThread("A thread cannot wait for itself");
  Application().WaitUntil([this] { return Finished(); });
  if (FThread.joinable()) FThread.join();
  return FReturnValue;
}

void TThread::Synchronize(TThread*, const std::function<void()>& Method) { Application().Synchronize(Method); }

}  // namespace qvx
