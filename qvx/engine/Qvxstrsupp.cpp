#include <qvx/engine/Qvxstrsupp.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <qvx/engine/internal/FoldedPattern.h>
#include <qvx/engine/internal/QVXStreamScan.h>
#include <qvx/platform/HugePages.h>
#include <qvx/platform/ReusedBuffer.h>
#include <qvx/platform/Stream.h>
#include <qvx/platform/UpperCase.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qvx {

bool QVXKTEmpty(const std::string& S) {
  return std::all_of(S.begin(), S.end(), [](char C) { return C == ' '; });
}

std::string QVXKTSlashAdd(const std::string& S) {
  if (!QVXKTEmpty(S) && S.back() == '/') return S;
  return S + '/';
}

bool QVXKTIsSpace(char C) { return scan::IsSeparator(static_cast<uint8_t>(C)); }

char QVXKTUpperChar(char C) { return C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C; }

namespace {

// The locale's upper-case mapping of every byte, taken afresh on each call
// so that a change of the process's locale is seen at once.
struct TUpperTable {
  std::array<uint8_t, 256> Map;
  bool AsciiIsPlain = true;     // the lower half maps a..z to A..Z and nothing else
  bool UpperIsIdentity = true;  // the upper half maps nothing

  TUpperTable() {
    for (int C = 0; C < 256; ++C) {
      Map[C] = static_cast<uint8_t>(LocaleUpperChar(static_cast<char>(C)));
      const int Plain = C >= 'a' && C <= 'z' ? C - 'a' + 'A' : C;
      if (C < 128 && Map[C] != Plain) AsciiIsPlain = false;
      if (C >= 128 && Map[C] != C) UpperIsIdentity = false;
    }
  }
};

void UpperByTable(const TUpperTable& T, uint8_t* Bytes, size_t N) {
  for (size_t K = 0; K < N; ++K) Bytes[K] = T.Map[Bytes[K]];
}

void UpperInPlace(const TUpperTable& T, uint8_t* Bytes, size_t N) {
  size_t K = 0;
#if defined(__SSE2__)
  // Blocks of plain ASCII (or any block, when the upper half maps nothing)
  // are upper-cased sixteen bytes at a time; the rest goes through the table.
  if (T.AsciiIsPlain) {
    const __m128i Shift = _mm_set1_epi8(128 - 'a');
    const __m128i Bound = _mm_set1_epi8(static_cast<char>(-128 + 26));
    const __m128i Bit = _mm_set1_epi8(0x20);
    for (; K + 16 <= N; K += 16) {
      __m128i* At = reinterpret_cast<__m128i*>(Bytes + K);
      const __m128i X = _mm_loadu_si128(At);
      if (!T.UpperIsIdentity && _mm_movemask_epi8(X) != 0) {
        UpperByTable(T, Bytes + K, 16);
        continue;
      }
      // a..z land on -128..-103 once shifted, below every other byte.
      const __m128i Lower = _mm_cmplt_epi8(_mm_add_epi8(X, Shift), Bound);
      _mm_storeu_si128(At, _mm_sub_epi8(X, _mm_and_si128(Lower, Bit)));
    }
  }
#endif
  UpperByTable(T, Bytes + K, N - K);
}

}  // namespace

std::string QVXKTWUpperCase(const std::string& S) {
  const void* Nul = std::memchr(S.data(), 0, S.size());
  const size_t N = Nul ? static_cast<size_t>(static_cast<const char*>(Nul) - S.data()) : S.size();
  std::string Result;
  if (N == 0) return Result;
  const TUpperTable Table;
  Result.reserve(N);
  // A whole text's copy is mostly first touches of fresh memory.
  QVXKTAdviseHugePages(Result.data(), N);
  // Chunk by chunk, so that the copy is upper-cased while it is in the
  // cache and the result is written once, without zeroing it first.
  constexpr size_t Chunk = size_t(64) << 10;
  for (size_t At = 0; At < N; At += Chunk) {
    const size_t Length = std::min(Chunk, N - At);
    Result.append(S, At, Length);
    UpperInPlace(Table, reinterpret_cast<uint8_t*>(Result.data()) + At, Length);
  }
  return Result;
}

int32_t QVXKTPosEx(const std::string& SubStr, const std::string& S, int32_t Offset) {
  if (SubStr.empty() || S.empty()) return 0;
  const size_t From = static_cast<size_t>(std::max<int32_t>(Offset, 1) - 1);
  if (From >= S.size()) return 0;
  const size_t At = S.find(SubStr, From);
  return At == std::string::npos ? 0 : static_cast<int32_t>(At + 1);
}

