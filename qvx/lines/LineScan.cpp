#include "LineScan.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#endif

#include <qvx/language/WildcardTerm.h>
#include <qvx/lines/internal/ShownLine.h>
#include <qvx/platform/DescriptorStream.h>
#include <qvx/platform/InputCopy.h>
#include <qvx/runtime/CodeFold.h>

namespace qvx {

namespace {

// The terms of Code, in code order, and their kinds.
std::vector<std::string> TermsOf(const TSegment& Code, std::vector<TQVXKTTermKind>* Kinds = nullptr) {
  struct TLister {
    std::vector<std::string>* Terms;
    std::vector<TQVXKTTermKind>* Kinds;
    int Term(int32_t, const std::string& Text, TQVXKTTermKind Kind) {
      Terms->push_back(Text);
      if (Kinds != nullptr) Kinds->push_back(Kind);
      return 0;
    }
    int Binary(int32_t, int32_t, int, int) { return 0; }
    int Not(int32_t, int) { return 0; }
  };
  std::vector<std::string> Terms;
  QVXKTFoldCode(Code, TLister{&Terms, Kinds});
  return Terms;
}

// A term that may match across a line feed, or a wildcard term of stars
// alone, which matches the empty text and is anchored at the text's start
// as at no line's.
bool CanCrossLines(const std::string& Term, TQVXKTTermKind Kind) {
  // A regex's matches never hold a line feed, and under RE2 nothing but the
  // text's own edges (\A, \z, ^ and $ with the m flag turned off) looks
  // past a line's; a Perl one may look behind into the line before.
  if (Kind == TQVXKTTermKind::Perl) return true;
  if (Kind == TQVXKTTermKind::Regex) {
    if (Term.find("\\A") != std::string::npos || Term.find("\\z") != std::string::npos) return true;
    for (size_t At = Term.find("(?"); At != std::string::npos; At = Term.find("(?", At + 2)) {
      const size_t End = Term.find_first_of(":)", At + 2);
      if (Term.find('-', At + 2) < End) return true;
    }
    return false;
  }
  if (Term.find('\n') != std::string::npos) return true;
  if (Kind == TQVXKTTermKind::Literal || !QVXKTIsWildcardTerm(Term)) return false;
  return Term.find(QVXKT_WILDCARD_ONE) != std::string::npos ||
         Term.find_first_not_of(QVXKT_WILDCARD_ANY) == std::string::npos;
}

#if defined(__x86_64__)
// As LineFeeds below, 32 bytes at a time, where the processor has AVX2;
// From is left where fewer than 32 bytes remain.
__attribute__((target("avx2"))) int64_t LineFeedsWide(const char*& From, const char* To) {
  int64_t Count = 0;
  const __m256i Feed = _mm256_set1_epi8('\n'), Zero = _mm256_setzero_si256();
  while (To - From >= 32) {
    __m256i Lanes = Zero;
    for (int Blocks = 0; Blocks < 255 && To - From >= 32; ++Blocks, From += 32)
      Lanes =
          _mm256_sub_epi8(Lanes, _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(From)), Feed));
    const __m256i Sums = _mm256_sad_epu8(Lanes, Zero);
    Count += _mm256_extract_epi64(Sums, 0) + _mm256_extract_epi64(Sums, 1) + _mm256_extract_epi64(Sums, 2) +
             _mm256_extract_epi64(Sums, 3);
  }
  return Count;
}
#endif

// The line feeds in [From, To), sixteen bytes at a time (32 with AVX2):
// each lane of a byte counter takes one per line feed for up to 255
// blocks, then the lanes are summed.
int64_t LineFeeds(const char* From, const char* To) {
  int64_t Count = 0;
#if defined(__x86_64__)
  static const bool Wide = __builtin_cpu_supports("avx2");
  if (Wide) Count += LineFeedsWide(From, To);
#endif
#if defined(__SSE2__)
  const __m128i Feed = _mm_set1_epi8('\n'), Zero = _mm_setzero_si128();
  while (To - From >= 16) {
    __m128i Lanes = Zero;
    for (int Blocks = 0; Blocks < 255 && To - From >= 16; ++Blocks, From += 16)
      Lanes = _mm_sub_epi8(Lanes, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(From)), Feed));
    const __m128i Sums = _mm_sad_epu8(Lanes, Zero);
    Count += _mm_cvtsi128_si32(Sums) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(Sums, Sums));
  }
