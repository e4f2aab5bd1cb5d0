#include "LineScan.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <qvx/language/WildcardTerm.h>
#include <qvx/lines/internal/ShownLine.h>
#include <qvx/runtime/CodeFold.h>

namespace qvx {

namespace {

// The terms of Code, in code order.
std::vector<std::string> TermsOf(const TSegment& Code) {
  struct TLister {
    std::vector<std::string>* Terms;
    int Term(int32_t, const std::string& Text) {
      Terms->push_back(Text);
      return 0;
    }
    int Binary(int32_t, int32_t, int, int) { return 0; }
    int Not(int32_t, int) { return 0; }
  };
  std::vector<std::string> Terms;
  QVXKTFoldCode(Code, TLister{&Terms});
  return Terms;
}

// A term that may match across a line feed, or a wildcard term of stars
// alone, which matches the empty text and is anchored at the text's start
// as at no line's.
bool CanCrossLines(const std::string& Term) {
  if (Term.find('\n') != std::string::npos) return true;
  if (!QVXKTIsWildcardTerm(Term)) return false;
  return Term.find(QVXKT_WILDCARD_ONE) != std::string::npos ||
         Term.find_first_not_of(QVXKT_WILDCARD_ANY) == std::string::npos;
}

// The line feeds in [From, To), sixteen bytes at a time.
int64_t LineFeeds(const char* From, const char* To) {
  int64_t Count = 0;
#if defined(__SSE2__)
  const __m128i Feed = _mm_set1_epi8('\n');
  for (; To - From >= 64; From += 64) {
    const auto* P = reinterpret_cast<const __m128i*>(From);
    const unsigned A = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(P), Feed)));
    const unsigned B = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(P + 1), Feed)));
    const unsigned C = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(P + 2), Feed)));
    const unsigned D = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(P + 3), Feed)));
    Count += __builtin_popcountll(uint64_t(A) | uint64_t(B) << 16 | uint64_t(C) << 32 | uint64_t(D) << 48);
  }
#endif
  for (; From < To; ++From) Count += *From == '\n';
  return Count;
}

}  // namespace

bool TQVXKTLineScan::Serves(const TSegment& Code) {
  const std::vector<std::string> Terms = TermsOf(Code);
  return std::none_of(Terms.begin(), Terms.end(), CanCrossLines);
}

// One run of whole lines (the last of the text may lack its line feed),
// searched on its own: the counted terms' cursors go from the end of each
// matching line to the next hit.
class TQVXKTLineScan::TRegion {
public:
  TRegion(TQVXKTLineScan& Scan, const char* Bytes, int64_t Size)
      : S(Scan),
        B(Bytes),
        N(Size),
        FStream(Bytes, Size),
        FReach(S.FSettings.Text == TQVXKTTextKind::Utf8 ? lines::Utf8Reach : 0) {
    for (size_t I = 0; I < S.FTerms.size(); ++I)
      if (S.FCounted[I])
        FCursors.push_back({std::make_unique<TQVXKTTermCursor>(FStream, S.FTerms[I], S.FOptions.Terms), I});
  }

  void Run() {
    int64_t X = 0;  // a line start: no counted hit lies between the last matching line and here
    while (!S.FStop && X < N) {
      int64_t Hit, Length;
      size_t Term;
      if (!NextHit(X, Hit, Length, Term)) break;
      // A count needs no line's start, nor its number.
      const bool Counting = S.FSettings.Count && !S.FNumbers;
      const auto* Before =
          Counting ? nullptr : static_cast<const char*>(::memrchr(B + X, '\n', static_cast<size_t>(Hit - X)));
      const int64_t Start = Before != nullptr ? Before - B + 1 : X;
      const auto* After = static_cast<const char*>(std::memchr(B + Hit, '\n', static_cast<size_t>(N - Hit)));
      const int64_t End = After != nullptr ? After - B : N;
      AfterContext(X, Start);
      if (S.FStop) break;
      CountTo(Start);
      BeforeContext(Start);
      if (S.FStop) break;
      ++S.FMatches;
      if (!S.FSettings.Count) Matched(Start, End, Hit, Length, Term);
      if (!S.FSettings.Count && !S.FSettings.OnlyMatching) S.FAfterLeft = S.FSettings.After;
      X = std::min(End + 1, N);
      CountTo(X);
      FShownEnd = X;
    }
    if (!S.FStop) AfterContext(X, N);
    CountTo(N);
    if (!S.FStop) KeepForContext();
    if (S.FOptions.Presence) FindPresent();
  }

private:
  struct TCursor {
    std::unique_ptr<TQVXKTTermCursor> Cursor;
    size_t Term = 0;
    int64_t Next = -2;  // its next hit at or after the last offset asked; -2: not asked yet
    int64_t Length = 0;
    bool Done = false;
  };

