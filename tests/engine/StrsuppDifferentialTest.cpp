// QVXKTFindInStream's two fast paths, the memory block and the block-wise
// read of any other stream, against the byte-by-byte definition over
// generated texts and terms, under both kinds of text model: the result,
// the hit's length and the final stream position must agree in every case.
//
// The alphabets are small and hold separators, the byte 0x01 (a
// separator, which as a term must match only itself) and both letter
// cases, so that hits, overlapping candidates, near misses and scans that
// end at a separator are all frequent. The block-wise
// path runs with tiny blocks as well as its own, so that terms, partial
// matches and the separators that end a scan fall on block edges all the
// time, and over streams that deliver less than their size, deliver a few
// bytes per Read, or hold more than their size says.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include <qvx/engine/internal/QVXStreamScan.h>
#include <qvx/engine/Qvxstrsupp.h>
#include <qvx/platform/Stream.h>

#include "EngineTestSupport.h"
#include "support/StreamSearchReference.h"

using namespace qvx;
using qvx::testing::RandomText;

namespace {

struct TFindRun {
  int64_t Result;
  int64_t Position;
  int64_t Length;
};

constexpr TQVXKTTextKind Utf8 = TQVXKTTextKind::Utf8;
constexpr TQVXKTTextKind SingleByte = TQVXKTTextKind::SingleByte;

enum class TStreamKind { Plain, Short, Trickle, Growing };
const char* const KindNames[] = {"plain", "short", "trickle", "growing"};

struct TSetup {
  TStreamKind Kind = TStreamKind::Plain;
  int64_t Extra = 0;  // bytes missing, per Read, or hidden
};

std::unique_ptr<TStream> MakeStream(const std::string& Text, const TSetup& S) {
  switch (S.Kind) {
    case TStreamKind::Plain: return std::make_unique<qvx::testing::TByteStream>(Text);
    case TStreamKind::Short: return std::make_unique<qvx::testing::TShortStream>(Text, S.Extra);
    case TStreamKind::Trickle: return std::make_unique<qvx::testing::TTrickleStream>(Text, S.Extra);
    case TStreamKind::Growing: return std::make_unique<qvx::testing::TGrowingStream>(Text, S.Extra);
  }
  return nullptr;
}

TFindRun RunMemory(const std::string& Text, int64_t From, const std::string& Term, bool MatchCase, bool Across,
                   TQVXKTTextKind Kind) {
  TMemoryStream Stream(Text);
  Stream.SetPosition(From);
  int64_t Length = -1;
  const int64_t R = QVXKTFindInStream(Stream, Term, MatchCase, Across, Kind, &Length);
  return {R, Stream.Position(), Length};
}

// Block 0 stands for the production call, with its own block size.
TFindRun RunBlocks(const std::string& Text, const TSetup& S, int64_t Block, int64_t From, const std::string& Term,
                   bool MatchCase, bool Across, TQVXKTTextKind Kind) {
  auto Stream = MakeStream(Text, S);
  Stream->SetPosition(From);
  int64_t Length = -1;
  const int64_t R = Block == 0 ? QVXKTFindInStream(*Stream, Term, MatchCase, Across, Kind, &Length)
                               : QVXKTFindInStreamBlockwise(*Stream, Term, MatchCase, Across, Block, Kind, &Length);
  return {R, Stream->Position(), Length};
}

TFindRun RunReference(const std::string& Text, const TSetup& S, int64_t From, const std::string& Term, bool MatchCase,
                      bool Across, TQVXKTTextKind Kind) {
  auto Stream = MakeStream(Text, S);
  Stream->SetPosition(From);
  int64_t Length = -1;
  const int64_t R = QVXKTFindInStreamReference(*Stream, Term, MatchCase, Across, Kind, &Length);
  return {R, Stream->Position(), Length};
}

void Expect(const TFindRun& Fast, const TFindRun& Ref, const std::string& How) {
  ASSERT_EQ(Fast.Result, Ref.Result) << How;
  ASSERT_EQ(Fast.Position, Ref.Position) << How;
  ASSERT_EQ(Fast.Length, Ref.Length) << How;
}

std::string Describe(const std::string& Text, int64_t From, const std::string& Term, bool MatchCase, bool Across,
                     TQVXKTTextKind Kind) {
  const std::string Shown =
      Text.size() > 200 ? Text.substr(0, 200) + "... (" + std::to_string(Text.size()) + " bytes)" : Text;
  return "term '" + Term + "' text '" + Shown + "' from " + std::to_string(From) + " case " +
         std::to_string(MatchCase) + " across " + std::to_string(Across) + (Kind == Utf8 ? " UTF-8" : " single-byte");
}

// The memory path on a plain text, and the block path with Block on the
// stream S describes, each against the reference on the same kind of stream.
void CompareIn(TQVXKTTextKind Kind, const std::string& Text, const TSetup& S, int64_t Block, int64_t From,
               const std::string& Term, bool MatchCase, bool Across) {
  const std::string How = Describe(Text, From, Term, MatchCase, Across, Kind);
  if (S.Kind == TStreamKind::Plain) {
    ASSERT_NO_FATAL_FAILURE(Expect(RunMemory(Text, From, Term, MatchCase, Across, Kind),
                                   RunReference(Text, S, From, Term, MatchCase, Across, Kind), How + " memory"));
  }
  ASSERT_NO_FATAL_FAILURE(Expect(RunBlocks(Text, S, Block, From, Term, MatchCase, Across, Kind),
                                 RunReference(Text, S, From, Term, MatchCase, Across, Kind),
                                 How + " blocks of " + std::to_string(Block) + " on a " +
                                     KindNames[static_cast<int>(S.Kind)] + " stream (" + std::to_string(S.Extra) +
                                     ")"));
}

// Both models.
void Compare(const std::string& Text, const TSetup& S, int64_t Block, int64_t From, const std::string& Term,
             bool MatchCase, bool Across) {
  ASSERT_NO_FATAL_FAILURE(CompareIn(SingleByte, Text, S, Block, From, Term, MatchCase, Across));
  ASSERT_NO_FATAL_FAILURE(CompareIn(Utf8, Text, S, Block, From, Term, MatchCase, Across));
}

TSetup GenerateSetup(std::mt19937& Rng) {
  const auto Kind = static_cast<TStreamKind>(Rng() % 4);
  const int64_t Extra = Kind == TStreamKind::Plain ? 0 : 1 + static_cast<int64_t>(Rng() % 6);
  return {Kind, Extra};
}

int64_t GenerateBlock(std::mt19937& Rng) {
  static const int64_t Blocks[] = {1, 2, 3, 4, 5, 7, 8, 16, 64, 0};
  return Blocks[Rng() % std::size(Blocks)];
}

TEST(StrsuppDifferentialTest, ShortTextsAndTerms) {
  std::mt19937 Rng(20240611);
  const std::string TextAlphabet = "aAbB .\x01";
  const std::string TermAlphabet = "aAbB.\x01";
  for (int Round = 0; Round < 20000; ++Round) {
    const std::string Text = RandomText(Rng, TextAlphabet, Rng() % 40);
    std::string Term = Rng() % 8 == 0 ? std::string(1, '\x01') : RandomText(Rng, TermAlphabet, 1 + Rng() % 4);
    const int64_t From = static_cast<int64_t>(Rng() % (Text.size() + 2)) - (Rng() % 16 == 0 ? 3 : 0);
    const TSetup S = GenerateSetup(Rng);
    const int64_t Block = GenerateBlock(Rng);
    for (bool MatchCase : {true, false})
      for (bool Across : {true, false}) ASSERT_NO_FATAL_FAILURE(Compare(Text, S, Block, From, Term, MatchCase, Across));
  }
}

// Longer texts with long words, so that the searches run over many blocks,
// and terms long enough to span several of them.
TEST(StrsuppDifferentialTest, LongWordsAndLongTerms) {
  std::mt19937 Rng(7);
  for (int Round = 0; Round < 2000; ++Round) {
    const std::string Alphabet = Round % 2 ? "aAb" : "aAbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb ";
    const std::string Text = RandomText(Rng, Alphabet, 50 + Rng() % 400);
    std::string Term;
    if (Rng() % 2) {
      const size_t At = Rng() % Text.size();
      Term = Text.substr(At, 1 + Rng() % 40);  // a term that occurs, in the text's own case
    } else {
      Term = RandomText(Rng, "aAb", 1 + Rng() % 20);
    }
    if (Rng() % 3 == 0) Term = QVXKTUpperChar(Term[0]) + Term.substr(1);
    const int64_t From = static_cast<int64_t>(Rng() % Text.size());
    const TSetup S = GenerateSetup(Rng);
    const int64_t Block = GenerateBlock(Rng);
    for (bool MatchCase : {true, false})
      for (bool Across : {true, false}) ASSERT_NO_FATAL_FAILURE(Compare(Text, S, Block, From, Term, MatchCase, Across));
  }
}

// Texts longer than the first blocks the path reads, so that the growing
// block sizes, the carried bytes and the 64 KiB pump steps all meet terms
// planted across their edges.
TEST(StrsuppDifferentialTest, TermsAcrossGrowingBlocks) {
  std::mt19937 Rng(112358);
  for (int Round = 0; Round < 12; ++Round) {
    std::string Text = RandomText(Rng, "abcdefgh", 20000 + Rng() % 200000);
    const std::string Term = RandomText(Rng, "xyz", 2 + Rng() % 10);
    for (int K = 0; K < 4; ++K) Text.replace(Rng() % (Text.size() - Term.size()), Term.size(), Term);
    if (Rng() % 2) Text[Rng() % Text.size()] = ' ';
    const TSetup S = Rng() % 2 ? TSetup{} : TSetup{TStreamKind::Trickle, 1000 + static_cast<int64_t>(Rng() % 5000)};
    for (int64_t Block : {int64_t(4096), int64_t(65536), int64_t(0)}) {
      int64_t From = 0;
      for (int Hit = 0; Hit < 6 && From >= 0; ++Hit) {
        ASSERT_NO_FATAL_FAILURE(Compare(Text, S, Block, From, Term, true, true));
        ASSERT_NO_FATAL_FAILURE(Compare(Text, S, Block, From, Term, true, false));
        From = RunMemory(Text, From, Term, true, true, SingleByte).Result;
        if (From >= 0) ++From;
      }
    }
  }
}

// UTF-8 text of every kind mixed: ASCII, two-, three- and four-byte
// characters, the letters whose case variants differ in length (k and
// U+212A, s and U+017F, ß and U+1E9E, в and U+1C80), combining marks,
// invalid and truncated sequences and lone continuation bytes. Terms are
// cut from the text itself (so they occur, possibly mid-character) or
// drawn from the same pieces.
std::string Utf8Pieces(std::mt19937& Rng, size_t Count) {
  static const char* const Pieces[] = {"a",
                                       "A",
                                       "k",
                                       "K",
                                       "\xE2\x84\xAA",
                                       "s",
                                       "S",
                                       "\xC5\xBF",
                                       "\xC3\x9F",
                                       "\xE1\xBA\x9E",
                                       "\xD0\xB2",
                                       "\xD0\x92",
                                       "\xE1\xB2\x80",
                                       "\xD0\xBC",
                                       "\xD0\x9C",
                                       "\xC3\xA4",
                                       "\xC3\x84",
                                       "\xCC\x88",
                                       " ",
                                       ".",
                                       "~",
                                       "\xE2\x80\x94",
                                       "\xF0\x9F\x98\x80",
                                       "\xC3",
                                       "\x80",
                                       "\xFF",
                                       "\xE2\x84",
                                       "\xF0\x9F\x98",
                                       "_",
                                       "1"};
  std::string S;
  for (size_t I = 0; I < Count; ++I) S += Pieces[Rng() % std::size(Pieces)];
  return S;
}

TEST(StrsuppDifferentialTest, MixedAndInvalidUtf8) {
  std::mt19937 Rng(20270102);
  for (int Round = 0; Round < 20000; ++Round) {
    const std::string Text = Utf8Pieces(Rng, Rng() % 24);
    std::string Term;
    if (!Text.empty() && Rng() % 2) {
      const size_t At = Rng() % Text.size();
      Term = Text.substr(At, 1 + Rng() % 8);
    } else {
      Term = Utf8Pieces(Rng, 1 + Rng() % 3);
    }
    const int64_t From = Text.empty() ? 0 : static_cast<int64_t>(Rng() % (Text.size() + 1));
    const TSetup S = GenerateSetup(Rng);
    const int64_t Block = GenerateBlock(Rng);
    for (bool MatchCase : {true, false})
      for (bool Across : {true, false})
        ASSERT_NO_FATAL_FAILURE(CompareIn(Utf8, Text, S, Block, From, Term, MatchCase, Across));
  }
}

// Long mixed texts with a folded term planted in other cases, so that the
// fast paths' blocks (with and without the rare lead bytes) and the pump
// steps meet it everywhere.
TEST(StrsuppDifferentialTest, FoldedTermsInLongMixedTexts) {
  std::mt19937 Rng(424242);
  const std::string Terms[] = {"\xD0\xBC\xD0\xB8\xD1\x80",
                               "\xD0\xB2\xD0\xBE\xD0\xB4\xD0\xB0",
                               "stra\xC3\x9F"
                               "e",
                               "kelvin",
                               "\xC3\xA4rger",
                               "ok"};
  const std::string Variants[] = {"\xD0\x9C\xD0\x98\xD0\xA0",
                                  "\xE1\xB2\x80\xD0\x9E\xD0\x94\xD0\x90",
                                  "STRA\xE1\xBA\x9E"
                                  "E",
                                  "\xE2\x84\xAA"
                                  "ELVIN",
                                  "\xC3\x84RGER",
                                  "O\xE2\x84\xAA"};
  for (int Round = 0; Round < 24; ++Round) {
    const size_t T = Rng() % std::size(Terms);
    std::string Text =
        Round % 3 == 0 ? RandomText(Rng, "abcdefgh ", 30000 + Rng() % 100000) : Utf8Pieces(Rng, 10000 + Rng() % 40000);
    for (int K = 0; K < 4; ++K) Text.insert(Rng() % Text.size(), Rng() % 2 ? Terms[T] : Variants[T]);
    const TSetup S = Rng() % 2 ? TSetup{} : TSetup{TStreamKind::Trickle, 1000 + static_cast<int64_t>(Rng() % 5000)};
    for (int64_t Block : {int64_t(7), int64_t(4096), int64_t(0)}) {
      int64_t From = 0;
      for (int Hit = 0; Hit < 6 && From >= 0; ++Hit) {
        ASSERT_NO_FATAL_FAILURE(CompareIn(Utf8, Text, S, Block, From, Terms[T], false, true));
        ASSERT_NO_FATAL_FAILURE(CompareIn(Utf8, Text, S, Block, From, Variants[T], true, true));
        From = RunMemory(Text, From, Terms[T], false, true, Utf8).Result;
        if (From >= 0) ++From;
      }
    }
  }
}

// The block scan (16 or 32 places a step, whichever the processor has)
// against a plain search: every term length, every place of the one
// occurrence and of a decoy that matches only at the ends, across the
// step boundaries and the text's end.
TEST(StrsuppDifferentialTest, BlockScanFindsTheFirstOccurrenceAtEveryPlace) {
  for (int64_t Length = 1; Length <= 6; ++Length) {
    const std::string Term = std::string("QVXKTZ").substr(0, static_cast<size_t>(Length));
    const scan::TBytePattern P = scan::MakePattern(Term, scan::TFold::Exact);
    for (int64_t Size = Length; Size <= 100; Size += 7) {
      for (int64_t At = 0; At + Length <= Size; ++At) {
        std::string Text(static_cast<size_t>(Size), '.');
        // A decoy with the right first and last bytes just before.
        if (Length > 2 && At >= Length + 1) {
          Text[static_cast<size_t>(At - Length - 1)] = Term.front();
          Text[static_cast<size_t>(At - 2)] = Term.back();
        }
        Text.replace(static_cast<size_t>(At), static_cast<size_t>(Length), Term);
        const auto* Bytes = reinterpret_cast<const uint8_t*>(Text.data());
        for (int64_t From : {int64_t(0), At / 2, At}) {
          const size_t Want = Text.find(Term, static_cast<size_t>(From));
          const int64_t Expected = Want == std::string::npos ? -1 : static_cast<int64_t>(Want);
          ASSERT_EQ(scan::FindPattern(P, Bytes, From, Size), Expected)
              << "term " << Term << " size " << Size << " at " << At << " from " << From;
        }
        // Cut before the occurrence ends, it is not there.
        ASSERT_EQ(scan::FindPattern(P, Bytes, 0, At + Length - 1), -1) << "term " << Term << " at " << At;
      }
    }
  }
}

}  // namespace