#endif
  for (; From < To; ++From) Count += *From == '\n';
  return Count;
}

// A line's hits in the order the detail's give them (QVXKTCountedHits):
// by offset, the longer first where two begin together.
void SortHits(std::vector<TQVXKTLineHit>& Hits) {
  std::sort(Hits.begin(), Hits.end(), [](const TQVXKTLineHit& A, const TQVXKTLineHit& B) {
    return A.Offset != B.Offset ? A.Offset < B.Offset : A.Length > B.Length;
  });
}

// A line of Length bytes (its carriage return left out) at the text offset
// Start as shown, its first hit FirstHit bytes into it (-1: none): whole,
// or where it is longer than the bound, MaxShown bytes around that hit.
// Bytes(From, To) gives the line's bytes [From, To), valid until it is
// asked again.
template <class TBytes>
TQVXKTLine ShownLine(const TQVXKTLineScan& Scan, int64_t Start, int64_t Length, int64_t FirstHit, int64_t Reach,
                     TBytes&& Bytes) {
  const int64_t MaxShown = Scan.Settings().MaxShown, Max = MaxShown + Reach;
  TQVXKTLine Line;
  Line.Number = Scan.LineNumber();
  Line.Start = Start;
  Line.Length = Length;
  Line.From = Start;
  Line.Bytes = lines::ShownPart(Bytes(0, std::min(Length, Max)), 0, 0, MaxShown, Reach);
  if (Length > MaxShown && FirstHit >= 0 && FirstHit - MaxShown / 2 > 0) {
    const int64_t WindowStart = FirstHit - MaxShown / 2, WindowFrom = std::max<int64_t>(0, WindowStart - Reach);
    const std::string_view Window = Bytes(WindowFrom, std::min(Length, WindowStart + Max));
    Line.Bytes = lines::ShownPart(Window, WindowFrom, WindowStart, MaxShown, Reach);
    Line.From = Start + WindowFrom + (Line.Bytes.data() - Window.data());
    Line.CutBefore = true;
  }
  Line.CutAfter = Line.From + static_cast<int64_t>(Line.Bytes.size()) < Line.Start + Line.Length;
  return Line;
}

}  // namespace

bool TQVXKTLineScan::Serves(const TSegment& Code) {
  std::vector<TQVXKTTermKind> Kinds;
  const std::vector<std::string> Terms = TermsOf(Code, &Kinds);
  for (size_t I = 0; I < Terms.size(); ++I)
    if (CanCrossLines(Terms[I], Kinds[I])) return false;
  return true;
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
        FCursors.push_back(
            {std::make_unique<TQVXKTTermCursor>(FStream, S.FTerms[I], S.FOptions.Terms, S.FKinds[I]), I});
  }

  void Run() {
    if (S.FLimited) {
      Trailing(0);
      return;
    }
    if (S.FSettings.Invert) {
      RunInverted();
      return;
    }
    int64_t X = 0;  // a line start: no counted hit lies between the last matching line and here
    while (!S.FStop && X < N && !S.FLimited) {
      int64_t Hit = -1, Length = 0;
      size_t Term = 0;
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
      S.Selected();
    }
    if (S.FLimited) {
      Trailing(X);
      return;
    }
    if (!S.FStop) AfterContext(X, N);
    CountTo(N);
    if (!S.FStop) KeepForContext();
    if (S.FOptions.Presence) FindPresent();
  }

