/*
 * Turns the lines that the library's line search reports for a file into grep-style output.
 * WriteLines hands a LineFormat to the search, which calls it back with matching lines, context
 * lines, group breaks and the final count; the callbacks build prefix and shown bytes into a text
 * and pass it to the emit function. Except at the final count, a false answer from there goes back
 * to the search. The group flag belongs to the caller, so "--" also separates groups of different
 * files.
 */
#include "LineFormat.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <qvx/platform/Utf8.h>

namespace qvxgrep {

namespace {

constexpr const char* PathColor = "\033[35m";
constexpr const char* NumberColor = "\033[32m";
constexpr const char* SeparatorColor = "\033[36m";
constexpr const char* HitColor = "\033[1;31m";
constexpr const char* EndColor = "\033[0m";
constexpr const char* CutMark = "[...]";

// The length of the run of bytes from the start of Bytes that go out as
// they stand: printable ASCII and tabs.
size_t PlainRun(std::string_view Bytes) {
  size_t N = 0;
#if defined(__SSE2__)
  const __m128i Space = _mm_set1_epi8(0x20), Delete = _mm_set1_epi8(0x7f), Tab = _mm_set1_epi8('\t');
  while (N + 16 <= Bytes.size()) {
    const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Bytes.data() + N));
    // Signed, the bytes from 0x80 up are below the blank too.
    const __m128i Special = _mm_or_si128(_mm_cmplt_epi8(V, Space), _mm_cmpeq_epi8(V, Delete));
    // Tabs lie below the blank and were flagged too, so they are taken out again. With a tab at
    // byte 2 and 0x01 at byte 4, the bits 0x14 become 0x10, whose trailing zeros give 4, the first
    // byte that needs care.
    const unsigned Mask = static_cast<unsigned>(_mm_movemask_epi8(Special)) &
                          ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(V, Tab)));
    if (Mask != 0) return N + static_cast<size_t>(__builtin_ctz(Mask));
    N += 16;
  }
#endif
  // Takes the last bytes, fewer than 16, or the whole text where there is no SSE2. Its test must
  // agree with the one on blocks, or the result would depend on where a byte lies.
  while (N < Bytes.size()) {
    const unsigned char B = static_cast<unsigned char>(Bytes[N]);
    if ((B < 0x20 && B != '\t') || B >= 0x7f) break;
    ++N;
  }
  return N;
}

std::string Colored(const std::string& Text, const char* Color, bool On) { return On ? Color + Text + EndColor : Text; }

}  // namespace

std::string ShownBytes(std::string_view Bytes, const std::vector<Mark>& Marks, bool Color, qvx::TQVXKTTextKind Text) {
  std::string Out;
  AppendShown(Out, Bytes, Marks, Color, Text);
  return Out;
}