namespace {

// The memory fast path of QVXKTFindInStream: the same answers and final
// positions as the byte-by-byte search, found in the block directly.
int64_t FindInMemory(scan::TPumpMeter& Meter, const scan::TBytePattern& P, TCustomMemoryStream& Stream,
                     bool AcrossWords) {
  const int64_t From = Stream.Position();
  const int64_t Limit = Stream.Size();
  if (From < 0 || From >= Limit) return -1;
  const uint8_t* Text = reinterpret_cast<const uint8_t*>(Stream.Memory());

  int64_t Hit = -1;
  int64_t StopAt = Limit;  // where a failed scan leaves the stream
  if (AcrossWords) {
    Hit = scan::FindPatternPumped(Meter, P, Text, From, Limit);
  } else {
    // Confined to the rest of the word: the byte-by-byte scan reads the
    // separator that ends it before any place beyond could match, and
    // stops there.
    const int64_t Separator = scan::FindSeparatorPumped(Meter, Text, From, Limit);
    Hit = scan::FindPattern(P, Text, From, Separator >= 0 ? Separator : Limit);
    if (Separator >= 0)
      StopAt = scan::PositionAfterSeparator(
          P, [Text](int64_t Q) { return Text[Q]; }, From, Separator);
  }
  Stream.SetPosition(Hit >= 0 ? Hit : StopAt);
  return Hit >= 0 ? Hit : -1;
}

int64_t FindInMemory(TCustomMemoryStream& Stream, const std::string& Term, bool MatchCase, bool AcrossWords) {
  scan::TPumpMeter Meter;
  return FindInMemory(Meter, scan::MakePattern(Term, MatchCase ? scan::TFold::Exact : scan::TFold::TextOnly), Stream,
                      AcrossWords);
}

// The block-wise path of QVXKTFindInStream for every other stream: the
// stream is read forward in blocks, and each block searched as the memory
// path searches its text. A candidate that straddles the end of a block is
// tried once the next block is in: the bytes from the first untried
// candidate on (fewer than the term's length) are carried to the front of
// the buffer. A Read that delivers nothing before the size the stream gave
// at the start ends the text there, where the byte-by-byte scan would stop
// too; a stream that grows during the search is searched to that size only.
//
// The buffer is the thread's own from one search to the next
// (ReusedBuffer.h, shared with the file search's whole-file reads), so
// that a thread searching file after file reads into pages it has faulted
// in already; it is as large as a block from the start, faulted in only as
// far as the blocks reach.
using TAlignedBuffer = TReusedBuffer;

TAlignedBuffer AlignedBuffer(int64_t Bytes) {
  return TReusedBuffer(&TReusedBuffer::Slot<TReusedBuffer::TFileBytes>,
                       static_cast<size_t>(std::max(Bytes, QVXKTStreamBlockSize)),
                       static_cast<size_t>(4 * QVXKTStreamBlockSize));
}

// Reads up to Want bytes of Stream to Store + Lead, the Held bytes carried
// from the block before just in front of them; Store grows (keeping those)
// where Room, what fits after Lead, is less than Want. The bytes read:
// fewer than Want only where the stream delivered no more.
int64_t ReadAfterCarried(TStream& Stream, TAlignedBuffer& Store, int64_t& Room, int64_t Lead, int64_t Held,
                         int64_t Want) {
  if (Room < Want) {
    TAlignedBuffer Bigger = AlignedBuffer(Lead + Want);
    if (Held > 0) std::memcpy(Bigger.Data() + Lead - Held, Store.Data() + Lead - Held, static_cast<size_t>(Held));
    Store = std::move(Bigger);
    Room = static_cast<int64_t>(Store.Bytes()) - Lead;
  }
  uint8_t* const Block0 = reinterpret_cast<uint8_t*>(Store.Data()) + Lead;
  int64_t Got = 0;
  while (Got < Want) {
    const int64_t N = Stream.Read(Block0 + Got, Want - Got);
    if (N <= 0) break;
    Got += N;
  }
  return Got;
}

int64_t FindInBlocks(TStream& Stream, const std::string& Term, bool MatchCase, bool AcrossWords, int64_t MaxBlock) {
  const int64_t From = Stream.Position();
  if (From < 0) return -1;
  const int64_t Size = Stream.Size();
  if (From >= Size) return -1;
  scan::TPumpMeter Meter;

  const bool InWord = !AcrossWords;
  const scan::TBytePattern P = scan::MakePattern(Term, MatchCase ? scan::TFold::Exact : scan::TFold::TextOnly);
  const int64_t Carry = P.Length() - 1;

  // A search that the executor repeats one byte after each hit of a common
  // term finds its hit within a few bytes, so the first read is small and
  // later ones grow: a dense term costs little more than what it reads, a
  // rare one is read in large blocks.
  MaxBlock = std::max<int64_t>(MaxBlock, 1);
  int64_t Block = std::clamp<int64_t>(MaxBlock >> 8, 1, 4096);

  // Each block is read to a page-aligned place (the kernel copies to one
  // several times faster), with the bytes carried from the block before
  // just in front of it; the buffer grows with the blocks and is never
  // zero-filled.
  const int64_t Lead = (Carry + 4095) & ~int64_t(4095);
  TAlignedBuffer Store;
  int64_t Room = 0;     // bytes that fit after Lead
  int64_t Base = From;  // the offset of the text's first held byte
  int64_t Held = 0;     // carried bytes, just before Lead; every candidate start in them is untried
  int64_t End = Size;   // where the text ends
  int64_t Hit = -1;
  int64_t StopAt = -1;  // where a scan that a separator ended leaves the stream
  while (Base + Held < End) {
    const int64_t Want = std::min(Block, End - (Base + Held));
    const int64_t Got = ReadAfterCarried(Stream, Store, Room, Lead, Held, Want);
    uint8_t* const Block0 = reinterpret_cast<uint8_t*>(Store.Data()) + Lead;
    if (Got < Want) End = Base + Held + Got;
    const int64_t Fresh = Held;
    Held += Got;
    Block = std::min(Block * 4, MaxBlock);
    const uint8_t* Text = Block0 - Fresh;

    if (InWord) {
      const int64_t Separator = scan::FindSeparatorPumped(Meter, Text, Fresh, Held);
      const int64_t R = scan::FindPattern(P, Text, 0, Separator >= 0 ? Separator : Held);
      if (R >= 0) {
        Hit = Base + R;
        break;
      }
      if (Separator >= 0) {
        // Every candidate that reaches the separator starts after the
        // carried bytes begin, so the bytes it needs are held.
        StopAt = scan::PositionAfterSeparator(
            P, [Text, Base](int64_t Q) { return Text[Q - Base]; }, From, Base + Separator);
        break;
      }
    } else {
      const int64_t R = scan::FindPatternPumped(Meter, P, Text, 0, Held);
      if (P.Impossible) Meter.Account(Got);
      if (R >= 0) {
        Hit = Base + R;
        break;
      }
    }
    // The candidates up to Held - P.Length() have been tried; the rest
    // (fewer than the term's length, so no more than Lead) goes in front
    // of the next block.
    const int64_t Tried = std::max<int64_t>(0, Held - Carry);
    const int64_t Kept = Held - Tried;
    if (Kept > 0 && Got > 0) std::memmove(Block0 - Kept, Text + Tried, static_cast<size_t>(Kept));
    Base += Tried;
    Held = Kept;
  }
  const int64_t Final = Hit >= 0 ? Hit : StopAt >= 0 ? StopAt : End;
  Stream.SetPosition(Final);
  return Hit;
}

// The executor searches again one byte after each hit, so a common term is
// compiled once per hit: the last few patterns a thread compiled are kept.
// Each is shared, so that a search that a pump hook starts inside another
// cannot take its pattern away from it.
std::shared_ptr<const scan::TFoldedPattern> CompiledPattern(const std::string& Term, bool FoldCase) {
  struct TEntry {
    std::string Term;
    bool FoldCase = false;
    std::shared_ptr<const scan::TFoldedPattern> Pattern;
  };
  thread_local std::array<TEntry, 4> Kept;
  thread_local size_t Next = 0;
  for (const TEntry& E : Kept)
    if (E.Pattern && E.FoldCase == FoldCase && E.Term == Term) return E.Pattern;
  TEntry& E = Kept[Next++ % Kept.size()];
  E.Pattern = std::make_shared<const scan::TFoldedPattern>(Term, FoldCase);
  E.Term = Term;
  E.FoldCase = FoldCase;
  return E.Pattern;
}

// The memory path under UTF-8: the text is the block itself, searched from
// the first character boundary at or after the stream's position.
int64_t FindUtf8InMemory(scan::TPumpMeter& Meter, const scan::TFoldedPattern& P, TCustomMemoryStream& Stream,
                         bool AcrossWords, int64_t& Length) {
  const int64_t Start = Stream.Position();
  const int64_t Limit = Stream.Size();
  if (Start < 0 || Start >= Limit) return -1;
  const uint8_t* Text = reinterpret_cast<const uint8_t*>(Stream.Memory());
  const int64_t From = scan::NextCharStart(Text, 0, Start, Limit);
  int64_t To = Limit, StopAt = Limit;
  if (!AcrossWords) {
    int64_t Next = 0;
    int N = 0;
    const int64_t Separator = scan::FindNonWordChar(Text, From, Limit, true, Next, N);
    Meter.Account(Next - From);
    if (Separator >= 0) {
      To = Separator;
      StopAt = Separator + N;
    }
  }
  const int64_t Hit = scan::FindFoldedPumped(Meter, P, Text, From, From, To, To, Length);
  Stream.SetPosition(Hit >= 0 ? Hit : StopAt);
  return Hit;
}

int64_t FindUtf8InMemory(TCustomMemoryStream& Stream, const std::string& Term, bool MatchCase, bool AcrossWords,
                         int64_t& Length) {
  scan::TPumpMeter Meter;
  const std::shared_ptr<const scan::TFoldedPattern> Compiled = CompiledPattern(Term, !MatchCase);
  return FindUtf8InMemory(Meter, *Compiled, Stream, AcrossWords, Length);
}

// The block-wise path under UTF-8. A start is tried once the bytes its match
// and the decoding of the match's last character may need are in (or the
// text has ended), so a character that straddles a block edge is decoded
// whole; the untried rest is carried in front of the next block. The three
// bytes before the stream's position are read first (where the stream
// seeks), so that a position inside a character is known as one.
int64_t FindUtf8InBlocks(TStream& Stream, const std::string& Term, bool MatchCase, bool AcrossWords, int64_t MaxBlock,
                         int64_t& Length) {
  const int64_t Start = Stream.Position();
  if (Start < 0) return -1;
  const int64_t Size = Stream.Size();
  if (Start >= Size) return -1;
  scan::TPumpMeter Meter;
  const std::shared_ptr<const scan::TFoldedPattern> Compiled = CompiledPattern(Term, !MatchCase);
  const scan::TFoldedPattern& P = *Compiled;
  const bool InWord = !AcrossWords;

  int64_t Back = std::min<int64_t>(Start, 3);
  if (Back > 0) {
    const int64_t At = Stream.Seek(-Back, TSeekOrigin::soCurrent);
    if (At != Start - Back) {
      Stream.Seek(Start - At, TSeekOrigin::soCurrent);
      Back = 0;
    }
  }
  MaxBlock = std::max<int64_t>(MaxBlock, 1);
  int64_t Block = std::clamp<int64_t>(MaxBlock >> 8, 1, 4096);
  const int64_t Lead = (P.MaxLength() + 8 + 4095) & ~int64_t(4095);
  TAlignedBuffer Store;
  int64_t Room = 0;
  int64_t Base = Start - Back;  // the offset of the first held byte
  int64_t Held = 0;             // bytes held, the carried ones just before Lead
  int64_t End = Size;
  bool Placed = false;     // SearchFrom has been moved to a character boundary
  int64_t SearchFrom = 0;  // the first untried start, held
  int64_t WordFrom = 0;    // where the search for the word's end goes on
  int64_t Hit = -1, StopAt = -1;
  bool FirstRead = true;
  while (Base + Held < End) {
    const int64_t Want = std::min(FirstRead ? Back + Block : Block, End - (Base + Held));
    FirstRead = false;
    const int64_t Got = ReadAfterCarried(Stream, Store, Room, Lead, Held, Want);
    uint8_t* const Block0 = reinterpret_cast<uint8_t*>(Store.Data()) + Lead;
    if (Got < Want) End = Base + Held + Got;
    const uint8_t* Text = Block0 - Held;
    Held += Got;
    Block = std::min(Block * 4, MaxBlock);
    const bool AtEnd = Base + Held >= End;
    if (!Placed && (AtEnd || Held >= Back + 4)) {
      SearchFrom = WordFrom = scan::NextCharStart(Text, 0, std::min(Back, Held), Held);
      Placed = true;
    }
    if (Placed) {
      int64_t To = Held;
      bool Stop = AtEnd;
      if (InWord) {
        int64_t Next = WordFrom;
        int N = 0;
        const int64_t Separator = scan::FindNonWordChar(Text, WordFrom, Held, AtEnd, Next, N);
        Meter.Account(Next - WordFrom);
        WordFrom = Next;
        if (Separator >= 0) {
          To = Separator;
          StopAt = Base + Separator + N;
          Stop = true;
        }
      }
      const int64_t Before = Stop ? To : Held - (P.MaxLength() + 3);
      if (Before > SearchFrom) {
        const int64_t R = scan::FindFoldedPumped(Meter, P, Text, SearchFrom, SearchFrom, Before, To, Length);
        if (R >= 0) {
          Hit = Base + R;
          break;
        }
        SearchFrom = scan::NextCharStart(Text, SearchFrom, Before, Held);
      }
      if (Stop) break;
    }
    const int64_t Keep = !Placed ? 0 : InWord ? std::min(SearchFrom, WordFrom) : SearchFrom;
    if (Got > 0 && Held > Keep) std::memmove(Block0 - (Held - Keep), Text + Keep, static_cast<size_t>(Held - Keep));
    Base += Keep;
    Held -= Keep;
    SearchFrom -= Keep;
    WordFrom -= Keep;
  }
  Stream.SetPosition(Hit >= 0 ? Hit : StopAt >= 0 ? StopAt : End);
  return Hit;
}

}  // namespace

