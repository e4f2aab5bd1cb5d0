#include <qvx/engine/LineVerdicts.h>

#include <algorithm>
#include <cstring>
#include <string>

#include <qvx/platform/StreamRange.h>

namespace qvx {

namespace {

// A line up to this long is copied and searched in memory; a longer one
// through a view of the stream.
constexpr int64_t CopiedLine = int64_t(1) << 20;

}  // namespace

bool TQVXKTLineVerdicts::Holds(int64_t Line) const {
  if (Line < 1 || Line > Lines) return false;
  return std::binary_search(Flipped.begin(), Flipped.end(), Line) != Others;
}

void TQVXKTLineSearch::Configure(TQVXRefineExecuter& Executer) const {
  Executer.NearestLength = NearestLength;
  Executer.MaxHits = MaxHits;
  Executer.WholeWordsOnly = WholeWordsOnly;
  Executer.WholeLinesOnly = WholeLinesOnly;
  Executer.MatchCase = MatchCase;
  Executer.TextKind = TextKind;
}

bool QVXKTLineHolds(const TQVXKTLineSearch& Search, TStream& Line) {
  if (Search.Code.Count() == 0) return false;
  TQVXRefineExecuter Executer;
  Search.Configure(Executer);
  Executer.DecideOnly = true;
  return Executer.ExecuteCodeByStream(Search.Code, Line);
}

TQVXKTLineVerdicts QVXKTLineVerdicts(const TQVXKTLineSearch& Search, TStream& Stream, std::vector<TQVXKTHitSpan> Hits) {
  TQVXKTLineVerdicts V;
  {
    TReadOnlyMemoryStream Empty(nullptr, 0);
    V.Others = QVXKTLineHolds(Search, Empty);
  }
  std::sort(Hits.begin(), Hits.end(),
            [](const TQVXKTHitSpan& A, const TQVXKTHitSpan& B) { return A.Offset < B.Offset; });

  // One pass for the lines: where each begins and ends, and whether a hit
  // covers any of its bytes; such a line is noted and evaluated once the
  // pass has gone by (the evaluation moves the stream).
  struct TLine {
    int64_t Number, Start, Length;
  };
  std::vector<TLine> Touched;
  Stream.SetPosition(0);
  std::vector<char> Buffer(64 * 1024);
  int64_t Offset = 0, LineStart = 0, Number = 1;
  size_t Next = 0;     // the first hit not yet taken in
  int64_t Reach = -1;  // the furthest end of the hits taken in
  auto EndLine = [&](int64_t End) {
    for (; Next < Hits.size() && Hits[Next].Offset < End; ++Next)
      Reach = std::max(Reach, Hits[Next].Offset + std::max<int64_t>(Hits[Next].Length, 1));
    if (Reach > LineStart && End > LineStart) Touched.push_back({Number, LineStart, End - LineStart});
  };
  for (;;) {
    const int64_t Got = Stream.Read(Buffer.data(), static_cast<int64_t>(Buffer.size()));
    if (Got <= 0) break;
    const char* P = Buffer.data();
    const char* End = P + Got;
    while (const char* Feed = static_cast<const char*>(std::memchr(P, '\n', static_cast<size_t>(End - P)))) {
      EndLine(Offset + (Feed - Buffer.data()));
      ++Number;
      LineStart = Offset + (Feed - Buffer.data()) + 1;
      P = Feed + 1;
    }
    Offset += Got;
  }
  V.Lines = Offset > LineStart ? Number : Number - 1;
  if (Offset > LineStart) EndLine(Offset);

  std::string Copy;
  for (const TLine& L : Touched) {
    bool Holds;
    if (L.Length <= CopiedLine) {
      Copy.resize(static_cast<size_t>(L.Length));
      Stream.SetPosition(L.Start);
      Stream.ReadBuffer(Copy.data(), L.Length);
      TReadOnlyMemoryStream Line(Copy.data(), L.Length);
      Holds = QVXKTLineHolds(Search, Line);
    } else {
      TStreamRange Line(Stream, L.Start, L.Length);
      Holds = QVXKTLineHolds(Search, Line);
    }
    if (Holds != V.Others) V.Flipped.push_back(L.Number);
  }
  return V;
}

}  // namespace qvx
