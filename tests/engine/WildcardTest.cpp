// TQVXWildcardProcessor: tokens, the matching rules, the edges of the text,
// repeated searches as the executor makes them, and terms that would make a
// backtracking matcher take exponential time or a deep recursion.
//
// Texts are written as plain text: the full stop and the blank are
// separator characters, letters are not. The cases of the single-byte rules
// run under a single-byte text kind; those that hold in both kinds run
// under both.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <qvx/platform/WordChar.h>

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

constexpr TQVXKTTextKind kSingleByte = TQVXKTTextKind::SingleByte;
constexpr TQVXKTTextKind kUtf8 = TQVXKTTextKind::Utf8;
constexpr TQVXKTTextKind kBothKinds[] = {kSingleByte, kUtf8};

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
void Check(const TWildcardCase& C, TQVXKTTextKind TextKind) {
  const std::string Where = "'" + C.Term + "' in '" + C.Text + "' from " + std::to_string(C.From) +
                            (C.WholeWords ? " whole words" : "") + (C.MatchCase ? " match case" : "") +
                            (TextKind == kUtf8 ? " UTF-8" : " single-byte");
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
      P.SetTextKind(TextKind);
      R = P.FindWildcard(C.Term, Stream, Found, C.WholeWords);
    } else {
      R = QVXKTWildcardReferenceFind(C.Term, Stream, Found, C.WholeWords, C.MatchCase, TextKind);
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
  for (const auto& C : Cases) Check(C, kSingleByte);
}

// In UTF-8 text a character is a whole sequence (or one invalid byte), a
// separator any character that is not a word character, and with match case
// off every literal folds on both sides. U+2014 "—" and U+00AB "«" are
// separators of three and two bytes; U+212A KELVIN SIGN folds to "k".
TEST(WildcardTest, Utf8MatchingRules) {
  const TWildcardCase Cases[] = {
      // ? takes one character, whatever its length, or one invalid byte.
      {"f?r", "f\xC3\xBCr", false, false, 0, "f\xC3\xBCr", 4},
      {"f?r", "f\xC3r", false, false, 0, "f\xC3r", 3},
      {"f??r", "f\xC3\xBCr", false, false, -1, "", 4},
      {"\xC3\xA4?", "\xC3\xA4", false, false, -1, "", 2},
      // * runs within a word: it stops at "—" and "«", which also end a
      // whole word and begin the next match.
      {"Wort*", "Wort\xE2\x80\x94Satz", true, true, 0, "Wort", 4},
      {"W*z", "Wort\xE2\x80\x94Satz", false, true, -1, "", 11},
      {"Satz", "Wort\xE2\x80\x94Satz\xC2\xAB", true, true, 7, "Satz", 11},
      {"\xC3\xA4*", "\xC2\xAB\xC3\x84rger\xC2\xBB", true, false, 2, "\xC3\x84rger", 8},
      // "~" and invalid bytes separate words here (in single-byte text "~"
      // does not); "_" and digits do not.
      {"b*", "a~bc", true, true, 2, "bc", 4},
      {"b*",
       "a\x80"
       "bc",
       true, true, 2, "bc", 4},
      {"b*", "a_bc b", true, true, 5, "b", 6},
      // Folding on both sides, in the literal after the leading separator
      // and after *: a lower-case piece after * finds upper-case text.
      {"d*c", "DOC", false, false, 0, "DOC", 3},
      {"\xD0\xBC*\xD0\xA0", ".\xD0\x9C\xD0\x98\xD0\xA0.", false, false, 1, "\xD0\x9C\xD0\x98\xD0\xA0", 7},
      {"k*n",
       "\xE2\x84\xAA"
       "elvin",
       false, false, 0,
       "\xE2\x84\xAA"
       "elvin",
       8},
      {"o*k", "o\xE2\x84\xAA", false, false, 0, "o\xE2\x84\xAA", 4},
      {"s?", "\xC5\xBFo", true, false, 0, "\xC5\xBFo", 3},
      // Simple folding only: "ß" is not "ss".
      {"gr*sse",
       "gr\xC3\xB6\xC3\x9F"
       "e",
       false, false, -1, "", 7},
      // Match case compares exactly.
      {"\xC3\xA4*", "\xC3\x84rger", true, true, -1, "", 6},
      {"k*n",
       "\xE2\x84\xAA"
       "elvin",
       false, true, -1, "", 8},
      // A match never begins inside a character: the invalid byte 0x84 of
      // the term is not the last byte of "Ä", but it is a stray 0x84.
      {"\x84*", " \xC3\x84", false, false, -1, "", 3},
      {"\x84*", " \x84", false, false, 1, "\x84", 2},
      // A search that starts inside a character goes on from the next one.
      {"\xC3\xA4*", "\xC3\x84rger \xC3\x84rger", true, false, 7, "\xC3\x84rger", 13, 1},
      {"*",
       "\xE2\x80\x94\xE2\x80\x94"
       "ab",
       true, true, 6, "ab", 8},
  };
  for (const auto& C : Cases) Check(C, kUtf8);
}