void AppendShown(std::string& Out, std::string_view Bytes, const std::vector<Mark>& Marks, bool Color,
                 qvx::TQVXKTTextKind Text) {
  Out.reserve(Out.size() + Bytes.size());
  // Only moves forward, so Marks must be sorted by offset; one out of order could start late or be
  // dropped.
  size_t Next = 0;
  int64_t MarkEnd = -1;  // the end of the highlight in force, -1 for none
  const bool Utf8 = Text == qvx::TQVXKTTextKind::Utf8;
  for (size_t I = 0; I < Bytes.size();) {
    if (!Color) {
      // A run of printable ASCII (and tabs) goes out as it stands.
      const size_t Plain = I + PlainRun(Bytes.substr(I));
      if (Plain > I) {
        Out.append(Bytes.substr(I, Plain - I));
        I = Plain;
        if (I == Bytes.size()) break;
      }
    }
    const unsigned char C = static_cast<unsigned char>(Bytes[I]);
    // A highlight begins and ends only between characters: a mark on any
    // byte of a character colours all of it.
    const qvx::TQVXKTUtf8Char Char =
        Utf8 && C >= 0x80 ? qvx::QVXKTDecodeUtf8(Bytes, I) : qvx::TQVXKTUtf8Char{C, 1, true};
    const size_t Step = static_cast<size_t>(Char.Length);
    const int64_t At = static_cast<int64_t>(I), CharEnd = static_cast<int64_t>(I + Step);
    if (Color) {
      if (MarkEnd >= 0 && At >= MarkEnd) {
        Out += EndColor;
        MarkEnd = -1;
      }
      // Comparing with the character's end lets a mark that begins inside a character colour it
      // from its start: for a two-byte character at 0 and the mark {1, 1}, CharEnd is 2, so the
      // colour begins before byte 0 and MarkEnd becomes 2.
      while (Next < Marks.size() && Marks[Next].Offset < CharEnd) {
        const int64_t End = Marks[Next].Offset + Marks[Next].Length;
        if (End > At) {
          if (MarkEnd < 0) Out += HitColor;
          MarkEnd = std::max(MarkEnd, End);
        }
        ++Next;
      }
    }
    // Control bytes, and in UTF-8 text the bytes that are no character,
    // are shown by their value: no terminal gets them raw.
    if ((C < 0x20 && C != '\t') || C == 0x7f || !Char.Valid) {
      static const char Hex[] = "0123456789abcdef";
      Out += "\\x";
      Out += Hex[C >> 4];
      Out += Hex[C & 15];
    } else {
      Out.append(Bytes.substr(I, Step));
    }
    I += Step;
  }
  // The loop closes a highlight only when it reaches a later character, so one that runs to the
  // end of Bytes is closed here.
  if (MarkEnd >= 0) Out += EndColor;
}

std::string LineFormat::Prefix(int64_t LineNumber, char Separator) const {
  std::string Out;
  AppendPrefix(Out, LineNumber, Separator);
  return Out;
}

void LineFormat::AppendPrefix(std::string& Out, int64_t LineNumber, char Separator, int64_t Column,
                              int64_t Offset) const {
  const bool C = FSettings.Color;
  // The settings are applied first, so that the mapping below runs only for an offset that will be
  // printed.
  if (!FSettings.ByteOffset) Offset = -1;
  if (!FSettings.Column) Column = -1;
  if (Offset >= 0 && FMap) Offset = FMap(Offset);
  // Without colour the numbers go straight into Out, with no temporary strings. The order of the
  // fields must stay the same as in the coloured branch below.
  if (!C) {
    if (FSettings.WithFileName) {
      Out += FPath;
      Out += FSettings.Null ? '\0' : Separator;
    }
    auto Number = [&Out, Separator](int64_t N) {
      char Digits[24];
      const auto End = std::to_chars(Digits, Digits + sizeof Digits, N).ptr;
      Out.append(Digits, static_cast<size_t>(End - Digits));
      Out += Separator;
    };
    if (LineNumber >= 0 && FSettings.LineNumbers) Number(LineNumber);
    if (Column >= 0) Number(Column);
    if (Offset >= 0) Number(Offset);
    return;
  }
  if (FSettings.WithFileName) {
    Out += Colored(FPath, PathColor, C);
    Out += FSettings.Null ? std::string(1, '\0') : Colored(std::string(1, Separator), SeparatorColor, C);
  }
  auto Number = [&Out, Separator, C](int64_t N) {
    Out += Colored(std::to_string(N), NumberColor, C);
    Out += Colored(std::string(1, Separator), SeparatorColor, C);
  };
  if (LineNumber >= 0 && FSettings.LineNumbers) Number(LineNumber);
  if (Column >= 0) Number(Column);
  if (Offset >= 0) Number(Offset);
}

