#include "LineHits.h"

#include <algorithm>

#include <qvx/language/WildcardTerm.h>
#include <qvx/lines/MatchingLines.h>
#include <qvx/lines/internal/ShownLine.h>

namespace qvx {

std::vector<TQVXKTLineHit> QVXKTCountedHits(const TQVXRefineDetail& Detail, const std::vector<bool>& Counted) {
  std::vector<TQVXKTLineHit> Hits;
  const bool Known = Detail.size() == Counted.size();
  for (size_t I = 0; I < Detail.size(); ++I) {
    if (Known && !Counted[I]) continue;
    const bool Wildcard = Detail[I].Wildcard();
    // The detail says how many bytes a hit covers: under case folding a
    // plain term's occurrence need not be as long as the term. A detail
    // made without lengths gives its match text's or its term's. A regex's
    // hit may cover nothing (x* in a line without x).
    const int64_t TermLength = static_cast<int64_t>(Detail[I].Term.size());
    for (const TQVXRefineDetailPositionItem& P : Detail[I].Positions) {
      const int64_t Length = P.Length > 0 || Detail[I].Regex ? P.Length
                             : Wildcard                      ? static_cast<int64_t>(P.MatchText.size())
                                                             : TermLength;
      Hits.push_back({P.Position, Length, I});
    }
  }
  std::sort(Hits.begin(), Hits.end(), [](const TQVXKTLineHit& A, const TQVXKTLineHit& B) {
    return A.Offset != B.Offset ? A.Offset < B.Offset : A.Length > B.Length;
  });
  return Hits;
}

namespace {

// The line of the located hit H as shown (LineHits.h), read from Stream;
// whether it is the whole line.
bool TakeLine(TStream& Stream, TQVXKTLocatedHit& H) {
  const int64_t Max = QVXKTMaxShownLine, Reach = lines::Utf8Reach;
  const int64_t LineStart = H.Hit.Offset - (H.Hit.Column - 1);
  // The line's bytes from the earliest that may be shown (the hit's half a
  // bound back, or the line's start), up to a bound and a little past it.
  const int64_t From = std::max(LineStart, H.Hit.Offset - Max / 2 - Reach);
  const int64_t Want = H.Hit.Offset - From + Max + 2 * Reach;
  std::string Bytes(static_cast<size_t>(Want), '\0');
  Stream.SetPosition(From);
  int64_t Got = 0;
  while (Got < Want) {
    const int64_t N = Stream.Read(Bytes.data() + Got, Want - Got);
    if (N <= 0) break;
    Got += N;
  }
  Bytes.resize(static_cast<size_t>(Got));
  const size_t Feed = Bytes.find('\n');
  if (Feed != std::string::npos) Bytes.resize(Feed);
  const bool Ended = Got < Want || Feed != std::string::npos;
  if (Ended && !Bytes.empty() && Bytes.back() == '\r') Bytes.pop_back();
  // Whole where the line begins in what was read and fits the bound.
  if (From == LineStart && Ended && static_cast<int64_t>(Bytes.size()) <= Max) {
    H.Line = std::move(Bytes);
    H.LineColumn = 1;
    return true;
  }
  const int64_t WindowStart = std::max(LineStart, H.Hit.Offset - Max / 2);
  const std::string_view Shown = lines::ShownPart(Bytes, From, WindowStart, Max, Reach);
  H.LineColumn = From + (Shown.data() - Bytes.data()) - LineStart + 1;
  H.Line = std::string(Shown);
  return false;
}

}  // namespace

std::vector<TQVXKTLocatedHit> QVXKTLocateHits(TStream& Stream, const std::vector<TQVXKTLineHit>& Hits, bool Lines) {
  std::vector<TQVXKTLocatedHit> Located;
  Located.reserve(Hits.size());
  for (const TQVXKTLineHit& H : Hits) {
    Located.emplace_back().Hit = H;
    Located.back().Hit.Line = 1;
    Located.back().Hit.Column = 1;
  }
  if (Hits.empty()) return Located;

  Stream.SetPosition(0);
  std::vector<char> Buffer(64 * 1024);
  int64_t Offset = 0;     // of Buffer's first byte
  int64_t Line = 1;       // the line at Counted
  int64_t LineStart = 0;  // the offset of that line's first byte
  int64_t Counted = 0;    // line feeds before this offset are counted
  size_t Next = 0;        // the first hit not yet placed
  size_t Open = 0;        // hits before this one have all their bytes
  while (Open < Hits.size()) {
    const int64_t Got = Stream.Read(Buffer.data(), static_cast<int64_t>(Buffer.size()));
    if (Got <= 0) break;
    const int64_t End = Offset + Got;
    auto CountTo = [&](int64_t To) {
      for (int64_t At = Counted; At < To; ++At)
        if (Buffer[static_cast<size_t>(At - Offset)] == '\n') {
          ++Line;
          LineStart = At + 1;
        }
      Counted = To;
    };
    for (; Next < Hits.size() && Hits[Next].Offset < End; ++Next) {
      CountTo(std::max(Hits[Next].Offset, Counted));
      Located[Next].Hit.Line = Line;
      Located[Next].Hit.Column = Hits[Next].Offset - LineStart + 1;
    }
    CountTo(End);
    for (size_t J = Open; J < Next; ++J) {
      const int64_t From = std::max(Offset, Hits[J].Offset), To = std::min(End, Hits[J].Offset + Hits[J].Length);
      if (From < To) Located[J].Text.append(Buffer.data() + (From - Offset), static_cast<size_t>(To - From));
    }
    while (Open < Next && Hits[Open].Offset + Hits[Open].Length <= End) ++Open;
    Offset = End;
  }
  if (!Lines) return Located;
  bool Whole = false;  // the hit before has its whole line
  for (size_t I = 0; I < Located.size(); ++I) {
    TQVXKTLocatedHit& H = Located[I];
    // A hit in the line of the one before, where that was shown whole,
    // shares it; a cut line is cut around each hit.
    if (I > 0 && Whole && H.Hit.Line == Located[I - 1].Hit.Line) {
      H.Line = Located[I - 1].Line;
      continue;
    }
    Whole = TakeLine(Stream, H);
  }
  return Located;
}

}  // namespace qvx