private:
  // Once the bound is reached: the lines from From that the context after
  // the last selected line shows, whatever they hold, and then nothing.
  void Trailing(int64_t From) {
    if (!S.FStop) AfterContext(From, N);
    CountTo(N);
    if (S.FAfterLeft <= 0) S.FDone = true;
  }

  // With Invert the lines without a counted hit are selected: those of each
  // gap between two matching lines one by one (nearly every line is shown),
  // the matching lines only as context. A count counts the gaps' line feeds.
  void RunInverted() {
    const bool Shows = !S.FSettings.Count && !S.FSettings.OnlyMatching;
    int64_t X = 0;
    while (!S.FStop && !S.FLimited && X < N) {
      int64_t Hit = -1, Length = 0;
      size_t Term = 0;
      const bool Any = NextHit(X, Hit, Length, Term);
      int64_t Start = N;
      if (Any) {
        const auto* Before = static_cast<const char*>(::memrchr(B + X, '\n', static_cast<size_t>(Hit - X)));
        Start = Before != nullptr ? Before - B + 1 : X;
      }
      if (Shows)
        SelectEach(X, Start);
      else
        CountGap(X, Start);
      if (!Any || S.FStop || S.FLimited) {
        X = S.FLimited ? X : Start;
        break;
      }
      const auto* After = static_cast<const char*>(std::memchr(B + Hit, '\n', static_cast<size_t>(N - Hit)));
      const int64_t End = After != nullptr ? After - B : N;
      if (Shows) {
        CountTo(Start);
        if (S.FAfterLeft > 0) {
          S.Show(Shown(Start, End, -1), false, true);
          --S.FAfterLeft;
        } else if (S.FSettings.Before > 0) {
          S.Keep(Shown(Start, End, -1));
        }
      }
      X = std::min(End + 1, N);
    }
    if (S.FLimited) {
      Trailing(FInvertedEnd);
      return;
    }
    CountTo(N);
    if (S.FOptions.Presence) FindPresent();
  }

  // The lines [From, To) (From a line start), none with a counted hit, each selected.
  void SelectEach(int64_t From, int64_t To) {
    while (From < To && !S.FStop && !S.FLimited) {
      const auto* Feed = static_cast<const char*>(std::memchr(B + From, '\n', static_cast<size_t>(To - From)));
      const int64_t End = Feed != nullptr ? Feed - B : To;
      CountTo(From);
      S.ShowKept();
      S.Show(Shown(From, End, -1), true, false);
      ++S.FMatches;
      S.FAfterLeft = S.FSettings.After;
      From = std::min(End + 1, N);
      FInvertedEnd = From;
      S.Selected();
    }
  }

  // The same, only counted: a line a line feed ends, and a last one without.
  void CountGap(int64_t From, int64_t To) {
    if (From >= To) return;
    const int64_t Lines = LineFeeds(B + From, B + To) + (B[To - 1] != '\n' ? 1 : 0);
    const int64_t Max = S.FSettings.MaxCount;
    if (Max >= 0 && S.FMatches + Lines >= Max) {
      // The bound falls in this gap: nothing after it counts.
      S.FMatches = Max;
      S.FLimited = true;
      S.FDone = true;
      return;
    }
    S.FMatches += Lines;
  }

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
    return ShownLine(S, S.FOffset + Start, End - Start, FirstHit >= 0 ? FirstHit - Start : -1, FReach,
                     [this, Start](int64_t From, int64_t To) {
                       return std::string_view(B + Start + From, static_cast<size_t>(To - From));
                     });
  }

  void Show(const TQVXKTLine& Line, bool IsMatched, bool After) { S.Show(Line, IsMatched, After); }

  void Matched(int64_t Start, int64_t End, int64_t Hit, int64_t Length, size_t Term) {
    std::vector<TQVXKTLineHit>& Hits = S.FHits;
    Hits.clear();
    Hits.push_back({S.FOffset + Hit, Length, Term});
    if (S.FOptions.AllHits || S.FSettings.OnlyMatching) {
      Hits.clear();
      for (TCursor& C : FCursors) {
        // A regex's empty hit at the line feed (^$, $) is the line's.
        while (!C.Done && C.Next >= 0 && (C.Next < End || (C.Next == End && C.Length == 0))) {
          Hits.push_back({S.FOffset + C.Next, C.Length, C.Term});
          C.Next = C.Cursor->Next();
          C.Length = C.Cursor->Length();
          if (C.Next < 0) C.Done = true;
        }
      }
      SortHits(Hits);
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
      S.Keep(Shown(Lines[I].first, Lines[I].second, -1));
    }
    S.FLine = Line;
  }

  void FindPresent() {
    for (size_t I = 0; I < S.FTerms.size(); ++I) {
      if (S.FPresent[I] || (S.FCounted[I] && !S.FStop)) continue;
      TQVXKTTermCursor Cursor(FStream, S.FTerms[I], S.FOptions.Terms, S.FKinds[I]);
      if (Cursor.Next() >= 0) S.FPresent[I] = true;
    }
  }

  TQVXKTLineScan& S;
  const char* B;
  const int64_t N;
  TReadOnlyMemoryStream FStream;
  const int64_t FReach;
  std::vector<TCursor> FCursors;
  int64_t FCounted = 0;      // lines are numbered up to here
  int64_t FShownEnd = -1;    // the end of the last line shown in this run; -1: none
  int64_t FInvertedEnd = 0;  // with Invert, the end of the last line selected
};

