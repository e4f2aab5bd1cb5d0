#include <qvx/filesearch/internal/WakeSignal.h>

#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qvx {

namespace {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free,
              "the futex word is the atomic itself");

uint32_t* Word(std::atomic<uint32_t>& A) { return reinterpret_cast<uint32_t*>(&A); }

}  // namespace

void TQVXKTWakeSignal::Sleep(uint32_t Seen, std::chrono::microseconds Interval) {
  const auto Us = Interval.count();
  timespec Timeout{static_cast<time_t>(Us / 1000000), static_cast<long>((Us % 1000000) * 1000)};
  // Returns at once when a wake-up came after Seen; EINTR and a timeout
  // alike send the caller back to look.
  ::syscall(SYS_futex, Word(FCount), FUTEX_WAIT_PRIVATE, Seen, &Timeout, nullptr, 0);
}

void TQVXKTWakeSignal::Wake() {
  FCount.fetch_add(1);
  ::syscall(SYS_futex, Word(FCount), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

}  // namespace qvx