  // The first counted hit at or after From (the longer first where two
  // begin together); false when there is none.
  bool NextHit(int64_t From, int64_t& Hit, int64_t& Length, size_t& Term) {
    Hit = -1;
    for (TCursor& C : FCursors) {
      if (C.Done) continue;
      if (C.Next < From) {
        C.Next = C.Cursor->SkipTo(From);
        C.Length = C.Cursor->Length();
        if (C.Next < 0) {
          C.Done = true;
          continue;
        }
        if (S.FOptions.Presence) S.FPresent[C.Term] = true;
      }
      if (Hit < 0 || C.Next < Hit || (C.Next == Hit && C.Length > Length)) {
        Hit = C.Next;
        Length = C.Length;
        Term = C.Term;
      }
    }
    return Hit >= 0;
  }

  // Lines are numbered up to To, a line start.
  void CountTo(int64_t To) {
    if (S.FNumbers && To > FCounted) S.FLine += LineFeeds(B + FCounted, B + To);
    FCounted = std::max(FCounted, To);
  }

  // The line [Start, End) (End at its line feed, or the end of the text) as
  // shown; FirstHit: the offset of its first hit, or -1.
  TQVXKTLine Shown(int64_t Start, int64_t End, int64_t FirstHit) const {
    if (End > Start && B[End - 1] == '\r') --End;
    const std::string_view Bytes(B + Start, static_cast<size_t>(End - Start));
    const int64_t MaxShown = S.FSettings.MaxShown, Max = MaxShown + FReach;
    TQVXKTLine Line;
    Line.Number = S.FNumbers ? S.FLine : 0;
    Line.Start = S.FOffset + Start;
    Line.Length = End - Start;
    Line.From = Line.Start;
    Line.Bytes =
        lines::ShownPart(Bytes.substr(0, static_cast<size_t>(std::min(Line.Length, Max))), 0, 0, MaxShown, FReach);
    if (Line.Length > MaxShown && FirstHit >= 0 && FirstHit - MaxShown / 2 > Start) {
      const int64_t WindowStart = FirstHit - MaxShown / 2, WindowFrom = std::max(Start, WindowStart - FReach);
      const std::string_view Window = Bytes.substr(static_cast<size_t>(WindowFrom - Start),
                                                   static_cast<size_t>(std::min(End, WindowStart + Max) - WindowFrom));
      Line.Bytes = lines::ShownPart(Window, WindowFrom, WindowStart, MaxShown, FReach);
      Line.From = S.FOffset + WindowFrom + (Line.Bytes.data() - Window.data());
      Line.CutBefore = true;
    }
    Line.CutAfter = Line.From + static_cast<int64_t>(Line.Bytes.size()) < Line.Start + Line.Length;
    return Line;
  }

  void Show(const TQVXKTLine& Line, bool IsMatched, bool After) {
    if (S.FStop) return;
    if (S.FBreaks && (S.FLastShown < 0 || Line.Number > S.FLastShown + 1) && !S.FSink.Break()) {
      S.FStop = true;
      return;
    }
    if (!(IsMatched ? S.FSink.Matched(Line) : S.FSink.Context(Line, After))) S.FStop = true;
    S.FLastShown = Line.Number;
  }