void TQVXKTLineScan::Show(const TQVXKTLine& Line, bool IsMatched, bool After) {
  if (FStop) return;
  if (FBreaks && (FLastShown < 0 || Line.Number > FLastShown + 1) && !FSink.Break()) {
    FStop = true;
    return;
  }
  if (!(IsMatched ? FSink.Matched(Line) : FSink.Context(Line, After))) FStop = true;
  FLastShown = Line.Number;
}

void TQVXKTLineScan::Selected() {
  if (FSettings.MaxCount >= 0 && FMatches >= FSettings.MaxCount) FLimited = true;
}

TQVXKTLineScan::TQVXKTLineScan(const TSegment& Code, std::vector<bool> Counted, const TQVXKTLineScanOptions& Options,
                               const TQVXKTLineSettings& Settings, TQVXKTLineSink& Sink)
    : FCounted(std::move(Counted)), FOptions(Options), FSettings(Settings), FSink(Sink) {
  FTerms = TermsOf(Code, &FKinds);
  FLimited = FDone = Settings.MaxCount == 0;
  // A detail that does not name every term counts them all, as QVXKTCountedHits has it.
  if (FCounted.size() != FTerms.size()) FCounted.assign(FTerms.size(), true);
  FBreaks = !Settings.Count && !Settings.OnlyMatching && Settings.Breaks;
  FNumbers = Options.Numbers || FBreaks ||
             (!Settings.Count && !Settings.OnlyMatching && (Settings.Before > 0 || Settings.After > 0));
  FPresent.assign(FTerms.size(), false);
}

TQVXKTLineScan::~TQVXKTLineScan() {
  if (FSpill >= 0) ::close(FSpill);
}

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
  if (FDone) return false;
  if (FStop || FFinished || Size <= 0) return !FStop;
  try {
    if (FSpill >= 0) {
      // The long line goes on to its line feed.
      const auto* First = static_cast<const char*>(std::memchr(Bytes, '\n', static_cast<size_t>(Size)));
      const int64_t Part = First != nullptr ? First - Bytes + 1 : Size;
      Spill(Bytes, Part);
      if (First == nullptr) return true;
      SearchSpilled();
      Bytes += Part;
      Size -= Part;
      if (Size == 0 || FStop || FDone) return !FStop && !FDone;
    }
    const auto* Last = static_cast<const char*>(::memrchr(Bytes, '\n', static_cast<size_t>(Size)));
    if (Last == nullptr) {
      if (static_cast<int64_t>(FCarry.size()) + Size > FOptions.LongLine) {
        Spill(FCarry.data(), static_cast<int64_t>(FCarry.size()));
        FCarry.clear();
        Spill(Bytes, Size);
      } else {
        FCarry.append(Bytes, static_cast<size_t>(Size));
      }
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
    if (From <= Last && !FStop && !FDone) Search(From, Last - From + 1, false);
    if (FStop || FDone) return false;
    const int64_t Tail = Bytes + Size - (Last + 1);
    if (Tail > FOptions.LongLine)
      Spill(Last + 1, Tail);
    else
      FCarry.assign(Last + 1, static_cast<size_t>(Tail));
  } catch (...) {
    FStop = true;
    throw;
  }
  return !FStop;
}

