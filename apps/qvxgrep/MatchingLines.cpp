#include "MatchingLines.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <exception>

#include <qvx/language/WildcardTerm.h>

namespace qvxgrep {

namespace {

constexpr const char* PathColor = "\033[35m";
constexpr const char* NumberColor = "\033[32m";
constexpr const char* SeparatorColor = "\033[36m";
constexpr const char* HitColor = "\033[1;31m";
constexpr const char* EndColor = "\033[0m";
constexpr const char* CutMark = "[...]";

std::string Colored(const std::string& Text, const char* Color, bool On) { return On ? Color + Text + EndColor : Text; }

}  // namespace

std::vector<Hit> CountedHits(const qvx::TQVXRefineDetail& Detail, const std::vector<bool>& Counted) {
  std::vector<Hit> Hits;
  const bool Known = Detail.size() == Counted.size();
  for (size_t I = 0; I < Detail.size(); ++I) {
    if (Known && !Counted[I]) continue;
    const bool Wildcard = qvx::QVXKTIsWildcardTerm(Detail[I].Term);
    for (const qvx::TQVXRefineDetailPositionItem& P : Detail[I].Positions)
      Hits.push_back({P.Position, static_cast<int64_t>(Wildcard ? P.MatchText.size() : Detail[I].Term.size()), I});
  }
  std::sort(Hits.begin(), Hits.end(), [](const Hit& A, const Hit& B) {
    return A.Offset != B.Offset ? A.Offset < B.Offset : A.Length > B.Length;
  });
  return Hits;
}

// Marks count in bytes of the input, so an escape that turns one byte into four does not shift
// them. Overlapping marks join: with {0,5} and {3,4} the colour starts at byte 0, MarkEnd rises
// from 5 to 7 at byte 3, and the colour ends before byte 7. A mark of length 0 is passed over.
std::string ShownBytes(std::string_view Bytes, const std::vector<Hit>& Marks, bool Color) {
  std::string Out;
  Out.reserve(Bytes.size());
  size_t Mark = 0;
  int64_t MarkEnd = -1;  // the end of the highlight in force, -1 for none
  for (size_t I = 0; I < Bytes.size(); ++I) {
    const int64_t At = static_cast<int64_t>(I);
    if (Color) {
      if (MarkEnd >= 0 && At >= MarkEnd) {
        Out += EndColor;
        MarkEnd = -1;
      }
      while (Mark < Marks.size() && Marks[Mark].Offset <= At) {
        const int64_t End = Marks[Mark].Offset + Marks[Mark].Length;
        if (End > At) {
          if (MarkEnd < 0) Out += HitColor;
          MarkEnd = std::max(MarkEnd, End);
        }
        ++Mark;
      }
    }
    const unsigned char C = static_cast<unsigned char>(Bytes[I]);
    // Bytes from 0x80 up pass unchanged, so UTF-8 text stays readable; an escape byte comes out as
    // \x1b.
    if ((C < 0x20 && C != '\t') || C == 0x7f) {
      static const char Hex[] = "0123456789abcdef";
      Out += "\\x";
      Out += Hex[C >> 4];
      Out += Hex[C & 15];
    } else {
      Out += static_cast<char>(C);
    }
  }
  // A highlight that reaches the last byte is not closed in the loop.
  if (MarkEnd >= 0) Out += EndColor;
  return Out;
}

std::string LineWriter::Prefix(const std::string& Path, int64_t LineNumber, char Separator) const {
  const bool C = FSettings.Color;
  std::string Out;
  if (FSettings.WithFileName) {
    Out += Colored(Path, PathColor, C);
    Out += FSettings.Null ? std::string(1, '\0') : Colored(std::string(1, Separator), SeparatorColor, C);
  }
  if (LineNumber >= 0 && FSettings.LineNumbers) {
    Out += Colored(std::to_string(LineNumber), NumberColor, C);
    Out += Colored(std::string(1, Separator), SeparatorColor, C);
  }
  return Out;
}

namespace {

// One line as it is read: its first MaxShownLine bytes, and where its
// first hit lies far into it, MaxShownLine bytes around that hit.
struct LineState {
  int64_t Start = 0;
  int64_t Number = 1;
  // Counts every byte of the line, also those that neither Head nor Window keeps; Shown compares
  // it with MaxShownLine to see whether the line must be cut.
  int64_t Length = 0;
  std::string Head;
  int64_t WindowStart = -1;  // -1: no window
  std::string Window;
  size_t FirstHit = 0;                // the hits from here up to Scanned lie in this line
  std::vector<std::string> Captures;  // -o: each hit's bytes
  char Last = 0;                      // the line's last byte
};

// A line held back in case a match follows. Its text is finished when it is stored, because the
// LineState it came from is reused for the next line.
struct ContextLine {
  int64_t Number;
  std::string Text;
};

}  // namespace

int64_t LineWriter::Write(qvx::TStream& Stream, const std::string& Path, const std::vector<Hit>& Hits, bool& Groups,
                          const qvx::TQVXKTLineVerdicts* Selection) {
  const LineSettings& S = FSettings;
  const bool Context = !S.Count && !S.OnlyMatching && S.Separators;
  int64_t Matches = 0;
  int64_t LastPrinted = -1;  // the number of the last line printed
  int64_t AfterLeft = 0;
  std::deque<ContextLine> Ring;
  bool Stop = false;
  size_t Scanned = 0;  // hits before this one begin before the current position
  size_t CaptureDone = 0;

  auto Emit = [&](const std::string& Text) {
    if (!Stop && !FEmit(Text)) Stop = true;
  };
  auto PrintLine = [&](int64_t Number, const std::string& Text, char Separator) {
    // "--" between groups that do not touch, in this file or across files.
    if (Context && Groups && (LastPrinted < 0 || Number > LastPrinted + 1)) Emit("--\n");
    Emit(Prefix(Path, Number, Separator) + Text + "\n");
    LastPrinted = Number;
    Groups = true;
  };

  LineState L;
  auto BeginLine = [&](int64_t Start) {
    L.Start = Start;
    L.Length = 0;
    L.Head.clear();
    L.Window.clear();
    L.FirstHit = Scanned;
    L.Captures.clear();
    L.Last = 0;
    L.WindowStart = -1;
    if (Scanned < Hits.size() && Hits[Scanned].Offset - MaxShownLine / 2 > Start)
      L.WindowStart = Hits[Scanned].Offset - MaxShownLine / 2;
  };
  // Bytes of the current line (no line feed among them) at offset At.
  auto Append = [&](int64_t At, const char* Bytes, int64_t Size) {
    const int64_t End = At + Size;
    if (static_cast<int64_t>(L.Head.size()) < MaxShownLine)
      L.Head.append(Bytes, static_cast<size_t>(std::min<int64_t>(Size, MaxShownLine - int64_t(L.Head.size()))));
    if (L.WindowStart >= 0) {
      const int64_t From = std::max(At, L.WindowStart), To = std::min(End, L.WindowStart + MaxShownLine);
      if (From < To) L.Window.append(Bytes + (From - At), static_cast<size_t>(To - From));
    }
    L.Length += Size;
    if (Size > 0) L.Last = Bytes[Size - 1];
    while (Scanned < Hits.size() && Hits[Scanned].Offset < End) ++Scanned;
    if (S.OnlyMatching) {
      L.Captures.resize(Scanned - L.FirstHit);
      for (size_t J = std::max(CaptureDone, L.FirstHit); J < Scanned; ++J) {
        const int64_t From = std::max(At, Hits[J].Offset), To = std::min(End, Hits[J].Offset + Hits[J].Length);
        if (From < To) L.Captures[J - L.FirstHit].append(Bytes + (From - At), static_cast<size_t>(To - From));
      }
      while (CaptureDone < Scanned && Hits[CaptureDone].Offset + Hits[CaptureDone].Length <= End) ++CaptureDone;
    }
  };
  // The line as shown: whole, or cut around the first hit (its start for
  // a line without one), with the hits in it marked.
  auto Shown = [&](bool HasHit) {
    int64_t From = L.Start;
    std::string_view Bytes = L.Head;
    bool CutBefore = false;
    if (L.Length > MaxShownLine && HasHit && L.WindowStart >= 0) {
      From = L.WindowStart;
      Bytes = L.Window;
      CutBefore = true;
    }
    std::vector<Hit> Marks;
    const int64_t To = From + static_cast<int64_t>(Bytes.size());
    for (size_t J = L.FirstHit; J < Scanned; ++J)
      if (Hits[J].Offset < To && Hits[J].Offset + Hits[J].Length > From) {
        const int64_t MarkFrom = std::max(Hits[J].Offset, From);
        Marks.push_back({MarkFrom - From, std::min(Hits[J].Offset + Hits[J].Length, To) - MarkFrom});
      }
    std::string Text = ShownBytes(Bytes, Marks, S.Color);
    if (CutBefore) Text = CutMark + Text;
    if (To < L.Start + L.Length) Text += CutMark;
    return Text;
  };
  auto EndLine = [&] {
    // A carriage return before the line feed ends the line with it.
    if (L.Length > 0 && L.Last == '\r') {
      --L.Length;
      if (static_cast<int64_t>(L.Head.size()) > L.Length) L.Head.pop_back();
      // The window ends with the line only when it has begun: it is set
      // from the next hit, which may lie lines further on.
      if (!L.Window.empty() && L.WindowStart + static_cast<int64_t>(L.Window.size()) > L.Start + L.Length)
        L.Window.pop_back();
    }
    const bool HasHit = Scanned > L.FirstHit;
    const bool Selected = Selection != nullptr ? Selection->Holds(L.Number) : HasHit;
    if (Selected) ++Matches;
    if (S.Count) return;
    if (S.OnlyMatching) {
      if (!Selected) return;
      for (const std::string& Bytes : L.Captures)
        if (!Bytes.empty())
          Emit(Prefix(Path, L.Number, ':') + ShownBytes(Bytes, {{0, int64_t(Bytes.size())}}, S.Color) + "\n");
      return;
    }
    if (Selected) {
      for (const ContextLine& C : Ring)
        if (C.Number > LastPrinted) PrintLine(C.Number, C.Text, '-');
      Ring.clear();
      PrintLine(L.Number, Shown(HasHit), ':');
      AfterLeft = S.After;
    } else if (AfterLeft > 0) {
      PrintLine(L.Number, Shown(HasHit), '-');
      --AfterLeft;
    } else if (S.Before > 0) {
      Ring.push_back({L.Number, Shown(HasHit)});
      if (static_cast<int64_t>(Ring.size()) > S.Before) Ring.pop_front();
    }
  };

  // Lines that hold no hit and show nothing (no selection of lines, no
  // context to keep or give) are only counted: from the start of such a
  // line the reading goes on at the line of the next hit, and after the
  // last hit it ends.
  auto PassesOver = [&] { return Selection == nullptr && S.Before == 0 && AfterLeft == 0; };
  bool Rest = false;  // nothing after this point is shown or counted

  Stream.SetPosition(0);
  std::vector<char> Buffer(64 * 1024);
  int64_t Offset = 0;
  BeginLine(0);
  while (!Stop && !Rest) {
    const int64_t Got = Stream.Read(Buffer.data(), static_cast<int64_t>(Buffer.size()));
    if (Got <= 0) break;
    const char* P = Buffer.data();
    const char* End = P + Got;
    while (P < End && !Stop) {
      if (Offset == L.Start && PassesOver()) {
        if (Scanned >= Hits.size()) {
          Rest = true;
          break;
        }
        const int64_t ToHit = Hits[Scanned].Offset - Offset;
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
        EndLine();
        ++P;
        ++Offset;
        // A hit that begins on the line feed itself is passed over.
        while (Scanned < Hits.size() && Hits[Scanned].Offset < Offset) ++Scanned;
        ++L.Number;
        BeginLine(Offset);
      }
    }
  }
  if (!Stop && !Rest && L.Length > 0) EndLine();
  if (S.Count) Emit(Prefix(Path, -1, ':') + std::to_string(Matches) + "\n");
  return Matches;
}

}  // namespace qvxgrep
