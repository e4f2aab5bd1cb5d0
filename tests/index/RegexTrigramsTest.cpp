// The trigrams a regular expression needs: the trees of known patterns under
// either folding, and, over generated patterns and texts, never ruling out
// a text in which RE2 finds a match.
#include <qvx/index/internal/RegexTrigrams.h>
#include <qvx/index/internal/TrigramQuery.h>

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <random>
#include <string>
#include <vector>

namespace qvx {
namespace {

using TKind = TQVXKTTrigramQuery::TKind;
constexpr TQVXKTIndexFolding kAscii = TQVXKTIndexFolding::Ascii;
constexpr TQVXKTIndexFolding kSimple = TQVXKTIndexFolding::Simple;

// A tree written out: {ABC DEF} for trigrams, and(..) / or(..), any.
std::string Describe(const TQVXKTTrigramQuery& Q) {
  std::string Out;
  switch (Q.Kind) {
    case TKind::True: return "any";
    case TKind::Trigrams:
      for (const std::string& T : Q.Trigrams) Out += (Out.empty() ? "{" : " ") + T;
      return Out + "}";
    case TKind::And:
    case TKind::Or:
      Out = Q.Kind == TKind::And ? "and(" : "or(";
      for (size_t I = 0; I < Q.Children.size(); ++I) Out += (I ? ", " : "") + Describe(Q.Children[I]);
      return Out + ")";
  }
  return Out;
}

TEST(RegexTrigrams, TreesOfKnownPatterns) {
  const struct {
    const char* Pattern;
    const char* Want;
  } Cases[] = {
      // literal runs, joined across what bounds nothing
      {"kmalloc", "{ALL KMA LLO LOC MAL}"},
      {"kmalloc.*GFP_ATOMIC", "{ALL ATO FP_ GFP KMA LLO LOC MAL MIC OMI P_A TOM _AT}"},
      {"^#include <linux/[a-z]+\\.h>", "{ <L #IN .H> <LI CLU DE  E < INC INU LIN LUD NCL NUX UDE UX/}"},
      {"abc\\b\\Adef$", "{ABC BCD CDE DEF}"},
      // choices: the shared trigrams in front
      {"k[mz]alloc", "and({ALL LLO LOC}, or({KMA MAL}, {KZA ZAL}))"},
      {"(abc|abd)e", "or({ABC BCE}, {ABD BDE})"},
      {"err(or)?", "{ERR}"},
      {"(foo|foobar)baz", "{BAZ FOO OBA OOB}"},
      {"timeout=[0-9]+ms",
       "and({EOU IME MEO OUT TIM UT=}, or({T=0}, {T=1}, {T=2}, {T=3}, {T=4}, {T=5}, {T=6}, {T=7}, {T=8}, {T=9}), "
       "or({0MS}, {1MS}, {2MS}, {3MS}, {4MS}, {5MS}, {6MS}, {7MS}, {8MS}, {9MS}))"},
      // repetition: a minimum keeps what one copy needs, and its edges
      {"(abc)+d", "{ABC BCD}"},
      {"a{2}bc", "{AAB ABC}"},
      {"(ab){2,}", "{ABA BAB}"},
      {"x(ab){2}y", "{ABA ABY BAB XAB}"},
      {"(ab|cd){2}", "or({ABA BAB}, {ABC BCD}, {CDA DAB}, {CDC DCD})"},
      {"(ab){1000}c", "{ABA BAB}"},
      {"x(abc){0,3}y", "any"},
      {"ab(cd)*ef", "any"},
      {"ab(cd)*efg", "{EFG}"},
      {"abc+?d", "{ABC}"},
      // nothing to need
      {"a|b", "any"},
      {"x*", "any"},
      {"", "any"},
      {"ab.cd", "any"},
      {"abc|x", "any"},
      {"[^a]bc", "any"},
      // escapes, flags, groups
      {"\\x41BC", "{ABC}"},
      {"\\x{62}cd", "{BCD}"},
      {"a\\.b\\.c", "{.B. A.B B.C}"},
      {"\\Qa.b*\\Ec", "{.B* A.B B*C}"},
      {"\\Qa|(b\\E{2}c", "{(BB A|( BBC |(B}"},
      {"\\Qabc", "{ABC}"},
      {"abc\\Q", "{ABC}"},
      {"(?i)abc", "{ABC}"},
      {"(?i:ab)c", "{ABC}"},
      {"(?P<name>abc)", "{ABC}"},
      {"(?:ab|cd)ef", "or({ABE BEF}, {CDE DEF})"},
      {"a\\tb", "{A\tB}"},
      {"abc{", "{ABC BC{}"},
      {"abc{,2}", "{,2} ABC BC{ C{, {,2}"},
      {"[ab][cd]e", "or({ACE}, {ADE}, {BCE}, {BDE})"},
      {"[\\d]ab", "or({0AB}, {1AB}, {2AB}, {3AB}, {4AB}, {5AB}, {6AB}, {7AB}, {8AB}, {9AB})"},
      {"[]x]ab", "or({XAB}, {]AB})"},
      // what the reader does not know bounds nothing there, or at all
      {"abc[[:alpha:]]def", "{ABC DEF}"},
      {"abc\\pLdef", "{ABC DEF}"},
      {"(abc)\\1", "any"},
      {"(abc", "any"},
      {"abc)", "any"},
      {"*abc", "any"},
      {"[abc", "any"},
      {"abc\\", "any"},
      {"ab\xff"
       "cd",
       "any"},
  };
  for (const auto& C : Cases) EXPECT_EQ(Describe(QVXKTRegexTrigramQuery(C.Pattern, false)), C.Want) << C.Pattern;
}

// The index folds text whatever the search's case option, so the tree asks
// for folded trigrams either way; only a byte-wise index must allow for a
// letter's other spellings.
TEST(RegexTrigrams, FoldsAsTheIndex) {
  const struct {
    const char* Pattern;
    bool MatchCase;
    TQVXKTIndexFolding Folding;
    const char* Want;
  } Cases[] = {
      {"Kmalloc", true, kSimple, "{ALL KMA LLO LOC MAL}"},
      {"kmalloc", true, kAscii, "{ALL KMA LLO LOC MAL}"},
      {"kmalloc", false, kAscii, "and({ALL LLO LOC MAL}, or({KMA}, {\x84\xAAM \xAAMA \xE2\x84\xAA}))"},
      {"caf\xC3\xA9", false, kSimple, "{AF\xC3 CAF F\xC3\xA9}"},
      {"CAF\xC3\x89", true, kSimple, "{AF\xC3 CAF F\xC3\xA9}"},
      {"caf\xC3\xA9", true, kAscii, "{AF\xC3 CAF F\xC3\xA9}"},
      // a byte-wise matcher may read these otherwise than as UTF-8
      {"caf\xC3\xA9", false, kAscii, "{CAF}"},
      {"caf\\x{e9}", true, kAscii, "{CAF}"},
      {"caf[\xC3\xA9]", true, kAscii, "{CAF}"},
      {"(?-i)abc", false, kAscii, "{ABC}"},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(Describe(QVXKTRegexTrigramQuery(C.Pattern, C.MatchCase, C.Folding)), C.Want)
        << C.Pattern << " match case " << C.MatchCase << " ascii " << (C.Folding == kAscii);
}

// A list of words needs one of them, up to a length where the choice would
// rule out too little to be worth its evaluation.
TEST(RegexTrigrams, AListOfWordsNeedsOne) {
  auto ListOf = [](int Words) {
    std::string P;
    for (int I = 0; I < Words; ++I) P += (I ? "|word" : "word") + std::to_string(I * 7);
    return P;
  };
  const TQVXKTTrigramQuery Some = QVXKTRegexTrigramQuery(ListOf(100), false);
  EXPECT_TRUE(QVXKTTrigramQueryHolds(Some, QVXKTTextTrigrams("a WORD399 b")));
  EXPECT_FALSE(QVXKTTrigramQueryHolds(Some, QVXKTTextTrigrams("a word398 b")));
  EXPECT_FALSE(QVXKTTrigramQueryHolds(Some, QVXKTTextTrigrams("a wor399 b")));
  EXPECT_EQ(QVXKTRegexTrigramQuery(ListOf(1000), false).Kind, TKind::True);
}

// Patterns from a small grammar over few letters (with the Kelvin sign and
// the long s, whose case-insensitive matches are other letters' bytes), so
// that random texts over the same letters often match.
class TPatternMaker {
public:
  explicit TPatternMaker(std::mt19937& Rng) : FRng(Rng) {}

  std::string Pattern(int Depth) {
    std::string P;
    const int Pieces = Pick(1, 4);
    for (int I = 0; I < Pieces; ++I) P += Piece(Depth);
    if (Depth > 0 && Pick(0, 3) == 0) P += "|" + Pattern(Depth - 1);
    return P;
  }

private:
  std::mt19937& FRng;

  int Pick(int From, int To) { return std::uniform_int_distribution<int>(From, To)(FRng); }

  std::string Atom(int Depth) {
    static const char* const Letters[] = {"a", "b", "c", "k", "S", "\xC3\xA9", "\xC3\x89", "\xE2\x84\xAA"};
    static const char* const Others[] = {".",          "[ab]", "[^a]", "[a-c]", "\\d",         "[kS]", "\\x61",
                                         "\\x{4B}",    "^",    "$",    "\\b",   "[[:alpha:]]", "\\pL", "\\Qa.\\E",
                                         "[\xC3\xA9]", "\\s",  "(?i)", "(?-i)", "\\.",         "0",    "\\n"};
    switch (Pick(0, 5)) {
      case 0:
      case 1:
      case 2: return Letters[Pick(0, std::size(Letters) - 1)];
      case 3: return Others[Pick(0, std::size(Others) - 1)];
      default:
        if (Depth == 0) return Letters[Pick(0, std::size(Letters) - 1)];
        static const char* const Opens[] = {"(", "(?:", "(?i:", "(?-i:", "(?P<n>"};
        return std::string(Opens[Pick(0, std::size(Opens) - 1)]) + Pattern(Depth - 1) + ")";
    }
  }

  std::string Piece(int Depth) {
    std::string A = Atom(Depth);
    if (A == "^" || A == "$" || A == "\\b" || A == "(?i)" || A == "(?-i)") return A;
    static const char* const Repeats[] = {"*", "+", "?", "{2}", "{1,3}", "{0,2}", "{2,}", "+?", "{0}"};
    if (Pick(0, 3) == 0) A += Repeats[Pick(0, std::size(Repeats) - 1)];
    return A;
  }
};

std::string RandomText(std::mt19937& Rng) {
  static const char* const Pieces[] = {
      "a",        "b",        "c", "k", "K", "s", "S", "A", "B", "\xC3\xA9", "\xC3\x89", "\xE2\x84\xAA",
      "\xC5\xBF", "\xE3\xA9", "0", "1", ".", " ", "\n"};
  // Pieces often come twice, as repetitions match them.
  std::string T;
  const int Length = std::uniform_int_distribution<int>(0, 16)(Rng);
  size_t Last = 0;
  for (int I = 0; I < Length; ++I) {
    if (I == 0 || std::uniform_int_distribution<int>(0, 2)(Rng) != 0)
      Last = std::uniform_int_distribution<size_t>(0, std::size(Pieces) - 1)(Rng);
    T += Pieces[Last];
  }
  return T;
}

TEST(RegexTrigrams, NeverRulesOutAMatch) {
  std::mt19937 Rng(20270103);
  TPatternMaker Maker(Rng);
  int Matches = 0, RuledOut = 0, Patterns = 0;
  for (int Round = 0; Round < 3000; ++Round) {
    const std::string Pattern = Maker.Pattern(2);
    const bool MatchCase = Round % 2 == 0;
    // Under Ascii folding the regular expression may be matched as UTF-8
    // or byte by byte.
    const struct {
      TQVXKTIndexFolding Folding;
      RE2::Options::Encoding Encoding;
    } Kinds[] = {{kSimple, RE2::Options::EncodingUTF8},
                 {kAscii, RE2::Options::EncodingUTF8},
                 {kAscii, RE2::Options::EncodingLatin1}};
    for (const auto& Kind : Kinds) {
      RE2::Options Options;
      Options.set_never_nl(true);
      Options.set_case_sensitive(MatchCase);
      Options.set_encoding(Kind.Encoding);
      Options.set_log_errors(false);
      const RE2 Re(Pattern, Options);
      if (!Re.ok()) continue;
      ++Patterns;
      const TQVXKTTrigramQuery Query = QVXKTRegexTrigramQuery(Pattern, MatchCase, Kind.Folding);
      for (int I = 0; I < 40; ++I) {
        const std::string Text = RandomText(Rng);
        const bool Holds = QVXKTTrigramQueryHolds(Query, QVXKTTextTrigrams(Text, Kind.Folding));
        if (RE2::PartialMatch(Text, Re)) {
          ++Matches;
          ASSERT_TRUE(Holds) << "pattern " << Pattern << " text " << Text << " match case " << MatchCase << " ascii "
                             << (Kind.Folding == kAscii) << " latin1 "
                             << (Kind.Encoding == RE2::Options::EncodingLatin1) << " tree " << Describe(Query);
        } else if (!Holds) {
          ++RuledOut;
        }
      }
    }
  }
  // The check means something only where patterns compile, texts match and
  // the trees rule out the others often enough.
  EXPECT_GT(Patterns, 5000);
  EXPECT_GT(Matches, 20000);
  EXPECT_GT(RuledOut, 20000);
}

}  // namespace
}  // namespace qvx
