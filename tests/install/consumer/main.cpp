// A program outside the project that links the installed library through
// the umbrella header, which compiles only when every header it includes
// is installed. It prints the matching lines of a text with their numbers
// and a line of context around them, as an application on the library
// would, and checks what it printed.
#include <cstdio>
#include <string>
#include <vector>

#include <qvx/qvx.h>

namespace {

// "N:LINE" for a matching line, "N-LINE" around it, "--" between groups.
class TPrinter : public qvx::TQVXKTLineSink {
public:
  std::string Out;
  bool Matched(const qvx::TQVXKTLine& Line) override { return Put(Line, ':'); }
  bool Context(const qvx::TQVXKTLine& Line, bool) override { return Put(Line, '-'); }
  bool Break() override {
    if (!Out.empty()) Out += "--\n";
    return true;
  }
  void End(int64_t Matching) override { Out += std::to_string(Matching) + " matching\n"; }

private:
  bool Put(const qvx::TQVXKTLine& Line, char Separator) {
    Out += std::to_string(Line.Number) + Separator + std::string(Line.Bytes);
    for (const qvx::TQVXKTLineHit& Hit : Line.Hits) Out += " @" + std::to_string(Hit.Column);
    Out += "\n";
    return true;
  }
};

}  // namespace

int main() {
  qvx::TSegment Segment;
  Segment.AddCodes({qvx::TCodeValue(0), qvx::TCodeValue(std::string("CAT"))});
  if (Segment.Count() != 2) return 1;

  const std::string Text = "one fox\ntwo\nthree\nfour\nfive\nsix fox fox\nseven\n";
  qvx::TQVXRefine Refine(nullptr);
  if (!Refine.ParseTemplate("fox AND NOT dog")) return 1;
  const qvx::TQVXKTLineQuery Query(*Refine.Code(), *Refine.Code(), false, {});
  qvx::TReadOnlyMemoryStream Stream(Text.data(), static_cast<int64_t>(Text.size()));
  qvx::TQVXKTTextHits Found = Query.Search(Stream);
  qvx::TQVXKTLineSettings Settings;
  Settings.Before = Settings.After = 1;
  Settings.Breaks = true;
  TPrinter Printer;
  qvx::QVXKTMatchingLines(Stream, Found.Hits, Settings, Printer);
  std::fputs(Printer.Out.c_str(), stdout);
  return Printer.Out == "1:one fox @5\n2-two\n--\n5-five\n6:six fox fox @5 @9\n7-seven\n2 matching\n" ? 0 : 1;
}
