#include "MatchingLines.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>

#include <qvx/lines/internal/ShownLine.h>

namespace qvx {

namespace {

// One line as it is read: its first MaxShown bytes, and where its first
// hit lies far into it, MaxShown bytes around that hit; in UTF-8 text each
// with the few bytes either side that decide where a character begins.
struct TLineState {
  int64_t Start = 0;
  int64_t Number = 1;
  int64_t Length = 0;
  std::string Head;
  int64_t WindowStart = -1;  // -1: no window
  int64_t WindowFrom = -1;   // the offset of Window's first byte
  std::string Window;
  size_t FirstHit = 0;                // the hits from here up to Scanned lie in this line
  std::vector<std::string> Captures;  // only matching: each hit's bytes
  char Last = 0;                      // the line's last byte
};

// A line kept for the context before a matching one, as it would be shown.
struct TKeptLine {
  TQVXKTLine Line;
  std::string Bytes;
  size_t FirstHit = 0, EndHit = 0;
};

class TLineReading {
public:
  TLineReading(std::vector<TQVXKTLineHit>& Hits, const TQVXKTLineSettings& Settings, TQVXKTLineSink& Sink,
               const TQVXKTLineVerdicts* Verdicts)
      : FHits(Hits),
        FSettings(Settings),
        FSink(Sink),
        FVerdicts(Verdicts),
        FBreaks(!Settings.Count && !Settings.OnlyMatching && Settings.Breaks),
        FReach(Settings.Text == TQVXKTTextKind::Utf8 ? lines::Utf8Reach : 0) {}

  int64_t Run(TStream& Stream) {
    if (FSettings.MaxCount == 0) {
      FSink.End(0);
      return 0;
    }
    Stream.SetPosition(0);
    std::vector<char> Buffer(64 * 1024);
    int64_t Offset = 0;
    BeginLine(0);
    while (!FStop && !FRest) {
      const int64_t Got = Stream.Read(Buffer.data(), static_cast<int64_t>(Buffer.size()));
      if (Got <= 0) break;
      const char* P = Buffer.data();
      const char* End = P + Got;
      while (P < End && !FStop && !FRest) {
        if (Offset == L.Start && PassesOver()) {
          if (FScanned >= FHits.size()) {
            FRest = true;
            break;
          }
          const int64_t ToHit = FHits[FScanned].Offset - Offset;
          const auto* Last =
              static_cast<const char*>(::memrchr(P, '\n', static_cast<size_t>(std::min<int64_t>(End - P, ToHit))));
          if (Last != nullptr) {
            const char* Next = Last + 1;
            L.Number += std::count(P, Next, '\n');
            Offset += Next - P;
            P = Next;
            BeginLine(Offset);
            continue;
          }
        }
        const char* Feed = static_cast<const char*>(std::memchr(P, '\n', static_cast<size_t>(End - P)));
        const char* SegmentEnd = Feed != nullptr ? Feed : End;
        Append(Offset, P, SegmentEnd - P);
        Offset += SegmentEnd - P;
        P = SegmentEnd;
        if (Feed != nullptr) {
          TakeEmptyHitsAt(Offset);
          EndLine();
          ++P;
          ++Offset;
          // A hit that begins on the line feed itself is passed over.
          while (FScanned < FHits.size() && FHits[FScanned].Offset < Offset) ++FScanned;
          ++L.Number;
          BeginLine(Offset);
        }
      }
    }
    if (!FStop && !FRest && L.Length > 0) {
      TakeEmptyHitsAt(Offset);
      EndLine();
    }
    if (!FStop) FSink.End(FMatches);
    return FMatches;
  }

private:
  void BeginLine(int64_t Start) {
    L.Start = Start;
    L.Length = 0;
    L.Head.clear();
    L.Window.clear();
    L.FirstHit = FScanned;
    L.Captures.clear();
    L.Last = 0;
    L.WindowStart = -1;
    L.WindowFrom = -1;
    const int64_t Half = FSettings.MaxShown / 2;
    if (FScanned < FHits.size() && FHits[FScanned].Offset - Half > Start) {
      L.WindowStart = FHits[FScanned].Offset - Half;
      L.WindowFrom = std::max(Start, L.WindowStart - FReach);
    }
  }