int64_t QVXKTFindInStreamBlockwise(TStream& Stream, const std::string& Term, bool MatchCase, bool AcrossWords,
                                   int64_t MaxBlock, TQVXKTTextKind Kind, int64_t* Length) {
  if (Term.empty()) return -1;
  int64_t N = static_cast<int64_t>(Term.size());
  const int64_t R = Kind == TQVXKTTextKind::Utf8 ? FindUtf8InBlocks(Stream, Term, MatchCase, AcrossWords, MaxBlock, N)
                                                 : FindInBlocks(Stream, Term, MatchCase, AcrossWords, MaxBlock);
  if (R >= 0 && Length != nullptr) *Length = N;
  return R;
}

TQVXKTMemoryTermSearch::TQVXKTMemoryTermSearch(const std::string& Term, bool MatchCase, TQVXKTTextKind Kind)
    : FEmpty(Term.empty()), FLength(static_cast<int64_t>(Term.size())), FMeter(std::make_unique<scan::TPumpMeter>()) {
  if (Kind == TQVXKTTextKind::Utf8)
    FFolded = CompiledPattern(Term, !MatchCase);
  else
    FBytes = std::make_unique<scan::TBytePattern>(
        scan::MakePattern(Term, MatchCase ? scan::TFold::Exact : scan::TFold::TextOnly));
}

