#include "Interrupt.h"

#include <csignal>

namespace qvxgrep {

namespace {

volatile std::sig_atomic_t gInterrupted = 0;
struct sigaction gPrevious {};

extern "C" void OnInterrupt(int) { gInterrupted = 1; }

}  // namespace

InterruptCatcher::InterruptCatcher() {
  gInterrupted = 0;
  struct sigaction Action {};
  Action.sa_handler = OnInterrupt;
  sigemptyset(&Action.sa_mask);
  // SA_RESTART: a write to a slow pipe goes on rather than failing with
  // EINTR; the flag is seen at the next event all the same.
  Action.sa_flags = SA_RESTART | SA_RESETHAND;
  sigaction(SIGINT, &Action, &gPrevious);
  // A program started with SIGINT ignored (in the background of a script,
  // under nohup) was meant not to hear it; so it stays.
  if (gPrevious.sa_handler == SIG_IGN) sigaction(SIGINT, &gPrevious, nullptr);
}

InterruptCatcher::~InterruptCatcher() { sigaction(SIGINT, &gPrevious, nullptr); }

bool InterruptCatcher::Interrupted() { return gInterrupted != 0; }

}  // namespace qvxgrep