  // A hit that covers nothing where the line ends (a regex's ^$ on an
  // empty line, its $ at the end of one) belongs to that line.
  void TakeEmptyHitsAt(int64_t End) {
    while (FScanned < FHits.size() && FHits[FScanned].Offset == End && FHits[FScanned].Length == 0) ++FScanned;
    if (FSettings.OnlyMatching && FScanned > L.FirstHit) L.Captures.resize(FScanned - L.FirstHit);
  }

  // Bytes of the current line (no line feed among them) at offset At.
  void Append(int64_t At, const char* Bytes, int64_t Size) {
    const int64_t Max = FSettings.MaxShown + FReach;
    const int64_t End = At + Size;
    if (static_cast<int64_t>(L.Head.size()) < Max)
      L.Head.append(Bytes, static_cast<size_t>(std::min<int64_t>(Size, Max - int64_t(L.Head.size()))));
    if (L.WindowStart >= 0) {
      const int64_t From = std::max(At, L.WindowFrom), To = std::min(End, L.WindowStart + Max);
      if (From < To) L.Window.append(Bytes + (From - At), static_cast<size_t>(To - From));
    }
    L.Length += Size;
    if (Size > 0) L.Last = Bytes[Size - 1];
    while (FScanned < FHits.size() && FHits[FScanned].Offset < End) ++FScanned;
    if (FSettings.OnlyMatching) {
      L.Captures.resize(FScanned - L.FirstHit);
      for (size_t J = std::max(FCaptureDone, L.FirstHit); J < FScanned; ++J) {
        const int64_t From = std::max(At, FHits[J].Offset), To = std::min(End, FHits[J].Offset + FHits[J].Length);
        if (From < To) L.Captures[J - L.FirstHit].append(Bytes + (From - At), static_cast<size_t>(To - From));
      }
      while (FCaptureDone < FScanned && FHits[FCaptureDone].Offset + FHits[FCaptureDone].Length <= End) ++FCaptureDone;
    }
  }

  // The line as shown: whole, or cut around the first hit (its start for a
  // line without one).
  TQVXKTLine Shown(bool HasHit) const {
    TQVXKTLine Line;
    Line.Number = L.Number;
    Line.Start = L.Start;
    Line.Length = L.Length;
    Line.From = L.Start;
    Line.Bytes = Kept(L.Head, L.Start, L.Start);
    if (L.Length > FSettings.MaxShown && HasHit && L.WindowStart >= 0) {
      Line.Bytes = Kept(L.Window, L.WindowFrom, L.WindowStart);
      Line.From = L.WindowFrom + (Line.Bytes.data() - L.Window.data());
      Line.CutBefore = true;
    }
    Line.CutAfter = Line.From + static_cast<int64_t>(Line.Bytes.size()) < L.Start + L.Length;
    if (HasHit || !FSettings.Invert)
      Line.Hits = std::span<const TQVXKTLineHit>(FHits.data() + L.FirstHit, FScanned - L.FirstHit);
    return Line;
  }

  // Of Bytes (the line's from the offset At), what is shown of the MaxShown
  // bytes from the offset From.
  std::string_view Kept(const std::string& Bytes, int64_t At, int64_t From) const {
    return lines::ShownPart(Bytes, At, From, FSettings.MaxShown, FReach);
  }

  void Report(bool Ok) {
    if (!Ok) FStop = true;
  }

  // A line shown, after a break where it does not follow the one shown last.
  void Show(const TQVXKTLine& Line, bool Matched, bool After) {
    if (FStop) return;
    if (FBreaks && (FLastShown < 0 || Line.Number > FLastShown + 1)) Report(FSink.Break());
    if (FStop) return;
    Report(Matched ? FSink.Matched(Line) : FSink.Context(Line, After));
    FLastShown = Line.Number;
  }

