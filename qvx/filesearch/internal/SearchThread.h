// TQVXSSearchThread: the worker of a threaded file search.
//
// It does not search. Its Execute asks the main thread, through one
// Synchronize, to run the whole search (StartGrep) and waits until it has
// run; so the search, its events and every change to the component happen
// on the main thread, started from its message loop, while Execute of the
// component has long returned. It frees itself when Execute ends.
//
// The component may be destroyed while the worker still waits: the
// component then clears FGrep, and the shared life mark tells every worker
// of it (also one the component no longer refers to) that there is nothing
// to start.
//
// One file of the unit QVXSearchFileGrep (QVXSearchFileGrep.h includes it).
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include <qvx/platform/Thread.h>

namespace qvx {

class TQVXSearchFileGrep;

// Shared between a component and its workers; Alive turns false when the
// component's destructor begins. Read and written on the main thread only.
struct TQVXKTLifeMark {
  bool Alive = true;
};

class TQVXSSearchThread : public TThread {
public:
  TQVXSSearchThread(TQVXSearchFileGrep* Grep, bool CreateSuspended);
  ~TQVXSSearchThread() override;
  std::string ClassName() const override { return "TQVXSSearchThread"; }

  // From the walk (on the main thread): adds FileName to the component's
  // found list through a synchronous call, which on the main thread runs at
  // once.
  void SyncAddFound(const std::string& FileName);

protected:
  void Execute() override;

private:
  friend class TQVXSearchFileGrep;
  void StartGrep();
  void SAddF();

  std::atomic<TQVXSearchFileGrep*> FGrep;
  std::shared_ptr<TQVXKTLifeMark> FLife;
  std::string FFoundName;
};

}  // namespace qvx