  void Matched(int64_t Start, int64_t End, int64_t Hit, int64_t Length, size_t Term) {
    std::vector<TQVXKTLineHit>& Hits = S.FHits;
    Hits.clear();
    Hits.push_back({S.FOffset + Hit, Length, Term});
    if (S.FOptions.AllHits || S.FSettings.OnlyMatching) {
      Hits.clear();
      for (TCursor& C : FCursors) {
        while (!C.Done && C.Next >= 0 && C.Next < End) {
          Hits.push_back({S.FOffset + C.Next, C.Length, C.Term});
          C.Next = C.Cursor->Next();
          C.Length = C.Cursor->Length();
          if (C.Next < 0) C.Done = true;
        }
      }
      std::sort(Hits.begin(), Hits.end(), [](const TQVXKTLineHit& A, const TQVXKTLineHit& B) {
        return A.Offset != B.Offset ? A.Offset < B.Offset : A.Length > B.Length;
      });
    }
    const int64_t LineStart = S.FOffset + Start;
    for (TQVXKTLineHit& H : Hits) {
      H.Line = S.FNumbers ? S.FLine : 0;
      H.Column = H.Offset - LineStart + 1;
    }
    TQVXKTLine Line = Shown(Start, End, Hit);
    Line.Hits = Hits;
    if (S.FSettings.OnlyMatching) {
      S.FCaptures.resize(Hits.size());
      for (size_t I = 0; I < Hits.size(); ++I) {
        const int64_t From = Hits[I].Offset - S.FOffset, To = std::min(End, From + Hits[I].Length);
        S.FCaptures[I].assign(B + From, static_cast<size_t>(std::max<int64_t>(To - From, 0)));
      }
      Line.Bytes = {};
      Line.Captures = S.FCaptures;
      if (!S.FSink.Matched(Line)) S.FStop = true;
      return;
    }
    Show(Line, true, false);
  }

  // The lines from From (a line start) up to To that the context after the
  // last matching line still shows; none of them holds a counted hit.
  void AfterContext(int64_t From, int64_t To) {
    while (S.FAfterLeft > 0 && From < To && !S.FStop) {
      const auto* Feed = static_cast<const char*>(std::memchr(B + From, '\n', static_cast<size_t>(N - From)));
      const int64_t End = Feed != nullptr ? Feed - B : N;
      CountTo(From);
      Show(Shown(From, End, -1), false, true);
      --S.FAfterLeft;
      From = std::min(End + 1, N);
      FShownEnd = From;
    }
  }

  // The lines [First, Start) begins with, at most Limit of them, last first:
  // their starts and ends.
  std::vector<std::pair<int64_t, int64_t>> LinesBefore(int64_t Start, int64_t First, int64_t Limit) const {
    std::vector<std::pair<int64_t, int64_t>> Lines;
    int64_t End = Start - 1;  // the line feed ending the line before
    while (static_cast<int64_t>(Lines.size()) < Limit && End >= First) {
      const auto* Feed = static_cast<const char*>(::memrchr(B + First, '\n', static_cast<size_t>(End - First)));
      const int64_t LineStart = Feed != nullptr ? Feed - B + 1 : First;
      Lines.push_back({LineStart, End});
      End = LineStart - 1;
    }
    return Lines;
  }

  // The context before the matching line at Start (lines counted up to
  // it): the lines not shown yet, those kept from before this run first.
  void BeforeContext(int64_t Start) {
    const int64_t Before = S.FSettings.Before;
    if (Before <= 0 || S.FSettings.Count || S.FSettings.OnlyMatching) return;
    const int64_t First = std::max<int64_t>(FShownEnd, 0);
    const auto Lines = LinesBefore(Start, First, Before);
    if (FShownEnd < 0) {
      const size_t Room = static_cast<size_t>(Before) - Lines.size();
      const size_t Skip = S.FKept.size() > Room ? S.FKept.size() - Room : 0;
      for (size_t I = Skip; I < S.FKept.size() && !S.FStop; ++I) {
        TKept& K = S.FKept[I];
        K.Line.Bytes = K.Bytes;
        if (K.Line.Number > S.FLastShown) Show(K.Line, false, false);
      }
    }
    S.FKept.clear();
    const int64_t Line = S.FLine;
    for (size_t I = Lines.size(); I-- > 0 && !S.FStop;) {
      S.FLine = Line - static_cast<int64_t>(I) - 1;
      const TQVXKTLine Shown = this->Shown(Lines[I].first, Lines[I].second, -1);
      S.FLine = Line;
      Show(Shown, false, false);
    }
    S.FLine = Line;
  }

  // The last lines of this run that a matching line in the next may show
  // as context before it, copied.
  void KeepForContext() {
    const int64_t Before = S.FSettings.Before;
    if (Before <= 0 || S.FSettings.Count || S.FSettings.OnlyMatching) return;
    if (FShownEnd >= 0) S.FKept.clear();
    const auto Lines = LinesBefore(N, std::max<int64_t>(FShownEnd, 0), Before);
    // A run of whole lines ends with a line feed: N starts the next line.
    const int64_t Line = S.FLine;
    for (size_t I = Lines.size(); I-- > 0;) {
      S.FLine = Line - static_cast<int64_t>(I) - 1;
      TKept K{Shown(Lines[I].first, Lines[I].second, -1), {}};
      K.Bytes = K.Line.Bytes;
      K.Line.Bytes = {};
      S.FKept.push_back(std::move(K));
    }
    S.FLine = Line;
    while (static_cast<int64_t>(S.FKept.size()) > Before) S.FKept.pop_front();
  }

