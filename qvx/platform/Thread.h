// TThread: the framework's thread class over std::thread.
//
// A subclass overrides Execute, which runs on the new thread, and uses
// Synchronize to have the main thread run a call while the thread waits
// (see Application.h). Terminate only sets the terminated mark; Execute
// looks at Terminated and ends itself. Execute runs even when the mark was
// set before the thread began, so that a thread whose work includes
// reporting its own cancellation (the file search's worker) always does.
//
// Starting: C++ builds a subclass after its base, so the thread must not run
// Execute before the most derived constructor has finished. A subclass
// therefore calls AfterConstruction as the last statement of its
// constructor; that starts the thread unless it was created suspended, in
// which case Start does it later.
//
// Ending: after Execute (and OnTerminate, which runs on the main thread
// through Synchronize), a thread marked FreeOnTerminate deletes itself on
// its own thread; it must not be deleted or waited for by anyone else. Any
// other thread object is deleted by its owner. C++ takes a subclass apart
// before its base, so a subclass whose thread may still be running when it
// is deleted calls TerminateAndWait first in its own destructor; the base
// destructor does the same, but by then the subclass's members are gone.
//
// An exception that escapes Execute ends the thread and is kept as
// FatalException.
//
// Priority: seven steps, mapped onto the thread's nice value (idle 19,
// lowest 10, lower 5, normal 0, higher -5, highest -10, time-critical -20)
// while the thread runs. The system may refuse a raise (an unprivileged
// process may not lower its nice value, not even back to 0); the requested
// step is kept and reported by Priority all the same.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include <qvx/platform/Exceptions.h>
#include <qvx/platform/Object.h>

namespace qvx {

enum TThreadPriority : uint8_t { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

class EThread : public Exception {
  using Exception::Exception;
};

class TThread : public TObject {
public:
  explicit TThread(bool CreateSuspended);
  ~TThread() override;
  std::string ClassName() const override { return "TThread"; }

  // Starts a thread created suspended; EThread when it already runs.
  void Start();
  void Terminate() { FTerminated.store(true); }
  bool Terminated() const { return FTerminated.load(); }
  bool Finished() const { return FFinished.load(); }
  bool Suspended() const { return !FStarted; }

  bool FreeOnTerminate() const { return FFreeOnTerminate.load(); }
  void SetFreeOnTerminate(bool Value) { FFreeOnTerminate.store(Value); }

  TThreadPriority Priority() const;
  void SetPriority(TThreadPriority Value);

  // Waits until Execute has ended (running the queued synchronous calls
  // meanwhile when called on the main thread) and answers ReturnValue.
  // EThread for a FreeOnTerminate thread, for a thread never started, and
  // on the thread itself.
  int32_t WaitFor();

  std::exception_ptr FatalException() const { return FFatalException; }
  int32_t ReturnValue() const { return FReturnValue; }

  // Raised on the main thread after Execute, with the thread as sender.
  TNotifyEvent OnTerminate;

  // Runs Method on the main thread; Thread may be nullptr.
  static void Synchronize(TThread* Thread, const std::function<void()>& Method);

protected:
  virtual void Execute() = 0;
  void Synchronize(const std::function<void()>& Method) { Synchronize(this, Method); }
  void SetReturnValue(int32_t Value) { FReturnValue = Value; }
  void AfterConstruction();
  // Marks the thread terminated and waits until it has ended (running the
  // queued synchronous calls meanwhile on the main thread); nothing for a
  // thread that never started, and nothing on the thread itself.
  void TerminateAndWait();

private:
  void ThreadMain();
  void ApplyPriority();  // with FLock held

  std::thread FThread;
  mutable std::mutex FLock;
  bool FCreateSuspended;
  bool FStarted = false;
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FFinished{false};
  std::atomic<bool> FFreeOnTerminate{false};
  TThreadPriority FPriority = tpNormal;
  int FTid = 0;  // the kernel's id while the thread runs, else 0
  std::exception_ptr FFatalException;
  int32_t FReturnValue = 0;
};

}  // namespace qvx
