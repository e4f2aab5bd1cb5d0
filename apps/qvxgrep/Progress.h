// qvxgrep --progress: how far the search has come, on standard error.
//
// On a terminal it is one live line (directories and entries visited,
// entries found, the directory being walked), redrawn in place at most ten
// times a second and cleared at the end; anything else qvxgrep writes to
// the terminal (found paths, error messages) first clears it, so the two
// never share a line. Elsewhere (a log file, a pipe) it is a plain line
// about once a second and a last one at the end.
//
// Names are outside input: control characters in them are shown as '?',
// so that a directory name cannot move the cursor or change the terminal.
// Nothing here writes to standard output.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace qvxgrep {

class Progress {
public:
  using Clock = std::chrono::steady_clock;
  enum class Style { Live, Lines };

  // Width is the terminal's, for the live line (which must not wrap, or \r
  // no longer goes back to its start). Now is the clock, replaceable for
  // tests.
  Progress(std::FILE* Out, Style S, int Width, std::function<Clock::time_point()> Now = Clock::now);
  // The style and width that suit Out: live with its width if it is a
  // terminal, else plain lines.
  static Progress For(std::FILE* Out);

  void Directory(const std::string& Dir);
  void Entry();
  void Found();

  // Before anything else is written to the same terminal: clears the live
  // line, which comes back at its next redraw.
  void Suspend();
  // At the end of the search: clears the live line, or writes the last
  // plain line.
  void Finish();

  int64_t Directories() const { return FDirectories; }
  int64_t Entries() const { return FEntries; }
  int64_t FoundCount() const { return FFound; }

private:
  void MaybeDraw();
  std::string Text() const;

  std::FILE* FOut;
  Style FStyle;
  int FWidth;
  std::function<Clock::time_point()> FNow;
  Clock::time_point FLastDraw;
  bool FDrawnOnce = false;
  bool FLineShown = false;  // a live line is on the screen
  int64_t FDirectories = 0, FEntries = 0, FFound = 0;
  std::string FCurrent;
};

}  // namespace qvxgrep