// Every ASCII byte separates words exactly when it is no word character.
TEST(WildcardTest, Utf8AsciiSeparatorsAreTheNonWordCharacters) {
  for (int B = 1; B < 128; ++B) {
    const std::string Text = std::string("ab") + static_cast<char>(B) + "x";
    TMemoryStream Stream(Text);
    TQVXWildcardProcessor P;
    std::string Found;
    ASSERT_EQ(P.FindWildcard("a*", Stream, Found, true), 0) << B;
    EXPECT_EQ(Found, QVXKTIsWordChar(static_cast<char32_t>(B)) ? Text : "ab") << B;
  }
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
  for (TQVXKTTextKind Kind : kBothKinds)
    for (const auto& C : Cases) Check(C, Kind);
}

TEST(WildcardTest, PositionBeforeTheStartFindsNothing) {
  for (TQVXKTTextKind Kind : kBothKinds) Check({"A*", "ABC", false, true, -1, "", -1, -1}, Kind);
}

// The executor's loop: after a hit it goes on from where the processor left
// the stream, and at least one byte past the hit's start.
std::vector<std::pair<int64_t, std::string>> AllHits(const std::string& Term, const std::string& Text, bool WholeWords,
                                                     TQVXKTTextKind Kind = kSingleByte) {
  std::vector<std::pair<int64_t, std::string>> Hits;
  TMemoryStream Stream(Text);
  TQVXWildcardProcessor P;
  P.SetMatchCase(true);
  P.SetTextKind(Kind);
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
  for (TQVXKTTextKind Kind : kBothKinds) {
    EXPECT_EQ(AllHits("doc*", "documents doc, docs.", true, Kind), (H{{0, "documents"}, {10, "doc"}, {15, "docs"}}));
    EXPECT_EQ(AllHits("doc*", "documents doc, docs.", false, Kind), (H{{0, "doc"}, {10, "doc"}, {15, "doc"}}));
    EXPECT_EQ(AllHits("d?c", "doc dac.dxc", true, Kind), (H{{0, "doc"}, {4, "dac"}, {8, "dxc"}}));
    EXPECT_EQ(AllHits("*", "a b", false, Kind), (H{{0, ""}, {2, ""}}));
    EXPECT_EQ(AllHits("*", "a b", true, Kind), (H{{0, "a"}, {2, "b"}}));
    EXPECT_EQ(AllHits("*", ".a..b.", true, Kind), (H{{1, "a"}, {4, "b"}}));
  }
  // Multi-byte words and separators: the executor's step of one byte on
  // lands inside a character, and the next search begins after it.
  EXPECT_EQ(AllHits("*", "\xC3\xBC\xE2\x80\x94\xC3\xBC\xC3\xBC", true, kUtf8),
            (H{{0, "\xC3\xBC"}, {5, "\xC3\xBC\xC3\xBC"}}));
  EXPECT_EQ(AllHits("\xC3\xBC?", "\xC3\xBC\xC3\xBC\xC3\xBC \xC3\xBC\xC3\xBC", false, kUtf8),
            (H{{0, "\xC3\xBC\xC3\xBC"}, {7, "\xC3\xBC\xC3\xBC"}}));
}

