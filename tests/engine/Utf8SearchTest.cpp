// Plain terms in UTF-8 text, through the refine component and the stream
// search: every simple case folding of the Unicode data finds its other
// side, whole words are decided on characters, invalid bytes hide no hit
// after them, code compiled with upper-cased terms still finds its text, and
// the fast folded matcher agrees with its plain reference.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <qvx/engine/QVXBaseRefine.h>
#include <qvx/engine/QVXRefineUnit.h>
#include <qvx/engine/Qvxstrsupp.h>
#include <qvx/engine/internal/FoldedPattern.h>
#include <qvx/language/QVXREFINELEX.h>
#include <qvx/platform/Exceptions.h>
#include <qvx/platform/PublishedProperty.h>
#include <qvx/platform/Stream.h>
#include <qvx/platform/Utf8.h>

#include "EngineTestSupport.h"
#include "support/FoldedPatternReference.h"

namespace qvx {
namespace {

using testing::TByteStream;
using testing::TPostfix;

std::string Utf8Of(char32_t C) {
  std::string S;
  QVXKTAppendUtf8(S, C);
  return S;
}

// The pairs of CaseFolding.txt with status C or S: a code and its folding.
std::vector<std::pair<char32_t, char32_t>> SimpleFoldings() {
  std::ifstream In(std::string(QVX_UNICODE_DATA) + "/CaseFolding.txt");
  std::vector<std::pair<char32_t, char32_t>> Pairs;
  std::string Line;
  while (std::getline(In, Line)) {
    if (Line.empty() || Line[0] == '#') continue;
    std::istringstream Fields(Line);
    std::string Code, Status, Mapping;
    std::getline(Fields, Code, ';');
    std::getline(Fields, Status, ';');
    std::getline(Fields, Mapping, ';');
    if (Status.find_first_of("CS") == std::string::npos) continue;
    Pairs.emplace_back(static_cast<char32_t>(std::stoul(Code, nullptr, 16)),
                       static_cast<char32_t>(std::stoul(Mapping, nullptr, 16)));
  }
  return Pairs;
}

// The first hit of Term (as the expression quotes it) in Text, with match
// case off, through the string search and through a stream that is no
// memory stream.
struct THit {
  bool Found = false;
  int64_t Position = -1;
  int64_t Length = -1;
  bool operator==(const THit&) const = default;
};

void PrintTo(const THit& H, std::ostream* Os) { *Os << H.Found << "@" << H.Position << "+" << H.Length; }

THit FirstHit(const TQVXRefineDetail& Detail) {
  if (Detail.empty() || Detail[0].Positions.empty()) return {};
  return {true, Detail[0].Positions[0].Position, Detail[0].Positions[0].Length};
}

std::pair<THit, THit> SearchBothWays(const std::string& Term, const std::string& Text, bool WholeWords = false,
                                     const char* Model = QVXKTUtf8TextModel) {
  TQVXRefine Refine(nullptr);
  Refine.SetTextModel(Model);
  Refine.SetWholeWordsOnly(WholeWords);
  Refine.SetTemplate(QVXKTQuoteTerm(Term).Text);
  TQVXRefineDetail InString, InStream;
  Refine.SearchTemplateEx(Text, InString);
  TByteStream Stream(Text);
  Refine.SearchTemplateInStream(Stream, InStream);
  return {FirstHit(InString), FirstHit(InStream)};
}

TEST(Utf8SearchTest, EverySimpleCaseFoldingFindsItsOtherSide) {
  const auto Pairs = SimpleFoldings();
  ASSERT_GT(Pairs.size(), 1000u) << "CaseFolding.txt of " << QVX_UNICODE_DATA;
  int Failures = 0;
  for (const auto& [Code, Folded] : Pairs) {
    const std::string A = Utf8Of(Code), B = Utf8Of(Folded);
    for (const auto& [Term, Shown] : {std::pair{A, B}, std::pair{B, A}}) {
      const THit Want{true, 2, static_cast<int64_t>(Shown.size())};
      const auto [InString, InStream] = SearchBothWays(Term, "1 " + Shown + " 2");
      if (InString == Want && InStream == Want) continue;
      ADD_FAILURE() << std::hex << "U+" << uint32_t(Code) << " / U+" << uint32_t(Folded) << ": term '" << Term
                    << "' in '" << Shown << "': string " << InString.Found << "@" << InString.Position << "+"
                    << InString.Length << ", stream " << InStream.Found << "@" << InStream.Position << "+"
                    << InStream.Length;
      if (++Failures > 20) return;
    }
  }
}

TEST(Utf8SearchTest, LettersOfOtherScriptsInAnyCase) {
  const struct {
    std::string Term, Text;
    int64_t Position, Length;
  } Cases[] = {
      {"ärger", "Kein \xC3\x84RGER hier", 5, 6},
      {"\xD0\xBC\xD0\xB8\xD1\x80", "\xD0\x9C\xD0\x98\xD0\xA0 \xD0\xB2\xD0\xB0\xD0\xBC", 0, 6},  // мир in МИР вам
      {"k", "\xE2\x84\xAA", 0, 3},                                                              // KELVIN SIGN
      {"OK", "o\xE2\x84\xAA!", 0, 4},
      {"stra\xC3\x9F"
       "e",
       "STRA\xE1\xBA\x9E"
       "E",
       0, 8},                              // ß and U+1E9E differ in length
      {"\xCF\x89", "\xE2\x84\xA6", 0, 3},  // ω and OHM SIGN
  };
  for (const auto& C : Cases) {
    const THit Want{true, C.Position, C.Length};
    const auto [InString, InStream] = SearchBothWays(C.Term, C.Text);
    EXPECT_EQ(InString, Want) << C.Term << " in " << C.Text;
    EXPECT_EQ(InStream, Want) << C.Term << " in " << C.Text;
  }
  // With match case on, the bytes must be the same.
  TQVXRefine Refine(nullptr);
  Refine.SetMatchCase(true);
  Refine.SetTemplate("\"\xD0\xBC\xD0\xB8\xD1\x80\"");
  EXPECT_FALSE(Refine.SearchTemplate("\xD0\x9C\xD0\x98\xD0\xA0"));
  EXPECT_TRUE(Refine.SearchTemplate("\xD0\xBC\xD0\xB8\xD1\x80"));
}

// Around the hit "cat": whether it stands as a whole word under UTF-8 and
// under the single-byte separator table, which knows none of these
// punctuation marks and blanks beyond ASCII.
TEST(Utf8SearchTest, WholeWordsAreDecidedOnCharacters) {
  const struct {
    std::string Before, After;
    bool Utf8, SingleByte;
  } Cases[] = {
      {"~", "~", true, false},
      {"\xE2\x80\x9C", "\xE2\x80\x9D", true, false},  // “ ”
      {"\xC2\xAB", "\xC2\xBB", true, false},          // « »
      {"\xE2\x80\x94", "\xE2\x80\x94", true, false},  // —
      {"\xC2\xA0", "\xC2\xA0", true, false},          // no-break space
      {" ", "\xCC\x81", false, false},                // a combining mark continues the word
      {"\xC3\xA9", " ", false, false},                // é before
      {"\xD0\xB6", ".", false, false},                // ж before
      {"_", " ", false, false},
      {" ", "1", false, false},
      {"\xFF", "\x80", true, false},  // invalid bytes separate
      {"", "", true, true},
      {"(", ")", true, true},
  };
  for (const auto& C : Cases) {
    const std::string Text = C.Before + "cat" + C.After;
    const THit Want{true, static_cast<int64_t>(C.Before.size()), 3};
    const auto [InString, InStream] = SearchBothWays("CAT", Text, true);
    EXPECT_EQ(InString, C.Utf8 ? Want : THit{}) << "'" << Text << "'";
    EXPECT_EQ(InStream, C.Utf8 ? Want : THit{}) << "'" << Text << "'";
    const auto [Old, OldStream] = SearchBothWays("CAT", Text, true, "Latin-1");
    EXPECT_EQ(Old, C.SingleByte ? Want : THit{}) << "'" << Text << "' single-byte";
    EXPECT_EQ(OldStream, C.SingleByte ? Want : THit{}) << "'" << Text << "' single-byte";
  }
}

// Invalid bytes of every kind before a hit: lone continuation bytes,
// truncated sequences, bytes that begin nothing, a surrogate's encoding;
// the search neither stops nor slips, in memory and with blocks so small
// that the hit and what comes before it straddle their edges.
TEST(Utf8SearchTest, InvalidBytesHideNoHitAfterThem) {
  const std::string Junk[] = {"\x80", "\xC3", "\xE2\x82", "\xF0\x9F\x98", "\xFF\xFE", "\xED\xA0\x80", "\xC0\xAF"};
  const std::string Term = "\xC3\xA4rger";  // ärger
  for (const std::string& J : Junk) {
    const std::string Text = J + J + "\xC3\x84RGER" + J;
    const THit Want{true, static_cast<int64_t>(2 * J.size()), 6};
    const auto [InString, InStream] = SearchBothWays(Term, Text);
    EXPECT_EQ(InString, Want) << "after '" << J << "'";
    EXPECT_EQ(InStream, Want) << "after '" << J << "'";
    for (int64_t Block : {1, 2, 3, 5}) {
      TByteStream Stream(Text);
      int64_t Length = 0;
      EXPECT_EQ(QVXKTFindInStreamBlockwise(Stream, Term, false, true, Block, TQVXKTTextKind::Utf8, &Length),
                Want.Position)
          << "after '" << J << "' in blocks of " << Block;
      EXPECT_EQ(Length, 6);
    }
  }
  // An invalid byte in the term matches itself, never the same byte inside
  // a character.
  EXPECT_EQ(SearchBothWays("\xA4", "\xC3\xA4 \xA4").first, (THit{true, 3, 1}));
  EXPECT_EQ(SearchBothWays("\xC3", "\xC3\xA4 \xC3").first, (THit{true, 3, 1}));
}

// A search that starts inside a character moves on to its end: no hit
// begins inside one.
TEST(Utf8SearchTest, NoHitBeginsInsideACharacter) {
  const std::string Text = "\xC3\xA4\xA4";  // ä and a lone continuation byte
  for (bool InMemory : {true, false}) {
    TMemoryStream Memory(Text);
    TByteStream Bytes(Text);
    TStream& Stream = InMemory ? static_cast<TStream&>(Memory) : Bytes;
    Stream.SetPosition(1);
    EXPECT_EQ(QVXKTFindInStream(Stream, "\xA4", true, true), 2) << InMemory;
  }
}

// Code compiled before the text model existed holds its terms upper-cased
// (a..z only); folding both sides finds the text in any case.
TEST(Utf8SearchTest, CodeWithUpperCasedTermsStillFindsItsText) {
  TQVXRefineExecuter E;
  E.MatchCase = false;
  TPostfix Old(QVXKTWUpperCase("\xC3\xA4rger cat AND"));  // "äRGER CAT AND"
  EXPECT_TRUE(E.ExecuteCode(Old, "the cat and the \xC3\x84rger"));
  ASSERT_EQ(E.Detail.size(), 2u);
  EXPECT_EQ(E.Detail[0].Positions, (std::vector<TQVXRefineDetailPositionItem>{{"", 16, 6}}));
  EXPECT_EQ(E.Detail[1].Positions, (std::vector<TQVXRefineDetailPositionItem>{{"", 4, 3}}));
}

TEST(Utf8SearchTest, TheTextModelProperty) {
  TQVXRefine Refine(nullptr);
  const TPropertyInfo* P = Refine.PublishedProperties().Find("TextModel");
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(Refine.TextModel(), "UTF-8");
  EXPECT_EQ(Refine.TextKind(), TQVXKTTextKind::Utf8);
  EXPECT_FALSE(P->IsStored(Refine));
  Refine.SetTextModel("KOI8-R");
  EXPECT_EQ(Refine.TextKind(), TQVXKTTextKind::SingleByte);
  EXPECT_TRUE(P->IsStored(Refine));
  EXPECT_THROW(Refine.SetTextModel("no such set"), EConvertError);
  EXPECT_EQ(Refine.TextModel(), "KOI8-R");
  EXPECT_EQ(Refine.TextKind(), TQVXKTTextKind::SingleByte);
  // Under UTF-8 the code holds the terms as typed, and the text is searched
  // whole, NUL and all.
  Refine.SetTextModel("UTF-8");
  ASSERT_TRUE(Refine.ParseTemplate("Cat"));
  EXPECT_EQ(std::get<std::string>(*Refine.Code()->CodeAt(1)), "Cat");
  Refine.SetTemplate("dog");
  EXPECT_TRUE(Refine.SearchTemplate(std::string("cat\0DOG", 7)));
}

// The fast matcher against its reference, directly: random mixed text, any
// range, any start that begins a character.
TEST(Utf8SearchTest, FoldedPatternAgreesWithItsReference) {
  static const char* const Pieces[] = {"a",    "K",        "k",        "\xE2\x84\xAA",    "\xC5\xBF", "s",
                                       " ",    "\xD0\xB2", "\xD0\x92", "\xE1\xB2\x80",    "\xC3\x9F", "\xE1\xBA\x9E",
                                       "\x80", "\xC3",     "\xFF",     "\xF0\x9F\x98\x80"};
  std::mt19937 Rng(5150);
  for (int Round = 0; Round < 30000; ++Round) {
    std::string Text, Term;
    // Every other text is long and mostly ASCII, so that the wide ASCII
    // scan meets the few other characters anywhere in its steps.
    if (Round % 2)
      for (size_t I = Rng() % 40; I > 0; --I) Text += Pieces[Rng() % std::size(Pieces)];
    else
      for (size_t I = Rng() % 300; I > 0; --I)
        Text += Rng() % 24 ? std::string(1, "aKks "[Rng() % 5]) : std::string(Pieces[Rng() % std::size(Pieces)]);
    for (size_t I = 1 + Rng() % 3; I > 0; --I) Term += Pieces[Rng() % std::size(Pieces)];
    const bool Fold = Rng() % 4 != 0;
    const scan::TFoldedPattern Fast(Term, Fold);
    const testing::TFoldedPatternReference Ref(Term, Fold);
    ASSERT_EQ(Fast.MinLength(), Ref.MinLength()) << Term;
    ASSERT_EQ(Fast.MaxLength(), Ref.MaxLength()) << Term;
    const auto* Bytes = reinterpret_cast<const uint8_t*>(Text.data());
    const int64_t To = Text.empty() ? 0 : static_cast<int64_t>(Rng() % (Text.size() + 1));
    int64_t From = To == 0 ? 0 : static_cast<int64_t>(Rng() % (To + 1));
    if (From < To) From = static_cast<int64_t>(QVXKTUtf8CharStart(std::string_view(Text).substr(0, To), From));
    int64_t FastLength = -1, RefLength = -1;
    ASSERT_EQ(Fast.Find(Bytes, From, To, FastLength), Ref.Find(Bytes, From, To, RefLength))
        << "term '" << Term << "' text '" << Text << "' [" << From << ", " << To << ") fold " << Fold;
    ASSERT_EQ(FastLength, RefLength);
  }
}

}  // namespace
}  // namespace qvx
