#include <qvx/engine/TermCursor.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

#include <qvx/engine/Qvxstrsupp.h>
#include <qvx/engine/internal/RegexMatcher.h>
#include <qvx/language/WildcardTerm.h>
#include <qvx/platform/Stream.h>
#include <qvx/platform/Utf8.h>
#include <qvx/platform/WordChar.h>

namespace qvx {

namespace {

// The byte at Offset, or -1 where the stream has none.
int ByteAt(TStream& Stream, int64_t Offset) {
  Stream.SetPosition(Offset);
  unsigned char C = 0;
  return Stream.Read(&C, 1) == 1 ? C : -1;
}

// Up to Count bytes from Offset into Bytes; how many the stream had.
int64_t BytesAt(TStream& Stream, int64_t Offset, uint8_t* Bytes, int64_t Count) {
  Stream.SetPosition(Offset);
  int64_t Got = 0;
  while (Got < Count) {
    const int64_t N = Stream.Read(Bytes + Got, Count - Got);
    if (N <= 0) break;
    Got += N;
  }
  return Got;
}

// Whether the UTF-8 character that ends just before Offset, and the one
// that begins there, are word characters; false where the text has none.
bool WordCharBefore(TStream& Stream, int64_t Offset) {
  if (Offset <= 0) return false;
  uint8_t Bytes[4];
  const int64_t Back = std::min<int64_t>(Offset, 4);
  const int64_t Got = BytesAt(Stream, Offset - Back, Bytes, Back);
  if (Got < Back) return false;
  const std::string_view Window(reinterpret_cast<const char*>(Bytes), static_cast<size_t>(Back));
  // A hit begins a character, so the one before it ends at Offset; its
  // start is the start of the character holding the last byte.
  const size_t At = QVXKTUtf8CharStart(Window, Window.size() - 1);
  const TQVXKTUtf8Char C = QVXKTDecodeUtf8(Window, At);
  return QVXKTIsWordChar(C.Code);
}

bool WordCharAt(TStream& Stream, int64_t Offset) {
  uint8_t Bytes[4];
  const int64_t Got = BytesAt(Stream, Offset, Bytes, 4);
  if (Got <= 0) return false;
  return QVXKTIsWordChar(QVXKTDecodeUtf8(Bytes, static_cast<size_t>(Got)).Code);
}

}  // namespace

bool QVXKTStandsAsWord(TStream& Stream, int64_t HitOffset, int64_t HitLength, TQVXKTTextKind Kind) {
  if (Kind == TQVXKTTextKind::Utf8) {
    const bool Result = !WordCharBefore(Stream, HitOffset) && !WordCharAt(Stream, HitOffset + HitLength);
    Stream.SetPosition(HitOffset);
    return Result;
  }
  // The edges of the text count as separators.
  bool Result = true;
  if (HitOffset > 0) {
    int Before = ByteAt(Stream, HitOffset - 1);
    Result = Before < 0 || QVXKTIsSpace(static_cast<char>(Before));
  }
  if (Result) {
    int After = ByteAt(Stream, HitOffset + HitLength);
    Result = After < 0 || QVXKTIsSpace(static_cast<char>(After));
  }
  Stream.SetPosition(HitOffset);
  return Result;
}

bool QVXKTStandsAsLine(TStream& Stream, int64_t HitOffset, int64_t HitLength) {
  if (TCustomMemoryStream* Memory = Stream.AsMemory(); Memory != nullptr && HitOffset >= 0) {
    // A line scan asks this of every hit: the bytes are right there.
    const char* Text = Memory->Memory();
    const int64_t Size = Memory->Size();
    const int64_t End = HitOffset + HitLength;
    Stream.SetPosition(HitOffset);
    if (HitOffset > Size || End > Size) return false;
    return (HitOffset == 0 || Text[HitOffset - 1] == '\n') && (End == Size || Text[End] == '\n');
  }
  bool Result = HitOffset <= 0 || ByteAt(Stream, HitOffset - 1) == '\n';
  if (Result) {
    const int After = ByteAt(Stream, HitOffset + HitLength);
    Result = After < 0 || After == '\n';
  }
  Stream.SetPosition(HitOffset);
  return Result;
}

TQVXKTTermCursor::TQVXKTTermCursor(TStream& Stream, const std::string& Term, const TQVXKTTermOptions& Options,
                                   TQVXKTTermKind Kind)
    : FStream(Stream),
      FTerm(Term),
      FOptions(Options),
      FWildcard(Kind == TQVXKTTermKind::Plain && QVXKTIsWildcardTerm(Term)) {
  FProcessor.SetMatchCase(Options.MatchCase);
  FProcessor.SetTextKind(Options.TextKind);
  if (QVXKTIsRegexKind(Kind)) {
    FRegexDialect = Kind == TQVXKTTermKind::Perl ? TQVXKTRegexDialect::Pcre : TQVXKTRegexDialect::Re2;
    const bool Perl = FRegexDialect == TQVXKTRegexDialect::Pcre;
    FRegex = QVXKTSharedRegex(Term, {Options.MatchCase, Options.TextKind, FRegexDialect, Perl && Options.WholeWordsOnly,
                                     Perl && Options.WholeLinesOnly});
  }
}

TQVXKTTermCursor::~TQVXKTTermCursor() = default;

// Matches one after another, each searched from the end of the one before
// (or the character after an empty one). An empty match is a hit only as
// the first of its line, so that a regex matching the empty text holds in
// every line once, and never in the "line" after a text's last line feed.
//
// A stream not in memory is searched a window of whole lines at a time,
// each window beginning with the line feed before its first line (so that
// ^ and \b see what stands before it) and ending after a line feed or at
// the stream's end: no match crosses a line feed, so none crosses a
// window's edge, and the memory held is a block and the longest line.
int64_t TQVXKTTermCursor::RegexSkipTo(int64_t From) {
  if (FLast < 0 && FStarted) return -1;
  FStarted = true;
  TCustomMemoryStream* Memory = FStream.AsMemory();
  const bool Utf8 = FOptions.TextKind == TQVXKTTextKind::Utf8;
  int64_t P = std::max(FRegexFrom, From);
  for (;;) {
    std::string_view Text;
    int64_t Base = 0;  // the stream offset of Text's first byte
    bool Last = true;  // whether Text ends where the stream does
    if (Memory != nullptr) {
      Text = std::string_view(Memory->Memory(), static_cast<size_t>(Memory->Size()));
    } else {
      if (!FRegexTextRead) NextRegexWindow();
      Text = FRegexText;
      Base = FRegexTextAt;
      Last = FRegexStreamEnd && FRegexTail.empty();
    }
    const int64_t Size = static_cast<int64_t>(Text.size());
    // The offset of the character after the one at At: a valid character
    // whole, any other byte alone, so that a line's start is never passed.
    auto NextChar = [&](int64_t At) {
      if (!Utf8 || At >= Size) return At + 1;
      const TQVXKTUtf8Char C = QVXKTDecodeUtf8(Text, static_cast<size_t>(At));
      return At + (C.Valid && C.Length > 0 ? C.Length : 1);
    };
    auto NextLine = [&](int64_t At) {
      const void* Feed = At < Size ? std::memchr(Text.data() + At, '\n', static_cast<size_t>(Size - At)) : nullptr;
      return Feed == nullptr ? Size + 1 : static_cast<const char*>(Feed) - Text.data() + 1;
    };
    // A window's end is the next one's first line start, searched there.
    const int64_t Reach = Last ? Size : Size - 1;
    int64_t Q = std::max<int64_t>(P - Base, 0);
    while (Q <= Reach) {
      size_t Start = 0, Length = 0;
      if (!FRegex->Find(Text, static_cast<size_t>(Q), Start, Length)) break;
      const int64_t S = static_cast<int64_t>(Start), L = static_cast<int64_t>(Length);
      if (S > Reach) break;
      if (L == 0 &&
          (Base + S < FEmptyFrom || (S == Size && (Base + S == 0 || Text[static_cast<size_t>(S) - 1] == '\n')))) {
        Q = NextChar(S);
        continue;
      }
      FLastLength = L;
      if (FOptions.WholeLinesOnly && !QVXKTStandsAsLine(FStream, Base + S, L)) {
        // Leftmost-longest from a line's start is the longest match there: a
        // whole line or nothing in this line.
        Q = FRegexDialect == TQVXKTRegexDialect::Re2 ? NextLine(S) : NextChar(S);
        continue;
      }
      if (FOptions.WholeWordsOnly && !QVXKTStandsAsWord(FStream, Base + S, L, FOptions.TextKind)) {
        // No match that begins right after a word character stands as a
        // word: go on at the next place none precedes, so that a long word
        // costs its length once, not once a character. Under UTF-8 only an
        // ASCII letter, digit or _ is stepped over here (the word check
        // decides the rest itself).
        Q = NextChar(S);
        while (Q < Size) {
          const char B = Text[static_cast<size_t>(Q) - 1];
          const bool Word =
              Utf8 ? (std::isalnum(static_cast<unsigned char>(B)) != 0 && static_cast<unsigned char>(B) < 128) ||
                         B == '_'
                   : !QVXKTIsSpace(B);
          if (!Word) break;
          ++Q;
        }
        continue;
      }
      FRegexFrom = Base + (L > 0 ? S + L : NextChar(S));
      FEmptyFrom = Base + NextLine(S);
      FLast = Base + S;
      return FLast;
    }
    if (Last) break;
    P = std::max(P, Base + Size);
    NextRegexWindow();
  }
  FLast = -1;
  FLastLength = 0;
  return -1;
}

// The next window of whole lines of a stream not in memory: the last line
// feed of the window before, the bytes read after it, and what is read
// until a further line feed or the stream's end.
void TQVXKTTermCursor::NextRegexWindow() {
  const bool First = !FRegexTextRead;
  FRegexTextRead = true;
  if (First) {
    FRegexText.clear();
    FRegexTextAt = 0;
  } else {
    FRegexTextAt += static_cast<int64_t>(FRegexText.size()) - 1;
    FRegexText.erase(0, FRegexText.size() - 1);
  }
  const size_t Context = First ? 0 : 1;
  FRegexText += FRegexTail;
  FRegexTail.clear();
  size_t Scanned = Context;
  for (;;) {
    const void* Feed = FRegexText.size() > Scanned
                           ? ::memrchr(FRegexText.data() + Scanned, '\n', FRegexText.size() - Scanned)
                           : nullptr;
    if (Feed != nullptr) {
      const size_t End = static_cast<size_t>(static_cast<const char*>(Feed) - FRegexText.data()) + 1;
      FRegexTail.assign(FRegexText, End, std::string::npos);
      FRegexText.resize(End);
      return;
    }
    if (FRegexStreamEnd) return;
    Scanned = FRegexText.size();
    char Block[65536];
    // The word and line checks move the stream between reads.
    FStream.SetPosition(FRegexReadAt);
    const int64_t N = FStream.Read(Block, sizeof Block);
    if (N <= 0) {
      FRegexStreamEnd = true;
      continue;
    }
    FRegexReadAt += N;
    FRegexText.append(Block, static_cast<size_t>(N));
  }
}

int64_t TQVXKTTermCursor::SkipTo(int64_t From) {
  if (FRegex) return RegexSkipTo(From);
  int64_t R;
  if (!FWildcard && FLast >= 0 && From > FLast + 1) {
    // Every occurrence of a plain term is a hit, so the search may start
    // right at From.
    FStream.SetPosition(From);
    R = Take(Search());
  } else {
    R = Advance();
  }
  while (R >= 0 && (R < From || !Accepted(R))) {
    // A whole line begins at a line's start, so a plain term's hit that is
    // not one leaves nothing to find in the rest of its line: go on from
    // the next line feed (a wildcard's processor moves on by itself).
    if (FOptions.WholeLinesOnly && !FWildcard && R >= From) {
      if (TCustomMemoryStream* Memory = FStream.AsMemory()) {
        const char* Text = Memory->Memory();
        const int64_t Size = Memory->Size();
        const void* Feed = R < Size ? std::memchr(Text + R, '\n', static_cast<size_t>(Size - R)) : nullptr;
        if (Feed == nullptr) return Take(-1);
        const int64_t Next = static_cast<const char*>(Feed) - Text + 1;
        if (Next > FLast + 1) {
          FStream.SetPosition(Next);
          R = Take(Search());
          continue;
        }
      }
    }
    R = Advance();
  }
  return R;
}

int64_t TQVXKTTermCursor::Search() {
  if (FWildcard) {
    const int64_t R =
        FProcessor.FindWildcard(FTerm, FStream, Found, FOptions.WholeWordsOnly || FOptions.WholeLinesOnly);
    FFoundLength = static_cast<int64_t>(Found.size());
    return R;
  }
  FFoundLength = static_cast<int64_t>(FTerm.size());
  if (TCustomMemoryStream* Memory = FStream.AsMemory()) {
    // Searched many times over: compiled once, pumped by the work done.
    if (!FMemorySearch)
      FMemorySearch = std::make_unique<TQVXKTMemoryTermSearch>(FTerm, FOptions.MatchCase, FOptions.TextKind);
    return FMemorySearch->Find(*Memory, &FFoundLength);
  }
  return QVXKTFindInStream(FStream, FTerm, FOptions.MatchCase, true, FOptions.TextKind, &FFoundLength);
}

int64_t TQVXKTTermCursor::Take(int64_t R) {
  FLast = R;
  FLastLength = FFoundLength;
  return R;
}

// The next offset the searches find, whether or not it counts as a hit.
int64_t TQVXKTTermCursor::Advance() {
  if (!FStarted) {
    FStarted = true;
    FStream.SetPosition(0);
    return Take(Search());
  }
  if (FLast < 0) return -1;
  // A plain term goes on from the byte after the hit's first, so that
  // overlapping hits are found. A wildcard term goes on from the end of
  // its match, which is where the processor leaves the stream after a
  // non-empty one: with whole words that is the separator ending the
  // match, which the next match needs as its leading separator. An empty
  // match ends where it begins, and the separator right after it may
  // lead the next match just the same.
  const int64_t R = FLast;
  FStream.SetPosition(FWildcard ? R + FLastLength : R + 1);
  int64_t Following = Search();
  if (Following >= 0 && Following <= R) {
    // Only an empty match at the start of the text, where the processor
    // anchors matches, is found again from its own offset; go on from the
    // byte after it.
    FStream.SetPosition(R + 1);
    Following = Search();
    // No progress even so: the stream ignores seeks. Stop rather than
    // report the same hit forever.
    if (Following >= 0 && Following <= R) Following = -1;
  }
  return Take(Following);
}

// The wildcard processor applies whole words itself.
bool TQVXKTTermCursor::Accepted(int64_t R) {
  if (FOptions.WholeLinesOnly && !QVXKTStandsAsLine(FStream, R, FLastLength)) return false;
  return FWildcard || !FOptions.WholeWordsOnly || QVXKTStandsAsWord(FStream, R, FLastLength, FOptions.TextKind);
}

}  // namespace qvx