int64_t TQVXKTLineScan::Finish() {
  if (FStop || FFinished) return FMatches;
  FFinished = true;
  try {
    if (FSpill >= 0 && !FDone) SearchSpilled();
    if (!FCarry.empty() && !FDone) Search(FCarry.data(), static_cast<int64_t>(FCarry.size()), true);
  } catch (...) {
    FStop = true;
    throw;
  }
  FCarry.clear();
  if (!FStop) FSink.End(FMatches);
  return FMatches;
}

void TQVXKTLineScan::Spill(const char* Bytes, int64_t Size) {
  if (FSpill < 0) FSpill = QVXKTOpenTemporaryFile("a long line");
  QVXKTAppendToTemporary(FSpill, Bytes, static_cast<size_t>(Size), "a long line");
  FSpilled += Size;
}

void TQVXKTLineScan::Keep(TQVXKTLine Line) {
  TKept K{Line, std::string(Line.Bytes)};
  K.Line.Bytes = {};
  FKept.push_back(std::move(K));
  while (static_cast<int64_t>(FKept.size()) > FSettings.Before) FKept.pop_front();
}

void TQVXKTLineScan::ShowKept() {
  for (TKept& K : FKept) {
    if (FStop) break;
    K.Line.Bytes = K.Bytes;
    if (K.Line.Number > FLastShown) Show(K.Line, false, false);
  }
  FKept.clear();
}

// The one line spilled to a file, searched there as a run of its own.
class TQVXKTLineScan::TLongLine {
public:
  TLongLine(TQVXKTLineScan& Scan, TStream& Stream, int64_t Size)
      : S(Scan), FStream(Stream), N(Size), FReach(S.FSettings.Text == TQVXKTTextKind::Utf8 ? lines::Utf8Reach : 0) {}

  void Run() {
    const bool Feed = N > 0 && Byte(N - 1) == '\n';
    const int64_t End = Feed ? N - 1 : N;
    const int64_t Length = End > 0 && Byte(End - 1) == '\r' ? End - 1 : End;
    std::vector<TCursor> Cursors;
    int64_t Hit = -1, HitLength = 0;
    size_t HitTerm = 0;
    for (size_t I = 0; I < S.FTerms.size(); ++I) {
      if (!S.FCounted[I]) continue;
      TCursor C{std::make_unique<TQVXKTTermCursor>(FStream, S.FTerms[I], S.FOptions.Terms, S.FKinds[I]), I};
      C.Next = C.Cursor->SkipTo(0);
      C.Length = C.Cursor->Length();
      if (C.Next >= 0) {
        S.FPresent[I] = true;
        if (Hit < 0 || C.Next < Hit || (C.Next == Hit && C.Length > HitLength)) {
          Hit = C.Next;
          HitLength = C.Length;
          HitTerm = I;
        }
      }
      Cursors.push_back(std::move(C));
    }
    const bool Shows = !S.FSettings.Count && !S.FSettings.OnlyMatching;
    if (S.FLimited) {
      // Past the bound, the line is context after the last selected one, or nothing.
      if (Shows && S.FAfterLeft > 0) {
        S.Show(Shown(Length, -1), false, true);
        --S.FAfterLeft;
      }
      if (S.FAfterLeft <= 0) S.FDone = true;
    } else if (S.FSettings.Invert && Hit < 0) {
      ++S.FMatches;
      if (Shows) {
        S.ShowKept();
        S.Show(Shown(Length, -1), true, false);
        S.FAfterLeft = S.FSettings.After;
      }
      S.Selected();
    } else if (S.FSettings.Invert) {
      if (Shows && S.FAfterLeft > 0) {
        S.Show(Shown(Length, -1), false, true);
        --S.FAfterLeft;
      } else if (Shows && S.FSettings.Before > 0) {
        S.Keep(Shown(Length, -1));
      }
    } else if (Hit < 0) {
      if (Shows && S.FAfterLeft > 0) {
        S.Show(Shown(Length, -1), false, true);
        --S.FAfterLeft;
        S.FKept.clear();
      } else if (Shows && S.FSettings.Before > 0) {
        S.Keep(Shown(Length, -1));
      }
    } else {
      ++S.FMatches;
      if (!S.FSettings.Count) Matched(Cursors, Length, End, Hit, HitLength, HitTerm);
      if (Shows) S.FAfterLeft = S.FSettings.After;
      S.Selected();
    }
    if (S.FOptions.Presence)
      for (size_t I = 0; I < S.FTerms.size(); ++I)
        if (!S.FPresent[I] && !S.FCounted[I] &&
            TQVXKTTermCursor(FStream, S.FTerms[I], S.FOptions.Terms, S.FKinds[I]).Next() >= 0)
          S.FPresent[I] = true;
    if (Feed && S.FNumbers) ++S.FLine;
  }

private:
  struct TCursor {
    std::unique_ptr<TQVXKTTermCursor> Cursor;
    size_t Term = 0;
    int64_t Next = -1;
    int64_t Length = 0;
  };

