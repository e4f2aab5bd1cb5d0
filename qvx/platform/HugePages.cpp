/*
 * Rounds the buffer inward to 2 MiB boundaries and gives that range to madvise, whose failure is
 * ignored.
 */
#include <qvx/platform/HugePages.h>

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace qvx {

void QVXKTAdviseHugePages(void* Buffer, size_t Size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr uintptr_t Huge = uintptr_t(2) << 20;
  if (Buffer == nullptr || Size < 2 * Huge) return;
  // For 6 MiB at address 3 MiB, From is 4 MiB and To 8 MiB.
  const uintptr_t From = (reinterpret_cast<uintptr_t>(Buffer) + Huge - 1) & ~(Huge - 1);
  const uintptr_t To = (reinterpret_cast<uintptr_t>(Buffer) + Size) & ~(Huge - 1);
  if (To > From) madvise(reinterpret_cast<void*>(From), To - From, MADV_HUGEPAGE);
#else
  (void)Buffer;
  (void)Size;
#endif
}

}  // namespace qvx
