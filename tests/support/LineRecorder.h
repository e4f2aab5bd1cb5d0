// A line sink for tests that writes what a line search reports as plain
// text.
#pragma once

#include <string>

#include <qvx/lines/LineSink.h>

namespace qvx {

// Writes what the search reports as plain text: "N:LINE" for a matching
// line, "N-LINE" for context, "<" and ">" at cut ends, "[hits N:C ...]"
// after a line with hits, "--" for a break, "=N" at the end; only matching
// "N:BYTES" per capture. Stops once Limit events were taken.
class TRecorder : public TQVXKTLineSink {
public:
  std::string Out;
  int Limit = -1;

  bool Matched(const TQVXKTLine& Line) override {
    if (!Line.Captures.empty()) {
      for (const std::string& C : Line.Captures) Out += std::to_string(Line.Number) + ":" + C + "\n";
      return Take();
    }
    return Put(Line, ':');
  }
  bool Context(const TQVXKTLine& Line, bool After) override { return Put(Line, After ? '-' : '+'); }
  bool Break() override {
    Out += "--\n";
    return Take();
  }
  void End(int64_t Matching) override { Out += "=" + std::to_string(Matching) + "\n"; }

private:
  bool Take() { return Limit < 0 || --Limit > 0; }
  bool Put(const TQVXKTLine& Line, char Separator) {
    Out += std::to_string(Line.Number) + Separator + (Line.CutBefore ? "<" : "") + std::string(Line.Bytes) +
           (Line.CutAfter ? ">" : "");
    if (!Line.Hits.empty()) {
      Out += " [hits";
      for (const TQVXKTLineHit& H : Line.Hits) Out += " " + std::to_string(H.Line) + ":" + std::to_string(H.Column);
      Out += "]";
    }
    Out += "\n";
    return Take();
  }
};

}  // namespace qvx
