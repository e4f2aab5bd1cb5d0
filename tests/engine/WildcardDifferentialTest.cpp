// The production wildcard matcher against the recursive reference over
// generated texts and templates: result, matched text and final stream
// position after every search, hit or miss, on a memory stream and on a
// stream read through its Read calls, in the matcher's own blocks and in
// blocks of 16 bytes, so that matches straddle block edges all the time.
//
// Texts and templates share a small alphabet with both letter cases and
// separators and the byte 0x01 (a separator marker is a token kind, never
// a byte, so 0x01 must match only itself), so that matches, partial
// matches that fail late and empty matches are all frequent. Each text is
// searched the way the executor does it: from offset 0, then again from
// where the last hit left the stream, at least one byte on.
//
// In single-byte text every byte is a character; in UTF-8 text the pieces
// are characters of one to three bytes, letters with case variants of other
// lengths (K and U+212A KELVIN SIGN), separators of several bytes and stray
// bytes that are no valid UTF-8 (and that next to each other may form a
// valid sequence), and searches start inside characters too.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <qvx/engine/QVXWildcardUnit.h>
#include <qvx/engine/Qvxstrsupp.h>
#include <qvx/engine/internal/WildcardMatcher.h>
#include <qvx/platform/Stream.h>

#include "EngineTestSupport.h"
#include "support/WildcardReference.h"
#include "support/WildcardSearches.h"

using namespace qvx;
using qvx::testing::RandomText;
using qvx::testing::TByteStream;
using qvx::testing::TWildcardEngine;
using qvx::testing::TWildcardStep;
using qvx::testing::WildcardSearches;