  void FindPresent() {
    for (size_t I = 0; I < S.FTerms.size(); ++I) {
      if (S.FPresent[I] || (S.FCounted[I] && !S.FStop)) continue;
      TQVXKTTermCursor Cursor(FStream, S.FTerms[I], S.FOptions.Terms);
      if (Cursor.Next() >= 0) S.FPresent[I] = true;
    }
  }

  TQVXKTLineScan& S;
  const char* B;
  const int64_t N;
  TReadOnlyMemoryStream FStream;
  const int64_t FReach;
  std::vector<TCursor> FCursors;
  int64_t FCounted = 0;    // lines are numbered up to here
  int64_t FShownEnd = -1;  // the end of the last line shown in this run; -1: none
};

TQVXKTLineScan::TQVXKTLineScan(const TSegment& Code, std::vector<bool> Counted, const TQVXKTLineScanOptions& Options,
                               const TQVXKTLineSettings& Settings, TQVXKTLineSink& Sink)
    : FTerms(TermsOf(Code)), FCounted(std::move(Counted)), FOptions(Options), FSettings(Settings), FSink(Sink) {
  // A detail that does not name every term counts them all, as QVXKTCountedHits has it.
  if (FCounted.size() != FTerms.size()) FCounted.assign(FTerms.size(), true);
  FBreaks = !Settings.Count && !Settings.OnlyMatching && Settings.Breaks;
  FNumbers = Options.Numbers || FBreaks ||
             (!Settings.Count && !Settings.OnlyMatching && (Settings.Before > 0 || Settings.After > 0));
  FPresent.assign(FTerms.size(), false);
}

TQVXKTLineScan::~TQVXKTLineScan() = default;

void TQVXKTLineScan::Search(const char* Bytes, int64_t Size, bool) {
  try {
    TRegion(*this, Bytes, Size).Run();
  } catch (...) {
    FStop = true;
    throw;
  }
  FOffset += Size;
}

bool TQVXKTLineScan::Feed(const char* Bytes, int64_t Size) {
  if (FStop || FFinished || Size <= 0) return !FStop;
  const auto* Last = static_cast<const char*>(::memrchr(Bytes, '\n', static_cast<size_t>(Size)));
  if (Last == nullptr) {
    FCarry.append(Bytes, static_cast<size_t>(Size));
    return true;
  }
  const char* From = Bytes;
  if (!FCarry.empty()) {
    // The line carried over ends in this block: it is searched whole, on
    // its own, and the block's own lines after it.
    const auto* First = static_cast<const char*>(std::memchr(Bytes, '\n', static_cast<size_t>(Size)));
    FCarry.append(Bytes, static_cast<size_t>(First - Bytes + 1));
    Search(FCarry.data(), static_cast<int64_t>(FCarry.size()), false);
    FCarry.clear();
    From = First + 1;
  }
  if (From <= Last && !FStop) Search(From, Last - From + 1, false);
  if (!FStop) FCarry.assign(Last + 1, static_cast<size_t>(Bytes + Size - (Last + 1)));
  return !FStop;
}

int64_t TQVXKTLineScan::Finish() {
  if (FStop || FFinished) return FMatches;
  FFinished = true;
  if (!FCarry.empty()) Search(FCarry.data(), static_cast<int64_t>(FCarry.size()), true);
  FCarry.clear();
  if (!FStop) FSink.End(FMatches);
  return FMatches;
}

int64_t QVXKTScanLines(TStream& Stream, TQVXKTLineScan& Scan) {
  if (auto* Memory = Stream.AsMemory()) {
    Scan.Feed(Memory->Memory(), Memory->Size());
    return Scan.Finish();
  }
  Stream.SetPosition(0);
  std::vector<char> Block(size_t(256) << 10);
  for (;;) {
    const int64_t Got = Stream.Read(Block.data(), static_cast<int64_t>(Block.size()));
    if (Got <= 0 || !Scan.Feed(Block.data(), Got)) break;
  }
  return Scan.Finish();
}

}  // namespace qvx