  int Byte(int64_t At) {
    char C = 0;
    FStream.SetPosition(At);
    FStream.ReadBuffer(&C, 1);
    return static_cast<unsigned char>(C);
  }

  std::string_view Bytes(int64_t From, int64_t To) {
    FBytes.resize(static_cast<size_t>(To - From));
    FStream.SetPosition(From);
    FStream.ReadBuffer(FBytes.data(), To - From);
    return FBytes;
  }

  TQVXKTLine Shown(int64_t Length, int64_t FirstHit) {
    return ShownLine(S, S.FOffset, Length, FirstHit, FReach,
                     [this](int64_t From, int64_t To) { return Bytes(From, To); });
  }

  void Matched(std::vector<TCursor>& Cursors, int64_t Length, int64_t End, int64_t Hit, int64_t HitLength,
               size_t HitTerm) {
    if (!S.FSettings.OnlyMatching && S.FSettings.Before > 0) S.ShowKept();
    S.FKept.clear();
    std::vector<TQVXKTLineHit>& Hits = S.FHits;
    Hits.clear();
    if (S.FOptions.AllHits || S.FSettings.OnlyMatching) {
      for (TCursor& C : Cursors)
        for (int64_t At = C.Next; At >= 0; At = C.Cursor->Next()) Hits.push_back({At, C.Cursor->Length(), C.Term});
      SortHits(Hits);
    } else {
      Hits.push_back({Hit, HitLength, HitTerm});
    }
    for (TQVXKTLineHit& H : Hits) {
      H.Column = H.Offset + 1;
      H.Offset += S.FOffset;
      H.Line = S.LineNumber();
    }
    if (S.FSettings.OnlyMatching) {
      S.FCaptures.resize(Hits.size());
      for (size_t I = 0; I < Hits.size(); ++I) {
        const int64_t From = Hits[I].Offset - S.FOffset, To = std::min(End, From + Hits[I].Length);
        S.FCaptures[I] = To > From ? std::string(Bytes(From, To)) : std::string();
      }
      TQVXKTLine Line = Shown(Length, Hit);
      Line.Bytes = {};
      Line.Hits = Hits;
      Line.Captures = S.FCaptures;
      if (!S.FSink.Matched(Line)) S.FStop = true;
      return;
    }
    TQVXKTLine Line = Shown(Length, Hit);
    Line.Hits = Hits;
    S.Show(Line, true, false);
  }

  TQVXKTLineScan& S;
  TStream& FStream;
  const int64_t N;
  const int64_t FReach;
  std::string FBytes;
};

void TQVXKTLineScan::SearchSpilled() {
  TDescriptorStream Stream(FSpill, true, "a long line");
  FSpill = -1;
  const int64_t Size = FSpilled;
  FSpilled = 0;
  TLongLine(*this, Stream, Size).Run();
  FOffset += Size;
}

int64_t QVXKTScanLines(TStream& Stream, TQVXKTLineScan& Scan) {
  if (auto* Memory = Stream.AsMemory()) {
    Scan.Feed(Memory->Memory(), Memory->Size());
    return Scan.Finish();
  }
  Stream.SetPosition(0);
  // The thread's own, from one text to the next, so that its pages are
  // faulted in once.
  thread_local std::vector<char> Block(size_t(256) << 10);
  for (;;) {
    const int64_t Got = Stream.Read(Block.data(), static_cast<int64_t>(Block.size()));
    if (Got <= 0 || !Scan.Feed(Block.data(), Got)) break;
  }
  return Scan.Finish();
}

}  // namespace qvx
