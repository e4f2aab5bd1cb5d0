#include <qvx/engine/TermCursor.h>

#include <algorithm>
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
int64_t TQVXKTTermCursor::RegexSkipTo(int64_t From) {
  std::string_view Text;
  if (TCustomMemoryStream* Memory = FStream.AsMemory()) {
    Text = std::string_view(Memory->Memory(), static_cast<size_t>(Memory->Size()));
  } else {
    if (!FRegexTextRead) {
      FRegexTextRead = true;
      FStream.SetPosition(0);
      char Block[65536];
      for (int64_t N; (N = FStream.Read(Block, sizeof Block)) > 0;) FRegexText.append(Block, static_cast<size_t>(N));
    }
    Text = FRegexText;
  }
  const int64_t Size = static_cast<int64_t>(Text.size());
  const bool Utf8 = FOptions.TextKind == TQVXKTTextKind::Utf8;
  // The offset of the character after the one at At.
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
  if (FLast < 0 && FStarted) return -1;
  FStarted = true;
  int64_t P = std::max(FRegexFrom, From);
  while (P <= Size) {
    size_t Start = 0, Length = 0;
    if (!FRegex->Find(Text, static_cast<size_t>(P), Start, Length)) break;
    const int64_t S = static_cast<int64_t>(Start), L = static_cast<int64_t>(Length);
    if (L == 0 && (S < FEmptyFrom || (S == Size && (S == 0 || Text[static_cast<size_t>(S) - 1] == '\n')))) {
      P = NextChar(S);
      continue;
    }
    FLastLength = L;
    if (FOptions.WholeLinesOnly && !QVXKTStandsAsLine(FStream, S, L)) {
      // Leftmost-longest from a line's start is the longest match there: a
      // whole line or nothing in this line.
      P = FRegexDialect == TQVXKTRegexDialect::Re2 ? NextLine(S) : NextChar(S);
      continue;
    }
    if (FOptions.WholeWordsOnly && !QVXKTStandsAsWord(FStream, S, L, FOptions.TextKind)) {
      P = NextChar(S);
      continue;
    }
    FRegexFrom = L > 0 ? S + L : NextChar(S);
    FEmptyFrom = NextLine(S);
    FLast = S;
    return S;
  }
  FLast = -1;
  FLastLength = 0;
  return -1;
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