// The line as shown, with the hits in it marked and each cut end marked.
bool LineFormat::Print(const qvx::TQVXKTLine& Line, char Separator) {
  std::vector<Mark>& Marks = FMarks;
  Marks.clear();
  const int64_t From = Line.From, To = From + static_cast<int64_t>(Line.Bytes.size());
  for (const qvx::TQVXKTLineHit& H : Line.Hits)
    if (H.Offset < To && H.Offset + H.Length > From) {
      // Clips the hit to the shown bytes and makes it relative to them: with 50 bytes shown from
      // offset 100, a hit at 95 of length 10 becomes {0, 5}.
      const int64_t MarkFrom = std::max(H.Offset, From);
      Marks.push_back({MarkFrom - From, std::min(H.Offset + H.Length, To) - MarkFrom});
    }
  std::string& Text = FText;
  Text.clear();
  // Only a matching line with a hit has a column: context lines come with '-', and a line selected
  // for having no hit has none to give.
  AppendPrefix(Text, Line.Number, Separator, Separator == ':' && !Line.Hits.empty() ? Line.Hits.front().Column : -1,
               Line.Start);
  if (Line.CutBefore) Text += CutMark;
  AppendShown(Text, Line.Bytes, Marks, FSettings.Color, FSettings.Text);
  if (Line.CutAfter) Text += CutMark;
  Text += '\n';
  FGroups = true;
  return FEmit(Text);
}

bool LineFormat::Matched(const qvx::TQVXKTLine& Line) {
  // Added before the early return, so that the total also holds where only the count is printed.
  FHits += static_cast<int64_t>(Line.Hits.size());
  if (FSettings.Count) return true;
  if (!FSettings.OnlyMatching) return Print(Line, ':');
  for (size_t I = 0; I < Line.Captures.size(); ++I) {
    const std::string& Bytes = Line.Captures[I];
    // An empty hit prints no line, though it may have been counted above.
    if (Bytes.empty()) continue;
    std::string Text;
    const bool Placed = I < Line.Hits.size();
    AppendPrefix(Text, Line.Number, ':', Placed ? Line.Hits[I].Column : -1, Placed ? Line.Hits[I].Offset : -1);
    AppendShown(Text, Bytes, {{0, int64_t(Bytes.size())}}, FSettings.Color, FSettings.Text);
    Text += '\n';
    if (!FEmit(Text)) return false;
  }
  return true;
}

bool LineFormat::Context(const qvx::TQVXKTLine& Line, bool) { return FSettings.Count || Print(Line, '-'); }

// "--" between groups that do not touch, in this file or across files.
bool LineFormat::Break() { return FSettings.Count || !FGroups || FEmit("--\n"); }

void LineFormat::End(int64_t Matching) {
  if (FSettings.Count) FEmit(Prefix(-1, ':') + std::to_string(Matching) + "\n");
}

qvx::TQVXKTLineSettings SearchSettings(const LineSettings& Settings) {
  qvx::TQVXKTLineSettings S;
  S.Before = Settings.Before;
  S.After = Settings.After;
  S.Breaks = Settings.Separators;
  S.Count = Settings.Count;
  S.OnlyMatching = Settings.OnlyMatching;
  S.Invert = Settings.Invert;
  S.MaxCount = Settings.MaxCount;
  S.Text = Settings.Text;
  if (Settings.Count && Settings.Stats) {
    // A search that only counts would not serve the hit total, so it is asked for hits instead.
    // LineFormat still sees Count set in its own settings: it adds up the hits, prints no lines
    // and writes the count at the end.
    S.Count = false;
    S.OnlyMatching = true;  // the hits, no context
  }
  return S;
}

int64_t WriteLines(qvx::TStream& Stream, const std::string& Path, std::vector<qvx::TQVXKTLineHit>& Hits,
                   const LineSettings& Settings, const LineFormat::EmitFn& Emit, bool& Groups,
                   const qvx::TQVXKTLineVerdicts* Selection, const qvx::TQVXKTFileContent* Map, int64_t* HitsSeen) {
  LineFormat Format(Settings, Emit, Path, Groups);
  if (Map != nullptr && Settings.ByteOffset)
    Format.MapOffsets([Map](int64_t Offset) { return Map->SourceOffset(Offset); });
  const int64_t Lines = qvx::QVXKTMatchingLines(Stream, Hits, SearchSettings(Settings), Format, Selection);
  // Reached only when the search returns normally; if the stream raises, HitsSeen keeps its old
  // value.
  if (HitsSeen != nullptr) *HitsSeen = Format.Hits();
  return Lines;
}

}  // namespace qvxgrep