  void EndLine() {
    // A carriage return before the line feed ends the line with it.
    if (L.Length > 0 && L.Last == '\r') {
      --L.Length;
      if (static_cast<int64_t>(L.Head.size()) > L.Length) L.Head.pop_back();
      // The window ends with the line only when it has begun: it is set
      // from the next hit, which may lie lines further on.
      if (!L.Window.empty() && L.WindowFrom + static_cast<int64_t>(L.Window.size()) > L.Start + L.Length)
        L.Window.pop_back();
    }
    for (size_t J = L.FirstHit; J < FScanned; ++J) {
      FHits[J].Line = L.Number;
      FHits[J].Column = FHits[J].Offset - L.Start + 1;
    }
    // Inverted, a line is shown as a line without hits: the selected ones
    // hold none that made them, and the context ones are not what was asked for.
    const bool HasHit = FScanned > L.FirstHit && !FSettings.Invert;
    if (FLimited) {
      // Past the last line a bound lets through, only its context after.
      if (FAfterLeft > 0 && !FSettings.Count && !FSettings.OnlyMatching) {
        // As context, whatever it holds: no hit of its own is marked.
        TQVXKTLine Line = Shown(false);
        Line.Hits = {};
        Show(Line, false, true);
        --FAfterLeft;
      }
      if (FAfterLeft <= 0) FRest = true;
      return;
    }
    const bool Selected =
        (FVerdicts != nullptr ? FVerdicts->Holds(L.Number) : FScanned > L.FirstHit) != FSettings.Invert;
    if (Selected) {
      ++FMatches;
      if (FSettings.MaxCount >= 0 && FMatches >= FSettings.MaxCount) {
        FLimited = true;
        if (FSettings.Count || FSettings.OnlyMatching || FSettings.After <= 0) FRest = true;
      }
    }
    if (FSettings.Count) return;
    if (FSettings.OnlyMatching) {
      if (!Selected || FSettings.Invert) return;
      TQVXKTLine Line = Shown(HasHit);
      Line.Bytes = {};
      Line.Captures = L.Captures;
      Report(FSink.Matched(Line));
      return;
    }
    if (Selected) {
      for (TKeptLine& K : FKept)
        if (K.Line.Number > FLastShown) {
          K.Line.Bytes = K.Bytes;
          K.Line.Hits = std::span<const TQVXKTLineHit>(FHits.data() + K.FirstHit, K.EndHit - K.FirstHit);
          Show(K.Line, false, false);
        }
      FKept.clear();
      Show(Shown(HasHit), true, false);
      FAfterLeft = FSettings.After;
    } else if (FAfterLeft > 0) {
      Show(Shown(HasHit), false, true);
      --FAfterLeft;
    } else if (FSettings.Before > 0) {
      TKeptLine K{Shown(HasHit), {}, L.FirstHit, HasHit ? FScanned : L.FirstHit};
      K.Bytes = K.Line.Bytes;
      K.Line.Bytes = {};
      FKept.push_back(std::move(K));
      if (static_cast<int64_t>(FKept.size()) > FSettings.Before) FKept.pop_front();
    }
  }

  // Lines that hold no hit and show nothing (no verdicts, no context to
  // keep or give) are only counted: from the start of such a line the
  // reading goes on at the line of the next hit, and after the last hit it
  // ends.
  bool PassesOver() const {
    return FVerdicts == nullptr && !FSettings.Invert && FSettings.Before == 0 && FAfterLeft == 0 && !FLimited;
  }

  std::vector<TQVXKTLineHit>& FHits;
  const TQVXKTLineSettings& FSettings;
  TQVXKTLineSink& FSink;
  const TQVXKTLineVerdicts* FVerdicts;
  const bool FBreaks;
  const int64_t FReach;  // bytes kept past each end of what is shown
  int64_t FMatches = 0;
  int64_t FLastShown = -1;  // the number of the last line shown
  int64_t FAfterLeft = 0;
  std::deque<TKeptLine> FKept;
  bool FStop = false;
  bool FRest = false;     // nothing after this point is shown or counted
  bool FLimited = false;  // MaxCount lines were selected
  size_t FScanned = 0;    // hits before this one begin before the current position
  size_t FCaptureDone = 0;
  TLineState L;
};

}  // namespace

int64_t QVXKTMatchingLines(TStream& Stream, std::vector<TQVXKTLineHit>& Hits, const TQVXKTLineSettings& Settings,
                           TQVXKTLineSink& Sink, const TQVXKTLineVerdicts* Verdicts) {
  return TLineReading(Hits, Settings, Sink, Verdicts).Run(Stream);
}

int64_t QVXKTMatchingLines(const char* Bytes, int64_t Size, std::vector<TQVXKTLineHit>& Hits,
                           const TQVXKTLineSettings& Settings, TQVXKTLineSink& Sink,
                           const TQVXKTLineVerdicts* Verdicts) {
  TReadOnlyMemoryStream Stream(Bytes, Size);
  return QVXKTMatchingLines(Stream, Hits, Settings, Sink, Verdicts);
}

}  // namespace qvx
