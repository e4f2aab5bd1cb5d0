#include "Progress.h"

#include <algorithm>

#include <sys/ioctl.h>
#include <unistd.h>

namespace qvxgrep {

namespace {

constexpr auto LiveInterval = std::chrono::milliseconds(100);
constexpr auto LinesInterval = std::chrono::seconds(1);

std::string Printable(const std::string& S) {
  std::string Out = S;
  for (char& C : Out)
    if (static_cast<unsigned char>(C) < 0x20 || C == 0x7F) C = '?';
  return Out;
}

}  // namespace

Progress::Progress(std::FILE* Out, Style S, int Width, std::function<Clock::time_point()> Now)
    : FOut(Out), FStyle(S), FWidth(Width > 0 ? Width : 80), FNow(std::move(Now)) {}

Progress Progress::For(std::FILE* Out) {
  const int Fd = ::fileno(Out);
  if (Fd < 0 || !::isatty(Fd)) return Progress(Out, Style::Lines, 0);
  struct winsize Size {};
  const int Width = ::ioctl(Fd, TIOCGWINSZ, &Size) == 0 ? Size.ws_col : 0;
  return Progress(Out, Style::Live, Width);
}

void Progress::Directory(const std::string& Dir) {
  ++FDirectories;
  FCurrent = Dir;
  MaybeDraw();
}

void Progress::Entry() {
  ++FEntries;
  MaybeDraw();
}

void Progress::Found() {
  ++FFound;
  MaybeDraw();
}

std::string Progress::Text() const {
  return std::to_string(FDirectories) + " directories, " + std::to_string(FEntries) + " entries, " +
         std::to_string(FFound) + " found";
}

void Progress::MaybeDraw() {
  const Clock::time_point Now = FNow();
  const auto Interval = FStyle == Style::Live ? Clock::duration(LiveInterval) : Clock::duration(LinesInterval);
  if (FDrawnOnce && Now - FLastDraw < Interval) return;
  // The plain form waits a whole interval before its first line, so that a
  // short search writes only its last one.
  if (!FDrawnOnce && FStyle == Style::Lines) {
    FDrawnOnce = true;
    FLastDraw = Now;
    return;
  }
  FDrawnOnce = true;
  FLastDraw = Now;
  std::string Line = Text();
  if (FStyle == Style::Lines) {
    Line = "qvxgrep: " + Line + "; in " + Printable(FCurrent) + "\n";
  } else {
    // Kept one column short of the width: a line that fills it leaves the
    // cursor in the next line on some terminals. The directory is cut at
    // its start, where it is least telling.
    std::string Where = Printable(FCurrent);
    const size_t Room = static_cast<size_t>(FWidth - 1);
    Line += " ";
    if (Line.size() + Where.size() > Room) {
      const size_t Keep = Room > Line.size() + 3 ? Room - Line.size() - 3 : 0;
      size_t From = Where.size() - std::min(Keep, Where.size());
      // Not in the middle of a UTF-8 sequence.
      while (From < Where.size() && (static_cast<unsigned char>(Where[From]) & 0xC0) == 0x80) ++From;
      Where = Keep > 0 ? "..." + Where.substr(From) : "";
    }
    Line = "\r" + (Line + Where).substr(0, Room) + "\033[K";
    FLineShown = true;
  }
  std::fputs(Line.c_str(), FOut);
  std::fflush(FOut);
}

void Progress::Suspend() {
  if (!FLineShown) return;
  std::fputs("\r\033[K", FOut);
  std::fflush(FOut);
  FLineShown = false;
}

void Progress::Finish() {
  if (FStyle == Style::Live) {
    Suspend();
    return;
  }
  std::fputs(("qvxgrep: " + Text() + "\n").c_str(), FOut);
  std::fflush(FOut);
}

}  // namespace qvxgrep
