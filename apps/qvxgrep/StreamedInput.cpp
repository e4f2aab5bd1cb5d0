#include "StreamedInput.h"

#include <cstring>

#include <qvx/language/CountedTerms.h>
#include <qvx/language/PresenceAnswer.h>
#include <qvx/lines/LineScan.h>
#include <qvx/platform/InputCopy.h>
#include <qvx/platform/TextEncoding.h>

#include "TextSearch.h"

namespace qvxgrep {

namespace {

constexpr const char* Utf8Mark = "\xef\xbb\xbf";

// Whether Head, the input's first bytes, may yet become a byte-order mark
// that asks for decoding, or (Whole) is one.
bool MayBeMark(std::string_view Head, bool& Whole) {
  const std::string_view Marks[] = {Utf8Mark, "\xff\xfe", "\xfe\xff"};
  Whole = false;
  bool May = false;
  for (std::string_view M : Marks) {
    const size_t N = std::min(M.size(), Head.size());
    if (Head.substr(0, N) != M.substr(0, N)) continue;
    if (Head.size() >= M.size()) Whole = true;
    May = true;
  }
  return May;
}

// Passes on all but the end of the text, which comes once the answer is
// known.
class HeldEnd : public qvx::TQVXKTLineSink {
public:
  explicit HeldEnd(qvx::TQVXKTLineSink& Sink) : FSink(Sink) {}
  bool Matched(const qvx::TQVXKTLine& Line) override { return FSink.Matched(Line); }
  bool Context(const qvx::TQVXKTLine& Line, bool After) override { return FSink.Context(Line, After); }
  bool Break() override { return FSink.Break(); }
  void End(int64_t) override {}

private:
  qvx::TQVXKTLineSink& FSink;
};

}  // namespace

std::unique_ptr<StreamedPlan> PlanStreamedInput(const FoundFileSettings& Settings, const LineSettings& Lines) {
  const ReportSettings& R = Settings.Report;
  if (Settings.Expression.empty() || R.PerLine || R.Json || R.WithoutMatch || !R.Fields.empty()) return nullptr;
  if (!Settings.Encoding.empty() && Settings.Encoding != qvx::QVXKTRawEncoding) return nullptr;
  auto Made = std::make_unique<StreamedPlan>();
  StreamedPlan& Plan = *Made;
  MatchSettings M = Settings.Match;
  M.Expression = Settings.Expression;
  TextSearcher Searcher(M);
  Searcher.Compile();
  Plan.Code.AddSegment(Searcher.Code());
  if (!qvx::QVXKTPresenceDecides(Plan.Code) || !qvx::TQVXKTLineScan::Serves(Plan.Code)) return nullptr;
  Plan.Counted = qvx::QVXKTCountedTerms(Plan.Code);
  Plan.FirstHitDecides = qvx::QVXKTAnyTermDecides(Plan.Code);
  // -v selects the lines without a hit, which only a line's own hits
  // decide; -m ends the reading early, before what occurs further on could
  // decide the answer.
  if ((R.Invert || Lines.MaxCount >= 0) && !Plan.FirstHitDecides) return nullptr;
  if (!R.Lines)
    Plan.What = StreamedPlan::Output::Answer;
  else if (Lines.Count)
    Plan.What = StreamedPlan::Output::Count;
  else if (Plan.FirstHitDecides)
    Plan.What = StreamedPlan::Output::Lines;
  else
    return nullptr;
  return Made;
}

StreamedOutcome SearchStreamedInput(int Fd, const StreamedPlan& Plan, const FoundFileSettings& Settings,
                                    const LineSettings& Lines, const std::string& Name, const LineFormat::EmitFn& Emit,
                                    bool& Groups, const std::function<bool()>& Stop) {
  StreamedOutcome Out;
  const std::string What = "standard input";
  std::vector<char> Block(size_t(256) << 10);

  // The head decides whether the text is the bytes themselves.
  std::string Head;
  bool Ended = false;
  if (Settings.Encoding.empty()) {
    bool Whole = false;
    while (!Ended && MayBeMark(Head, Whole) && !Whole) {
      if (Stop()) {
        Out.Stopped = true;
        Out.Searched = true;
        return Out;
      }
      const int64_t N = qvx::QVXKTReadInput(Fd, Block.data(), 4 - static_cast<int64_t>(Head.size()), What);
      if (N == 0) Ended = true;
      if (N > 0) Head.append(Block.data(), static_cast<size_t>(N));
    }
    if (Whole && Head.compare(0, 3, Utf8Mark) != 0) {
      Out.Head = std::move(Head);
      return Out;
    }
    if (Whole) Head.erase(0, 3);
  }
  Out.Searched = true;

  LineFormat Format(Lines, Emit, Name, Groups);
  HeldEnd Held(Format);
  const MatchSettings& M = Settings.Match;
  qvx::TQVXKTLineScanOptions Options;
  Options.Terms = {M.MatchCase, M.WholeWords, qvx::TQVXKTTextKind::Utf8, M.WholeLines};
  Options.Numbers = Lines.LineNumbers;
  Options.AllHits = Lines.Color || Lines.OnlyMatching || Lines.Stats;
  Options.Presence = !Plan.FirstHitDecides;
  qvx::TQVXKTLineSettings Scanned = SearchSettings(Lines);
  // -l and -q need the answer alone, which a count gives (-m leaves them be).
  if (Plan.What == StreamedPlan::Output::Answer) {
    Scanned.Count = true;
    Scanned.MaxCount = -1;
  }
  qvx::TQVXKTLineScan Scan(Plan.Code, Plan.Counted, Options, Scanned, Held);

  bool Fed = Scan.Feed(Head.data(), static_cast<int64_t>(Head.size()));
  while (Fed && !Ended) {
    if (Stop()) {
      Out.Stopped = true;
      break;
    }
    if (Plan.What == StreamedPlan::Output::Answer && Plan.FirstHitDecides && Scan.Matching() > 0) break;
    const int64_t N = qvx::QVXKTReadInput(Fd, Block.data(), static_cast<int64_t>(Block.size()), What);
    if (N == 0) Ended = true;
    if (N > 0) Fed = Scan.Feed(Block.data(), N);
  }
  // A scan that has reached -m's bound takes no more and is not stopped.
  if (!Fed && !Scan.Done()) Out.Stopped = true;
  if (!Out.Stopped) Scan.Finish();
  Out.Matching = Scan.Matching();
  Out.Hits = Format.Hits();
  Out.Found = Plan.FirstHitDecides ? Out.Matching > 0 : qvx::QVXKTPresenceAnswer(Plan.Code, Scan.Present());
  return Out;
}

}  // namespace qvxgrep
