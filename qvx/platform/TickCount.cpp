/*
 * Cuts the steady clock's millisecond count to 32 bits, which wraps about every 49.7 days.
 */
#include <qvx/platform/TickCount.h>

#include <chrono>

namespace qvx {

uint32_t GetTickCount() {
  auto Now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(Now).count());
}

}  // namespace qvx