TQVXKTMemoryTermSearch::~TQVXKTMemoryTermSearch() = default;

int64_t TQVXKTMemoryTermSearch::Find(TCustomMemoryStream& Stream, int64_t* Length) {
  if (FEmpty) return -1;
  int64_t N = FLength;
  const int64_t R =
      FFolded ? FindUtf8InMemory(*FMeter, *FFolded, Stream, true, N) : FindInMemory(*FMeter, *FBytes, Stream, true);
  if (R >= 0 && Length != nullptr) *Length = N;
  return R;
}

int64_t QVXKTFindInStream(TStream& Stream, const std::string& Term, bool MatchCase, bool AcrossWords,
                          TQVXKTTextKind Kind, int64_t* Length) {
  if (Term.empty()) return -1;
  auto* Memory = Stream.AsMemory();
  if (Memory == nullptr)
    return QVXKTFindInStreamBlockwise(Stream, Term, MatchCase, AcrossWords, QVXKTStreamBlockSize, Kind, Length);
  int64_t N = static_cast<int64_t>(Term.size());
  const int64_t R = Kind == TQVXKTTextKind::Utf8 ? FindUtf8InMemory(*Memory, Term, MatchCase, AcrossWords, N)
                                                 : FindInMemory(*Memory, Term, MatchCase, AcrossWords);
  if (R >= 0 && Length != nullptr) *Length = N;
  return R;
}

}  // namespace qvx
