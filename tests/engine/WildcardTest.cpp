// TQVXWildcardProcessor: tokens, the matching rules, the edges of the text,
// repeated searches as the executor makes them, and terms that would make a
// backtracking matcher take exponential time or a deep recursion.
//
// Texts are written as plain text: the full stop and the blank are
// separator characters, letters are not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <qvx/engine/QVXWildcardUnit.h>
#include <qvx/engine/Qvxstrsupp.h>
#include <qvx/platform/Stream.h>

#include "EngineTestSupport.h"
#include "support/WildcardReference.h"

using namespace qvx;
using qvx::testing::TByteStream;
using qvx::testing::TSeekIgnoringStream;
using qvx::testing::TShortStream;

namespace {

std::vector<std::pair<std::string, TQVXWCTokenType>> Flat(const TQVXWCTemplateTokens& Tokens) {
  std::vector<std::pair<std::string, TQVXWCTokenType>> R;
  for (const auto& T : Tokens) R.emplace_back(T.Value, T.TokenType);
  return R;
}

TEST(WildcardTokensTest, TermsSplitIntoLiteralsAndWildcards) {
  using V = std::vector<std::pair<std::string, TQVXWCTokenType>>;
  EXPECT_EQ(
      Flat(TQVXWildcardProcessor::Tokenize("A?C*D", false)),
      (V{{"", ttSeparator}, {"A", ttConst}, {"$", ttAnySymbol}, {"C", ttConst}, {"*", ttAnySymbols}, {"D", ttConst}}));
  EXPECT_EQ(Flat(TQVXWildcardProcessor::Tokenize("AB*", true)),
            (V{{"", ttSeparator}, {"AB", ttConst}, {"*", ttAnySymbols}, {"", ttSeparator}}));
  EXPECT_EQ(Flat(TQVXWildcardProcessor::Tokenize("**x", false)),
            (V{{"", ttSeparator}, {"*", ttAnySymbols}, {"*", ttAnySymbols}, {"x", ttConst}}));
}

TEST(WildcardTokensTest, DeadLockText) {
  EXPECT_EQ(MSG_MAX_PROCESS_CONST.Id, 65512);
  EXPECT_EQ(MSG_MAX_PROCESS_CONST.Text(), "Dead lock");
}

struct TWildcardCase {
  std::string Term;
  std::string Text;
  bool WholeWords;
  bool MatchCase;
  int64_t Want;
  std::string WantFound;
  int64_t WantPosition;
  int64_t From = 0;
};

// Each case runs on a memory stream and on a byte-by-byte stream, through
// the processor and through the reference matcher; all four must agree
// with the expectation.
void Check(const TWildcardCase& C) {
  const std::string Where = "'" + C.Term + "' in '" + C.Text + "' from " + std::to_string(C.From) +
                            (C.WholeWords ? " whole words" : "") + (C.MatchCase ? " match case" : "");
  for (int Kind = 0; Kind < 4; ++Kind) {
    TMemoryStream Memory(C.Text);
    TByteStream Bytes(C.Text);
    TStream& Stream = Kind % 2 ? static_cast<TStream&>(Memory) : Bytes;
    Stream.SetPosition(C.From);
    std::string Found = "junk";
    int64_t R;
    if (Kind < 2) {
      TQVXWildcardProcessor P;
      P.SetMatchCase(C.MatchCase);
      R = P.FindWildcard(C.Term, Stream, Found, C.WholeWords);
    } else {
      R = QVXKTWildcardReferenceFind(C.Term, Stream, Found, C.WholeWords, C.MatchCase);
    }
    const std::string How = Where + (Kind < 2 ? " (processor" : " (reference") + (Kind % 2 ? ", memory)" : ", bytes)");
    EXPECT_EQ(R, C.Want) << How;
    EXPECT_EQ(Found, C.WantFound) << How;
    EXPECT_EQ(Stream.Position(), C.WantPosition) << How;
  }
}

TEST(WildcardTest, MatchingRules) {
  const TWildcardCase Cases[] = {
      // A trailing * takes nothing; with whole words the final marker is
      // searched instead and the match runs to the end of the word.
      {"AB*", ".ABC.ABD", false, true, 1, "AB", 3},
      {"AB*", ".ABC.ABD", true, true, 1, "ABC", 4},
      // ? takes any one byte, separators included, but not past the end.
      {"A?C", ".A.C.", false, true, 1, "A.C", 4},
      {"AB?", ".AB", false, true, -1, "", 3},
      // The literal after * is searched only inside the word.
      {"A*C", ".AB.C", false, true, -1, "", 5},
      {"A*C", ".ABBC.", false, true, 1, "ABBC", 5},
      // ? right after * is matched at once: * takes no byte.
      {"A*?C", ".AXXC", false, true, -1, "", 5},
      {"A*?C", ".AXC", false, true, 1, "AXC", 4},
      // The first occurrence after * whose continuation matches wins.
      {"A*B?", ".ABABX", false, true, 1, "ABA", 4},
      {"A*BX", ".ABABX", false, true, 1, "ABABX", 6},
      // A match begins after a separator: inner places do not count.
      {"B*", ".ABC", false, true, -1, "", 4},
      {"B*", ".AB.BC", false, true, 4, "B", 5},
      // With match case off the piece right after the leading marker is
      // compared folded on both sides; a piece after * only matches the
      // folded text when the term gives it in upper case.
      {"AB*", ".abc", false, false, 1, "ab", 3},
      {"ab*", ".ABC", false, false, 1, "AB", 3},
      {"A*C", ".abc", false, false, 1, "abc", 4},
      {"A*c", ".abc", false, false, -1, "", 4},
      {"AB*", ".abc", false, true, -1, "", 4},
      // An empty term matches at once and leaves the stream alone.
      {"", ".ABC", false, true, 0, "", 2, 2},
      // * alone: an empty match at the first place a match can begin.
      {"*", ".AB", false, true, 0, "", 0},
      {"*", "A.B", false, true, 0, "", 0},
      {"*", "A.B", false, true, 2, "", 2, 1},
      // With whole words an empty word is passed over, so that the word
      // after it is found.
      {"*", ".AB", true, true, 1, "AB", 3},
      {"*", "X..AB.", true, true, 3, "AB", 5, 1},
      {"**", "...", true, true, -1, "", 3},
  };
  for (const auto& C : Cases) Check(C);
}

// The start of the text stands for the separator before a match and, with
// whole words, the end of the text for the one after it: a user's doc*
// finds "documents" as the first or last word of a file.
TEST(WildcardTest, EdgesOfTheTextCountAsSeparators) {
  const TWildcardCase Cases[] = {
      {"AB*", "ABC", false, true, 0, "AB", 2},
      {"AB*", "ABC", true, true, 0, "ABC", 3},
      {"AB*", ".ABC", true, true, 1, "ABC", 4},
      {"AB*", ".ABC", false, true, 1, "AB", 3},
      {"DOC*", "DOCUMENTS", true, true, 0, "DOCUMENTS", 9},
      {"A?", "AB", true, true, 0, "AB", 2},
      // ? takes the last byte; the end of the text then follows the match.
      {"A?", ".A.", true, true, 1, "A.", 3},
      {"A?", ".A..", true, true, 1, "A.", 3},
      {"AB", "AB", true, true, 0, "AB", 2},
      // Only offset 0 is a start: a search that begins later needs a real
      // separator before the match.
      {"BC*", "ABC", false, true, -1, "", 3, 1},
      {"AB*", "ABC ABD", false, true, 4, "AB", 6, 1},
      {"AB*", "ABC ABD", true, true, 4, "ABD", 7, 1},
      // A text that begins with a separator still matches after it.
      {"*", "", false, true, 0, "", 0},
      {"*", "", true, true, -1, "", 0},
      {"?", "", false, true, -1, "", 0},
      // A search from the end finds nothing and stays there.
      {"A*", "ABC", false, true, -1, "", 3, 3},
  };
  for (const auto& C : Cases) Check(C);
}

TEST(WildcardTest, PositionBeforeTheStartFindsNothing) { Check({"A*", "ABC", false, true, -1, "", -1, -1}); }

// The executor's loop: after a hit it goes on from where the processor left
// the stream, and at least one byte past the hit's start.
std::vector<std::pair<int64_t, std::string>> AllHits(const std::string& Term, const std::string& Text,
                                                     bool WholeWords) {
  std::vector<std::pair<int64_t, std::string>> Hits;
  TMemoryStream Stream(Text);
  TQVXWildcardProcessor P;
  P.SetMatchCase(true);
  std::string Found;
  for (int64_t R = P.FindWildcard(Term, Stream, Found, WholeWords); R >= 0;
       R = P.FindWildcard(Term, Stream, Found, WholeWords)) {
    Hits.emplace_back(R, Found);
    Stream.SetPosition(std::max<int64_t>(R + 1, Stream.Position()));
  }
  return Hits;
}

TEST(WildcardTest, RepeatedSearchesFindEveryWord) {
  using H = std::vector<std::pair<int64_t, std::string>>;
  EXPECT_EQ(AllHits("doc*", "documents doc, docs.", true), (H{{0, "documents"}, {10, "doc"}, {15, "docs"}}));
  EXPECT_EQ(AllHits("doc*", "documents doc, docs.", false), (H{{0, "doc"}, {10, "doc"}, {15, "doc"}}));
  EXPECT_EQ(AllHits("d?c", "doc dac.dxc", true), (H{{0, "doc"}, {4, "dac"}, {8, "dxc"}}));
  EXPECT_EQ(AllHits("*", "a b", false), (H{{0, ""}, {2, ""}}));
  EXPECT_EQ(AllHits("*", "a b", true), (H{{0, "a"}, {2, "b"}}));
  EXPECT_EQ(AllHits("*", ".a..b.", true), (H{{1, "a"}, {4, "b"}}));
}

// Each * multiplies the places a backtracking matcher tries; remembering
// failures keeps this one search over the word.
TEST(WildcardTest, ManyStarsOverALongWordStayLinear) {
  const std::string Word(1 << 20, 'A');
  for (bool WholeWords : {false, true}) {
    for (bool Memory : {true, false}) {
      TMemoryStream MemoryStream(Word);
      TByteStream ByteStream(Word);
      TStream& Stream = Memory ? static_cast<TStream&>(MemoryStream) : ByteStream;
      TQVXWildcardProcessor P;
      P.SetMatchCase(true);
      std::string Found;
      EXPECT_EQ(P.FindWildcard("A*A*A*A*A*B", Stream, Found, WholeWords), -1);
      EXPECT_EQ(Stream.Position(), 1 << 20);

      MemoryStream.SetPosition(0);
      EXPECT_EQ(P.FindWildcard("A*A*A*A*A*", MemoryStream, Found, WholeWords), 0);
      EXPECT_EQ(Found.size(), WholeWords ? Word.size() : 5u);
    }
  }
  std::string Words;
  for (int I = 0; I < 2000; ++I) Words += std::string(500, 'A') + ' ';
  TMemoryStream Stream(Words + "AXAYAZAWAVB");
  TQVXWildcardProcessor P;
  P.SetMatchCase(true);
  std::string Found;
  EXPECT_EQ(P.FindWildcard("A*A*A*A*A*B", Stream, Found, true), static_cast<int64_t>(Words.size()));
  EXPECT_EQ(Found, "AXAYAZAWAVB");
}

// A template far longer than any term, so deep that one stack frame per
// token would overflow the stack.
TEST(WildcardTest, VeryLongTemplatesNeedNoDeepStack) {
  std::string Text(200000, 'X');
  std::string Questions(150000, '?');
  std::string Stars;
  for (int I = 0; I < 50000; ++I) Stars += "*X";
  for (bool WholeWords : {false, true}) {
    TMemoryStream Stream(Text);
    TQVXWildcardProcessor P;
    std::string Found;
    EXPECT_EQ(P.FindWildcard(Questions, Stream, Found, WholeWords), WholeWords ? -1 : 0);
    Stream.SetPosition(0);
    EXPECT_EQ(P.FindWildcard(Stars, Stream, Found, WholeWords), 0);
    EXPECT_EQ(Found.size(), WholeWords ? Text.size() : 50000u);
  }
}

// A stream that hands out a few bytes a read, as a pipe does, gets the
// whole match and is left after it, where the next search goes on.
TEST(WildcardTest, AStreamOfShortReadsGivesTheWholeMatch) {
  TQVXWildcardProcessor P;
  for (int64_t Most : {1, 3, 4}) {
    SCOPED_TRACE(Most);
    qvx::testing::TTrickleStream Stream("abcdefgh abxh", Most);
    std::string Found;
    EXPECT_EQ(P.FindWildcard("A*H", Stream, Found, false), 0);
    EXPECT_EQ(Found, "abcdefgh");
    EXPECT_EQ(Stream.Position(), 8);
    EXPECT_EQ(P.FindWildcard("A*H", Stream, Found, false), 9);
    EXPECT_EQ(Found, "abxh");
  }
}

// A stream that claims more bytes than it delivers, or drops its seeks,
// may give odd answers but must not hang or crash the matcher.
TEST(WildcardTest, MisbehavingStreamsEndTheSearch) {
  TQVXWildcardProcessor P;
  std::string Found;
  TSeekIgnoringStream Rewinding(".AB.AB.AB");
  P.FindWildcard("A*B", Rewinding, Found, true);
  TShortStream Short(".AB.AB", 100000);
  EXPECT_EQ(P.FindWildcard("A*Q", Short, Found, false), -1);
}

// InternalFindWildcard from an inner token and with every mode of entry,
// against the reference.
TEST(WildcardTest, InternalFindWildcardFromAnyToken) {
  const TQVXWCTemplateTokens Tokens = TQVXWildcardProcessor::Tokenize("AB*C?D*", true);
  for (const std::string Text : {".ABxC.D.", "ABC.Dx ABxxCyD.", "xAB.ABC D", ""}) {
    for (int32_t Index = 0; Index <= static_cast<int32_t>(Tokens.size()); ++Index) {
      for (int Mode = 0; Mode < 4; ++Mode) {
        for (int64_t From = 0; From <= static_cast<int64_t>(Text.size()); ++From) {
          TMemoryStream Fast(Text), Ref(Text);
          Fast.SetPosition(From);
          Ref.SetPosition(From);
          TQVXWildcardProcessor P;
          int64_t FastEnd = -7, RefEnd = -7;
          const int64_t R = P.InternalFindWildcard(Fast, Tokens, Index, FastEnd, Mode & 1, Mode & 2);
          const int64_t W = QVXKTWildcardReferenceMatch(Ref, Tokens, Index, RefEnd, Mode & 1, Mode & 2, false);
          const std::string How = Text + " token " + std::to_string(Index) + " mode " + std::to_string(Mode) +
                                  " from " + std::to_string(From);
          ASSERT_EQ(R, W) << How;
          ASSERT_EQ(FastEnd, RefEnd) << How;
          ASSERT_EQ(Fast.Position(), Ref.Position()) << How;
        }
      }
    }
  }
}

}  // namespace
