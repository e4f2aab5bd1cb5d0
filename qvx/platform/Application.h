// The application object: the host's message pump and the terminate flag.
//
// Long operations (the stream search, the directory walk) call
// ProcessMessages so that the host stays responsive. Without a host hook it
// does nothing; a GUI host installs a hook that services its event loop.
// Calls come from the thread that owns the components.
#pragma once

#include <atomic>
#include <functional>

namespace qvx {

class TApplication {
public:
  // Runs the host's pump hook, if one is installed.
  void ProcessMessages();

  // Installs the host's pump hook (an empty function removes it); answers
  // the previous one, so that a host can chain or restore it.
  std::function<void()> SetPumpHook(std::function<void()> Hook);

  bool Terminated() const { return FTerminated.load(); }
  void Terminate() { FTerminated.store(true); }

private:
  std::function<void()> FPumpHook;
  std::atomic<bool> FTerminated{false};
};

// The process's one application object.
TApplication& Application();

}  // namespace qvx
