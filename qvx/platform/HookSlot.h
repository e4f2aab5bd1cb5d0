// A replaceable process-wide function (a hook: the message dialog, the
// builder dialog), read and replaced safely from any thread. A reader gets
// a copy, so a hook replaced while it runs runs to its end.
#pragma once

#include <mutex>
#include <utility>

namespace qvx {

template <class TFunction>
class THookSlot {
public:
  TFunction Get() const {
    std::lock_guard Guard(FLock);
    return FHook;
  }
  // Installs Hook and returns the one it replaces.
  TFunction Set(TFunction Hook) {
    std::lock_guard Guard(FLock);
    std::swap(FHook, Hook);
    return Hook;
  }

private:
  mutable std::mutex FLock;
  TFunction FHook;
};

}  // namespace qvx
