// Ctrl-C during a file search: a clean stop instead of a killed process.
//
// While an InterruptCatcher lives, SIGINT only sets a flag; the search looks
// at it from its events and its message pump and cancels itself, so that
// every path already printed stays whole and the program can end with
// status 130. The first SIGINT also gives the signal back its default
// action: should the search not come to an event soon (one very large file
// being read), a second Ctrl-C ends the program at once. A program that
// was started with SIGINT ignored keeps ignoring it.
#pragma once

namespace qvxgrep {

class InterruptCatcher {
public:
  InterruptCatcher();
  ~InterruptCatcher();
  InterruptCatcher(const InterruptCatcher&) = delete;
  InterruptCatcher& operator=(const InterruptCatcher&) = delete;

  // True once SIGINT has arrived while this catcher lived.
  static bool Interrupted();
};

}  // namespace qvxgrep
