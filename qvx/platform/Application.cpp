#include <qvx/platform/Application.h>

#include <utility>

namespace qvx {

void TApplication::ProcessMessages() {
  if (FPumpHook) FPumpHook();
}

std::function<void()> TApplication::SetPumpHook(std::function<void()> Hook) {
  std::swap(FPumpHook, Hook);
  return Hook;
}

TApplication& Application() {
  static TApplication Instance;
  return Instance;
}

}  // namespace qvx