// Each * multiplies the places a backtracking matcher tries; remembering
// failures keeps this one search over the word.
TEST(WildcardTest, ManyStarsOverALongWordStayLinear) {
  const std::string Word(1 << 20, 'A');
  for (TQVXKTTextKind Kind : kBothKinds) {
    for (bool WholeWords : {false, true}) {
      for (bool Memory : {true, false}) {
        TMemoryStream MemoryStream(Word);
        TByteStream ByteStream(Word);
        TStream& Stream = Memory ? static_cast<TStream&>(MemoryStream) : ByteStream;
        TQVXWildcardProcessor P;
        P.SetMatchCase(true);
        P.SetTextKind(Kind);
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
    P.SetTextKind(Kind);
    std::string Found;
    EXPECT_EQ(P.FindWildcard("A*A*A*A*A*B", Stream, Found, true), static_cast<int64_t>(Words.size()));
    EXPECT_EQ(Found, "AXAYAZAWAVB");
  }
  // The same in characters of two bytes, folded, on a memory stream and on
  // one read in blocks.
  std::string Umlauts;
  for (int I = 0; I < (1 << 19); ++I) Umlauts += "\xC3\xA4";
  for (bool Memory : {true, false}) {
    TMemoryStream MemoryStream(Umlauts);
    TByteStream ByteStream(Umlauts);
    TStream& Stream = Memory ? static_cast<TStream&>(MemoryStream) : ByteStream;
    TQVXWildcardProcessor P;
    std::string Found;
    EXPECT_EQ(P.FindWildcard("\xC3\x84*\xC3\x84*\xC3\x84*\xC3\x84*\xC3\x84*B", Stream, Found, true), -1);
    EXPECT_EQ(Stream.Position(), static_cast<int64_t>(Umlauts.size()));
  }
}

// A template far longer than any term, so deep that one stack frame per
// token would overflow the stack.
TEST(WildcardTest, VeryLongTemplatesNeedNoDeepStack) {
  std::string Text(200000, 'X');
  std::string Questions(150000, '?');
  std::string Stars;
  for (int I = 0; I < 50000; ++I) Stars += "*X";
  for (TQVXKTTextKind Kind : kBothKinds)
    for (bool WholeWords : {false, true}) {
      TMemoryStream Stream(Text);
      TQVXWildcardProcessor P;
      P.SetTextKind(Kind);
      std::string Found;
      EXPECT_EQ(P.FindWildcard(Questions, Stream, Found, WholeWords), WholeWords ? -1 : 0);
      Stream.SetPosition(0);
      EXPECT_EQ(P.FindWildcard(Stars, Stream, Found, WholeWords), 0);
      EXPECT_EQ(Found.size(), WholeWords ? Text.size() : 50000u);
    }
}

// The processor keeps the term it compiled last; a setting changed between
// two searches of the same term still takes effect.
TEST(WildcardTest, SettingsChangedBetweenSearchesTakeEffect) {
  TQVXWildcardProcessor P;
  std::string Found;
  const auto Find = [&](const std::string& Text, bool WholeWords) {
    TMemoryStream Stream(Text);
    return P.FindWildcard("b*", Stream, Found, WholeWords);
  };
  P.SetMatchCase(true);
  EXPECT_EQ(Find("a~bc", true), 2);
  P.SetTextKind(kSingleByte);
  EXPECT_EQ(Find("a~bc", true), -1);
  P.SetTextKind(kUtf8);
  EXPECT_EQ(Find("a~Bc", true), -1);
  P.SetMatchCase(false);
  EXPECT_EQ(Find("a~Bc", true), 2);
  EXPECT_EQ(Found, "Bc");
  EXPECT_EQ(Find("a~Bc", false), 2);
  EXPECT_EQ(Found, "B");
}

// A stream that hands out a few bytes a read, as a pipe does, gets the
// whole match and is left after it, where the next search goes on.
TEST(WildcardTest, AStreamOfShortReadsGivesTheWholeMatch) {
  TQVXWildcardProcessor P;
  for (TQVXKTTextKind Kind : kBothKinds)
    for (int64_t Most : {1, 3, 4}) {
      SCOPED_TRACE(Most);
      P.SetTextKind(Kind);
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
  for (TQVXKTTextKind Kind : kBothKinds) {
    TQVXWildcardProcessor P;
    P.SetTextKind(Kind);
    std::string Found;
    TSeekIgnoringStream Rewinding(".AB.AB.AB");
    P.FindWildcard("A*B", Rewinding, Found, true);
    TShortStream Short(".AB.AB", 100000);
    EXPECT_EQ(P.FindWildcard("A*Q", Short, Found, false), -1);
  }
}

// InternalFindWildcard from an inner token and with every mode of entry,
// against the reference.
TEST(WildcardTest, InternalFindWildcardFromAnyToken) {
  const TQVXWCTemplateTokens Tokens = TQVXWildcardProcessor::Tokenize("AB*C?D*", true);
  for (TQVXKTTextKind Kind : kBothKinds)
    for (const std::string Text : {".ABxC.D.", "ABC.Dx ABxxCyD.", "xAB.ABC D", ""}) {
      for (int32_t Index = 0; Index <= static_cast<int32_t>(Tokens.size()); ++Index) {
        for (int Mode = 0; Mode < 4; ++Mode) {
          for (int64_t From = 0; From <= static_cast<int64_t>(Text.size()); ++From) {
            TMemoryStream Fast(Text), Ref(Text);
            Fast.SetPosition(From);
            Ref.SetPosition(From);
            TQVXWildcardProcessor P;
            P.SetTextKind(Kind);
            int64_t FastEnd = -7, RefEnd = -7;
            const int64_t R = P.InternalFindWildcard(Fast, Tokens, Index, FastEnd, Mode & 1, Mode & 2);
            const int64_t W = QVXKTWildcardReferenceMatch(Ref, Tokens, Index, RefEnd, Mode & 1, Mode & 2, false, Kind);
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