namespace {

// A template with at most MaxStars '*', so that the reference stays quick.
std::string GenerateTemplate(std::mt19937& Rng, const std::string& Alphabet, size_t Length, int MaxStars) {
  std::string T = RandomText(Rng, Alphabet, Length);
  int Stars = 0;
  for (char& C : T)
    if (C == '*' && ++Stars > MaxStars) C = 'A';
  return T;
}

// A text or template of Count pieces drawn from Pieces.
std::string RandomPieces(std::mt19937& Rng, const std::vector<std::string>& Pieces, size_t Count) {
  std::string S;
  for (size_t I = 0; I < Count; ++I) S += Pieces[Rng() % Pieces.size()];
  return S;
}

// Word characters of several lengths and cases, separators (the blank, "—",
// "«", "~"), invalid bytes (a lone continuation byte, a lead byte, a cut
// three-byte sequence) and 0x01.
const std::vector<std::string> kUtf8Text = {
    "a", "A",    "\xC3\xA4", "\xC3\x84", "k",    "K", "\xE2\x84\xAA", " ", "\xE2\x80\x94", "\xC2\xAB",
    "~", "\x80", "\xC3",     "\xE2\x80", "\x01", "_", "\xC3\x9F"};
const std::vector<std::string> kUtf8Template = {"a",       "A", "\xC3\xA4", "\xC3\x84",     "k", "\xE2\x84\xAA", "*",
                                                "?",       "*", "?",        "\xE2\x80\x94", " ", "\x80",         "\xC3",
                                                "\xC3\x9F"};

std::string Show(const std::vector<TWildcardStep>& Steps) {
  std::string S;
  for (const auto& St : Steps)
    S += "(" + std::to_string(St.Result) + " '" + St.Found + "' @" + std::to_string(St.Position) + ") ";
  return S;
}

void Compare(const std::string& Template, const std::string& Text, int64_t From, bool WholeWords, bool MatchCase,
             TQVXKTTextKind Kind) {
  using E = TWildcardEngine;
  const auto Ref = WildcardSearches(E::Reference, Template, Text, From, WholeWords, MatchCase, Kind);
  for (E Engine : {E::Memory, E::Bytes, E::SmallBlocks, E::Trickle}) {
    const auto Fast = WildcardSearches(Engine, Template, Text, From, WholeWords, MatchCase, Kind, 3);
    ASSERT_EQ(Fast, Ref) << "template '" << Template << "' text '" << Text << "' from " << From << " whole words "
                         << WholeWords << " match case " << MatchCase
                         << (Kind == TQVXKTTextKind::Utf8 ? " UTF-8" : " single-byte")
                         << (Engine == E::Memory    ? " memory"
                             : Engine == E::Bytes   ? " bytes"
                             : Engine == E::Trickle ? " three-byte reads"
                                                    : " small blocks")
                         << "\n fast " << Show(Fast) << "\n ref  " << Show(Ref);
  }
}

TEST(WildcardDifferentialTest, ShortTextsAndTemplates) {
  std::mt19937 Rng(31337);
  const std::string TextAlphabet = "aAbB .\x01";
  const std::string TemplateAlphabet = "aAbB*?.";
  for (int Round = 0; Round < 6000; ++Round) {
    const std::string Text = RandomText(Rng, TextAlphabet, Rng() % 24);
    std::string Template = GenerateTemplate(Rng, TemplateAlphabet, 1 + Rng() % 7, 4);
    if (Rng() % 16 == 0) Template.insert(Rng() % (Template.size() + 1), 1, '\x01');
    const int64_t From = Rng() % 3 == 0 ? 0 : static_cast<int64_t>(Rng() % (Text.size() + 2));
    for (bool WholeWords : {false, true})
      for (bool MatchCase : {true, false})
        ASSERT_NO_FATAL_FAILURE(Compare(Template, Text, From, WholeWords, MatchCase, TQVXKTTextKind::SingleByte));
  }
}

TEST(WildcardDifferentialTest, Utf8TextsAndTemplates) {
  std::mt19937 Rng(2027);
  for (int Round = 0; Round < 6000; ++Round) {
    const std::string Text = RandomPieces(Rng, kUtf8Text, Rng() % 16);
    std::string Template = RandomPieces(Rng, kUtf8Template, 1 + Rng() % 5);
    size_t Stars = 0;
    for (char& C : Template)
      if (C == '*' && ++Stars > 4) C = 'a';
    const int64_t From = Rng() % 3 == 0 ? 0 : static_cast<int64_t>(Rng() % (Text.size() + 2));
    for (bool WholeWords : {false, true})
      for (bool MatchCase : {true, false})
        ASSERT_NO_FATAL_FAILURE(Compare(Template, Text, From, WholeWords, MatchCase, TQVXKTTextKind::Utf8));
  }
}

// Longer words, so that literals after * have many occurrences and the
// remembered failures and the skips over them carry the search.
TEST(WildcardDifferentialTest, LongWordsWithManyOccurrences) {
  std::mt19937 Rng(4711);
  for (int Round = 0; Round < 1500; ++Round) {
    const std::string Text = RandomText(Rng, Round % 2 ? "AAAAAAABBC " : "AABAB.?AB", 20 + Rng() % 100);
    const std::string Template = GenerateTemplate(Rng, "AAB*?C", 2 + Rng() % 8, 3);
    for (bool WholeWords : {false, true})
      for (TQVXKTTextKind Kind : {TQVXKTTextKind::SingleByte, TQVXKTTextKind::Utf8})
        ASSERT_NO_FATAL_FAILURE(Compare(Template, Text, 0, WholeWords, true, Kind));
  }
}

// The same in UTF-8 words of letters of two and three bytes, folded: the
// skips over known failures are counted in characters.
TEST(WildcardDifferentialTest, LongUtf8WordsWithManyOccurrences) {
  std::mt19937 Rng(8088);
  const std::vector<std::string> Text = {"\xC3\xA4", "\xC3\xA4", "\xC3\x84", "k", "\xE2\x84\xAA", "b", " "};
  const std::vector<std::string> Template = {"\xC3\x84", "\xC3\xA4", "K", "*", "?", "b"};
  for (int Round = 0; Round < 1500; ++Round) {
    const std::string T = RandomPieces(Rng, Text, 20 + Rng() % 80);
    std::string W = RandomPieces(Rng, Template, 2 + Rng() % 7);
    size_t Stars = 0;
    for (char& C : W)
      if (C == '*' && ++Stars > 3) C = 'b';
    for (bool WholeWords : {false, true})
      ASSERT_NO_FATAL_FAILURE(Compare(W, T, 0, WholeWords, Round % 2 == 0, TQVXKTTextKind::Utf8));
  }
}

// InternalFindWildcard on token lists that FindWildcard never builds: any
// token first, floating or not, within words or across them.
TEST(WildcardDifferentialTest, InternalFindWildcardOnArbitraryTokens) {
  std::mt19937 Rng(99);
  for (int Round = 0; Round < 12000; ++Round) {
    const TQVXKTTextKind Kind = Round % 2 ? TQVXKTTextKind::Utf8 : TQVXKTTextKind::SingleByte;
    const bool Utf8 = Kind == TQVXKTTextKind::Utf8;
    TQVXWCTemplateTokens Tokens;
    const size_t Count = 1 + Rng() % 5;
    for (size_t I = 0; I < Count; ++I) {
      switch (Rng() % 5) {
        case 0: Tokens.push_back({"*", ttAnySymbols}); break;
        case 1: Tokens.push_back({"$", ttAnySymbol}); break;
        case 2: Tokens.push_back({std::string(), ttSeparator}); break;
        default:
          Tokens.push_back(
              {Utf8 ? RandomPieces(Rng, kUtf8Template, Rng() % 3) : RandomText(Rng, "aAb.\x01", Rng() % 3), ttConst});
          if (Tokens.back().Value.find_first_of("*?") != std::string::npos) Tokens.back().Value = "a";
          break;
      }
    }
    const std::string Text =
        Utf8 ? RandomPieces(Rng, kUtf8Text, Rng() % 20) : RandomText(Rng, "aAbB .\x01", Rng() % 40);
    const int64_t From = static_cast<int64_t>(Rng() % (Text.size() + 2));
    const int32_t Index = static_cast<int32_t>(Rng() % (Count + 1));
    const bool Floating = Rng() % 2, Across = Rng() % 2, MatchCase = Rng() % 2;

    TMemoryStream Fast(Text);
    TByteStream Blocks(Text);
    TByteStream Ref(Text);
    Fast.SetPosition(From);
    Blocks.SetPosition(From);
    Ref.SetPosition(From);
    TQVXWildcardProcessor P;
    P.SetMatchCase(MatchCase);
    P.SetTextKind(Kind);
    int64_t FastEnd = -7, BlocksEnd = -7, RefEnd = -7;
    const int64_t R = P.InternalFindWildcard(Fast, Tokens, Index, FastEnd, Floating, Across);
    const int64_t B = QVXKTWildcardMatch(Blocks, Tokens, Index, BlocksEnd, Floating, Across, MatchCase, Kind,
                                         qvx::testing::WildcardSmallBlockBits);
    const int64_t W = QVXKTWildcardReferenceMatch(Ref, Tokens, Index, RefEnd, Floating, Across, MatchCase, Kind);
    std::string How = std::string(Utf8 ? "UTF-8 " : "") + "text '" + Text + "' from " + std::to_string(From) +
                      " index " + std::to_string(Index) + " floating " + std::to_string(Floating) + " across " +
                      std::to_string(Across) + " case " + std::to_string(MatchCase) + " tokens";
    for (const auto& T : Tokens) How += " [" + T.Value + "/" + std::to_string(int(T.TokenType)) + "]";
    ASSERT_EQ(R, W) << How;
    ASSERT_EQ(FastEnd, RefEnd) << How;
    ASSERT_EQ(Fast.Position(), Ref.Position()) << How;
    ASSERT_EQ(B, W) << How << " (small blocks)";
    ASSERT_EQ(BlocksEnd, RefEnd) << How << " (small blocks)";
    ASSERT_EQ(Blocks.Position(), Ref.Position()) << How << " (small blocks)";
  }
}

}  // namespace
